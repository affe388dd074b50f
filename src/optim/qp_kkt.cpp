// qp's KKT systems with the split variables and slacks eliminated (see
// qp_kkt.hpp): x+ and x- enter only through their difference w and their
// weighted sum, which the diagonal fixes; a slack only through its row.
// What is left is (H + Dx + A_I' D3 A_I) w + A_E' y_E = g, A_E w = c, with
// Dx the harmonic combination of the halves' diagonals and D3 the slacks':
// positive definite wherever H is semidefinite. A few rounds of refinement
// on the whole system bring the answer back to the accuracy of a solve of
// the whole system, which the normal equations' conditioning would lose.
#include "optim/qp_kkt.hpp"

#include "linalg/lapack.hpp"

#include <algorithm>
#include <cmath>

namespace qp_kkt {

namespace {

using vec = std::vector<double>;

const int one = 1;

// The factors of one diagonal t: the reduced matrix's Cholesky factor L,
// Y = L^-1 A_E' and the Cholesky factor C of Y'Y.
struct factors {
    vec D1, D2, D3, a1, a2, sum;  // a1 = D1 / (D1 + D2), a2 = D2 / (D1 + D2)
    vec L, Y, C;
};

// v = A w (m entries).
void rows_times(const structure& s, const double* w, double* v)
{
    vec g(s.rows, 0.0);
    if (s.rows > 0 && s.nx > 0) {
        const double alpha = 1, beta = 0;
        const char no = 'N';
        dgemv_(&no, &s.rows, &s.nx, &alpha, s.G.data(), &s.rows, w, &one, &beta, g.data(), &one, 1);
    }
    for (int i = 0; i < s.m; ++i)
        v[i] = s.column[i] >= 0 ? s.entry[i] * w[s.column[i]] : g[s.at[i]];
}

// w = A' v (nx entries).
void rows_transposed_times(const structure& s, const double* v, double* w)
{
    std::fill(w, w + s.nx, 0.0);
    vec g(s.rows, 0.0);
    for (int i = 0; i < s.m; ++i)
        if (s.column[i] >= 0)
            w[s.column[i]] += s.entry[i] * v[i];
        else
            g[s.at[i]] = v[i];
    if (s.rows > 0 && s.nx > 0) {
        const double alpha = 1, beta = 1;
        const char yes = 'T';
        dgemv_(&yes, &s.rows, &s.nx, &alpha, s.G.data(), &s.rows, g.data(), &one, &beta, w, &one, 1);
    }
}

bool factor(const structure& s, bool with_h, const vec& t, factors& F)
{
    const int nx = s.nx, m = s.m, neq = s.neq, p = m - neq;
    F.D1.assign(t.begin(), t.begin() + nx);
    F.D2.assign(t.begin() + nx, t.begin() + 2 * nx);
    F.D3.assign(t.begin() + 2 * nx, t.begin() + 2 * nx + p);
    F.a1.resize(nx);
    F.a2.resize(nx);
    F.sum.resize(nx);
    for (double v : t)
        if (!(v > 0) || !std::isfinite(v))
            return false;
    F.L.assign(std::size_t(nx) * nx, 0.0);
    if (with_h)
        std::copy(s.H.begin(), s.H.end(), F.L.begin());
    for (int j = 0; j < nx; ++j) {
        const double d1 = F.D1[j], d2 = F.D2[j];
        // Ratios, never the product d1 d2 (which overflows for halves near 0).
        if (d1 <= d2) {
            const double r = d1 / d2;
            F.a1[j] = r / (1 + r);
            F.a2[j] = 1 / (1 + r);
        } else {
            const double r = d2 / d1;
            F.a1[j] = 1 / (1 + r);
            F.a2[j] = r / (1 + r);
        }
        F.sum[j] = d1 + d2;
        F.L[j + std::size_t(j) * nx] += d1 * F.a2[j];
    }
    // The slacks' rows: one entry adds to the diagonal, the others by a
    // rank-k update of their rows weighed by the square roots.
    std::vector<int> general;
    for (int i = neq; i < m; ++i) {
        const double d3 = F.D3[i - neq];
        if (s.column[i] >= 0) {
            const int j = s.column[i];
            F.L[j + std::size_t(j) * nx] += d3 * s.entry[i] * s.entry[i];
        } else {
            general.push_back(i);
        }
    }
    const int k = static_cast<int>(general.size());
    if (k > 0 && nx > 0) {
        vec W(std::size_t(k) * nx);
        for (int r = 0; r < k; ++r) {
            const int i = general[r];
            const double root = std::sqrt(F.D3[i - neq]);
            const double* row = s.G.data() + s.at[i];
            for (int j = 0; j < nx; ++j)
                W[r + std::size_t(j) * k] = root * row[std::size_t(j) * s.rows];
        }
        const double alpha = 1, beta = 1;
        const char lower = 'L', yes = 'T';
        dsyrk_(&lower, &yes, &nx, &k, &alpha, W.data(), &k, &beta, F.L.data(), &nx, 1, 1);
    }
    for (double v : F.L)
        if (!std::isfinite(v))
            return false;
    int info = 0;
    if (nx > 0) {
        const char lower = 'L';
        dpotrf_(&lower, &nx, F.L.data(), &nx, &info, 1);
        if (info != 0)
            return false;
    }
    if (neq > 0) {
        F.Y.assign(std::size_t(nx) * neq, 0.0);
        for (int i = 0; i < neq; ++i) {
            double* col = F.Y.data() + std::size_t(i) * nx;
            if (s.column[i] >= 0)
                col[s.column[i]] = s.entry[i];
            else
                for (int j = 0; j < nx; ++j)
                    col[j] = s.G[s.at[i] + std::size_t(j) * s.rows];
        }
        const double alpha = 1, beta = 0;
        const char left = 'L', lower = 'L', no = 'N', yes = 'T';
        if (nx > 0)
            dtrsm_(&left, &lower, &no, &no, &nx, &neq, &alpha, F.L.data(), &nx, F.Y.data(), &nx, 1, 1, 1, 1);
        F.C.assign(std::size_t(neq) * neq, 0.0);
        if (nx > 0)
            dsyrk_(&lower, &yes, &neq, &nx, &alpha, F.Y.data(), &nx, &beta, F.C.data(), &neq, 1, 1);
        dpotrf_(&lower, &neq, F.C.data(), &neq, &info, 1);
        if (info != 0)
            return false;
    }
    return true;
}

// One column: S = K^-1 R by the factors (R, S of n + m entries).
void solve_column(const structure& s, const factors& F, const double* R, double* S)
{
    const int nx = s.nx, m = s.m, neq = s.neq, p = m - neq, n = 2 * nx + p;
    const double* rp = R;
    const double* rm = R + nx;
    const double* rs = R + 2 * nx;
    const double* r2 = R + n;
    vec v(m, 0.0), g(nx), z(nx);
    for (int i = neq; i < m; ++i)
        v[i] = rs[i - neq] - F.D3[i - neq] * r2[i];
    rows_transposed_times(s, v.data(), g.data());
    for (int j = 0; j < nx; ++j)
        z[j] = F.a2[j] * rp[j] - F.a1[j] * rm[j] - g[j];
    const char lower = 'L', no = 'N', yes = 'T';
    if (nx > 0)
        dtrsv_(&lower, &no, &no, &nx, F.L.data(), &nx, z.data(), &one, 1, 1, 1);
    vec yE(neq);
    if (neq > 0) {
        const double alpha = 1, beta = 0, minus = -1, plus = 1;
        if (nx > 0)
            dgemv_(&yes, &nx, &neq, &alpha, F.Y.data(), &nx, z.data(), &one, &beta, yE.data(), &one, 1);
        for (int i = 0; i < neq; ++i)
            yE[i] -= r2[i];
        dtrsv_(&lower, &no, &no, &neq, F.C.data(), &neq, yE.data(), &one, 1, 1, 1);
        dtrsv_(&lower, &yes, &no, &neq, F.C.data(), &neq, yE.data(), &one, 1, 1, 1);
        if (nx > 0)
            dgemv_(&no, &nx, &neq, &minus, F.Y.data(), &nx, yE.data(), &one, &plus, z.data(), &one, 1);
    }
    if (nx > 0)
        dtrsv_(&lower, &yes, &no, &nx, F.L.data(), &nx, z.data(), &one, 1, 1, 1);
    const double* w = z.data();
    vec Aw(m);
    rows_times(s, w, Aw.data());
    for (int j = 0; j < nx; ++j) {
        const double base = (rp[j] + rm[j]) / F.sum[j];
        S[j] = base + F.a2[j] * w[j];
        S[nx + j] = base - F.a1[j] * w[j];
    }
    for (int i = neq; i < m; ++i) {
        S[2 * nx + i - neq] = r2[i] - Aw[i];
        S[n + i] = F.D3[i - neq] * (Aw[i] - r2[i]) + rs[i - neq];
    }
    for (int i = 0; i < neq; ++i)
        S[n + i] = yE[i];
}

// out = K S for the whole system (n + m entries each).
void system_times(const structure& s, bool with_h, const factors& F, const double* S, double* out)
{
    const int nx = s.nx, m = s.m, neq = s.neq, p = m - neq, n = 2 * nx + p;
    const double* up = S;
    const double* um = S + nx;
    const double* us = S + 2 * nx;
    const double* y = S + n;
    vec w(nx), hw(nx, 0.0), aty(nx), Aw(m);
    for (int j = 0; j < nx; ++j)
        w[j] = up[j] - um[j];
    if (with_h && nx > 0) {
        const double alpha = 1, beta = 0;
        const char no = 'N';
        dgemv_(&no, &nx, &nx, &alpha, s.H.data(), &nx, w.data(), &one, &beta, hw.data(), &one, 1);
    }
    rows_transposed_times(s, y, aty.data());
    rows_times(s, w.data(), Aw.data());
    for (int j = 0; j < nx; ++j) {
        out[j] = hw[j] + F.D1[j] * up[j] + aty[j];
        out[nx + j] = -hw[j] + F.D2[j] * um[j] - aty[j];
    }
    for (int i = 0; i < p; ++i)
        out[2 * nx + i] = F.D3[i] * us[i] + y[neq + i];
    for (int i = 0; i < m; ++i)
        out[n + i] = Aw[i] + (i >= neq ? us[i - neq] : 0.0);
}

double largest_abs(const vec& v)
{
    double s = 0;
    for (double e : v)
        s = std::fmax(s, std::fabs(e));
    return s;
}

} // namespace

structure make_structure(int nx, int m, int neq, const double* H, const double* A)
{
    structure s;
    s.nx = nx;
    s.m = m;
    s.neq = neq;
    if (H != nullptr)
        s.H.assign(H, H + std::size_t(nx) * nx);
    s.column.assign(m, -1);
    s.entry.assign(m, 0.0);
    s.at.assign(m, -1);
    std::vector<int> general;
    for (int i = 0; i < m; ++i) {
        int count = 0, last = -1;
        for (int j = 0; j < nx && count < 2; ++j)
            if (A[i + std::size_t(j) * m] != 0) {
                ++count;
                last = j;
            }
        if (count == 1) {
            s.column[i] = last;
            s.entry[i] = A[i + std::size_t(last) * m];
        } else {
            s.at[i] = static_cast<int>(general.size());
            general.push_back(i);
        }
    }
    s.rows = static_cast<int>(general.size());
    s.G.resize(std::size_t(s.rows) * nx);
    for (int j = 0; j < nx; ++j)
        for (int r = 0; r < s.rows; ++r)
            s.G[r + std::size_t(j) * s.rows] = A[general[r] + std::size_t(j) * m];
    return s;
}

structure holding(const structure& s, const std::vector<char>& held, std::vector<int>& order)
{
    order.clear();
    for (int i = 0; i < s.neq; ++i)
        order.push_back(i);
    for (int i = s.neq; i < s.m; ++i)
        if (held[i])
            order.push_back(i);
    const int neq = static_cast<int>(order.size());
    for (int i = s.neq; i < s.m; ++i)
        if (!held[i])
            order.push_back(i);
    structure r = s;
    r.neq = neq;
    for (int k = 0; k < s.m; ++k) {
        r.column[k] = s.column[order[k]];
        r.entry[k] = s.entry[order[k]];
        r.at[k] = s.at[order[k]];
    }
    return r;
}

bool solve(const structure& s, bool with_h, const double* t, const double* scale, const double* R, int k, double* S)
{
    const int nx = s.nx, m = s.m, p = m - s.neq, n = 2 * nx + p, size = n + m;
    // Columns scaled by c are the unscaled system with diagonal t / c^2,
    // first block of R divided by c, and the first block of S divided by c.
    vec ts(t, t + n);
    if (scale != nullptr && !with_h)
        for (int j = 0; j < n; ++j)
            ts[j] = t[j] / (scale[j] * scale[j]);
    factors F;
    if (!factor(s, with_h, ts, F))
        return false;
    vec r(size), x(size), residual(size), product(size), correction(size);
    for (int c = 0; c < k; ++c) {
        std::copy(R + std::size_t(c) * size, R + std::size_t(c + 1) * size, r.begin());
        if (scale != nullptr && !with_h)
            for (int j = 0; j < n; ++j)
                r[j] /= scale[j];
        solve_column(s, F, r.data(), x.data());
        // Refinement on the whole system: the reduced matrix adds the
        // slacks' weights (up to 1e20 and more near the end) to H, and its
        // solve alone leaves residuals in the rows far above the whole
        // system's rounding.
        auto miss = [&](const vec& at) {
            system_times(s, with_h, F, at.data(), product.data());
            for (int i = 0; i < size; ++i)
                residual[i] = r[i] - product[i];
            return largest_abs(residual);
        };
        double before = miss(x);
        for (int pass = 0; pass < 3 && before > 0; ++pass) {
            solve_column(s, F, residual.data(), correction.data());
            vec trial(size);
            for (int i = 0; i < size; ++i)
                trial[i] = x[i] + correction[i];
            const double after = miss(trial);
            if (!(after < before))
                break;
            x = trial;
            before = after;
        }
        for (double e : x)
            if (!std::isfinite(e))
                return false;
        if (scale != nullptr && !with_h)
            for (int j = 0; j < n; ++j)
                x[j] /= scale[j];
        std::copy(x.begin(), x.end(), S + std::size_t(c) * size);
    }
    return true;
}

} // namespace qp_kkt
