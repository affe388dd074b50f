// Controls, menus and context menus against the headless engine: the type
// each asks for, its parent, the order of its property writes and the
// callback that runs at creation.
#include "../graphics/picture.hpp"
#include "gui_fixture.hpp"
#include "temp_dir.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using gui_test::Gui;
using gui_test::prop_text;
using gui_test::prop_values;
using test::cell_row;
using test::row;
using test::text;
using strings = std::vector<std::string>;

TEST_F(Gui, UicontrolWithoutArgumentsIsAVisiblePushbuttonInANewFigure)
{
    // The fixture starts with no current figure, shown by a negative handle, so any figure found
    // after the call was made by uicontrol itself.
    ASSERT_LT(vizmo_current_figure(), 0);
    const double h = uicontrol().r();
    const double fig = vizmo_current_figure();
    ASSERT_GT(fig, 0) << "a figure is made for the control";
    EXPECT_EQ(prop_text(h, "Style"), "pushbutton");
    EXPECT_EQ(vizmo::test::parent(h), fig);
    EXPECT_EQ(prop_text(h, "Visible"), "on");
    // Both colours must equal the defaults stored on the root, handle 0, because the caller passed
    // no colours.
    EXPECT_EQ(prop_values(h, "BackgroundColor"), prop_values(0, "DefaultUIcontrolBackgroundColor"));
    EXPECT_EQ(prop_values(h, "ForegroundColor"), prop_values(0, "DefaultUIControlForegroundColor"));
}

TEST_F(Gui, AControlMadeWithoutAPlaceIsDrawnWhereTheEngineChose)
{
    const double fig = figure().r();
    set(Mm(fig), TM("Position"), row({100, 100, 300, 200}));
    // No Position is passed, so the size checked below is whatever the engine assigns by default.
    const double h = uicontrol(cell_row({text("Style"), text("pushbutton"), text("String"), text("Press me")})).r();
    const std::vector<double> pos = prop_values(h, "Position");
    ASSERT_EQ(pos.size(), 4u);
    EXPECT_GT(pos[2], 0) << "a width";
    EXPECT_GT(pos[3], 0) << "a height";
    // Without a renderer, only the nonzero width and height are checked.
    if (!vizmo::test::has_renderer())
        return;
    // Its box, in pixels from the bottom left of the figure, is not the
    // figure's colour: the button's border and its label are there.
    const test::Picture p = test::Picture::of(fig);
    // A picture of the figure has one row per pixel of its height, 200 here, so row and column
    // indices are pixel coordinates.
    ASSERT_EQ(p.rows, 200);
    int marked = 0;
    // Engine positions count up from the bottom and picture rows count down from the top, so rows
    // run from 200 - (y + h) to 200 - y; a box at y 20 with height 20 covers rows 160 to 179.
    for (int i = 200 - static_cast<int>(pos[1] + pos[3]); i < 200 - pos[1]; ++i)
        for (int j = static_cast<int>(pos[0]); j < pos[0] + pos[2]; ++j)
            marked += test::dark(p.at(i, j));
    // A bare figure-coloured box would add nothing, so more than 20 dark pixels shows a border and
    // a label were drawn there.
    EXPECT_GT(marked, 20);
}

// The texts of a figure's SVG picture, read through a static text of the
// alphabet drawn at the controls' font size.
std::vector<test::SvgText> texts_of(double fig)
{
    // The directory holds the SVG file only while this helper runs; the file's contents are read
    // back before it returns.
    const test::temp_dir dir;
    // The alphabet is drawn as its own text so that svg_texts can name the other glyphs in the
    // picture by matching them against it.
    const char* const key = "abcdefghijklmnopqrstuvwxyz";
    // uicontrol is called without a parent, so the key lands in the current figure; callers must
    // pass that figure as fig and call this after adding the controls under test. The key sits 5
    // to 30 pixels above the bottom, which is why callers drop texts with y of 280 or more in
    // their 300-pixel figures.
    uicontrol(cell_row({text("Style"), text("text"), text("String"), text(key), text("Position"),
                        row({10, 5, 380, 25})}));
    const std::string file = (dir.path() / "picture.svg").string();
    // EXPECT rather than ASSERT lets the helper still return whatever texts it can read when
    // rendering fails.
    EXPECT_TRUE(vizmo::test::render_svg(fig, file));
    return test::svg_texts(dir.read("picture.svg"), key);
}

TEST_F(Gui, ListControlsShowEachItemWhole)
{
    if (!vizmo::test::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // Each way of giving two items, in each control that shows them: the
    // items are read from the SVG picture, never a column-by-column mix.
    struct Form {
        const char* what;
        Mm items;
    };
    const std::vector<Form> forms = {
        {"a cell of texts", cell_row({text("one"), text("two")})},
        {"a character matrix", strvcat(text("one"), text("two"))},
        {"items between bars", text("one|two")},
    };
    // height is the control's height in pixels; value selects the item, and texts lists what must
    // be drawn, top to bottom.
    struct Shown {
        const char* style;
        double height;
        double value;
        strings texts;
    };
    // A popup menu shows only the item chosen by Value, while a list box and a static text show
    // both items whatever Value is; the static text ignores Value, so it gets 0.
    const std::vector<Shown> shown = {
        {"popupmenu", 25, 1, {"one"}},
        {"popupmenu", 25, 2, {"two"}},
        {"listbox", 100, 1, {"one", "two"}},
        {"listbox", 100, 2, {"one", "two"}},
        {"text", 60, 0, {"one", "two"}},
    };
    for (const Form& f : forms)
        for (const Shown& c : shown) {
            SCOPED_TRACE(std::string(f.what) + ", " + c.style + " with Value " + std::to_string(c.value));
            // reset clears the engine, so each form and style pair starts with no figures and the
            // key helper finds only this control.
            vizmo::test::reset();
            const double fig = figure().r();
            set(Mm(fig), TM("Position"), row({100, 100, 400, 300}));
            // The control spans y 150 to 150 + height, well above the key near the bottom, so the
            // 280 cut-off cannot drop one of its items.
            uicontrol(cell_row({text("Style"), text(c.style), text("Value"), Mm(c.value), text("String"), f.items,
                                text("Position"), row({20, 150, 120, c.height})}));
            // The key lies along the bottom, below the control.
            const std::vector<test::SvgText> all = texts_of(fig);
            strings got;
            // SVG y grows downwards, so keeping only y below 280 drops the key and keeps every
            // text drawn above it, in order from top to bottom.
            for (const test::SvgText& t : all)
                if (t.y < 280)
                    got.push_back(t.text);
            EXPECT_EQ(got, c.texts);
        }
}

TEST_F(Gui, ListBoxesMarkEveryChosenItemAndScrollToTheFirst)
{
    if (!vizmo::test::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // Ten items a..j in a box of six whole rows of 16 pixels. The items
    // shown are read from the SVG picture, the marked ones from the
    // captured picture: the highlight lies under each marked item's text.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, Mm>> props;
        strings shown, marked;
    };
    const strings first_six = {"a", "b", "c", "d", "e", "f"};
    // A Value of 9 scrolls so i is the last of six rows (d..i). With Value [10 8], the box scrolls
    // to the lowest chosen item, h, so c..h are shown and j is off-screen and unmarked. ListboxTop
    // 3 puts c at the top. An empty Value marks nothing. A NaN ListboxTop is ignored, leaving the
    // top row at a.
    const std::vector<Case> cases = {
        {"Value 1", {{"Value", Mm(1.0)}}, first_six, {"a"}},
        {"Max 2, Value [1 3]", {{"Max", Mm(2.0)}, {"Value", row({1, 3})}}, first_six, {"a", "c"}},
        {"Max 2, Value [3 5 6]", {{"Max", Mm(2.0)}, {"Value", row({3, 5, 6})}}, first_six, {"c", "e", "f"}},
        {"Value 9: scrolled to show it", {{"Value", Mm(9.0)}}, {"d", "e", "f", "g", "h", "i"}, {"i"}},
        {"Value [8 10]", {{"Max", Mm(2.0)}, {"Value", row({10, 8})}}, {"c", "d", "e", "f", "g", "h"}, {"h"}},
        {"ListboxTop 3", {{"ListboxTop", Mm(3.0)}, {"Value", Mm(4.0)}}, {"c", "d", "e", "f", "g", "h"}, {"d"}},
        {"no item chosen", {{"Value", Mm()}}, first_six, {}},
        {"ListboxTop NaN", {{"ListboxTop", Mm(NAN)}, {"Value", Mm(2.0)}}, first_six, {"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vizmo::test::reset();
        const double fig = figure().r();
        set(Mm(fig), TM("Position"), row({100, 100, 400, 300}));
        // A height of 98 pixels fits six 16-pixel rows (96) plus a one-pixel border above and
        // below.
        const double h = uicontrol(cell_row({text("Style"), text("listbox"), text("String"),
                                             text("a|b|c|d|e|f|g|h|i|j"), text("Position"),
                                             row({20, 150, 120, 98})}))
                             .r();
        // Max is listed before Value in the multi-item cases, so it is written first.
        for (const auto& [name, value] : c.props)
            set(Mm(h), TM(name), value);
        const test::Picture p = test::Picture::of(fig);
        // The picture of one control covers its whole 300-pixel-tall figure, so figure pixel
        // coordinates apply to it.
        ASSERT_EQ(p.rows, 300);
        strings shown, marked;
        for (const test::SvgText& t : texts_of(fig)) {
            if (t.y >= 280)
                continue;  // the key
            shown.push_back(t.text);
            // Column 23 lies 3 pixels inside the box's left edge at x 20, and 4 pixels above a
            // text's baseline is inside that item's row, where a highlight would lie behind the
            // glyphs.
            const test::Rgb under = p.at(static_cast<int>(t.y) - 4, 23);
            // A highlight is strongly blue with little red; plain background and text colours fail
            // this test.
            if (under.b > 0.7 && under.r < 0.3)
                marked.push_back(t.text);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(marked, c.marked);
    }
}

// A figure of 400 x 300 pixels holding one control; its picture.
double control_figure(const Mm& args)
{
    const double fig = figure().r();
    set(Mm(fig), TM("Position"), row({100, 100, 400, 300}));
    // Returns the control's handle, not a picture; callers take Picture::of of this handle, which
    // covers the whole 400 x 300 figure.
    return uicontrol(args).r();
}

// Expects at least four values and copies only the first four into a row.
Mm four(const std::vector<double>& v) { return row({v[0], v[1], v[2], v[3]}); }

// A pixel counts as slider fill when it is within 0.05 of the fill colour (0.2, 0.4, 0.8).
bool slider_fill(const test::Rgb& c) { return test::near(c, {0.2, 0.4, 0.8}, 0.05); }

TEST_F(Gui, SlidersFillAlongTheirLongerSide)
{
    if (!vizmo::test::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // A bar taller than wide fills upwards from its bottom, one wider than
    // tall rightwards from its left, by the share of [Min Max] that Value
    // has; the fill spans the bar across.
    struct Case {
        const char* what;
        // Either pixels, or fractions of the figure when normalized is set.
        std::vector<double> position;  // pixels, from the bottom left
        bool normalized;
        double value;
    };
    // The normalized case converts to 40, 30, 24, 240 pixels in the 400 x 300 figure, a bar 240
    // tall and 24 wide, so it is vertical. Value 12 is beyond Max and is tested only on the
    // progress bar.
    const std::vector<Case> cases = {
        {"the reported vertical slider", {0.1, 0.1, 0.06, 0.8}, true, 2.5},
        {"vertical, empty", {30, 40, 24, 200}, false, 0},
        {"vertical, a quarter", {30, 40, 24, 200}, false, 2.5},
        {"vertical, full", {30, 40, 24, 200}, false, 10},
        {"horizontal, a quarter", {30, 40, 200, 24}, false, 2.5},
        {"horizontal, three quarters", {30, 40, 200, 24}, false, 7.5},
        {"horizontal, past Max", {30, 40, 200, 24}, false, 12},
    };
    for (const char* style : {"slider", "progressbar"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(style) + ": " + c.what);
            if (c.value > 10 && std::string(style) == "slider")
                continue;  // a slider's Value lies in its range
            
            vizmo::test::reset();
            Mm args = cell_row({text("Style"), text(style), text("Min"), Mm(0.0), text("Max"), Mm(10.0),
                                text("Value"), Mm(c.value), text("Position"), four(c.position)});
            // Units is written ahead of Position, so the fractions are read as normalized units
            // rather than pixels.
            if (c.normalized)
                args = cell_row({text("Units"), text("normalized"), text("Style"), text(style), text("Min"),
                                 Mm(0.0), text("Max"), Mm(10.0), text("Value"), Mm(c.value), text("Position"),
                                 four(c.position)});
            const double h = control_figure(args);
            std::vector<double> pos = c.position;
            if (c.normalized)
                pos = {pos[0] * 400, pos[1] * 300, pos[2] * 400, pos[3] * 300};
            const test::Picture p = test::Picture::of(h);
            ASSERT_EQ(p.rows, 300);
            // Inclusive pixel bounds of the bar, from the top left. For {30, 40, 24, 200}, top is
            // 300 - 240 = 60, bottom is 259, left is 30 and right is 53.
            const int top = 300 - static_cast<int>(pos[1] + pos[3]), bottom = 300 - static_cast<int>(pos[1]) - 1;
            const int left = static_cast<int>(pos[0]), right = static_cast<int>(pos[0] + pos[2]) - 1;
            const test::Ink fill = test::ink_of(p, slider_fill, top, bottom, left, right);
            // The share of the range from 0 to 10 that Value covers, clamped to 0..1; Value 12
            // gives 1.2, which becomes 1, a full bar.
            const double share = std::clamp(c.value / 10, 0.0, 1.0);
            if (share == 0) {
                EXPECT_FALSE(fill.any());
                continue;
            }
            ASSERT_TRUE(fill.any());
            const bool vertical = pos[3] > pos[2];
            const double along = vertical ? fill.height() : fill.width();
            const double across = vertical ? fill.width() : fill.height();
            // The fill runs along the bar inside a one-pixel border at each end: a vertical
            // quarter of 200 is 0.25 * 198 = 49.5 pixels, within 2.
            EXPECT_NEAR(along, share * ((vertical ? pos[3] : pos[2]) - 2), 2.0);
            // Across the bar, the fill spans the inside width: 24 - 2 = 22 pixels for the vertical
            // bars.
            EXPECT_NEAR(across, (vertical ? pos[2] : pos[3]) - 2, 2.0);
            if (vertical)
                EXPECT_NEAR(fill.bottom, bottom - 1, 1.0) << "the fill starts at the bottom";
            else
                EXPECT_NEAR(fill.left, left + 1, 1.0) << "the fill starts at the left";
        }
}

TEST_F(Gui, AnEditBoxForSeveralLinesShowsEachLine)
{
    if (!vizmo::test::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // Max - Min above 1 makes a box of several lines; one line otherwise.
    const Mm lines = cell_row({text("line one"), text("line two"), text("line three")});
    struct Case {
        double min, max;
        strings shown;
    };
    // A range of 2 or 10 gives a box with several lines that shows all three. A range of exactly
    // 1, even from 1 to 2, gives a single line, which shows only the first text.
    const std::vector<Case> cases = {
        {0, 2, {"line one", "line two", "line three"}},
        {0, 10, {"line one", "line two", "line three"}},
        {0, 1, {"line one"}},
        {1, 2, {"line one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Min " + std::to_string(c.min) + ", Max " + std::to_string(c.max));
        vizmo::test::reset();
        const double h = control_figure(cell_row({text("Style"), text("edit"), text("Min"), Mm(c.min), text("Max"),
                                                  Mm(c.max), text("String"), lines, text("Position"),
                                                  row({20, 120, 150, 80})}));
        strings got;
        // The control's parent is the figure that is current, which is where texts_of adds its
        // key.
        for (const test::SvgText& t : texts_of(vizmo::test::parent(h)))
            if (t.y < 280)
                got.push_back(t.text);
        EXPECT_EQ(got, c.shown);
    }
}

TEST_F(Gui, MenuLabelsShowTheirTextWithoutAccessMarks)
{
    if (!vizmo::test::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // "&" marks the access key and is not drawn; "&&" is one "&". The key,
    // the first menu, names the glyphs of the others.
    const char* const key = "abcdefghijklmnopqrstuvwxyz&";
    const double fig = figure().r();
    set(Mm(fig), TM("Position"), row({100, 100, 600, 200}));
    // Each label becomes its own top-level menu in creation order, so the key is read first.
    // "&file" loses its mark, "e&xit" shows as "exit", and "&&" shows as a single "&".
    for (const char* label : {key, "&file", "e&xit", "save && quit", "plain"})
        uimenu(cell_row({text("Label"), text(label)}));
    const test::temp_dir dir;
    const std::string file = (dir.path() / "menus.svg").string();
    ASSERT_TRUE(vizmo::test::render_svg(fig, file));
    strings got;
    for (const test::SvgText& t : test::svg_texts(dir.read("menus.svg"), key, 14))
        got.push_back(t.text);
    EXPECT_EQ(got, (strings{key, "file", "exit", "save & quit", "plain"}));
}

// The darkest pixel inside a control, three pixels in from its border.
double darkest_inside(double h, const std::vector<double>& pos)
{
    const test::Picture p = test::Picture::of(h);
    // 3 is the largest possible r + g + b, so any pixel lowers it; a box too small for the 3-pixel
    // inset returns 3 unchanged.
    double least = 3;
    // For {40, 100, 200, 60}, rows 143 to 196 and columns 43 to 236 are scanned, inside the border
    // and any bevel.
    for (int i = 300 - static_cast<int>(pos[1] + pos[3]) + 3; i < 300 - static_cast<int>(pos[1]) - 3; ++i)
        for (int j = static_cast<int>(pos[0]) + 3; j < static_cast<int>(pos[0] + pos[2]) - 3; ++j) {
            const test::Rgb c = p.at(i, j);
            least = std::min(least, c.r + c.g + c.b);
        }
    return least;
}

TEST_F(Gui, ADisabledControlIsDrawnGreyedAndAPressedToggleDarker)
{
    if (!vizmo::test::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // The text (and the marks drawn in the text's colour) of a control
    // that is off is grey, never black; "inactive" looks enabled.
    const std::vector<double> pos = {40, 100, 200, 60};
    for (const char* style : {"pushbutton", "togglebutton", "checkbox", "radiobutton", "edit", "text", "popupmenu",
                              "listbox"})
        for (const char* enable : {"on", "off", "inactive"}) {
            SCOPED_TRACE(std::string(style) + ", Enable " + enable);
            vizmo::test::reset();
            // A list box shows its text in black while none of it is chosen.
            std::vector<Mm> args = {text("Style"), text(style),  text("String"),   text("Wide text"),
                                    text("Enable"), text(enable), text("Position"), four(pos)};
            if (std::string(style) == "listbox")
                args.insert(args.end(), {text("Value"), Mm()});
            const double h = control_figure(cell_row(args));
            const double least = darkest_inside(h, pos);
            // Summed r + g + b above 1.2 means no channel averages below 0.4, so the text is grey;
            // below 0.6 means near black. Only "off" is expected to grey, and "inactive" is drawn
            // like "on".
            if (std::string(enable) == "off")
                EXPECT_GT(least, 1.2) << "grey at its darkest";
            else
                EXPECT_LT(least, 0.6) << "black text";
        }
    // A slider's or a progress bar's fill, and a list's chosen item, are
    // grey while off.
    for (const char* style : {"slider", "progressbar", "listbox"})
        for (const char* enable : {"on", "off", "inactive"}) {
            SCOPED_TRACE(std::string(style) + ", Enable " + enable);
            vizmo::test::reset();
            // With Max 2 and Value 1, a slider or progress bar is half filled, and the list box
            // chooses item "a", whose highlight uses the same blue as the fill.
            const double h = control_figure(cell_row({text("Style"), text(style), text("String"), text("a|b"),
                                                      text("Max"), Mm(2.0), text("Value"), Mm(1.0), text("Enable"),
                                                      text(enable), text("Position"), four(pos)}));
            test::keep_picture(h, std::string(style) + " enable " + enable);
            const test::Picture p = test::Picture::of(h);
            // Searches the control's whole box, rows 140 to 199 and columns 40 to 239, for pixels
            // in the fill colour.
            const test::Ink fill = test::ink_of(p, slider_fill, 300 - 160, 300 - 101, 40, 239);
            EXPECT_EQ(fill.any(), std::string(enable) != "off");
        }
    // A toggle button stands pressed, darker, while Value is its Max.
    auto mean_inside = [&](double value, double max) {
        vizmo::test::reset();
        const double h = control_figure(cell_row({text("Style"), text("togglebutton"), text("Max"), Mm(max),
                                                  text("Value"), Mm(value), text("Position"), four(pos)}));
        const test::Picture p = test::Picture::of(h);
        double sum = 0;
        int n = 0;
        for (int i = 300 - 160 + 4; i < 300 - 100 - 4; ++i)
            for (int j = 44; j < 236; ++j, ++n)
                sum += p.at(i, j).r + p.at(i, j).g + p.at(i, j).b;
        return sum / n;
    };
    // At Max the button is pressed, which lowers the mean summed brightness by more than 0.5 for
    // both Max 1 and Max 5.
    EXPECT_LT(mean_inside(1, 1), mean_inside(0, 1) - 0.5);
    EXPECT_LT(mean_inside(5, 5), mean_inside(0, 5) - 0.5);
    // Value 3 of 5 is not Max, so the drawing is identical to Value 0; the tolerance only absorbs
    // floating-point rounding.
    EXPECT_NEAR(mean_inside(3, 5), mean_inside(0, 5), 1e-9) << "pressed only at Max";
}

TEST_F(Gui, AControlThatIsOffOrInactiveTakesNoActionFromTheUser)
{
    // Every style, and a menu item, on, off and inactive, each acted on by
    // the scripted user in every way a program waits for one: its callback
    // runs (and a check box or radio button changes) only while it is on;
    // a press on it is a press only then.
    struct Action {
        const char* what;
        // The number of user actions queued on the control; when it is on, the callback must run
        // exactly this many times.
        std::size_t callbacks;  // the actions on the control pushed
        std::function<void(double fig, double h)> act;
    };
    const std::vector<Action> actions = {
        {"an action taken by uiwait", 1,
         [](double fig, double h) {
             // The callback event is queued before the wait, then a resume, so uiwait takes the
             // action and then returns.
             vizmo::test::push_callback(h);
             vizmo::test::push_resume();
             uiwait(Mm(fig));
         }},
        {"an action taken by waitforbuttonpress", 1,
         [](double, double h) {
             vizmo::test::push_callback(h);
             // Key 13 follows the queued action, so the wait ends on a key press and returns 1
             // whether or not the action was taken.
             vizmo::test::push_key(13);
             EXPECT_EQ(waitforbuttonpress().r(), 1);
         }},
        {"two actions taken by waitfor", 2, [](double, double h) {
             // Two actions are queued on the same control, so a check box or radio button would
             // toggle twice and end at its starting Value.
             vizmo::test::push_callback(h);
             vizmo::test::push_callback(h);
             waitfor(Mm(h));
         }},
        {"a press taken by waitforbuttonpress", 0, [](double fig, double h) {
             // A mouse press at (5, 5) inside the control with button 1, followed by a key. When
             // the control is on, the first wait returns 0 for the press; otherwise the press is
             // dropped and the key ends the wait with 1.
             vizmo::test::push_mouse(h, 5, 5, 1);
             vizmo::test::push_key(13);
             const bool on = prop_text(h, "Enable") == "on";
             EXPECT_EQ(waitforbuttonpress().r(), on ? 0 : 1);
             EXPECT_EQ(prop_values(fig, "CurrentObject"), on ? std::vector<double>{h} : std::vector<double>{})
                 << "the press lands on it only while it is on";
             if (on) {
                 // Only when the press was taken does the key still wait in the queue, and a
                 // second wait consumes it so no events remain.
                 EXPECT_EQ(waitforbuttonpress().r(), 1) << "the key is left for the next wait";
             }
         }},
    };
    // "menu item" is not a style; the loop builds that kind with uimenu instead of uicontrol.
    const strings kinds = {"pushbutton", "togglebutton", "checkbox", "radiobutton", "edit",     "text",
                           "slider",     "progressbar",  "listbox",  "popupmenu",   "frame",    "menu item"};
    for (const std::string& kind : kinds)
        for (const char* enable : {"on", "off", "inactive"})
            for (const Action& a : actions) {
                SCOPED_TRACE(kind + ", Enable " + enable + ": " + a.what);
                vizmo::test::reset();
                gui_test::ran().clear();
                const double fig = figure().r();
                const double h =
                    kind == "menu item"
                        ? uimenu(cell_row({text("Label"), text("Go"), text("Callback"), text("clicked"),
                                           text("Enable"), text(enable)}))
                              .r()
                        : uicontrol(cell_row({text("Style"), text(kind.c_str()), text("Callback"), text("clicked"),
                                              text("Enable"), text(enable)}))
                              .r();
                // The Value before any action, compared afterwards to detect a change.
                const std::vector<double> value = prop_values(h, "Value");
                a.act(fig, h);
                const bool on = std::string(enable) == "on";
                // ran records each callback text as it runs, so an enabled control yields
                // "clicked" once per queued action, and a control that is off or inactive yields
                // nothing.
                EXPECT_EQ(gui_test::ran(), on ? strings(a.callbacks, "clicked") : strings{});
                if (kind == "checkbox" || kind == "radiobutton") {
                    // The Value changes only when the control is on and the number of actions is
                    // odd; the two waitfor actions return it to where it began.
                    EXPECT_EQ(prop_values(h, "Value") != value, on && a.callbacks % 2 == 1)
                        << "its Value changes only when acted on";
                }
                // Even the actions that are ignored must be consumed, so no event spills into the
                // next case.
                EXPECT_EQ(vizmo::test::pending_events(), 0u) << "every event was taken";
            }
    // A menu item under a menu that is off cannot be reached.
    vizmo::test::reset();
    gui_test::ran().clear();
    figure();
    const double menu = uimenu(cell_row({text("Label"), text("File"), text("Enable"), text("off")})).r();
    // A leading handle makes the item a child of the disabled menu.
    const double item = uimenu(cell_row({Mm(menu), text("Label"), text("Open"), text("Callback"), text("open")})).r();
    vizmo::test::push_callback(item);
    // uiwait with no figure takes the queued action on the item, but the item's callback must not
    // run because its menu is off.
    uiwait();
    EXPECT_TRUE(gui_test::ran().empty());
}

TEST_F(Gui, AControlsTextStaysInsideItsBox)
{
    if (!vizmo::test::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // Rows of narrow controls side by side, each with a label far longer
    // than its box, at sizes from small to larger than the box, and a
    // static text at the figure's right edge. Read from the drawn texts:
    // each shows only within its control and none overlaps another; read
    // from the picture: outside the controls the figure keeps its colour.
    const std::string long_label = "A label far longer than its box";
    const strings styles = {"text", "pushbutton", "togglebutton", "edit", "checkbox", "radiobutton", "popupmenu",
                            "listbox"};
    // FontSize 0 stands for writing no FontSize at all (see add below), so the control keeps its
    // default size; 30 is taller than the 25-pixel boxes.
    for (double font : {0.0, 8.0, 30.0}) {
        SCOPED_TRACE("FontSize " + std::to_string(font));
        vizmo::test::reset();
        const double fig = figure().r();
        set(Mm(fig), TM("Position"), row({100, 100, 440, 200}));
        // Each control's handle paired with its pixel position, used to match drawn texts to their
        // boxes and to mask the picture.
        std::vector<std::pair<double, std::vector<double>>> boxes;
        auto add = [&](const std::string& style, std::vector<double> pos, const std::string& label) {
            std::vector<Mm> args = {text("Style"), text(style.c_str()), text("String"), text(label.c_str()),
                                    text("Position"), row({pos[0], pos[1], pos[2], pos[3]})};
            if (font > 0)
                args.insert(args.end(), {text("FontSize"), Mm(font)});
            boxes.emplace_back(uicontrol(cell_row(args)).r(), pos);
        };
        for (std::size_t k = 0; k < styles.size(); ++k)
            add(styles[k], {10 + 52.0 * k, 120, 48, 25}, long_label);
        // The doubled label in a box reaching x 435 tests that text stops before the figure's
        // right edge at 440.
        add("text", {360, 20, 75, 40}, long_label + " " + long_label);
        add("pushbutton", {10, 20, 90, 40}, long_label);
        test::keep_picture(fig, "control labels at font size " + std::to_string(static_cast<int>(font)));

        const std::vector<vizmo::test::DrawnText> drawn = vizmo::test::drawn_texts(fig);
        std::size_t seen = 0;
        for (const vizmo::test::DrawnText& t : drawn) {
            if (t.role != "control")
                continue;
            ++seen;
            // For a control's text, the axes field holds the handle of the control that drew it,
            // which is how the text is matched to its box.
            const auto at = std::find_if(boxes.begin(), boxes.end(), [&](const auto& b) { return b.first == t.axes; });
            ASSERT_NE(at, boxes.end()) << "a text of a control: " << t.text;
            const std::vector<double>& p = at->second;
            // Converts the box to top-down pixels to match the drawn text's bounds; y 120 and
            // height 25 give top 55 and bottom 80.
            const double left = p[0], top = 200 - p[1] - p[3], right = p[0] + p[2], bottom = 200 - p[1];
            EXPECT_GE(t.left, left) << t.text;
            EXPECT_LE(t.right, right) << t.text;
            EXPECT_GE(t.top, top) << t.text;
            EXPECT_LE(t.bottom, bottom) << t.text;
            for (const vizmo::test::DrawnText& u : drawn) {
                if (&u != &t && u.role == "control" && u.axes != t.axes) {
                    // Two rectangles are disjoint when one lies entirely to the left of, right of,
                    // above or below the other; this is checked only for texts of different
                    // controls.
                    EXPECT_TRUE(u.right <= t.left || t.right <= u.left || u.bottom <= t.top || t.bottom <= u.top)
                        << t.text << " overlaps " << u.text;
                }
            }
        }
        // The number of control texts found must equal the number of controls, 10, so a control
        // whose label is clipped away entirely fails here.
        EXPECT_EQ(seen, boxes.size()) << "every control shows some of its label";

        const test::Picture p = test::Picture::of(fig);
        ASSERT_EQ(p.rows, 200);
        int stray = 0;
        for (int i = 0; i < p.rows; ++i)
            for (int j = 0; j < p.cols; ++j) {
                bool inside = false;
                for (const auto& [h, b] : boxes)
                    inside = inside || (j >= b[0] - 1 && j <= b[0] + b[2] && i >= 200 - b[1] - b[3] - 1 && i <= 200 - b[1]);
                // 0.8 grey is the figure's own colour; any other pixel outside every box is ink
                // that escaped a control.
                stray += !inside && !test::near(p.at(i, j), {0.8, 0.8, 0.8});
            }
        EXPECT_EQ(stray, 0) << "pixels outside every control that are not the figure's";
    }
}

TEST_F(Gui, AControlsFontSizeAndAStaticTextsAlignmentAreHonoured)
{
    if (!vizmo::test::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // The ink of "HHHH" in a 300 x 60 box: as tall as the size written (the
    // capital height is about 0.73 of it), and placed across a static text
    // as its alignment says.
    auto ink = [](std::vector<Mm> args) {
        vizmo::test::reset();
        const std::vector<double> pos = {50, 100, 300, 60};
        args.insert(args.end(), {text("String"), text("HHHH"), text("Position"), four(pos)});
        const double h = control_figure(cell_row(args));
        const test::Picture p = test::Picture::of(h);
        return test::ink_of(p, test::dark, 300 - 160 + 2, 300 - 100 - 3, 52, 347);
    };
    for (double size : {8.0, 16.0, 40.0}) {
        SCOPED_TRACE(size);
        for (const char* style : {"pushbutton", "text", "edit"}) {
            SCOPED_TRACE(style);
            const test::Ink k = ink({text("Style"), text(style), text("FontSize"), Mm(size)});
            ASSERT_TRUE(k.any());
            // A capital H is about 0.73 of the font size; at 16 that is 11.7 pixels, within 1.5.
            EXPECT_NEAR(k.height(), 0.73 * size, 1.5);
        }
    }
    const test::Ink centred = ink({text("Style"), text("text")});
    const test::Ink left = ink({text("Style"), text("text"), text("HorizontalAlignment"), text("left")});
    const test::Ink right = ink({text("Style"), text("text"), text("HorizontalAlignment"), text("right")});
    ASSERT_TRUE(centred.any() && left.any() && right.any());
    // The box spans x 50 to 350, so centred ink has its middle at 200.
    EXPECT_NEAR((centred.left + centred.right) / 2.0, 200, 2) << "centred unless told";
    // Left-aligned ink starts about 3 pixels inside the box's left edge at 50.
    EXPECT_NEAR(left.left, 53, 2);
    // Right-aligned ink ends about 3 pixels inside the box's right edge at 350.
    EXPECT_NEAR(right.right, 347, 2);
    // The same string at the same size must occupy the same width whichever way it is aligned.
    EXPECT_EQ(left.width(), right.width());
}

TEST_F(Gui, ARadioButtonIsRoundAndACheckBoxSquare)
{
    if (!vizmo::test::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // The mark of a 40 pixels tall control is 12 pixels across at its
    // left: a check box's corners are its mark's, a radio button's the
    // control's background; both are filled in the middle while chosen.
    for (const char* style : {"checkbox", "radiobutton"})
        for (double value : {0.0, 1.0}) {
            SCOPED_TRACE(std::string(style) + " " + std::to_string(value));
            vizmo::test::reset();
            // The box at {50, 100, 150, 40} covers rows 160 to 199, so a 12-pixel mark centred in
            // its height spans rows 174 to 186.
            const double h = control_figure(cell_row({text("Style"), text(style), text("Value"), Mm(value),
                                                      text("Position"), row({50, 100, 150, 40})}));
            test::keep_picture(h, std::string(style) + " " + std::to_string(static_cast<int>(value)));
            const test::Picture p = test::Picture::of(h);
            // The mark spans columns 53..65 and rows 174..186.
            const test::Rgb corner = p.at(174, 53), middle = p.at(180, 59);
            const bool round = std::string(style) == "radiobutton";
            // Only a round mark leaves its corner in the 0.8 grey background; a square mark draws
            // over it.
            EXPECT_EQ(test::near(corner, {0.8, 0.8, 0.8}, 0.05), round) << "the corner";
            EXPECT_EQ(test::dark(middle), value != 0) << "the middle";
        }
}

TEST_F(Gui, UicontrolWritesItsPropertiesInOrder)
{
    // other is made last, so it is the current figure, and controls made without a parent go
    // there.
    const double f = figure().r();
    const double other = figure().r();
    struct Case {
        const char* what;
        Mm args;
        const char* style;
        double parent;
        strings writes;
    };
    // Every uicontrol writes Visible and Parent first, then the default colours, then the caller's
    // pairs in order, then Visible again, then CreateFcn and DeleteFcn. Units given by the caller
    // is written early as well, before the colours. A leading handle sets Parent without being
    // repeated, whereas a Parent pair is written a second time with the pairs.
    const std::vector<Case> cases = {
        {"no arguments", cell_row({}), "pushbutton", other,
         {"Visible", "Parent", "BackgroundColor", "ForegroundColor", "Visible", "CreateFcn", "DeleteFcn"}},
        {"a leading parent", cell_row({Mm(f), text("Style"), text("edit")}), "edit", f,
         {"Visible", "Parent", "BackgroundColor", "ForegroundColor", "Style", "Visible", "CreateFcn", "DeleteFcn"}},
        {"units before the caller's position",
         cell_row({text("Units"), text("normalized"), text("Position"), row({0.1, 0.1, 0.5, 0.2})}), "pushbutton",
         other,
         {"Visible", "Parent", "Units", "BackgroundColor", "ForegroundColor", "Units", "Position", "Visible",
          "CreateFcn", "DeleteFcn"}},
        {"a parent pair", cell_row({text("Parent"), Mm(f), text("Style"), text("text")}), "text", f,
         {"Visible", "Parent", "BackgroundColor", "ForegroundColor", "Parent", "Style", "Visible", "CreateFcn",
          "DeleteFcn"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one engine with no reset, so the write log is read per handle.
        const double h = uicontrol(c.args).r();
        EXPECT_EQ(prop_text(h, "Style"), c.style);
        EXPECT_EQ(vizmo::test::parent(h), c.parent);
        EXPECT_EQ(vizmo::test::writes(h), c.writes);
        // Visible ends "on" despite the early write, because it is written again near the end.
        EXPECT_EQ(prop_text(h, "Visible"), "on");
    }
}

TEST_F(Gui, UicontrolKeepsACallersInvisibility)
{
    const double h = uicontrol(cell_row({text("Visible"), text("off"), text("String"), text("x")})).r();
    // The caller's "off" is kept even though uicontrol writes Visible itself before and after the
    // pairs.
    EXPECT_EQ(prop_text(h, "Visible"), "off");
    EXPECT_EQ(prop_text(h, "String"), "x");
}

TEST_F(Gui, AnUnknownStyleIsRefusedWithNothingWritten)
{
    figure();
    struct Case {
        const char* what;
        // Takes the argument cell and returns the new handle, or raises the error under test.
        Mm (*make)(const Mm&);
        const char* message;
    };
    const std::vector<Case> cases = {
        {"uicontrol", uicontrol, "uicontrol: unknown object style"},
        {"hwcontrol", hwcontrol, "hwcontrol: unknown object style"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // mark and since bracket the engine's log so only entries made by this call are read.
        const std::size_t mark = vizmo::test::mark();
        EXPECT_ERROR(c.make(cell_row({text("Style"), text("nosuchstyle")})), c.message);
        // Only gcf's own bookkeeping may come before the refusal; nothing after it.
        const strings log = vizmo::test::since(mark);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "create refused nosuchstyle");
        // At most one entry, from gcf, may come before the refusal, and the refusal must be the
        // last entry.
        EXPECT_LE(log.size(), 2u);
    }
}

TEST_F(Gui, AStyleTooLongForItsBufferReachesTheEngineEmpty)
{
    figure();
    const std::size_t mark = vizmo::test::mark();
    test::clear_printed();
    // A style of 100 letters overflows the buffer it is copied into; the copy reaches the engine
    // empty and is refused under that empty name.
    EXPECT_ERROR(uicontrol(cell_row({text("Style"), text(std::string(100, 'p').c_str())})),
                 "uicontrol: unknown object style");
    const strings log = vizmo::test::since(mark);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "create refused ");
    // The overflow is also reported on the printed output.
    EXPECT_NE(test::printed().find("Mstr: buffer too small - chopped"), std::string::npos);
}

TEST_F(Gui, TheRootsCreateFcnReplacesTheCallersAndRuns)
{
    // Root defaults written on handle 0 apply to every later uicontrol.
    gui_test::write_text(0, "DefaultUicontrolCreateFcn", "from_root");
    gui_test::write_text(0, "DefaultUicontrolDeleteFcn", "root_delete");
    // The caller's CreateFcn "mine" is overwritten by the root's default, so only "from_root" is
    // stored and only it runs.
    const double h = uicontrol(cell_row({text("CreateFcn"), text("mine")})).r();
    EXPECT_EQ(prop_text(h, "CreateFcn"), "from_root");
    EXPECT_EQ(prop_text(h, "DeleteFcn"), "root_delete");
    EXPECT_EQ(gui_test::ran(), strings{"from_root"});
}

TEST_F(Gui, HwcontrolIsNeverHiddenAndGetsNoColours)
{
    const double f = figure().r();
    gui_test::write_text(0, "DefaultHwcontrolCreateFcn", "hw_created");
    const double h = hwcontrol(cell_row({text("Tag"), text("port")})).r();
    EXPECT_EQ(prop_text(h, "Style"), "comport");
    EXPECT_EQ(vizmo::test::parent(h), f);
    // Unlike uicontrol, no Visible or colour writes occur: only Parent, the caller's pairs, then
    // CreateFcn and DeleteFcn.
    EXPECT_EQ(vizmo::test::writes(h), (strings{"Parent", "Tag", "CreateFcn", "DeleteFcn"}));
    EXPECT_EQ(gui_test::ran(), strings{"hw_created"});
}

TEST_F(Gui, MenusAttachToTheCurrentFigureOrTheNamedParent)
{
    gui_test::write_text(0, "DefaultUimenuCreateFcn", "menu_made");
    // No figure exists yet, so this call makes the figure that the menu attaches to.
    const double m = uimenu(cell_row({text("Label"), text("File")})).r();
    const double fig = vizmo_current_figure();
    ASSERT_GT(fig, 0);
    EXPECT_EQ(vizmo::test::parent(m), fig);
    EXPECT_EQ(prop_text(m, "Label"), "File");
    // A leading handle makes the new menu a child of m rather than of the figure.
    const double item = uimenu(cell_row({Mm(m), text("Label"), text("Open")})).r();
    EXPECT_EQ(vizmo::test::parent(item), m);
    EXPECT_EQ(prop_text(item, "Label"), "Open");
    const double named = uimenu(cell_row({text("Parent"), Mm(m), text("Label"), text("Save")})).r();
    EXPECT_EQ(vizmo::test::parent(named), m);
    EXPECT_EQ(vizmo::test::writes(named), (strings{"Parent", "Label", "CreateFcn", "DeleteFcn"}))
        << "a named parent is written once, with the pairs";
    // The root's default CreateFcn runs once for each of the three menus.
    EXPECT_EQ(gui_test::ran(), (strings{"menu_made", "menu_made", "menu_made"}));
}

TEST_F(Gui, AContextMenuHasNoParentUnlessNamed)
{
    const double loose = uicontextmenu().r();
    // A non-empty type shows an object was created even though it has no parent.
    EXPECT_EQ(vizmo::test::type(loose).empty(), false);
    EXPECT_LT(vizmo_current_figure(), 0) << "no figure is made";
    // A context menu without a parent gets no Parent write, only its two callbacks.
    EXPECT_EQ(vizmo::test::writes(loose), (strings{"CreateFcn", "DeleteFcn"}));
    const double f = figure().r();
    const double owned = uicontextmenu(cell_row({text("Parent"), Mm(f)})).r();
    EXPECT_EQ(vizmo::test::parent(owned), f);
}

TEST_F(Gui, MakemenuPrintsItsNoteAndFails)
{
    test::clear_printed();
    EXPECT_ERROR(makemenu(cell_row({text("x")})), "makemenu: command not supported");
    const std::string note = "makemenu is not supported in QUIDAR/VORSEN.\n"
                             "The correct way to create menus is to use the uimenu()\n"
                             "command (the makemenu command will indeed create the menus but the\n"
                             "callbacks will not be recognized by QUIDAR and VORSEN during compile\n"
                             "time and thus will eval at run-time).\n"
                             "\n"
                             "The following is a simple example of creating menus using uimenu, and\n"
                             "displaying the right string after clicking them:\n"
                             "\n"
                             "m1=uimenu('label','menu1');\n"
                             "m11=uimenu(m1,'label','menu11','callback','disp(''menu11'')');\n"
                             "m12=uimenu(m1,'label','menu12','callback','disp(''menu12'')');\n"
                             "m2=uimenu('label','menu2','callback','disp(''menu2'')');\n"
                             "\n";
    // Only a prefix is compared, so further output after the note does not fail the test.
    EXPECT_EQ(test::printed().substr(0, note.size()), note);
}

} // namespace
