// Figures and the current figure: opening, selecting, clearing, capturing
// and closing figures, the host hand-over of the application handles, and
// the callback steps every object constructor ends with.
#include "graphics/figures.hpp"
#include "graphics/properties.hpp"
#include "graphics/property_names.hpp"
#include "velkor/array.h"
#include "velkor/checks.h"
#include "velkor/graphics.h"
#include "velkor/gui.h"
#include "velkor/io.h"
#include "velkor/list.h"
#include "velkor/report.h"
#include "vizmo4510.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

Mm number(double v) { return Mm(v); }

bool hosted() { return hosted_axes.size() > 0; }

// A text value's characters.
std::string text_of(const Mm& s)
{
    std::string out;
    for (int k = 1, n = s.size(); k <= n && s.gettype() == qv_double; ++k)
        out.push_back(static_cast<char>(*s.addr(k)));
    return out;
}

void kill(double h) { set(number(h), pn_Kill, number(0)); }

// strcmpi's verdict on one pair of values.
bool same_text(const Mm& a, const Mm& b)
{
    const Mm r = strcmpi(a, b);
    return r.size() == 1 && r.gettype() == qv_double && *r.addr(1) != 0;
}

double first_of(const Mm& v) { return v.size() > 0 && v.gettype() == qv_double ? *v.addr(1) : -1; }

// A call's argument list: a cell stays as it is, any other value is the
// list's one element.
Mm as_list(const Mm& a) { return iscell(a) ? a : Mm(CL(a)); }

Mm row4(double a, double b, double c, double d)
{
    Mm r(0, 0, 0, 1, 4, qv_double);
    if (r.size() == 4) {
        double* p = r.addr();
        p[0] = a, p[1] = b, p[2] = c, p[3] = d;
    }
    return r;
}

} // namespace

void run_default_callbacks(const Mm& h, const char* kind)
{
    const std::string create = std::string("Default") + kind + "CreateFcn";
    const std::string remove = std::string("Default") + kind + "DeleteFcn";
    set(h, Mm((CL(pn_CreateFcn), get(number(0), TM(create.c_str())))));
    set(h, Mm((CL(pn_DeleteFcn), get(number(0), TM(remove.c_str())))));
    run_callback_hook(get(h, pn_CreateFcn));
}

void build_or_discard(const Mm& handles, const std::function<void()>& build)
{
    try {
        build();
    } catch (...) {
        for (int k = 1, n = handles.gettype() == qv_double ? handles.size() : 0; k <= n; ++k)
            if (const double h = *handles.addr(k); h != 0 && vizmo_is_handle(h))
                vizmo_set_property(h, "Kill", nullptr);
        throw;
    }
}

Mm open_figure(double n)
{
    // Figure numbers are truncated toward zero: 2.7 gives figure 2, and -1 stays -1.
    const int number_of_figure = static_cast<int>(std::trunc(n));
    // For a live handle only "Show" 1 is written, so the figure's children and properties are kept
    // as they are.
    if (vizmo_is_handle(n)) {
        const Mm h(vizmo_create_object("Figure", number_of_figure));
        set(h, pn_Show, number(1));
        return h;
    }
    const double made = vizmo_create_object("Figure", number_of_figure);
    const Mm h(made);
    // The engine refused the figure: the negative handle goes back with nothing written to it.
    if (made < 0)
        return h;
    set(h, pn_Parent, number(0));
    set(h, pn_FigureIndex, h);
    set(h, pn_Visible, pv_on);
    set(h, pn_Show, number(0));
    // clf works on gcf(), not on h, so this reset wipes and recolours whichever figure the engine
    // reports as current.
    clf(pv_reset);
    return h;
}

Mm figure() { return figure(cell(Mm(0.0))); }

Mm figure(const Mm& args)
{
    // One data argument is a figure number to select or open; any other count opens the next free
    // figure.
    if (count_data_args(args) == 1) {
        const Mm& first = args.mr(1);
        // uint8 numbers are read through getpr; any other type is read as a double.
        const double n = first.gettype() == qv_uint8 ? *first.getpr(static_cast<unsigned char*>(nullptr), 1)
                                                     : *first.addr(1);
        // The comparison also fails for NaN and for infinities, so figure(NaN) and figure(1e10)
        // are both refused.
        if (!(std::fabs(n) < INT_MAX)) {
            error("figure(n): n must be a finite figure number");
            return x_M;
        }
        const Mm h = open_figure(n);
        // Property pairs start after the number.
        set_props_from(h, args, 2);
        set(number(0), pn_NeedShow, h);
        return h;
    }
    const Mm h = open_figure(-1);
    set(number(0), pn_NeedShow, h);
    set(h, pn_Units, pv_pixels);
    set(h, pn_Position, get(number(0), pn_DefaultFigurePosition));
    set_props_from(h, args, 1);
    // Only a newly opened figure runs the default callbacks; figure(n) does not.
    run_default_callbacks(h, "Figure");
    return h;
}

// With empty text and nothing after the whitespace trim, the current figure is closed.
Mm figure_close() { return figure_close(TM("")); }

Mm figure_close(const Mm& p, const Mm&) { return figure_close(p); }

Mm figure_close(const Mm& p)
{
    // Only the first three characters are checked, in any case: " ALL" and "allx" both close every
    // figure.
    if (p.isstr()) {
        std::string s = text_of(p);
        std::size_t at = 0;
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at])))
            ++at;
        s = s.substr(at);
        const std::string head = s.substr(0, 3);
        if (head.size() == 3 && std::tolower(static_cast<unsigned char>(head[0])) == 'a' &&
            std::tolower(static_cast<unsigned char>(head[1])) == 'l' &&
            std::tolower(static_cast<unsigned char>(head[2])) == 'l') {
            // A figure whose DeleteFcn opens it again would keep this going.
            for (double current = vizmo_current_figure(); current > 0;) {
                kill(current);
                const double next = vizmo_current_figure();
                if (next == current)
                    break;
                current = next;
            }
            return x_M;
        }
        if (!s.empty()) {
            // Other text is read as numbers: "1 3" deletes figures 1 and 3. An empty result, a
            // non-numeric result or any value <= 0 is refused, and nothing is deleted.
            const Mm handles = str2num(TM(s.c_str()));
            bool positive = handles.size() > 0 && handles.gettype() == qv_double;
            for (int k = 1; positive && k <= handles.size(); ++k)
                positive = *handles.addr(k) > 0;
            if (!positive) {
                error("close(p) - valid options are fignum, 'all'");
                return x_M;
            }
            for (int k = 1; k <= handles.size(); ++k)
                kill(*handles.addr(k));
            return x_M;
        }
        kill(vizmo_current_figure());
        return x_M;
    }
    // The number path takes one double or uint8 value and writes Kill to it without checking that
    // it is a handle.
    if (p.size() != 1 || (p.gettype() != qv_double && p.gettype() != qv_uint8)) {
        error("figure_close(i) must be a number");
        return x_M;
    }
    set(p, pn_Kill, number(0));
    return x_M;
}

Mm dialog() { return dialog(cell(Mm(0.0))); }

Mm dialog(const Mm& args)
{
    // A dialog is a new figure with menu bar, number title and resizing switched off; the caller's
    // pairs come afterwards and may turn them back on.
    const Mm h = figure();
    set(h, pn_MenuBar, pv_off);
    set(h, pn_NumberTitle, pv_off);
    set(h, pn_Resize, pv_off);
    set_props_from(h, args, 1);
    return h;
}

namespace {

// gcf's work without the result value: the current figure, made when there
// is none, announced to the root. gcf and gca run on every plotting call, so
// the one number goes to the engine directly rather than through set.
double current_figure()
{
    // A figure is created only when the engine reports none.
    if (vizmo_current_figure() < 0)
        figure();
    double shown = vizmo_current_figure();
    // value points at the local shown, so the engine reads it during this call.
    const miniM value{2, {1, 1, 1, 1}, 0, &shown};
    vizmo_set_property(0, "NeedShow", &value);
    return vizmo_current_figure();
}

} // namespace

Mm gcf()
{
    // In hosted mode there is no figure: the root handle 0 stands for it.
    if (hosted())
        return number(0);
    return number(current_figure());
}

Mm drawnow()
{
    // Redraws only when a figure exists; unlike gcf, this never creates one.
    if (vizmo_current_figure() > 0)
        vizmo_redraw();
    return x_M;
}

Mm refresh(const Mm& h)
{
    set(h, pn_Refresh, number(1));
    vizmo_redraw();
    return x_M;
}

Mm refresh() { return refresh(gcf()); }

// shg goes through gcf, so it opens a figure when there is none.
Mm shg() { return refresh(gcf()); }

Mm clf()
{
    // CurrentAxes -1 marks "no axes": the next gca sees the negative value and creates a fresh
    // axes.
    vizmo_set_rotate3d_axes(0);
    const Mm f = gcf();
    set(f, pn_KillChilds, number(0));
    set(f, pn_CurrentAxes, number(-1));
    set(f, pn_DefaultAxesPosition, row4(0, 0, 1, 1));
    return gcf();
}

Mm clf(const Mm& opt)
{
    clf();
    // The colour map and colours are restored only when opt matches "reset" in any case; any other
    // option is only a plain clf.
    const Mm r = strcmpi(opt, pv_reset);
    if (r.size() == 1 && r.gettype() == qv_double && *r.addr(1) != 0) {
        const Mm f = gcf();
        set(f, pn_ColorMap, jet());
        set_given(f, pn_Color, get(number(0), pn_DefaultFigureColor));
        set_given(f, pn_DefaultAxesColor, get(number(0), pn_DefaultAxesColor));
    }
    return gcf();
}

Mm clg()
{
    clf();
    return x_M;
}

Mm capture(const Mm& h, i_o_t, Mm& X, Mm& map)
{
    // drawnow runs first, so the capture holds the current drawing.
    drawnow();
    X = get(h, "Capture");  // not among the constants: made at the call
    map = get(h, pn_ColorMap);
    return X;
}

Mm capture(const Mm& h)
{
    Mm X, map;
    // The colour map is read but dropped.
    return capture(h, i_o, X, map);
}

Mm capture() { return capture(gcf()); }

Mm capture(i_o_t, Mm& X, Mm& map) { return capture(gcf(), i_o, X, map); }

namespace {

// An axes is captured through its figure.
Mm frame_owner(const Mm& h)
{
    // Only a type reading "axes" is sent to its parent; any other handle is captured as it is.
    const Mm type = get(h, pn_Type);
    if (text_of(type) == "axes")
        return get(h, pn_Parent);
    return h;
}

} // namespace

Mm getframe(const Mm& h, i_o_t, Mm& X, Mm& map) { return capture(frame_owner(h), i_o, X, map); }

Mm getframe(const Mm& h) { return capture(frame_owner(h)); }

Mm getframe() { return capture(gcf()); }

Mm getframe(i_o_t, Mm& X, Mm& map) { return capture(gcf(), i_o, X, map); }

Mm setapplicationhandle(void* handle)
{
    vizmo_set_application_handle(handle);
    return x_M;
}

Mm setapplicationkeyhandle(void* handle)
{
    vizmo_set_application_key_handle(handle);
    return x_M;
}

Mm vizmocrash()
{
    vizmo_create_object(nullptr, -1);
    return x_M;
}

// Hosted mode uses one axes hanging from the root with no figure. The window pointer is stored as
// a number in "WinParent".
Mm winaxes(void* window)
{
    vizmo_set_hosted_mode(1);
    hosted_axes = Mm(vizmo_create_object("Axes", -1));
    set(number(0), pn_ColorMap, jet());
    set(hosted_axes, pn_Parent, number(0));
    // The whole pointer: a 32-bit cut would lose the upper half of a 64-bit
    // address.
    set(hosted_axes, TM("WinParent"), number(static_cast<double>(reinterpret_cast<std::intptr_t>(window))));
    set(hosted_axes, pn_NextPlot, pv_replace);
    set(hosted_axes, pn_Clear, number(0));
    set(hosted_axes, pn_Refresh, number(1));
    return hosted_axes;
}

Mm vbaxes(const Mm& window)
{
    // Such hosts pass a 32-bit window number: read as one, then widened.
    const double first = window.size() > 0 && window.gettype() == qv_double ? *window.addr(1) : 0;
    // NaN, infinities and values outside the int32 range become 0, so 3e9 gives a null window; a
    // negative number is sign-extended when widened.
    const std::int32_t w = std::isfinite(first) && std::fabs(first) < 2147483648.0 ? static_cast<std::int32_t>(first) : 0;
    return winaxes(reinterpret_cast<void*>(static_cast<std::intptr_t>(w)));
}

// ---- axes and the current axes ----

namespace {

// The current axes' handle, or -1, without creating a figure or an axes.
double current_axes()
{
    // Hosted mode answers with the hosted axes, and a missing figure answers -1; neither path
    // creates anything.
    if (hosted())
        return first_of(hosted_axes);
    if (vizmo_current_figure() <= 0)
        return -1;
    return first_of(get(number(vizmo_current_figure()), pn_CurrentAxes));
}

} // namespace

Mm gca()
{
    if (hosted())
        return hosted_axes;
    // A lone number is read straight from the engine; anything else goes
    // through get.
    const auto lone_number = [](const miniM* m) {
        // A product of 1 over the four dims means exactly one element.
        return m && !m->isString && m->data && m->dims[0] * m->dims[1] * m->dims[2] * m->dims[3] == 1;
    };
    // current_figure creates a figure when there is none.
    double f = current_figure();
    const miniM* now = vizmo_get_property(f, "CurrentAxes");
    // Fast path: a non-negative lone number is the current axes.
    if (lone_number(now) && now->data[0] >= 0)
        return number(now->data[0]);
    // A missing or negative CurrentAxes (clf leaves -1) makes a new axes. The current figure is
    // then read again before CurrentAxes is looked up.
    if (!now || !now->data || now->data[0] < 0) {
        axes();
        f = current_figure();
    }
    const miniM* result = vizmo_get_property(f, "CurrentAxes");
    // A value that is not a lone number goes through get instead of the raw engine value.
    return lone_number(result) ? number(result->data[0]) : get(number(f), pn_CurrentAxes);
}

Mm axes() { return axes(cell(Mm(0.0))); }

Mm axes(const Mm& args)
{
    const int k = count_data_args(args);
    if (k == 1) {
        const Mm h = args.mr(1);
        // Only the first element of the argument is checked. An invalid handle is reported and
        // returned unchanged, and no axes is made current.
        if (!vizmo_is_handle(first_of(h))) {
            error("axes(h): h is not a valid handle");
            return h;
        }
        set(gcf(), pn_CurrentAxes, h);
        // In hosted mode the selected axes also replaces the hosted axes.
        if (hosted())
            hosted_axes = h;
        return h;
    }
    // Pairs are searched after the data arguments; an empty text result means no Parent was given,
    // and gcf() is used.
    Mm parent = findpropvalue(pn_Parent, pv_empty_text, args, k + 1);
    parent = number(first_of(same_text(parent, pv_empty_text) ? gcf() : parent));
    Mm units = findpropvalue(pn_Units, pv_normalized, args, k + 1);
    Mm pos = findpropvalue(pn_Position, pv_empty_text, args, k + 1);
    // Without a Position the parent's DefaultAxesPosition is used in normalized units, whatever
    // Units was given.
    if (same_text(pos, pv_empty_text)) {
        pos = get(parent, pn_DefaultAxesPosition);
        units = pv_normalized;
    }
    const Mm h(vizmo_create_object("Axes", -1));
    Mm figure, current;
    try {
        // Any error while building deletes h (build_or_discard) and is rethrown to the catch
        // below.
        build_or_discard(h, [&] {
            set(h, pn_Parent, parent);
            set(h, pn_Refresh, number(0));
            set(h, pn_Units, units);
            set(h, pn_Position, pos);
            set(h, pn_NextPlot, pv_replace);
            figure = gcf();
            // The previous current axes is saved before h replaces it, so a failure can give it
            // back.
            current = get(figure, pn_CurrentAxes);
            set(figure, pn_CurrentAxes, h);
            // cla(reset) acts on gca(), which is h after the write above.
            cla(pv_reset);
            set_given(h, pn_Color, get(parent, pn_DefaultAxesColor));
            // The caller's pairs come last, so they override the defaults written here.
            set_props_from(h, args, k + 1);
        });
    } catch (...) {
        // The axes that was current stays current.
        if (vizmo_is_handle(first_of(current)))
            set(figure, pn_CurrentAxes, current);
        throw;
    }
    // Default callbacks run only once the build has succeeded.
    run_default_callbacks(h, "Axes");
    return h;
}

Mm axis(const Mm& a, const Mm& b)
{
    // Each argument is its own axes call: a handle selects that axes, a cell is read as an
    // argument list. The last one wins as current.
    axes(as_list(a));
    axes(as_list(b));
    return x_M;
}

Mm axis(const Mm& a, const Mm& b, const Mm& c)
{
    axes(as_list(a));
    axes(as_list(b));
    axes(as_list(c));
    return x_M;
}

Mm axesposition(const Mm& a, const Mm& b, const Mm& c, const Mm& d)
{
    // Every argument must be a non-empty, non-text double; only its first element is used. For
    // example, axesposition(0.1,0.1,0.8,0.8) writes [0.1 0.1 0.8 0.8] to gca.
    for (const Mm* v : {&a, &b, &c, &d}) {
        if (v->size() < 1 || v->gettype() != qv_double || v->isstr()) {
            error("axesposition(a,b,c,d): a, b, c, d must be numbers");
            return x_M;
        }
    }
    set(gca(), pn_RealPosition, row4(*a.addr(1), *b.addr(1), *c.addr(1), *d.addr(1)));
    return x_M;
}

Mm cla()
{
    if (!hosted())
        set(gca(), pn_Refresh, number(0));
    // The label and title handles are emptied first, then the label functions write empty text.
    for (const Mm* label : {&pn_XLabel, &pn_YLabel, &pn_ZLabel, &pn_Title})
        set(gca(), Mm((CL(*label), Mm())));
    set(gca(), pn_KillChilds, number(0));
    set(gca(), pn_Clear, number(1));
    const Mm blank(CL(pv_empty_text));
    xlabel(blank);
    ylabel(blank);
    zlabel(blank);
    title(blank);
    return gca();
}

// The argument's value is ignored: any argument means reset. Reset 1 is written before the plain
// clear, and grid off and a 2-D view come after it.
Mm cla(const Mm&)
{
    set(gca(), Mm((CL(pn_Reset), number(1))));
    cla();
    vizmo_set_surface_axes(0);
    grid(pv_off);
    view(number(2));
    return gca();
}

Mm newplot()
{
    if (hosted())
        return hosted_axes;
    // "replacechildren" removes only the series, "replace" resets the whole axes, and any other
    // value such as "add" leaves the axes untouched.
    const Mm next = get(gca(), pn_NextPlot);
    if (same_text(next, pv_replacechildren))
        set(gca(), TM("KillSerieses"), number(1));
    else if (same_text(next, pv_replace))
        cla(pv_reset);
    return gca();
}

Mm reset(const Mm& h)
{
    const std::string type = text_of(get(h, pn_Type));
    // Axes and figures are made current through their own constructors and then cleared; any other
    // object only has its children deleted.
    if (type == "axes") {
        axes(Mm(CL(h)));
        cla();
    } else if (type == "figure") {
        figure(Mm(CL(h)));
        clf();
    } else {
        set(h, pn_KillChilds, number(0));
        set(h, pn_Clear, number(0));
    }
    return x_M;
}

Mm create_object_sequence(const object_kind& kind, const Mm& args,
                          const std::function<void(const Mm& h, const Mm& parent)>& data)
{
    const int k = count_data_args(args);
    Mm parent = findpropvalue(pn_Parent, pv_empty_text, args, k + 1);
    bool current = true;
    // No Parent: controls go to gcf(), other objects go to gca(). Either may create the object,
    // which then counts as current.
    if (same_text(parent, pv_empty_text)) {
        parent = kind.figure_parent ? gcf() : gca();
    } else {
        parent = number(first_of(parent));
        // An explicit parent is current only when its first element equals current_axes(), which
        // creates nothing.
        current = first_of(parent) == current_axes();
    }
    if (kind.refresh_parent)
        set(parent, pn_Refresh, number(0));
    Mm saved;
    if (kind.hold_next_plot) {
        // The saved NextPlot is put back on both success and failure.
        saved = get(parent, pn_NextPlot);
        set(parent, pn_NextPlot, pv_add);
        // An explicit other parent is already at "add": only the current
        // axes may be prepared (or cleared) for the new object.
        if (current)
            newplot();
    }
    const Mm h(vizmo_create_object(kind.type_name, -1));
    try {
        build_or_discard(h, [&] {
            set(h, pn_ChartType, TM(kind.chart_type));
            set(h, pn_Parent, parent);
            if (data)
                data(h, parent);
            if (kind.apply_pairs)
                set_props_from(h, args, k + 1);
        });
    } catch (...) {
        // The parent goes back to the plot it held.
        if (kind.hold_next_plot && vizmo_is_handle(first_of(parent)))
            set(parent, pn_NextPlot, saved);
        throw;
    }
    const std::string create = std::string("Default") + kind.callbacks + "CreateFcn";
    const std::string remove = std::string("Default") + kind.callbacks + "DeleteFcn";
    set(h, Mm((CL(pn_CreateFcn), get(number(0), TM(create.c_str())))));
    set(h, Mm((CL(pn_DeleteFcn), get(number(0), TM(remove.c_str())))));
    if (kind.run_create)
        run_callback_hook(get(h, pn_CreateFcn));
    // Back on the axes it was saved from, whatever became current meanwhile.
    if (kind.hold_next_plot)
        set(parent, pn_NextPlot, saved);
    return h;
}
