// Handle properties against the headless engine: set and get with their
// conversions, UserData kept in the library, the property-list walk, the
// argument-list helpers and ishandle.
#include "graphics/properties.hpp"
#include "graphics/property_names.hpp"
#include "picture.hpp"
#include "test_support.hpp"
#include "value/heap_cells.hpp"
#include "vizmo4510.h"
#include "vizmo_test.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace vt = vizmo::test;

// Each test gets a fresh engine, an empty printed-output log and two line objects, h and h2, made
// directly by the engine rather than by a plotting command.
class Properties : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::reset();
        test::clear_printed();
        h = vizmo_create_object("line", -1);
        h2 = vizmo_create_object("line", -1);
    }
    void TearDown() override
    {
        vt::reset();
        test::clear_printed();
    }
    double h = 0, h2 = 0;
};

Mm handle(double v) { return Mm(v); }
Mm pair(double a, double b) { return test::row({a, b}); }

// The engine's UserData holds a number the library uses as the address of its stored copy; an
// empty property reads as 0 here.
std::uintptr_t stored_address(double h)
{
    const vt::Value v = vt::prop(h, "UserData");
    return v.data.empty() ? 0 : static_cast<std::uintptr_t>(v.data[0]);
}

// A struct with name = 'value' and size = [1 2 3]: a value that set must copy, and also a property
// list whose one text pair is name = 'value'.
Mm a_struct()
{
    return mstruct(test::cell_row({TM("name"), TM("value"), TM("size"), test::row({1, 2, 3})}));
}

TEST_F(Properties, UserDataStaysInTheLibrary)
{
    const Mm s = a_struct();
    set(handle(h), TM("userdata"), s);
    // The name is matched in any case; the library keeps the value and hands the engine only its
    // address.
    EXPECT_TRUE(isequal(get(handle(h), TM("UserData")), s));
    const std::uintptr_t first = stored_address(h);
    ASSERT_NE(first, 0u);
    // The address names a live heap cell of the library.
    EXPECT_TRUE(heap_cell_is_live(first));
    // dirty reads 1 while the copy held for h shares s, and 0 once that copy is freed.
    EXPECT_EQ(s.dirty(), 1) << "the stored copy shares the value";

    const Mm c = test::cell_row({TM("x"), Mm(2.0)});
    set(handle(h), TM("USER"), c);
    // The short name 'USER' replaces the first value, whose copy is freed before the next check.
    EXPECT_TRUE(isequal(get(handle(h), TM("userdata")), c)) << "any name starting with user";
    EXPECT_EQ(s.dirty(), 0) << "the first stored copy was freed";
    // Both writes reach the engine under the exact name UserData, whatever spelling was given.
    EXPECT_EQ(vt::writes(h), (std::vector<std::string>{"UserData", "UserData"})) << "always the exact name";

    set(pair(h, h2), TM("UserData"), Mm(5.0));
    // Writing two handles at once still makes one copy per handle, so the two addresses differ.
    EXPECT_NE(stored_address(h), stored_address(h2)) << "each handle holds its own copy";
    EXPECT_EQ(test::values(get(handle(h2), TM("UserData"))), (std::vector<double>{5}));

    const Mm kept = test::row({1, 2});
    set(handle(h2), TM("UserData"), kept);
    EXPECT_EQ(kept.dirty(), 1);
    // The address h2 holds is kept so that, after Kill, the test can see its cell gone.
    const std::uintptr_t held = stored_address(h2);
    set(handle(h2), TM("Kill"), Mm(0.0));
    EXPECT_EQ(kept.dirty(), 0) << "the engine frees it with its object";
    // The freed cell may have been reused for h's copy, so a live cell at that address counts only
    // when it is h's.
    EXPECT_FALSE(heap_cell_is_live(held) && held != stored_address(h));

    const double fresh = vizmo_create_object("line", -1);
    const Mm never = get(handle(fresh), TM("UserData"));
    // A handle whose UserData was never written reads an empty double matrix, not an error.
    EXPECT_EQ(never.size(), 0);
    EXPECT_EQ(never.gettype(), qv_double);

    double foreign = 123456;
    // Writes the engine's UserData directly with the number 123456, which is no address the
    // library stored; the library must neither read it as a value nor free it when it is replaced.
    miniM m{2, {1, 1, 1, 1}, 0, &foreign};
    vizmo_set_property(fresh, "UserData", &m);
    EXPECT_EQ(get(handle(fresh), TM("UserData")).size(), 0) << "a number that is no value of ours reads empty";
    set(handle(fresh), TM("UserData"), Mm(1.0));  // and is not freed when replaced
    EXPECT_EQ(test::values(get(handle(fresh), TM("UserData"))), (std::vector<double>{1}));
}

TEST_F(Properties, AUserDataWriteToADeadHandleIsRefusedBeforeAnyCopy)
{
    set(handle(h), TM("Kill"), Mm(0.0));
    const Mm value = a_struct();
    // Marks the engine's write log, so any write from here on would show.
    const std::size_t mark = vt::mark();
    // h is dead and h2 live; the expected text assumes h's handle ends in .5 and prints it in
    // full.
    EXPECT_ERROR(set(pair(h2, h), TM("UserData"), value), "set: no graphics object has the handle " +
                                                              std::to_string(static_cast<int>(h)) +
                                                              ".5 (writing UserData)");
    EXPECT_TRUE(vt::since(mark).empty()) << "nothing reaches the engine, not even the live handle's copy";
    // No copy was made for h2 either: nothing shares the struct.
    EXPECT_EQ(value.dirty(), 0) << "no copy is left behind";
    EXPECT_EQ(get(handle(h2), TM("UserData")).size(), 0);
}

TEST_F(Properties, CellStringsKeepTheirForm)
{
    set(handle(h), TM("String"), test::cell_row({TM("ab"), TM("c")}));
    // A cell of strings is stored as a padded char matrix plus a CellString flag of 1.
    EXPECT_EQ(vt::prop(h, "CellString").data, (std::vector<double>{1}));
    const vt::Value v = vt::prop(h, "String");
    EXPECT_TRUE(v.is_string);
    EXPECT_EQ(v.dims[0], 2);
    EXPECT_EQ(v.dims[1], 2);
    // Rows 'ab' and 'c ' read column-major give a, c, b and a blank.
    EXPECT_EQ(v.text(), "acb ");
    // get rebuilds a cell of the original strings, dropping the padding.
    const Mm back = get(handle(h), TM("string"));
    ASSERT_TRUE(iscell(back));
    EXPECT_EQ(back.size(), 2);
    EXPECT_EQ(test::text_of(back.mr(1)), "ab");
    EXPECT_EQ(test::text_of(back.mr(2)), "c");

    set(handle(h), TM("String"), TM("plain"));
    // A plain string clears the flag, so get returns a string, not a cell.
    EXPECT_EQ(vt::prop(h, "CellString").data, (std::vector<double>{0}));
    EXPECT_EQ(test::text_of(get(handle(h), TM("String"))), "plain");
}

TEST_F(Properties, ImageDataComesBackInTheFormItWasGiven)
{
    struct Case {
        const char* what;
        Mm value;
        std::vector<double> engine;
        double flag;  // CDataIsDouble, NaN: not written
        int type;
        std::vector<double> back;
    };
    // uint8 indices are stored as 1-based doubles with CDataIsDouble 0 and get shifts them back to
    // uint8 0 and 255; doubles cross unchanged with the flag at 1.
    const std::vector<Case> cases = {
        {"doubles", test::row({0.5, 7}), {0.5, 7}, 1, qv_double, {0.5, 7}},
        {"uint8 indices", test::bytes(1, 2, {0, 255}), {1, 256}, 0, qv_uint8, {0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(handle(h), TM("CData"), c.value);
        EXPECT_EQ(vt::prop(h, "CData").data, c.engine);
        EXPECT_EQ(vt::prop(h, "CDataIsDouble").data, (std::vector<double>{c.flag}));
        const Mm back = get(handle(h), TM("cdata"));
        EXPECT_EQ(back.gettype(), c.type);
        std::vector<double> got;
        // Elements are read from 1, as bytes for uint8 results and as doubles otherwise.
        for (int k = 1; k <= back.size(); ++k)
            got.push_back(c.type == qv_uint8 ? *back.getpr((unsigned char*)nullptr, k) : *back.addr(k));
        EXPECT_EQ(got, c.back);
    }

    // An image-file object has no flag: the engine's numbers become uint8.
    const double file = vizmo_create_object("axes", -1);
    double idx[2] = {3, 300};
    miniM m{2, {1, 2, 1, 1}, 0, idx};
    // Written to the engine directly, with no CDataIsDouble, the numbers 3 and 300 become uint8
    // without the one-based shift: 3 reads 3.
    vizmo_set_property(file, "CData", &m);
    const Mm raw = get(handle(file), TM("CData"));
    ASSERT_EQ(raw.gettype(), qv_uint8);
    EXPECT_EQ(*raw.getpr((unsigned char*)nullptr, 1), 3);
    EXPECT_EQ(*raw.getpr((unsigned char*)nullptr, 2), 300 - 256) << "as the library's uint8 conversion gives";

    // Bytes the engine keeps as bytes read back as they are, whatever the
    // flag an earlier write left.
    set(handle(h), TM("CData"), test::bytes(1, 2, {0, 255}));
    // The write above left CDataIsDouble at 0, the flag under which stored doubles are shifted
    // down by one on reading; the bytes written next must come back unshifted.
    unsigned char kept[2] = {7, 9};
    miniM b{2, {1, 2, 1, 1}, 0, nullptr};
    b.isBytes = 1;
    b.bytes = kept;
    vizmo_set_property(h, "CData", &b);
    const Mm bytes = get(handle(h), TM("CData"));
    ASSERT_EQ(bytes.gettype(), qv_uint8);
    EXPECT_EQ(*bytes.getpr((unsigned char*)nullptr, 1), 7);
    EXPECT_EQ(*bytes.getpr((unsigned char*)nullptr, 2), 9);

    // A three-plane double array is true colour: it comes back as double with its 1x2x3 extents.
    Mm truecolor = test::counting({1, 2, 3});
    set(handle(h), TM("CData"), truecolor);
    const Mm three = get(handle(h), TM("CData"));
    EXPECT_EQ(three.gettype(), qv_double);
    EXPECT_EQ(test::extents(three), (std::vector<int>{1, 2, 3}));
}

TEST_F(Properties, SparseAndComplexValuesCrossAsFullRealOnes)
{
    set(handle(h), TM("XData"), sparse(test::row({0, 5, 0})));
    // A sparse row crosses as its full form, zeros included.
    EXPECT_EQ(vt::prop(h, "XData").data, (std::vector<double>{0, 5, 0}));
    set(handle(h), TM("YData"), test::complex(1, 2, {1, 2}, {3, 4}));
    // Only the real parts 1 and 2 of 1+3i and 2+4i reach the engine.
    EXPECT_EQ(vt::prop(h, "YData").data, (std::vector<double>{1, 2}));
    set(sparse(test::row({h, h2})), TM("Tag"), Mm(4.0));
    EXPECT_EQ(vt::prop(h2, "Tag").data, (std::vector<double>{4})) << "sparse handles";
}

TEST_F(Properties, ARefusedValueWritesNothing)
{
    struct Case {
        const char* what;
        Mm value;
    };
    const std::vector<Case> cases = {
        {"a struct", a_struct()},
        {"a cell of numbers", test::cell_row({Mm(1.0), Mm(2.0)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The printed log is cleared per case, so the check below sees only this call's output.
        test::clear_printed();
        // Neither a struct nor a cell of numbers is a string or a cell of strings; the two handles
        // are refused before either is written.
        EXPECT_ERROR(set(pair(h, h2), TM("String"), c.value),
                     "set(h,name,value): can only accept value of type double or strings cell");
        EXPECT_FALSE(test::printed().empty()) << "the value is shown first";
        EXPECT_TRUE(vt::writes(h).empty());
        EXPECT_TRUE(vt::writes(h2).empty());
    }
    // A four-dimensional uint8 array fits no image shape, and the refusal comes before any write.
    EXPECT_ERROR(set(handle(h), TM("CData"), Mm(0, 0, 0, 4, std::vector<int>{1, 1, 1, 2}.data(), qv_uint8)),
                 "uint8 images suppoort (1) NxMx3 of 0..255 or (2) NxM of 0..255");
    EXPECT_TRUE(vt::writes(h).empty()) << "not even CDataIsDouble";
}

TEST_F(Properties, ColoursTheEngineCannotShowAreRefused)
{
    // The figure is given a known colour, so each refused write can be seen to leave it as it was.
    const Mm f = figure();
    set(f, TM("Color"), test::row({0.5, 0.25, 1}));
    struct Case {
        const char* what;
        Mm value;
        const char* message;
    };
    // An unknown word, components outside 0..1 and a row of two components are each refused.
    const std::vector<Case> cases = {
        {"a word", TM("purple"), "'purple' is illegal color"},
        {"components out of range", test::row({2, -1, 0.5}),
         "Color: [2 -1 0.5] is illegal color: use [r g b] with each of r, g, b from 0 to 1, or a colour name"},
        {"two components", test::row({1, 0}),
         "Color: [1 0] is illegal color: use [r g b] with each of r, g, b from 0 to 1, or a colour name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_ERROR(set(f, TM("Color"), c.value), c.message);
        EXPECT_EQ(test::values(get(f, TM("Color"))), (std::vector<double>{0.5, 0.25, 1})) << "unchanged";
    }
    set(f, TM("Color"), TM("red"));
    // A colour name becomes its RGB row: red gives [1 0 0].
    EXPECT_EQ(test::values(get(f, TM("Color"))), (std::vector<double>{1, 0, 0}));
}

TEST_F(Properties, BadValuesNamesAndHandlesAreRefusedAndChangeNothing)
{
    // Each bad write, to a line, a patch, a surface and a plotted series
    // given good values first: a clear error naming the property and what
    // was wrong, and every property of the object as it was.
    struct Case {
        const char* what;
        const char* name;
        Mm value;
        std::string message;  // ending in "type " for the object's type to follow
    };
    // Shared endings of the expected messages, which begin with the property name and the value as
    // given.
    const std::string width = " is no line width: use a number above 0 and at most 1000";
    const std::string style = " is no line style: use '-', ':', '-.', '--' or 'none'";
    const std::string marker = " is no marker: use one of . o x + * s d ^ v > < p h, or 'none'";
    // Numbers print as the message format writes them, 1e9 as 1e+09, NaN as nan and infinity as
    // inf; text values appear quoted.
    const std::vector<Case> cases = {
        {"a word for a width", "LineWidth", TM("thick"), "LineWidth: 'thick'" + width},
        {"a width past any screen", "LineWidth", Mm(1e9), "LineWidth: [1e+09]" + width},
        {"no width", "LineWidth", Mm(0.0), "LineWidth: [0]" + width},
        {"a negative width", "linewidth", Mm(-2.0), "linewidth: [-2]" + width},
        {"NaN", "LineWidth", Mm(NAN), "LineWidth: [nan]" + width},
        {"infinity", "LineWidth", Mm(INFINITY), "LineWidth: [inf]" + width},
        {"two widths", "LineWidth", test::row({1, 2}), "LineWidth: [1 2]" + width},
        {"a word for a size", "MarkerSize", TM("big"),
         "MarkerSize: 'big' is no marker size: use a number above 0 and at most 1000"},
        {"a style past the table", "LineStyle", Mm(17.0), "LineStyle: [17]" + style},
        {"a style no index", "LineStyle", Mm(1.5), "LineStyle: [1.5]" + style},
        {"a style it does not know", "LineStyle", TM("~"), "LineStyle: '~'" + style},
        {"three dashes", "LineStyle", TM("---"), "LineStyle: '---'" + style},
        {"a marker letter it does not know", "Marker", TM("q"), "Marker: 'q'" + marker},
        {"a marker past the table", "Marker", Mm(13.0), "Marker: [13]" + marker},
        {"below no marker", "Marker", Mm(-2.0), "Marker: [-2]" + marker},
        {"neither on nor off", "Visible", TM("maybe"), "Visible: 'maybe' is neither 'on' nor 'off'"},
        {"a number for a switch", "Visible", Mm(1.0), "Visible: [1] is neither 'on' nor 'off'"},
        {"no colour", "Color", TM("purple"), "'purple' is illegal color"},
        {"a name no object has", "Colr", TM("r"), "set: unknown property 'Colr' (object type "},
        {"a name of a value", "none", Mm(1.0), "set: unknown property 'none' (object type "},
        {"an empty colour", "Color", Mm(), "Color: an empty value is no colour"},
        {"an empty colour text", "Color", TM(""), "Color: an empty value is no colour"},
        {"an empty switch", "Visible", TM(""), "Visible: an empty value is no switch: use 'on' or 'off'"},
        {"an empty marker", "Marker", TM(""), "Marker: an empty value is no marker"},
        {"an empty style", "LineStyle", Mm(), "LineStyle: an empty value is no line style"},
        {"an empty width", "LineWidth", Mm(), "LineWidth: an empty value is no line width"},
        {"an empty size", "MarkerSize", TM(""), "MarkerSize: an empty value is no marker size"},
        {"a colour from data", "Color", TM("flat"), "'flat' is illegal color"},
        {"a dead parent", "Parent", Mm(12345.0), "Parent: 12345 is no object"},
        {"children written", "Children", Mm(1.0), "Children is read-only: set the Parent of each child instead"},
    };
    // The same cases run on a line, a patch, a surface and a plotted series, so each object type
    // must check these values itself.
    std::vector<double> objects = {h, vizmo_create_object("patch", -1), vizmo_create_object("surface", -1),
                                   *plot(test::cell_row({test::row({1, 2})})).addr(1)};
    for (double o : objects) {
        const std::string type = test::text_of(get(handle(o), TM("Type")));
        SCOPED_TRACE(type);
        set(handle(o), test::cell_row({TM("LineWidth"), Mm(3.0), TM("LineStyle"), TM("--"), TM("Marker"), TM("o"),
                                       TM("MarkerSize"), Mm(8.0), TM("Visible"), TM("on"), TM("Color"), TM("g")}));
        // Valid values are written first and every property read, so a refusal that reset any of
        // them shows in the comparison.
        const Mm before = get(handle(o));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // A message ending in a blank is completed with the object's type and a closing
            // parenthesis, the form the unknown-name errors take.
            const bool typed = c.message.back() == ' ';
            EXPECT_ERROR(set(handle(o), TM(c.name), c.value), typed ? c.message + type + ")" : c.message);
            EXPECT_TRUE(isequal(get(handle(o)), before)) << "nothing changed";
        }
    }
    // A handle no object has, alone or among live ones: nothing is written.
    const std::size_t mark = vt::mark();
    // From the mark on, an unknown handle anywhere in the list must stop the write before any
    // handle, live or not, is written.
    EXPECT_ERROR(set(Mm(12345.0), TM("Color"), TM("r")),
                 "set: no graphics object has the handle 12345 (writing Color)");
    // A handle with a fraction, next to a live one, is refused for the whole list.
    EXPECT_ERROR(set(test::row({h, 12345.5}), TM("Tag"), TM("t")),
                 "set: no graphics object has the handle 12345.5 (writing Tag)");
    // Handle -1 names no object, and the list form is checked as well as the single pair.
    EXPECT_ERROR(set(Mm(-1.0), test::cell_row({TM("Tag"), TM("t")})),
                 "set: no graphics object has the handle -1 (writing Tag)");
    EXPECT_TRUE(vt::since(mark).empty()) << "not even to the live handle";
}

TEST_F(Properties, AxesTextAndControlValuesAreCheckedAndARefusalKeepsTheOldOne)
{
    // Limits, words from a short list and sizes, on the objects that carry
    // them: each bad write is refused with a message naming the property
    // and leaves every property as it was; each good one is kept as written.
    const double ax = *axes().addr(1);
    // An axes, a text in it and a push button, each carrying some of the checked properties;
    // handle 0 in the cases carries defaults such as DefaultAxesFontSize.
    const double txt = *text(test::cell_row({Mm(0.5), Mm(0.5), TM("label")})).addr(1);
    const double ctl = *uicontrol(test::cell_row({TM("Style"), TM("pushbutton")})).addr(1);
    const std::string limits = " are no limits: use [low high], two finite numbers";
    const std::string size = " is no font size: use a number above 0 and at most 200";
    struct Case {
        double object;
        const char* name;
        Mm value;
        std::string message;  // empty: the value is taken
    };
    const std::vector<Case> cases = {
        {ax, "XLim", TM("abc"), "XLim: 'abc'" + limits},
        {ax, "XLim", test::row({1, 2, 3}), "XLim: [1 2 3]" + limits},
        {ax, "YLim", Mm(1.0), "YLim: [1]" + limits},
        {ax, "ZLim", pair(NAN, 1), "ZLim: [nan 1]" + limits},
        {ax, "XLim", pair(0, INFINITY), "XLim: [0 inf]" + limits},
        {ax, "XScale", TM("logarithmic"), "XScale: 'logarithmic' is not one of 'linear', 'log'"},
        {ax, "YDir", TM("sideways"), "YDir: 'sideways' is not one of 'normal', 'reverse', 'inverted'"},
        {ax, "XLimMode", Mm(1.0), "XLimMode: [1] is not one of 'auto', 'manual'"},
        {ax, "XGrid", TM("maybe"), "XGrid: 'maybe' is not one of 'on', 'off'"},
        {ax, "Box", TM(""), "Box: an empty value is no choice"},
        {ax, "FontSize", Mm(0.0), "FontSize: [0]" + size},
        {ax, "FontSize", Mm(-3.0), "FontSize: [-3]" + size},
        {ax, "FontSize", Mm(NAN), "FontSize: [nan]" + size},
        {ax, "FontSize", TM("big"), "FontSize: 'big'" + size},
        {txt, "FontSize", Mm(1e6), "FontSize: [1e+06]" + size},
        {txt, "FontWeight", TM("heavy"), "FontWeight: 'heavy' is not one of 'normal', 'bold', 'light', 'demi'"},
        {txt, "HorizontalAlignment", TM("middle"),
         "HorizontalAlignment: 'middle' is not one of 'left', 'center', 'right'"},
        {ctl, "Enable", TM("maybe"), "Enable: 'maybe' is not one of 'on', 'off', 'inactive'"},
        {ctl, "FontSize", Mm(-1.0), "FontSize: [-1]" + size},
        {0, "DefaultAxesFontSize", Mm(0.0), "DefaultAxesFontSize: [0]" + size},
        // Taken: limits largest first turn the axis over, a pair of equal
        // ones leaves the axes to fit the data; words in any case.
        {ax, "XLim", pair(2, 1), ""},
        {ax, "YLim", pair(1, 1), ""},
        {ax, "XLim", pair(-1e300, 1e300), ""},
        {ax, "XScale", TM("LOG"), ""},
        {ax, "YDir", TM("reverse"), ""},
        {ax, "FontSize", Mm(14.0), ""},
        {txt, "VerticalAlignment", TM("baseline"), ""},
        {ctl, "Enable", TM("inactive"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + test::text_of(get(handle(c.object), TM("Type"))));
        // The value is read before the write, so a refused write can be compared with it.
        const Mm before = get(handle(c.object), TM(c.name));
        if (c.message.empty()) {
            set(handle(c.object), TM(c.name), c.value);
            // isequal with the written value means words keep their case: 'LOG' reads back 'LOG',
            // and [2 1] stays largest first.
            EXPECT_TRUE(isequal(get(handle(c.object), TM(c.name)), c.value)) << "kept as written";
        } else {
            EXPECT_ERROR(set(handle(c.object), TM(c.name), c.value), c.message);
            EXPECT_TRUE(isequal(get(handle(c.object), TM(c.name)), before)) << "the old value stays";
        }
    }
}

TEST_F(Properties, AParentMustBeAbleToHoldTheObject)
{
    // Each refused move leaves the object under the parent it had, with a
    // clear error; a series moves between axes and an axes between figures.
    const double fig = *gcf().addr(1), ax = *gca().addr(1);
    // fig and ax are the current figure and axes before any others exist, and the series is
    // plotted into ax.
    const double line = *plot(test::cell_row({test::row({1, 2})})).addr(1);
    // other_ax is made in other_fig, the figure current at that moment.
    const double other_fig = *figure().addr(1), other_ax = *axes().addr(1);
    // A figure made and deleted at once, so its handle names no object.
    const double dead = *figure().addr(1);
    deleteobj(Mm(dead));
    const double frame = *uicontrol(test::cell_row({TM("Style"), TM("frame")})).addr(1);
    // The frame comes first in the list and becomes the push button's parent.
    const double inner = *uicontrol(test::cell_row({Mm(frame), TM("Style"), TM("pushbutton")})).addr(1);
    // Prints a handle with 17 significant digits, so a handle with a fraction appears in full in
    // the expected message.
    auto shown = [](double h) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", h);
        return std::string(buf);
    };
    struct Case {
        const char* what;
        double object, parent;
        std::string message;  // "" when the move is taken
    };
    // Refusals come first: the last two cases move the line and then the axes for real, so each
    // earlier case still finds the objects under their first parents.
    const std::vector<Case> cases = {
        {"an axes under a line", ax, line, "Parent: a line cannot hold an axes"},
        {"a line under a line", line, line, "Parent: a line cannot hold a line"},
        {"a figure under an axes", other_fig, ax, "Parent: an axes cannot hold a figure"},
        {"an axes under an axes", other_ax, ax, "Parent: an axes cannot hold an axes"},
        {"an axes under itself", ax, ax, "Parent: an axes cannot hold an axes"},
        {"a figure under itself", fig, fig, "Parent: a figure cannot hold a figure"},
        {"a frame under its own control", frame, inner, "Parent: " + shown(inner) + " lies inside the object itself"},
        {"a line under a dead figure", line, dead, "Parent: " + shown(dead) + " is no object"},
        {"a line into the other axes", line, other_ax, ""},
        {"an axes into the other figure", ax, other_fig, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double before = *get(Mm(c.object), TM("Parent")).addr(1);
        // An empty message stands for a move that is taken.
        EXPECT_ERROR(set(Mm(c.object), TM("Parent"), Mm(c.parent)), c.message);
        // A taken move reads the new parent; a refused one the parent it had before.
        EXPECT_EQ(*get(Mm(c.object), TM("Parent")).addr(1), c.message.empty() ? c.parent : before);
    }
    // A figure's colour is a colour: not one taken from data.
    const Mm colour = get(Mm(fig), TM("Color"));
    // Both words are refused for a figure's Color and leave it as it was.
    for (const char* word : {"flat", "interp"}) {
        SCOPED_TRACE(word);
        EXPECT_ERROR(set(Mm(fig), TM("Color"), TM(word)), std::string("'") + word + "' is illegal color");
        EXPECT_TRUE(isequal(get(Mm(fig), TM("Color")), colour));
    }
}

TEST_F(Properties, StylesAndMarkersByTheirTextsAndSwitchesInAnyCase)
{
    // The texts a program writes for the engine's tables become their
    // indices; "none" is -1. On and off are taken in any case.
    struct Case {
        const char* name;
        const char* text;
        double index;
    };
    // The engine's tables count line styles from 0 as -, :, -. and --, and markers from 0 with .
    // at 0, o at 1, s at 5 and h at 12; 'none' in any case gives -1.
    const std::vector<Case> cases = {
        {"LineStyle", "-", 0},  {"LineStyle", ":", 1},    {"LineStyle", "-.", 2}, {"LineStyle", "--", 3},
        {"LineStyle", "none", -1}, {"LineStyle", "None", -1}, {"Marker", ".", 0},  {"Marker", "o", 1},
        {"Marker", "s", 5},     {"Marker", "h", 12},      {"Marker", "NONE", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        set(handle(h), TM(c.name), TM(c.text));
        EXPECT_EQ(test::values(get(handle(h), TM(c.name))), std::vector<double>{c.index});
    }
    // Visible is taken in any case and kept in the case it was written.
    for (const char* word : {"off", "ON", "Off", "on"}) {
        set(handle(h), TM("Visible"), TM(word));
        EXPECT_EQ(vt::prop(h, "Visible").text(), word);
    }
    // The bounds are taken.
    set(handle(h), TM("LineWidth"), Mm(1000.0));
    set(handle(h), TM("LineWidth"), Mm(0.25));
    // 1000 is the widest allowed, and 0.25 lies above the lower bound of 0.
    EXPECT_EQ(vt::prop(h, "LineWidth").data, std::vector<double>{0.25});
    set(handle(h), TM("LineStyle"), Mm(-1.0));
    set(handle(h), TM("Marker"), Mm(12.0));
    // Numbers within the tables are taken directly: -1 for none and 12 for the last marker.
    EXPECT_EQ(vt::prop(h, "Marker").data, std::vector<double>{12});
    // A user's property takes any value and, once made, any later write.
    setuprop(handle(h), TM("Mood"), TM("maybe"));
    set(handle(h), TM("Mood"), Mm(17.0));
    // Once setuprop has made Mood, plain set writes it with any type of value, here a number
    // replacing a string.
    EXPECT_EQ(vt::prop(h, "Mood").data, std::vector<double>{17});
}

TEST_F(Properties, ListsWalkEveryForm)
{
    struct Colour {
        const char* word;
        std::vector<double> rgb;
    };
    // A list holding one colour word sets Color; names and letters are matched in any case.
    for (const Colour& c : {Colour{"r", {1, 0, 0}}, Colour{"RED", {1, 0, 0}}, Colour{"white", {1, 1, 1}}}) {
        SCOPED_TRACE(c.word);
        set(handle(h), test::cell_row({TM(c.word)}));
        EXPECT_EQ(vt::prop(h, "Color").data, c.rgb);
    }

    // A struct in the list is walked as pairs of its field names and values, in field order,
    // between the pairs around it.
    const Mm fields = mstruct(test::cell_row({TM("Tag"), TM("value"), TM("XData"), test::row({1, 2, 3})}));
    set(handle(h), test::cell_row({TM("LineWidth"), Mm(2.0), fields, TM("Tag"), TM("t")}));
    EXPECT_EQ(vt::prop(h, "LineWidth").data, (std::vector<double>{2}));
    EXPECT_EQ(vt::prop(h, "XData").data, (std::vector<double>{1, 2, 3})) << "struct fields";
    // The last three writes are the struct's Tag, its XData and the final Tag 't', so the third
    // from the end is the struct's Tag.
    EXPECT_EQ(vt::writes(h)[vt::writes(h).size() - 3], "Tag") << "struct fields in order";
    EXPECT_EQ(vt::prop(h, "Tag").text(), "t");

    set(handle(h), test::cell_row({test::cell_row({TM("XData"), TM("YData")}), test::cell_row({Mm(1.0), Mm(2.0)})}));
    // A cell of names with a cell of values of the same size pairs them by position: XData 1,
    // YData 2.
    EXPECT_EQ(vt::prop(h, "YData").data, (std::vector<double>{2}));

    // Two handles, one row of values each.
    const Mm values = test::cell_of(2, 2, {Mm(1.0), Mm(3.0), Mm(2.0), Mm(4.0)});
    set(pair(h, h2), test::cell_row({test::cell_row({TM("XData"), TM("YData")}), values}));
    // Column-major, the 2x2 cell holds rows {1 2} and {3 4}; row k gives the values for handle k.
    EXPECT_EQ(vt::prop(h, "XData").data, (std::vector<double>{1}));
    EXPECT_EQ(vt::prop(h, "YData").data, (std::vector<double>{2}));
    EXPECT_EQ(vt::prop(h2, "XData").data, (std::vector<double>{3}));
    EXPECT_EQ(vt::prop(h2, "YData").data, (std::vector<double>{4}));

    struct Bad {
        const char* what;
        Mm list;
        const char* message;
    };
    // Each malformed list, with the position at which parsing stopped.
    const std::vector<Bad> bad = {
        {"a name without a value", test::cell_row({TM("LineWidth")}), "set: cannot parse in position 1"},
        {"a number", test::cell_row({TM("Tag"), Mm(1.0), Mm(3.0)}), "set: cannot parse in position 3"},
        {"cells of different sizes",
         test::cell_row({test::cell_row({TM("A"), TM("B")}), test::cell_row({Mm(1.0), Mm(2.0), Mm(3.0)})}),
         "set: position 1: use cell1==cell2 or size(cell2)==[len(h) len(cell1)]"},
        {"a cell of names with a number", test::cell_row({test::cell_row({TM("A")}), Mm(5.0)}),
         "set: position 1: if pn is a cell, pv must be a cell as well."},
        {"a cell at the end", test::cell_row({test::cell_row({TM("A")})}), "set: cannot parse in position 1"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_ERROR(set(handle(h), b.list), b.message);
    }
}

TEST_F(Properties, GetShapesFollowTheHandlesAndNames)
{
    set(pair(h, h2), TM("Tag"), Mm(7.0));
    const double h3 = vizmo_create_object("line", -1);
    // Several handles and one name give an Nx1 cell, one value per handle; h3 never got a Tag, so
    // its entry is empty.
    const Mm three = get(test::row({h, h2, h3}), TM("Tag"));
    ASSERT_TRUE(iscell(three));
    EXPECT_EQ(test::extents(three), (std::vector<int>{3, 1}));
    EXPECT_EQ(test::values(three.mr(2)), (std::vector<double>{7}));
    EXPECT_EQ(three.mr(3).size(), 0);

    // An empty handle list gives a 0x1 cell rather than an error.
    const Mm none = get(Mm(), TM("Tag"));
    EXPECT_TRUE(iscell(none));
    EXPECT_EQ(test::extents(none), (std::vector<int>{0, 1}));

    // Two handles by two names give a 2x2 cell, one row per handle: element (2, 2) is the Type of
    // h2.
    const Mm grid = get(pair(h, h2), test::cell_row({TM("Tag"), TM("Type")}));
    EXPECT_EQ(test::extents(grid), (std::vector<int>{2, 2}));
    EXPECT_EQ(test::text_of(grid.mr(2, 2)), "line");
    // One handle with one name returns the value itself, not a cell, and the name may be a plain C
    // string.
    EXPECT_EQ(test::values(get(handle(h), "Tag")), (std::vector<double>{7})) << "one handle: the value itself";
}

TEST_F(Properties, TheListingIsAStructOfSortedNames)
{
    // Two user properties whose names differ in case, to show the sort order.
    setuprop(handle(h), TM("Zeta"), Mm(1.0));
    setuprop(handle(h), TM("alpha"), Mm(2.0));
    const Mm s = set(handle(h));
    ASSERT_TRUE(isstruct(s));
    std::vector<std::string> fields;
    for (int k = 0; k < s.getnfields(); ++k)
        fields.push_back(s.getfield(k));
    // Names are sorted by character code, capitals before small letters, so 'Zeta' precedes
    // 'alpha'; for this line Visible is the only built-in name listed.
    EXPECT_EQ(fields, (std::vector<std::string>{"Visible", "Zeta", "alpha"}));
    EXPECT_EQ(test::text_of(getfield(s, TM("Visible"))), "on");
    // get with no name returns the very same struct.
    EXPECT_TRUE(isequal(get(handle(h)), s));
}

TEST_F(Properties, ALongNameIsChopped)
{
    // 300 characters are more than the 255 a property name may have.
    const std::string name(300, 'x');
    EXPECT_ERROR(set(handle(h), TM(name.c_str()), Mm(1.0)),
                 "set: a name longer than 255 characters is no property (object type line)");
    // The chop is reported on the printed log before the refusal.
    EXPECT_NE(test::printed().find("Mstr: buffer too small - chopped"), std::string::npos);
    EXPECT_TRUE(vt::writes(h).empty());
    // A user property may take any name: the chopped one reaches the engine.
    setuprop(handle(h), TM(name.c_str()), Mm(1.0));
    EXPECT_EQ(vt::writes(h), (std::vector<std::string>{""})) << "an empty name reaches the engine";
}

TEST_F(Properties, UserPropertiesAndHandles)
{
    // setuprop makes a user property, getuprop reads it and clruprop removes it, after which it
    // reads empty.
    setuprop(handle(h), TM("Note"), TM("hi"));
    EXPECT_EQ(test::text_of(getuprop(handle(h), TM("Note"))), "hi");
    clruprop(handle(h), TM("Note"));
    EXPECT_EQ(getuprop(handle(h), TM("Note")).size(), 0);
    set(handle(h), TM("Note"), TM("again"));
    EXPECT_EQ(test::text_of(getuprop(handle(h), TM("Note"))), "again") << "a user property, once made, takes set";
    clruprop(handle(h2), TM("NeverMade"));
    EXPECT_EQ(getuprop(handle(h2), TM("NeverMade")).size(), 0) << "clearing one never made is no error";
    setuprop(handle(h), TM("MyColor"), Mm(5.0));
    // A user property named like a colour keeps its number instead of being turned into RGB.
    EXPECT_EQ(test::values(getuprop(handle(h), TM("MyColor"))), (std::vector<double>{5})) << "not taken for a colour";

    // ishandle answers element by element and keeps the 2x2 shape: h and h2 are live, 0 counts as
    // a handle, 99.5 does not.
    const Mm live = ishandle(test::real(2, 2, {h, 0, 99.5, h2}));
    EXPECT_EQ(test::extents(live), (std::vector<int>{2, 2}));
    EXPECT_EQ(test::values(live), (std::vector<double>{1, 1, 0, 1}));
    EXPECT_TRUE(isequal(ishghandle(Mm(h)), Mm(1.0)));
}

TEST_F(Properties, ArgumentListHelpers)
{
    const Mm args = test::cell_row({TM("r"), TM("Parent"), Mm(5.0)});
    // The name is matched in any case and the value after it returned; 'Color' is absent, so the
    // default 'none' comes back.
    EXPECT_EQ(test::values(findpropvalue(TM("parent"), TM(""), args, 1)), (std::vector<double>{5}));
    EXPECT_EQ(test::text_of(findpropvalue(TM("Color"), TM("none"), args, 1)), "none");
    // The struct lacks the name and is passed over; the later pair 'BEE', 1 answers.
    EXPECT_EQ(test::values(findpropvalue(TM("bee"), Mm(0.0), test::cell_row({a_struct(), TM("BEE"), Mm(1.0)}), 1)),
              (std::vector<double>{1}));
    // Field names of a struct are matched in any case: NAME finds name = 'value'.
    EXPECT_EQ(test::text_of(findpropvalue(TM("NAME"), Mm(0.0), test::cell_row({a_struct()}), 1)), "value");
    EXPECT_ERROR(findpropvalue(TM("A"), Mm(0.0),
                               test::cell_row({test::cell_row({TM("A"), TM("B")}), test::cell_row({Mm(1.0)})}), 1),
                 "findpropvalue: got two cells, different sizes");
    EXPECT_ERROR(findpropvalue(TM("A"), Mm(0.0), test::cell_row({test::cell_row({TM("A")}), Mm(1.0)}), 1),
                 "set(h,pn,pv): if pn is a cell, pv must be a cell as well.");
    EXPECT_ERROR(findpropvalue(TM("A"), Mm(0.0), test::cell_row({Mm(1.0)}), 1), "set: cannot parse in position 1");
    EXPECT_ERROR(findpropvalue(TM("A"), Mm(0.0), test::cell_row({TM("b"), Mm(1.0)}), 1),
                 "set: cannot parse in position 2")
        << "a one-character string is passed over, not paired";

    // Counts the arguments before the first string: 1 and [2 3] make two, and the 4 after 'r' is
    // not counted.
    EXPECT_EQ(count_data_args(test::cell_row({Mm(1.0), test::row({2, 3}), TM("r"), Mm(4.0)})), 2);
    // A cell or a struct as the first argument leaves no data arguments.
    EXPECT_EQ(count_data_args(cell(Mm(0.0))), 0);
    EXPECT_EQ(count_data_args(test::cell_row({a_struct()})), 0);

    // Applying from position 2 passes over the leading 1 and writes Tag = 'z'.
    set_props_from(Mm(h), test::cell_row({Mm(1.0), TM("Tag"), TM("z")}), 2);
    EXPECT_EQ(vt::prop(h, "Tag").text(), "z");
    const std::size_t writes = vt::writes(h).size();
    // With nothing from position 2 on, no write is made at all.
    set_props_from(Mm(h), test::cell_row({Mm(1.0)}), 2);
    EXPECT_EQ(vt::writes(h).size(), writes) << "nothing left to apply";

    struct Colour {
        const char* name;
        std::vector<double> rgb;
    };
    // Colour names and single letters, in any case, map to RGB rows; 'none' reads as black.
    const std::vector<Colour> colours = {
        {"yellow", {1, 1, 0}}, {"M", {1, 0, 1}},     {"cyan", {0, 1, 1}}, {"r", {1, 0, 0}}, {"Green", {0, 1, 0}},
        {"b", {0, 0, 1}},      {"WHITE", {1, 1, 1}}, {"k", {0, 0, 0}},    {"none", {0, 0, 0}},
    };
    for (const Colour& c : colours) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::values(color_to_rgb(TM(c.name))), c.rgb);
    }
    EXPECT_ERROR(color_to_rgb(TM("purple")), "'purple' is illegal color");
    // A numeric RGB row passes through as it is.
    EXPECT_TRUE(isequal(color_to_rgb(test::row({1, 0, 0})), test::row({1, 0, 0})));
}

// A figure holding every object whose values are checked against the
// object itself: an image axes with colour limits of its own, a text in
// it, and a slider, a list box, a pop-up menu, a push button and a static
// text, under a map of the figure's own.
struct Scene {
    // Handles of the scene's figure, axes, text and five controls, read by the cases through
    // member pointers.
    double fig, ax, txt, slider, list, popup, button, label;
};

// Builds the scene in a new figure, which becomes current, so the cases' commands act on it.
Scene build_scene()
{
    Scene s{};
    s.fig = *figure().addr(1);
    set(Mm(s.fig), TM("Position"), test::row({100, 100, 400, 300}));
    // The figure's own map of 8 greys colours the image, so a changed map would change the
    // picture.
    colormap(gray(Mm(8.0)));
    s.ax = *axes(test::cell_row({TM("Position"), test::row({0.1, 0.4, 0.5, 0.5})})).addr(1);
    imagesc(test::cell_row({test::real(3, 3, {8, 3, 4, 1, 5, 9, 6, 7, 2})}));
    // Limits set after imagesc replace the ones it derived from the data, so the axes holds limits
    // of its own.
    caxis(test::row({2, 7}));
    s.txt = *text(test::cell_row({Mm(1.5), Mm(1.5), TM("note")})).addr(1);
    // Makes a control in the current figure from a list of pairs and returns its handle.
    auto control = [](std::vector<Mm> args) { return *uicontrol(test::cell_row(std::move(args))).addr(1); };
    s.slider = control({TM("Style"), TM("slider"), TM("Min"), Mm(0.0), TM("Max"), Mm(3.0), TM("Value"), Mm(1.0),
                        TM("Position"), test::row({20, 20, 120, 20})});
    // Four items with item 2 chosen, and the pop-up below has three, so refused values have item
    // counts to exceed.
    s.list = control({TM("Style"), TM("listbox"), TM("String"), TM("a|b|c|d"), TM("Value"), Mm(2.0), TM("Position"),
                      test::row({160, 20, 80, 70})});
    s.popup = control({TM("Style"), TM("popupmenu"), TM("String"), TM("x|y|z"), TM("Value"), Mm(2.0),
                       TM("Position"), test::row({260, 20, 80, 25})});
    s.button = control({TM("String"), TM("Go"), TM("Position"), test::row({260, 60, 80, 25})});
    s.label = control({TM("Style"), TM("text"), TM("String"), TM("Label"), TM("Position"), test::row({20, 60, 120, 20})});
    return s;
}

// Everything a refused call might have changed: the objects of the figure,
// every property of each, and the picture.
struct Snapshot {
    std::vector<double> objects;
    std::vector<Mm> properties;
    std::vector<double> picture;
};

// Walks the tree depth first, each parent before its children, so two snapshots of the same tree
// list objects in the same order.
void add_tree(double h, Snapshot& out)
{
    out.objects.push_back(h);
    out.properties.push_back(get(Mm(h)));
    for (double c : vt::children(h))
        add_tree(c, out);
}

Snapshot snapshot(double fig)
{
    Snapshot s;
    add_tree(fig, s);
    // The capture's raw pixel data; the test asks for a non-empty picture only when a renderer is
    // built.
    s.picture = vt::prop(fig, "Capture").data;
    return s;
}

void expect_same(const Snapshot& a, const Snapshot& b)
{
    // ASSERT stops at a different object list, since the comparison by index would then pair
    // unrelated objects.
    ASSERT_EQ(a.objects, b.objects) << "the same objects";
    for (std::size_t k = 0; k < a.objects.size(); ++k)
        EXPECT_TRUE(isequal(a.properties[k], b.properties[k])) << "object " << a.objects[k] << " changed";
    // Pixel data must match exactly, not within a tolerance.
    EXPECT_TRUE(a.picture == b.picture) << "the picture changed";
}

TEST_F(Properties, AValueItsObjectCannotTakeIsRefusedAndChangesNothing)
{
    // Colour limits, positions, units, angles, colormaps and a control's
    // style, range and choice, written by set, by the commands that write
    // them and by the constructors: each refused with a message naming the
    // property, every object of the figure reading back as it was and the
    // figure drawn as it was.
    const std::string clim = " are no colour limits: use [low high], two finite numbers with low below high";
    // The box form of Position for axes, figures and most controls; texts take the point form
    // below.
    const std::string box =
        " is no position: use [left bottom width height], four finite numbers with width and height above 0";
    const std::string point = " is no position: use [x y] or [x y z], finite numbers";
    const std::string limits = " are no limits: use [low high], two finite numbers";
    const std::string map = " is no colormap: use rows of [r g b], each of r, g, b from 0 to 1";
    const std::string units = " is not one of 'pixels', 'normalized'";
    struct Case {
        const char* what;
        std::function<void(const Scene&)> call;
        std::string message;
    };
    // Turns a Scene member pointer, a name and a value into a call that writes that property on
    // the scene's object; the value is captured by value.
    auto write = [](double Scene::*object, const char* name, Mm value) {
        return [=](const Scene& s) { set(Mm(s.*object), TM(name), value); };
    };
    // Refusals through set, through commands such as caxis, axis, colormap and subplot, and
    // through constructors such as axes, uicontrol, text and xlabel; a static text may have width
    // 0, unlike other controls, so its message differs.
    const std::vector<Case> cases = {
        {"caxis largest first", [](const Scene&) { caxis(test::row({20, 5})); }, "CLim: [20 5]" + clim},
        {"CLim largest first", write(&Scene::ax, "CLim", test::row({20, 5})), "CLim: [20 5]" + clim},
        {"CLim a word", write(&Scene::ax, "CLim", TM("x")), "CLim: 'x'" + clim},
        {"CLim equal", write(&Scene::ax, "CLim", test::row({5, 5})), "CLim: [5 5]" + clim},
        {"CLim NaN", write(&Scene::ax, "CLim", test::row({NAN, 1})), "CLim: [nan 1]" + clim},
        {"CLim infinite", write(&Scene::ax, "CLim", test::row({0, INFINITY})), "CLim: [0 inf]" + clim},
        {"CLim empty", write(&Scene::ax, "CLim", Mm()), "CLim: an empty value is no pair of colour limits"},
        {"axes width below 0", write(&Scene::ax, "Position", test::row({0.1, 0.1, -0.5, 0.5})),
         "Position: [0.1 0.1 -0.5 0.5]" + box},
        {"axes bottom NaN", write(&Scene::ax, "Position", test::row({0.1, NAN, 0.5, 0.5})),
         "Position: [0.1 nan 0.5 0.5]" + box},
        {"axes of no width", write(&Scene::ax, "Position", test::row({0, 0, 0, 1})), "Position: [0 0 0 1]" + box},
        {"axes three numbers", write(&Scene::ax, "Position", test::row({0, 0, 1})), "Position: [0 0 1]" + box},
        {"axes no position", write(&Scene::ax, "Position", Mm()), "Position: an empty value is no position"},
        {"figure of no height", write(&Scene::fig, "Position", test::row({0, 0, 400, 0})),
         "Position: [0 0 400 0]" + box},
        {"text one number", write(&Scene::txt, "Position", Mm(1.0)), "Position: [1]" + point},
        {"text NaN", write(&Scene::txt, "Position", test::row({NAN, 2})), "Position: [nan 2]" + point},
        {"text four numbers", write(&Scene::txt, "Position", test::row({1, 2, 3, 4})), "Position: [1 2 3 4]" + point},
        {"control two numbers", write(&Scene::button, "Position", test::row({1, 2})), "Position: [1 2]" + box},
        {"control width below 0", write(&Scene::button, "Position", test::row({10, 10, -5, 20})),
         "Position: [10 10 -5 20]" + box},
        {"static text width below 0", write(&Scene::label, "Position", test::row({10, 10, -1, 20})),
         "Position: [10 10 -1 20] is no position: use [left bottom width height], four finite numbers with width "
         "and height 0 or above"},
        {"slider Value a word", write(&Scene::slider, "Value", TM("abc")),
         "Value: 'abc' is no value: use one finite number"},
        {"slider Value past Max", write(&Scene::slider, "Value", Mm(5.0)),
         "Value: [5] lies outside the slider's range: use a number from Min (0) to Max (3)"},
        {"slider Value below Min", write(&Scene::slider, "Value", Mm(-0.5)),
         "Value: [-0.5] lies outside the slider's range: use a number from Min (0) to Max (3)"},
        {"slider Value NaN", write(&Scene::slider, "Value", Mm(NAN)), "Value: [nan] is no value: use one finite number"},
        {"slider two Values", write(&Scene::slider, "Value", test::row({1, 2})),
         "Value: [1 2] is no value: use one finite number"},
        {"slider Min above Max", write(&Scene::slider, "Min", Mm(4.0)), "Min: [4] is not below Max (3): write Max first"},
        {"slider Min at Max", write(&Scene::slider, "Min", Mm(3.0)), "Min: [3] is not below Max (3): write Max first"},
        {"slider Max below Min", write(&Scene::slider, "Max", Mm(-1.0)),
         "Max: [-1] is not above Min (0): write Min first"},
        {"slider Max infinite", write(&Scene::slider, "Max", Mm(INFINITY)),
         "Max: [inf] is no end of a range: use one finite number"},
        {"list box Value past its items", write(&Scene::list, "Value", Mm(7.0)),
         "Value: [7] names no items of this list box: use item numbers from 1 to 4"},
        {"list box Value 0", write(&Scene::list, "Value", test::row({1, 0})),
         "Value: [1 0] names no items of this list box: use item numbers from 1 to 4"},
        {"list box Value no item number", write(&Scene::list, "Value", Mm(1.5)),
         "Value: [1.5] names no items of this list box: use item numbers from 1 to 4"},
        {"pop-up Value 0", write(&Scene::popup, "Value", Mm(0.0)),
         "Value: [0] names no item of this pop-up menu: use one item number from 1 to 3"},
        {"pop-up two Values", write(&Scene::popup, "Value", test::row({1, 2})),
         "Value: [1 2] names no item of this pop-up menu: use one item number from 1 to 3"},
        {"pop-up no Value", write(&Scene::popup, "Value", Mm()), "Value: an empty value is no number"},
        {"a style no control has", write(&Scene::button, "Style", TM("bogus")),
         "Style: 'bogus' is no control style: use one of 'pushbutton', 'togglebutton', 'checkbox', 'radiobutton', "
         "'edit', 'text', 'slider', 'progressbar', 'listbox', 'popupmenu' or 'frame'"},
        {"control units no one knows", write(&Scene::button, "Units", TM("furlongs")), "Units: 'furlongs'" + units},
        {"axes units the drawing has not", write(&Scene::ax, "Units", TM("inches")), "Units: 'inches'" + units},
        {"figure units a number", write(&Scene::fig, "Units", Mm(1.0)), "Units: [1]" + units},
        {"text Rotation a word", write(&Scene::txt, "Rotation", TM("up")),
         "Rotation: 'up' is no angle: use one finite number of degrees"},
        {"text Rotation NaN", write(&Scene::txt, "Rotation", Mm(NAN)),
         "Rotation: [nan] is no angle: use one finite number of degrees"},
        {"Colormap out of range", write(&Scene::fig, "Colormap", test::real(2, 3, {2, -1, 0, 0.5, 0, 0.5})),
         "Colormap: [2 0 0; -1 0.5 0.5]" + map},
        {"Colormap a word", write(&Scene::fig, "Colormap", TM("abc")), "Colormap: 'abc'" + map},
        {"Colormap two columns", write(&Scene::fig, "ColorMap", test::real(2, 2, {0, 1, 0, 1})),
         "ColorMap: [0 0; 1 1]" + map},
        {"Colormap NaN", write(&Scene::fig, "Colormap", test::row({NAN, 0, 0})), "Colormap: [nan 0 0]" + map},
        {"colormap of a bad matrix", [](const Scene&) { colormap(test::real(2, 3, {2, -1, 0, 0.5, 0, 0.5})); },
         "colormap values should be >=0"},
        {"axis with its second pair NaN", [](const Scene&) { axis(test::row({3, 4, NAN, 3})); },
         "YLim: [nan 3]" + limits},
        {"axis with its first pair NaN", [](const Scene&) { axis(test::row({NAN, 4, 1, 3})); },
         "XLim: [nan 4]" + limits},
        {"axis with its third pair infinite", [](const Scene&) { axis(test::row({0, 1, 0, 1, 0, INFINITY})); },
         "ZLim: [0 inf]" + limits},
        {"axes made with no width",
         [](const Scene&) { axes(test::cell_row({TM("Position"), test::row({0.1, 0.1, -0.5, 0.5})})); },
         "Position: [0.1 0.1 -0.5 0.5]" + box},
        {"axes made with a bad pair",
         [](const Scene&) {
             // The Position is valid but CLim is reversed: the new axes must not be left standing
             // nor made current.
             axes(test::cell_row({TM("Position"), test::row({0.6, 0.1, 0.3, 0.3}), TM("CLim"), test::row({2, 1})}));
         },
         "CLim: [2 1]" + clim},
        {"subplot with no width",
         [](const Scene&) { subplot(TM("position"), test::row({0.1, 0.1, -0.5, 0.5})); },
         "subplot('position',pos): pos should be [left botttom width height], in (0..1)"},
        {"a control made past its range",
         [](const Scene&) {
             // Max 3 and Value 5 with Min left at its 0: the control is refused as a whole.
             uicontrol(test::cell_row({TM("Style"), TM("slider"), TM("Max"), Mm(3.0), TM("Value"), Mm(5.0)}));
         },
         "Value: [5] lies outside the slider's range: use a number from Min (0) to Max (3)"},
        {"a control made in furlongs",
         [](const Scene&) { uicontrol(test::cell_row({TM("Units"), TM("furlongs")})); }, "Units: 'furlongs'" + units},
        {"texts made at NaN",
         [](const Scene&) { text(test::cell_row({test::row({1, NAN}), test::row({1, 2}), TM("ab")})); },
         "text(x,y,'text'): x,y,text must contain the same number of elements"},
        {"a text made at NaN",
         [](const Scene&) { text(test::cell_row({test::row({1, NAN}), test::row({1, 2}), strvcat(TM("a"), TM("b"))})); },
         "Position: [nan 2]" + point},
        {"a label with a bad angle", [](const Scene&) { xlabel(test::cell_row({TM("x"), TM("Rotation"), TM("up")})); },
         "Rotation: 'up' is no angle: use one finite number of degrees"},
    };
    // One scene serves every case, so each refusal must leave it exactly as it was for the next.
    const Scene scene = build_scene();
    // Written as a PNG only when NUMRUN_TEST_PICTURES names a folder.
    test::keep_picture(scene.fig, "refused values scene");
    const Snapshot before = snapshot(scene.fig);
    // The image is its axes' CData rather than an object of its own, which keeps the count at 12.
    ASSERT_EQ(before.objects.size(), 12u) << "the figure, its axes with its four labels, the text, five controls";
    if (vt::has_renderer()) {
        ASSERT_FALSE(before.picture.empty());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_ERROR(c.call(scene), c.message);
        expect_same(before, snapshot(scene.fig));
        // Refused constructors such as axes or subplot must not switch the current axes either.
        EXPECT_EQ(*gca().addr(1), scene.ax) << "the axes that was current stays current";
    }
}

TEST_F(Properties, ValuesThatDependOnEachOtherAreTakenInAnyOrderAndStayConsistent)
{
    // A control's range, items and choice may come in any order from its
    // constructor; a write that moves the range or the items keeps the
    // choice one the control can show; values at the ends are taken.
    auto control = [](std::vector<Mm> args) { return *uicontrol(test::cell_row(std::move(args))).addr(1); };
    auto value = [](double h) { return test::values(get(Mm(h), TM("Value"))); };
    // Value 15 comes before Min 10 and Max 20 and is still taken, so it is not checked against the
    // range in force before they arrive.
    const double slider =
        control({TM("Style"), TM("slider"), TM("Value"), Mm(15.0), TM("Min"), Mm(10.0), TM("Max"), Mm(20.0)});
    EXPECT_EQ(value(slider), std::vector<double>{15});
    EXPECT_EQ(test::values(get(Mm(slider), TM("Min"))), std::vector<double>{10});
    // No Value given: the slider's value is brought into the range [-20, -10] and reads -10, its
    // Max.
    const double down = control({TM("Style"), TM("slider"), TM("Min"), Mm(-20.0), TM("Max"), Mm(-10.0)});
    EXPECT_EQ(value(down), std::vector<double>{-10}) << "brought into the range";
    set(Mm(slider), TM("Value"), Mm(20.0));
    set(Mm(slider), TM("Max"), Mm(12.0));
    EXPECT_EQ(value(slider), std::vector<double>{12}) << "moved with Max";
    set(Mm(slider), TM("Min"), Mm(11.0));
    set(Mm(slider), TM("Value"), Mm(11.0));
    EXPECT_EQ(value(slider), std::vector<double>{11}) << "Min itself";

    // Value [2 4] comes before the items that make 4 a valid item number.
    const double list = control({TM("Style"), TM("listbox"), TM("Max"), Mm(2.0), TM("Value"), test::row({2, 4}),
                                 TM("String"), TM("a|b|c|d")});
    EXPECT_EQ(value(list), (std::vector<double>{2, 4}));
    set(Mm(list), TM("String"), TM("a|b|c"));
    EXPECT_EQ(value(list), std::vector<double>{2}) << "the items still there stay chosen";
    set(Mm(list), TM("String"), TM("a"));
    EXPECT_EQ(value(list), std::vector<double>{1}) << "none left: the first";
    set(Mm(list), TM("Value"), Mm());
    EXPECT_TRUE(value(list).empty()) << "a list box may choose none";
    const double fresh = control({TM("Style"), TM("listbox")});
    EXPECT_EQ(value(fresh), std::vector<double>{1}) << "one of no items yet: the first";

    const double popup = control({TM("Style"), TM("popupmenu"), TM("Value"), Mm(3.0), TM("String"), TM("x|y|z")});
    EXPECT_EQ(value(popup), std::vector<double>{3});
    set(Mm(popup), TM("String"), TM("x|y"));
    // Removing item 3 resets the pop-up to item 1, not to the last item left.
    EXPECT_EQ(value(popup), std::vector<double>{1});

    // A new style reads its own values: a pop-up chooses an item, a static
    // text may have no width, a slider needs a range that runs upwards.
    const double button = control({TM("Style"), TM("pushbutton"), TM("String"), TM("p|q")});
    set(Mm(button), TM("Style"), TM("popupmenu"));
    // Turned into a pop-up, the button with items p|q reads Value 1.
    EXPECT_EQ(value(button), std::vector<double>{1});
    EXPECT_EQ(vt::prop(button, "Style").text(), "popupmenu");
    const double label =
        control({TM("Style"), TM("text"), TM("String"), TM("x"), TM("Position"), test::row({128, 40, 0, 13})});
    // A zero-width static text cannot become an edit box, and the refusal keeps its style.
    EXPECT_ERROR(set(Mm(label), TM("Style"), TM("edit")),
                 "Style: 'edit' needs a Position of width and height above 0 (this control's are 0 and 13)");
    EXPECT_EQ(vt::prop(label, "Style").text(), "text");
    set(Mm(button), TM("Style"), TM("pushbutton"));
    set(Mm(button), TM("Min"), Mm(5.0));
    // Min 5 above the button's Max of 1 blocks the change to slider until Max is raised to 9; the
    // style word is matched in any case.
    EXPECT_ERROR(set(Mm(button), TM("Style"), TM("slider")),
                 "Style: 'slider' needs Min below Max (this control's are 5 and 1)");
    set(Mm(button), TM("Max"), Mm(9.0));
    set(Mm(button), TM("Style"), TM("SLIDER"));
    EXPECT_EQ(value(button), std::vector<double>{5}) << "brought into the range";

    // Taken as written: limits and places at their ends, units, angles.
    const double ax = *axes().addr(1);
    // Values at the ends of what each property allows are kept exactly: huge colour limits, a tiny
    // positive width with a negative left, units in mixed case and a one-row map.
    for (const auto& [name, v] : std::vector<std::pair<const char*, Mm>>{
             {"CLim", test::row({-1e300, 1e300})},
             {"Position", test::row({-1, 2, 1e-9, 5})},
             {"Units", TM("Pixels")},
             {"ColorMap", test::real(1, 3, {0, 1, 0.5})}}) {
        SCOPED_TRACE(name);
        set(Mm(ax), TM(name), v);
        EXPECT_TRUE(isequal(get(Mm(ax), TM(name)), v));
    }
    const double t = *text(test::cell_row({Mm(1.0), Mm(2.0), TM("t")})).addr(1);
    set(Mm(t), TM("Rotation"), Mm(-725.0));
    set(Mm(t), TM("Position"), test::row({1, 2, 3}));
    // An angle past two full turns is taken, and a text position may have three coordinates.
    EXPECT_EQ(test::values(get(Mm(t), TM("Position"))), (std::vector<double>{1, 2, 3}));
}

} // namespace
