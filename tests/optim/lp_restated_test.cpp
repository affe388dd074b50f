// One linear program stated in the other forms a user may write it in:
// costs in other units, a column in other units (scaled by 2^k, its bounds
// and cost with it), a row scaled by 2^k, rows and columns in another
// order, rows of one entry written as bounds and bounds as rows, an
// equality as two inequalities. Each form must get the verdict HiGHS gave
// the problem as drawn, and for "ok" a vertex that holds on the form as
// written (lp_optimum_holds with lp's multipliers), the optimum in that
// form's units, and an x that, taken back through the restatement, holds
// on the problem as drawn with the same optimum.
//
// The problems (tests/optim/data/lp_restated*.txt) come from
// tools/reference/lp_restated.py; the same checks run over any file it
// writes with
//   LP_RESTATED_SWEEP=file [LP_RESTATED_FINDINGS=dir] test_optim
//     --gtest_also_run_disabled_tests --gtest_filter='LpRestated.DISABLED_Sweep'
// which counts the faults by family and form and writes each failing form
// to the directory as a case file. LP_RESTATED_SWEEP naming a directory
// checks each case file in it as it stands.
#include "lp_files.hpp"
#include "optim/lp_simplex.hpp"
#include "test_support.hpp"
#include "velkor.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Problem = test::FileLp;

LpGivenProblem given(const Problem& p)
{
    LpGivenProblem g;
    g.m = p.m;
    g.n = p.n;
    g.cols.resize(p.n);
    for (int j = 0; j < p.n; ++j)
        for (int i = 0; i < p.m; ++i)
            if (p.a(i, j) != 0)
                g.cols[j].push_back({i, p.a(i, j)});
    g.lo.assign(p.m, -1e20);
    g.hi = p.b;
    for (int i = 0; i < p.neq; ++i)
        g.lo[i] = p.b[i];
    g.c = p.c;
    g.l = p.lb;
    g.u = p.ub;
    for (double& v : g.l)
        v = std::max(v, -1e20);
    for (double& v : g.u)
        v = std::min(v, 1e20);
    return g;
}

using Answer = test::LpAnswer;

// A problem restated: column j of the problem as drawn is column col[j]
// of the form, x_j = d[j] x'_col[j]; the form's objective is t times the
// drawn one's.
struct Form {
    std::string what;
    Problem q;
    std::vector<int> col;
    std::vector<double> d;
    double t = 1;
    // Bounds the form holds as rows are met only to a row's rounding.
    bool bounds_exact = true;
};

// A small generator of its own, so a form is the same on every run.
struct Draw {
    unsigned long long state;
    explicit Draw(const std::string& seed) : state(1469598103934665603ULL)
    {
        for (unsigned char ch : seed)
            state = (state ^ ch) * 1099511628211ULL;
    }
    int below(int k)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state >> 33) % static_cast<unsigned long long>(k));
    }
};

Form same(const Problem& p, const std::string& what)
{
    Form f{what, p, std::vector<int>(p.n), std::vector<double>(p.n, 1.0), 1};
    std::iota(f.col.begin(), f.col.end(), 0);
    return f;
}

Form costs_times(const Problem& p, double t)
{
    Form f = same(p, t < 1 ? "costs times 1e-9" : "costs times 1e9");
    for (double& v : f.q.c)
        v *= t;
    f.t = t;
    return f;
}

// 2^k with k drawn from -24..24, drawn nearer 0 while 2^k lies outside
// [lowest, highest]: the form's data stay within 1e-280 .. 1e15, since
// limits of 1e20 and beyond mean none and a form must not change that.
double power_of_two(Draw& r, double lowest, double highest)
{
    int k = r.below(49) - 24;
    while (k > 0 && std::ldexp(1.0, k) > highest)
        --k;
    while (k < 0 && std::ldexp(1.0, k) < lowest)
        ++k;
    return std::ldexp(1.0, k);
}

// Column j in units of 2^-k_j: x_j = 2^k_j x'_j.
Form columns_scaled(const Problem& p)
{
    Form f = same(p, "columns times 2^k");
    Draw r(p.name + f.what);
    for (int j = 0; j < p.n; ++j) {
        double lowest = 0, highest = INFINITY;
        auto keep_in = [&](double v) {
            if (v != 0 && std::isfinite(v)) {
                highest = std::min(highest, 1e15 / std::fabs(v));
                lowest = std::max(lowest, 1e-280 / std::fabs(v));
            }
        };
        for (int i = 0; i < p.m; ++i)
            keep_in(p.a(i, j));
        keep_in(p.c[j]);
        // The bounds are divided by d.
        for (double v : {p.lb[j], p.ub[j]})
            if (std::isfinite(v))
                lowest = std::max(lowest, std::fabs(v) / 1e15);
        const double d = power_of_two(r, lowest, highest);
        f.d[j] = d;
        for (int i = 0; i < p.m; ++i)
            f.q.a(i, j) *= d;
        f.q.c[j] *= d;
        f.q.lb[j] /= d;
        f.q.ub[j] /= d;
    }
    return f;
}

Form rows_scaled(const Problem& p)
{
    Form f = same(p, "rows times 2^k");
    Draw r(p.name + f.what);
    for (int i = 0; i < p.m; ++i) {
        double lowest = 0, highest = INFINITY;
        for (int j = 0; j <= p.n; ++j) {
            const double v = j < p.n ? p.a(i, j) : p.b[i];
            if (v != 0) {
                highest = std::min(highest, 1e15 / std::fabs(v));
                lowest = std::max(lowest, 1e-280 / std::fabs(v));
            }
        }
        const double s = power_of_two(r, lowest, highest);
        for (int j = 0; j < p.n; ++j)
            f.q.a(i, j) *= s;
        f.q.b[i] *= s;
    }
    return f;
}

// The equality rows stay first, each kind in an order of its own; the
// columns in another order too.
Form permuted(const Problem& p)
{
    Form f = same(p, "rows and columns permuted");
    Draw r(p.name + f.what);
    auto shuffle = [&](std::vector<int>& v, int from, int to) {
        for (int k = to - 1; k > from; --k)
            std::swap(v[k], v[from + r.below(k - from + 1)]);
    };
    std::vector<int> row(p.m), col(p.n);
    std::iota(row.begin(), row.end(), 0);
    std::iota(col.begin(), col.end(), 0);
    shuffle(row, 0, p.neq);
    shuffle(row, p.neq, p.m);
    shuffle(col, 0, p.n);
    // Row r of the form is row row[r] of the drawn problem, column k of
    // the form is its column col[k].
    for (int k = 0; k < p.n; ++k) {
        f.col[col[k]] = k;
        for (int i = 0; i < p.m; ++i)
            f.q.a(i, k) = p.a(row[i], col[k]);
        f.q.c[k] = p.c[col[k]];
        f.q.lb[k] = p.lb[col[k]];
        f.q.ub[k] = p.ub[col[k]];
    }
    for (int i = 0; i < p.m; ++i)
        f.q.b[i] = p.b[row[i]];
    return f;
}

// Keeps the rows `keep` (in that order, the first neq of them equalities)
// and appends the rows `extra` (entries (column, value) and b).
void set_rows(Problem& q, const Problem& p, const std::vector<int>& keep, int neq,
              const std::vector<std::pair<std::vector<std::pair<int, double>>, double>>& extra)
{
    q.m = static_cast<int>(keep.size() + extra.size());
    q.neq = neq;
    q.A.assign(static_cast<std::size_t>(q.m) * q.n, 0.0);
    q.b.clear();
    for (std::size_t r = 0; r < keep.size(); ++r) {
        for (int j = 0; j < p.n; ++j)
            q.a(static_cast<int>(r), j) = p.a(keep[r], j);
        q.b.push_back(p.b[keep[r]]);
    }
    for (std::size_t e = 0; e < extra.size(); ++e) {
        for (const auto& [j, v] : extra[e].first)
            q.a(static_cast<int>(keep.size() + e), j) = v;
        q.b.push_back(extra[e].second);
    }
}

int entries(const Problem& p, int i, int& at)
{
    int count = 0;
    for (int j = 0; j < p.n; ++j)
        if (p.a(i, j) != 0) {
            ++count;
            at = j;
        }
    return count;
}

// Each inequality row of one entry a x_j <= b as the bound x_j <= b/a
// (x_j >= b/a for a < 0); none: no form.
bool singles_as_bounds(const Problem& p, Form& f)
{
    f = same(p, "rows of one entry as bounds");
    std::vector<int> keep;
    for (int i = 0; i < p.m; ++i) {
        int j = -1;
        if (i < p.neq || entries(p, i, j) != 1) {
            keep.push_back(i);
            continue;
        }
        const double v = p.b[i] / p.a(i, j);
        if (p.a(i, j) > 0)
            f.q.ub[j] = std::min(f.q.ub[j], v);
        else
            f.q.lb[j] = std::max(f.q.lb[j], v);
    }
    // A matrix of no rows is the empty value, which has no columns either:
    // a problem of bounds alone cannot be written to lp.
    if (static_cast<int>(keep.size()) == p.m || keep.empty())
        return false;
    set_rows(f.q, p, keep, p.neq, {});
    return true;
}

// The finite bounds of about half the columns as rows of one entry (x_j
// <= u as x_j <= u, x_j >= l as -x_j <= -l) after the others, the
// columns left without them.
bool bounds_as_rows(const Problem& p, Form& f)
{
    f = same(p, "bounds as rows");
    Draw r(p.name + f.what);
    std::vector<std::pair<std::vector<std::pair<int, double>>, double>> extra;
    for (int j = 0; j < p.n; ++j) {
        if (r.below(2) == 0)
            continue;
        if (std::isfinite(p.ub[j])) {
            extra.push_back({{{j, 1.0}}, p.ub[j]});
            f.q.ub[j] = INFINITY;
        }
        if (std::isfinite(p.lb[j])) {
            extra.push_back({{{j, -1.0}}, -p.lb[j]});
            f.q.lb[j] = -INFINITY;
        }
    }
    if (extra.empty())
        return false;
    std::vector<int> keep(p.m);
    std::iota(keep.begin(), keep.end(), 0);
    set_rows(f.q, p, keep, p.neq, extra);
    f.bounds_exact = false;
    return true;
}

// Each equality a x = b as a x <= b and -a x <= -b.
bool equalities_as_pairs(const Problem& p, Form& f)
{
    f = same(p, "equalities as two inequalities");
    if (p.neq == 0)
        return false;
    std::vector<std::pair<std::vector<std::pair<int, double>>, double>> extra;
    for (int i = 0; i < p.neq; ++i) {
        std::vector<std::pair<int, double>> row;
        for (int j = 0; j < p.n; ++j)
            if (p.a(i, j) != 0)
                row.push_back({j, -p.a(i, j)});
        extra.push_back({row, -p.b[i]});
    }
    std::vector<int> keep(p.m);
    std::iota(keep.begin(), keep.end(), 0);
    set_rows(f.q, p, keep, 0, extra);
    return true;
}

std::vector<Form> forms(const Problem& p)
{
    std::vector<Form> out{same(p, "as drawn"), costs_times(p, 1e-9), costs_times(p, 1e9), columns_scaled(p),
                          rows_scaled(p), permuted(p)};
    Form f;
    if (singles_as_bounds(p, f))
        out.push_back(f);
    if (bounds_as_rows(p, f))
        out.push_back(f);
    if (equalities_as_pairs(p, f))
        out.push_back(f);
    return out;
}

const char* status_text(int status)
{
    return status == 1 ? "ok" : status == 2 ? "infeasible" : "unbounded";
}

double objective(const Problem& p, const std::vector<double>& x, double& terms)
{
    long double f = 0;
    terms = 0;
    for (int j = 0; j < p.n; ++j) {
        f += static_cast<long double>(p.c[j]) * x[j];
        terms += std::fabs(p.c[j] * x[j]);
    }
    return static_cast<double>(f);
}

std::string number(double v)
{
    char s[40];
    std::snprintf(s, sizeof s, "%.17g", v);
    return s;
}

// The row or bound x breaks most, relative to the row's terms.
std::string worst_break(const Problem& p, const std::vector<double>& x)
{
    std::string what = "nothing";
    double worst = 0;
    for (int j = 0; j < p.n; ++j) {
        const double below = p.lb[j] - x[j], above = x[j] - p.ub[j];
        if (below > 0 && below / std::max(std::fabs(p.lb[j]), 1e-300) > worst) {
            worst = below / std::max(std::fabs(p.lb[j]), 1e-300);
            what = "the lower bound of column " + std::to_string(j + 1) + " (x = " + number(x[j]) + ", bound " +
                   number(p.lb[j]) + ")";
        }
        if (above > 0 && above / std::max(std::fabs(p.ub[j]), 1e-300) > worst) {
            worst = above / std::max(std::fabs(p.ub[j]), 1e-300);
            what = "the upper bound of column " + std::to_string(j + 1) + " (x = " + number(x[j]) + ", bound " +
                   number(p.ub[j]) + ")";
        }
    }
    for (int i = 0; i < p.m; ++i) {
        long double ax = 0;
        double terms = std::fabs(p.b[i]);
        for (int j = 0; j < p.n; ++j) {
            ax += static_cast<long double>(p.a(i, j)) * x[j];
            terms += std::fabs(p.a(i, j) * x[j]);
        }
        const double r = static_cast<double>(ax - p.b[i]), off = (i < p.neq ? std::fabs(r) : r) / terms;
        if (off > worst) {
            worst = off;
            what = "row " + std::to_string(i + 1) + " by " + number(r) + " (" + number(off) + " of its terms)";
        }
    }
    return what;
}

// The reduced cost or row multiplier of the wrong sign that is largest
// against its terms.
std::string worst_sign(const Problem& p, const std::vector<double>& x, const std::vector<double>& y)
{
    std::string what = "none of a wrong sign beyond 1e-9 of its terms";
    double worst = 1e-9;
    for (int j = 0; j < p.n; ++j) {
        long double d = p.c[j];
        double size = std::fabs(p.c[j]);
        for (int i = 0; i < p.m; ++i) {
            d += static_cast<long double>(p.a(i, j)) * y[i];
            size += std::fabs(p.a(i, j) * y[i]);
        }
        const double off = static_cast<double>(d) / size;
        if ((off > worst && x[j] != p.lb[j]) || (-off > worst && x[j] != p.ub[j])) {
            worst = std::fabs(off);
            what = "reduced cost " + number(static_cast<double>(d)) + " (" + number(off) + " of its terms) of column " +
                   std::to_string(j + 1) + " at " + number(x[j]) + " in [" + number(p.lb[j]) + ", " +
                   number(p.ub[j]) + "]";
        }
    }
    // A row's multiplier against the largest of |y_k| max_j |a_kj|: a <=
    // row's negative, or non-zero where the row is not met.
    std::vector<double> size(p.m, 0.0);
    double ymax = 0;
    for (int i = 0; i < p.m; ++i) {
        for (int j = 0; j < p.n; ++j)
            size[i] = std::max(size[i], std::fabs(p.a(i, j)));
        ymax = std::max(ymax, std::fabs(y[i]) * size[i]);
    }
    double rworst = 0;
    for (int i = p.neq; i < p.m; ++i) {
        long double ax = 0;
        double terms = std::fabs(p.b[i]);
        for (int j = 0; j < p.n; ++j) {
            ax += static_cast<long double>(p.a(i, j)) * x[j];
            terms += std::fabs(p.a(i, j) * x[j]);
        }
        const double slack = static_cast<double>(p.b[i] - ax), share = std::fabs(y[i]) * size[i] / ymax;
        const bool met = slack <= 2048 * DBL_EPSILON * terms;
        if ((y[i] < 0 || !met) && share > rworst) {
            rworst = share;
            what += "; multiplier " + number(y[i]) + " (" + number(share) + " of the largest) of row " +
                    std::to_string(i + 1) + " whose slack is " + number(slack) + " (" + number(slack / terms) +
                    " of its terms)";
        }
    }
    return what;
}

// What is wrong with lp's answer to a form of p; empty when nothing is.
std::string fault(const Problem& p, const Form& f, const Answer& a)
{
    const Problem& q = f.q;
    const std::string want = status_text(p.status);
    if (a.how != want)
        return "status '" + a.how + "' where HiGHS says '" + want + "'";
    if (p.status != 1) {
        if (static_cast<int>(a.x.size()) != q.n ||
            !std::all_of(a.x.begin(), a.x.end(), [](double v) { return std::isnan(v); }))
            return "x is not all NaN with status '" + a.how + "'";
        return "";
    }
    if (static_cast<int>(a.x.size()) != q.n || static_cast<int>(a.lambda.size()) != q.m)
        return "x or lambda of the wrong size";
    const LpGivenProblem g = given(q);
    double terms = 0;
    const double fq = objective(q, a.x, terms), fw = f.t * p.optimum;
    if (!lp_point_holds(g, a.x))
        return "\"ok\" at a point that breaks " + worst_break(q, a.x) + ", objective " + number(fq) +
               " where HiGHS's is " + number(fw);
    if (!lp_optimum_holds(g, a.x, a.lambda))
        return "\"ok\" with multipliers that do not prove the point optimal: " + worst_sign(q, a.x, a.lambda);
    if (!(std::fabs(fq - fw) <= 1e-9 * (std::fabs(fw) + terms)))
        return "objective " + number(fq) + " where HiGHS's is " + number(fw);
    // Back in the drawn problem's columns and units.
    std::vector<double> x(p.n);
    for (int j = 0; j < p.n; ++j)
        x[j] = f.d[j] * a.x[f.col[j]];
    if (f.bounds_exact && !lp_point_holds(given(p), x))
        return "x taken back breaks a row or a bound of the problem as drawn";
    const double fp = objective(p, x, terms);
    if (!(std::fabs(fp - p.optimum) <= 1e-9 * (std::fabs(p.optimum) + terms)))
        return "x taken back gives " + number(fp) + " where HiGHS's optimum is " + number(p.optimum);
    return "";
}

std::string family(const std::string& name) { return name.substr(0, name.find('_')); }

// Every problem of the data files (at least `at_least` a file), in every
// form, against its reference.
void expect_every_form(std::initializer_list<const char*> files, std::size_t at_least)
{
    for (const char* file : files) {
        const std::vector<Problem> all = test::read_lp_blocks(std::string(NUMRUN_TEST_DATA_DIR) + "/" + file);
        ASSERT_GE(all.size(), at_least) << file;
        for (const Problem& p : all)
            for (const Form& f : forms(p)) {
                SCOPED_TRACE(p.name + ", " + f.what);
                EXPECT_EQ(fault(p, f, test::lp_answer(f.q)), "");
            }
    }
}

// A form as a case file: HiGHS's verdict, m n neq, A column-major, c, b,
// lb, ub, one number a line.
void write_case(const std::string& path, const Problem& p, const Form& f, const std::string& why)
{
    const Problem& q = f.q;
    std::ofstream out(path);
    out << "# expected (HiGHS dual simplex, scipy 1.10, on " << p.name << " as drawn, in this form's units): ";
    if (p.status == 1)
        out << "status 0 optimal objective " << number(f.t * p.optimum) << "\n";
    else
        out << "status " << p.status << (p.status == 2 ? " infeasible" : " unbounded") << "\n";
    out << "# line 4: m n neq; then A column-major (m*n numbers, passed to lp as a dense matrix), c (n), b (m), lb "
           "(n), ub (n), one number a line; inf for no bound. Rows 1..neq are equalities, the rest <=.\n";
    out << "# " << p.name << ", " << f.what << ": " << why << "\n";
    out << q.m << " " << q.n << " " << q.neq << "\n";
    auto put = [&](const std::vector<double>& v) {
        for (double t : v)
            out << (t == INFINITY ? "inf" : t == -INFINITY ? "-inf" : number(t)) << "\n";
    };
    put(q.A);
    put(q.c);
    put(q.b);
    put(q.lb);
    put(q.ub);
}

// lp_restated.txt holds the first kinds; lp_restated_kinds.txt the
// degenerate vertices at 100 to 400 rows, free columns beside equality
// rows, ranges written as two rows, a single infinite bound, entries from
// 1e-8 to 1e8 in one row and among the costs, and infeasibility by two
// nearly opposite rows, with two problems on which HiGHS's simplex stops
// short of the optimum (degenerate250_811_8 breaks a row by 2.4e-9 of its
// terms; wide_811_21 stops 0.4% above the optimum its interior-point
// method reaches at a point that holds). Four more of the wide kind
// (wide_811_7, wide_813_0, wide_841_21, wide_842_21) ended without an
// answer, or with one whose multipliers did not prove it, where a step's
// column held pivots 1e14 apart in the sizes; with wide_812_6 and
// wide_842_12, whose optima both of HiGHS's methods miss (by 2.3e-4 and
// 2.6e-9; their references are the vertices exact pivots in rational
// arithmetic reach from HiGHS's).
TEST(LpRestated, EveryFormGetsTheReferenceAnswer)
{
    expect_every_form({"lp_restated.txt", "lp_restated_kinds.txt"}, 9);
}

// Rows whose entries run from 1e-8 to 1e8, with costs as wide: the
// multipliers lie 1e20 apart, and a wrong-signed one of real size (1e-9
// beside 1e8) passed for the rounding of the largest. lp stopped at
// vertices 1e-7 to 2.5e-5 above the optimum with their bounds as rows.
// lp_restated_widedeg.txt holds such rows at a degenerate vertex (most
// columns on a bound, most rows met with equality there), where lp gave
// no answer: a vertex held a basic value past its bound by the rounding
// of its neighbours, or a row met only to 1e-3 of its terms by a bound
// phase 1 had moved, and failed the check; columns at 4e-13 that a row
// of terms 9e-9 needed were put on their bounds; two columns, or the two
// phases, took turns at the same vertex until the iterations ran out. On
// seven of them HiGHS's optimum is off (by 3e-9 to 1.5e-5 of it): their
// references are the exact optima.
TEST(LpRestated, WideRowsEndAtTheOptimum)
{
    expect_every_form({"lp_restated_wide_duals.txt", "lp_restated_widedeg.txt"}, 5);
}

// The problems an earlier audit found misjudged, in every form.
TEST(LpRestated, AuditProblemsInEveryForm)
{
    for (const char* file : {"ok_but_row_of_one_entry_broken.txt", "ok_but_bound_broken.txt",
                             "feasible_called_infeasible.txt", "degenerate_without_answer.txt"}) {
        const Problem p = test::read_lp_case(std::string(NUMRUN_TEST_DATA_DIR) + "/lp_audit/" + file);
        ASSERT_GT(p.n, 0) << file;
        for (const Form& f : forms(p)) {
            SCOPED_TRACE(p.name + ", " + f.what);
            EXPECT_EQ(fault(p, f, test::lp_answer(f.q)), "");
        }
    }
}

TEST(LpRestated, DISABLED_Sweep)
{
    const char* file = std::getenv("LP_RESTATED_SWEEP");
    ASSERT_NE(file, nullptr) << "LP_RESTATED_SWEEP names the file of problems";
    const char* dir = std::getenv("LP_RESTATED_FINDINGS");
    std::map<std::string, std::map<std::string, std::pair<int, int>>> tally;  // family, form: solves, faults
    int solves = 0, faults = 0;
    // A directory holds case files, each checked as it stands.
    const bool cases = std::filesystem::is_directory(file);
    std::vector<Problem> all;
    if (cases) {
        for (const auto& entry : std::filesystem::directory_iterator(file))
            if (entry.path().extension() == ".txt")
                all.push_back(test::read_lp_case(entry.path().string()));
        std::sort(all.begin(), all.end(), [](const Problem& a, const Problem& b) { return a.name < b.name; });
    } else {
        all = test::read_lp_blocks(file);
    }
    for (const Problem& p : all)
        for (const Form& f : cases ? std::vector<Form>{same(p, "as given")} : forms(p)) {
            const std::string why = fault(p, f, test::lp_answer(f.q));
            auto& [n, bad] = tally[family(p.name)][f.what];
            ++n;
            ++solves;
            if (why.empty())
                continue;
            ++bad;
            ++faults;
            std::printf("FAULT %s | %s | %s\n", p.name.c_str(), f.what.c_str(), why.c_str());
            if (dir) {
                std::string tag = f.what;
                std::replace_if(
                    tag.begin(), tag.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); },
                    '_');
                write_case(std::string(dir) + "/" + p.name + "__" + tag + ".txt", p, f, why);
            }
        }
    for (const auto& [fam, byform] : tally)
        for (const auto& [what, count] : byform)
            std::printf("TALLY %-14s %-32s %5d solves %4d faults\n", fam.c_str(), what.c_str(), count.first,
                        count.second);
    std::printf("TOTAL %d solves %d faults\n", solves, faults);
}

} // namespace
