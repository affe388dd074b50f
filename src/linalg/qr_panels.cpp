// Householder QR by panels: the column kernels' reflections, made a panel
// at a time, with the columns right of a panel updated by matrix products
// (real and split complex without pivoting; real with LINPACK's column
// pivoting, whose choices need the norms of every column at every step).
// Apart from qr.cpp, whose kernels they call for the narrow panels.
#include "linalg/qr_panels.hpp"

#include "linalg/column_pivoting.hpp"
#include "linalg/fields.hpp"
#include "linalg/kernels.hpp"
#include "linalg/lapack.hpp"
#include "platform/blas_threads.hpp"
#include "platform/cpu.hpp"
#include "value/scratch.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using idx = std::ptrdiff_t;

// The narrow panels inside a panel, and the real panels (bench/qr_bench.cpp).
constexpr int narrow_panel = 8;
constexpr int real_qr_block = 32;
constexpr int pivoted_block = 32;

// Reflection j is H_j = I - u_j u_j'/u_j(1) (qraux holds u_j(1)), which is
// I - tau_j v_j v_j' with v_j = u_j/u_j(1) and tau_j = conj(u_j(1)); a
// panel's H_1...H_kb is I - V T V' with T upper triangular. u_j(1) is
// real up to rounding, so I - V T' V' applies the panel's reflections to
// the columns right of it as its own steps would.

// V and T of the panel whose reflections' vectors stand below the diagonal
// of the rows-by-kb block x, their u(1) in the column qraux.
template <class F>
void panel_reflector(const typename F::matrix& x, idx rows, int kb, const typename F::matrix& qraux,
                     const typename F::matrix& v, const typename F::matrix& t)
{
    using S = typename F::scalar;
    for (int j = 1; j <= kb; ++j) {
        const S u1 = qraux(j, 1);
        const bool none = u1 == S(0.0);
        for (idx i = 1; i <= rows; ++i)
            v(i, j) = i < j || none ? S(0.0) : i == j ? S(1.0) : S(x(i, j)) / u1;
        // Column j of T: -tau_j T(1:j-1,1:j-1) V(:,1:j-1)' v_j, then tau_j.
        const S tau = field::conj(u1);
        for (int i = 1; i < j; ++i)
            t(i, j) = S(0.0);
        t(j, j) = tau;
        if (none || j == 1)
            continue;
        const auto column = field::corner(t, 1, j);
        field::gemv('C', rows, j - 1, 1.0, v, field::corner(v, 1, j), 0.0, column);
        for (int i = 1; i < j; ++i)
            column(i, 1) = -tau * S(column(i, 1));
        field::trmv('U', 'N', 'N', j - 1, t, column);
    }
}

// c := (I - V op(T) V') c for the rows-by-cols c, op 'N' or 'C'; y holds
// kb·cols elements and scratch trmm's.
template <class F>
void apply_reflector(char op, idx rows, idx cols, int kb, const typename F::matrix& v, const typename F::matrix& t,
                     const typename F::matrix& c, const typename F::matrix& y, double* scratch)
{
    if (cols <= 0)
        return;
    field::gemm('C', 'N', kb, cols, rows, 1.0, v, c, 0.0, y);
    field::trmm('L', 'U', op, 'N', kb, cols, t, y, scratch);
    field::gemm('N', 'N', rows, cols, kb, -1.0, v, y, 1.0, c);
}

// The work of panel_reflector and apply_reflector for m rows, up to cols
// columns and panels up to width columns wide.
template <class F>
struct reflector_work {
    scratch<double> buffer;
    typename F::matrix v, t, y;
    double* trmm;
    reflector_work(int m, int cols, int width)
    {
        const idx b = width;
        const idx vt = F::parts * (m * b + b * b), yy = F::parts * b * cols;
        buffer.reset(std::size_t(vt + yy + field::trmm_scratch<F>(b, b, cols)));
        v = F::carve(buffer.get(), m, b);
        t = F::carve(buffer.get() + F::parts * m * b, b, b);
        y = F::carve(buffer.get() + vt, b, cols);
        trmm = buffer.get() + vt + yy;
    }
};

// The column kernel, without pivoting, on the rows-by-cols block x.
void column_kernel(const matrix_view<double>& x, int rows, int cols, const matrix_view<double>& qraux)
{
    const int ld = int(x.ld), job = 0;
    qr_factor_real(x.p, &ld, &rows, &cols, qraux.p, nullptr, nullptr, &job);
}

void column_kernel(const field::split_view& x, int rows, int cols, const field::split_view& qraux)
{
    const int ld = int(x.ld), job = 0;
    qr_factor_split(x.re, x.im, &ld, &rows, &cols, qraux.re, qraux.im, nullptr, nullptr, nullptr, &job);
}

// The factors of the m-by-n x without pivoting, by panels width columns
// wide: each by the column kernel (width narrow_panel) or by narrow panels,
// the columns right of it within x by its block reflector.
template <class F>
void factor_by_panels(const typename F::matrix& x, int m, int n, const typename F::matrix& qraux, int width)
{
    const int k = std::min(m, n);
    reflector_work<F> w(m, n, width);
    for (int l = 1; l <= k; l += width) {
        const int kb = std::min(width, k - l + 1), rows = m - l + 1;
        const auto panel = field::corner(x, l, l);
        const auto panel_qraux = field::corner(qraux, l, 1);
        if (width > narrow_panel)
            factor_by_panels<F>(panel, rows, kb, panel_qraux, narrow_panel);
        else
            column_kernel(panel, rows, kb, panel_qraux);
        const int rest = n - (l + kb - 1);
        if (rest <= 0)
            continue;
        panel_reflector<F>(panel, rows, kb, panel_qraux, w.v, w.t);
        apply_reflector<F>('C', rows, rest, kb, w.v, w.t, field::corner(x, l, l + kb), w.y, w.trmm);
    }
}

// ---- column pivoting by panels ----

// column_dots, four columns at a time. A CPU with AVX2 takes a copy built
// for its wider vectors: the same operations, the same bits.
[[gnu::always_inline]] inline void column_dots_body(int rows, int cols, const double* x, idx ld, const double* u,
                                                    double* d, idx stride)
{
    const int quads = rows / 4 * 4;
    int j = 0;
    for (; j + 4 <= cols; j += 4) {
        const double* __restrict c0 = x + j * ld;
        const double* __restrict c1 = c0 + ld;
        const double* __restrict c2 = c1 + ld;
        const double* __restrict c3 = c2 + ld;
        double s0[4] = {0, 0, 0, 0}, s1[4] = {0, 0, 0, 0}, s2[4] = {0, 0, 0, 0}, s3[4] = {0, 0, 0, 0};
        for (int i = 0; i < quads; i += 4)
            for (int r = 0; r < 4; ++r) {
                s0[r] += c0[i + r] * u[i + r];
                s1[r] += c1[i + r] * u[i + r];
                s2[r] += c2[i + r] * u[i + r];
                s3[r] += c3[i + r] * u[i + r];
            }
        for (int i = quads; i < rows; ++i) {
            s0[i - quads] += c0[i] * u[i];
            s1[i - quads] += c1[i] * u[i];
            s2[i - quads] += c2[i] * u[i];
            s3[i - quads] += c3[i] * u[i];
        }
        d[j * stride] = (s0[0] + s0[1]) + (s0[2] + s0[3]);
        d[(j + 1) * stride] = (s1[0] + s1[1]) + (s1[2] + s1[3]);
        d[(j + 2) * stride] = (s2[0] + s2[1]) + (s2[2] + s2[3]);
        d[(j + 3) * stride] = (s3[0] + s3[1]) + (s3[2] + s3[3]);
    }
    for (; j < cols; ++j) {
        const double* __restrict c0 = x + j * ld;
        double s0[4] = {0, 0, 0, 0};
        for (int i = 0; i < quads; i += 4)
            for (int r = 0; r < 4; ++r)
                s0[r] += c0[i + r] * u[i + r];
        for (int i = quads; i < rows; ++i)
            s0[i - quads] += c0[i] * u[i];
        d[j * stride] = (s0[0] + s0[1]) + (s0[2] + s0[3]);
    }
}

void column_dots_plain(int rows, int cols, const double* x, idx ld, const double* u, double* d, idx stride)
{
    column_dots_body(rows, cols, x, ld, u, d, stride);
}

NUMRUN_TARGET_AVX2 void column_dots_avx2(int rows, int cols, const double* x, idx ld, const double* u, double* d,
                                         idx stride)
{
    column_dots_body(rows, cols, x, ld, u, d, stride);
}

using column_dots_kernel = void (*)(int, int, const double*, idx, const double*, double*, idx);

void swap_columns(int n, double* x, double* y) noexcept
{
    for (int i = 0; i < n; ++i)
        std::swap(x[i], y[i]);
}

// c -= a·b for the rows-by-cols c (column stride ldc), a rows-by-k and b
// k-by-cols, with every column of the product made alike: a BLAS kernel
// takes the columns past a multiple of its width by another kernel, which
// on some CPUs sums in another order, and two equal columns must stay
// equal for a tie between them to go as the column kernel takes it. The
// last cols mod product_width columns go through a copy padded with zero
// columns to the full width; tail holds product_tail_size(rows, k).
constexpr int product_width = 16;
constexpr std::size_t product_tail_size(int rows, int k) noexcept
{
    return std::size_t(product_width) * (std::size_t(rows) + std::size_t(k));
}

void subtract_product(int rows, int cols, int k, const double* a, idx lda, const double* b, idx ldb, double* c,
                      idx ldc, double* tail)
{
    if (rows <= 0 || cols <= 0 || k <= 0)
        return;
    const int full = cols / product_width * product_width, rest = cols - full;
    const int ia = int(lda), ib = int(ldb), ic = int(ldc), w = product_width;
    const double minus_one = -1, one = 1;
    if (full > 0)
        dgemm_("N", "N", &rows, &full, &k, &minus_one, a, &ia, b, &ib, &one, c, &ic, 1, 1);
    if (rest == 0)
        return;
    double* ct = tail;
    double* bt = tail + idx(rows) * product_width;
    std::fill(ct, ct + idx(rows) * product_width, 0.0);
    std::fill(bt, bt + idx(k) * product_width, 0.0);
    for (int j = 0; j < rest; ++j) {
        std::copy(c + (full + j) * ldc, c + (full + j) * ldc + rows, ct + idx(j) * rows);
        std::copy(b + (full + j) * ldb, b + (full + j) * ldb + k, bt + idx(j) * k);
    }
    dgemm_("N", "N", &rows, &w, &k, &minus_one, a, &ia, bt, &k, &one, ct, &rows, 1, 1);
    for (int j = 0; j < rest; ++j)
        std::copy(ct + idx(j) * rows, ct + idx(j + 1) * rows, c + (full + j) * ldc);
}

} // namespace

void column_dots(int rows, int cols, const double* x, idx ld, const double* u, double* d, idx stride)
{
    static const column_dots_kernel chosen = platform::pick_kernel(column_dots_plain, column_dots_avx2);
    chosen(rows, cols, x, ld, u, d, stride);
}

void factor_real_by_panels(double* x, int ldx, int m, int n, double* qraux)
{
    const blas_single_thread serial;
    factor_by_panels<field::real_field>({x, ldx}, m, n, {qraux, n}, real_qr_block);
}

void factor_split_by_narrow_panels(double* xr, double* xi, int ldx, int m, int n, double* qraux_r, double* qraux_i)
{
    factor_by_panels<field::complex_field>({xr, xi, ldx}, m, n, {qraux_r, qraux_i, n}, narrow_panel);
}

// The pivoted factorisation takes its panels as LAPACK's DLAQPS does: at
// step c of a panel starting at column l, the columns right of c have had
// only the panel's rows l..c-1 updated; the rest of their updates is held
// as F (x's true column j is x(:, j) - U F(j, :)', U the panel's vectors),
// so one pass over the later columns per step finds their dots with the
// new vector, and the panel's end updates them all by one matrix product.
// The norms follow LINPACK's rule, which needs row c of every later
// column: that row is brought up to date at each step. A norm that must be
// computed again ends the panel, whose update it needs.
void factor_real_pivoted_by_panels(double* x, int ldx, int m, int n, double* qraux, int* jpvt, double* work)
{
    const blas_single_thread serial;
    const idx ld = ldx;
    auto X = [&](int i, int j) -> double& { return x[(i - 1) + (j - 1) * ld]; };
    const int nb = pivoted_block, k = std::min(m, n);
    // ft (nb by n): column j - l of ft holds F(j, 1..nb) for the panel
    // starting at l; w: the dots of the panel's earlier vectors with the
    // new one; stale: the columns whose norms must be computed again.
    scratch<double> buffer{std::size_t(nb) * (std::size_t(n) + 1)};
    double* ft = buffer.get();
    double* w = ft + idx(nb) * n;
    std::vector<char> stale(std::size_t(n) + 1, 0);
    scratch<double> tail{product_tail_size(m, nb)};
    const int one = 1;
    const double unit = 1, minus_one = -1, zero = 0;
    int l = 1;
    // Every step of a panel leaves rows below it: the last row's choice,
    // made on that row's elements alone, is the column kernel's.
    while (l <= k && m - l + 1 > nb && n - l + 1 > nb) {
        auto F = [&](int j, int s) -> double& { return ft[s + idx(j - l) * nb]; };
        int t = 0;
        bool recompute = false;
        for (; t < nb && !recompute; ++t) {
            const int c = l + t, rows = m - c + 1, later = n - c;
            const int maxj = pivot_column(qraux - 1, c, n);
            if (maxj != c) {
                swap_columns(m, &X(1, c), &X(1, maxj));
                std::swap_ranges(&F(c, 0), &F(c, 0) + t, &F(maxj, 0));
                qraux[maxj - 1] = qraux[c - 1];
                work[maxj - 1] = work[c - 1];
                std::swap(jpvt[maxj - 1], jpvt[c - 1]);
            }
            qraux[c - 1] = 0;
            // Column c's rows c..m get the panel's earlier reflections.
            if (t > 0) {
                const int nt = t, ldi = int(ld);
                dgemv_("N", &rows, &nt, &minus_one, &X(c, l), &ldi, &F(c, 0), &one, &unit, &X(c, c), &one, 1);
            }
            const householder h = make_reflection(rows, &X(c, c));
            if (h.made) {
                // F(j, t) = u'(true column j)/u(1) for the later columns.
                if (t > 0) {
                    const int nt = t, ldi = int(ld);
                    dgemv_("T", &rows, &nt, &unit, &X(c, l), &ldi, &X(c, c), &one, &zero, w, &one, 1);
                }
                column_dots(rows, later, &X(c, c + 1), ld, &X(c, c), &F(c + 1, t), nb);
                const double u1 = X(c, c);
                for (int j = c + 1; j <= n; ++j) {
                    double a = F(j, t);
                    for (int s = 0; s < t; ++s)
                        a -= F(j, s) * w[s];
                    F(j, t) = a / u1;
                }
            } else
                for (int j = c + 1; j <= n; ++j)
                    F(j, t) = 0;
            // Row c of the later columns, up to date.
            for (int j = c + 1; j <= n; ++j) {
                double a = X(c, j);
                for (int s = 0; s <= t; ++s)
                    a -= X(c, l + s) * F(j, s);
                X(c, j) = a;
            }
            if (!h.made)
                continue;
            for (int j = c + 1; j <= n; ++j)
                if (qraux[j - 1] != 0 && !downdate_column_norm(qraux[j - 1], work[j - 1], std::fabs(X(c, j)))) {
                    stale[j] = 1;
                    recompute = true;
                }
            qraux[c - 1] = X(c, c);
            X(c, c) = h.diag;
        }
        // The later columns' rows below the panel.
        const int r0 = l + t;
        subtract_product(m - r0 + 1, n - r0 + 1, t, &X(r0, l), ld, &F(r0, 0), nb, &X(r0, r0), ld, tail.get());
        if (recompute)
            for (int j = r0; j <= n; ++j)
                if (stale[j]) {
                    const int rows = m - r0 + 1;
                    qraux[j - 1] = work[j - 1] = dnrm2_(&rows, &X(r0, j), &one);
                    stale[j] = 0;
                }
        l = r0;
    }
    qr_real_steps(x, ld, m, n, l, qraux, jpvt, work, 1, n);
}

void form_real_q(const double* f, int m, int n, const double* qraux, int s, double* q)
{
    const int k = std::min(m, n), copied = std::min(s, n);
    std::copy(f, f + idx(m) * copied, q);
    // LAPACK's form: v = u/u(1) below the diagonal, tau = u(1).
    std::vector<double> tau(std::size_t(k), 0.0);
    for (int j = 0; j < k; ++j) {
        tau[j] = qraux[j];
        double* c = q + idx(j) * m;
        for (int i = j + 1; i < m; ++i)
            c[i] = tau[j] == 0 ? 0.0 : c[i] / tau[j];
    }
    double query = 0;
    lapack::orgqr(m, s, k, q, m, tau.data(), &query, -1);
    const int lwork = std::max({1, s, int(query)});
    scratch<double> w{std::size_t(lwork)};
    lapack::orgqr(m, s, k, q, m, tau.data(), w.get(), lwork);
}
