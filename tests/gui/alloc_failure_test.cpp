// Refused allocations in the dialogs, controls and the waitbar: each
// statement runs against the headless engine's default answers.
#include "alloc_sweep.hpp"
#include "test_support.hpp"
#include "vizmo4510.h"
#include "vizmo_test.h"

namespace {

using test::cell_row;
using test::row;
using test::text;

// Every statement below goes through test::sweep_allocations with the engine's default dialog
// answers; the arguments are built once, before the sweep, and each lambda captures them by copy,
// so only the call under test runs inside the sweep.
TEST(AllocationFailure, GuiFunctions)
{
    // Starts from a fresh headless engine so no figure, control or log entry from earlier tests is
    // there when the sweep begins.
    vizmo::test::reset();
    const Mm message = cell_row({cell_row({text("first line"), text("2nd")}), text("Title"), text("warn")});
    const Mm question = cell_row({text("Go on?"), text("T"), text("Yes"), text("No"), text("No")});
    const Mm fields = cell_row({cell_row({text("a"), text("b")}), text("T"), row({2, 1}), cell_row({text("x")})});
    const Mm choices = cell_row({text("Pick"), cell_row({text("one"), text("two")})});
    const Mm control = cell_row({text("Style"), text("edit"), text("String"), text("abc")});
    const Mm menu_item = cell_row({text("Label"), text("File")});
    const Mm slider = cell_row({text("Style"), text("slider"), text("Value"), Mm(15.0), text("Min"), Mm(10.0),
                                text("Max"), Mm(20.0)});
    const Mm list = cell_row({text("Style"), text("listbox"), text("Max"), Mm(2.0), text("Value"), row({2, 4}),
                              text("String"), text("a|b|c|d")});
    // Each entry gives a label, the starting value of x, and a statement that leaves its result in
    // x.
    test::sweep_allocations({
        {"msgbox", Mm(), [=](Mm& x) { x = msgbox(message); }},
        {"questdlg", Mm(), [=](Mm& x) { x = questdlg(question); }},
        {"inputdlg", Mm(), [=](Mm& x) { x = inputdlg(fields); }},
        {"menu", Mm(), [=](Mm& x) { x = menu(choices); }},
        {"helpwin", Mm(), [](Mm& x) { x = helpwin(text("no_such_topic")); }},
        {"uicontrol", Mm(), [=](Mm& x) { x = uicontrol(control); }},
        {"uimenu", Mm(), [=](Mm& x) { x = uimenu(menu_item); }},
        {"a slider's range and choice in any order", Mm(), [=](Mm& x) { x = uicontrol(slider); }},
        {"a list box whose items shrink", Mm(), [=](Mm& x) {
             // The list allows two selections, {2, 4}; setting the strings to three items leaves 4
             // past the last item, and the selection is then read back.
             x = uicontrol(list);
             set(x, text("String"), text("a|b|c"));
             x = get(x, text("Value"));
         }},
        {"uisetcolor", Mm(), [](Mm& x) { x = uisetcolor(row({0.5, 0.25, 1})); }},
        {"uigetfile", Mm(), [](Mm& x) { x = uigetfile(text("*.v"), text("Open")); }},
        {"waitbar", Mm(), [](Mm& x) {
             // The second call passes only a fraction, so it runs after the first has made the
             // bar.
             x = waitbar(Mm(0.5), text("busy"));
             x = waitbar(Mm(0.75));
         }},
    });
    // The waitbar handles are set to -1 after the reset so that later tests do not start from the
    // figure and bar left over from the sweep.
    vizmo::test::reset();
    waitbar_figure = Mm(-1.0);
    waitbar_bar = Mm(-1.0);
}

} // namespace
