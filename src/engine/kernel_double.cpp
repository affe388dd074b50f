// Element work of the operation engine for double values, real or complex:
// by operation code, one tight loop per combination of operand kinds and
// scalar expansion, and the reductions walked vector by vector.
#include "engine/kernels.hpp"
#include "engine/loops.hpp"
#include "engine/scalar_complex.hpp"
#include "engine/scalar_real.hpp"
#include "engine/higher_functions.hpp"
#include "velkor/engine.h"
#include "velkor/report.h"
#include "velkor/value.h"

#include <cmath>
#include <cstring>

using loops::functor;

namespace {

using loops::expansion;
using std::size_t;

// Points at an operand's real and imaginary arrays so that the kernels can test once whether the
// imaginary part exists.
struct parts {
    const double* re;
    const double* im;  // null for a real operand
};

// Reads both arrays straight from the value; for a real value addi() gives null, which the
// branches below test for.
inline parts parts_of(const Mm& x) { return {x.addr(), x.addi()}; }

// Accepts a null pointer or a zero count and does nothing, so callers can pass a real result's
// missing imaginary array without testing it first.
inline void zero_fill(double* p, size_t n)
{
    if (p && n)
        std::memset(p, 0, n * sizeof(double));
}

// ---- two-operand arithmetic: complex in, complex out ----
//
// Each operation spells out its four cases, so a real operand contributes
// no imaginary zero to the arithmetic (ai + 0 would turn -0 into +0, and
// Inf * 0 would make NaN where the real formula gives a number).

struct plus_op {
    // Each operation struct has four cases: rr for two reals, cr for complex a and real b, rc for
    // real a and complex b, and cc for two complex operands.
    static double rr(double a, double b) { return a + b; }
    static void cr(double ar, double ai, double br, double& r, double& i) { r = ar + br, i = ai; }
    static void rc(double ar, double br, double bi, double& r, double& i) { r = ar + br, i = bi; }
    static void cc(double ar, double ai, double br, double bi, double& r, double& i) { r = ar + br, i = ai + bi; }
};

struct minus_op {
    static double rr(double a, double b) { return a - b; }
    static void cr(double ar, double ai, double br, double& r, double& i) { r = ar - br, i = ai; }
    // Subtracting a complex b from a real a negates b's imaginary part: 3 - (1 + 2i) gives 2 - 2i.
    static void rc(double ar, double br, double bi, double& r, double& i) { r = ar - br, i = -bi; }
    static void cc(double ar, double ai, double br, double bi, double& r, double& i) { r = ar - br, i = ai - bi; }
};

struct times_op {
    static double rr(double a, double b) { return a * b; }
    // Complex times real scales both parts by br and does not run the full product formula, so no
    // zero imaginary term is added in.
    static void cr(double ar, double ai, double br, double& r, double& i) { r = ar * br, i = ai * br; }
    static void rc(double ar, double br, double bi, double& r, double& i) { r = ar * br, i = ar * bi; }
    static void cc(double ar, double ai, double br, double bi, double& r, double& i)
    {
        // The full complex product: (1 + 2i)(3 + 4i) gives 3 - 8 = -5 for the real part and 6 + 4
        // = 10 for the imaginary part.
        r = ar * br - ai * bi;
        i = ai * br + ar * bi;
    }
};

struct rdivide_op {
    static double rr(double a, double b) { return a / b; }
    static void cr(double ar, double ai, double br, double& r, double& i) { r = ar / br, i = ai / br; }
    // A complex divisor needs the full quotient, so the real dividend goes to complex_div with an
    // explicit imaginary part of 0.
    static void rc(double ar, double br, double bi, double& r, double& i) { complex_div(ar, 0.0, br, bi, r, i); }
    static void cc(double ar, double ai, double br, double bi, double& r, double& i) { complex_div(ar, ai, br, bi, r, i); }
};

struct ldivide_op {
    // Left division divides the second operand by the first: a = 2, b = 6 gives 3.
    static double rr(double a, double b) { return b / a; }
    // When only a (the divisor here) is complex, the real b becomes the dividend with imaginary
    // part 0.
    static void cr(double ar, double ai, double br, double& r, double& i) { complex_div(br, 0.0, ar, ai, r, i); }
    static void rc(double ar, double br, double bi, double& r, double& i) { r = br / ar, i = bi / ar; }
    static void cc(double ar, double ai, double br, double bi, double& r, double& i) { complex_div(br, bi, ar, ai, r, i); }
};

struct power_op {
    static double rr(double a, double b) { return power_real(a, b); }
    static void cr(double ar, double ai, double br, double& r, double& i) { complex_pow(ar, ai, br, 0.0, r, i); }
    static void rc(double ar, double br, double bi, double& r, double& i) { complex_pow(ar, 0.0, br, bi, r, i); }
    static void cc(double ar, double ai, double br, double bi, double& r, double& i) { complex_pow(ar, ai, br, bi, r, i); }
};

// max(a, b) and min(a, b): real operands keep the non-NaN one and, on ties,
// a; otherwise the larger (smaller) modulus decides.
struct max_op {
    static double rr(double a, double b) { return max_ignore_nan(b, a); }
    static void cr(double ar, double ai, double br, double& r, double& i) { complex_max2(ar, ai, br, 0.0, r, i); }
    static void rc(double ar, double br, double bi, double& r, double& i) { complex_max2(ar, 0.0, br, bi, r, i); }
    static void cc(double ar, double ai, double br, double bi, double& r, double& i) { complex_max2(ar, ai, br, bi, r, i); }
};

struct min_op {
    static double rr(double a, double b) { return min_ignore_nan(b, a); }
    static void cr(double ar, double ai, double br, double& r, double& i) { complex_min2(ar, ai, br, 0.0, r, i); }
    static void rc(double ar, double br, double bi, double& r, double& i) { complex_min2(ar, 0.0, br, bi, r, i); }
    static void cc(double ar, double ai, double br, double bi, double& r, double& i) { complex_min2(ar, ai, br, bi, r, i); }
};

// The result's element count and the scalar expansion come from the operand sizes. The kernel is
// chosen by which operands carry an imaginary array and by whether the result has one. In walk2
// the lambda gets k for the result, i for a and j for b, with i or j held at 0 for a scalar
// operand.
template <class Op>
void arithmetic(Mm& r, const Mm& a, const Mm& b)
{
    const size_t n = r.getnnz();
    const expansion e = loops::expansion_of(a.size(), b.size());
    const parts x = parts_of(a), y = parts_of(b);
    double* __restrict o = r.addr();
    double* __restrict oi = r.addi();
    if (!x.im && !y.im) {
        if (oi) {  // a complex result from real operands: only power asks for it
            // Both operands are real but the result is complex, so the cc formula runs with
            // imaginary parts of 0 and fills both output arrays.
            loops::walk2(n, e, [&](size_t k, size_t i, size_t j) { Op::cc(x.re[i], 0.0, y.re[j], 0.0, o[k], oi[k]); });
            return;
        }
        loops::map2(o, x.re, y.re, n, e, functor<Op::rr>{});
        return;
    }
    // With a complex operand but no imaginary array in the result, the imaginary parts are
    // dropped: plus of 1 + 2i and 3 writes 4.
    if (!oi) {  // a real result was asked for: the real parts decide
        loops::map2(o, x.re, y.re, n, e, functor<Op::rr>{});
        return;
    }
    // Only one of the cr, rc or cc loops runs, so a real operand's imaginary array is never read.
    if (x.im && !y.im)
        loops::walk2(n, e, [&](size_t k, size_t i, size_t j) { Op::cr(x.re[i], x.im[i], y.re[j], o[k], oi[k]); });
    else if (!x.im)
        loops::walk2(n, e, [&](size_t k, size_t i, size_t j) { Op::rc(x.re[i], y.re[j], y.im[j], o[k], oi[k]); });
    else
        loops::walk2(n, e,
                     [&](size_t k, size_t i, size_t j) { Op::cc(x.re[i], x.im[i], y.re[j], y.im[j], o[k], oi[k]); });
}

// ---- comparisons and truth operations: complex in, real 0 or 1 out ----

inline bool truth(double re, double im) { return !(re == 0 && im == 0); }

// Equality of complex values needs both parts equal, so a NaN in either part gives 0.
struct eq_op {
    static double rr(double a, double b) { return a == b; }
    static double cc(double ar, double ai, double br, double bi) { return ar == br && ai == bi; }
};
struct ne_op {
    // Written as the negation of ==, so any NaN operand gives 1.
    static double rr(double a, double b) { return !(a == b); }
    static double cc(double ar, double ai, double br, double bi) { return !(ar == br && ai == bi); }
};
struct and_op {
    // Truth is "not equal to zero", so NaN counts as true: NaN and 1 gives 1.
    static double rr(double a, double b) { return a != 0 && b != 0; }
    static double cc(double ar, double ai, double br, double bi) { return truth(ar, ai) && truth(br, bi); }
};
struct or_op {
    static double rr(double a, double b) { return a != 0 || b != 0; }
    static double cc(double ar, double ai, double br, double bi) { return truth(ar, ai) || truth(br, bi); }
};
struct xor_op {
    static double rr(double a, double b) { return (a != 0) != (b != 0); }
    static double cc(double ar, double ai, double br, double bi) { return truth(ar, ai) != truth(br, bi); }
};

// Always writes a real 0 or 1 into the result's real array. Two real operands take the fast map2
// path; any complex operand takes the cc comparison through walk2.
template <class Op>
void predicate(Mm& r, const Mm& a, const Mm& b)
{
    const size_t n = r.getnnz();
    const expansion e = loops::expansion_of(a.size(), b.size());
    const parts x = parts_of(a), y = parts_of(b);
    double* __restrict o = r.addr();
    if (!x.im && !y.im) {
        loops::map2(o, x.re, y.re, n, e, functor<Op::rr>{});
        return;
    }
    // A real operand's imaginary part is a single local zero. Its index is held at 0 so the
    // pointer never steps past that one double.
    const double zero = 0;
    const double* xi = x.im ? x.im : &zero;
    const double* yi = y.im ? y.im : &zero;
    const bool xs = x.im != nullptr, ys = y.im != nullptr;  // a real operand's zero never advances
    loops::walk2(n, e, [&](size_t k, size_t i, size_t j) {
        o[k] = Op::cc(x.re[i], xi[xs ? i : 0], y.re[j], yi[ys ? j : 0]);
    });
}

// Operations on the real parts alone (ordering comparisons, atan2, rem,
// mod, higher functions of two arguments, bit operations).
template <class F>
void real_parts2(Mm& r, const Mm& a, const Mm& b, F f)
{
    // Compares or combines the real arrays alone; neither operand's imaginary array is read, and
    // the result's imaginary array, if any, is left as it is.
    loops::map2(r.addr(), a.addr(), b.addr(), r.getnnz(), loops::expansion_of(a.size(), b.size()), f);
}

// ---- one-operand work ----

// A real function of the real parts.
template <class F>
void real_parts1(Mm& r, const Mm& a, F f)
{
    // The operand's imaginary array is ignored and only the result's real array is written.
    loops::map1(r.addr(), a.addr(), r.getnnz(), f);
}

// Real function with the complex flag clear, complex function with it set
// (a real operand then enters with imaginary part 0).
template <class R, class C>
void unary(Mm& r, const Mm& a, R real_f, C complex_f)
{
    // The result's imaginary array decides the path, not the operand's. A real result runs real_f
    // on the real parts even for a complex operand, and a complex result runs complex_f on every
    // element.
    const size_t n = r.getnnz();
    double* o = r.addr();
    double* oi = r.addi();
    const double* ar = a.addr();
    const double* ai = a.addi();
    if (!oi) {
        loops::map1(o, ar, n, real_f);
        return;
    }
    // A real operand with a complex result enters complex_f with imaginary part 0.
    if (ai)
        for (size_t k = 0; k < n; ++k)
            complex_f(ar[k], ai[k], o[k], oi[k]);
    else
        for (size_t k = 0; k < n; ++k)
            complex_f(ar[k], 0.0, o[k], oi[k]);
}

// A complex operand through per-part functions; a real one through the
// real function.
template <class F>
void each_part(Mm& r, const Mm& a, F f)
{
    // Runs the same real function on each part separately, which suits rounding and sign flips:
    // floor of 1.5 - 2.5i gives 1 - 3i.
    const size_t n = r.getnnz();
    loops::map1(r.addr(), a.addr(), n, f);
    // A complex result from a real operand gets an imaginary part of zero.
    if (double* oi = r.addi()) {
        if (const double* ai = a.addi())
            loops::map1(oi, ai, n, f);
        else
            zero_fill(oi, n);
    }
}

// Real result from a possibly complex operand.
template <class R, class C>
void to_real(Mm& r, const Mm& a, R real_f, C complex_f)
{
    // The result is real in value. A complex operand goes through complex_f on both parts, a real
    // one through real_f.
    const size_t n = r.getnnz();
    double* o = r.addr();
    const double* ar = a.addr();
    if (const double* ai = a.addi())
        for (size_t k = 0; k < n; ++k)
            o[k] = complex_f(ar[k], ai[k]);
    else
        loops::map1(o, ar, n, real_f);
    // If the result was given an imaginary array, it is cleared so the value stays real.
    zero_fill(r.addi(), n);
}

// An imaginary part of 0 or NaN (y != y) falls back to the real angle. Otherwise atan2 gives the
// angle: 0 + 1i gives atan2(1, 0) = pi/2.
double complex_angle(double x, double y) { return (y == 0 || y != y) ? angle_real(x) : std::atan2(y, x); }

// A real result takes std::sqrt, which gives NaN for a negative input. A complex operand takes
// complex_sqrt, and a real operand with a complex result takes sqrt_real_to_complex.
void sqrt_kernel(Mm& r, const Mm& a)
{
    const size_t n = r.getnnz();
    double* o = r.addr();
    double* oi = r.addi();
    const double* ar = a.addr();
    const double* ai = a.addi();
    if (!oi)
        loops::map1(o, ar, n, [](double x) { return std::sqrt(x); });
    else if (ai)
        for (size_t k = 0; k < n; ++k)
            complex_sqrt(ar[k], ai[k], o[k], oi[k]);
    else
        for (size_t k = 0; k < n; ++k)
            sqrt_real_to_complex(ar[k], o[k], oi[k]);
}

// ---- reductions ----

struct reduction {
    // Element k of the vector (blk, p) sits at blk * n * inner + k * inner + p in re and im.
    // Results that shrink the dimension sit at blk * inner + p in o and oi.
    const double* re;
    const double* im;
    double* o;
    double* oi;
    // n is the length of the reduced dimension, inner the stride between its elements, and outer
    // the number of blocks of n * inner inputs.
    size_t n, inner, outer;
};

// Sum and product of each vector, accumulated in order from its first
// element; vectors along a later dimension walk a contiguous row.
void sum_parts(const double* x, double* o, size_t n, size_t inner, size_t outer)
{
    // Each block of n * inner inputs gives inner sums. With n = 0 every sum is 0.
    for (size_t blk = 0; blk < outer; ++blk) {
        const double* in = x + blk * n * inner;
        double* acc = o + blk * inner;
        // Contiguous vectors keep the sum in one local accumulator.
        if (inner == 1) {
            double a = 0;
            for (size_t k = 0; k < n; ++k)
                a += in[k];
            *acc = a;
            continue;
        }
        // Adds whole rows: with inner = 2 and n = 3, the block [a0 b0 a1 b1 a2 b2] gives [a0 + a1
        // + a2, b0 + b1 + b2].
        for (size_t p = 0; p < inner; ++p)
            acc[p] = 0;
        for (size_t k = 0; k < n; ++k) {
            const double* row = in + k * inner;
            for (size_t p = 0; p < inner; ++p)
                acc[p] += row[p];
        }
    }
}

// The imaginary parts are summed on their own. A real operand with a complex result gets zero
// imaginary sums.
void sum_kernel(const reduction& g)
{
    sum_parts(g.re, g.o, g.n, g.inner, g.outer);
    if (g.oi) {
        if (g.im)
            sum_parts(g.im, g.oi, g.n, g.inner, g.outer);
        else
            zero_fill(g.oi, g.inner * g.outer);
    }
}

// Each product starts at 1, and at 1 + 0i in the complex case.
void prod_kernel(const reduction& g)
{
    for (size_t blk = 0; blk < g.outer; ++blk) {
        const size_t in0 = blk * g.n * g.inner;
        double* acc = g.o + blk * g.inner;
        double* acci = g.oi ? g.oi + blk * g.inner : nullptr;
        for (size_t p = 0; p < g.inner; ++p)
            acc[p] = 1;
        // With a real result only the real parts are multiplied, even if the operand is complex.
        if (!acci) {
            for (size_t k = 0; k < g.n; ++k) {
                const double* x = g.re + in0 + k * g.inner;
                for (size_t p = 0; p < g.inner; ++p)
                    acc[p] *= x[p];
            }
            continue;
        }
        for (size_t p = 0; p < g.inner; ++p)
            acci[p] = 0;
        for (size_t k = 0; k < g.n; ++k) {
            const size_t at = in0 + k * g.inner;
            for (size_t p = 0; p < g.inner; ++p) {
                double xr = g.re[at + p], xi = g.im ? g.im[at + p] : 0.0;
                // The running value is copied into pr and pi first, because acc[p] and acci[p] are
                // also the outputs of complex_mul.
                double pr = acc[p], pi = acci[p];
                complex_mul(pr, pi, xr, xi, acc[p], acci[p]);
            }
        }
    }
}

// One running sum or product per line, with the kind and the complex case
// chosen once per call: the first element is 0 + x or 1 * x in the
// arithmetic of the running value, every later one prev + x or prev * x.
template <bool Product, bool Complex>
void cumulative_lines(const reduction& g)
{
    // The output has the operand's layout. Every element after the first in a line reads the
    // output element one stride back, so lines must be filled in increasing k.
    const double* re = g.re;
    const double* im = g.im;
    double* o = g.o;
    double* oi = g.oi;
    const size_t inner = g.inner;
    // Only a real result can use the register path; the complex case always takes the general loop
    // below.
    if constexpr (!Complex) {
        // The n > 0 test keeps the seed from reading x[0] of an empty line.
        if (inner == 1 && g.n > 0) {
            // Lines are contiguous: the running value stays in a register.
            for (size_t blk = 0; blk < g.outer; ++blk) {
                const double* x = re + blk * g.n;
                double* out = o + blk * g.n;
                // 0 + x[0] turns -0 into +0, as every later prev + x would: cumsum of [-0] gives
                // +0.
                double run = Product ? 1 * x[0] : 0 + x[0];
                out[0] = run;
                for (size_t k = 1; k < g.n; ++k) {
                    run = Product ? run * x[k] : run + x[k];
                    out[k] = run;
                }
            }
            return;
        }
    }
    // General path: the first row of each block seeds the line, then each later row combines with
    // the row before it in the output.
    for (size_t blk = 0; blk < g.outer; ++blk) {
        const size_t base = blk * g.n * inner;  // the result has the operand's shape
        for (size_t p = 0; p < inner; ++p) {
            const size_t at = base + p;
            if constexpr (Complex) {
                // A real operand with a complex result contributes an imaginary part of 0.
                const double xi = im ? im[at] : 0.0;
                if constexpr (Product)
                    complex_mul(1.0, 0.0, re[at], xi, o[at], oi[at]);
                else {
                    o[at] = 0 + re[at];
                    oi[at] = 0 + xi;
                }
            } else {
                o[at] = Product ? 1 * re[at] : 0 + re[at];
            }
        }
        for (size_t k = 1; k < g.n; ++k) {
            const size_t at = base + k * inner;
            // prev points into the output, one row back in the same line.
            const double* prev = o + at - inner;
            const double* x = re + at;
            double* out = o + at;
            if constexpr (Complex) {
                const double* prev_i = oi + at - inner;
                for (size_t p = 0; p < inner; ++p) {
                    const double xi = im ? im[at + p] : 0.0;
                    if constexpr (Product)
                        complex_mul(prev[p], prev_i[p], x[p], xi, out[p], oi[at + p]);
                    else {
                        out[p] = prev[p] + x[p];
                        oi[at + p] = prev_i[p] + xi;
                    }
                }
            } else {
                for (size_t p = 0; p < inner; ++p)
                    out[p] = Product ? prev[p] * x[p] : prev[p] + x[p];
            }
        }
    }
}

// The template is chosen from the result's imaginary array. A complex operand with a real result
// runs on its real parts alone.
void cumulative_kernel(const reduction& g, bool product)
{
    if (product)
        g.oi ? cumulative_lines<true, true>(g) : cumulative_lines<true, false>(g);
    else
        g.oi ? cumulative_lines<false, true>(g) : cumulative_lines<false, false>(g);
}

void diff_kernel(const reduction& g)
{
    // Each output vector has one element fewer: [1 4 9] gives [3 5]. The output blocks are m *
    // inner long.
    const size_t m = g.n - 1;
    for (size_t blk = 0; blk < g.outer; ++blk) {
        const size_t in0 = blk * g.n * g.inner, out0 = blk * m * g.inner;
        for (size_t k = 0; k < m; ++k) {
            const size_t at = in0 + k * g.inner, to = out0 + k * g.inner;
            for (size_t p = 0; p < g.inner; ++p) {
                g.o[to + p] = g.re[at + g.inner + p] - g.re[at + p];
                // A real operand with a complex result gets imaginary differences of 0.
                if (g.oi)
                    g.oi[to + p] = g.im ? g.im[at + g.inner + p] - g.im[at + p] : 0.0;
            }
        }
    }
}

// all starts each result at 1 and drops it to 0 on a false element; any starts at 0 and raises it
// to 1 on a true one. So an empty vector gives 1 for all and 0 for any, and NaN counts as true.
void truth_kernel(const reduction& g, bool all)
{
    for (size_t blk = 0; blk < g.outer; ++blk) {
        const size_t in0 = blk * g.n * g.inner;
        double* out = g.o + blk * g.inner;
        for (size_t p = 0; p < g.inner; ++p)
            out[p] = all ? 1 : 0;
        for (size_t k = 0; k < g.n; ++k) {
            const size_t at = in0 + k * g.inner;
            for (size_t p = 0; p < g.inner; ++p) {
                bool t = truth(g.re[at + p], g.im ? g.im[at + p] : 0.0);
                if (all ? !t : t)
                    out[p] = all ? 0 : 1;
            }
        }
    }
    // The result holds only 0 and 1, so any imaginary array is cleared.
    zero_fill(g.oi, g.outer * g.inner);
}

// max and min along a dimension. A NaN never wins; a vector of NaN only
// gives NaN at position 1. Ties keep the earlier element.
template <bool Largest>
inline bool better(double x, double v)
{
    // Strict comparison: a tie keeps the earlier element, and any comparison with NaN is false, so
    // a NaN candidate never replaces.
    return Largest ? x > v : x < v;
}

// One vector of a real operand, contiguous: the first element that is not
// NaN starts, then only strictly better elements replace it.
template <bool Largest>
double extreme_of(const double* x, size_t n, bool track, size_t& best)
{
    // Skips leading NaN (x != x).
    size_t k = 0;
    while (k < n && x[k] != x[k])
        ++k;
    // An all-NaN vector returns its first element, at position 1 after the caller adds 1.
    if (k == n) {
        best = 0;
        return x[0];
    }
    double v = x[k];
    best = k;
    if (!track) {
        // Without positions the loop is a plain running extreme.
        for (++k; k < n; ++k)
            v = better<Largest>(x[k], v) ? x[k] : v;
        return v;
    }
    // [NaN 3 5 5] with Largest starts at 3 (k = 1), takes 5 at k = 2 and keeps it on the tie at k
    // = 3, so best = 2 and the position is 3.
    for (++k; k < n; ++k)
        if (better<Largest>(x[k], v)) {
            v = x[k];
            best = k;
        }
    return v;
}

// Vectors along a later dimension: a row of running extremes walked
// contiguously.
template <bool Largest>
void extreme_rows(const double* in, double* o, double* where, size_t n, size_t inner)
{
    // Seeds each running extreme with the first row, position 1.
    for (size_t p = 0; p < inner; ++p) {
        o[p] = in[p];
        if (where)
            where[p] = 1;
    }
    for (size_t k = 1; k < n; ++k) {
        const double* row = in + k * inner;
        for (size_t p = 0; p < inner; ++p) {
            const double x = row[p], v = o[p];
            // A NaN held value is replaced by the first non-NaN that comes: the column [NaN 2 1]
            // for min becomes 2 at k = 1, then 1 at k = 2, with position 3.
            if (better<Largest>(x, v) || (v != v && x == x)) {
                o[p] = x;
                if (where)
                    where[p] = double(k + 1);
            }
        }
    }
}

// Positions are 1-based and written only when where is not null. Contiguous vectors take
// extreme_of, the others extreme_rows.
template <bool Largest>
void extreme_real(const reduction& g, double* where)
{
    for (size_t blk = 0; blk < g.outer; ++blk) {
        const double* in = g.re + blk * g.n * g.inner;
        double* o = g.o + blk * g.inner;
        double* w = where ? where + blk * g.inner : nullptr;
        if (g.inner == 1) {
            size_t best;
            *o = extreme_of<Largest>(in, g.n, w != nullptr, best);
            if (w)
                *w = double(best + 1);
        } else
            extreme_rows<Largest>(in, o, w, g.n, g.inner);
    }
    // Real extremes clear any imaginary output.
    zero_fill(g.oi, g.inner * g.outer);
}

// An operand without an imaginary array takes the real path. Otherwise every vector is scanned
// element by element with the complex rule.
void extreme_kernel(const reduction& g, bool largest, double* where)
{
    if (!g.im) {
        if (largest)
            extreme_real<true>(g, where);
        else
            extreme_real<false>(g, where);
        return;
    }
    // Complex values compare squared moduli, with the same NaN rule; the
    // pair is scaled where the squares would overflow or underflow, so
    // 1e200 + 1e200i and 2e200 compare as their moduli do.
    for (size_t blk = 0; blk < g.outer; ++blk) {
        const size_t in0 = blk * g.n * g.inner, out0 = blk * g.inner;
        for (size_t p = 0; p < g.inner; ++p) {
            auto re = [&](size_t k) { return g.re[in0 + k * g.inner + p]; };
            auto im = [&](size_t k) { return g.im[in0 + k * g.inner + p]; };
            size_t best = 0;
            for (size_t k = 1; k < g.n; ++k) {
                double v, m;
                // v is the squared modulus of the current best and m that of candidate k, scaled
                // together so that they stay comparable.
                complex_squared_moduli(re(best), im(best), re(k), im(k), v, m);
                // Strictly larger (smaller) replaces, and a NaN best gives way to the first
                // non-NaN candidate. So ties keep the earlier element.
                if ((largest ? m > v : m < v) || (v != v && m == m))
                    best = k;
            }
            // The winner's own complex value is written, not its modulus. A result without an
            // imaginary array gets its real part only.
            g.o[out0 + p] = g.re[in0 + best * g.inner + p];
            if (g.oi)
                g.oi[out0 + p] = g.im[in0 + best * g.inner + p];
            if (where)
                where[out0 + p] = double(best + 1);
        }
    }
}

// The mean of two neighbours; halves first where their sum overflows, so
// 1e308 and 1.7e308 give 1.35e308.
inline double middle(double a, double b)
{
    // Infinite inputs skip the halving: Inf and -Inf sum to NaN, which stays NaN.
    const double s = a + b;
    return std::isinf(s) && std::isfinite(a) && std::isfinite(b) ? 0.5 * a + 0.5 * b : 0.5 * s;
}

// The middle of each (already sorted) vector; NaN when any part is NaN.
void median_kernel(const reduction& g)
{
    // Reads the middle of each vector in place, so the caller must pass each vector sorted. The
    // real and imaginary parts are taken from the same positions.
    for (size_t blk = 0; blk < g.outer; ++blk) {
        const size_t in0 = blk * g.n * g.inner, out0 = blk * g.inner;
        for (size_t p = 0; p < g.inner; ++p) {
            auto re = [&](size_t k) { return g.re[in0 + k * g.inner + p]; };
            auto im = [&](size_t k) { return g.im ? g.im[in0 + k * g.inner + p] : 0.0; };
            bool nan = false;
            for (size_t k = 0; k < g.n && !nan; ++k)
                nan = re(k) != re(k) || im(k) != im(k);
            double vr, vi;
            if (nan)
                vr = vi = NAN;
            else if (g.n % 2) {
                vr = re(g.n / 2);
                vi = im(g.n / 2);
            } else {
                vr = middle(re(g.n / 2 - 1), re(g.n / 2));
                vi = middle(im(g.n / 2 - 1), im(g.n / 2));
            }
            g.o[out0 + p] = vr;
            if (g.oi)
                g.oi[out0 + p] = vi;
        }
    }
}

// The slope (x1 - x0) / (c1 - c0). Where a difference of finite values
// overflows, both are taken of halves (exact but for subnormal halves, and
// the same quotient): [-M 0 M] with M the largest double has the slope M
// throughout, not Inf in the middle.
inline double secant(double x0, double x1, double c0, double c1)
{
    // Non-finite inputs or differences that do not overflow use the plain quotient.
    const double dx = x1 - x0, dc = c1 - c0;
    if ((std::isinf(dx) || std::isinf(dc)) && std::isfinite(x0) && std::isfinite(x1) && std::isfinite(c0) &&
        std::isfinite(c1))
        return (0.5 * x1 - 0.5 * x0) / (0.5 * c1 - 0.5 * c0);
    return dx / dc;
}

// gradient and del2 of real vectors, with coordinates c (b's real elements).
// del2 writes half the second derivative, the slope change over the span
// of the two neighbours: the front divides the sum over the dimensions by
// their number. At unit spacing that is half the second difference. The
// ends continue the neighbouring values linearly in the coordinates.
void slope_kernel(const reduction& g, const double* c, bool second)
{
    // The coordinates c are indexed by k alone, so every vector in the operand shares them. The
    // output has the operand's layout (base in0, stride inner).
    const size_t n = g.n;
    for (size_t blk = 0; blk < g.outer; ++blk) {
        const size_t in0 = blk * n * g.inner;
        for (size_t p = 0; p < g.inner; ++p) {
            auto x = [&](size_t k) { return g.re[in0 + k * g.inner + p]; };
            double* y = g.o + in0 + p;
            const size_t s = g.inner;
            if (!second) {
                // Interior points use the two neighbours: x = [1 4 9] at c = [0 1 2] gives (9 - 1)
                // / 2 = 4 at k = 1.
                for (size_t k = 1; k + 1 < n; ++k)
                    y[k * s] = secant(x(k - 1), x(k + 1), c[k - 1], c[k + 1]);
                // Each end takes the one-sided slope to its neighbour: 3 and 5 in that example. A
                // single point gets a slope of 0.
                y[0] = n < 2 ? 0.0 : secant(x(0), x(1), c[0], c[1]);
                if (n >= 2)
                    y[(n - 1) * s] = secant(x(n - 2), x(n - 1), c[n - 2], c[n - 1]);
                continue;
            }
            // With fewer than 3 points there is no interior, so del2 gives zeros.
            if (n < 3) {
                for (size_t k = 0; k < n; ++k)
                    y[k * s] = 0;
                continue;
            }
            // x = [0 1 4 9] at c = [0 1 2 3]: k = 1 has ahead 3, behind 1, span 2, giving 1; k = 2
            // gives (5 - 3) / 2 = 1.
            for (size_t k = 1; k + 1 < n; ++k) {
                const double ahead = (x(k + 1) - x(k)) / (c[k + 1] - c[k]);
                const double behind = (x(k) - x(k - 1)) / (c[k] - c[k - 1]);
                y[k * s] = (ahead - behind) / (c[k + 1] - c[k - 1]);
            }
            // With one interior value, both ends copy it.
            if (n == 3) {
                y[0] = y[2 * s] = y[s];
                continue;
            }
            // Extends the line through y[1] and y[2] to c[0]. At equal spacing this is 2 * y[1] -
            // y[2], for example 1 and 2 give 0.
            y[0] = y[s] + (y[s] - y[2 * s]) * ((c[1] - c[0]) / (c[2] - c[1]));
            const size_t e = n - 1;
            y[e * s] = y[(e - 1) * s] + (y[(e - 1) * s] - y[(e - 2) * s]) * ((c[e] - c[e - 1]) / (c[e - 1] - c[e - 2]));
        }
    }
}

// Visits each vector in increasing k, and passes unwrap_step the element's address, the stride
// inner, the output address, k and tol. Imaginary parts are handled only when both the operand and
// the result have them.
void unwrap_kernel(const reduction& g, double tol)
{
    for (size_t blk = 0; blk < g.outer; ++blk) {
        const size_t in0 = blk * g.n * g.inner;
        for (size_t p = 0; p < g.inner; ++p)
            for (size_t k = 0; k < g.n; ++k) {
                const size_t at = in0 + k * g.inner + p;
                unwrap_step(g.re + at, static_cast<int>(g.inner), g.o + at, static_cast<int>(k), tol);
                if (g.oi && g.im)
                    unwrap_step(g.im + at, static_cast<int>(g.inner), g.oi + at, static_cast<int>(k), tol);
            }
    }
}

void reduce(Mm& r, const Mm& a, const Mm& b, op_t op, size_t n, size_t inner, size_t outer, Mm& index_out)
{
    // The positions of max and min may be wanted in a's own variable: hold
    // a's data before index_out is replaced.
    const Mm keep(a);
    // The kernels read from keep, so replacing index_out below does not change their input.
    reduction g{keep.addr(), keep.addi(), r.addr(), r.addi(), n, inner, outer};
    switch (op) {
    case op_sum: sum_kernel(g); break;
    case op_prod: prod_kernel(g); break;
    case op_cumsum: cumulative_kernel(g, false); break;
    case op_cumprod: cumulative_kernel(g, true); break;
    case op_diff: diff_kernel(g); break;
    case op_all: truth_kernel(g, true); break;
    case op_any: truth_kernel(g, false); break;
    case op_median: median_kernel(g); break;
    case op_max_1:
    case op_min_1: {
        double* where = nullptr;
        // The positions array has r's shape. If the assignment leaves index_out with a different
        // size, where stays null.
        if (index_wanted(index_out)) {
            Mm positions(0, 0, 0, r.getndims(), r.getdims(), qv_double);
            index_out = positions;
            if (index_out.size() == r.size())  // else refused: the extremes alone are found
                where = index_out.addr();
        }
        extreme_kernel(g, op == op_max_1, where);
        break;
    }
    case op_gradient:
    case op_del2:
        if (!keep.addi())  // complex operands are split into parts by their callers
            slope_kernel(g, b.addr(), op == op_del2);
        break;
    // The tolerance is b's first real element.
    case op_unwrap: unwrap_kernel(g, *b.addr()); break;
    default: break;
    }
}

} // namespace

namespace {

// t[k] = f(t[k], u[k]), or f(u[k], t[k]) when t held the second operand.
// t is the result and one operand at once, so it carries no restrict; u is
// another block (or t itself, which reads each element before writing it).
template <class F>
inline void over(double* t, const double* u, size_t n, bool u_scalar, bool t_first, F f)
{
    // Runs the leading elements up to k0 one at a time; the loops after that start on aligned
    // data.
    const size_t k0 = loops::lead_in(t, n);  // then t (and u) are aligned
    for (size_t k = 0; k < k0; ++k)
        t[k] = t_first ? f(t[k], u[u_scalar ? 0 : k]) : f(u[u_scalar ? 0 : k], t[k]);
    t += k0;
    n -= k0;
    // A scalar u stays on its one element.
    if (!u_scalar)
        u += k0;
    if (u_scalar) {
        // The scalar is read once into v before t is overwritten.
        const double v = u[0];
        if (t_first)
            for (size_t k = 0; k < n; ++k)
                t[k] = f(t[k], v);
        else
            for (size_t k = 0; k < n; ++k)
                t[k] = f(v, t[k]);
    } else if (t_first) {
        for (size_t k = 0; k < n; ++k)
            t[k] = f(t[k], u[k]);
    } else {
        for (size_t k = 0; k < n; ++k)
            t[k] = f(u[k], t[k]);
    }
}

} // namespace

// Runs the listed real operations in place on t and returns true. Any other op returns false and
// writes nothing, so the caller must use another path.
bool op_over_double(double* t, const double* u, std::size_t n, bool u_scalar, bool t_first, op_t op)
{
    switch (op) {
    case op_plus: over(t, u, n, u_scalar, t_first, functor<plus_op::rr>{}); return true;
    case op_minus: over(t, u, n, u_scalar, t_first, functor<minus_op::rr>{}); return true;
    case op_times: over(t, u, n, u_scalar, t_first, functor<times_op::rr>{}); return true;
    case op_rdivide: over(t, u, n, u_scalar, t_first, functor<rdivide_op::rr>{}); return true;
    case op_eq: over(t, u, n, u_scalar, t_first, functor<eq_op::rr>{}); return true;
    case op_ne: over(t, u, n, u_scalar, t_first, functor<ne_op::rr>{}); return true;
    // The ordering comparisons write 0 or 1 as doubles, the same as eq and ne.
    case op_lt: over(t, u, n, u_scalar, t_first, [](double x, double y) { return double(x < y); }); return true;
    case op_gt: over(t, u, n, u_scalar, t_first, [](double x, double y) { return double(x > y); }); return true;
    case op_le: over(t, u, n, u_scalar, t_first, [](double x, double y) { return double(x <= y); }); return true;
    case op_ge: over(t, u, n, u_scalar, t_first, [](double x, double y) { return double(x >= y); }); return true;
    default: return false;
    }
}

void op_core_double(Mm& r, int complex, const Mm& a, const Mm& b, op_t op, std::int64_t n, std::int64_t inner,
                    std::int64_t outer, Mm& index_out)
{
    // Codes outside 0 to 98 are reported through error and nothing is written.
    if (op < 0 || op > 98) {
        error("op_core: unknown op");
        return;
    }
    // Every code up to op_unwrap is a reduction. Those that reduce has no case for leave r
    // unwritten.
    if (op <= op_unwrap) {
        reduce(r, a, b, op, static_cast<size_t>(n), static_cast<size_t>(inner), static_cast<size_t>(outer),
               index_out);
        return;
    }
    (void)complex;  // the result's own imaginary array says whether it is complex
    switch (op) {
    // Domain-dependent inverse and logarithmic functions.
    case op_acos: unary(r, a, [](double x) { return std::acos(x); }, complex_acos); break;
    case op_asin: unary(r, a, [](double x) { return std::asin(x); }, complex_asin); break;
    case op_asec: unary(r, a, functor<asec_double>{}, functor<complex_asec>{}); break;
    case op_acsc: unary(r, a, functor<acsc_double>{}, functor<complex_acsc>{}); break;
    case op_acosh: unary(r, a, functor<acosh_double>{}, functor<complex_acosh>{}); break;
    case op_asinh: unary(r, a, functor<asinh_double>{}, functor<complex_asinh>{}); break;
    case op_atanh: unary(r, a, functor<atanh_double>{}, functor<complex_atanh>{}); break;
    case op_asech: unary(r, a, functor<asech_double>{}, functor<complex_asech>{}); break;
    case op_acsch: unary(r, a, functor<acsch_double>{}, functor<complex_acsch>{}); break;
    case op_acoth: unary(r, a, functor<acoth_double>{}, functor<complex_acoth>{}); break;
    case op_log: unary(r, a, [](double x) { return std::log(x); }, complex_log); break;
    case op_log10: unary(r, a, log10_via_ln, functor<complex_log10>{}); break;
    case op_log2: unary(r, a, log2_via_ln, functor<complex_log2>{}); break;
    case op_sqrt: sqrt_kernel(r, a); break;

    // Complex exactly when the operand is.
    case op_acot: unary(r, a, [](double x) { return std::atan(1.0 / x); }, complex_acot); break;
    // atan2(x, 1.0) has the value of atan(x).
    case op_atan: unary(r, a, [](double x) { return std::atan2(x, 1.0); }, complex_atan); break;
    case op_cos: unary(r, a, cos_reduced, functor<complex_cos>{}); break;
    case op_sin: unary(r, a, sin_reduced, functor<complex_sin>{}); break;
    case op_tan: unary(r, a, tan_reduced, functor<complex_tan>{}); break;
    case op_sec: unary(r, a, functor<sec_double>{}, functor<complex_sec>{}); break;
    case op_csc: unary(r, a, functor<csc_double>{}, functor<complex_csc>{}); break;
    case op_cot: unary(r, a, functor<cot_double>{}, functor<complex_cot>{}); break;
    case op_sinc: unary(r, a, functor<sinc_double>{}, functor<complex_sinc>{}); break;
    case op_cosh: unary(r, a, [](double x) { return std::cosh(x); }, complex_cosh); break;
    case op_sinh: unary(r, a, [](double x) { return std::sinh(x); }, complex_sinh); break;
    case op_tanh: unary(r, a, [](double x) { return std::tanh(x); }, complex_tanh); break;
    case op_sech: unary(r, a, functor<sech_double>{}, functor<complex_sech>{}); break;
    case op_csch: unary(r, a, functor<csch_double>{}, functor<complex_csch>{}); break;
    case op_coth: unary(r, a, functor<coth_double>{}, functor<complex_coth>{}); break;
    case op_exp: unary(r, a, functor<exp_double>{}, functor<complex_exp>{}); break;
    case op_pow2_1:
        // 2^x; a complex exponent x + yi enters complex_pow with base 2 + 0i.
        unary(r, a, [](double x) { return power_real(2.0, x); },
              [](const double& x, const double& y, double& o, double& oi) { complex_pow(2.0, 0.0, x, y, o, oi); });
        break;
    case op_sign: unary(r, a, functor<sign_double>{}, functor<complex_sign>{}); break;
    case op_ceil: each_part(r, a, [](double x) { return std::ceil(x); }); break;
    case op_fix: each_part(r, a, functor<fix_double>{}); break;
    case op_floor: each_part(r, a, [](double x) { return std::floor(x); }); break;
    case op_round: each_part(r, a, round_half_away); break;
    case op_uplus: each_part(r, a, [](double x) { return x; }); break;
    case op_uminus: each_part(r, a, [](double x) { return -x; }); break;
    // The real part is copied and the imaginary part negated. A real operand with a complex result
    // gets an imaginary part of zero.
    case op_conj:
        loops::map1(r.addr(), a.addr(), r.getnnz(), [](double x) { return x; });
        if (double* oi = r.addi()) {
            if (const double* ai = a.addi())
                loops::map1(oi, ai, r.getnnz(), [](double y) { return -y; });
            else
                zero_fill(oi, r.getnnz());
        }
        break;

    // Real results whatever the operand.
    case op_abs: to_real(r, a, [](double x) { return std::fabs(x); }, complex_abs_value); break;
    case op_angle: to_real(r, a, angle_real, complex_angle); break;
    case op_imag: to_real(r, a, [](double) { return 0.0; }, [](double, double y) { return y; }); break;
    // A complex value is finite only when both parts are, and infinite (next case) when either
    // part is.
    case op_isfinite:
        to_real(r, a, [](double x) { return double(std::isfinite(x)); },
                [](double x, double y) { return double(std::isfinite(x) && std::isfinite(y)); });
        break;
    case op_isinf:
        to_real(r, a, [](double x) { return double(std::isinf(x)); },
                [](double x, double y) { return double(std::isinf(x) || std::isinf(y)); });
        break;
    case op_isnan:
        to_real(r, a, [](double x) { return double(x != x); },
                [](double x, double y) { return double(x != x || y != y); });
        break;
    // not gives 1 only when both parts are zero, so NaN gives 0.
    case op_not:
        to_real(r, a, [](double x) { return double(x == 0); }, [](double x, double y) { return double(x == 0 && y == 0); });
        break;

    // Higher functions of the real parts.
    case op_erf: real_parts1(r, a, functor<erf_double>{}); break;
    case op_erfc: real_parts1(r, a, functor<erfc_double>{}); break;
    case op_erfcx: real_parts1(r, a, functor<erfcx_double>{}); break;
    case op_erfinv: real_parts1(r, a, functor<erfinv_double>{}); break;
    case op_expint: real_parts1(r, a, expint_real); break;
    case op_gamma: real_parts1(r, a, functor<gamma_double>{}); break;
    case op_gammaln: real_parts1(r, a, log_gamma); break;

    // Two operands.
    case op_plus: arithmetic<plus_op>(r, a, b); break;
    case op_minus: arithmetic<minus_op>(r, a, b); break;
    case op_times:
    // op_mtimes goes through the same element-wise product as op_times.
    case op_mtimes: arithmetic<times_op>(r, a, b); break;
    case op_rdivide: arithmetic<rdivide_op>(r, a, b); break;
    case op_ldivide: arithmetic<ldivide_op>(r, a, b); break;
    case op_power: arithmetic<power_op>(r, a, b); break;
    case op_max_2: arithmetic<max_op>(r, a, b); break;
    case op_min_2: arithmetic<min_op>(r, a, b); break;
    case op_eq: predicate<eq_op>(r, a, b); break;
    case op_ne: predicate<ne_op>(r, a, b); break;
    case op_and: predicate<and_op>(r, a, b); break;
    case op_or: predicate<or_op>(r, a, b); break;
    case op_xor: predicate<xor_op>(r, a, b); break;
    // Ordering uses the real parts only: 1 + 5i < 2 gives 1.
    case op_lt: real_parts2(r, a, b, [](double x, double y) { return double(x < y); }); break;
    case op_gt: real_parts2(r, a, b, [](double x, double y) { return double(x > y); }); break;
    case op_le: real_parts2(r, a, b, [](double x, double y) { return double(x <= y); }); break;
    case op_ge: real_parts2(r, a, b, [](double x, double y) { return double(x >= y); }); break;
    // The first operand is y: atan2 of a = 1, b = 0 gives pi/2.
    case op_atan2: real_parts2(r, a, b, [](double y, double x) { return std::atan2(y, x); }); break;
    case op_beta: real_parts2(r, a, b, functor<beta_double>{}); break;
    case op_betaln: real_parts2(r, a, b, functor<betaln_double>{}); break;
    case op_gammainc: real_parts2(r, a, b, gammainc_kernel); break;
    case op_rem: real_parts2(r, a, b, functor<rem_double>{}); break;
    case op_mod: real_parts2(r, a, b, functor<mod_double>{}); break;
    case op_pow2_2: real_parts2(r, a, b, pow2_scale); break;
    case op_bitand: real_parts2(r, a, b, functor<bitand_double>{}); break;
    case op_bitor: real_parts2(r, a, b, functor<bitor_double>{}); break;
    case op_bitxor: real_parts2(r, a, b, functor<bitxor_double>{}); break;
    case op_bitcmp: real_parts2(r, a, b, functor<bitcmp_double>{}); break;
    case op_bitget: real_parts2(r, a, b, functor<bitget_double>{}); break;
    case op_bitset: real_parts2(r, a, b, functor<bitset_double>{}); break;
    case op_bitreset: real_parts2(r, a, b, functor<bitreset_double>{}); break;
    case op_bitshift: real_parts2(r, a, b, functor<bitshift_double>{}); break;
    // Codes in range that have no case here leave r unwritten.
    default: break;
    }
}
