// lp says "infeasible" only where a Farkas ray proves it on the problem as
// given. The problems: contradictions that are plain but hide among rows
// and columns of another size (a pair of limits of size 1 that contradict
// each other beside pairs of columns on bounds of 1e19 whose terms cancel;
// hundreds of sparse rows among which three miss together), each in other
// units (rows and columns times powers of two) and row orders, and their
// neighbours with the contradiction removed, against HiGHS's verdicts and
// optima. For each "infeasible" the ray itself is checked: the one the
// solver object reports, and the one the simplex finds from the bounds
// nearest 0.
#include "lp_problems.hpp"
#include "lp_tables.hpp"
#include "optim/lp_simplex.hpp"
#include "optim/lp_solver.hpp"
#include "test_support.hpp"
#include "velkor.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

struct SparseLp {
    const char* name;
    int m, n, neq;  // the first neq rows equalities, the rest <=
    std::vector<int> I, J;  // 0-based
    std::vector<double> V, b, c, lb, ub;
    int status;  // 1 ok, 2 infeasible
    double optimum;
};

const std::vector<SparseLp> families = {
#include "data/lp_farkas_families.inc"
};

// The problem restated: row i is r_i times the table's row row_of[i] (the
// equalities first still), column j stands for d_j times the table's
// column j (x = d x').
struct Restated {
    std::string what;
    std::vector<int> row_of;
    std::vector<double> r, d;
};

std::vector<Restated> restatements(const SparseLp& p)
{
    test::SplitMix64 gen{static_cast<std::uint64_t>(p.m * 1000 + p.n)};
    auto powers = [&](int count, int k) {
        std::vector<double> f(count);
        for (double& v : f)
            v = std::ldexp(1.0, static_cast<int>(gen.next() % (2 * k + 1)) - k);
        return f;
    };
    Restated plain{"as given", std::vector<int>(p.m), std::vector<double>(p.m, 1.0), std::vector<double>(p.n, 1.0)};
    std::iota(plain.row_of.begin(), plain.row_of.end(), 0);
    std::vector<Restated> out{plain};
    Restated rows = plain;
    rows.what = "rows times 2^[-30, 30]";
    rows.r = powers(p.m, 30);
    out.push_back(rows);
    // Columns on bounds of 1e19 keep them below 1e20, past which a bound
    // is none: another problem.
    // Not exactly: each entry rounded, so that rows that were exact
    // negatives of each other are so only to rounding.
    Restated tens = plain;
    tens.what = "rows times 10^[-4, 4]";
    for (double& v : tens.r)
        v = std::pow(10.0, 8 * gen.unit() - 4);
    out.push_back(tens);
    Restated cols = plain;
    cols.what = "columns times 2^[-3, 3]";
    cols.d = powers(p.n, 3);
    out.push_back(cols);
    Restated both = cols;
    both.what = "rows times 2^[-30, 30], columns times 2^[-3, 3]";
    both.r = powers(p.m, 30);
    out.push_back(both);
    for (int k = 0; k < 2; ++k) {
        Restated order = plain;
        order.what = k == 0 ? "rows reversed" : "rows shuffled";
        auto first = order.row_of.begin(), mid = first + p.neq, last = order.row_of.end();
        if (k == 0) {
            std::reverse(first, mid);
            std::reverse(mid, last);
        } else {
            for (auto part : {std::make_pair(first, mid), std::make_pair(mid, last)})
                for (auto t = part.second - part.first; t > 1; --t)
                    std::iter_swap(part.first + (t - 1), part.first + static_cast<std::ptrdiff_t>(gen.next() % t));
        }
        out.push_back(order);
    }
    return out;
}

// A restated problem in the forms lp, the solver object and the checks
// take it.
struct Form {
    Mm c, A, b, lb, ub;
    std::vector<double> triplets, bv;  // the solver object's (1-based)
    std::vector<int> kinds;
    LpGivenProblem given;
};

Form form_of(const SparseLp& p, const Restated& v)
{
    const int m = p.m, n = p.n;
    std::vector<int> at(m);  // the table's row -> its place
    for (int i = 0; i < m; ++i)
        at[v.row_of[i]] = i;
    Form f;
    f.A = Mm(0, 0, 0, m, n, qv_double);
    f.b = Mm(0, 0, 0, m, 1, qv_double);
    f.c = Mm(0, 0, 0, 1, n, qv_double);
    f.lb = Mm(0, 0, 0, 1, n, qv_double);
    f.ub = Mm(0, 0, 0, 1, n, qv_double);
    LpGivenProblem& g = f.given;
    g.m = m;
    g.n = n;
    g.cols.resize(n);
    std::fill(f.A.addr(), f.A.addr() + static_cast<std::size_t>(m) * n, 0.0);
    for (std::size_t e = 0; e < p.V.size(); ++e) {
        const int i = at[p.I[e]], j = p.J[e];
        const double a = v.r[i] * p.V[e] * v.d[j];
        f.A.addr()[i + static_cast<std::size_t>(j) * m] += a;
    }
    std::vector<double> rows, cols, vals;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i)
            if (const double a = f.A.addr()[i + static_cast<std::size_t>(j) * m]; a != 0) {
                g.cols[j].push_back({i, a});
                rows.push_back(i + 1);
                cols.push_back(j + 1);
                vals.push_back(a);
            }
    f.triplets = rows;
    f.triplets.insert(f.triplets.end(), cols.begin(), cols.end());
    f.triplets.insert(f.triplets.end(), vals.begin(), vals.end());
    g.lo.assign(m, -1e20);
    g.hi.resize(m);
    f.bv.resize(m);
    f.kinds.assign(m, 1);
    for (int i = 0; i < m; ++i) {
        f.bv[i] = f.b.addr()[i] = v.r[i] * p.b[v.row_of[i]];
        g.hi[i] = f.bv[i];
        if (i < p.neq) {
            g.lo[i] = f.bv[i];
            f.kinds[i] = 0;
        }
    }
    g.c.resize(n);
    g.l.resize(n);
    g.u.resize(n);
    for (int j = 0; j < n; ++j) {
        g.c[j] = f.c.addr()[j] = p.c[j] * v.d[j];
        g.l[j] = f.lb.addr()[j] = p.lb[j] <= -1e20 ? -1e20 : p.lb[j] / v.d[j];
        g.u[j] = f.ub.addr()[j] = p.ub[j] >= 1e20 ? 1e20 : p.ub[j] / v.d[j];
    }
    return f;
}

void expect_table(int status)
{
    for (const SparseLp& p : families) {
        if (p.status != status)
            continue;
        for (const Restated& v : restatements(p)) {
            SCOPED_TRACE(std::string(p.name) + ", " + v.what);
            Form f = form_of(p, v);
            Mm x, lambda, how;
            lp(f.c, f.A, f.b, f.lb, f.ub, nop_M, Mm(double(p.neq)), Mm(-1.0), i_o, x, lambda, how);
            const std::string text = test::checked_how(f.c, f.A, f.b, f.lb, f.ub, p.neq, x, lambda, how);
            EXPECT_EQ(text, test::lp_status_text(p.status));
            if (status == 2) {
                LpSolver s;
                s.load_triplets(static_cast<int>(f.triplets.size() / 3), p.m, p.n, p.m - p.neq, p.neq, 0,
                                f.triplets.data(), f.bv.data(), f.kinds.data(), f.given.c.data(),
                                f.given.l.data(), f.given.u.data());
                EXPECT_EQ(s.status, 2);
                EXPECT_TRUE(lp_farkas_holds(f.given, s.y()));
                const LpVertex from_bounds = lp_vertex(f.given, {});
                EXPECT_EQ(from_bounds.status, 2);
                EXPECT_TRUE(from_bounds.status != 2 || lp_farkas_holds(f.given, from_bounds.y));
            } else if (text == "ok") {
                const std::vector<double> xv = test::values(x);
                double objective = 0;
                for (int j = 0; j < p.n; ++j)
                    objective += p.c[j] * v.d[j] * xv[j];
                EXPECT_NEAR(objective, p.optimum, 1e-6 * std::max(1.0, std::fabs(p.optimum)));
            }
        }
    }
}

TEST(LpFarkas, InfeasibleOnlyWithACheckedRay) { expect_table(2); }

// A ray whose rows carry rounding beside the contradiction: x1 + x2 <= 1
// and -x1 - x2 <= -2 with x >= 0 contradict each other, beside a row
// x2 + x3 - x4 <= 3 whose columns x3 and x4 (a pair) are free or on bounds
// of 1e19. Rounding on that row, 1e-17 of the largest entry, times the
// free columns or the far bounds, leaves the ray unproved as it is; with
// it dropped the ray holds. A share that is no rounding is not dropped.
TEST(LpFarkas, RayWithoutItsRounding)
{
    LpGivenProblem p;
    p.m = 3;
    p.n = 4;
    p.cols = {{{0, 1.0}, {1, -1.0}}, {{0, 1.0}, {1, -1.0}, {2, 1.0}}, {{2, 1.0}}, {{2, -1.0}}};
    p.lo = {-1e20, -1e20, -1e20};
    p.hi = {1, -2, 3};
    p.c = {0, 0, 0, 0};
    p.l = {0, 0, -1e20, -1e20};
    p.u = {1e20, 1e20, 1e20, 1e20};
    LpGivenProblem far = p;
    far.l = {0, 0, 0, 0};
    far.u = {1e20, 1e20, 1e19, 1e19};
    for (const LpGivenProblem* q : {&p, &far}) {
        SCOPED_TRACE(q == &p ? "free pair" : "pair on bounds of 1e19");
        for (double noise : {1e-17, -1e-17, 3e-18}) {
            const std::vector<double> y = {-1, -1, noise};
            EXPECT_FALSE(lp_farkas_holds(*q, y));
            const std::vector<double> ray = lp_farkas_ray(*q, y);
            ASSERT_EQ(ray.size(), 3u);
            EXPECT_TRUE(lp_farkas_holds(*q, ray));
            EXPECT_EQ(ray[2], 0.0);
            // The same ray with its sign turned.
            EXPECT_TRUE(lp_farkas_holds(*q, lp_farkas_ray(*q, {1, 1, -noise})));
        }
        EXPECT_TRUE(lp_farkas_ray(*q, {-1, -1, 1e-6}).empty());
        EXPECT_TRUE(lp_farkas_ray(*q, {-1, 0, 0}).empty());
    }
}

TEST(LpFarkas, NeighboursWithoutTheContradictionReachTheOptimum) { expect_table(1); }

} // namespace
