// Image objects: im2double brings image data into the one numeric form the
// engine is given (1-based indices, or components in [0, 1]).
#include "graphics/properties.hpp"
#include "graphics/property_names.hpp"
#include "velkor/array.h"
#include "velkor/engine.h"
#include "velkor/graphics.h"
#include "velkor/host.h"
#include "velkor/io.h"
#include "velkor/list.h"
#include "velkor/report.h"

#include <cmath>

// uint8 non-text images become doubles. A 2-D array holds indices shifted to 1-based (0→1,
// 255→256); a 3-D array holds components scaled to [0, 1] (255→1, 51→0.2). Doubles pass through
// unchanged.
Mm im2double(const Mm& a)
{
    if (a.gettype() == qv_uint8 && !a.isstr()) {
        const int nd = a.getndims();
        if (nd != 2 && nd != 3) {
            error("uint8 images suppoort (1) NxMx3 of 0..255 or (2) NxM of 0..255");
            return Mm(0.0);
        }
        // A double array of the same dimensions receives the converted values.
        Mm r(0, 0, 0, nd, a.getdims(), qv_double);
        if (r.size() != a.size())
            return r;  // refused storage, already reported
        const unsigned char* in = a.getpr(static_cast<unsigned char*>(nullptr));
        double* out = r.addr();
        const int n = r.size();
        if (nd == 3) {
            for (int k = 0; k < n; ++k)
                out[k] = in[k] / 255.0;
        } else {
            for (int k = 0; k < n; ++k)
                out[k] = in[k] + 1.0;
        }
        return r;
    }
    if (a.gettype() == qv_double && !a.isstr())
        return a;
    error("im* can get only uint8 or double matrices");
    return Mm(0.0);
}

Mm im2double(const Mm& a, const Mm&) { return im2double(a); }

// Fails when lo > hi or either is NaN. The empty scan in imagesc leaves lo=inf and hi=-inf, so no
// limits are written.
bool colour_limits(double& lo, double& hi)
{
    if (!(lo <= hi))
        return false;
    if (lo == hi) {
        // Equal limits are widened: 5,5 becomes 4,6. Where subtracting 1 no longer changes lo, an
        // eighth of |lo| is used instead: 1e20 gives 8.75e19 to 1.125e20.
        const double d = lo - 1 == lo ? std::fabs(lo) / 8 : 1;
        lo -= d;
        hi += d;
    }
    return true;
}

namespace {

Mm number(double v) { return Mm(v); }

Mm row(std::initializer_list<double> values)
{
    // The row is returned unfilled if storage was refused.
    Mm r(0, 0, 0, 1, static_cast<int>(values.size()), qv_double);
    if (r.size() == static_cast<int>(values.size())) {
        double* p = r.addr();
        for (double v : values)
            *p++ = v;
    }
    return r;
}

// A coordinate vector as plain doubles.
Mm coordinates(const Mm& v) { return v.gettype() == qv_double && !v.isstr() ? full(v) : mdouble(full(real(v))); }

struct span {
    double lo, hi, first, last;
};

// Smallest, largest, first and last element (NaN throughout for none).
span span_of(const Mm& v)
{
    const int n = v.size();
    if (n == 0 || v.gettype() != qv_double)
        return {NAN, NAN, NAN, NAN};
    const double* p = v.addr();
    // first and last keep storage order; lo and hi are scanned over every element.
    span s{p[0], p[0], p[0], p[n - 1]};
    for (int k = 1; k < n; ++k) {
        s.lo = p[k] < s.lo ? p[k] : s.lo;
        s.hi = p[k] > s.hi ? p[k] : s.hi;
    }
    return s;
}

Mm count_row(int n) { return colon(1.0, static_cast<double>(n)); }

} // namespace

Mm image() { return image(cell(number(0))); }

Mm image(const Mm& args)
{
    const int n = count_data_args(args);
    Mm X, Y, CD;
    // With no data arguments, CD stays empty and the pairs start at 1.
    int start = 1;
    if (n == 1) {
        CD = args.mr(1);
        start = 2;
    } else if (n == 2) {
        error(TM("image should have at least one parameter"));
        return number(-1);
    } else if (n >= 3) {
        X = coordinates(args.mr(1));
        Y = coordinates(args.mr(2));
        CD = args.mr(3);
        start = n + 1;
    }
    // "None" stands for no Parent given. Then newplot prepares the current axes; a given Parent is
    // made current through axes().
    const Mm p = findpropvalue(pn_Parent, TM("None"), args, start);
    const Mm r = strcmpi(p, TM("None"));
    const bool none = r.size() == 1 && r.gettype() == qv_double && *r.addr(1) != 0;
    const Mm h = none ? newplot() : axes(Mm(CL(p)));
    set(h, pn_NextPlot, pv_replace);
    if (X.size() == 0) {
        // The default coordinates are cell edges: a 3x4 CD gives X = 1..5 and Y = 1..4.
        X = count_row(CD.cols() + 1);
        Y = count_row(CD.rows() + 1);
    }
    const span x = span_of(X), y = span_of(Y);
    if (X.size() > 1)
        set(h, Mm((CL(pn_XLim), row({x.lo, x.hi}))));
    // YLim is written high first, the reverse of XLim.
    if (Y.size() > 1)
        set(h, Mm((CL(pn_YLim), row({y.hi, y.lo}))));
    set(h, pn_IMLim, row({x.lo, x.hi, y.lo, y.hi}));
    if (CD.size() > 0) {
        Mm data = im2double(CD);
        // Coordinates that run downwards flip the data: Y from 4 to 1 makes the data flipud.
        if (y.first > y.last)
            data = flipud(data);
        if (x.first > x.last)
            data = fliplr(data);
        set(h, pn_CData, data);
    }
    // The image is its axes: a Parent pair named that axes, already
    // chosen above, and leaves it in its figure.
    Mm pairs = args;
    // k stops before the last element, so k + 1 is always in range. Each Parent value becomes the
    // axes' own parent.
    for (int k = start; k < pairs.size(); ++k) {
        const Mm same = strcmpi(pairs.mr(k), pn_Parent);
        if (same.size() == 1 && same.gettype() == qv_double && *same.addr(1) != 0)
            pairs.mr(k + 1) = get(h, pn_Parent);
    }
    set_props_from(h, pairs, start);
    set(h, Mm((CL(pn_CreateFcn), get(number(0), TM("DefaultImageCreateFcn")))));
    set(h, Mm((CL(pn_DeleteFcn), get(number(0), TM("DefaultImageDeleteFcn")))));
    run_callback_hook(get(h, pn_CreateFcn));
    return h;
}

Mm imagesc() { return imagesc(cell(number(0))); }

Mm imagesc(const Mm& args)
{
    // Every argument counts here, not only the data arguments.
    const int k = args.size();
    if (k == 0) {
        error("imagesc: at least one parameter is required");
        return number(-1);
    }
    Mm X, Y, CD, L;
    if (k <= 2) {
        CD = im2double(args.mr(1));
        // Two arguments give no coordinates: the one-argument defaults keep
        // the limits defined.
        X = count_row(CD.cols());
        Y = count_row(CD.rows());
        if (k == 2)
            L = args.mr(2);
    } else {
        X = coordinates(args.mr(1));
        Y = coordinates(args.mr(2));
        CD = im2double(args.mr(3));
        if (k >= 4)
            L = args.mr(4);
    }
    // Limits are computed only for one or three arguments with no L; NaN and infinities are
    // skipped. For example, [2 5 NaN] gives [2 5].
    if (L.size() == 0 && k != 2 && k < 4) {
        double lo = INFINITY, hi = -INFINITY;
        if (CD.gettype() == qv_double) {
            const double* p = CD.addr();
            for (int i = 0, n = CD.size(); i < n; ++i) {
                if (!std::isfinite(p[i]))
                    continue;
                lo = lo > p[i] ? p[i] : lo;
                hi = hi < p[i] ? p[i] : hi;
            }
        }
        // With no finite value there are no limits to write.
        if (colour_limits(lo, hi))
            L = row({lo, hi});
    }
    // The image is built with no Parent, so it lands on the current axes through newplot.
    const Mm h = image(cell(number(0)));
    const span x = span_of(X), y = span_of(Y);
    set(h, pn_CDataMapping, TM("scaled"));
    if (L.size() > 0)
        set(h, pn_CLim, L);
    set(h, pn_CData, CD);
    // The coordinates name the cells' centres: the limits reach half a cell
    // beyond them, so the edge rows and columns show whole.
    const double dx = CD.cols() > 1 ? (x.hi - x.lo) / (CD.cols() - 1) : 1;
    const double dy = CD.rows() > 1 ? (y.hi - y.lo) / (CD.rows() - 1) : 1;
    set(h, Mm((CL(pn_XLim), row({x.lo - dx / 2, x.hi + dx / 2}))));
    set(h, Mm((CL(pn_YLim), row({y.hi + dy / 2, y.lo - dy / 2}))));
    set(h, pn_IMLim, row({x.lo, x.hi, y.lo, y.hi}));
    return h;
}
