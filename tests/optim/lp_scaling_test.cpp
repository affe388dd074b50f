// lp on problems a user writes with large finite bounds and badly scaled
// data: calls that were reported failing, and a sweep of small problems
// with bounds from 1 to 1e19, rows and columns scaled by powers of ten up
// to 1e4 either way, a repeated row and permuted rows and columns, each
// reaching the independent solver's verdict and optimum at a vertex that
// passes the check on the problem as lp was given it; and problems whose
// optimum lies on bounds from 1e3 to 1e19.
#include "lp_problems.hpp"
#include "lp_tables.hpp"
#include "test_support.hpp"
#include "velkor.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

// ---- the reported calls ----

// min -x1 - 2x2 with x1 + x2 <= 4, x1 - x2 <= 2 and 0 <= x <= U: x = [0 4]
// whatever U, up to 1e20 where the bound is infinite.
TEST(LpLargeBounds, TwoColumnsUnderEveryBound)
{
    for (double U : {10.0, 1e6, 1e8, 1e9, 1e10, 1e12, 1e15, 1e19, 1e20}) {
        SCOPED_TRACE("U = " + std::to_string(U));
        Mm x, lambda, how;
        lp(test::row({-1, -2}), test::real(2, 2, {1, 1, 1, -1}), test::real(2, 1, {4, 2}), test::row({0, 0}),
           test::row({U, U}), nop_M, Mm(0.0), Mm(-1.0), i_o, x, lambda, how);
        ASSERT_EQ(test::text_of(how), "ok");
        const std::vector<double> xv = test::values(x), lv = test::values(lambda);
        EXPECT_NEAR(xv[0], 0, 1e-7);
        EXPECT_NEAR(xv[1], 4, 1e-7);
        // y = [2; 0]: c + A'y = [1; 0], the first column held at its
        // lower bound.
        EXPECT_NEAR(lv[0], 2, 1e-7);
        EXPECT_NEAR(lv[1], 0, 1e-7);
    }
}

// min x1 + 2x2 + 3x3 with x1 + x2 + x3 = 3 and x2 + x3 <= 5. With
// 0 <= x <= 1e10 on every column the optimum is x = [3 0 0] (HiGHS).
// Given as the scalars 0 and 1e10, the bounds hold the first column only
// and the others are free: x3 = 3 - x1 - x2 makes the cost 9 - 2x1 - x2,
// unbounded below along x2, as HiGHS finds too.
TEST(LpLargeBounds, EqualityRowUnderALargeBound)
{
    const Mm c = test::row({1, 2, 3}), A = test::real(2, 3, {1, 0, 1, 1, 1, 1}), b = test::real(2, 1, {3, 5});
    Mm x, lambda, how;
    lp(c, A, b, test::row({0, 0, 0}), test::row({1e10, 1e10, 1e10}), nop_M, Mm(1.0), Mm(-1.0), i_o, x, lambda, how);
    ASSERT_EQ(test::text_of(how), "ok");
    const std::vector<double> xv = test::values(x);
    EXPECT_NEAR(xv[0], 3, 1e-7);
    EXPECT_NEAR(xv[1], 0, 1e-7);
    EXPECT_NEAR(xv[2], 0, 1e-7);
    lp(c, A, b, Mm(0.0), Mm(1e10), nop_M, Mm(1.0), Mm(-1.0), i_o, x, lambda, how);
    EXPECT_EQ(test::text_of(how), "unbounded");
}

// ---- the sweep ----

struct ScalingLp {
    const char* name;
    int m, n, neq;
    std::vector<double> A, b, c;
    std::vector<int> pattern;  // 0: 0 <= x <= U, 1: -U <= x <= U, 2: x >= 0
    std::vector<int> status;   // per U of bounds below: 1 ok, 2 infeasible, 3 unbounded
    std::vector<double> optimum;
};

const std::vector<ScalingLp> problems = {
#include "data/lp_scaling_reference.inc"
};

const double bounds[] = {1e0, 1e6, 1e9, 1e12, 1e19};

// A problem as lp takes it, made from a reference problem by taking rows
// and columns in another order, repeating some, and scaling them: row i is
// r_i times the reference row row_of[i], column j stands for d_j times the
// reference column col_of[j] (x_ref = d_j x_j), so the optimum is the
// reference optimum and maps back to the reference's columns.
struct Variant {
    std::string what;
    std::vector<int> row_of, col_of;
    std::vector<double> r, d;
    int neq = 0;
};

Variant as_given(const ScalingLp& p)
{
    Variant v{"as given", {}, {}, std::vector<double>(p.m, 1.0), std::vector<double>(p.n, 1.0), p.neq};
    v.row_of.resize(p.m);
    v.col_of.resize(p.n);
    std::iota(v.row_of.begin(), v.row_of.end(), 0);
    std::iota(v.col_of.begin(), v.col_of.end(), 0);
    return v;
}

// Scale factors 10^e with e uniform in [-4, 4].
std::vector<double> powers(int count, test::SplitMix64& gen)
{
    std::vector<double> f(count);
    for (double& v : f)
        v = std::pow(10.0, 8 * gen.unit() - 4);
    return f;
}

std::vector<Variant> variants(const ScalingLp& p, double U)
{
    test::SplitMix64 gen{static_cast<std::uint64_t>(p.m * 1000 + p.n)};
    std::vector<Variant> out{as_given(p)};
    Variant rows = as_given(p);
    rows.what = "rows scaled by 10^[-4, 4]";
    rows.r = powers(p.m, gen);
    out.push_back(rows);
    // A bound divided by a column factor below 1e-1 would pass 1e20 and
    // become infinite: another problem.
    if (U * 1e4 < 1e20) {
        Variant cols = as_given(p);
        cols.what = "columns scaled by 10^[-4, 4]";
        cols.d = powers(p.n, gen);
        out.push_back(cols);
        Variant both = cols;
        both.what = "rows and columns scaled by 10^[-4, 4]";
        both.r = powers(p.m, gen);
        out.push_back(both);
    }
    // The first equality row again as an equality, the last row again as
    // a limit.
    Variant repeated = as_given(p);
    repeated.what = "a repeated row";
    if (p.neq > 0) {
        repeated.row_of.insert(repeated.row_of.begin() + p.neq, 0);
        repeated.neq = p.neq + 1;
    }
    repeated.row_of.push_back(p.m - 1);
    repeated.r.assign(repeated.row_of.size(), 1.0);
    out.push_back(repeated);
    // Rows permuted among the equalities and among the limits, columns
    // permuted.
    Variant permuted = as_given(p);
    permuted.what = "rows and columns permuted";
    auto shuffle = [&](std::vector<int>::iterator first, std::vector<int>::iterator last) {
        for (auto k = last - first; k > 1; --k)
            std::iter_swap(first + (k - 1), first + static_cast<std::ptrdiff_t>(gen.next() % k));
    };
    shuffle(permuted.row_of.begin(), permuted.row_of.begin() + p.neq);
    shuffle(permuted.row_of.begin() + p.neq, permuted.row_of.end());
    shuffle(permuted.col_of.begin(), permuted.col_of.end());
    out.push_back(permuted);
    return out;
}

double entry(const ScalingLp& p, int i, int j) { return p.A[i + static_cast<std::size_t>(j) * p.m]; }

// The status text (an "ok" that fails the vertex check is none) and, when
// "ok", the point in the reference's columns.
std::string solve(const ScalingLp& p, double U, const Variant& v, std::vector<double>& x_ref)
{
    const int m = static_cast<int>(v.row_of.size()), n = p.n;
    Mm A(0, 0, 0, m, n, qv_double), b(0, 0, 0, m, 1, qv_double), c(0, 0, 0, 1, n, qv_double),
        lb(0, 0, 0, 1, n, qv_double), ub(0, 0, 0, 1, n, qv_double);
    for (int j = 0; j < n; ++j) {
        const int oj = v.col_of[j];
        const double d = v.d[j];
        for (int i = 0; i < m; ++i)
            A.addr()[i + static_cast<std::size_t>(j) * m] = v.r[i] * entry(p, v.row_of[i], oj) * d;
        c.addr()[j] = p.c[oj] * d;
        const int kind = p.pattern[oj];
        lb.addr()[j] = kind == 1 ? -U / d : 0.0;
        ub.addr()[j] = kind == 2 ? 1e20 : U / d;
    }
    for (int i = 0; i < m; ++i)
        b.addr()[i] = v.r[i] * p.b[v.row_of[i]];
    Mm x, lambda, how;
    lp(c, A, b, lb, ub, nop_M, Mm(double(v.neq)), Mm(-1.0), i_o, x, lambda, how);
    const std::string text = test::checked_how(c, A, b, lb, ub, v.neq, x, lambda, how);
    if (text == "ok") {
        const std::vector<double> xv = test::values(x);
        x_ref.assign(n, 0.0);
        for (int j = 0; j < n; ++j)
            x_ref[v.col_of[j]] = v.d[j] * xv[j];
    }
    return text;
}

// The largest violation of the reference's rows and bounds at x, each
// relative to the size of its terms.
double violation(const ScalingLp& p, double U, const std::vector<double>& x)
{
    double worst = 0;
    for (int i = 0; i < p.m; ++i) {
        double ax = 0, size = std::fabs(p.b[i]);
        for (int j = 0; j < p.n; ++j) {
            ax += entry(p, i, j) * x[j];
            size += std::fabs(entry(p, i, j) * x[j]);
        }
        const double excess = i < p.neq ? std::fabs(ax - p.b[i]) : ax - p.b[i];
        worst = std::max(worst, excess / std::max(size, 1e-300));
    }
    for (int j = 0; j < p.n; ++j) {
        const double lo = p.pattern[j] == 1 ? -U : 0.0, hi = p.pattern[j] == 2 ? 1e20 : U;
        worst = std::max({worst, (lo - x[j]) / std::max(std::fabs(lo), 1.0), (x[j] - hi) / hi});
    }
    return worst;
}

const char* status_text(int status) { return status == 1 ? "ok" : status == 2 ? "infeasible" : "unbounded"; }

// Each problem at each bound of the list, under every variant: the
// reference verdict, and when "ok" its optimum at a point that meets the
// rows and bounds.
void expect_references(const std::vector<ScalingLp>& table, const double (&U_of)[5])
{
    for (const ScalingLp& p : table)
        for (int k = 0; k < 5; ++k) {
            const double U = U_of[k];
            for (const Variant& v : variants(p, U)) {
                SCOPED_TRACE(std::string(p.name) + ", bounds " + std::to_string(U) + ", " + v.what);
                std::vector<double> x;
                const std::string got = solve(p, U, v, x);
                EXPECT_EQ(got, status_text(p.status[k]));
                if (got != "ok" || p.status[k] != 1)
                    continue;
                double objective = 0;
                for (int j = 0; j < p.n; ++j)
                    objective += p.c[j] * x[j];
                EXPECT_NEAR(objective, p.optimum[k], 1e-6 * std::max(1.0, std::fabs(p.optimum[k])));
                EXPECT_LE(violation(p, U, x), 1e-6);
            }
        }
}

TEST(LpScalingSweep, VerdictAndOptimumStayTheReferences) { expect_references(problems, bounds); }

// Optima on the bounds: columns in 0 <= x <= U that the costs push out to
// U beside columns that stay inside theirs, so the optimum grows with U.
// From U = 1e9 on these were "infeasible": rows whose terms cancel at U
// could not be met to a share of b alone, and the bounds a first solve
// left out were not put back where the problem was unbounded without
// them. Beside them, columns in [-U, U]: with their bounds left out they
// are split in two halves, which grew together until the rows were lost
// (no answer from U = 1e9 on).
const std::vector<ScalingLp> optima_on_bounds = {
#include "data/lp_bound_sweep.inc"
};

const double active_bounds[] = {1e3, 1e6, 1e9, 1e12, 1e19};

TEST(LpBoundSweep, OptimumOnLargeBoundsIsFound) { expect_references(optima_on_bounds, active_bounds); }

// Problems of the same kind, with one to four columns in [-U, U], that
// lp left without an answer in some variants: at U = 1e19 the two halves
// a free column was split into kept too few digits for the rows, and
// tolerances, floors and pivots taken in absolute units lost the columns
// of ordinary size beside bounds brought to 1e6; with columns scaled the
// bounds a ray carried out were judged in the user's units; a relaxed
// problem that presolve found unbounded, or a free column rebuilt from a
// row holding a pair at 1e12, sent the solve to the problem with far
// bounds shifted in; at 1e19 the iterations lost the rows past a point
// that met them, and stalled; and at 1e19, with the pair's bounds back
// in play, rows of size 1 that share columns with the pair (whose weights
// in the normal equations reach 1e16) were lost to cancellation, here or
// under other BLAS kernels, and one of them was once said "infeasible"
// while pivots of rows of ordinary size were dropped; from U = 1e6 on, a
// column held inside its bounds at 1e8 to balance a pair left answers
// that missed rows of size 1 by a few digits; and at U = 1e12 two were
// said "infeasible" when a solve without costs, with the pair's bounds
// back in play, stalled in their units; and where a pair held one column
// inside its box at 0.7 U, from U = 1e9 on the steps kept the objectives
// 4e-7 apart and stalled, here or in the finish from the bounds (no
// bound, nor 0, lies near such a column, and the rows of size 1 kept a
// share of its size as their error); and at 1e19 equality rows that hold
// a pair carry the rounding of its terms, hundreds of units, which the
// simplex, holding them exactly, put on columns of size 1 until they left
// their bounds: it found no vertex, and the interior point's "ok" stood
// with multipliers that proved nothing (reduced costs of the wrong sign
// by 0.9 of their terms). Among them random draws of sizes 10x15 to 40x80.
const std::vector<ScalingLp> hard_optima_on_bounds = {
#include "data/lp_bound_sweep_hard.inc"
#include "data/lp_pairs_family.inc"
};

TEST(LpBoundSweep, HardProblemsReachTheReferences) { expect_references(hard_optima_on_bounds, active_bounds); }

// The reported call: min 0.5x1 - 1.5x2 + 3x3 - x4 with the two rows below
// and 0 <= x <= U has x = [0 U 0 U] and the optimum -2.5U (by hand: x2 - x4
// = x1 - 0.5x3 + (row two's slack) keeps both rows while x2 and x4 grow).
TEST(LpBoundSweep, ReportedTwoRowsFourColumns)
{
    for (double U : {10.0, 1e3, 1e6, 1e8, 1e9, 1e10, 1e12, 1e15, 1e19}) {
        SCOPED_TRACE("U = " + std::to_string(U));
        Mm x, lambda, how;
        lp(test::row({0.5, -1.5, 3, -1}), test::real(2, 4, {0.5, -1, -3.5, 1, 1.5, 0.5, 2.5, -1}),
           test::real(2, 1, {0.5, 2}), test::row({0, 0, 0, 0}), test::row({U, U, U, U}), nop_M, Mm(0.0), Mm(0.0),
           i_o, x, lambda, how);
        ASSERT_EQ(test::text_of(how), "ok");
        const std::vector<double> xv = test::values(x);
        // The iterations close the gap to 1e-8 of the objective, which
        // leaves x1 that share of U.
        const double tol = 1e-7 * U;
        EXPECT_NEAR(xv[0], 0, tol);
        EXPECT_NEAR(xv[1], U, tol);
        EXPECT_NEAR(xv[2], 0, tol);
        EXPECT_NEAR(xv[3], U, tol);
        EXPECT_NEAR(0.5 * xv[0] - 1.5 * xv[1] + 3 * xv[2] - xv[3], -2.5 * U, 1e-7 * U);
    }
}

} // namespace
