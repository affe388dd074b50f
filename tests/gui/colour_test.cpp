// Colour control against the headless engine: the current colormap by
// matrix or by generator name, and the default background colours.
#include "../graphics/picture.hpp"
#include "graphics/surfaces.hpp"
#include "test_support.hpp"

#include "vizmo4510.h"
#include "vizmo_test.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace vt = vizmo::test;

// Reads a property's numbers from the headless engine by handle, flattened in the order vt::prop
// gives them.
std::vector<double> values_of(double h, const char* name) { return vt::prop(h, name).data; }

// Each test starts and ends with a reset engine, so figures, the colormap and the write logs never
// carry over from one test to the next.
class Colour : public ::testing::Test {
protected:
    void SetUp() override { vt::reset(); }
    void TearDown() override { vt::reset(); }
};

// With no figure, colormap() answers jet(64) and creates nothing (the current figure stays
// negative); once a figure exists, a matrix is stored as its ColorMap and read back unchanged.
TEST_F(Colour, ColormapWithoutAFigureIsJetAndMakesNone)
{
    EXPECT_EQ(test::values(colormap()), test::values(jet(Mm(64.0))));
    EXPECT_LT(vizmo_current_figure(), 0);
    // A figure is made straight through the engine, so colormap has one to write to.
    const double f = vizmo_create_object("Figure", -1);
    colormap(test::real(2, 3, {0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(values_of(f, "ColorMap"), (std::vector<double>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(test::values(colormap()), (std::vector<double>{0, 1, 0, 1, 0, 1}));
}

// Names are matched without regard to case and by their start, so "greyish", "copperplate" and
// "linesx" pick grey, copper and lines, and "Default" picks jet.
TEST_F(Colour, ColormapByName)
{
    struct Case {
        const char* name;
        std::function<Mm()> expected;
    };
    const std::vector<Case> cases = {
        {"HOT", [] { return hot(); }},       {"hot", [] { return hot(); }},
        {"hsv", [] { return hsv(); }},       {"Default", [] { return jet(); }},
        {"JET", [] { return jet(); }},       {"greyish", [] { return grey(); }},
        {"gray", [] { return gray(); }},     {"copperplate", [] { return copper(); }},
        {"Autumn", [] { return autumn(); }}, {"linesx", [] { return lines(); }},
        {"bone", [] { return bone(); }},     {"winter", [] { return winter(); }},
    };
    const double f = vizmo_create_object("Figure", -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        colormap(TM(c.name));
        const std::vector<double> expected = test::values(c.expected());
        // 192 values are 64 rows of 3 columns, the size each generator gives here.
        EXPECT_EQ(expected.size(), 192u);
        EXPECT_EQ(values_of(f, "ColorMap"), expected);
    }
}

// "pink" is set first, so any refused call that still touched the map would show as a change from
// before.
TEST_F(Colour, ColormapRefusals)
{
    const double f = vizmo_create_object("Figure", -1);
    colormap(TM("pink"));
    const std::vector<double> before = values_of(f, "ColorMap");
    struct Case {
        const char* what;
        Mm map;
        const char* message;
    };
    // The rows fix the order of the checks: the minimum before the maximum ({-1, 2} reports >=0),
    // both before the column count ({2, 0} reports <=1), and a NaN fails the minimum check.
    const std::vector<Case> cases = {
        {"a single letter", TM("j"), "Unrecognized variation of colormap"},
        {"shorter than every name", TM("gr"), "Unrecognized variation of colormap"},
        {"two columns", test::real(2, 2, {0, 1, 0, 1}), "colormap should have 3 columns"},
        {"above one", test::row({2, 0, 0}), "colormap values should be <=1"},
        {"below zero", test::row({-1, 0, 0}), "colormap values should be >=0"},
        {"the minimum is tested first", test::row({-1, 2}), "colormap values should be >=0"},
        {"above one before the columns", test::row({2, 0}), "colormap values should be <=1"},
        {"a NaN colour", test::row({0, std::nan(""), 0}), "colormap values should be >=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::error_of([&] { colormap(c.map); }), c.message);
        // A refusal must leave the stored map exactly as it was.
        EXPECT_EQ(values_of(f, "ColorMap"), before);
    }
    // A name too long for the buffer is chopped to nothing, with a warning.
    const std::string longer(300, 'j');
    // test::error_of returns only the error text; the warning is not checked here.
    EXPECT_EQ(test::error_of([&] { colormap(TM(longer.c_str())); }), "Unrecognized variation of colormap");
}

TEST_F(Colour, EmptyArgumentsDoNothing)
{
    // Three empty arguments: an empty string, x_M, and a 0x3 double matrix.
    for (const Mm& empty : {TM(""), x_M, Mm(0, 0, 0, 0, 3, qv_double)}) {
        const std::size_t mark = vt::mark();
        EXPECT_EQ(colormap(empty).size(), 0);
        for (const std::string& line : vt::since(mark))
        EXPECT_TRUE(line.rfind("create", 0) != 0 && line.rfind("set_data", 0) != 0) << line;
        EXPECT_LT(vizmo_current_figure(), 0);
    }
}

// colordef on the root writes DefaultAxesColor then DefaultFigureColor, as the last two writes on
// handle 0 show; "new" makes a figure and returns its handle, and on a figure the words land there
// and leave the root alone.
TEST_F(Colour, ColordefOfTheRootAFigureOrANewFigure)
{
    EXPECT_EQ(colordef(Mm(0.0), TM("white")).r(), 0);
    EXPECT_EQ(values_of(0, "DefaultAxesColor"), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(values_of(0, "DefaultFigureColor"), (std::vector<double>{1, 1, 1}));
    const std::vector<std::string> w = vt::writes(0);
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(w.end() - 2, w.end()),
              (std::vector<std::string>{"DefaultAxesColor", "DefaultFigureColor"}));

    // The one-argument form works on the root as well.
    colordef(TM("black"));
    EXPECT_EQ(values_of(0, "DefaultFigureColor"), (std::vector<double>{0, 0, 0}));

    const Mm f = colordef(TM("new"), TM("black"));
    ASSERT_GT(f.r(), 0);
    EXPECT_TRUE(vt::exists(f.r()));
    EXPECT_EQ(values_of(f.r(), "WhiteBackgroundPrint"), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(values_of(f.r(), "DefaultAxesColor"), (std::vector<double>{0, 0, 0}));

    // "w" is taken as white.
    colordef(f, TM("w"));
    EXPECT_EQ(values_of(f.r(), "WhiteBackgroundPrint"), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(values_of(0, "DefaultFigureColor"), (std::vector<double>{0, 0, 0})) << "a figure leaves the root";

    // A number in place of the colour word gives the fixed message; an unknown word gives some
    // non-empty error.
    EXPECT_EQ(test::error_of([] { colordef(Mm(0.0), Mm(1.0)); }), "colordef(a,x): x= must be 'black','white','none'");
    EXPECT_NE(test::error_of([] { colordef(Mm(0.0), TM("nosuchcolour")); }), "");
}

TEST(LowercaseInPlace, FoldsOnlyAToZ)
{
    // '@' and '[' lie just outside A–Z, and the byte above 127 must also stay as it is.
    char text[] = "AbC-Z@[\xc4z";
    lowercase_in_place(text);
    EXPECT_STREQ(text, "abc-z@[\xc4z");
    // A null pointer must return normally.
    lowercase_in_place(nullptr);
}

} // namespace

namespace {

// Lengths must match first; the ASSERT ends only this helper, and then each element is compared
// within an absolute 1e-12.
void expect_near_all(const std::vector<double>& got, const std::vector<double>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k)
        EXPECT_NEAR(got[k], want[k], 1e-12) << "element " << k;
}

// The first element of a handle matrix, used as the handle itself.
double first(const Mm& h) { return *h.addr(1); }

// caxis takes its limits as a row or a column, reads them back with no arguments, and with i_o
// fills lo and hi and returns lo as its first result.
TEST_F(Colour, CaxisSetsTheLimitsOrTheModeAndReadsThemBack)
{
    const double f = vizmo_create_object("Figure", -1);
    const double ax = first(gca());

    caxis(test::row({2, 7}));
    EXPECT_EQ(values_of(ax, "CLim"), (std::vector<double>{2, 7}));
    caxis(test::real(2, 1, {1, 5}));
    EXPECT_EQ(values_of(ax, "CLim"), (std::vector<double>{1, 5})) << "a column works";
    EXPECT_EQ(test::values(caxis()), (std::vector<double>{1, 5}));

    Mm lo, hi;
    EXPECT_EQ(first(caxis(i_o, lo, hi)), 1);
    EXPECT_EQ(first(lo), 1);
    EXPECT_EQ(first(hi), 5);
    EXPECT_EQ(first(caxis(test::row({-3, 4}), i_o, lo, hi)), -3);
    EXPECT_EQ(first(hi), 4);

    // A mode is passed through and the map is written again.
    colormap(TM("hot"));
    // The writes on the figure are counted first, so that the mode must add exactly one write, the
    // ColorMap.
    const std::size_t before = vt::writes(f).size();
    caxis(TM("auto"));
    EXPECT_EQ(vt::prop(ax, "CLimMode").text(), "auto");
    const std::vector<std::string> w = vt::writes(f);
    ASSERT_EQ(w.size(), before + 1);
    EXPECT_EQ(w.back(), "ColorMap");
    EXPECT_EQ(values_of(f, "ColorMap"), test::values(hot()));

    // A three-element row, a scalar and x_M are each refused with the same message, and the figure
    // gets no write.
    for (const Mm& bad : {test::row({0, 1, 2}), Mm(3.0), Mm(x_M)}) {
        const std::size_t mark = vt::writes(f).size();
        EXPECT_EQ(test::error_of([&] { caxis(bad); }), "caxes(c) - c must be of [cmin cmax]");
        EXPECT_EQ(vt::writes(f).size(), mark) << "a refused limit leaves the map alone";
    }
    // CLim still holds the last accepted limits, {-3, 4}.
    EXPECT_EQ(values_of(ax, "CLim"), (std::vector<double>{-3, 4}));
}

// Axes at [0.1 0.1 0.8 0.8] give up the right 14% of their width: the bar is 0.8*0.14 = 0.112 wide
// at x = 0.1 + 0.8*0.86 = 0.788, and the parent keeps 0.8*0.85 = 0.68.
TEST_F(Colour, VerticalColorbarBesideTheAxes)
{
    vizmo_create_object("Figure", -1);
    const Mm P = axes(test::cell_row({TM("Position"), test::row({0.1, 0.1, 0.8, 0.8})}));
    set(P, TM("CLim"), test::row({0, 2}));
    colormap(jet(Mm(64.0)));
    const double p = first(P);

    const double K = first(colorbar());
    ASSERT_NE(K, p);
    EXPECT_EQ(vt::type(K), "axes");
    expect_near_all(values_of(K, "Position"), {0.788, 0.1, 0.112, 0.8});
    expect_near_all(values_of(p, "Position"), {0.1, 0.1, 0.68, 0.8});
    EXPECT_EQ(first(gca()), p) << "the parent axes are current again";

    // The scale image is drawn into the new axes.
    const vt::Value S = vt::prop(K, "CData");
    // CData is 64 rows by 10 columns of colour indices, stored by columns: index 0 is the top row,
    // holding 64, index 63 the bottom, holding 1, and 64*9+63 is the bottom of the tenth column.
    ASSERT_EQ(S.dims[0], 64);
    ASSERT_EQ(S.dims[1], 10);
    EXPECT_EQ(S.data[0], 64) << "the top row holds the last colour";
    EXPECT_EQ(S.data[63], 1);
    EXPECT_EQ(S.data[64 * 9 + 63], 1) << "every column alike";
    EXPECT_EQ(values_of(K, "YLim"), (std::vector<double>{0, 2}));
    EXPECT_EQ(values_of(K, "XLim"), (std::vector<double>{0, 10})) << "the ten columns fill the width";
    // The centres of the end cells, high end first: 64 cells share 0..2.
    EXPECT_EQ(values_of(K, "IMLim"), (std::vector<double>{0, 10, 2 - 1.0 / 64, 1.0 / 64}));
    EXPECT_TRUE(vt::prop(K, "XTick").empty());
}

// Only the exact word "vert" makes a vertical bar; "Vert", "ver", "horiz" and the empty word all
// give the horizontal one.
TEST_F(Colour, EveryOrientationButExactlyVertIsHorizontal)
{
    for (const char* o : {"Vert", "ver", "horiz", ""}) {
        SCOPED_TRACE(o);
        vt::reset();
        vizmo_create_object("Figure", -1);
        const Mm P = axes(test::cell_row({TM("Position"), test::row({0.1, 0.1, 0.8, 0.8})}));
        set(P, TM("CLim"), test::row({-1, 3}));
        colormap(test::real(4, 3, {0, 0.25, 0.5, 1, 0, 0.25, 0.5, 1, 0, 0.25, 0.5, 1}));
        const double K = first(colorbar(TM(o)));
        // A horizontal bar takes 14% of the height at the bottom (0.8*0.14 = 0.112), and the
        // parent moves up by 0.8*0.15 = 0.12 and keeps 0.8*0.85 = 0.68 of its height.
        expect_near_all(values_of(K, "Position"), {0.1, 0.1, 0.8, 0.8 * 0.14});
        expect_near_all(values_of(first(P), "Position"), {0.1, 0.1 + 0.8 * 0.15, 0.8, 0.8 * 0.85});
        EXPECT_EQ(values_of(K, "XLim"), (std::vector<double>{-1, 3}));
        EXPECT_EQ(values_of(K, "YLim"), (std::vector<double>{0, 10}));
        // Four cells share -1..3, one unit each, so the end centres are -0.5 and 2.5, listed high
        // end first.
        EXPECT_EQ(values_of(K, "IMLim"), (std::vector<double>{2.5, -0.5, 0, 10}));
        EXPECT_TRUE(vt::prop(K, "YTick").empty());
        const vt::Value S = vt::prop(K, "CData");
        ASSERT_EQ(S.dims[0], 10);
        ASSERT_EQ(S.dims[1], 4);
        // Stored by columns, each of the four columns holds one colour index ten times, from 1 to
        // 4.
        EXPECT_EQ(S.data, (std::vector<double>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                               3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}));
    }
}

TEST_F(Colour, TheColourBarsImageFillsItsFrame)
{
    if (!vt::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // Bars of each orientation beside scaled and direct images, under maps
    // of several sizes and limits of several spans: inside the bar's frame
    // no pixel shows the axes' white background, and along the bar each of
    // the map's colours takes an equal share, the first at the low end.
    struct Case {
        const char* what;
        const char* orientation;
        int colours;
        std::function<void()> draw;
    };
    // magic(4) is shared by the image cases; only the map size, the orientation and the image call
    // change between cases.
    const Mm M = magic(Mm(4.0));
    const std::vector<Case> cases = {
        {"imagesc, 4 colours", "vert", 4, [&] { imagesc(test::cell_row({M})); }},
        {"imagesc, 4 colours, across", "horiz", 4, [&] { imagesc(test::cell_row({M})); }},
        {"imagesc, 64 colours", "vert", 64, [&] { imagesc(test::cell_row({M})); }},
        {"imagesc, 64 colours, across", "horiz", 64, [&] { imagesc(test::cell_row({M})); }},
        {"image of indices, 5 colours", "vert", 5, [&] { image(test::cell_row({M})); }},
        {"limits 0..4, 2 colours", "vert", 2,
         [&] { imagesc(test::cell_row({test::real(1, 2, {0, 4}), test::row({0, 4})})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vt::reset();
        const double fig = first(figure());
        // Maps of distinct greens, so that the bar's cells are told apart
        // from its white background and black frame.
        Mm map(0, 0, 0, c.colours, 3, qv_double);
        // Red 0.1 and blue 0.05 are fixed, and green rises evenly from 0.45 to 0.95; std::max
        // keeps the divisor at least 1.
        for (int k = 0; k < c.colours; ++k) {
            *map.addr(k + 1) = 0.1;
            *map.addr(k + 1 + c.colours) = 0.45 + 0.5 * k / std::max(1, c.colours - 1);
            *map.addr(k + 1 + 2 * c.colours) = 0.05;
        }
        colormap(map);
        c.draw();
        const bool vertical = std::string(c.orientation) == "vert";
        const double K = first(colorbar(TM(c.orientation)));
        const test::Picture p = test::Picture::of(fig);
        ASSERT_GT(p.rows, 0);
        // The frame: from the bar's outermost green pixel (the rightmost of
        // the middle row, or the lowest of the middle column), out to the
        // black line on each side.
        auto green = [](const test::Rgb& q) { return q.g > 0.4 && q.r < 0.2 && q.b < 0.15; };
        auto black = [](const test::Rgb& q) { return test::near(q, {0, 0, 0}, 0.2); };
        // A vertical bar is found by scanning the middle row leftwards from the right edge, and a
        // horizontal one by scanning the middle column upwards from the bottom, to the first green
        // pixel.
        int si = p.rows / 2, sj = p.cols / 2;
        if (vertical) {
            sj = p.cols - 1;
            while (sj > 0 && !green(p.at(si, sj)))
                --sj;
        } else {
            si = p.rows - 1;
            while (si > 0 && !green(p.at(si, sj)))
                --si;
        }
        ASSERT_TRUE(green(p.at(si, sj)));
        // Ticks reach 5 pixels in from the frame: each extent is the widest
        // over the lines across the bar.
        auto reach = [&](int i, int j, int di, int dj) {
            while (i + di >= 0 && i + di < p.rows && j + dj >= 0 && j + dj < p.cols && !black(p.at(i + di, j + dj)))
                i += di, j += dj;
            return di ? i : j;
        };
        int j0 = reach(si, sj, 0, -1), j1 = reach(si, sj, 0, 1);
        int i0 = reach(si, (j0 + j1) / 2, -1, 0), i1 = reach(si, (j0 + j1) / 2, 1, 0);
        // Widening the extent over every line across the bar means a tick that stops a walk early
        // on one line cannot narrow the frame.
        for (int i = i0; i <= i1; ++i)
            j0 = std::min(j0, reach(i, (j0 + j1) / 2, 0, -1)), j1 = std::max(j1, reach(i, (j0 + j1) / 2, 0, 1));
        for (int j = j0; j <= j1; ++j)
            i0 = std::min(i0, reach((i0 + i1) / 2, j, -1, 0)), i1 = std::max(i1, reach((i0 + i1) / 2, j, 1, 0));
        // Requiring more than 10 pixels each way stops a frame that collapsed to a line from
        // passing the checks below.
        ASSERT_GT(i1, i0 + 10);
        ASSERT_GT(j1, j0 + 10);
        // Inside the frame only the bar's cells and the ticks' black show:
        // no light pixel (the cells' greens are dark enough to tell).
        int background = 0;
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j)
                background += p.at(i, j).r + p.at(i, j).g + p.at(i, j).b > 1.2;
        EXPECT_EQ(background, 0) << "no pixel of the axes' background inside the frame";
        // Along the bar: the run of each colour, low end first.
        std::vector<std::pair<double, int>> runs;  // green, length
        // The walk starts at the low end (row i1 going up for a vertical bar, column j0 going
        // right for a horizontal one), skips the black ticks, and opens a new run whenever green
        // moves by more than one 8-bit step, 1/255.
        const int along = vertical ? i1 - i0 + 1 : j1 - j0 + 1;
        for (int k = 0; k < along; ++k) {
            const test::Rgb q = vertical ? p.at(i1 - k, (j0 + j1) / 2) : p.at((i0 + i1) / 2, j0 + k);
            if (black(q))
                continue;
            if (runs.empty() || std::fabs(runs.back().first - q.g) > 1.0 / 255)
                runs.emplace_back(q.g, 0);
            ++runs.back().second;
        }
        // There must be one run per map colour, and each run must be within 1.5 pixels of an equal
        // share; for example 4 colours over 200 pixels expect 50 each.
        ASSERT_EQ(static_cast<int>(runs.size()), c.colours);
        EXPECT_NEAR(runs.front().first, 0.45, 1.0 / 255) << "the first colour at the low end";
        EXPECT_NEAR(runs.back().first, 0.95, 1.0 / 255) << "the last at the high end";
        for (const auto& [g, length] : runs)
            EXPECT_NEAR(length, static_cast<double>(along) / c.colours, 1.5) << "green " << g;
        // The cross direction keeps the 0..10 span of the bar's ten cells.
        EXPECT_EQ(values_of(K, vertical ? "XLim" : "YLim"), (std::vector<double>{0, 10}));
    }
}

TEST_F(Colour, ColorbarOfAGivenAxesAndOfNoAxes)
{
    vizmo_create_object("Figure", -1);
    const Mm P = axes(test::cell_row({TM("Position"), test::row({0.2, 0.2, 0.5, 0.5})}));
    axes();  // another axes is current
    // P is passed although another axes is current; its bar sits at 0.2 + 0.5*0.86 = 0.63 with
    // width 0.5*0.14 = 0.07, and afterwards gca is P.
    const double K = first(colorbar(P));
    expect_near_all(values_of(K, "Position"), {0.2 + 0.5 * 0.86, 0.2, 0.5 * 0.14, 0.5});
    EXPECT_EQ(first(gca()), first(P));

    // The log length is taken before the bad call, so the check after it shows that nothing was
    // added for handle 7.
    const std::size_t objects = vt::log().size();
    EXPECT_EQ(test::error_of([] { colorbar(Mm(7.0)); }), "colorbar: cannot locate specified axes");
    EXPECT_EQ(vt::log().size(), objects) << "nothing is made for a bad handle";
}

TEST_F(Colour, RgbplotDrawsTheThreeColumns)
{
    vizmo_create_object("Figure", -1);
    const Mm map = jet(Mm(64.0));
    // One line per column of the map: x runs 1..64, and y is the slice 64*j..64*(j+1) of the
    // column-major values, in the order r, g, b.
    const Mm h = rgbplot(map);
    ASSERT_EQ(h.size(), 3);
    const char* colours[3] = {"r", "g", "b"};
    const std::vector<double> m = test::values(map);
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(colours[j]);
        const vt::Bulk d = vt::data(*h.addr(j + 1));
        ASSERT_EQ(d.x.data.size(), 64u);
        EXPECT_EQ(d.x.data.front(), 1);
        EXPECT_EQ(d.x.data.back(), 64);
        EXPECT_EQ(d.y.data, std::vector<double>(m.begin() + 64 * j, m.begin() + 64 * (j + 1)));
    }
    const double ax = first(gca());
    EXPECT_EQ(values_of(ax, "XLim"), (std::vector<double>{0, 64}));
    // The y limits reach 0.02 past 0 and 1 on either side.
    EXPECT_EQ(values_of(ax, "YLim"), (std::vector<double>{-0.02, 1.02}));
    EXPECT_NE(test::error_of([] { rgbplot(test::row({1, 2})); }), "");
}

// Shading keeps a flag for later charts and draws the last chart again; the
// records start empty and flat for each case.
class Shading : public Colour {
protected:
    void SetUp() override
    {
        Colour::SetUp();
        forget();
    }
    void TearDown() override
    {
        forget();
        Colour::TearDown();
    }
    // Clears the flag and the saved chart that shading reads to decide what to draw again, so that
    // no case inherits a chart from an earlier one.
    static void forget()
    {
        interp_shading = 0;
        last_surface_chart.name[0] = '\0';
        last_surface_chart.args = Mm();
        last_surface_chart.view = Mm();
        last_pcolor_args = Mm();
    }
    // The surfaces and images now in the current axes.
    static std::vector<double> surfaces()
    {
        // Collects the children of the current axes whose type is "surface", in the order
        // vt::children gives them.
        std::vector<double> s;
        for (double k : vt::children(first(gca())))
            if (vt::type(k) == "surface")
                s.push_back(k);
        return s;
    }
    // Counts the writes of Shading on the current axes, so a test can tell whether shading touched
    // them.
    static int shading_writes()
    {
        const std::vector<std::string> w = vt::writes(first(gca()));
        return static_cast<int>(std::count(w.begin(), w.end(), "Shading"));
    }
};

TEST_F(Shading, TheFlagFollowsEveryModeWord)
{
    struct Case {
        const char* mode;
        int flag;
    };
    // The flag is 1 only for "interp" in any case; "interpolated" and the other words leave it 0.
    const std::vector<Case> cases = {{"interp", 1}, {"INTERP", 1}, {"flat", 0}, {"Interp", 1}, {"faceted", 0},
                                     {"interpolated", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        shading(TM(c.mode));
        EXPECT_EQ(interp_shading, c.flag);
        // With no chart drawn only the axes take the word.
        EXPECT_EQ(vt::prop(first(gca()), "Shading").text(), c.mode);
        EXPECT_TRUE(surfaces().empty());
    }
}

TEST_F(Shading, RedrawsTheLastSurfaceWithTheNewShading)
{
    const Mm Z = test::real(2, 3, {1, 2, 3, 4, 5, 6});
    surf(test::cell_row({Z, TM("Tag"), TM("s")}));
    shading(TM("interp"));
    std::vector<double> now = surfaces();
    ASSERT_EQ(now.size(), 1u) << "the new chart replaces the old";
    // Under interpolation the surface is drawn again on a 500 by 500 grid; flat brings back the
    // six original values.
    EXPECT_EQ(vt::data(now[0]).z.data.size(), 500u * 500u);
    EXPECT_EQ(vt::prop(now[0], "Tag").text(), "s") << "the saved pairs come along";
    EXPECT_EQ(vt::prop(first(gca()), "Shading").text(), "interp");

    shading(TM("flat"));
    now = surfaces();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(vt::data(now[0]).z.data, test::values(Z));
    EXPECT_EQ(vt::prop(first(gca()), "Shading").text(), "flat");
}

TEST_F(Shading, ASurfaceWithItsFloorContourIsRedrawnWhole)
{
    // surfc, then each shading: the surface and the contour on the floor
    // are drawn again together, the contour with its count of lines; a
    // contour3 keeps its count as well.
    const Mm Z = test::real(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10});
    surfc(test::cell_row({Z, Mm(5.0)}));
    for (const char* mode : {"interp", "flat", "interp"}) {
        SCOPED_TRACE(mode);
        shading(TM(mode));
        const std::vector<double> now = surfaces();
        // Both are drawn again with the contour first; its data size is not checked, only its line
        // count and position.
        ASSERT_EQ(now.size(), 2u);
        EXPECT_EQ(vt::prop(now[0], "ChartType").text(), "contour");
        EXPECT_EQ(vt::prop(now[0], "NumContourLines").data, (std::vector<double>{5}));
        EXPECT_EQ(vt::prop(now[0], "ContourPosition").data, (std::vector<double>{1}));
        EXPECT_EQ(vt::prop(now[1], "ChartType").text(), "surf");
        // Under interpolation the surface has 500*500 points, under flat the nine of Z.
        EXPECT_EQ(vt::data(now[1]).z.data.size(), std::string(mode) == "interp" ? 500u * 500u : 9u);
    }
    contour3(test::cell_row({Z, Mm(7.0)}));
    shading(TM("interp"));
    const std::vector<double> now = surfaces();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(vt::prop(now[0], "NumContourLines").data, (std::vector<double>{7}));
    if (!vt::has_renderer())
        return;
    // In the picture: surfc then interp shows what surf then interp shows,
    // and the level lines on the floor besides.
    auto shaded = [](Mm (*chart)(const Mm&)) {
        vt::reset();
        const double fig = vizmo_create_object("Figure", -1);
        shading(TM("flat"));
        chart(test::cell_row({peaks(Mm(20.0))}));
        shading(TM("interp"));
        return test::Picture::of(fig);
    };
    const test::Picture plain = shaded(surf), with_floor = shaded(surfc);
    ASSERT_EQ(plain.data.size(), with_floor.data.size());
    int floor = 0;
    for (int i = 0; i < plain.rows; ++i)
        for (int j = 0; j < plain.cols; ++j)
            floor += !test::near(plain.at(i, j), with_floor.at(i, j), 0.1);
    // More than 300 pixels must differ by over 0.1 between the two pictures.
    EXPECT_GT(floor, 300) << "pixels of the level lines";
}

// After a mesh, shading changes only the flag: the same surface handles, no new Shading write on
// the axes, and no create or set_data lines in the log.
TEST_F(Shading, AfterAMeshOnlyTheFlagChanges)
{
    mesh(test::cell_row({test::real(2, 2, {1, 2, 3, 4})}));
    const std::vector<double> before = surfaces();
    const int writes = shading_writes();
    const std::size_t mark = vt::mark();
    shading(TM("interp"));
    EXPECT_EQ(interp_shading, 1);
    EXPECT_EQ(surfaces(), before);
    EXPECT_EQ(shading_writes(), writes);
    for (const std::string& line : vt::since(mark))
        EXPECT_TRUE(line.rfind("create", 0) != 0 && line.rfind("set_data", 0) != 0) << line;
}

TEST_F(Shading, APcolorAfterAMeshIsRedrawn)
{
    mesh(test::cell_row({test::real(2, 2, {1, 2, 3, 4})}));
    pcolor(test::cell_row({test::real(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9})}));
    shading(TM("interp"));
    const double ax = first(gca());
    // Drawn again under interpolation: one refinement step, nothing dropped.
    EXPECT_EQ(vt::prop(ax, "CData").dims[0], 5);
    EXPECT_EQ(vt::prop(ax, "CData").dims[1], 5);
    EXPECT_EQ(vt::prop(ax, "Shading").text(), "interp");
}

// A colour bar agrees with the picture beside it. A constant image has
// colour limits one unit either side of its value (an eighth of it where a
// unit is lost), the bar spans them and labels values inside them, and the
// image takes the colour the bar shows at its value: the middle of the map.
// Filled contours colour each level from the map and give the axes the
// finite data's range, which the bar then labels.
TEST_F(Colour, AColourBarAgreesWithItsImageAndFilledContours)
{
    if (!vt::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // Red and blue are fixed and green rises from 0.3 to 0.95, so every row is told apart from
    // white, black and the other rows.
    const int m = 64;
    Mm map(0, 0, 0, m, 3, qv_double);
    for (int k = 0; k < m; ++k) {
        *map.addr(k + 1) = 0.1;
        *map.addr(k + 1 + m) = 0.3 + 0.65 * k / (m - 1);
        *map.addr(k + 1 + 2 * m) = 0.05;
    }
    auto row_of = [&](int k) { return test::Rgb{*map.addr(k + 1), *map.addr(k + 1 + m), *map.addr(k + 1 + 2 * m)}; };
    auto expect_pair = [](const std::vector<double>& got, double lo, double hi) {
        ASSERT_EQ(got.size(), 2u);
        // The tolerance is relative, 1e-15 of each expected limit; no expected limit here is 0.
        EXPECT_NEAR(got[0], lo, std::fabs(lo) * 1e-15);
        EXPECT_NEAR(got[1], hi, std::fabs(hi) * 1e-15);
    };
    auto bar_labels = [](double fig, double bar) {
        std::vector<double> out;
        for (const vt::DrawnText& t : vt::drawn_texts(fig))
            if (t.axes == bar && t.role == "ytick")
                out.push_back(std::strtod(t.text.c_str(), nullptr));
        return out;
    };
    struct Case {
        double c, lo, hi;
    };
    // For 8e300 a unit is lost to rounding, so the limits are an eighth of the value away: 8e300 ±
    // 1e300.
    for (const Case& k : {Case{0, -1, 1}, Case{5, 4, 6}, Case{-2.5, -3.5, -1.5}, Case{8e300, 7e300, 9e300}}) {
        SCOPED_TRACE(k.c);
        vt::reset();
        const double fig = first(figure());
        colormap(map);
        const double image_axes = first(imagesc(test::cell_row({ones(Mm(4.0), Mm(4.0)) * Mm(k.c)})));
        expect_pair(values_of(image_axes, "CLim"), k.lo, k.hi);
        const double bar = first(colorbar());
        expect_pair(values_of(bar, "YLim"), k.lo, k.hi);
        const std::vector<double> labels = bar_labels(fig, bar);
        ASSERT_GE(labels.size(), 2u);
        for (double v : labels) {
            // Each bound is widened outwards by a relative 1e-12: a negative lo is multiplied by
            // 1+1e-12 and a positive one by 1-1e-12, and hi the other way round.
            EXPECT_GE(v, k.lo * (1 + 1e-12 * (k.lo < 0 ? 1 : -1)));
            EXPECT_LE(v, k.hi * (1 + 1e-12 * (k.hi < 0 ? -1 : 1)));
        }
        // The image's colour: the middle row of the map.
        test::keep_picture(fig, "constant-image-bar-" + std::to_string(k.c));
        const test::Picture p = test::Picture::of(fig);
        ASSERT_GT(p.rows, 0);
        // A pixel two-fifths of the way across is taken as lying in the image; it must show map
        // row m/2 = 32.
        const test::Rgb middle = p.at(p.rows / 2, p.cols * 2 / 5);
        EXPECT_TRUE(test::near(middle, row_of(m / 2))) << middle.r << " " << middle.g << " " << middle.b;
        // The bar, right of the image: the map's colours along its middle
        // column, and at its middle (the height of c) the image's colour.
        auto mapped = [](const test::Rgb& q) { return std::fabs(q.r - 0.1) < 0.02 && std::fabs(q.b - 0.05) < 0.02 && q.g > 0.25; };
        // From the right edge along the middle row to the bar, and across it.
        int right = p.cols - 1;
        // From the right edge the scan moves left along the middle row to the bar's last mapped
        // pixel, then on to its first, which gives the bar's span from left to right.
        while (right > 0 && !mapped(p.at(p.rows / 2, right)))
            --right;
        int left = right;
        while (left > 0 && mapped(p.at(p.rows / 2, left - 1)))
            --left;
        ASSERT_GT(right - left, 10) << "the bar is drawn";
        const test::Ink bar_ink = test::ink_of(p, mapped, 0, -1, left, right);
        // The bar's middle column is j, and the centre row lies halfway between the top and bottom
        // of the mapped pixels that test::ink_of finds.
        const int j = (left + right) / 2, centre = (bar_ink.top + bar_ink.bottom) / 2;
        bool shown = false;
        // The image's colour must show within two rows of that centre.
        for (int i = centre - 2; i <= centre + 2; ++i)
            shown = shown || test::near(p.at(i, j), middle);
        EXPECT_TRUE(shown) << "the bar's colour at the image's value";
    }

    // Filled contours of peaks with a colour bar.
    vt::reset();
    const double fig = first(figure());
    colormap(map);
    const Mm z = peaks(Mm(20.0));
    // The limits of peaks(20) are found by hand, so they can be compared with the CLim that
    // contourf sets.
    double lo = INFINITY, hi = -INFINITY;
    for (double v : test::values(z))
        lo = std::min(lo, v), hi = std::max(hi, v);
    Mm CM, h;
    contourf(test::cell_row({z}), i_o, CM, h);
    EXPECT_EQ(values_of(first(gca()), "CLim"), (std::vector<double>{lo, hi}));
    ASSERT_EQ(h.size(), 8);
    const std::vector<double> cm = test::values(CM);
    std::size_t at = 0;
    double last_green = -1;
    // Each level block in the contour matrix starts with the level and its point count n, then 2n
    // coordinates, so the next block begins 2 + 2n values further on.
    for (int k = 1; k <= 8; ++k, at += 2 + 2 * static_cast<std::size_t>(cm[at + 1])) {
        SCOPED_TRACE(k);
        const double level = cm[at];
        // The map row is floor((level - lo) / (hi - lo) * 64), clamped to 0..63; a level at hi
        // would give 64 and is clamped to 63.
        const int row = std::clamp(static_cast<int>(std::floor((level - lo) / (hi - lo) * m)), 0, m - 1);
        const test::Rgb want = row_of(row);
        EXPECT_EQ(values_of(*h.addr(k), "Color"), (std::vector<double>{want.r, want.g, want.b}));
        EXPECT_GT(want.g, last_green) << "higher levels further up the map";
        last_green = want.g;
    }
    const double bar = first(colorbar());
    test::keep_picture(fig, "contourf-bar");
    EXPECT_EQ(values_of(bar, "YLim"), (std::vector<double>{lo, hi}));
    const std::vector<double> labels = bar_labels(fig, bar);
    ASSERT_GE(labels.size(), 2u);
    for (double v : labels) {
        EXPECT_GE(v, lo);
        EXPECT_LE(v, hi);
    }
    // The labels straddle 0, as peaks takes values on both sides of it.
    EXPECT_LT(labels.front(), 0);
    EXPECT_GT(labels.back(), 0);
}

} // namespace
