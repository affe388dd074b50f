// Axes decorations against the headless engine: the subplot grid, grid
// lines, hold, limits and modes, the legend, the view and the labels.
#include "graphics/property_names.hpp"
#include "picture.hpp"
#include "temp_dir.hpp"
#include "test_support.hpp"
#include "vizmo4510.h"
#include "vizmo_test.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace vt = vizmo::test;

// Fixture for every test below: SetUp resets the headless engine so each test starts from an empty
// state, and TearDown first empties hosted_axes and then resets again, so a value a test left in
// hosted_axes cannot reach the next test.
class Decorations : public ::testing::Test {
protected:
    void SetUp() override { vt::reset(); }
    void TearDown() override
    {
        hosted_axes = Mm();
        vt::reset();
    }
};

// Reads element 1 of the Mm as a graphics handle. These Mm accessors count from 1, as the 1x31
// legend cell below shows: it is filled through mr(1)..mr(31).
double handle(const Mm& h) { return *h.addr(1); }
// Returns only the numeric payload of the property as vt::prop reads it, so it fits numeric
// properties such as Position or View, not text ones.
std::vector<double> values_of(double h, const char* name) { return vt::prop(h, name).data; }

// Keeps the children of the current figure whose type is "axes", in the order vt::children lists
// them; the tests compare that order directly, for example {first, other}.
std::vector<double> axes_of_figure()
{
    std::vector<double> out;
    for (double k : vt::children(vizmo_current_figure()))
        if (vt::type(k) == "axes")
            out.push_back(k);
    return out;
}

// The sizes must match first: ASSERT_EQ returns from this helper, so the loop never indexes past
// the shorter vector. The absolute tolerance of 1e-15 means expected positions such as 0.0125 must
// come out equal up to rounding, and the streamed index names the element that failed.
void expect_near(const std::vector<double>& got, const std::vector<double>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_NEAR(got[k], want[k], 1e-15) << k;
}

TEST_F(Decorations, TitlesAndLabelsDrawInTheirColourSizeAndFace)
{
    // The test measures rendered pixels, so it has nothing to look at without a renderer.
    if (!vt::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // Each label, plain and then with one property written: the ink above
    // the box (title), below it (xlabel) or left of it (ylabel) against the
    // plain one's.
    struct Ink {
        // pixels counts inked pixels in the region, height is the extent of the ink across the
        // text, red counts reddish pixels, and data keeps every pixel's channel sum in scan order
        // so two renderings can be compared whole.
        int pixels = 0, height = 0, red = 0;
        std::vector<double> data;
    };
    using Front = Mm (*)(const Mm&);
    // title, xlabel and ylabel share one signature, so a label is chosen by indexing this array
    // with the enum below.
    const Front fronts[3] = {title, xlabel, ylabel};
    enum { is_title, is_xlabel, is_ylabel };
    // Renders a fresh figure with one line plus the chosen label, finds the axes box and measures
    // the ink on one side of it. If no box is found it returns a zero Ink, and the ASSERT_GT on
    // plain.pixels then stops the case.
    auto label_ink = [&fronts](int label, const Mm& args) {
        vt::reset();
        plot(test::cell_row({test::row({1, 2})}));
        fronts[label](args);
        const test::Picture p = test::Picture::of(*gcf().addr(1));
        const test::Frame f = test::frame_of(p);
        Ink k;
        if (!f.found())
            return k;
        // Regions: the title is read from row 0 to two rows above the box, across the box's
        // columns. The xlabel is read from 16 rows below the box's bottom edge to the last row.
        // The ylabel is read from column 0 to 30 columns left of the box, over every row.
        const int i0 = label == is_xlabel ? f.bottom + 16 : 0;
        const int i1 = label == is_title ? f.top - 2 : p.rows - 1;
        const int j0 = label == is_ylabel ? 0 : f.left, j1 = label == is_ylabel ? f.left - 30 : f.right;
        // Channels are in 0..1 (white is {1, 1, 1} further down), so a sum under 2.4 counts every
        // pixel darker than an average of 0.8 as ink.
        auto inked = [](const test::Rgb& c) { return c.r + c.g + c.b < 2.4; };
        const test::Ink box = test::ink_of(p, inked, i0, i1, j0, j1);
        // The ylabel's text runs vertically, so its glyph size shows as the width of its ink and
        // not its height.
        k.height = label == is_ylabel ? box.width() : box.height();
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                const test::Rgb c = p.at(i, j);
                // The bools add 0 or 1 each.
                k.pixels += inked(c);
                k.red += test::reddish(c);
                k.data.push_back(c.r + c.g + c.b);
            }
        return k;
    };
    // Each case writes one property and value after the text "Label", and check compares the
    // styled rendering with the plain one.
    struct Case {
        const char* what;
        const char* name;
        Mm value;
        std::function<void(const Ink& plain, const Ink& styled)> check;
    };
    const std::vector<Case> cases = {
        {"red", "Color", TM("r"),
         [](const Ink& plain, const Ink& styled) {
             // The plain label has no reddish pixel at all, and the red one must have reddish
             // pixels numbering more than half of the plain label's ink.
             EXPECT_EQ(plain.red, 0);
             EXPECT_GT(styled.red, plain.pixels / 2);
         }},
        {"large", "FontSize", Mm(24.0),
         [](const Ink& plain, const Ink& styled) { EXPECT_GT(styled.height, plain.height * 3 / 2); }},
        {"bold", "FontWeight", TM("bold"),
         [](const Ink& plain, const Ink& styled) { EXPECT_GT(styled.pixels, plain.pixels * 11 / 10); }},
        {"italic", "FontAngle", TM("italic"),
         [](const Ink& plain, const Ink& styled) { EXPECT_NE(styled.data, plain.data); }},
    };
    // 3 labels times 4 properties gives 12 cases, each rendering two figures.
    for (int label : {is_title, is_xlabel, is_ylabel})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(label == is_title ? "title " : label == is_xlabel ? "xlabel " : "ylabel ") + c.what);
            const Ink plain = label_ink(label, test::cell_row({TM("Label")}));
            // Guards the comparisons: with fewer than 21 inked pixels the plain label was not
            // found, and every ratio check would be meaningless.
            ASSERT_GT(plain.pixels, 20);
            const Ink styled = label_ink(label, test::cell_row({TM("Label"), TM(c.name), c.value}));
            c.check(plain, styled);
        }
}

TEST_F(Decorations, SubplotGridsKeepTheirDecorationsInsideTheirCells)
{
    if (!vt::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // Every cell titled (and labelled where there is room): no ink on the
    // figure's edges nor on the lines between cells, and each title whole
    // in the band between its cell's top and its box.
    struct Grid {
        int n;
        double width, height;
        bool labelled;
    };
    // Two grids at 560x420 with all labels, and a 5x5 grid in a shorter 560x300 figure with titles
    // only.
    for (const Grid& g : std::vector<Grid>{{3, 560, 420, true}, {4, 560, 420, true}, {5, 560, 300, false}}) {
        SCOPED_TRACE(std::to_string(g.n) + "x" + std::to_string(g.n));
        vt::reset();
        set(gcf(), TM("Position"), test::row({100, 100, g.width, g.height}));
        // Cells are numbered row by row from 1 to n*n. The y data grows with k, so cells get
        // different tick labels.
        for (int k = 1; k <= g.n * g.n; ++k) {
            subplot(Mm(double(g.n)), Mm(double(g.n)), Mm(double(k)));
            plot(test::cell_row({test::row({1, 5, 10}), test::row({0, 50.0 * k, 100.0 * k})}));
            title(test::cell_row({TM("Title")}));
            if (g.labelled) {
                xlabel(test::cell_row({TM("x")}));
                ylabel(test::cell_row({TM("y")}));
            }
        }
        const test::Picture p = test::Picture::of(*gcf().addr(1));
        // One picture row per pixel of figure height, so the arithmetic on g.height below maps
        // straight onto rows.
        ASSERT_EQ(p.rows, static_cast<int>(g.height));
        // The background is taken from the top-left pixel. Anything farther from it than
        // test::near's 0.02 counts as ink; "dark" is the stricter test of a channel sum under 1.2.
        const test::Rgb background = p.at(0, 0);
        auto ink = [&background](const test::Rgb& c) { return !test::near(c, background, 0.02); };
        auto dark = [](const test::Rgb& c) { return c.r + c.g + c.b < 1.2; };
        EXPECT_FALSE(test::ink_of(p, ink, 0, 0).any()) << "top edge";
        EXPECT_FALSE(test::ink_of(p, ink, p.rows - 1, p.rows - 1).any()) << "bottom edge";
        EXPECT_FALSE(test::ink_of(p, ink, 0, -1, 0, 0).any()) << "left edge";
        EXPECT_FALSE(test::ink_of(p, ink, 0, -1, p.cols - 1, p.cols - 1).any()) << "right edge";
        for (int c = 1; c < g.n; ++c) {
            // The dividing line after cell c, rounded to the nearest pixel. For n = 3 at 560x420
            // that is rows 140 and 280 and columns 187 (from 186.67) and 373 (from 373.33).
            const int i = static_cast<int>(std::lround(c * g.height / g.n)), j = static_cast<int>(std::lround(c * g.width / g.n));
            EXPECT_FALSE(test::ink_of(p, ink, i, i).any()) << "between rows " << c;
            EXPECT_FALSE(test::ink_of(p, ink, 0, -1, j, j).any()) << "between columns " << c;
        }
        for (int r = 0; r < g.n; ++r)
            for (int c = 0; c < g.n; ++c) {
                SCOPED_TRACE(::testing::Message() << "cell " << r << ", " << c);
                // A cell runs from the first whole pixel at or after its start to one before the
                // truncated end. For n = 3 and width 560, column 0 spans 0..185 and column 1 spans
                // 187..372.
                const int i0 = static_cast<int>(std::ceil(r * g.height / g.n)),
                          i1 = static_cast<int>((r + 1) * g.height / g.n) - 1;
                const int j0 = static_cast<int>(std::ceil(c * g.width / g.n)),
                          j1 = static_cast<int>((c + 1) * g.width / g.n) - 1;
                const test::Frame f = test::frame_of(p, i0, i1, j0, j1, 0.2);
                ASSERT_TRUE(f.found());
                // The title is searched between the cell's top and the row above the box, over the
                // box's width. Its ink must start below the cell's first row, which shows it was
                // not clipped at the top, and it must be at least 7 rows tall.
                const test::Ink t = test::ink_of(p, dark, i0, f.top - 1, f.left, f.right);
                ASSERT_TRUE(t.any()) << "the title shows";
                EXPECT_GT(t.top, i0) << "and is not cut";
                EXPECT_GE(t.height(), 7);
            }
    }
}

TEST_F(Decorations, LegendsStayInsideTheFigure)
{
    if (!vt::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // Thirty red series out of sight, so that the only red is the legend's
    // swatches, in a figure too short for one column of entries, at each
    // place a legend can be asked for: nothing reaches the figure's edges
    // and every swatch shows.
    for (const double where : {1.0, 2.0, 3.0, 4.0, -1.0, 0.0}) {
        // The positions 1 to 4, -1 and 0 are passed to legend as the value after the strings.
        SCOPED_TRACE(where);
        vt::reset();
        set(gcf(), TM("Position"), test::row({100, 100, 560, 300}));
        hold(TM("on"));
        // A 1x31 cell: entries 1..30 hold the strings, and entry 31 is set to the position after
        // the loop. Entry 2 holds a newline, so one entry is taller than the rest.
        Mm args = cell(Mm(1.0), Mm(31.0));
        for (int k = 1; k <= 30; ++k) {
            // Each series is a flat red line at y = k over x 100..101. The axis call below shows
            // only 0..1 on both axes, so none of the lines is drawn inside the view.
            plot(test::cell_row({test::row({100, 101}), test::row({double(k), double(k)}), TM("r")}));
            args.mr(k) = TM(k == 2 ? "two\nlines" : "entry");
        }
        axis(test::row({0, 1, 0, 1}));
        args.mr(31) = Mm(where);
        legend(args);
        const test::Picture p = test::Picture::of(*gcf().addr(1));
        ASSERT_EQ(p.rows, 300);
        const test::Rgb background = p.at(0, 0);
        auto ink = [&background](const test::Rgb& c) { return !test::near(c, background, 0.02); };
        EXPECT_FALSE(test::ink_of(p, ink, 0, 0).any()) << "top edge";
        EXPECT_FALSE(test::ink_of(p, ink, p.rows - 1, p.rows - 1).any()) << "bottom edge";
        EXPECT_FALSE(test::ink_of(p, ink, 0, -1, 0, 0).any()) << "left edge";
        EXPECT_FALSE(test::ink_of(p, ink, 0, -1, p.cols - 1, p.cols - 1).any()) << "right edge";
        std::size_t swatches = 0;
        // First the runs of columns that hold reddish pixels, then, inside each run, the runs of
        // rows holding them. Each row run is counted as one swatch, so 30 means all 30 swatches
        // show and none merge into another.
        const std::vector<std::pair<int, int>> columns =
            test::runs(test::lines_with(p, 0, p.rows - 1, 0, p.cols - 1, false, test::reddish));
        for (const auto& [j0, j1] : columns)
            swatches += test::runs(test::lines_with(p, 0, p.rows - 1, j0, j1, true, test::reddish)).size();
        EXPECT_EQ(swatches, 30u);
    }
    // A newline in an entry is a line break, not a glyph of its own: the
    // legend of "a\nb" is one line (16 pixels) taller than that of "a b".
    // The axes are grey, so the legend is the white at the box's right.
    auto legend_height = [](const char* name) {
        // With the axes coloured 0.9 grey, the only white inside the box is the legend. Counting
        // white pixels down the column 10 pixels left of the box's right edge gives the legend's
        // height.
        vt::reset();
        plot(test::cell_row({test::row({1, 2}), test::row({1, 2}), TM("r")}));
        set(gca(), TM("Color"), test::row({0.9, 0.9, 0.9}));
        legend(test::cell_row({TM(name)}));
        const test::Picture p = test::Picture::of(*gcf().addr(1));
        const test::Frame f = test::frame_of(p);
        int white = 0;
        for (int i = f.top; i <= f.bottom; ++i)
            white += test::near(p.at(i, f.right - 10), test::Rgb{1, 1, 1});
        return white;
    };
    // "a\nb" and "a b" differ only in the newline, so the extra 16 pixels are exactly one more
    // line.
    EXPECT_EQ(legend_height("a\nb") - legend_height("a b"), 16);
}

TEST_F(Decorations, SubplotCells)
{
    struct Case {
        const char* what;
        Mm m, n, p;
        std::vector<double> position;
    };
    // Each cell gives up 2.5% of its size on every side. For 2x2 that is 0.5 * 0.025 = 0.0125 as
    // the margin and 0.5 * 0.95 = 0.475 as the size. Cell 3 is bottom left because cells are
    // numbered row by row from the top. Non-integer arguments are truncated: 3.9 becomes 3 columns
    // and 2.5 becomes cell 2.
    const std::vector<Case> cases = {
        {"bottom left of 2x2", Mm(2.0), Mm(2.0), Mm(3.0), {0.0125, 0.0125, 0.475, 0.475}},
        {"top right of 2x2", Mm(2.0), Mm(2.0), Mm(2.0), {0.5125, 0.5125, 0.475, 0.475}},
        {"middle of 1x3, truncated", Mm(1.0), Mm(3.9), Mm(2.5),
         {1.0 / 3 + 0.025000000000000022 / 3, 0.025000000000000022, 0.95 / 3, 0.95}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vt::reset();
        const double a = handle(subplot(c.m, c.n, c.p));
        expect_near(values_of(a, "Position"), c.position);
        // Making a subplot also makes it the figure's current axes.
        EXPECT_EQ(vt::prop(vizmo_current_figure(), "CurrentAxes").data.at(0), a);
    }
    vt::reset();
    // The packed form 221 means m = 2, n = 2, p = 1: the top-left cell, with bottom 0.5125.
    const double first = handle(subplot(Mm(221.0)));
    expect_near(values_of(first, "Position"), {0.0125, 0.5125, 0.475, 0.475});
    const double other = handle(subplot(Mm(2.0), Mm(2.0), Mm(4.0)));
    // Asking for a cell that already has axes returns those axes and makes them current, and the
    // figure still holds just the two axes.
    EXPECT_EQ(handle(subplot(Mm(2.0), Mm(2.0), Mm(1.0))), first) << "the same cell again: the same axes";
    EXPECT_EQ(axes_of_figure(), (std::vector<double>{first, other}));
    EXPECT_EQ(handle(gca()), first);

    // Overlapping another: the others go.
    const double whole = handle(subplot(TM("Position"), test::row({0, 0, 1, 1})));
    // An axes placed by position over the whole figure overlaps both cells, so both are removed
    // and only the new one is left.
    EXPECT_EQ(axes_of_figure(), (std::vector<double>{whole}));
    // Already there, in pixels: kept, its units restored.
    set(Mm(whole), pn_Units, TM("pixels"));
    // The lowercase keyword is accepted too, and a position 0.005 off from the existing axes' one
    // still returns those axes. Their Units keep the "pixels" set just before the call.
    EXPECT_EQ(handle(subplot(TM("position"), test::row({0.005, 0, 1, 1}))), whole);
    EXPECT_EQ(vt::prop(whole, "Units").text(), "pixels");
}

TEST_F(Decorations, SubplotRefusals)
{
    const char* cell_message = "subplot: m, n must be >= 1 and p in 1..m*n";
    const char* pos_message = "subplot('position',pos): pos should be [left botttom width height], in (0..1)";
    // 201 reads as m = 2, n = 0, p = 1, and n = 0 is refused. The next three calls try p past m*n
    // = 4, p = 0 and m = 0.
    EXPECT_ERROR(subplot(Mm(201.0)), cell_message);
    EXPECT_ERROR(subplot(Mm(2.0), Mm(2.0), Mm(5.0)), cell_message);
    EXPECT_ERROR(subplot(Mm(2.0), Mm(2.0), Mm(0.0)), cell_message);
    EXPECT_ERROR(subplot(Mm(0.0), Mm(2.0), Mm(1.0)), cell_message);
    // Numbers no integer holds are refused before any conversion.
    for (double bad : {double(NAN), double(INFINITY), -double(INFINITY), 1e300}) {
        SCOPED_TRACE(bad);
        EXPECT_ERROR(subplot(Mm(bad)), cell_message);
        EXPECT_ERROR(subplot(Mm(bad), Mm(2.0), Mm(1.0)), cell_message);
        EXPECT_ERROR(subplot(Mm(2.0), Mm(2.0), Mm(bad)), cell_message);
    }
    EXPECT_ERROR(subplot(TM("position"), test::row({0, 0, 1})), pos_message);
    EXPECT_ERROR(subplot(TM("position"), test::row({0, 0, 1, 1, 1})), pos_message);
    // An unknown keyword, like a position of the wrong length, gets the position message.
    EXPECT_ERROR(subplot(TM("place"), test::row({0, 0, 1, 1})), pos_message);
    // None of the refused calls may leave an axes behind.
    EXPECT_TRUE(axes_of_figure().empty());

    // A figure, a subplot() with no arguments and subplot(111) must create no axes, and figure 1's
    // NextPlot must read "replace".
    figure();
    subplot();
    subplot(Mm(111.0));
    EXPECT_TRUE(axes_of_figure().empty()) << "111 makes nothing";
    EXPECT_EQ(vt::prop(1, "NextPlot").text(), "replace");
}

TEST_F(Decorations, GridAndHold)
{
    const double a = handle(gca());
    // The word is stored as given, in upper case, on all three grid properties.
    grid(TM("ON"));
    for (const char* g : {"XGrid", "YGrid", "ZGrid"})
        EXPECT_EQ(vt::prop(a, g).text(), "ON") << g;
    // With no argument, grid toggles. "ON" is recognised as on, so the first toggle gives "off"
    // and the second gives lowercase "on".
    grid();
    EXPECT_EQ(vt::prop(a, "YGrid").text(), "off");
    grid();
    EXPECT_EQ(vt::prop(a, "ZGrid").text(), "on");
    EXPECT_ERROR(grid(TM("x")), "Grid: unknown argument");

    set(Mm(a), pn_NextPlot, pv_add);
    // ishold reports 1 once NextPlot has been set to the add value directly, without hold.
    EXPECT_EQ(test::values(ishold()), (std::vector<double>{1}));
    // hold() with no argument toggles NextPlot between "replace" and "Add". The words given to
    // hold are matched without regard to case, as "OFF" and "on" show.
    hold();
    EXPECT_EQ(vt::prop(a, "NextPlot").text(), "replace");
    EXPECT_EQ(test::values(ishold()), (std::vector<double>{0}));
    hold();
    EXPECT_EQ(vt::prop(a, "NextPlot").text(), "Add");
    hold(TM("OFF"));
    EXPECT_EQ(vt::prop(a, "NextPlot").text(), "replace");
    hold(TM("on"));
    EXPECT_EQ(vt::prop(a, "NextPlot").text(), "Add");
    EXPECT_ERROR(hold(TM("x")), "Hold: unknown argument");
}

TEST_F(Decorations, AxisLimitsAndModes)
{
    const double a = handle(gca());
    set(Mm(a), pn_ZLim, test::row({7, 8}));
    // Only the writes made after this mark belong to the axis call, so the vector is sliced from
    // it.
    const std::size_t mark = vt::writes(a).size();
    // A five-element vector writes only XLim and YLim: the fifth value is not a complete z pair,
    // so the ZLim set just before is left alone.
    axis(test::row({0, 1, 0, 2, 0}));
    const std::vector<std::string> w = vt::writes(a);
    EXPECT_EQ(std::vector<std::string>(w.begin() + static_cast<long>(mark), w.end()),
              (std::vector<std::string>{"XLim", "YLim"}));
    // axis() returns all six limits, and the z pair is the 7..8 set directly.
    EXPECT_EQ(test::values(axis()), (std::vector<double>{0, 1, 0, 2, 7, 8}));

    test::clear_printed();
    // A lone number is not an error that is raised: the message is only printed, and the writes
    // list shows the axes untouched.
    axis(Mm(5.0));
    EXPECT_NE(test::printed().find("axis: unknown argument"), std::string::npos) << test::printed();
    EXPECT_EQ(vt::writes(a).size(), w.size());

    struct Case {
        const char* word;
        std::vector<std::string> writes;
    };
    // Each word and the property names it writes, in order. equal, square and normal all write the
    // same two properties, and "tight" writes none.
    const std::vector<Case> cases = {
        {"ON", {"Visible"}},
        {"off", {"Visible"}},
        {"xy", {"YDir", "Visible"}},
        {"ij", {"YDir", "Visible"}},
        {"auto", {"XLimMode", "YLimMode", "ZLimMode"}},
        {"Manual", {"XLimMode", "YLimMode", "ZLimMode"}},
        {"equal", {"square", "ResizeWith"}},
        {"square", {"square", "ResizeWith"}},
        {"normal", {"square", "ResizeWith"}},
        {"tight", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const std::size_t before = vt::writes(a).size();
        axis(TM(c.word));
        const std::vector<std::string> all = vt::writes(a);
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.writes);
    }
    // "ij" turns YDir to "inverted", and the lowercase "manual" is accepted like "Manual".
    axis(TM("ij"));
    EXPECT_EQ(vt::prop(a, "YDir").text(), "inverted");
    axis(TM("manual"));
    EXPECT_EQ(vt::prop(a, "ZLimMode").text(), "manual");

    // Hosted: equal does nothing, normal still acts.
    int window = 0;
    // After winaxes, axis acts on these hosted axes: "equal" writes nothing to them at all, while
    // "normal" still writes square "off" and ResizeWith [1 1].
    const double h = handle(winaxes(&window));
    const std::size_t before = vt::writes(h).size();
    axis(TM("equal"));
    EXPECT_EQ(vt::writes(h).size(), before);
    axis(TM("normal"));
    EXPECT_EQ(vt::prop(h, "square").text(), "off");
    EXPECT_EQ(values_of(h, "ResizeWith"), (std::vector<double>{1, 1}));
}

TEST_F(Decorations, LimitsAProgramWritesReadTheirModeAsManual)
{
    // Plotting alone leaves every limit mode "auto".
    plot(test::cell_row({test::row({1, 2, 3}), test::row({10, 30, 20})}));
    const double a = handle(gca());
    EXPECT_EQ(vt::prop(a, "XLimMode").text(), "auto") << "limits chosen from the data";
    // Only the axes whose limits are written become "manual". Four values write no z limits, so
    // ZLimMode stays "auto".
    axis(test::row({0, 5, -1, 1}));
    EXPECT_EQ(vt::prop(a, "XLimMode").text(), "manual");
    EXPECT_EQ(vt::prop(a, "YLimMode").text(), "manual");
    EXPECT_EQ(vt::prop(a, "ZLimMode").text(), "auto") << "no z limits were written";
    EXPECT_EQ(test::values(get(Mm(a), pn_XLim)), (std::vector<double>{0, 5}));
    axis(TM("auto"));
    EXPECT_EQ(vt::prop(a, "XLimMode").text(), "auto");
    set(Mm(a), pn_YLim, test::row({-2, 2}));
    EXPECT_EQ(vt::prop(a, "YLimMode").text(), "manual");
    EXPECT_EQ(vt::prop(a, "XLimMode").text(), "auto");
}

TEST_F(Decorations, AxisAfterAPlotGivesTheLimitsDrawn)
{
    if (!vt::has_renderer())
        GTEST_SKIP() << "the limits are chosen by the renderer";
    // Round steps (1, 2 or 5 times a power of 10) about the data: x 1..3 in
    // steps of 0.2, y 10..30 in steps of 2; no z data gives 0..1.
    plot(test::cell_row({test::row({1, 2, 3}), test::row({10, 30, 20})}));
    // axis() with no argument returns the limits as drawn, [xmin xmax ymin ymax zmin zmax], and
    // XLim reads back the same pair.
    EXPECT_EQ(test::values(axis()), (std::vector<double>{1, 3, 10, 30, 0, 1}));
    EXPECT_EQ(test::values(get(gca(), pn_XLim)), (std::vector<double>{1, 3}));
    // Written limits read back as written; "auto" brings back the chosen ones.
    axis(test::row({0, 5, -1, 1}));
    EXPECT_EQ(test::values(axis()), (std::vector<double>{0, 5, -1, 1, 0, 1}));
    axis(TM("auto"));
    EXPECT_EQ(test::values(axis()), (std::vector<double>{1, 3, 10, 30, 0, 1}));
}

TEST_F(Decorations, Legend)
{
    const double a = handle(gca());
    // The trailing number 2 is the position and is stored in LegendPos.
    legend(test::cell_row({TM("a"), TM("bc"), Mm(2.0)}));
    EXPECT_EQ(vt::prop(a, "Legend").text(), "on");
    EXPECT_EQ(values_of(a, "LegendPos"), (std::vector<double>{2}));
    const vt::Value s = vt::prop(a, "LegendString");
    EXPECT_EQ(s.dims[0], 2);
    EXPECT_EQ(s.dims[1], 2);
    // The strings are padded to one width, giving rows "a " and "bc" of a 2x2 char matrix. Read
    // column by column, that is 'a', 'b', ' ', 'c'.
    EXPECT_EQ(s.text(), "ab c") << "column-major rows 'a ' and 'bc'";

    vt::reset();
    const double b = handle(gca());
    // Without a trailing number, LegendPos is not written at all.
    legend(test::cell_row({TM("a"), TM("b")}));
    const std::vector<std::string> w = vt::writes(b);
    EXPECT_EQ(std::count(w.begin(), w.end(), "LegendPos"), 0);
    // "OFF" switches the legend off, and a bare legend() switches it on again.
    legend(test::cell_row({TM("OFF")}));
    EXPECT_EQ(vt::prop(b, "Legend").text(), "off");
    legend();
    EXPECT_EQ(vt::prop(b, "Legend").text(), "on");

    const double l1 = handle(text()), l2 = handle(text());
    // With a vector of handles first, each handle gets the row of the char matrix at its own index
    // as its LegendString.
    legend(test::cell_row({test::row({l1, l2}), mchar(Mm((CL(TM("one")), TM("two"))))}));
    EXPECT_EQ(vt::prop(l1, "LegendString").text(), "one");
    EXPECT_EQ(vt::prop(l2, "LegendString").text(), "two");
    // The count of handles must equal the count of strings, and the handles alone are refused.
    EXPECT_ERROR(legend(test::cell_row({test::row({l1, l2}), TM("a")})), "legend(h,strings) should have the same length");
    EXPECT_ERROR(legend(test::cell_row({test::row({l1, l2})})), "legend(h,...) should have strings parameter");
}

TEST_F(Decorations, Views)
{
    const double a = handle(gca());
    struct Case {
        const char* what;
        Mm v;
        std::vector<double> view;
    };
    // A three-element vector is a viewing direction turned into [azimuth elevation]. For [1 -1 1],
    // the azimuth is 45 and the elevation is atan(1 / sqrt(2)) = 35.26 degrees. Two elements are
    // stored as given, and the scalars 2.5, 3 and 3.5 are stored as a one-element View.
    const std::vector<Case> cases = {
        {"from the front", test::row({0, -1, 0}), {0, 0}},
        {"from the side", test::row({1, 0, 0}), {90, 0}},
        // Straight down: atan2(0, -0) puts the azimuth at 180.
        {"from above", test::row({0, 0, 5}), {180, 90}},
        {"a diagonal", test::row({1, -1, 1}), {45, 35.264389682754654}},
        {"azimuth and elevation", test::row({-37.5, 30}), {-37.5, 30}},
        {"3-D", Mm(3.0), {3}},
        {"3.5", Mm(3.5), {3.5}},
        {"2.5", Mm(2.5), {2.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view(c.v);
        expect_near(values_of(a, "View"), c.view);
    }
    view(Mm(10.0), Mm(20.0));
    Mm az, el;
    // The output form returns azimuth and elevation as separate values, and view() returns them as
    // one pair.
    view(i_o, az, el);
    EXPECT_EQ(test::values(az), (std::vector<double>{10}));
    EXPECT_EQ(test::values(el), (std::vector<double>{20}));
    EXPECT_EQ(test::values(view()), (std::vector<double>{10, 20}));
    // Any scalar other than 2, 2.5 or 3 is refused, and so is any vector longer than 3.
    EXPECT_ERROR(view(Mm(4.0)), "view(a): a must be 2,2.5 or 3");
    EXPECT_ERROR(view(test::row({1, 2, 3, 4})), "view: parameter must have 1,2 or 3 elements");
    EXPECT_ERROR(view(x_M), "view: parameter must have 1,2 or 3 elements");
}

TEST_F(Decorations, Labels)
{
    const double a = handle(gca());
    struct Case {
        const char* what;
        Mm (*make)(const Mm&);
        const char* property;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"xlabel", xlabel, "XLabel", "xlabel needs to have at least one parameter"},
        {"ylabel", ylabel, "YLabel", "ylabel needs to have at least one parameter"},
        {"zlabel", zlabel, "ZLabel", "zlabel needs to have at least one parameter"},
        {"title", title, "Title", "title needs to have at least one parameter"},
    };
    // For each function the pair ("String", "t") sets the text, while a leading text followed by
    // ("Tag", "g") is text plus a property pair. Each call replaces the handle the axes property
    // holds, and the label is a child of the current axes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double t = handle(c.make(test::cell_row({TM("String"), TM("t")})));
        EXPECT_EQ(values_of(a, c.property), (std::vector<double>{t}));
        EXPECT_EQ(vt::prop(t, "String").text(), "t");
        EXPECT_EQ(vt::parent(t), a);
        const double u = handle(c.make(test::cell_row({TM("words"), TM("Tag"), TM("g")})));
        EXPECT_EQ(vt::prop(u, "String").text(), "words");
        EXPECT_EQ(vt::prop(u, "Tag").text(), "g");
        EXPECT_EQ(values_of(a, c.property), (std::vector<double>{u}));
        // A cell holding no arguments is refused with the same message as a call with none.
        EXPECT_ERROR(c.make(cell(Mm(0.0))), c.message);
    }
    EXPECT_ERROR(title(), "title needs to have at least one parameter");
    EXPECT_ERROR(xlabel(), "xlabel needs to have at least one parameter");
}

// A figure of 400 x 300 pixels with a plot in it, its tick labels 0, 2,
// .. 10 on both axes.
double plotted_figure()
{
    // Becomes the current figure, so title and label calls made after this one land on its plot.
    const double fig = handle(figure());
    set(Mm(fig), pn_Position, test::row({100, 100, 400, 300}));
    plot(test::cell_row({test::row({0, 10}), test::row({0, 10})}));
    return fig;
}

TEST_F(Decorations, TitlesOfSeveralLinesAreStacked)
{
    if (!vt::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // Each way of writing a title of two lines: the SVG picture holds each
    // line whole, one above the other, and no glyph for the newline. The
    // lines are read through a static text of the alphabet at the title's
    // size.
    struct Case {
        const char* what;
        Mm title;
    };
    // Four ways of writing two lines: an embedded newline, a newline after each line, a char
    // matrix of two rows, and a cell of two strings. All must give the same two text lines.
    const std::vector<Case> cases = {
        {"a newline character", TM("upper line\nlower line")},
        {"a newline at the end of each", TM("upper line\nlower line\n")},
        {"a character matrix of two rows", strvcat(TM("upper line"), TM("lower line"))},
        {"a cell of two texts", test::cell_row({TM("upper line"), TM("lower line")})},
    };
    const char* const key = "abcdefghijklmnopqrstuvwxyz";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vt::reset();
        const double fig = plotted_figure();
        title(test::cell_row({c.title}));
        uicontrol(test::cell_row({TM("Style"), TM("text"), TM("String"), TM(key), TM("Position"),
                                  test::row({10, 0, 380, 25})}));
        const test::temp_dir dir;
        ASSERT_TRUE(vt::render_svg(fig, (dir.path() / "t.svg").string()));
        std::vector<std::string> lines;
        // The key text itself is dropped, and so is any text read entirely as '?', so only the
        // title's lines are left.
        for (const test::SvgText& t : test::svg_texts(dir.read("t.svg"), key))
            if (t.text != "abcdefghijklmnopqrstuvwxyz" && t.text.find_first_not_of('?') != std::string::npos)
                lines.push_back(t.text);  // the tick labels, of another size, read as '?'
        EXPECT_EQ(lines, (std::vector<std::string>{"upper line", "lower line"}));
    }
}

TEST_F(Decorations, AxisLabelsOfSeveralLinesTakeTheirRoom)
{
    if (!vt::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // Beside the box, the bands of ink: a label of two lines makes one band
    // more than a label of one, its lines apart from each other (under the
    // box, the tick labels and a label of one line make two).
    auto bands = [](bool x_axis, const Mm& label) {
        vt::reset();
        const double fig = plotted_figure();
        if (x_axis)
            xlabel(test::cell_row({label}));
        else
            ylabel(test::cell_row({label}));
        const test::Picture p = test::Picture::of(fig);
        // The frame: the outermost line black for 50 pixels along the middle.
        auto black = [&](int i, int j) { return test::near(p.at(i, j), {0, 0, 0}, 0.1); };
        // A line of the frame must be black (within 0.1) for 50 pixels in a row, starting at the
        // middle of the picture's other dimension.
        auto line = [&](int at, bool row) {
            for (int k = 0; k < 50; ++k)
                if (!(row ? black(at, p.cols / 2 + k) : black(p.rows / 2 + k, at)))
                    return false;
            return true;
        };
        int edge = -1;
        if (x_axis) {
            // Scans upward from the bottom row for the lowest frame line, then counts runs of dark
            // rows from 6 rows below it. The y-label branch scans columns from the left and counts
            // column runs up to 6 columns before the frame.
            for (int i = p.rows - 1; i >= 0 && edge < 0; --i)
                if (line(i, true))
                    edge = i;
            return test::runs(test::lines_with(p, edge + 6, p.rows - 1, 0, p.cols - 1, true, test::dark), 1).size();
        }
        for (int j = 0; j < p.cols && edge < 0; ++j)
            if (line(j, false))
                edge = j;
        return test::runs(test::lines_with(p, 0, p.rows - 1, 0, edge - 6, false, test::dark), 2).size();
    };
    for (bool x_axis : {true, false}) {
        SCOPED_TRACE(x_axis ? "x label" : "y label");
        const std::size_t one = bands(x_axis, TM("one line"));
        // A newline and a two-row char matrix must each add exactly one band, which shows the
        // lines are drawn apart from each other.
        EXPECT_EQ(bands(x_axis, TM("first line\nsecond line")), one + 1);
        EXPECT_EQ(bands(x_axis, strvcat(TM("first line"), TM("second"))), one + 1);
        if (x_axis) {
            EXPECT_EQ(one, 2u) << "the tick labels' row and the label's";
        }
    }
}

// Titles, axis labels and texts longer than the room they have are broken
// into lines or shrunk, and texts near the figure's edge move in, so each
// shows whole inside the figure; a legend beside the box (position -1)
// lies right of the box, which shrinks to make room for it.
TEST_F(Decorations, LongTextsAndLegendsBesideTheBoxStayInsideTheFigure)
{
    if (!vt::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    std::string words;
    // 24 words "word0" to "word23" joined by single spaces, and a 120-character run with no space
    // at which it could break.
    for (int k = 0; k < 24; ++k)
        words += std::string(k ? " " : "") + "word" + std::to_string(k);
    const std::string unbroken(120, 'x');
    struct Case {
        const char* what;
        double width, height;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"words, default figure", 560, 420, words},
        {"words, small figure", 200, 150, words},
        {"one long word", 560, 420, unbroken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vt::reset();
        const double fig = handle(figure());
        set(gcf(), TM("Position"), test::row({100, 100, c.width, c.height}));
        plot(test::cell_row({test::row({0, 10}), test::row({-1, 1})}));
        // The limits are fixed so that the text at (9.9, -0.9) lies just inside the bottom-right
        // corner of the data, right at the figure's edge.
        axis(test::row({0, 10, -1, 1}));
        title(test::cell_row({TM(c.text.c_str())}));
        xlabel(test::cell_row({TM(c.text.c_str())}));
        ylabel(test::cell_row({TM(c.text.c_str())}));
        text(test::cell_row({Mm(9.9), Mm(-0.9), TM("overflowing text")}));
        test::keep_picture(fig, std::string("long-texts-") + c.what);
        std::map<std::string, int> seen;
        // Every drawn text except the tick labels must lie within the figure in pixels.
        for (const vt::DrawnText& t : vt::drawn_texts(fig)) {
            ++seen[t.role];
            if (t.role == "xtick" || t.role == "ytick")
                continue;
            EXPECT_TRUE(t.left >= 0 && t.top >= 0 && t.right <= c.width && t.bottom <= c.height)
                << t.role << " \"" << t.text << "\" at " << t.left << ".." << t.right << " x " << t.top << ".."
                << t.bottom;
        }
        // A wrapped or shrunk title, label or text still counts as one drawn text of its role, so
        // each of the four roles must appear exactly once.
        for (const char* role : {"title", "xlabel", "ylabel", "text"})
            EXPECT_EQ(seen[role], 1) << role;
        // The text's ink ends inside the figure, clear of its right edge.
        const test::Picture p = test::Picture::of(fig);
        // The last two columns of the picture must hold no dark ink, so the overflowing text must
        // have moved in from the edge.
        const test::Ink edge = test::ink_of(p, test::dark, 0, -1, p.cols - 2, p.cols - 1);
        EXPECT_FALSE(edge.any()) << "ink at the right edge, rows " << edge.top << ".." << edge.bottom;
    }

    // A legend to the right of the box.
    auto draw = [](bool beside) {
        vt::reset();
        const double fig = handle(figure());
        plot(test::cell_row({test::row({1, 2}), test::row({1, 2}), test::row({1, 2}), test::row({2, 1})}));
        legend(beside ? test::cell_row({TM("rising line"), TM("falling line"), Mm(-1.0)})
                      : test::cell_row({TM("rising line"), TM("falling line")}));
        return fig;
    };
    const double plain = draw(false);
    const test::Frame inside = test::frame_of(test::Picture::of(plain));
    const double fig = draw(true);
    test::keep_picture(fig, "legend-beside");
    const test::Picture p = test::Picture::of(fig);
    const test::Frame f = test::frame_of(p);
    ASSERT_TRUE(inside.found() && f.found());
    // Placing the legend beside the box must pull the box's right edge in by more than 40 pixels
    // compared with the plain figure.
    EXPECT_LT(f.right, inside.right - 40) << "the box gives up room for the legend";
    int entries = 0;
    for (const vt::DrawnText& t : vt::drawn_texts(fig))
        if (t.role == "legend") {
            ++entries;
            // Each legend entry starts more than 6 pixels right of the box and ends within the
            // picture's width, and there are exactly two entries.
            EXPECT_GT(t.left, f.right + 6) << t.text;
            EXPECT_LE(t.right, p.cols) << t.text;
        }
    EXPECT_EQ(entries, 2);
}

// Texts of a figure read back from the drawing: subplot grids of 2x2 to
// 4x4 with titles and labels longer than their cells, and small images
// (their ticks at the ends of the pixels), alone and in grids. No two text
// boxes overlap, and each lies in its axes' cell of the grid.
TEST_F(Decorations, TextsOfGridsAndSmallImagesStayInTheirCellsClearOfEachOther)
{
    if (!vt::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    const std::string long_title =
        "Measured response of the second stage against the reference input signal";  // 75
    const std::string wrapping = "A rather long subplot title that needs wrapping";
    const std::string long_x = "time since the start of the run (seconds)";
    const std::string long_y = "amplitude of the output (volts)";
    enum Content { line, image, mixed };
    struct Case {
        const char* what;
        int m, n;
        double width, height;
        Content content;
        std::string title, x, y;
        // Axes placed by position instead of a grid, and their cells (the
        // figure split halfway between them): [left bottom width height].
        std::vector<std::vector<double>> positions = {}, cells = {};
    };
    // Line grids of 2x2 up to 4x4 at several sizes, small images alone, in a grid and mixed with
    // lines, and two layouts placed by position with their own cells.
    const std::vector<Case> cases = {
        {"2x2 at 640x480, 75 characters", 2, 2, 640, 480, line, long_title, long_x, long_y},
        {"3x3 at 560x420, 47 characters", 3, 3, 560, 420, line, wrapping, long_x, long_y},
        {"3x3 at 560x420, titles only", 3, 3, 560, 420, line, wrapping, "", ""},
        {"4x4 at 800x600", 4, 4, 800, 600, line, wrapping, long_x, long_y},
        {"4x4 at 560x420", 4, 4, 560, 420, line, wrapping, long_x, long_y},
        {"2x3 at 560x420", 2, 3, 560, 420, line, long_title, long_x, long_y},
        {"imagesc(magic(4)) alone", 1, 1, 560, 420, image, "", "", ""},
        {"small images, 2x2", 2, 2, 560, 420, image, wrapping, long_x, long_y},
        {"images beside lines, 3x3", 3, 3, 640, 480, mixed, wrapping, long_x, long_y},
        // (Room enough at the figure's edges: there an axes placed by
        // position keeps its box where the position says.)
        {"two axes 10% apart, one above the other", 2, 1, 560, 420, line, long_title, long_x, long_y,
         {{0.15, 0.58, 0.8, 0.36}, {0.15, 0.13, 0.8, 0.35}}, {{0, 0.53, 1, 0.47}, {0, 0, 1, 0.53}}},
        {"two axes 8% apart, side by side", 1, 2, 560, 420, line, long_title, long_x, long_y,
         {{0.16, 0.13, 0.34, 0.77}, {0.58, 0.13, 0.34, 0.77}}, {{0, 0, 0.54, 1}, {0.54, 0, 0.46, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vt::reset();
        const double fig = handle(figure());
        set(gcf(), TM("Position"), test::row({100, 100, c.width, c.height}));
        // The cell of each axes, in pixels: left, top, right, bottom.
        std::map<double, std::vector<double>> cell;
        for (int k = 1; k <= c.m * c.n; ++k) {
            // k counts row by row from 1, so k = 5 in a 3-column grid is row 1, column 1.
            const int row = (k - 1) / c.n, col = (k - 1) % c.n;
            double ax;
            if (!c.positions.empty()) {
                const std::vector<double>& at = c.positions[k - 1];
                ax = handle(axes(test::cell_row({TM("Position"), test::row({at[0], at[1], at[2], at[3]})})));
                const std::vector<double>& in = c.cells[k - 1];
                // Positions are measured from the bottom in figure fractions, and cells are in
                // pixels from the top. The cell {0, 0.53, 1, 0.47} at 560x420 becomes left 0, top
                // (1 - 0.53 - 0.47) * 420 = 0, right 560, bottom 0.47 * 420 = 197.4.
                cell[ax] = {in[0] * c.width, (1 - in[1] - in[3]) * c.height, (in[0] + in[2]) * c.width,
                            (1 - in[1]) * c.height};
            } else {
                // A 1x1 case uses the current axes instead of calling subplot.
                ax = c.m * c.n > 1 ? handle(subplot(Mm(double(c.m)), Mm(double(c.n)), Mm(double(k)))) : handle(gca());
                cell[ax] = {col * c.width / c.n, row * c.height / c.m, (col + 1) * c.width / c.n,
                            (row + 1) * c.height / c.m};
            }
            // Images go in every cell, or only in odd cells for mixed. The magic size cycles 4, 3,
            // 2 with k.
            if (c.content == image || (c.content == mixed && k % 2 == 1)) {
                // magic(4), magic(3), magic(2), magic(4), ...
                imagesc(test::cell_row({magic(Mm(double(4 - (k - 1) % 3)))}));
            } else {
                // The y values grow to 3e4 * k, so the tick labels are wide and differ from cell
                // to cell.
                plot(test::cell_row({test::row({0, 25, 50}), test::row({-1e4, 0, 3e4 * k})}));
            }
            if (!c.title.empty())
                title(test::cell_row({TM(c.title.c_str())}));
            if (!c.x.empty())
                xlabel(test::cell_row({TM(c.x.c_str())}));
            if (!c.y.empty())
                ylabel(test::cell_row({TM(c.y.c_str())}));
        }
        test::keep_picture(fig, std::string("collisions-") + c.what);
        const std::vector<vt::DrawnText> texts = vt::drawn_texts(fig);
        std::map<std::string, int> roles;
        for (const vt::DrawnText& t : texts)
            ++roles[t.role];
        // Each axes must draw at least two tick labels on each axis.
        EXPECT_GE(roles["xtick"], 2 * c.m * c.n);
        EXPECT_GE(roles["ytick"], 2 * c.m * c.n);
        if (!c.title.empty()) {
            EXPECT_EQ(roles["title"], c.m * c.n);
        }
        auto name = [](const vt::DrawnText& t) {
            return testing::Message() << t.role << " \"" << t.text << "\" of " << t.axes << " at [" << t.left << ", "
                                      << t.right << "] x [" << t.top << ", " << t.bottom << "]";
        };
        // Half a pixel of tolerance: a text may reach 0.5 past its cell, and two texts may touch
        // or overlap by up to 0.5 in either direction.
        const double slack = 0.5;
        for (std::size_t a = 0; a < texts.size(); ++a) {
            const vt::DrawnText& t = texts[a];
            const auto found = cell.find(t.axes);
            // A drawn text whose axes is not among those made here has no cell to be checked
            // against, and fails the case.
            ASSERT_NE(found, cell.end()) << name(t);
            const std::vector<double>& box = found->second;
            EXPECT_TRUE(t.left >= box[0] - slack && t.top >= box[1] - slack && t.right <= box[2] + slack &&
                        t.bottom <= box[3] + slack)
                << name(t) << " outside its cell [" << box[0] << ", " << box[2] << "] x [" << box[1] << ", " << box[3]
                << "]";
            for (std::size_t b = a + 1; b < texts.size(); ++b) {
                const vt::DrawnText& u = texts[b];
                // The overlaps along x and along y. Two boxes collide only when both exceed the
                // slack, so boxes that sit side by side or one above the other pass.
                const double across = std::min(t.right, u.right) - std::max(t.left, u.left),
                             down = std::min(t.bottom, u.bottom) - std::max(t.top, u.top);
                EXPECT_FALSE(across > slack && down > slack) << name(t) << " overlaps " << name(u);
            }
        }
    }
}

} // namespace
