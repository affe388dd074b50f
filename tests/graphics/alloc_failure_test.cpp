// Refused allocations in the graphics functions: set and get with their
// conversions, the property listing, im2double, the colormap generators,
// the contour lines and surface, the object search, a figure's frame (of
// lines from far outside its limits too) and the current colormap.
#include "alloc_sweep.hpp"
#include "graphics/contours.hpp"
#include "graphics/surfaces.hpp"
#include "test_support.hpp"
#include "vizmo4510.h"
#include "vizmo_test.h"

namespace {

using test::cell_row;
using test::row;
using test::text;

// Runs f on a fresh line and deletes it afterwards, so that what the object
// held (its UserData value) is given back within the statement.
template <class F>
void on_a_line(F&& f)
{
    // The Mm holds the new line's handle number, which is read back through addr(1), its first
    // element, when the line is deleted.
    const Mm h(vizmo_create_object("line", -1));
    f(h);
    // Writing Kill with a null value deletes the line. By then f has already stored its result in
    // the caller's x.
    vizmo_set_property(*h.addr(1), "Kill", nullptr);
}

TEST(AllocationFailure, GraphicsFunctions)
{
    // Starts from the engine's cleared state. The reset at the end removes the figures, axes and
    // lines built below.
    vizmo::test::reset();
    // Every input is built before the sweep starts, and the statements capture them by value, so
    // building them is part of no swept statement.
    const Mm names = cell_row({text("ab"), text("c")});
    const Mm data = row({1, 2, 3});
    // A 2-by-2 uint8 image whose values reach both ends of the uint8 range, 0 and 255.
    const Mm image = test::bytes(2, 2, {0, 1, 2, 255});
    // One name-value pair followed by a lone "r"; the entry that sets this list reads Color back.
    const Mm list = cell_row({text("LineWidth"), Mm(2.0), text("r")});
    // A 3-by-3 grid rising from 0 at the corners through 1 at the edges to 2 in the centre, so
    // both levels 0.5 and 1.5 cross it, drawn in red.
    const Mm contour_args = cell_row({test::real(3, 3, {0, 1, 0, 1, 2, 1, 0, 1, 0}), row({0.5, 1.5}), text("r")});
    // The figure's handle is kept as a plain double; the line parented to it gives findobj a line
    // to find.
    const double figure = vizmo_create_object("Figure", -1);
    const Mm child(vizmo_create_object("line", -1));
    set(child, text("Parent"), Mm(figure));
    const Mm search = cell_row({text("Type"), text("line")});
    const Mm hot_name = text("hot");
    // A small drawn figure: its frame is the renderer's picture.
    const Mm framed(vizmo_create_object("Figure", -1));
    set(framed, text("Position"), row({0, 0, 40, 30}));
    // A figure, axes and line chain with XData and YData both 1..3, so getframe(framed) has a
    // drawn line to render.
    const Mm framed_axes(vizmo_create_object("Axes", -1));
    set(framed_axes, text("Parent"), framed);
    const Mm framed_line(vizmo_create_object("line", -1));
    set(framed_line, text("Parent"), framed_axes);
    set(framed_line, text("XData"), data);
    set(framed_line, text("YData"), data);
    // A line and a fill from far outside limits [-1 1]: cut with wide integers.
    const Mm far_framed(vizmo_create_object("Figure", -1));
    set(far_framed, text("Position"), row({0, 0, 40, 30}));
    // Both axis limits are fixed to [-1 1], so nearly all of each far line lies outside the box.
    const Mm far_axes(vizmo_create_object("Axes", -1));
    set(far_axes, text("Parent"), far_framed);
    set(far_axes, text("XLim"), row({-1, 1}));
    set(far_axes, text("YLim"), row({-1, 1}));
    // With the YData set below, the points are (-1e20,-1e20), (1e20,1e20) and (1e20,-1e20). The
    // first segment runs diagonally through the origin and so crosses the visible box; the second
    // lies wholly to its right.
    const Mm far_x = row({-1e20, 1e20, 1e20});
    // Makes one line with ChartType plot and one with patch. The loop's Mm only holds the handle,
    // and both objects stay parented to far_axes for the getframe entry.
    for (const char* chart : {"plot", "patch"}) {
        const Mm far_line(vizmo_create_object("line", -1));
        set(far_line, text("ChartType"), text(chart));
        set(far_line, text("Parent"), far_axes);
        set(far_line, text("XData"), far_x);
        set(far_line, text("YData"), row({-1e20, 1e20, -1e20}));
    }
    // Each entry gives a label, the starting value of x and the statement run on x. The statement
    // leaves its result in x, so im2double starts from image while the others start from an empty
    // Mm.
    test::sweep_allocations({
        {"set and get of UserData", Mm(), [=](Mm& x) {
             on_a_line([&](const Mm& h) {
                 set(h, text("UserData"), data);
                 x = get(h, text("UserData"));
             });
         }},
        {"a cell of strings", Mm(), [=](Mm& x) {
             on_a_line([&](const Mm& h) {
                 set(h, text("String"), names);
                 x = get(h, text("String"));
             });
         }},
        {"uint8 image data", Mm(), [=](Mm& x) {
             on_a_line([&](const Mm& h) {
                 set(h, text("CData"), image);
                 x = get(h, text("CData"));
             });
         }},
        {"a property list", Mm(), [=](Mm& x) {
             // set with a cell of name-value items applies them all in one call.
             on_a_line([&](const Mm& h) {
                 set(h, list);
                 x = get(h, text("Color"));
             });
         }},
        {"the listing", Mm(), [=](Mm& x) { on_a_line([&](const Mm& h) { x = get(h); }); }},
        {"im2double", image, [](Mm& x) { x = im2double(x); }},
        {"jet", Mm(), [](Mm& x) { x = jet(Mm(16.0)); }},
        {"hsv", Mm(), [](Mm& x) { x = hsv(Mm(16.0)); }},
        {"bone", Mm(), [](Mm& x) { x = bone(Mm(16.0)); }},
        {"pink", Mm(), [](Mm& x) { x = pink(Mm(16.0)); }},
        {"copper", Mm(), [](Mm& x) { x = copper(Mm(16.0)); }},
        {"contour lines", Mm(), [=](Mm& x) { x = contour_trace(contour_args).cm; }},
        {"contourf drawn", Mm(), [=](Mm& x) {
             Mm h;
             // In this output form contourf writes its first output into x and its second into h.
             contourf(contour_args, i_o, x, h);
             // Closing every figure inside the statement lets the drawn contour objects go before
             // the statement ends.
             figure_close(text("all"));
         }},
        {"contour3 drawn", Mm(), [=](Mm& x) {
             Mm CM;
             // Here x receives contour3's second output, and CM the first.
             contour3(contour_args, i_o, CM, x);
             figure_close(text("all"));
         }},
        {"findobj", Mm(), [=](Mm& x) { x = findobj(search); }},
        {"getframe of a drawn figure", Mm(), [=](Mm& x) { x = getframe(framed); }},
        {"getframe of lines from far outside", Mm(), [=](Mm& x) { x = getframe(far_framed); }},
        {"colormap by name", Mm(), [=](Mm& x) {
             // Sets the current colormap by name; the call with no argument then reads it back.
             colormap(hot_name);
             x = colormap();
         }},
        {"axis limits, each pair checked first", Mm(), [=](Mm& x) {
             // Three ascending limit pairs, (0,1), (-2,2) and (0,3), for x, y and z.
             axis(row({0, 1, -2, 2, 0, 3}));
             x = axis();
         }},
    });
    // Removes what this test drew so that later tests start clear.
    vizmo::test::reset();
}

// The everyday drawing statements; each figure is closed within its
// statement so that what the objects held counts as given back.
TEST(AllocationFailure, Drawing)
{
    vizmo::test::reset();
    // Four points each: the y values, the error sizes and the x positions.
    const Mm y = row({1, 3, 2, 4}), e = row({0.5, 0.25, 0.5, 1}), x = row({1, 2, 4, 8});
    const Mm series = cell_row({x, y, text("r--")}), one_series = cell_row({y});
    // Holds x 1, y 2 and the string. The text entry calls ::text because plain text in this
    // namespace is test::text, from the using declaration.
    const Mm labelled = cell_row({Mm(1.0), Mm(2.0), text("here")});
    const Mm legend_args = cell_row({text("first")}), title_args = cell_row({text("A title")});
    const Mm polygon = cell_row({row({0, 1, 1}), row({0, 0, 1}), text("g")});
    const Mm image_args = cell_row({test::real(2, 2, {1, 2, 3, 4})});
    const Mm limits = row({0, 10, -1, 5});
    // Turns a drawing call into a swept statement that stores the call's result and then closes
    // every figure.
    auto drawn = [](auto draw) {
        return [=](Mm& out) {
            out = draw();
            figure_close(text("all"));
        };
    };
    test::sweep_allocations({
        {"errorbar", Mm(), drawn([=] { return errorbar(y, e); })},
        {"errorbar with x", Mm(), drawn([=] { return errorbar(x, y, e, e); })},
        {"plot", Mm(), drawn([=] { return plot(series); })},
        {"plot of one series", Mm(), drawn([=] { return plot(one_series); })},
        {"bar", Mm(), drawn([=] { return bar(y); })},
        {"stem", Mm(), drawn([=] { return stem(one_series); })},
        {"text", Mm(), drawn([=] { return ::text(labelled); })},
        {"legend", Mm(), drawn([=] {
             // legend needs a plotted series to label, so one is drawn first.
             plot(one_series);
             return legend(legend_args);
         })},
        {"title", Mm(), drawn([=] { return title(title_args); })},
        {"axis", Mm(), drawn([=] {
             plot(one_series);
             // Sets fixed limits, which the returned axis() then reads back.
             axis(limits);
             return axis();
         })},
        {"fill", Mm(), drawn([=] { return fill(polygon); })},
        {"imagesc", Mm(), drawn([=] { return imagesc(image_args); })},
        {"subplot", Mm(), drawn([=] { return subplot(Mm(2.0), Mm(2.0), Mm(3.0)); })},
    });
    vizmo::test::reset();
}

// The surface charts record their call for shading; the records are let go
// within each statement so that what they held counts as given back.
struct forget_surface_records {
    // The destructor runs however the statement ends, by return or by a thrown allocation failure,
    // so the three global records are emptied each time.
    ~forget_surface_records()
    {
        last_surface_chart.args = Mm();
        last_surface_chart.view = Mm();
        last_pcolor_args = Mm();
    }
};

TEST(AllocationFailure, SurfaceCharts)
{
    vizmo::test::reset();
    // The last element is NaN, so each chart meets a missing value.
    const Mm Z = test::real(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, NAN});
    const Mm z_only = cell_row({Z});
    // x, y and Z, followed by a Tag name-value pair.
    const Mm xyz = cell_row({row({1, 2, 3}), row({1, 2, 3}), Z, text("Tag"), text("s")});
    const Mm with_count = cell_row({Z, Mm(4.0)});
    test::sweep_allocations({
        {"mesh", Mm(), [=](Mm& x) {
             // Declared first, so it is destroyed after mesh has returned and its result is in x.
             forget_surface_records guard;
             x = mesh(z_only);
         }},
        {"surf of x, y, z", Mm(), [=](Mm& x) {
             forget_surface_records guard;
             x = surf(xyz);
         }},
        {"meshc", Mm(), [=](Mm& x) {
             forget_surface_records guard;
             x = meshc(with_count);
         }},
        {"pcolor", Mm(), [=](Mm& x) {
             forget_surface_records guard;
             x = pcolor(z_only);
         }},
        {"pcolor, interpolated", Mm(), [=](Mm& x) {
             forget_surface_records guard;
             // interp_shading is a global flag, switched on for this call alone.
             interp_shading = 1;
             x = pcolor(z_only);
             interp_shading = 0;
         }},
    });
    // Cleared again here because a failed pcolor call skips the clear inside the statement.
    interp_shading = 0;
    vizmo::test::reset();
}

} // namespace
