// Figure utilities against the headless engine: drawing, waiting for the
// user and for objects, printing background and orientation, modes, the
// object search and the status line, as the engine records them.
#include "graphics/property_names.hpp"
#include "velkor/host.h"
#include "velkor/gui.h"
#include "temp_dir.hpp"
#include "test_support.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "vizmo4510.h"
#include "vizmo_test.h"

#include <string>
#include <vector>

namespace {

using vizmo::test::Policy;
namespace vt = vizmo::test;

// Reads back the numeric data the test engine holds for one property of one handle, so colours,
// flags and factors can be compared as whole vectors.
std::vector<double> values_of(double h, const char* name) { return vt::prop(h, name).data; }

// An engine object of the given type under parent.
double make(const char* type, double parent)
{
    // The object is made first and then given its parent through a Parent property write. FindObj
    // builds its whole tree through this helper, so the engine's children lists follow the order
    // of these calls.
    const double h = vizmo_create_object(type, -1);
    set(Mm(h), pn_Parent, Mm(parent));
    return h;
}

// Every test starts and ends on a reset engine, so objects, queued events, modes and the log from
// one test never reach the next.
class FigureUtils : public ::testing::Test {
protected:
    void SetUp() override { vt::reset(); }
    void TearDown() override
    {
        // The global hosted_axes is emptied before the engine reset. Otherwise a handle left there
        // by winaxes would point at axes that the reset removes.
        hosted_axes = Mm();
        vt::reset();
    }
};

// The cases pin the return code of checkforbuttonpress: 0 for a mouse press, 1 for a key, and for
// an empty queue -1 under Strict but 1 under AutoContinue.
TEST_F(FigureUtils, CheckForButtonPressPollsTheEngine)
{
    vizmo::test::reset();
    const double fig = vizmo_create_object("Figure", -1);
    const double ax = vizmo_create_object("Axes", -1);
    const int dims[2] = {1, 1};
    // The axes get their parent through the raw C entry point, using a hand-built 1 x 1 miniM that
    // points at fig, instead of through make().
    miniM parent{2, {dims[0], dims[1], 1, 1}, 0, const_cast<double*>(&fig)};
    vizmo_set_property(ax, "Parent", &parent);

    struct Case {
        const char* what;
        Policy policy;
        bool mouse, key;
        double expected;
    };
    const std::vector<Case> cases = {
        {"a pending press", Policy::Strict, true, false, 0},
        {"a pending key", Policy::Strict, false, true, 1},
        {"nothing pending at a terminal", Policy::Strict, false, false, -1},
        {"nothing pending, unattended", Policy::AutoContinue, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vizmo::test::set_policy(c.policy);
        if (c.mouse)
            vizmo::test::push_mouse(ax, 0.25, 0.5, 1);
        if (c.key)
            vizmo::test::push_key('q');
        // Each poll must leave the queue empty, so no event pushed for one case can answer the
        // next.
        EXPECT_EQ(checkforbuttonpress().r(), c.expected);
        EXPECT_EQ(vizmo::test::pending_events(), 0u);
    }
    // The press and the key from the first two cases still show in CurrentPoint and
    // CurrentCharacter after the loop, so the effects of a polled event persist.
    EXPECT_EQ(vizmo::test::prop(ax, "CurrentPoint").data, (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(vizmo::test::prop(fig, "CurrentCharacter").data, (std::vector<double>{'q'}));
    vizmo::test::reset();
}

TEST_F(FigureUtils, DrawnowDrawsOnlyWithAFigure)
{
    vizmo::test::reset();
    // mark is a position in the engine's log; since(mark) returns only the entries written after
    // it.
    std::size_t mark = vizmo::test::mark();
    // With no figure there is nothing to draw: drawnow returns an empty value and adds nothing to
    // the log.
    EXPECT_EQ(drawnow().size(), 0);
    EXPECT_TRUE(vizmo::test::since(mark).empty()) << "nothing to draw";
    vizmo_create_object("Figure", -1);
    mark = vizmo::test::mark();
    drawnow();
    guiexit(3);
    // Together drawnow and guiexit(3) must log exactly two redraws and then the exit with code 3,
    // in that order.
    EXPECT_EQ(vizmo::test::since(mark), (std::vector<std::string>{"redraw", "redraw", "exit 3"}));
    EXPECT_EQ(vizmo::test::modes().exit_code, 3);
    vizmo::test::reset();
}

TEST_F(FigureUtils, WaitForButtonPressAnswersTheScriptedUser)
{
    const double fig = vizmo_create_object("Figure", -1);
    const double ax = make("Axes", fig);
    struct Case {
        const char* what;
        bool mouse, key, close;
        double expected;
    };
    // The codes are 0 for a mouse press, 1 for a key, 2 when the figure closes, and -1 with
    // nothing queued. The close case follows the mouse and key cases because those push events
    // onto ax, a child of the figure it closes.
    const std::vector<Case> cases = {
        {"a mouse press", true, false, false, 0},
        {"a key", false, true, false, 1},
        {"the figure closed", false, false, true, 2},
        {"no user at all", false, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mouse)
            vt::push_mouse(ax, 0.5, 0.75, 1);
        if (c.key)
            vt::push_key('x');
        if (c.close)
            vt::push_close(fig);
        EXPECT_EQ(waitforbuttonpress().r(), c.expected);
        // After each wait the queue must be empty, so each scripted answer is taken exactly once.
        EXPECT_EQ(vt::pending_events(), 0u);
    }
}

TEST_F(FigureUtils, WaitForReturnsWhenTheObjectGoesAndRefusesProperties)
{
    const double fig = vizmo_create_object("Figure", -1);
    const double other = vizmo_create_object("Figure", -1);
    vt::push_key('a');
    vt::push_close(other);
    vt::push_close(fig);
    vt::push_key('b');
    // Of the four queued events the wait takes three: the key a, which does not end it, and both
    // closes. It returns once neither handle exists, which leaves the key b queued.
    EXPECT_EQ(waitfor(test::row({fig, other})).size(), 0);
    EXPECT_FALSE(vt::exists(fig));
    EXPECT_FALSE(vt::exists(other));
    EXPECT_EQ(vt::pending_events(), 1u) << "the wait ends at the close, not later";

    // Both property forms are refused with a fixed message rather than waiting.
    EXPECT_EQ(test::error_of([&] { waitfor(Mm(1.0), TM("x")); }), "waitfor(h,propname) is not supported");
    EXPECT_EQ(test::error_of([&] { waitfor(Mm(1.0), TM("x"), Mm(2.0)); }),
              "waitfor(h,propname,propvalue) is not supported");
    EXPECT_NE(test::error_of([&] { waitfor(x_M); }), "");
}

TEST_F(FigureUtils, WhiteBackgroundOfAFigureOrWithAColour)
{
    const double f = vizmo_create_object("Figure", -1);
    // The root defaults are saved first so the test can show that a figure-handle call leaves them
    // unchanged.
    const std::vector<double> root_axes = values_of(0, "DefaultAxesColor");
    const std::vector<double> root_figure = values_of(0, "DefaultFigureColor");

    // A figure handle alone gives black, written to that figure's WhiteBackgroundPrint and
    // DefaultAxesColor only.
    whitebg(Mm(f));
    EXPECT_EQ(values_of(f, "WhiteBackgroundPrint"), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(values_of(f, "DefaultAxesColor"), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(values_of(0, "DefaultAxesColor"), root_axes) << "a figure handle leaves the root alone";
    EXPECT_EQ(values_of(0, "DefaultFigureColor"), root_figure);

    // A colour alone reaches both the current figure and the root: 'w' puts 1,1,1 into all four
    // properties checked.
    whitebg(TM("w"));
    EXPECT_EQ(values_of(f, "WhiteBackgroundPrint"), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(values_of(f, "DefaultAxesColor"), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(values_of(0, "DefaultAxesColor"), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(values_of(0, "DefaultFigureColor"), (std::vector<double>{1, 1, 1}));

    // A numeric row is taken as a colour as it stands, so the root's DefaultFigureColor becomes
    // exactly 0.25, 0.5, 0.75.
    whitebg(test::row({0.25, 0.5, 0.75}));
    EXPECT_EQ(values_of(0, "DefaultFigureColor"), (std::vector<double>{0.25, 0.5, 0.75}));

    whitebg(Mm(f), TM("r"));
    EXPECT_EQ(values_of(f, "WhiteBackgroundPrint"), (std::vector<double>{1, 0, 0}));

    // whitebg() works on the current figure, black.
    whitebg();
    EXPECT_EQ(values_of(f, "WhiteBackgroundPrint"), (std::vector<double>{0, 0, 0}));
}

TEST_F(FigureUtils, WhiteBackgroundWithABadColourWritesNothing)
{
    const double f = vizmo_create_object("Figure", -1);
    // The figure's write count and the root's axes colour are saved before the call. The test can
    // then show that an unknown colour name fails before any property is written.
    const std::size_t before = vt::writes(f).size();
    const std::vector<double> root_axes = values_of(0, "DefaultAxesColor");
    EXPECT_NE(test::error_of([] { whitebg(TM("nosuchcolour")); }), "");
    EXPECT_EQ(vt::writes(f).size(), before);
    EXPECT_EQ(values_of(0, "DefaultAxesColor"), root_axes);
}

TEST_F(FigureUtils, DesignerShowsTheCurrentFigureInDesignMode)
{
    // The body runs once for designer and once for guide. Both take no arguments and return Mm, so
    // they fit one function pointer.
    for (Mm (*open)() : {designer, guide}) {
        vt::reset();
        // designer() is always called first, on a reset engine with no figure, to show that it
        // creates one.
        designer();
        const double f = vizmo_current_figure();
        ASSERT_GT(f, 0) << "a figure is made when there is none";
        EXPECT_EQ(values_of(f, "DesignMode"), (std::vector<double>{1}));
        const double g = vizmo_create_object("Figure", -1);
        set(Mm(g), TM("Visible"), TM("off"));
        open();
        EXPECT_EQ(vizmo_current_figure(), g);
        EXPECT_EQ(values_of(g, "DesignMode"), (std::vector<double>{1}));
        EXPECT_EQ(values_of(g, "Show"), (std::vector<double>{1}));
    }
}

TEST_F(FigureUtils, TheHostCommandChannelReachesDesigner)
{
    // The host command channel is called with command 5 and no arguments. It must return 0 and
    // leave a current figure in design mode, the same state designer() produces.
    EXPECT_EQ(_kiv_do(5, 0, nullptr), 0);
    const double f = vizmo_current_figure();
    ASSERT_GT(f, 0);
    EXPECT_EQ(values_of(f, "DesignMode"), (std::vector<double>{1}));
}

TEST_F(FigureUtils, ConsoleModeTruncatesTowardZero)
{
    struct Case {
        Mm m;
        int expected;
    };
    // Each value becomes an int by truncating toward zero: 2.7 gives 2 and -2.7 gives -2. A row
    // uses its first element, so {3, 9} gives 3. The last good case leaves the mode at 4.
    const std::vector<Case> cases = {
        {Mm(2.7), 2}, {Mm(-2.7), -2}, {test::row({3, 9}), 3}, {Mm(0.5), 0}, {test::bytes(1, 1, {4}), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        consolemode(c.m);
        EXPECT_EQ(vt::modes().console, c.expected);
    }
    // x_M, text, NaN and 1e300 (beyond any int) must all fail. The mode must stay at the 4 set by
    // the last good case.
    for (const Mm& bad : {x_M, TM("on"), Mm(std::nan("")), Mm(1e300)}) {
        EXPECT_NE(test::error_of([&] { consolemode(bad); }), "");
        EXPECT_EQ(vt::modes().console, 4) << "a refused mode reaches no engine";
    }
}

TEST_F(FigureUtils, OrientReadsAndWritesThePaperOrientation)
{
    const double f = vizmo_create_object("Figure", -1);
    // g is made last, so it is the current figure that orient uses when no handle is given.
    const double g = vizmo_create_object("Figure", -1);
    set(Mm(f), pn_PaperOrientation, TM("portrait"));
    EXPECT_EQ(orient(TM("landscape")).size(), 0);
    EXPECT_EQ(vt::prop(g, "PaperOrientation").text(), "landscape");
    EXPECT_EQ(test::text_of(orient()), "landscape");
    EXPECT_EQ(test::text_of(orient(Mm(f))), "portrait");
    // Any word is stored as given. 'tall' is written through and read back unchanged.
    orient(Mm(f), TM("tall"));
    EXPECT_EQ(vt::prop(f, "PaperOrientation").text(), "tall");
}

TEST_F(FigureUtils, ZoomWritesTheFactorOfTheCurrentAxes)
{
    const double f = vizmo_create_object("Figure", -1);
    zoom();
    // gca is called after zoom(), so it returns the axes that zoom() wrote to. Its first element
    // is the axes handle.
    const double ax = *gca().addr(1);
    EXPECT_EQ(vt::prop(ax, "ZoomFactor").text(), "on");
    zoom(TM("off"));
    EXPECT_EQ(vt::prop(ax, "ZoomFactor").text(), "off");
    zoom(Mm(2.5));
    EXPECT_EQ(values_of(ax, "ZoomFactor"), (std::vector<double>{2.5}));

    // zoom(f, z) makes f current first, so its own axes take the factor.
    const double g = vizmo_create_object("Figure", -1);
    zoom(Mm(f), Mm(4.0));
    EXPECT_EQ(vizmo_current_figure(), f);
    EXPECT_EQ(values_of(ax, "ZoomFactor"), (std::vector<double>{4})) << "f's axes, not a new one in g";
    EXPECT_TRUE(vt::children(g).empty());
}

TEST_F(FigureUtils, Rotate3dTakesOnlyOnAndOffInAnyCase)
{
    vizmo_create_object("Figure", -1);
    rotate3d(TM("ON"));
    const double ax = *gca().addr(1);
    EXPECT_EQ(vt::modes().rotate3d_axes, ax);
    // The numbers 0 and 1, the near-words "of" and "onn", an empty string and x_M must all leave
    // the mode unchanged.
    for (const Mm& ignored : {Mm(0.0), Mm(1.0), TM("of"), TM("onn"), TM(""), x_M}) {
        rotate3d(ignored);
        EXPECT_EQ(vt::modes().rotate3d_axes, ax) << "only the words on and off act";
    }
    // Off is matched regardless of letter case, as ON was, and clearing sets rotate3d_axes to 0.
    rotate3d(TM("Off"));
    EXPECT_EQ(vt::modes().rotate3d_axes, 0);
    rotate3d();
    EXPECT_EQ(vt::modes().rotate3d_axes, ax) << "no argument is on";
}

TEST_F(FigureUtils, BoxWritesTheCurrentAxes)
{
    vizmo_create_object("Figure", -1);
    box(TM("on"));
    const double ax = *gca().addr(1);
    EXPECT_EQ(vt::prop(ax, "Box").text(), "on");
    box(TM("off"));
    EXPECT_EQ(vt::prop(ax, "Box").text(), "off");
}

// print: the engine prints, or the current figure's picture goes to the last
// file named; options about PostScript show how to make such a file.
std::vector<std::string> printed;
// A null text is stored as an empty string, so help_shown can join all pieces without checking
// each one.
void record_print(const char* text) { printed.emplace_back(text ? text : ""); }

// Print routes the engine's print text into the printed vector for each test. It restores the
// earlier handler before the base teardown resets the engine.
class Print : public FigureUtils {
protected:
    void SetUp() override
    {
        FigureUtils::SetUp();
        printed.clear();
        previous = qv_set_print_handler(record_print);
    }
    void TearDown() override
    {
        qv_set_print_handler(previous);
        FigureUtils::TearDown();
    }
    // How many times the help was shown, each time in full.
    static int help_shown()
    {
        // The pieces are joined before searching, because one heading may arrive split across
        // several handler calls.
        std::string all;
        for (const std::string& t : printed)
            all += t;
        int count = 0;
        // Each search restarts one character past the last hit, so every occurrence of the heading
        // is counted once.
        for (std::size_t at = all.find("13.13 How to create"); at != std::string::npos;
             at = all.find("13.13 How to create", at + 1))
            ++count;
        // When the help appears, two of its other lines must be present too. That checks the help
        // is shown in full, not just its heading.
        if (count > 0) {
            EXPECT_NE(all.find("  (see the printer driver supplier's web site)"), std::string::npos);
            EXPECT_NE(all.find("o Use File/Print Plot to produce a PostScript file."), std::string::npos);
        }
        return count;
    }
    qv_text_handler previous = nullptr;
};

TEST_F(Print, WithoutAFileTheEnginePrintsTheFigure)
{
    const double f = vizmo_create_object("Figure", -1);
    // None of these argument lists names a file: x_M, -dbmp, and -r300 with -dwin. Each must add
    // exactly one Print write to the figure.
    for (const Mm& args : {Mm(x_M), test::cell_row({TM("-dbmp")}), test::cell_row({TM("-r300"), TM("-dwin")})}) {
        const std::size_t before = vt::writes(f).size();
        print(args);
        const std::vector<std::string> w = vt::writes(f);
        ASSERT_EQ(w.size(), before + 1);
        EXPECT_EQ(w.back(), "Print");
    }
    print();
    EXPECT_EQ(vt::writes(f).back(), "Print");
    EXPECT_EQ(help_shown(), 0) << "no PostScript option";
}

TEST_F(Print, HostedAxesPrintThemselvesWithAnEmptyValue)
{
    int window = 0;
    // The handle is the first element of winaxes' result. print() must then address these hosted
    // axes, with Print written as an empty value.
    const double h = *winaxes(&window).addr(1);
    print();
    ASSERT_FALSE(vt::writes(h).empty());
    EXPECT_EQ(vt::writes(h).back(), "Print");
    EXPECT_TRUE(vt::prop(h, "Print").empty());
}

TEST_F(FigureUtils, PrintingAFigureOfNoSizeIsRefused)
{
    // A figure under half a pixel wide or high has no picture: print says
    // so and leaves no file (a size of 0, below 0 or NaN is no position a
    // figure takes). One past 4096 pixels a side is drawn at 4096.
    test::temp_dir dir;
    const std::string file = (dir.path() / "f.png").string();
    // Each size has a side under half a pixel, such as 0.2 x 100. Every one must be refused before
    // any file is created.
    const std::vector<std::vector<double>> sizes = {{0.2, 100}, {100, 0.4}, {0.01, 0.01}};
    for (const std::vector<double>& wh : sizes) {
        SCOPED_TRACE(::testing::Message() << wh[0] << " x " << wh[1]);
        vt::reset();
        const double f = vizmo_create_object("Figure", -1);
        set(Mm(f), TM("Position"), test::row({0, 0, wh[0], wh[1]}));
        EXPECT_ERROR(print(test::cell_row({TM(file.c_str())})),
                     "print: the figure has no picture to write: its size must be at least 1 x 1 pixels");
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    vt::reset();
    const double f = vizmo_create_object("Figure", -1);
    set(Mm(f), TM("Position"), test::row({0, 0, 5000, 3}));
    // size lists rows before columns: the 3-pixel height comes first, then the width of 5000 held
    // to 4096.
    const Mm dims = size(capture(Mm(f)));
    ASSERT_GE(dims.size(), 2);
    EXPECT_EQ(*dims.addr(1), 3);
    EXPECT_EQ(*dims.addr(2), 4096);
}

TEST_F(Print, PostScriptOptionsShowTheHelpAndAFileIsWritten)
{
    test::temp_dir dir;
    struct Case {
        const char* what;
        Mm args;
        int help;
        const char* written;  // nullptr: the engine prints
    };
    // The help appears for -dps and -deps, for any word containing -deps, for a dash alone and for
    // the prefix -dp. Other -d options such as -dpng and -depth do not show it. When several names
    // are given, the last one is the file written.
    const std::vector<Case> cases = {
        {"-dps and a name", test::cell_row({TM("-dps"), TM("x.bmp")}), 1, "x.bmp"},
        {"-deps", test::cell_row({TM("-deps")}), 1, nullptr},
        {"a word holding -deps", test::cell_row({TM("-x-depsy")}), 1, nullptr},
        {"a dash alone", test::cell_row({TM("-")}), 1, nullptr},
        {"a piece of -dps", test::cell_row({TM("-dp")}), 1, nullptr},
        {"other options", test::cell_row({TM("-dpng"), TM("-depth")}), 0, nullptr},
        {"two names, the last wins", test::cell_row({TM("a.bmp"), TM("b.bmp")}), 0, "b.bmp"},
        {"help twice", test::cell_row({TM("-dps"), TM("-deps"), TM("c.bmp")}), 2, "c.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vt::reset();
        printed.clear();
        // The file names are relative, so leftovers from an earlier case are removed first.
        // Otherwise exists() could pass on a stale file.
        for (const char* name : {"x.bmp", "a.bmp", "b.bmp", "c.bmp"})
            std::remove(name);
        const double f = vizmo_create_object("Figure", -1);
        set(Mm(f), TM("Position"), test::row({0, 0, 6, 4}));
        print(c.args);
        EXPECT_EQ(help_shown(), c.help);
        // The engine counts as having printed only when the figure's latest write is Print.
        const bool engine_printed = !vt::writes(f).empty() && vt::writes(f).back() == "Print";
        if (c.written) {
            EXPECT_FALSE(engine_printed);
            EXPECT_TRUE(std::filesystem::exists(c.written));
            const Mm back = imread(TM(c.written));
            const Mm dims = size(back);
            ASSERT_GE(dims.size(), 2);
            // The 6 x 4 figure position must come back from imread as 4 rows by 6 columns.
            EXPECT_EQ(*dims.addr(1), 4) << "the figure's height";
            EXPECT_EQ(*dims.addr(2), 6) << "and width";
        } else {
            EXPECT_TRUE(engine_printed);
        }
        EXPECT_FALSE(std::filesystem::exists("a.bmp")) << "an earlier name is not written";
    }
}

// The file's extension picks the format (png, bmp or pcx, in any case); an
// option such as -dpng is no format, so print('-dpng', 'plot') names the
// file and the formats it could have taken ("vizmo: image format ''" said
// neither).
TEST_F(Print, TheExtensionPicksTheFormat)
{
    test::temp_dir dir;
    struct Case {
        const char* name;
        std::string magic;  // the file's first bytes; empty: refused
        std::string message;
    };
    // Each magic string is built with an explicit length so that it holds exactly the bytes
    // listed.
    const std::string png("\x89PNG", 4), pcx("\x0a\x05", 2);
    const std::vector<Case> cases = {
        {"plot.png", png, ""},
        {"plot.bmp", "BM", ""},
        {"plot.pcx", pcx, ""},
        {"plot.PNG", png, ""},
        {"plot.v2.bmp", "BM", ""},
        {"plot", "", "vizmo: image file 'plot' names no format: its extension picks png, bmp or pcx"},
        {"plot.jpg", "", "vizmo: image format 'jpg' of file 'plot.jpg' not supported: the extension picks png, bmp or pcx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vt::reset();
        std::remove(c.name);
        const double f = vizmo_create_object("Figure", -1);
        set(Mm(f), TM("Position"), test::row({0, 0, 6, 4}));
        // -dpng comes first in every case, yet only the file name's extension decides the format.
        // The refused cases must name the file and the formats allowed.
        EXPECT_ERROR(print(test::cell_row({TM("-dpng"), TM(c.name)})), c.message);
        std::ifstream in(c.name, std::ios::binary);
        // For refused cases head has length 0, so bool(in) depends only on whether the file
        // opened. For example, 'plot' writes nothing, the open fails, and bool(in) is false,
        // matching an empty magic.
        std::string head(c.magic.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(bool(in), !c.magic.empty()) << "a file is written only in a format it names";
        if (!c.magic.empty()) {
            EXPECT_EQ(head, c.magic);
        }
        in.close();
        // The file is removed again so later cases and tests find the working directory as it was.
        std::remove(c.name);
    }
}

// Root -> two figures; the first holds axes with two lines and a radio
// button, the second a line.
class FindObj : public FigureUtils {
protected:
    void SetUp() override
    {
        FigureUtils::SetUp();
        f1 = vizmo_create_object("Figure", -1);
        f2 = vizmo_create_object("Figure", -1);
        ax = make("Axes", f1);
        l1 = make("Line", ax);
        l2 = make("Line", ax);
        radio = make("radiobutton", f1);
        l3 = make("Line", f2);
    }
    // The handles are 0 until SetUp fills them with a fresh tree for each test.
    double f1 = 0, f2 = 0, ax = 0, l1 = 0, l2 = 0, radio = 0, l3 = 0;
};

// All eight objects are counted: the root, two figures, ax and radio under f1, l3 under f2, and l1
// and l2 under ax. Breadth-first order puts l3, at depth two, before l1 and l2 at depth three.
TEST_F(FindObj, WalksTheTreeBreadthFirst)
{
    // The visiting order: the start, its children, their children, ...
    std::vector<double> all;
    // The walk starts from the root, whose handle is 0.
    for (double h : {0.0, f1, f2})
        all.push_back(h);
    for (double h : vt::children(f1))
        all.push_back(h);
    for (double h : vt::children(f2))
        all.push_back(h);
    for (double h : vt::children(ax))
        all.push_back(h);
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(test::values(findobj()), all) << "no pairs: every visited object matches";
    EXPECT_EQ(test::values(findall(test::cell_row({Mm(0.0)}))), all);

    const std::vector<double> lines = {l3, l1, l2};
    EXPECT_EQ(test::values(findobj(test::cell_row({TM("Type"), TM("line")}))), lines);
    EXPECT_EQ(test::values(findobj(test::cell_row({TM("Type"), TM("line"), TM("Type")}))), lines)
        << "a trailing lone name is ignored";
    // A leading handle moves the start of the walk, so only the lines under ax are found.
    EXPECT_EQ(test::values(findobj(test::cell_row({Mm(ax), TM("Type"), TM("line")}))), (std::vector<double>{l1, l2}));
    // The handle value of ax matches the Parent of l1 and l2 exactly, while f1 as start keeps the
    // search inside the first figure.
    EXPECT_EQ(test::values(findobj(test::cell_row({Mm(f1), TM("Parent"), Mm(ax)}))), (std::vector<double>{l1, l2}))
        << "a numeric value is compared with isequal";

    const Mm none = findobj(test::cell_row({TM("Type"), TM("surface")}));
    EXPECT_EQ(none.size(), 0);
}

TEST_F(FindObj, FlatTestsOnlyTheGivenHandles)
{
    const Mm start = test::row({f1, l1, l3});
    // FLAT, in either letter case, tests only the given handles without descending. Of f1, l1 and
    // l3, only the two lines pass the Type test.
    EXPECT_EQ(test::values(findobj(test::cell_row({start, TM("FLAT"), TM("Type"), TM("line")}))),
              (std::vector<double>{l1, l3}));
    EXPECT_EQ(test::values(findobj(test::cell_row({start, TM("flat")}))), (std::vector<double>{f1, l1, l3}));
}

TEST_F(FindObj, EveryPairMustMatch)
{
    set(Mm(l2), pn_Tag, TM("mark"));
    set(Mm(l3), pn_Tag, TM("mark"));
    // l3 also carries the tag but its parent is f2. In either order of the pairs, only l2 matches
    // both.
    EXPECT_EQ(test::values(findobj(test::cell_row({TM("Tag"), TM("mark"), TM("Parent"), Mm(ax)}))),
              (std::vector<double>{l2}));
    EXPECT_EQ(test::values(findobj(test::cell_row({TM("Parent"), Mm(ax), TM("Tag"), TM("mark")}))),
              (std::vector<double>{l2}));
}

TEST_F(FindObj, StyleComparesOverTheObjectsOwnLength)
{
    struct Case {
        const char* value;
        bool found;
    };
    // The comparison runs over the object's own 11-letter style. radiobuttonish agrees in those 11
    // letters and matches, while radio has only 5 and does not.
    const std::vector<Case> cases = {
        {"radiobutton", true},
        {"radiobuttonish", true},  // goes on past the object's style
        {"radio", false},          // only the start of it
        {"checkbox", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (const char* name : {"Style", "style"}) {
            const Mm found = findobj(test::cell_row({TM(name), TM(c.value)}));
            EXPECT_EQ(test::values(found), c.found ? std::vector<double>{radio} : std::vector<double>{});
        }
    }
    // Type gets no such prefix rule, so a value running past "uicontrol" finds nothing.
    EXPECT_EQ(findobj(test::cell_row({TM("Type"), TM("uicontrolx")})).size(), 0)
        << "other names need the whole value";
}

TEST_F(FindObj, SetStatusWritesTheTaggedObject)
{
    const double status = make("text", f1);
    set(Mm(status), pn_Tag, TM("Status"));
    // f2 was created last, so f1 is made current before the call without a handle.
    figure(test::cell_row({Mm(f1)}));  // f1 current
    setstatus(TM("ready"));
    EXPECT_EQ(vt::prop(status, "String").text(), "ready");
    setstatus(Mm(f1), TM("done"));
    EXPECT_EQ(vt::prop(status, "String").text(), "done");

    // f2 holds no object tagged Status. Its write logs, and that of its line, must stay unchanged
    // after setstatus on f2.
    std::vector<std::vector<std::string>> before;
    for (double h : {f2, l3})
        before.push_back(vt::writes(h));
    setstatus(Mm(f2), TM("nobody"));
    EXPECT_EQ(vt::writes(f2), before[0]);
    EXPECT_EQ(vt::writes(l3), before[1]);
}

TEST_F(FindObj, AllChildAndFindFigs)
{
    // allchild lists ax's two lines in creation order.
    EXPECT_EQ(test::values(allchild(Mm(ax))), (std::vector<double>{l1, l2}));
    findfigs();
    // findfigs sets MoveIntoScreen on each figure but not on the axes inside them.
    EXPECT_EQ(values_of(f1, "MoveIntoScreen"), (std::vector<double>{1}));
    EXPECT_EQ(values_of(f2, "MoveIntoScreen"), (std::vector<double>{1}));
    EXPECT_TRUE(vt::prop(ax, "MoveIntoScreen").empty());
}

} // namespace
