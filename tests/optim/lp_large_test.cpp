// Problems too large for the dense bases of the crossover run the whole
// interior-point path first, then the simplex on sparse factors from its
// answer, or from the bounds where the path has none; its answer is a
// vertex, checked with its multipliers on the problem as given: every
// bound, those of rows of one entry too, exactly, every row to the
// rounding of its own terms, and the optimum as built. The problems are
// built around a point and multipliers that make it optimal, so the
// optimum is known exactly, with columns at and inside bounds of 1e9 to
// 1e11 beside columns of size 1, and rows of one entry that bind there.
#include "optim/lp_simplex.hpp"
#include "optim/lp_solver.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct LargeLp {
    int m = 0, n = 0, neq = 0;
    // Per row, 0 equality, 1 row <= b; empty: the first neq rows are the
    // equalities.
    std::vector<int> kind;
    std::vector<int> rows, cols;  // 0-based, in column order
    std::vector<double> vals, b, c, lb, ub;
    std::vector<double> x_star;
};

// The entries in column order, and the costs c = z* - A'y* that make x*
// optimal.
void set_costs_and_entries(LargeLp& p, const std::vector<std::vector<std::pair<int, double>>>& by_col,
                           const std::vector<double>& y, const std::vector<double>& z)
{
    p.c.resize(p.n);
    for (int j = 0; j < p.n; ++j) {
        double aty = 0;
        for (auto [i, a] : by_col[j]) {
            p.rows.push_back(i);
            p.cols.push_back(j);
            p.vals.push_back(a);
            aty += a * y[i];
        }
        p.c[j] = z[j] - aty;
    }
}

// Sparse integer rows (equalities first), bounds, a point x*, row
// multipliers y* (>= 0 on the <= rows x* meets, 0 on the others) and bound
// multipliers z* (>= 0 on a lower bound, <= 0 on an upper one, 0 inside):
// c = z* - A'y* makes x* optimal. One column in twelve has a bound between
// 1e9 and 1e11: at its other (ordinary) bound or inside its box, and with
// `on_far_bounds` also on it.
// Beside the general rows, `singles` rows of one entry, half of them met
// with equality at x* with a positive multiplier: the bound they fold into
// is the one that holds the column.
LargeLp build(int general, int neq, int singles, int n, unsigned seed, bool on_far_bounds)
{
    unsigned long long state = seed;
    auto next = [&](int k) {  // 0 .. k-1
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state >> 33) % static_cast<unsigned long long>(k));
    };
    LargeLp p;
    p.n = n;
    p.lb.resize(n);
    p.ub.resize(n);
    std::vector<double> x(n), z(n);
    const double far_sizes[] = {1e9, 3e9, 1e10, 4e10, 1e11};
    for (int j = 0; j < n; ++j) {
        if (next(12) == 0) {
            const double far = far_sizes[next(5)];
            switch (on_far_bounds ? next(4) : 2 + next(2)) {
            case 0:  // on its far upper bound
                p.lb[j] = 0, p.ub[j] = far, x[j] = far, z[j] = -1 - next(3);
                break;
            case 1:  // on its far lower bound
                p.lb[j] = -far, p.ub[j] = 5, x[j] = -far, z[j] = 1 + next(3);
                break;
            case 2:  // on its ordinary bound, the far one idle
                p.lb[j] = 0, p.ub[j] = far, x[j] = 0, z[j] = 1 + next(3);
                break;
            default:  // inside a far box
                p.lb[j] = -far, p.ub[j] = far, x[j] = -2.0 + next(5), z[j] = 0;
                break;
            }
            continue;
        }
        p.lb[j] = next(4) == 0 ? -INFINITY : -10.0 + next(5);
        p.ub[j] = next(4) == 0 ? INFINITY : 3.0 + next(8);
        const int at = next(3);
        if (at == 0 && std::isfinite(p.lb[j])) {
            x[j] = p.lb[j];
            z[j] = 1 + next(3);
        } else if (at == 1 && std::isfinite(p.ub[j])) {
            x[j] = p.ub[j];
            z[j] = -1 - next(3);
        } else {
            x[j] = std::clamp(-2.0 + next(5), p.lb[j] + 1, p.ub[j] - 1);
            z[j] = 0;
        }
    }
    // Rows as lists of (column, value); y* per row.
    std::vector<std::vector<std::pair<int, double>>> rows;
    std::vector<double> y;
    for (int i = 0; i < general; ++i) {
        std::vector<std::pair<int, double>> r;
        const int count = 3 + next(6);
        for (int k = 0; k < count; ++k) {
            const int j = next(n);
            if (std::none_of(r.begin(), r.end(), [&](const auto& e) { return e.first == j; }))
                r.emplace_back(j, next(2) ? -1.0 - next(3) : 1.0 + next(3));
        }
        double ax = 0;  // integers below 2^53: exact
        for (auto [j, a] : r)
            ax += a * x[j];
        const bool eq = i < neq, tight = eq || next(2) == 0;
        rows.push_back(r);
        p.b.push_back(tight ? ax : ax + 1 + next(4));
        y.push_back(eq ? -2.0 + next(5) : tight ? next(3) : 0.0);
    }
    for (int k = 0; k < singles; ++k) {
        // Binding rows of one entry go on columns inside their box, so
        // that the row and not a bound holds them.
        const bool tight = k % 2 == 0;
        int j = next(n);
        while (tight && z[j] != 0)
            j = next(n);
        const double a = next(3) == 0 ? -1.0 : next(2) ? 1.0 : 2.0;
        rows.push_back({{j, a}});
        p.b.push_back(a * x[j] + (tight ? 0 : 1 + next(20)));
        y.push_back(tight ? 1 + next(2) : 0.0);
    }
    p.m = static_cast<int>(rows.size());
    p.neq = neq;
    std::vector<std::vector<std::pair<int, double>>> by_col(n);
    for (int i = 0; i < p.m; ++i)
        for (auto [j, a] : rows[i])
            by_col[j].emplace_back(i, a);
    set_costs_and_entries(p, by_col, y, z);
    p.x_star = x;
    return p;
}

bool equality(const LargeLp& p, int i) { return p.kind.empty() ? i < p.neq : p.kind[i] == 0; }

LpSolver& load(LpSolver& s, const LargeLp& p, const std::vector<double>& c)
{
    std::vector<double> triplets;
    for (int r : p.rows)
        triplets.push_back(r + 1);
    for (int col : p.cols)
        triplets.push_back(col + 1);
    triplets.insert(triplets.end(), p.vals.begin(), p.vals.end());
    std::vector<int> kinds(p.m, 1);
    int neq = 0;
    for (int i = 0; i < p.m; ++i)
        if (equality(p, i)) {
            kinds[i] = 0;
            ++neq;
        }
    s.load_triplets(static_cast<int>(p.vals.size()), p.m, p.n, p.m - neq, neq, 0, triplets.data(), p.b.data(),
                    kinds.data(), c.data(), p.lb.data(), p.ub.data());
    return s;
}

// Solves p with its costs times t and checks the answer: status "ok",
// every bound exactly, every row within row_share of its own terms, and
// the objective within objective_share of the optimum's size.
void solves_to_the_built_optimum(const LargeLp& p, double t, double row_share, double objective_share,
                                 bool check_vertex = false)
{
    std::vector<double> c(p.n);
    for (int j = 0; j < p.n; ++j)
        c[j] = p.c[j] * t;
    LpSolver s;
    load(s, p, c);
    ASSERT_EQ(s.status, 1);
    const std::vector<double> x = s.x();
    ASSERT_EQ(static_cast<int>(x.size()), p.n);
    for (int j = 0; j < p.n; ++j) {
        EXPECT_GE(x[j], p.lb[j]) << "column " << j + 1;
        EXPECT_LE(x[j], p.ub[j]) << "column " << j + 1;
    }
    std::vector<long double> ax(p.m, 0.0L);
    std::vector<double> terms(p.m);
    for (int i = 0; i < p.m; ++i)
        terms[i] = std::fabs(p.b[i]);
    for (std::size_t e = 0; e < p.vals.size(); ++e) {
        ax[p.rows[e]] += static_cast<long double>(p.vals[e]) * x[p.cols[e]];
        terms[p.rows[e]] += std::fabs(p.vals[e] * x[p.cols[e]]);
    }
    for (int i = 0; i < p.m; ++i) {
        const double r = static_cast<double>(ax[i] - p.b[i]), tol = row_share * terms[i];
        if (equality(p, i)) {
            EXPECT_LE(std::fabs(r), tol) << "equality row " << i + 1;
        } else {
            EXPECT_LE(r, tol) << "row " << i + 1;
        }
    }
    long double f = 0, optimum = 0;
    double size = 0;
    for (int j = 0; j < p.n; ++j) {
        f += static_cast<long double>(c[j]) * x[j];
        optimum += static_cast<long double>(c[j]) * p.x_star[j];
        size += std::fabs(c[j] * p.x_star[j]);
    }
    const double tol = objective_share * (std::fabs(static_cast<double>(optimum)) + size);
    EXPECT_NEAR(static_cast<double>(f), static_cast<double>(optimum), tol);
    EXPECT_NEAR(s.objective(), static_cast<double>(optimum), tol);
    if (check_vertex) {
        // The multipliers prove it: checked on the problem as given.
        LpGivenProblem g;
        g.m = p.m;
        g.n = p.n;
        g.cols.resize(p.n);
        for (std::size_t e = 0; e < p.vals.size(); ++e)
            g.cols[p.cols[e]].push_back({p.rows[e], p.vals[e]});
        g.lo.assign(p.m, -1e20);
        for (int i = 0; i < p.m; ++i)
            if (equality(p, i))
                g.lo[i] = p.b[i];
        g.hi = p.b;
        g.c = c;
        g.l = p.lb;
        g.u = p.ub;
        for (double& v : g.l)
            v = std::max(v, -1e20);
        for (double& v : g.u)
            v = std::min(v, 1e20);
        EXPECT_TRUE(lp_optimum_holds(g, x, s.y()));
    }
    s.release();
}

TEST(LpLarge, BuiltOptimaWithFarBoundsAndRowsOfOneEntry)
{
    for (unsigned seed : {1u, 2u}) {
        const LargeLp p = build(1000, 150, 80, 1200, seed, false);
        // Past the size of the crossover's dense bases.
        ASSERT_FALSE(lp_vertex_fits(p.m, p.n));
        for (double t : {1.0, 1e-9, 1e9}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", costs times " + std::to_string(t));
            solves_to_the_built_optimum(p, t, 2048 * DBL_EPSILON, 64 * DBL_EPSILON, true);
        }
    }
}

// The same kind of problem within the crossover's size, with columns also
// on bounds of 1e9 to 1e11, ends at a vertex: every bound met, every row to
// the rounding of its own terms (rows of size 1 share basic columns with
// rows that hold a column at 1e11), and the optimum as built, for costs of
// any scale.
TEST(LpLarge, CrossoverEndsOnFarBoundsAtTheBuiltOptimum)
{
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        const LargeLp p = build(300, 45, 24, 360, seed, true);
        ASSERT_TRUE(lp_vertex_fits(p.m, p.n));
        for (double t : {1.0, 1e-9, 1e9}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", costs times " + std::to_string(t));
            solves_to_the_built_optimum(p, t, 2048 * DBL_EPSILON, 64 * DBL_EPSILON);
        }
    }
}

// p with copies of its first `copies` inequality rows appended, each as
// given (a copy takes no multiplier: the built optimum stays the optimum).
LargeLp with_copies(const LargeLp& p, int copies)
{
    LargeLp q = p;
    for (int k = 0; k < copies; ++k) {
        const int i = p.neq + k;
        for (std::size_t e = 0; e < p.vals.size(); ++e)
            if (p.rows[e] == i) {
                q.rows.push_back(q.m);
                q.cols.push_back(p.cols[e]);
                q.vals.push_back(p.vals[e]);
            }
        q.b.push_back(p.b[i]);
        if (!q.kind.empty())
            q.kind.push_back(1);
        ++q.m;
    }
    return q;
}

// The sizes a user meets past the dense bases: a thousand rows of one
// entry beside 200 general ones, and 400 exact copies of rows; each ends
// at the built optimum as a checked vertex.
TEST(LpLarge, RowsOfOneEntryAndCopiesPastTheDenseBases)
{
    const LargeLp singles = build(200, 30, 1000, 1200, 6, false);
    const LargeLp copies = with_copies(build(1000, 150, 0, 1200, 7, false), 400);
    for (const LargeLp* p : {&singles, &copies}) {
        ASSERT_FALSE(lp_vertex_fits(p->m, p->n));
        SCOPED_TRACE(std::to_string(p->m) + " rows");
        solves_to_the_built_optimum(*p, 1.0, 2048 * DBL_EPSILON, 64 * DBL_EPSILON, true);
    }
}

// Past the dense bases, columns on bounds of 1e9 to 1e11 beside rows of
// size 1 leave the path without an answer (one seed was once called
// infeasible), and its last point is a poor start for the simplex: from
// the bounds it takes 5 to 10 m pivots, and ends at the built optimum,
// checked as a vertex.
TEST(LpLarge, FarBoundsPastTheDenseBasesReachTheBuiltOptimum)
{
    for (unsigned seed : {0u, 1u}) {
        const LargeLp p = build(1000, 150, 80, 1200, seed, true);
        ASSERT_FALSE(lp_vertex_fits(p.m, p.n));
        SCOPED_TRACE("seed " + std::to_string(seed));
        solves_to_the_built_optimum(p, 1.0, 2048 * DBL_EPSILON, 64 * DBL_EPSILON, true);
    }
}

// p with `count` rows appended, each the sum of two rows that x* meets with
// equality, as a row <= its sum of limits: a degenerate vertex (more rows
// meet it than its basis holds), and the built optimum stays optimal with
// no multiplier on them.
LargeLp with_sums(const LargeLp& p, int count)
{
    std::vector<double> ax(p.m, 0.0);  // integers below 2^53: exact
    std::vector<std::vector<std::pair<int, double>>> row(p.m);
    for (std::size_t e = 0; e < p.vals.size(); ++e) {
        ax[p.rows[e]] += p.vals[e] * p.x_star[p.cols[e]];
        row[p.rows[e]].emplace_back(p.cols[e], p.vals[e]);
    }
    std::vector<int> tight;
    for (int i = 0; i < p.m; ++i)
        if (ax[i] == p.b[i] && row[i].size() > 1)
            tight.push_back(i);
    LargeLp q = p;
    if (q.kind.empty())
        for (int i = 0; i < p.m; ++i)
            q.kind.push_back(equality(p, i) ? 0 : 1);
    for (int k = 0; k < count && 2 * k + 1 < static_cast<int>(tight.size()); ++k) {
        const int a = tight[2 * k], b = tight[2 * k + 1];
        std::vector<double> sum(p.n, 0.0);
        for (int i : {a, b})
            for (auto [j, v] : row[i])
                sum[j] += v;
        for (int j = 0; j < p.n; ++j)
            if (sum[j] != 0) {
                q.rows.push_back(q.m);
                q.cols.push_back(j);
                q.vals.push_back(sum[j]);
            }
        q.b.push_back(p.b[a] + p.b[b]);
        q.kind.push_back(1);
        ++q.m;
    }
    return q;
}

// The same problem in other units and another row order: column j scaled
// by 2^k_j (x_j = 2^k_j x'_j, |k_j| <= column_shift), row i by 2^r_i
// (|r_i| <= row_shift), the rows taken in a shuffled order. Every change
// is exact, so the optimum's value is the same and x* moves with the
// columns' units.
LargeLp transformed(const LargeLp& p, int column_shift, int row_shift, bool shuffle, unsigned seed)
{
    unsigned long long state = seed;
    auto next = [&](int k) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state >> 33) % static_cast<unsigned long long>(k));
    };
    LargeLp q = p;
    if (q.kind.empty())
        for (int i = 0; i < p.m; ++i)
            q.kind.push_back(equality(p, i) ? 0 : 1);
    std::vector<double> col(p.n), row(p.m);
    for (double& v : col)
        v = std::ldexp(1.0, next(2 * column_shift + 1) - column_shift);
    for (double& v : row)
        v = std::ldexp(1.0, next(2 * row_shift + 1) - row_shift);
    std::vector<int> order(p.m);  // row i goes to order[i]
    for (int i = 0; i < p.m; ++i)
        order[i] = i;
    if (shuffle)
        for (int i = p.m - 1; i > 0; --i)
            std::swap(order[i], order[next(i + 1)]);
    for (std::size_t e = 0; e < p.vals.size(); ++e) {
        q.vals[e] = p.vals[e] * col[p.cols[e]] * row[p.rows[e]];
        q.rows[e] = order[p.rows[e]];
    }
    for (int i = 0; i < p.m; ++i) {
        q.b[order[i]] = p.b[i] * row[i];
        q.kind[order[i]] = equality(p, i) ? 0 : 1;
    }
    for (int j = 0; j < p.n; ++j) {
        q.c[j] = p.c[j] * col[j];
        q.lb[j] = p.lb[j] / col[j];
        q.ub[j] = p.ub[j] / col[j];
        q.x_star[j] = p.x_star[j] / col[j];
    }
    return q;
}

// Past the dense bases, the crossover from the path's answer reaches the
// optimum of the problem as given whatever its units and row order:
// columns and rows scaled by powers of 2 (bounds of 1e11 beside rows of
// size 1 moved further apart or closer), rows shuffled, equalities among
// the others; degenerate vertices that rows summed from binding ones also
// meet; copies of rows; rows of one entry. Each answer is a vertex checked
// with its multipliers on that problem, at the optimum's value.
TEST(LpLarge, OtherUnitsRowOrdersAndDegenerateVerticesPastTheDenseBases)
{
    const LargeLp base = build(1000, 150, 80, 1200, 5, false);
    const LargeLp singles = build(200, 30, 1000, 1200, 8, false);
    struct Case {
        const char* name;
        LargeLp problem;
        double cost;
    };
    const Case cases[] = {
        {"as built", base, 1.0},
        {"columns by 2^-20..2^20", transformed(base, 20, 0, false, 11), 1.0},
        {"rows by 2^-30..2^30", transformed(base, 0, 30, false, 12), 1.0},
        {"rows shuffled", transformed(base, 0, 0, true, 13), 1.0},
        {"all three, costs by 2^-40", transformed(base, 12, 12, true, 14), std::ldexp(1.0, -40)},
        {"degenerate: 300 sums of binding rows", with_sums(base, 300), 1.0},
        {"degenerate, in other units and order", transformed(with_sums(base, 300), 8, 8, true, 15), 1.0},
        {"copies of rows, in other units and order", transformed(with_copies(base, 300), 6, 10, true, 16), 1.0},
        {"1000 rows of one entry, in other units and order", transformed(singles, 10, 10, true, 17), 1.0},
    };
    // These problems have many optima (columns of no cost): one on columns
    // at far bounds (8e10) is as good, and its multipliers, whose signs
    // hold to the check's share of their terms, leave its objective that
    // share of the optimum's terms away (300 eps, where the built optimum
    // came out within 64).
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_FALSE(lp_vertex_fits(k.problem.m, k.problem.n));
        solves_to_the_built_optimum(k.problem, k.cost, 2048 * DBL_EPSILON, 2048 * DBL_EPSILON, true);
    }
}

// The seeds whose paths end without an answer (one of them once said
// "infeasible"): the crossover still ends at the built optimum.
TEST(LpLarge, FarBoundsOfMoreSeedsReachTheBuiltOptimum)
{
    for (unsigned seed : {2u, 3u}) {
        const LargeLp p = build(1000, 150, 80, 1200, seed, true);
        ASSERT_FALSE(lp_vertex_fits(p.m, p.n));
        SCOPED_TRACE("seed " + std::to_string(seed));
        solves_to_the_built_optimum(p, 1.0, 2048 * DBL_EPSILON, 64 * DBL_EPSILON, true);
    }
}

// A degenerate vertex of a matrix with integer entries -3..3 filling
// `density` of it: columns in [0, u] with u = 1..4 times 10^0..10^6, four
// in ten on each bound and the rest inside; one row in twelve an
// equality, four in five of the others met with equality. Half the tight
// rows and a third of the columns on a bound carry no multiplier, so
// more rows meet x* than its basis holds, and other bases are optimal too.
LargeLp build_degenerate(int m, int n, double density, unsigned seed)
{
    unsigned long long state = seed;
    auto next = [&](int k) {  // 0 .. k-1
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state >> 33) % static_cast<unsigned long long>(k));
    };
    const int per_mille = static_cast<int>(density * 1000);
    LargeLp p;
    p.m = m;
    p.n = n;
    p.neq = m / 12;
    p.lb.assign(n, 0.0);
    p.ub.resize(n);
    std::vector<double> x(n), z(n);
    for (int j = 0; j < n; ++j) {
        p.ub[j] = (1 + next(4)) * std::pow(10.0, next(7));
        const int at = next(10);
        if (at < 4) {
            x[j] = 0;
            z[j] = next(3) == 0 ? 0.0 : 1 + next(3);
        } else if (at < 8) {
            x[j] = p.ub[j];
            z[j] = next(3) == 0 ? 0.0 : -1 - next(3);
        } else {
            x[j] = p.ub[j] * (1 + next(3)) / 4;
            z[j] = 0;
        }
    }
    std::vector<std::vector<std::pair<int, double>>> by_col(n);
    std::vector<double> y(m);
    for (int i = 0; i < m; ++i) {
        double ax = 0;  // integers and quarters below 2^53: exact
        for (int j = 0; j < n; ++j)
            if (next(1000) < per_mille) {
                const double a = next(2) ? -1.0 - next(3) : 1.0 + next(3);
                by_col[j].emplace_back(i, a);
                ax += a * x[j];
            }
        const bool eq = i < p.neq, tight = eq || next(5) != 0;
        p.b.push_back(tight ? ax : ax + 1 + next(2));
        y[i] = eq ? -2.0 + next(5) : tight && next(2) ? 1 + next(2) : 0.0;
    }
    set_costs_and_entries(p, by_col, y, z);
    p.x_star = x;
    return p;
}

// Degenerate vertices past the dense bases, of a matrix dense enough that
// its bases fill in (once 34 s each without an answer), the same in other
// units and row order, and a sparse one: the path's answer sits inside
// the optimal face, away from its vertices, and the crossover from it
// still ends at the optimum as built, a vertex checked with its
// multipliers.
TEST(LpLarge, DegenerateVerticesOfDenseAndSparseMatricesPastTheDenseBases)
{
    struct Case {
        const char* name;
        LargeLp problem;
    };
    const Case cases[] = {

        {"700 x 2200, 15% full", build_degenerate(700, 2200, 0.15, 5)},
        {"the same by 2^-8..2^8 in columns and rows, rows shuffled",
         transformed(build_degenerate(700, 2200, 0.15, 5), 8, 8, true, 21)},
        {"700 x 2200, 3% full", build_degenerate(700, 2200, 0.03, 8)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_FALSE(lp_vertex_fits(k.problem.m, k.problem.n));
        solves_to_the_built_optimum(k.problem, 1.0, 2048 * DBL_EPSILON, 64 * DBL_EPSILON, true);
    }
}

} // namespace
