// The descent of qp.cpp (which see for the method) at orders where forming a
// basis of the null space and an eigendecomposition at every step costs
// hours. Here a row of one entry (a bound) that holds fixes its variable,
// so only the general rows that hold need a basis of their null space (a
// QR of their restriction to the free variables, applied to H as
// reflections, never formed); the reduced Hessian is factored by Cholesky
// with a shift of rounding, and where that fails the failed pivot gives a
// direction of negative curvature: the factor of the leading block that
// succeeded solves for the rest of it.
#include "optim/qp_descent.hpp"

#include "linalg/lapack.hpp"

#include <algorithm>
#include <cmath>

namespace qp_descent {

namespace {

using vec = std::vector<double>;

const int one = 1;

// y = op(M) x, M rows x cols with leading dimension ld; an empty product
// gives zeros.
void product(char trans, int rows, int cols, const double* M, int ld, const double* x, double* y)
{
    const int out = trans == 'N' ? rows : cols;
    if (rows == 0 || cols == 0) {
        std::fill(y, y + out, 0.0);
        return;
    }
    const double alpha = 1, beta = 0;
    dgemv_(&trans, &rows, &cols, &alpha, M, &ld, x, &one, &beta, y, &one, 1);
}

// Applies the r reflections of a QR (W, tau: rows x r) to C (rows x cols)
// from `side`, transposed or not.
void reflect(char side, char trans, int rows, int cols, int r, const double* W, const double* tau, double* C, int ldc)
{
    if (r == 0 || rows == 0 || cols == 0)
        return;
    const int m = side == 'L' ? rows : cols;
    int info = 0, lwork = -1;
    double query = 0;
    dormqr_(&side, &trans, &rows, &cols, &r, W, &m, tau, C, &ldc, &query, &lwork, &info, 1, 1);
    lwork = std::max(1, static_cast<int>(query));
    vec work(lwork);
    dormqr_(&side, &trans, &rows, &cols, &r, W, &m, tau, C, &ldc, work.data(), &lwork, &info, 1, 1);
}

double largest_abs(const vec& v)
{
    double s = 0;
    for (double e : v)
        s = std::fmax(s, std::fabs(e));
    return s;
}

// The face of the rows held: the free variables, the independent general
// rows among those held (restricted to the free variables, as the columns
// of W, each of unit length) and the QR of W, and the reduced Hessian
// Z'HZ of order nz.
struct face {
    std::vector<int> free, general;  // general: the held general rows, pivoted order
    std::vector<double> unit;        // the lengths the columns of W were divided by
    int nf = 0, r = 0, nz = 0;
    vec W, tau, M;  // M: Q'H(F,F)Q, nf x nf; its trailing nz x nz block is Z'HZ
    vec S;          // the Cholesky attempt of Z'HZ + flat I, order x order
    int order = 0;
    // 0: the factor exists; > 0: the pivot (1-based) that failed; < 0: minus
    // the position (1-based) of a diagonal entry below -flat.
    int failed_at = 0;
};

} // namespace

bool convex_on_rows(int nx, const double* H, int k, const double* E, double flat)
{
    const int N = nx + k;
    vec K(static_cast<std::size_t>(N) * N, 0.0);
    for (int j = 0; j < nx; ++j) {
        std::copy(H + static_cast<std::size_t>(j) * nx, H + static_cast<std::size_t>(j + 1) * nx,
                  K.begin() + static_cast<std::ptrdiff_t>(j) * N);
        K[j + static_cast<std::size_t>(j) * N] += flat;
        for (int i = 0; i < k; ++i)
            K[nx + i + static_cast<std::size_t>(j) * N] = E[i + static_cast<std::size_t>(j) * k];
    }
    if (k == 0)
        return lapack::potrf('L', N, K.data(), N) == 0;
    std::vector<int> pivots(N);
    double query = 0;
    lapack::sytrf('L', N, K.data(), N, pivots.data(), &query, -1);
    vec work(std::max(1, static_cast<int>(query)));
    lapack::sytrf('L', N, K.data(), N, pivots.data(), work.data(), static_cast<int>(work.size()));
    // The inertia of K is that of Z'(H + flat I)Z and k of each sign more:
    // convex where it has k negative eigenvalues and no more. A block of
    // order 2 has one of each sign.
    int negative = 0;
    for (int i = 0; i < N; ++i) {
        if (pivots[i] > 0) {
            negative += K[i + static_cast<std::size_t>(i) * N] < 0;
        } else {
            ++negative;
            ++i;
        }
    }
    return negative == k;
}

result descend(const problem& p, vec x, double flat, double rounding)
{
    result answer;
    const int nx = p.nx, m = p.m, neq = p.neq;
    const double eps = std::ldexp(1.0, -52);
    auto a_at = [&](int i, int j) { return p.A[i + static_cast<std::size_t>(j) * m]; };
    // Rows of one entry, and the general rows as a matrix of their own.
    std::vector<int> single(m, -1), general_rows, general_at(m, -1);
    for (int i = 0; i < m; ++i) {
        int count = 0, at = -1;
        for (int j = 0; j < nx; ++j)
            if (a_at(i, j) != 0) {
                ++count;
                at = j;
            }
        if (count == 1) {
            single[i] = at;
        } else {
            general_at[i] = static_cast<int>(general_rows.size());
            general_rows.push_back(i);
        }
    }
    const int mg = static_cast<int>(general_rows.size());
    vec G(static_cast<std::size_t>(mg) * nx), absG(G.size());
    for (int j = 0; j < nx; ++j)
        for (int k = 0; k < mg; ++k) {
            G[k + static_cast<std::size_t>(j) * mg] = a_at(general_rows[k], j);
            absG[k + static_cast<std::size_t>(j) * mg] = std::fabs(a_at(general_rows[k], j));
        }
    vec absH(static_cast<std::size_t>(nx) * nx);
    for (std::size_t i = 0; i < absH.size(); ++i)
        absH[i] = std::fabs(p.H[i]);

    // Each row's value a'x and terms |a||x| (+ |b| for the terms of x).
    vec Gv(mg), Gt(mg);
    auto values = [&](const vec& v, vec& value, vec& terms) {
        vec av(nx);
        for (int j = 0; j < nx; ++j)
            av[j] = std::fabs(v[j]);
        value.assign(m, 0.0);
        terms.assign(m, 0.0);
        product('N', mg, nx, G.data(), mg, v.data(), Gv.data());
        product('N', mg, nx, absG.data(), mg, av.data(), Gt.data());
        for (int i = 0; i < m; ++i) {
            if (single[i] >= 0) {
                value[i] = a_at(i, single[i]) * v[single[i]];
                terms[i] = std::fabs(value[i]);
            } else {
                value[i] = Gv[general_at[i]];
                terms[i] = Gt[general_at[i]];
            }
        }
    };
    // How far x breaks each row, relative to its terms (as qp.cpp's).
    auto excess = [&](const vec& v) {
        vec value, terms;
        values(v, value, terms);
        for (int i = 0; i < m; ++i) {
            value[i] = (value[i] - p.b[i]) / (terms[i] + std::fabs(p.b[i]) + 1e-300);
            if (i < neq)
                value[i] = std::fabs(value[i]);
        }
        return value;
    };
    auto rows_met = [&](const vec& v) {
        const vec e = excess(v);
        return std::all_of(e.begin(), e.end(), [&](double s) { return s <= rounding; });
    };
    if (!rows_met(x))
        return answer;
    vec g(nx), size(nx), ax(nx);
    auto gradient = [&] {
        product('N', nx, nx, p.H, nx, x.data(), g.data());
        for (int j = 0; j < nx; ++j) {
            g[j] += p.f[j];
            ax[j] = std::fabs(x[j]);
        }
        product('N', nx, nx, absH.data(), nx, ax.data(), size.data());
        for (int j = 0; j < nx; ++j)
            size[j] += std::fabs(p.f[j]);
    };

    // The working set: the equality rows, then the <= rows x holds. A
    // variable is fixed by one row of one entry at most.
    std::vector<int> held, fixed_by(nx, -1);
    std::vector<char> in(m, 0);
    auto settle = [&] {
        for (int j = 0; j < nx; ++j)
            if (fixed_by[j] >= 0)
                x[j] = p.b[fixed_by[j]] / a_at(fixed_by[j], j);
    };
    auto hold = [&](int i) {
        if (in[i])
            return;
        if (single[i] >= 0) {
            if (fixed_by[single[i]] >= 0)
                return;
            fixed_by[single[i]] = i;
        }
        held.push_back(i);
        in[i] = 1;
    };
    auto release = [&](int i) {
        held.erase(std::find(held.begin(), held.end(), i));
        in[i] = 0;
        if (single[i] >= 0)
            fixed_by[single[i]] = -1;
    };
    {
        const vec e = excess(x);
        for (int i = 0; i < m; ++i)
            if (i < neq || e[i] > -rounding)
                hold(i);
        settle();
    }

    auto reduced_entry = [&](const face& F, int a, int b) {
        if (F.r == 0)
            return p.H[F.free[a] + static_cast<std::size_t>(F.free[b]) * nx];
        return 0.5 * (F.M[F.r + a + static_cast<std::size_t>(F.r + b) * F.nf] +
                      F.M[F.r + b + static_cast<std::size_t>(F.r + a) * F.nf]);
    };
    // The face of the rows `rows` (a subset of those held).
    auto analyse = [&](const std::vector<int>& rows, face& F) {
        std::vector<char> fixed(nx, 0);
        std::vector<int> general;
        for (int i : rows) {
            if (single[i] >= 0 && fixed_by[single[i]] == i)
                fixed[single[i]] = 1;
            else if (single[i] < 0)
                general.push_back(i);
        }
        F.free.clear();
        for (int j = 0; j < nx; ++j)
            if (!fixed[j])
                F.free.push_back(j);
        const int nf = F.nf = static_cast<int>(F.free.size()), ng = static_cast<int>(general.size());
        F.W.assign(static_cast<std::size_t>(nf) * ng, 0.0);
        F.unit.assign(ng, 1.0);
        for (int k = 0; k < ng; ++k) {
            double length = 0;
            for (int j = 0; j < nf; ++j) {
                const double v = a_at(general[k], F.free[j]);
                F.W[j + static_cast<std::size_t>(k) * nf] = v;
                length += v * v;
            }
            length = std::sqrt(length);
            if (length > 0) {
                F.unit[k] = length;
                for (int j = 0; j < nf; ++j)
                    F.W[j + static_cast<std::size_t>(k) * nf] /= length;
            }
        }
        F.r = 0;
        F.general.clear();
        std::vector<double> units;
        if (ng > 0 && nf > 0) {
            std::vector<int> order(ng, 0);
            F.tau.assign(std::min(nf, ng), 0.0);
            double query = 0;
            lapack::geqp3(nf, ng, F.W.data(), nf, order.data(), F.tau.data(), &query, -1);
            vec work(std::max(1, static_cast<int>(query)));
            lapack::geqp3(nf, ng, F.W.data(), nf, order.data(), F.tau.data(), work.data(),
                          static_cast<int>(work.size()));
            const double tol = 256 * std::max(nf, ng) * eps;
            while (F.r < std::min(nf, ng) && std::fabs(F.W[F.r + static_cast<std::size_t>(F.r) * nf]) > tol)
                ++F.r;
            for (int k = 0; k < F.r; ++k) {
                F.general.push_back(general[order[k] - 1]);
                units.push_back(F.unit[order[k] - 1]);
            }
        }
        F.unit = units;
        const int r = F.r, nz = F.nz = nf - r;
        // Without general rows Z'HZ is H on the free variables, read in
        // place.
        F.M.clear();
        if (r > 0) {
            F.M.assign(static_cast<std::size_t>(nf) * nf, 0.0);
            for (int b = 0; b < nf; ++b)
                for (int a = 0; a < nf; ++a)
                    F.M[a + static_cast<std::size_t>(b) * nf] =
                        p.H[F.free[a] + static_cast<std::size_t>(F.free[b]) * nx];
            reflect('L', 'T', nf, nf, r, F.W.data(), F.tau.data(), F.M.data(), nf);
            reflect('R', 'N', nf, nf, r, F.W.data(), F.tau.data(), F.M.data(), nf);
        }
        F.failed_at = 0;
        F.order = 0;
        if (nz == 0)
            return;
        // A diagonal entry below -flat is a direction of negative curvature
        // by itself (each step of a concave objective in a box finds one).
        double lowest = -flat;
        for (int a = 0; a < nz; ++a) {
            const double v = reduced_entry(F, a, a);
            if (v < lowest) {
                lowest = v;
                F.failed_at = -(a + 1);
            }
        }
        if (F.failed_at < 0)
            return;
        // The Cholesky attempt on leading blocks of growing order: a pivot
        // that fails early costs the order it fails at, not nz.
        for (int k = std::min(nz, 64);; k = std::min(nz, 4 * k)) {
            F.S.assign(static_cast<std::size_t>(k) * k, 0.0);
            for (int b = 0; b < k; ++b)
                for (int a = 0; a <= b; ++a)
                    F.S[a + static_cast<std::size_t>(b) * k] = reduced_entry(F, a, b) + (a == b ? flat : 0.0);
            F.order = k;
            F.failed_at = lapack::potrf('U', k, F.S.data(), k);
            if (F.failed_at != 0 || k == nz)
                return;
        }
    };
    // u (nz entries) as a direction of the problem: Q [0; u] on the free
    // variables, 0 on the fixed ones.
    auto lift = [&](const face& F, const vec& u) {
        vec w(F.nf, 0.0);
        std::copy(u.begin(), u.end(), w.begin() + F.r);
        reflect('L', 'N', F.nf, 1, F.r, F.W.data(), F.tau.data(), w.data(), F.nf);
        // Q [0; u] keeps the rows only to rounding of all of it, which for
        // a row whose variables are all but fixed is all of its own terms,
        // and the ray was then taken to rise on it: once more the least
        // change that puts it back in their null space.
        if (F.r > 0) {
            const int r = F.r, nf = F.nf;
            vec z(nf, 0.0);
            for (int k = 0; k < r; ++k) {
                double rise = 0;
                for (int j = 0; j < nf; ++j)
                    rise += a_at(F.general[k], F.free[j]) * w[j];
                z[k] = -rise / F.unit[k];
            }
            dtrsv_("U", "T", "N", &r, F.W.data(), &nf, z.data(), &one, 1, 1, 1);
            reflect('L', 'N', nf, 1, r, F.W.data(), F.tau.data(), z.data(), nf);
            for (int j = 0; j < nf; ++j)
                w[j] += z[j];
        }
        vec d(nx, 0.0);
        for (int j = 0; j < F.nf; ++j)
            d[F.free[j]] = w[j];
        return d;
    };
    // Q'g on the free variables.
    auto rotated = [&](const face& F, const vec& v) {
        vec w(F.nf);
        for (int j = 0; j < F.nf; ++j)
            w[j] = v[F.free[j]];
        reflect('L', 'T', F.nf, 1, F.r, F.W.data(), F.tau.data(), w.data(), F.nf);
        return w;
    };
    // Where the factor failed at pivot p: u = [-S11^-1 s; 1; 0] has
    // u'(Z'HZ + flat I)u = s_pp - s'S11^-1 s <= 0.
    // (A negative diagonal entry a gives e_a.)
    auto negative_direction = [&](const face& F) {
        const int nz = F.nz, q = F.failed_at < 0 ? -F.failed_at - 1 : F.failed_at - 1, k = F.order;
        vec u(nz, 0.0);
        u[q] = 1;
        if (F.failed_at > 0 && q > 0) {
            vec w(q);
            for (int a = 0; a < q; ++a)
                w[a] = reduced_entry(F, a, q);
            dtrsv_("U", "T", "N", &q, F.S.data(), &k, w.data(), &one, 1, 1, 1);
            dtrsv_("U", "N", "N", &q, F.S.data(), &k, w.data(), &one, 1, 1, 1);
            for (int a = 0; a < q; ++a)
                u[a] = -w[a];
        }
        return u;
    };
    auto curvature_along = [&](const face& F, const vec& u) {
        double c = 0, length = 0;
        for (int b = 0; b < F.nz; ++b) {
            if (u[b] == 0)
                continue;
            length += u[b] * u[b];
            for (int a = 0; a < F.nz; ++a)
                c += u[a] * reduced_entry(F, a, b) * u[b];
        }
        return length > 0 ? c / length : 0.0;
    };

    // Puts x back on the independent general rows of the face F, by the
    // least change on the free variables: a step along Q [0; u] keeps them
    // only to rounding of the whole step, and a row whose own terms are
    // rounding's size (its variables fixed at 0 but for rounding) was
    // then missed by a quarter of them.
    int released = -1;  // the row released at the end of the last round
    auto restore = [&](const face& F) {
        if (F.r == 0)
            return;
        const int r = F.r, nf = F.nf;
        vec z(nf, 0.0);
        for (int k = 0; k < r; ++k) {
            const int i = F.general[k];
            double value = 0;
            for (int j = 0; j < nx; ++j)
                value += a_at(i, j) * x[j];
            z[k] = (p.b[i] - value) / F.unit[k];
        }
        dtrsv_("U", "T", "N", &r, F.W.data(), &nf, z.data(), &one, 1, 1, 1);
        reflect('L', 'N', nf, 1, r, F.W.data(), F.tau.data(), z.data(), nf);
        for (int j = 0; j < nf; ++j)
            if (std::isfinite(z[j]))
                x[F.free[j]] += z[j];
        // The change is rounding of the rows' terms, but a free variable at
        // a bound it does not hold was moved past it by that: it is put
        // back and the bound held. A bound just released for its multiplier
        // is put back only: held again, it was released again, round after
        // round at the same point, until the rounds ran out.
        for (int i = neq; i < m; ++i) {
            const int j = single[i];
            if (j >= 0 && !in[i] && fixed_by[j] < 0 && a_at(i, j) * x[j] > p.b[i]) {
                x[j] = p.b[i] / a_at(i, j);
                if (i != released)
                    hold(i);
            }
        }
    };
    // The longest step along d that keeps the rows not held, and the row
    // that limits it (-1: none).
    auto longest_step = [&](const vec& d, int& limit) {
        limit = -1;
        double step = INFINITY;
        vec value, terms, rise, rise_terms;
        values(x, value, terms);
        values(d, rise, rise_terms);
        for (int i = neq; i < m; ++i) {
            if (in[i] || !(rise[i] > rounding * rise_terms[i]))
                continue;
            const double ratio = std::fmax(p.b[i] - value[i], 0.0) / rise[i];
            if (ratio < step) {
                step = ratio;
                limit = i;
            }
        }
        return step;
    };
    // Whether the objective is flat along d (to rounding) and falls.
    auto flat_descent = [&](const vec& d) {
        vec Hd(nx);
        product('N', nx, nx, p.H, nx, d.data(), Hd.data());
        double curvature = 0, slope = 0, length = 0;
        for (int j = 0; j < nx; ++j) {
            curvature += d[j] * Hd[j];
            slope += d[j] * g[j];
            length += d[j] * d[j];
        }
        return curvature <= flat * length && slope < 0;
    };
    // Follows d from x to the row that stops it, at most `most` of it;
    // false when no row does (d is then the candidate ray).
    auto follow = [&](vec d, double most) {
        for (int j = 0; j < nx; ++j)
            if (fixed_by[j] >= 0)
                d[j] = 0;
        int limit;
        const double reach = longest_step(d, limit);
        if (reach == INFINITY && (most == INFINITY || flat_descent(d))) {
            answer.how = result::end::ray;
            answer.x = x;
            answer.d = d;
            return false;
        }
        const double step = std::fmin(reach, most);
        for (int j = 0; j < nx; ++j)
            x[j] += step * d[j];
        // The gradient moves by step H d: from H's columns where d has
        // few entries (a step along an axis costs nx, not nx^2); settling
        // a fixed variable moves it by rounding, which the full gradient
        // taken at each stationary point clears.
        std::vector<int> moved;
        for (int j = 0; j < nx && static_cast<int>(moved.size()) <= nx / 8; ++j)
            if (d[j] != 0)
                moved.push_back(j);
        if (static_cast<int>(moved.size()) <= nx / 8) {
            for (int j : moved) {
                const double s = step * d[j];
                const double* column = p.H + static_cast<std::size_t>(j) * nx;
                for (int i = 0; i < nx; ++i)
                    g[i] += s * column[i];
            }
        } else {
            vec Hd(nx);
            product('N', nx, nx, p.H, nx, d.data(), Hd.data());
            for (int i = 0; i < nx; ++i)
                g[i] += step * Hd[i];
        }
        if (limit >= 0 && step < most)
            hold(limit);
        // Rows the step made tight beside the one that stopped it are
        // held too: the next put back on the rows held moves the free
        // variables by rounding, and a bound at 0 left free was then
        // broken by all of its own terms.
        {
            const vec e = excess(x);
            for (int i = neq; i < m; ++i)
                if (!in[i] && e[i] > -rounding)
                    hold(i);
        }
        settle();
        return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
    };

    gradient();
    face F;
    const int rounds = 4 * (m + nx) + 20;
    double reach = 0;  // the largest |x| so far
    for (int round = 0; round < rounds; ++round) {
        analyse(held, F);
        const std::size_t before = held.size();
        restore(F);
        released = -1;
        if (held.size() != before)
            analyse(held, F);
        reach = std::fmax(reach, largest_abs(x));
        if (F.nz > 0 && F.failed_at != 0) {
            const vec u = negative_direction(F);
            if (!(curvature_along(F, u) < 0))
                return answer;
            vec d = lift(F, u);
            double slope = 0;
            for (int j = 0; j < nx; ++j)
                slope += g[j] * d[j];
            if (slope > 0)
                for (double& v : d)
                    v = -v;
            if (!follow(d, INFINITY))
                return answer;
            continue;
        }
        if (F.nz > 0) {
            // The Newton step on the face (of the shifted reduced Hessian:
            // along a flat direction that descends it is long, and a row
            // stops it or it is the ray).
            // Iterates that have come down to rounding of those before
            // are at 0: each shifted step took them down by flat over the
            // curvature, and 1e-300 later the rows' own terms were all
            // rounding (a problem with f = 0 and b = 0 has its minimum there).
            if (largest_abs(x) <= 64 * eps * reach && largest_abs(x) > 0) {
                for (int j : F.free)
                    x[j] = 0;
                gradient();
            }
            const vec gq = rotated(F, g);
            vec u(gq.begin() + F.r, gq.end());
            for (double& v : u)
                v = -v;
            const vec rhs = u;
            const int nz = F.nz;
            auto solve = [&](vec& v) {
                dtrsv_("U", "T", "N", &nz, F.S.data(), &nz, v.data(), &one, 1, 1, 1);
                dtrsv_("U", "N", "N", &nz, F.S.data(), &nz, v.data(), &one, 1, 1, 1);
            };
            solve(u);
            // One step of refinement towards the step of Z'HZ itself: the
            // shift left flat / curvature of the step undone.
            vec residual = rhs;
            for (int b = 0; b < nz; ++b)
                if (u[b] != 0)
                    for (int a = 0; a < nz; ++a)
                        residual[a] -= reduced_entry(F, a, b) * u[b];
            solve(residual);
            for (int a = 0; a < nz; ++a)
                u[a] += residual[a];
            const vec d = lift(F, u);
            // Where Z'HZ is singular, the shift turns rounding of the
            // gradient along its null space into steps of 1e-8 that lower
            // the objective by rounding of its terms: a face of a convex
            // objective flat along half its directions took them until the
            // rounds ran out. Such a step is no step: the point is
            // stationary on the face.
            double fall = 0, terms = 0;
            {
                vec Hd(nx);
                product('N', nx, nx, p.H, nx, d.data(), Hd.data());
                for (int j = 0; j < nx; ++j) {
                    fall -= d[j] * (g[j] + 0.5 * Hd[j]);
                    terms += std::fabs(x[j]) * size[j];
                }
            }
            if (fall > 64 * eps * terms && largest_abs(d) > 64 * eps * std::fmax(largest_abs(x), 1e-300) &&
                largest_abs(d) > 1e-300) {
                if (!follow(d, 1.0))
                    return answer;
                continue;
            }
        }
        gradient();
        const double gradient_size = largest_abs(size);
        // Stationary on the face: the multipliers of the general rows by
        // least squares on the free variables, then those of the fixed
        // variables' rows from their components of the gradient.
        std::vector<double> lambda(m, 0.0);
        if (F.r > 0) {
            const vec gq = rotated(F, g);
            vec y(F.r);
            for (int k = 0; k < F.r; ++k)
                y[k] = -gq[k];
            const int r = F.r, nf = F.nf;
            dtrsv_("U", "N", "N", &r, F.W.data(), &nf, y.data(), &one, 1, 1, 1);
            for (int k = 0; k < F.r; ++k)
                lambda[F.general[k]] = y[k] / F.unit[k];
        }
        for (int j = 0; j < nx; ++j) {
            const int i = fixed_by[j];
            if (i < 0)
                continue;
            double s = g[j];
            for (int k = 0; k < F.r; ++k)
                s += a_at(F.general[k], j) * lambda[F.general[k]];
            lambda[i] = -s / a_at(i, j);
        }
        if (std::any_of(lambda.begin(), lambda.end(), [](double v) { return !std::isfinite(v); }))
            return answer;
        const double wrong_sign = 1e-9 * gradient_size;
        int drop = -1;
        double most_negative = -wrong_sign;
        for (int i : held)
            if (i >= neq && lambda[i] < most_negative) {
                most_negative = lambda[i];
                drop = i;
            }
        if (drop >= 0) {
            release(drop);
            released = drop;
            continue;
        }
        // Rows held with a multiplier of 0 may hide a direction of negative
        // curvature that leaves them. Where the objective curves up on the
        // face without all of them there is none; otherwise each is
        // released in turn, as in the descent of order up to 200.
        std::vector<int> weak, firm;
        for (int i : held)
            (i >= neq && !(lambda[i] > wrong_sign) ? weak : firm).push_back(i);
        bool escaped = false;
        if (!weak.empty()) {
            face wider;
            analyse(firm, wider);
            for (std::size_t w = 0; w < weak.size() && !escaped && wider.nz > 0 && wider.failed_at != 0; ++w) {
                const int row = weak[w];
                std::vector<int> others = held;
                others.erase(std::find(others.begin(), others.end(), row));
                release(row);
                face E;
                analyse(others, E);
                if (E.nz == 0 || E.failed_at == 0) {
                    hold(row);
                    settle();
                    continue;
                }
                const vec u = negative_direction(E);
                if (!(curvature_along(E, u) < 0)) {
                    hold(row);
                    settle();
                    continue;
                }
                vec d = lift(E, u);
                double leave = 0;
                for (int j = 0; j < nx; ++j)
                    leave += a_at(row, j) * d[j];
                if (leave > 0)
                    for (double& v : d)
                        v = -v;
                int limit;
                if (longest_step(d, limit) == 0) {
                    hold(row);
                    settle();
                    continue;
                }
                if (!follow(d, INFINITY))
                    return answer;
                escaped = true;
            }
        }
        if (escaped)
            continue;
        // The point keeps every row and balances the gradient, each to
        // rounding of its terms.
        if (!rows_met(x))
            return answer;
        vec balance = g, terms = size;
        for (int i : held) {
            if (lambda[i] == 0)
                continue;
            for (int j = 0; j < nx; ++j) {
                balance[j] += a_at(i, j) * lambda[i];
                terms[j] += std::fabs(a_at(i, j) * lambda[i]);
            }
        }
        const double floor = 64 * eps * largest_abs(terms);
        for (int j = 0; j < nx; ++j)
            if (!(std::fabs(balance[j]) <= 1e-9 * terms[j] + floor))
                return answer;
        answer.how = result::end::minimum;
        answer.x = x;
        answer.lambda = lambda;
        return answer;
    }
    return answer;
}

} // namespace qp_descent
