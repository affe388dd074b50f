// The series chart fronts: chart type on every series and the axes
// properties each writes after its series.
#include "picture.hpp"
#include "test_support.hpp"
#include "vizmo4510.h"
#include "vizmo_test.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace vt = vizmo::test;

// The engine keeps a colour code as its RGB: back to the code -(100 + i) of
// letter i of "ymcrgbwk".
double colour_code(double h)
{
    // The rows are the RGB of y, m, c, r, g, b, w and k in that order. Red [1 0 0] sits at index 3
    // and gives -103; blue at index 5 gives -105.
    const std::vector<std::vector<double>> table = {{1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 0, 0},
                                                    {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0, 0, 0}};
    const std::vector<double> rgb = vt::prop(h, "Color").data;
    for (std::size_t k = 0; k < table.size(); ++k)
        if (rgb == table[k])
            return -100.0 - static_cast<double>(k);
    // Returns 0 when the colour is none of the eight. The tables use 0 for an unchecked colour,
    // and every real code is -100 or below.
    return 0;
}

// Returns the first element of a property; at() throws if the property is empty.
double num(double h, const char* name) { return vt::prop(h, name).data.at(0); }

// Looks in the log of writes made to h. This tells a property that was never written from one
// written with its default value.
bool has_write(double h, const char* name)
{
    const std::vector<std::string> w = vt::writes(h);
    return std::find(w.begin(), w.end(), name) != w.end();
}

// Equal element by element, NaN matching NaN.
void expect_same(const std::vector<double>& got, const std::vector<double>& want)
{
    // ASSERT_EQ in a helper returns only from the helper; the calling test goes on with the
    // failure recorded.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        if (std::isnan(want[k]))
            EXPECT_TRUE(std::isnan(got[k])) << k;
        else
            EXPECT_DOUBLE_EQ(got[k], want[k]) << k;
    }
}

std::vector<double> handles(const Mm& h) { return test::values(h); }

class Charts : public ::testing::Test {
protected:
    // Every test starts and ends from the cleared engine, and the looped cases also reset before
    // each case.
    void SetUp() override { vt::reset(); }
    void TearDown() override { vt::reset(); }
};

TEST_F(Charts, FrontsNameTheirChartAndSetTheAxes)
{
    struct Case {
        const char* what;
        Mm (*front)(const Mm&);
        const char* chart;
        std::vector<std::string> axes_writes;  // after the last series
        std::vector<double> view;
    };
    // Each front takes the same four rows. polar, the log fronts and pie3 must end with their axes
    // writes, and only pie3 switches the view to 3.
    const std::vector<Case> cases = {
        {"stem", stem, "stem", {}, {2}},
        {"stairs", stairs, "stairs", {}, {2}},
        {"area", area, "area", {}, {2}},
        {"pie", pie, "pie", {}, {2}},
        {"polar", polar, "polar", {"XGrid", "YGrid", "ZGrid"}, {2}},
        {"semilogx", semilogx, "plot", {"XScale"}, {2}},
        {"semilogy", semilogy, "plot", {"YScale"}, {2}},
        {"loglog", loglog, "plot", {"XScale", "YScale"}, {2}},
        {"pie3", pie3, "pie", {"View"}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vt::reset();
        // The current axes is taken before the call, so its write log can be inspected after the
        // front has drawn into it.
        const double a = *gca().addr(1);
        // Two groups: the axes writes come once, after both series.
        const Mm args = test::cell_row({test::row({1, 2}), test::row({3, 4}), test::row({5, 6}), test::row({7, 8})});
        const Mm h = c.front(args);
        // One handle per x-y group.
        ASSERT_EQ(h.size(), 2);
        for (int k = 1; k <= 2; ++k)
            EXPECT_EQ(vt::prop(*h.addr(k), "ChartType").text(), c.chart);
        const std::vector<std::string> w = vt::writes(a);
        ASSERT_GE(w.size(), c.axes_writes.size());
        // The tail of the axes write log must equal axes_writes; for loglog the last two writes
        // are XScale then YScale. An empty list checks nothing here.
        EXPECT_EQ(std::vector<std::string>(w.end() - static_cast<long>(c.axes_writes.size()), w.end()), c.axes_writes);
        // Drawing two series must not write either scale twice.
        for (const std::string& name : {std::string("XScale"), std::string("YScale")})
            EXPECT_LE(std::count(w.begin(), w.end(), name), 1) << name;
        EXPECT_EQ(vt::prop(a, "View").data, c.view);
    }
    vt::reset();
    // A single x, y, z triple: z comes from the third row, the view becomes 3 and the grid is left
    // off.
    const Mm h = plot3(test::cell_row({test::row({1, 2}), test::row({3, 4}), test::row({5, 6})}));
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(vt::prop(*h.addr(1), "ChartType").text(), "plot3");
    EXPECT_EQ(vt::data(*h.addr(1)).z.data, (std::vector<double>{5, 6}));
    EXPECT_EQ(vt::prop(*gca().addr(1), "View").data, (std::vector<double>{3}));
    EXPECT_EQ(vt::prop(*gca().addr(1), "XGrid").text(), "off");
    // Giving plot3 only two rows is rejected with this message.
    EXPECT_ERROR(plot3(test::cell_row({test::row({1, 2}), test::row({3, 4})})), "plot3: expecting 3 data items in position 1");
}

TEST_F(Charts, BarsArrangeTheirArgumentsAndStacking)
{
    const Mm y = test::row({3, 1, 2});
    const Mm x = test::row({10, 20, 30});
    // yc holds the same values as y, but as a column. y42 fills column-major, so its columns are
    // 1..4 and 5..8.
    const Mm yc = test::real(3, 1, {3, 1, 2});
    const Mm y42 = test::real(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    using series = std::vector<std::vector<double>>;
    struct Case {
        const char* what;
        std::function<Mm()> call;
        const char* chart;
        series xs, ys;
        const char* stack;  // nullptr: no Stacktype written
        double colour;      // 0: not checked
        double view;
    };
    // For barh, the stored x holds the bar lengths and y the positions, the reverse of bar.
    // Without a colour letter the colour is -105, blue. bar3 and bar3h given only data write
    // Stacktype none; given a colour letter, they write no Stacktype at all.
    const std::vector<Case> cases = {
        {"bar(y)", [&] { return bar(y); }, "bar", {{1, 2, 3}}, {{3, 1, 2}}, nullptr, -105, 2},
        {"bar(y,'r')", [&] { return bar(y, TM("r")); }, "bar", {{1, 2, 3}}, {{3, 1, 2}}, nullptr, -103, 2},
        {"bar(y,'stacked')", [&] { return bar(y, TM("stacked")); }, "bar", {{1, 2, 3}}, {{3, 1, 2}}, "stacked", -105, 2},
        {"bar(y,'')", [&] { return bar(y, TM("")); }, "bar", {{1, 2, 3}}, {{3, 1, 2}}, nullptr, -105, 2},
        {"barh(y,'')", [&] { return barh(yc, TM("")); }, "barh", {{3, 1, 2}}, {{1, 2, 3}}, nullptr, -105, 2},
        // A row is one series of bars at 1..n, as bar takes it.
        {"barh([3 1 2 5])", [&] { return barh(test::row({3, 1, 2, 5})); }, "barh", {{3, 1, 2, 5}}, {{1, 2, 3, 4}},
         nullptr, -105, 2},
        {"barh(row,'stacked')", [&] { return barh(y, TM("stacked")); }, "barh", {{3, 1, 2}}, {{1, 2, 3}}, "stacked",
         -105, 2},
        {"bar(x,y)", [&] { return bar(x, y); }, "bar", {{10, 20, 30}}, {{3, 1, 2}}, nullptr, -105, 2},
        {"bar(x,y,'g')", [&] { return bar(x, y, TM("g")); }, "bar", {{10, 20, 30}}, {{3, 1, 2}}, nullptr, -104, 2},
        {"bar(x,y,'grouped')", [&] { return bar(x, y, TM("grouped")); }, "bar", {{10, 20, 30}}, {{3, 1, 2}},
         "grouped", -105, 2},
        {"barh(y) 4x2", [&] { return barh(y42); }, "barh", {{1, 2, 3, 4}, {5, 6, 7, 8}}, {{1, 2, 3, 4}, {1, 2, 3, 4}},
         nullptr, 0, 2},
        {"barh(x,y)", [&] { return barh(x, y); }, "barh", {{3, 1, 2}}, {{10, 20, 30}}, nullptr, -105, 2},
        {"barh(y,'k')", [&] { return barh(yc, TM("k")); }, "barh", {{3, 1, 2}}, {{1, 2, 3}}, nullptr, -107, 2},
        {"barh(y,'stacked')", [&] { return barh(yc, TM("stacked")); }, "barh", {{3, 1, 2}}, {{1, 2, 3}}, "stacked",
         -105, 2},
        {"barh(x,y,'m')", [&] { return barh(x, y, TM("m")); }, "barh", {{3, 1, 2}}, {{10, 20, 30}}, nullptr, -101, 2},
        {"barh(x,y,'grouped')", [&] { return barh(x, y, TM("grouped")); }, "barh", {{3, 1, 2}}, {{10, 20, 30}},
         "grouped", -105, 2},
        {"bar3(y)", [&] { return bar3(y); }, "bar", {{1, 2, 3}}, {{3, 1, 2}}, "none", -105, 3},
        {"bar3(x,y)", [&] { return bar3(x, y); }, "bar", {{10, 20, 30}}, {{3, 1, 2}}, "none", -105, 3},
        {"bar3(x,y,'r')", [&] { return bar3(x, y, TM("r")); }, "bar", {{10, 20, 30}}, {{3, 1, 2}}, nullptr, -103, 3},
        {"bar3(x,y,'stacked')", [&] { return bar3(x, y, TM("stacked")); }, "bar", {{10, 20, 30}}, {{3, 1, 2}},
         "stacked", -105, 3},
        {"bar3h(y)", [&] { return bar3h(yc); }, "barh", {{3, 1, 2}}, {{1, 2, 3}}, "none", -105, 3},
        {"bar3h(x,y)", [&] { return bar3h(x, y); }, "barh", {{3, 1, 2}}, {{10, 20, 30}}, "none", -105, 3},
        {"bar3h(x,y,'r')", [&] { return bar3h(x, y, TM("r")); }, "barh", {{3, 1, 2}}, {{10, 20, 30}}, nullptr, -103, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vt::reset();
        const std::vector<double> h = handles(c.call());
        // One handle per series: one for a vector y, two for the 4-by-2 y42.
        ASSERT_EQ(h.size(), c.xs.size());
        for (std::size_t k = 0; k < h.size(); ++k) {
            EXPECT_EQ(vt::prop(h[k], "ChartType").text(), c.chart);
            EXPECT_EQ(vt::data(h[k]).x.data, c.xs[k]) << k;
            EXPECT_EQ(vt::data(h[k]).y.data, c.ys[k]) << k;
            // A null stack means the log must hold no Stacktype write at all, not merely an empty
            // value.
            if (c.stack)
                EXPECT_EQ(vt::prop(h[k], "Stacktype").text(), c.stack);
            else
                EXPECT_FALSE(has_write(h[k], "Stacktype"));
            if (c.colour != 0) {
                EXPECT_EQ(colour_code(h[k]), c.colour);
            }
        }
        // The view is 2 for the flat fronts and 3 for bar3 and bar3h.
        EXPECT_EQ(vt::prop(*gca().addr(1), "View").data, (std::vector<double>{c.view}));
    }
}

TEST_F(Charts, ErrorBarsAreBrokenSegmentsUnderTheLine)
{
    const Mm y = test::row({2, 4, 3});
    const Mm e = test::row({0.5, 1, 0.25});
    const double nan = NAN;
    struct Case {
        const char* what;
        std::function<Mm()> call;
        std::vector<double> x, bars_y;
        double colour;
    };
    // For y = [2 4 3] and e = [0.5 1 0.25], each bar runs from y-e to y+e and ends in NaN: 1.5 to
    // 2.5, 3 to 5, and 2.75 to 3.25.
    const std::vector<double> low_high = {1.5, 2.5, nan, 3, 5, nan, 2.75, 3.25, nan};
    // With separate lower and upper errors, the first bar runs from 2-0.5 to 2+1, that is 1.5 to
    // 3. A scalar error of 1 gives 1 to 3, 3 to 5 and 2 to 4.
    const std::vector<Case> cases = {
        {"(y,e)", [&] { return errorbar(y, e); }, {1, 2, 3}, low_high, -105},
        {"(y,e) columns", [&] { return errorbar(test::real(3, 1, {2, 4, 3}), test::real(3, 1, {0.5, 1, 0.25})); },
         {1, 2, 3}, low_high, -105},
        {"(y,e,'r')", [&] { return errorbar(y, e, TM("r")); }, {1, 2, 3}, low_high, -103},
        {"(x,y,e)", [&] { return errorbar(test::row({1, 2, 5}), y, e); }, {1, 2, 5}, low_high, -105},
        {"(x,y,e,'g')", [&] { return errorbar(test::row({1, 2, 5}), y, e, TM("g")); }, {1, 2, 5}, low_high, -104},
        {"(x,y,l,u)", [&] { return errorbar(test::row({1, 2, 5}), y, e, test::row({1, 1, 1})); }, {1, 2, 5},
         {1.5, 3, nan, 3, 5, nan, 2.75, 4, nan}, -105},
        {"(x,y,l,u,'k')", [&] { return errorbar(test::row({1, 2, 5}), y, e, test::row({1, 1, 1}), TM("k")); },
         {1, 2, 5}, {1.5, 3, nan, 3, 5, nan, 2.75, 4, nan}, -107},
        {"scalar error", [&] { return errorbar(y, Mm(1.0)); }, {1, 2, 3}, {1, 3, nan, 3, 5, nan, 2, 4, nan}, -105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vt::reset();
        const std::vector<double> h = handles(c.call());
        // h[0] is the bars, and h[1] is the line through the points.
        ASSERT_EQ(h.size(), 2u);
        // Each bar's x repeats the point's x at both ends; then NaN breaks the line before the
        // next bar.
        const std::vector<double> bars_x = {c.x[0], c.x[0], nan, c.x[1], c.x[1], nan, c.x[2], c.x[2], nan};
        expect_same(vt::data(h[0]).x.data, bars_x);
        expect_same(vt::data(h[0]).y.data, c.bars_y);
        EXPECT_EQ(vt::data(h[1]).x.data, c.x);
        EXPECT_EQ(vt::data(h[1]).y.data, (std::vector<double>{2, 4, 3}));
        // The bars object must still exist after the line is drawn.
        EXPECT_TRUE(vt::exists(h[0])) << "the line must not replace the bars";
        EXPECT_EQ(colour_code(h[0]), c.colour);
        EXPECT_EQ(colour_code(h[1]), c.colour);
        // Hold stays off after errorbar has drawn both objects.
        EXPECT_FALSE(istrue(ishold()));
        // XLim is padded by 1% of the x span on each side. For x = 1..3, f is 0.02, giving 0.98
        // and 3.02, which the check after the loop states outright.
        const double f = (c.x[2] - c.x[0]) / 100;
        const std::vector<double> lim = vt::prop(*gca().addr(1), "XLim").data;
        ASSERT_EQ(lim.size(), 2u);
        EXPECT_DOUBLE_EQ(lim[0], c.x[0] - f);
        EXPECT_DOUBLE_EQ(lim[1], c.x[2] + f);
    }
    vt::reset();
    const Mm h = errorbar(y, e);
    const std::vector<double> lim = vt::prop(*gca().addr(1), "XLim").data;
    EXPECT_DOUBLE_EQ(lim.at(0), 0.98);
    EXPECT_DOUBLE_EQ(lim.at(1), 3.02);
    // An error vector of length 2 against three y values.
    EXPECT_ERROR(errorbar(y, test::row({1, 2})), "errorbar: vectors are not matched");
    // Here the x vector is the short one.
    EXPECT_ERROR(errorbar(test::row({1, 2}), y, e), "errorbar: vectors are not matched");
}

TEST_F(Charts, ScatterOptionsGiveLineStyleSizeAndColour)
{
    const Mm x = test::row({1, 2, 3});
    const Mm y = test::row({4, 5, 6});
    const Mm z = test::row({7, 8, 9});
    const Mm green = test::row({0, 1, 0});
    struct Case {
        const char* what;
        std::function<Mm()> call;
        const char* chart;
        double marker, line_style, colour;
        std::vector<double> size, marker_colour;  // empty: not written
    };
    // In 2-D, a colour letter switches Marker to -1 and LineStyle to 0; with scatter3, a colour
    // letter changes only the colour. The size is taken only from the first position and the
    // marker colour from a three-element vector. 'filled', in upper or lower case, writes neither.
    const std::vector<Case> cases = {
        {"{}", [&] { return scatter(x, y, test::cell_row({})); }, "plot", 1, -1, -105, {}, {}},
        {"{10,c,'filled'}", [&] { return scatter(x, y, test::cell_row({Mm(10.0), green, TM("filled")})); }, "plot", 1,
         -1, -105, {10}, {0, 1, 0}},
        {"{'FILLED'}", [&] { return scatter(x, y, test::cell_row({TM("FILLED")})); }, "plot", 1, -1, -105, {}, {}},
        {"{'r'}", [&] { return scatter(x, y, test::cell_row({TM("r")})); }, "plot", -1, 0, -103, {}, {}},
        {"{'r',c}: only the first position is a size",
         [&] { return scatter(x, y, test::cell_row({TM("r"), green})); }, "plot", -1, 0, -103, {}, {0, 1, 0}},
        {"{4,c,9}: the third number is ignored",
         [&] { return scatter(x, y, test::cell_row({Mm(4.0), green, Mm(9.0)})); }, "plot", 1, -1, -105, {4}, {0, 1, 0}},
        {"3-D {}", [&] { return scatter3(x, y, z, test::cell_row({})); }, "plot3", 1, -1, -105, {}, {}},
        {"3-D {'filled'}", [&] { return scatter3(x, y, z, test::cell_row({TM("filled")})); }, "plot3", 1, -1, -105, {},
         {}},
        {"3-D {'r'} appends", [&] { return scatter3(x, y, z, test::cell_row({TM("r")})); }, "plot3", 1, -1, -103, {},
         {}},
        {"3-D {12,c}", [&] { return scatter3(x, y, z, test::cell_row({Mm(12.0), green})); }, "plot3", 1, -1, -105,
         {12}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vt::reset();
        const std::vector<double> h = handles(c.call());
        ASSERT_EQ(h.size(), 1u);
        EXPECT_EQ(vt::prop(h[0], "ChartType").text(), c.chart);
        EXPECT_EQ(num(h[0], "Marker"), c.marker);
        EXPECT_EQ(num(h[0], "LineStyle"), c.line_style);
        EXPECT_EQ(colour_code(h[0]), c.colour);
        // MarkerSize and MarkerColor must be written exactly when the case expects a value for
        // them.
        EXPECT_EQ(has_write(h[0], "MarkerSize"), !c.size.empty());
        if (!c.size.empty()) {
            EXPECT_EQ(vt::prop(h[0], "MarkerSize").data, c.size);
        }
        EXPECT_EQ(has_write(h[0], "MarkerColor"), !c.marker_colour.empty());
        if (!c.marker_colour.empty()) {
            EXPECT_EQ(vt::prop(h[0], "MarkerColor").data, c.marker_colour);
        }
        // Only the 3-D cases carry z.
        if (std::string(c.chart) == "plot3") {
            EXPECT_EQ(vt::data(h[0]).z.data, (std::vector<double>{7, 8, 9}));
        }
    }
}

TEST_F(Charts, PlotyyMovesTheSecondSeriesAxes)
{
    const Mm x = test::row({1, 2, 3});
    const Mm y1 = test::row({4, 5, 6});
    const Mm y2 = test::row({40, 50, 60});
    // Two series, one per x-y pair.
    const std::vector<double> h = handles(plotyy(x, y1, x, y2));
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(vt::data(h[1]).y.data, (std::vector<double>{40, 50, 60}));
    const std::vector<std::string> w = vt::writes(h[1]);
    ASSERT_GE(w.size(), 2u);
    // The second series is moved last: the y axis first, then the x axis.
    EXPECT_EQ(std::vector<std::string>(w.end() - 2, w.end()),
              (std::vector<std::string>{"YAxisLocation", "XAxisLocation"}));
    EXPECT_EQ(vt::prop(h[1], "YAxisLocation").text(), "right");
    EXPECT_EQ(vt::prop(h[1], "XAxisLocation").text(), "top");
    // The first series stays on the default sides.
    EXPECT_FALSE(has_write(h[0], "YAxisLocation"));
    EXPECT_FALSE(has_write(h[0], "XAxisLocation"));
    // Automatic limits are only computed when the renderer is built in.
    if (vt::has_renderer()) {
        // The left axis is scaled on the first series alone: 4..6, not 4..60.
        EXPECT_EQ(test::values(get(gca(), "YLim")), (std::vector<double>{4, 6}));
    }

    // A two-column y1 is two series already: its second column takes the
    // right axis.
    vt::reset();
    // A 3-by-2 y1 fills by columns, 1 2 3 and 7 8 9, giving three handles in all. The middle one,
    // y1's second column, is moved right; the y2 series is not.
    const std::vector<double> m = handles(plotyy(x, test::real(3, 2, {1, 2, 3, 7, 8, 9}), x, y2));
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(vt::data(m[1]).y.data, (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(vt::prop(m[1], "YAxisLocation").text(), "right");
    EXPECT_FALSE(has_write(m[2], "YAxisLocation"));

    vt::reset();
    Mm ax, h1, h2;
    // In the output form the return value is empty, and ax, h1 and h2 receive the axes and each
    // side's series.
    const Mm r = plotyy(x, y1, x, y2, i_o, ax, h1, h2);
    EXPECT_TRUE(isempty(r));
    EXPECT_EQ(test::values(ax), test::values(gca()));
    ASSERT_EQ(h1.size(), 1);
    ASSERT_EQ(h2.size(), 1);
    EXPECT_EQ(vt::data(*h1.addr(1)).y.data, (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(vt::prop(*h2.addr(1), "XAxisLocation").text(), "top");

    vt::reset();
    Mm ax2, only;
    // With two outputs, only holds the first series.
    EXPECT_TRUE(isempty(plotyy(x, y1, x, y2, i_o, ax2, only)));
    EXPECT_EQ(test::values(ax2), test::values(gca()));
    EXPECT_EQ(vt::data(*only.addr(1)).y.data, (std::vector<double>{4, 5, 6}));

    vt::reset();
    EXPECT_ERROR(plotyy(x_M, x_M, x_M, x_M), "plotyy: expecting two series");
}

TEST_F(Charts, AreasOfAMatrixPileUp)
{
    // Three columns of 1, 2 and 1.5 over ten points: the piles reach 1, 3
    // and 4.5, so the limits are chosen for 4.5, and a column of the picture
    // shows blue at the foot, green over it, red on top, then the axes.
    Mm Y = zeros(Mm(10.0), Mm(3.0));
    // Y is filled column by column through linear indices: 1..10 is the first column, 11..20 the
    // second and 21..30 the third.
    for (int k = 1; k <= 10; ++k) {
        *Y.addr(k) = 1;
        *Y.addr(10 + k) = 2;
        *Y.addr(20 + k) = 1.5;
    }
    // One series per column.
    const std::vector<double> h = handles(area(test::cell_row({Y})));
    ASSERT_EQ(h.size(), 3u);
    for (double s : h)
        EXPECT_EQ(vt::prop(s, "ChartType").text(), "area");
    // The limits and the picture need the renderer.
    if (!vt::has_renderer())
        return;
    const std::vector<double> ylim = test::values(get(gca(), "YLim"));
    ASSERT_EQ(ylim.size(), 2u);
    // The foot of the limits is 0, and the top lies between the pile's 4.5 and 5.
    EXPECT_EQ(ylim[0], 0);
    EXPECT_GE(ylim[1], 4.5) << "the top of the pile is in sight";
    EXPECT_LE(ylim[1], 5);
    EXPECT_EQ(vt::prop(*gca().addr(1), "YLimMode").text(), "auto");
    const test::Picture p = test::Picture::of(*gcf().addr(1));
    ASSERT_GT(p.rows, 0);
    std::vector<char> order;
    // Walks the middle column from the bottom row up, noting each change of colour and ignoring
    // pixels of no tracked colour.
    for (int i = p.rows - 1; i >= 0; --i) {
        const test::Rgb c = p.at(i, p.cols / 2);
        const char now = test::bluish(c) ? 'b' : test::greenish(c) ? 'g' : test::reddish(c) ? 'r' : 0;
        if (now && (order.empty() || order.back() != now))
            order.push_back(now);
    }
    EXPECT_EQ(std::string(order.begin(), order.end()), "bgr");
    // Heights in the ratio of the columns: green twice blue.
    int b = 0, g = 0;
    // Counts the blue and green pixels in the same middle column.
    for (int i = 0; i < p.rows; ++i) {
        b += test::bluish(p.at(i, p.cols / 2));
        g += test::greenish(p.at(i, p.cols / 2));
    }
    // Green stacks 2 over blue's 1, so their pixel counts should be near 2 to 1.
    EXPECT_NEAR(static_cast<double>(g) / b, 2, 0.1);
}

TEST_F(Charts, PolarSeriesShareOneRadialScale)
{
    if (!vt::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // The limacon 2 + cos(t) in red and the unit circle in blue: the circle
    // lies at a third of the limacon's largest radius, inside it and
    // touching it at t = pi; so too when the circle comes under hold on.
    const Mm t = linspace(Mm(0.0), Mm(2 * M_PI), Mm(50.0));
    // Both the single call and the held second call must place the circle on the same radial
    // scale.
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "hold on" : "one call");
        vt::reset();
        if (held) {
            polar(test::cell_row({t, Mm(2.0) + cos(t), TM("r")}));
            hold(TM("on"));
            polar(test::cell_row({t, Mm(1.0) + Mm(0.0) * t, TM("b")}));
        } else {
            polar(test::cell_row({t, Mm(2.0) + cos(t), TM("r"), t, Mm(1.0) + Mm(0.0) * t, TM("b")}));
        }
        const test::Picture p = test::Picture::of(*gcf().addr(1));
        const std::vector<test::Spot> blue = p.where(test::bluish), red = p.where(test::reddish);
        ASSERT_FALSE(blue.empty());
        ASSERT_FALSE(red.empty());
        // The circle's centre is the frame's.
        double ci = 0, cj = 0;
        for (const test::Spot& s : blue) {
            ci += s.i;
            cj += s.j;
        }
        ci /= blue.size();
        cj /= blue.size();
        double circle = 0, farthest = 0;
        // The mean distance of the blue pixels from the centre is the circle's radius in pixels.
        for (const test::Spot& s : blue)
            circle += std::hypot(s.i - ci, s.j - cj) / blue.size();
        // The farthest red pixel marks the limacon's largest radius, 3 at t = 0.
        for (const test::Spot& s : red)
            farthest = std::max(farthest, std::hypot(s.i - ci, s.j - cj));
        // Radii 1 and 3 give a ratio of 1/3, allowed 0.03 either way.
        EXPECT_NEAR(circle / farthest, 1.0 / 3, 0.03);
    }
}

TEST_F(Charts, PolarSeriesKeepTheirLineStyleAndMarkers)
{
    if (!vt::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // A red polygon through 12 points on the unit circle, in each style:
    // walked along its sides, the line covers them whole, leaves gaps
    // (dashes and dots), or is not there at all (markers only); markers
    // stand on the points.
    struct Case {
        const char* style;
        double cover_lo, cover_hi;  // share of the sides inked
        bool gaps, markers;
    };
    const std::vector<Case> cases = {
        {"r-", 0.97, 1.0, false, false},  {"r--", 0.35, 0.9, true, false}, {"r:", 0.1, 0.75, true, false},
        {"r-.", 0.35, 0.95, true, false}, {"ro", 0.0, 0.05, false, true},  {"r--s", 0.35, 0.9, true, true},
    };
    // Thirteen angles from 0 to 2*pi, the last repeating the first, close 12 sides.
    const Mm t = linspace(Mm(0.0), Mm(2 * M_PI), Mm(13.0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        vt::reset();
        polar(test::cell_row({t, Mm(1.0) + Mm(0.0) * t, TM(c.style)}));
        const test::Picture p = test::Picture::of(*gcf().addr(1));
        const std::vector<test::Spot> red = p.where(test::reddish);
        ASSERT_FALSE(red.empty());
        // Points at 0, 90, 180 and 270 degrees bound the picture of it.
        int i0 = p.rows, i1 = 0, j0 = p.cols, j1 = 0;
        for (const test::Spot& s : red) {
            i0 = std::min(i0, s.i), i1 = std::max(i1, s.i), j0 = std::min(j0, s.j), j1 = std::max(j1, s.j);
        }
        // Takes the centre of the box and a radius of half its width, less the line's pixel, or
        // 3.5 pixels less when markers stick out past the vertices.
        const double ci = (i0 + i1) / 2.0, cj = (j0 + j1) / 2.0, r = (j1 - j0) / 2.0 - (c.markers ? 3.5 : 1);
        // Reports whether any pixel of the 3-by-3 block around the rounded point is red, which
        // tolerates the line's rounding.
        auto inked = [&](double i, double j) {
            const int ri = static_cast<int>(std::lround(i)), rj = static_cast<int>(std::lround(j));
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj)
                    if (test::reddish(p.at(ri + di, rj + dj)))
                        return true;
            return false;
        };
        // Angle 0 points to the top and angles turn toward the right, not from the polar zero at
        // the right. The twelve vertices at multiples of 30 degrees map onto themselves, so the
        // sides sampled are still the polygon's.
        auto at = [&](double a, double radius, double& i, double& j) {
            i = ci - radius * std::cos(a);
            j = cj + radius * std::sin(a);
        };
        // Samples along each side, clear of the markers at its ends.
        int covered = 0, samples = 0, gaps = 0;
        bool was = true;
        for (int k = 0; k < 12; ++k) {
            double ai, aj, bi, bj;
            at(k * M_PI / 6, r, ai, aj);
            at((k + 1) * M_PI / 6, r, bi, bj);
            // Samples fractions 5/60 to 55/60 of each side, 51 samples per side and 612 in all,
            // keeping clear of the vertex markers.
            for (int f = 5; f <= 55; ++f) {
                const bool now = inked(ai + (bi - ai) * f / 60.0, aj + (bj - aj) * f / 60.0);
                covered += now;
                ++samples;
                // Counts each step from inked to blank. was starts true, so a blank first sample
                // also counts as a gap.
                gaps += was && !now;
                was = now;
            }
        }
        const double cover = static_cast<double>(covered) / samples;
        EXPECT_GE(cover, c.cover_lo);
        EXPECT_LE(cover, c.cover_hi);
        // Fewer than 8 such breaks over the 12 sides counts as an unbroken line.
        EXPECT_EQ(gaps >= 8, c.gaps) << gaps << " gaps";
        // A marker reaches across the path beyond the line's width.
        int marked = 0;
        // At each vertex, ink 4 pixels outside the path but none 9 pixels out marks a marker.
        for (int k = 0; k < 12; ++k) {
            double oi, oj, fi, fj;
            at(k * M_PI / 6, r + 4, oi, oj);
            at(k * M_PI / 6, r + 9, fi, fj);
            marked += inked(oi, oj) && !inked(fi, fj);
        }
        // Markers must stand on all 12 vertices or on none.
        EXPECT_EQ(marked, c.markers ? 12 : 0);
    }
}

TEST_F(Charts, CompassDrawsCirclesAtTheTips)
{
    if (!vt::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // Its own style ("o-b") against the same spokes without markers.
    auto blue_pixels = [](const Mm& style) {
        vt::reset();
        style.size() ? compass(test::row({3, -2}), test::row({4, 1}), style)
                     : compass(test::row({3, -2}), test::row({4, 1}));
        return test::Picture::of(*gcf().addr(1)).where(test::bluish).size();
    };
    const std::size_t plain = blue_pixels(TM("-b")), circled = blue_pixels(Mm());
    // The default style must give at least 20 more blue pixels.
    EXPECT_GT(circled, plain + 20) << "two circles at the tips (and one at the centre)";
}

TEST_F(Charts, ErrorBarsReachingZeroOnALogAxisRunOutOfTheBox)
{
    if (!vt::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // errorbar(1:3, [1 2 3], 2) on a log y axis: the bars of 1 and 2 reach
    // -1 and 0, and run from their tops (3 and 4) down through the box's
    // foot; the bar of 3 stops at 1. The same on a log x axis with barh-like
    // data turned: x = [1 2 3] are the positions, so only y matters here.
    for (const bool scale_first : {false, true}) {
        SCOPED_TRACE(scale_first ? "log scale before" : "log scale after");
        vt::reset();
        // In one pass the axes are made logarithmic and held before errorbar draws; in the other
        // the scale is set afterward.
        if (scale_first) {
            set(gca(), TM("YScale"), TM("log"));
            hold(TM("on"));
        }
        errorbar(test::row({1, 2, 3}), test::row({1, 2, 3}), Mm(2.0), TM("r"));
        set(gca(), TM("YScale"), TM("log"));
        set(gca(), TM("YLim"), test::row({0.5, 10}));
        const test::Picture p = test::Picture::of(*gcf().addr(1));
        const test::Frame f = test::frame_of(p);
        ASSERT_TRUE(f.found());
        const std::vector<double> xl = test::values(get(gca(), TM("XLim")));
        // Maps log10(y) linearly from the frame's bottom (y 0.5) to its top (y 10): row_of(0.5) is
        // f.bottom and row_of(10) is f.top.
        auto row_of = [&f](double y) {
            return f.bottom + (std::log10(y) - std::log10(0.5)) / (1 - std::log10(0.5)) * (f.top - f.bottom);
        };
        // Each point's x, then y+2 and y-2. Bottoms of -1 and 0 are written as 0: they are off a
        // log axis, so the bar is expected to reach the frame's foot.
        for (const auto& [x, top, bottom] : std::vector<std::tuple<double, double, double>>{
                 {1, 3, 0}, {2, 4, 0}, {3, 5, 1}}) {
            SCOPED_TRACE(x);
            // The bar's column, found from its x within XLim.
            const int j = static_cast<int>(std::lround(f.left + (x - xl[0]) / (xl[1] - xl[0]) * (f.right - f.left)));
            // Red ink in a three-pixel strip around the column, between the frame's top and
            // bottom.
            const test::Ink bar = test::ink_of(p, test::reddish, f.top, f.bottom, j - 1, j + 1);
            ASSERT_TRUE(bar.any());
            // The bar's ends must lie within 3 pixels of the expected rows.
            EXPECT_NEAR(bar.top, row_of(top), 3);
            EXPECT_NEAR(bar.bottom, bottom > 0 ? row_of(bottom) : f.bottom, 3);
        }
    }
}

TEST_F(Charts, ErrorBarsCarryCaps)
{
    // h[0] is the bars and h[1] the line.
    const std::vector<double> h = handles(errorbar(test::row({2, 4, 3}), test::row({0.5, 1, 0.25})));
    ASSERT_EQ(h.size(), 2u);
    EXPECT_GT(num(h[0], "CapSize"), 0) << "the bars";
    EXPECT_TRUE(vt::prop(h[1], "CapSize").empty()) << "not the line through the points";
}

// Each bar's caps show whole, those at the first and last point (1% of the
// span from the frame) too, centred on their bar; a bar running out of the
// box has no cap where the frame cuts it.
TEST_F(Charts, ErrorBarCapsShowWholeOnTheFrame)
{
    if (!vt::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // The same chart is drawn in three figure widths.
    for (const double width : {560.0, 300.0, 200.0}) {
        SCOPED_TRACE(testing::Message() << "figure " << width << " wide");
        vt::reset();
        set(gcf(), TM("Position"), test::row({100, 100, width, 300}));
        // The bar of the third point runs out of the top of the box.
        errorbar(test::row({1, 2, 3, 4, 5}), test::row({2, 3, 4, 3, 2}), test::row({1, 1, 3, 1, 1}), TM("r"));
        set(gca(), TM("YLim"), test::row({0, 6}));
        test::keep_picture(*gcf().addr(1), "errorbar-caps-" + std::to_string(static_cast<int>(width)));
        const test::Picture p = test::Picture::of(*gcf().addr(1));
        const test::Frame f = test::frame_of(p);
        ASSERT_TRUE(f.found());
        const std::vector<double> xl = test::values(get(gca(), TM("XLim")));
        // Maps x across the frame's columns and y = 0..6 up the frame's rows, the frame's edge
        // rows included.
        auto column = [&](double x) { return f.left + (x - xl[0]) / (xl[1] - xl[0]) * (f.right + 1 - f.left); };
        auto row = [&](double y) { return f.bottom + 1 - y / 6 * (f.bottom + 1 - f.top); };
        for (int k = 1; k <= 5; ++k) {
            SCOPED_TRACE(testing::Message() << "point " << k);
            const double centre = column(k);
            // The spans are y plus and minus e: points 1 and 5 span 1 to 3, points 2 and 4 span 2
            // to 4, and point 3 spans 1 to 7.
            const double top = k == 3 ? 7 : (k == 1 || k == 5 ? 3 : 4);
            const double bottom = k == 3 ? 1 : (k == 1 || k == 5 ? 1 : 2);
            for (double y : {bottom, top}) {
                // An end above YLim's 6 is cut by the frame, so the frame's top row is examined
                // instead.
                const bool shows = y < 6;
                const int i = static_cast<int>(std::lround(shows ? row(y) : f.top));
                // The cap's ink on its row, beside the bar.
                const test::Ink cap = test::ink_of(p, test::reddish, i - 1, i + 1, std::max(0, static_cast<int>(centre) - 12),
                                                   std::min(p.cols - 1, static_cast<int>(centre) + 12));
                // Only the bar itself, at most 4 pixels wide, may cross that row.
                if (!shows) {
                    EXPECT_LE(cap.width(), 4) << "no cap where the frame cuts the bar";
                    continue;
                }
                ASSERT_TRUE(cap.any());
                // The average of the left and right edges must fall within a pixel of the bar's
                // column.
                EXPECT_NEAR(cap.left + cap.right + 1, 2 * centre, 2) << "centred on the bar";
                // The cap must be at least 8 pixels wide.
                EXPECT_GE(cap.width(), 8) << "whole: CapSize pixels";
            }
        }
    }
}

TEST_F(Charts, TooFewInputsAreRejected)
{
    const Mm a = test::row({1, 2});
    Mm o1, o2, o3;
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // Each message names the front and counts data inputs only; output arguments after i_o do not
    // change it.
    const std::vector<Case> cases = {
        {[&] { plotyy(a); }, "plotyy does not accept 1 input"},
        {[&] { plotyy(a, a); }, "plotyy does not accept 2 inputs"},
        {[&] { plotyy(a, a, a); }, "plotyy does not accept 3 inputs"},
        {[&] { plotyy(a, i_o, o1, o2); }, "plotyy does not accept 1 input"},
        {[&] { plotyy(a, a, i_o, o1, o2); }, "plotyy does not accept 2 inputs"},
        {[&] { plotyy(a, a, a, i_o, o1, o2); }, "plotyy does not accept 3 inputs"},
        {[&] { plotyy(a, i_o, o1, o2, o3); }, "plotyy does not accept 1 input"},
        {[&] { plotyy(a, a, i_o, o1, o2, o3); }, "plotyy does not accept 2 inputs"},
        {[&] { plotyy(a, a, a, i_o, o1, o2, o3); }, "plotyy does not accept 3 inputs"},
        {[&] { scatter(a); }, "scatter does not accept 1 input"},
        {[&] { scatter(a, a); }, "scatter does not accept 2 inputs"},
        {[&] { scatter3(a); }, "scatter3 does not accept 1 input"},
        {[&] { scatter3(a, a); }, "scatter3 does not accept 2 inputs"},
        {[&] { scatter3(a, a, a); }, "scatter3 does not accept 3 inputs"},
        {[&] { errorbar(a); }, "errorbar does not accept 1 input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        vt::reset();
        EXPECT_ERROR(c.call(), c.message);
        // A rejected call must leave the current figure without children.
        EXPECT_TRUE(vt::children(*gcf().addr(1)).empty()) << "nothing is drawn";
    }
}

} // namespace
