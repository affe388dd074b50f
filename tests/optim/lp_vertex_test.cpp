// lp ends every solve at a vertex of the problem as the user gave it: the
// four problems a random audit found misjudged (an answer that broke a row
// of one entry or a bound called "ok", a feasible problem called
// infeasible, a degenerate one left without an answer) and families of the
// kinds it met, against HiGHS's verdicts and optima, with the costs scaled
// by 1e-9 and 1e9 and the columns by powers of two. Each answer is checked
// here on the problem as written: every bound exactly, every row to a few
// thousand eps of its own terms, the multipliers' signs, and no more
// columns strictly inside their bounds than there are rows. The checks of
// the certificates are tried on rays that hold and on rays that do not.
#include "lp_files.hpp"
#include "lp_tables.hpp"
#include "optim/lp_simplex.hpp"
#include "test_support.hpp"
#include "velkor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace {

using test::TableLp;

const std::vector<TableLp> families = {
#include "data/lp_vertex_families.inc"
};

// A problem of a file of numbers as a table, its name kept as long as the
// tables are (a vector's growth moved the strings, and a short name's text
// with them).
TableLp table_of(const test::FileLp& f, const std::string& name)
{
    static std::deque<std::string> kept;
    kept.push_back(name);
    return {kept.back().c_str(), f.m, f.n, f.neq, f.A, f.b, f.c, f.lb, f.ub, f.status, f.optimum};
}

// A problem of the audit, a case file in lp_audit/.
TableLp read_audit(const char* name)
{
    return table_of(test::read_lp_case(std::string(NUMRUN_TEST_DATA_DIR) + "/lp_audit/" + name), name);
}

// Problems of tools/reference/lp_audit_families.py.
std::vector<TableLp> read_families(const std::string& path)
{
    std::vector<TableLp> out;
    for (const test::FileLp& f : test::read_lp_blocks(path))
        out.push_back(table_of(f, f.name));
    return out;
}

using Answer = test::LpAnswer;

// lp on the problem with column j standing for 2^e times itself and the
// costs times t; x and lambda taken back to the problem's own units.
Answer solve(const TableLp& p, double t = 1, int e = 0)
{
    const double d = std::ldexp(1.0, e);
    test::FileLp q{p.name, p.m, p.n, p.neq, p.A, p.b, p.c, p.lb, p.ub};
    for (int j = 0; j < p.n; ++j) {
        for (int i = 0; i < p.m; ++i)
            q.a(i, j) = p.a(i, j) * d;
        q.c[j] = p.c[j] * d * t;
        q.lb[j] = p.lb[j] / d;
        q.ub[j] = p.ub[j] / d;
    }
    Answer a = test::lp_answer(q);
    for (double& v : a.x)
        v *= d;
    for (double& v : a.lambda)
        v /= t;
    return a;
}

// The answer checked on the problem as written.
void expect_vertex(const TableLp& p, const Answer& a)
{
    ASSERT_EQ(static_cast<int>(a.x.size()), p.n);
    ASSERT_EQ(static_cast<int>(a.lambda.size()), p.m);
    int inside = 0;
    for (int j = 0; j < p.n; ++j) {
        EXPECT_GE(a.x[j], p.lb[j]) << "column " << j + 1;
        EXPECT_LE(a.x[j], p.ub[j]) << "column " << j + 1;
        inside += a.x[j] > p.lb[j] && a.x[j] < p.ub[j];
    }
    EXPECT_LE(inside, p.m) << "columns strictly inside their bounds";
    double lmax = 0;
    for (double v : a.lambda)
        lmax = std::max(lmax, std::fabs(v));
    for (int i = 0; i < p.m; ++i) {
        long double ax = 0;
        double terms = std::fabs(p.b[i]);
        for (int j = 0; j < p.n; ++j) {
            ax += static_cast<long double>(p.a(i, j)) * a.x[j];
            terms += std::fabs(p.a(i, j) * a.x[j]);
        }
        const double r = static_cast<double>(ax) - p.b[i], tol = 4096 * DBL_EPSILON * terms;
        if (i < p.neq) {
            EXPECT_LE(std::fabs(r), tol) << "equality row " << i + 1;
        } else {
            EXPECT_LE(r, tol) << "row " << i + 1;
        }
        // y >= 0 on a row <= b, and only where the row is met.
        if (i >= p.neq) {
            EXPECT_GE(a.lambda[i], -1e-9 * lmax) << "multiplier of row " << i + 1;
            if (a.lambda[i] > 1e-9 * lmax) {
                EXPECT_GE(r, -tol) << "row " << i + 1 << " has a multiplier but is not met";
            }
        }
    }
    // c + A'y: positive only on a lower bound, negative only on an upper.
    // Multipliers held to zero as above (1e-9 of the largest) are zero
    // here too: a column of no cost whose rows' multipliers came out 1e-32
    // (on the AVX-512 kernels) has a reduced cost of that size, which its
    // own terms, all of that size, do not cover.
    for (int j = 0; j < p.n; ++j) {
        long double g = p.c[j];
        double terms = std::fabs(p.c[j]), column = 0;
        for (int i = 0; i < p.m; ++i) {
            g += static_cast<long double>(p.a(i, j)) * a.lambda[i];
            terms += std::fabs(p.a(i, j) * a.lambda[i]);
            column += std::fabs(p.a(i, j));
        }
        const double tol = 1e-8 * terms + 1e-9 * lmax * column;
        if (g > tol) {
            EXPECT_EQ(a.x[j], p.lb[j]) << "reduced cost " << static_cast<double>(g) << " of column " << j + 1;
        }
        if (g < -tol) {
            EXPECT_EQ(a.x[j], p.ub[j]) << "reduced cost " << static_cast<double>(g) << " of column " << j + 1;
        }
    }
}

// HiGHS's verdict, and for "ok" its optimum at a checked vertex.
void expect_reference(const TableLp& p, const Answer& a)
{
    ASSERT_EQ(a.how, test::lp_status_text(p.status));
    if (p.status != 1) {
        EXPECT_TRUE(std::all_of(a.x.begin(), a.x.end(), [](double v) { return std::isnan(v); }));
        return;
    }
    double f = 0, terms = 0;
    for (int j = 0; j < p.n; ++j) {
        f += p.c[j] * a.x[j];
        terms += std::fabs(p.c[j] * a.x[j]);
    }
    EXPECT_NEAR(f, p.optimum, 1e-9 * (std::fabs(p.optimum) + terms));
    expect_vertex(p, a);
}

TEST(LpVertex, AuditProblemsReachTheReferenceOptimum)
{
    for (const char* name : {"ok_but_row_of_one_entry_broken.txt", "ok_but_bound_broken.txt",
                             "feasible_called_infeasible.txt", "degenerate_without_answer.txt"}) {
        SCOPED_TRACE(name);
        const TableLp p = read_audit(name);
        ASSERT_GT(p.n, 0);
        expect_reference(p, solve(p));
    }
}

TEST(LpVertex, FamiliesAgreeWithTheReference)
{
    for (const TableLp& p : families)
        for (double t : {1.0, 1e-9, 1e9})
            for (int e : {0, 20, -20}) {
                SCOPED_TRACE(std::string(p.name) + ", costs times " + std::to_string(t) + ", columns times 2^" +
                             std::to_string(e));
                expect_reference(p, solve(p, t, e));
            }
}

// The audit's kinds at its sizes (tools/reference/lp_audit_families.py):
// ordinary 30x25, degenerate 150x120 with most columns on a bound, bounds
// up to 1e6 and up to 1e12 beside rows of size 1, rows of one entry,
// unbounded and infeasible problems, each with its costs as drawn and
// times 1e-9 and 1e9. Far bounds beside rows of size 1 and columns basic
// on a bound far out left every row a tolerance of the largest basic value
// and the crossover's vertices broke rows of size 1, and its rays missed
// rows by the rounding of their direction: those problems were answered by
// the interior point's finishes, with "ok" held only to 1e-6 of a row's
// terms.
TEST(LpVertex, AuditFamiliesAgreeWithTheReference)
{
    const std::vector<TableLp> all = read_families(std::string(NUMRUN_TEST_DATA_DIR) + "/lp_audit_families.txt");
    ASSERT_GE(all.size(), 20u);
    for (const TableLp& p : all)
        for (double t : {1.0, 1e-9, 1e9}) {
            SCOPED_TRACE(std::string(p.name) + ", costs times " + std::to_string(t));
            expect_reference(p, solve(p, t));
        }
}

// The rows of one entry of the singleton family written as bounds of their
// columns: the same optimum.
TEST(LpVertex, RowsOfOneEntryAsBounds)
{
    for (const TableLp& p : families) {
        if (std::string(p.name).rfind("singleton", 0) != 0)
            continue;
        SCOPED_TRACE(p.name);
        TableLp q = p;
        std::vector<int> keep;
        for (int i = 0; i < p.m; ++i) {
            int count = 0, col = -1;
            for (int j = 0; j < p.n; ++j)
                if (p.a(i, j) != 0) {
                    ++count;
                    col = j;
                }
            if (count != 1 || i < p.neq) {
                keep.push_back(i);
                continue;
            }
            const double v = p.b[i] / p.a(i, col);
            if (p.a(i, col) > 0)
                q.ub[col] = std::min(q.ub[col], v);
            else
                q.lb[col] = std::max(q.lb[col], v);
        }
        ASSERT_LT(static_cast<int>(keep.size()), p.m);
        q.m = static_cast<int>(keep.size());
        q.A.clear();
        q.b.clear();
        for (int j = 0; j < p.n; ++j)
            for (int i : keep)
                q.A.push_back(p.a(i, j));
        for (int i : keep)
            q.b.push_back(p.b[i]);
        expect_reference(q, solve(q));
    }
}

// A problem built around its optimum: integer rows, bounds, point x*,
// multipliers y* (>= 0 on the rows x* meets, 0 on the others) and bound
// multipliers z* (>= 0 on a lower bound, <= 0 on an upper one, 0 inside),
// and the costs c = z* - A'y* that make x* optimal, its objective exact.
// Beside `general` rows it holds `singles` rows of one entry, and `copies`
// rows that repeat the general ones (the equality rows' copies first).
struct Built {
    TableLp p;
    double optimum;
};

Built build(int general, int neq, int singles, int copies, int n, unsigned seed)
{
    unsigned long long state = seed;
    auto next = [&](int k) {  // 0 .. k-1
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state >> 33) % static_cast<unsigned long long>(k));
    };
    std::vector<double> lb(n), ub(n), x(n), z(n);
    for (int j = 0; j < n; ++j) {
        lb[j] = next(4) == 0 ? -INFINITY : -10.0 + next(5);
        ub[j] = next(4) == 0 ? INFINITY : 3.0 + next(8);
        const int at = next(3);
        if (at == 0 && std::isfinite(lb[j])) {
            x[j] = lb[j];
            z[j] = 1 + next(3);
        } else if (at == 1 && std::isfinite(ub[j])) {
            x[j] = ub[j];
            z[j] = -1 - next(3);
        } else {
            x[j] = std::clamp(-2.0 + next(5), lb[j] + 1, ub[j] - 1);
            z[j] = 0;
        }
    }
    // Rows: the general ones (equalities first), their copies, then the
    // rows of one entry; each with its b and y*.
    std::vector<std::vector<double>> rows;
    std::vector<double> b, y;
    std::vector<char> equality;
    for (int i = 0; i < general; ++i) {
        std::vector<double> a(n, 0.0);
        for (int j = 0; j < n; ++j)
            if (next(3) == 0)
                a[j] = -3.0 + next(7);
        double ax = 0;
        for (int j = 0; j < n; ++j)
            ax += a[j] * x[j];
        const bool eq = i < neq, tight = eq || next(2) == 0;
        rows.push_back(a);
        b.push_back(tight ? ax : ax + 1 + next(4));
        y.push_back(eq ? -2.0 + next(5) : tight ? next(3) : 0.0);
        equality.push_back(eq);
    }
    for (int k = 0; k < copies; ++k) {
        const int i = k < copies / 5 ? next(std::max(neq, 1)) % general : neq + next(general - neq);
        rows.push_back(rows[i]);
        b.push_back(b[i]);
        y.push_back(0);
        equality.push_back(equality[i]);
    }
    for (int k = 0; k < singles; ++k) {
        std::vector<double> a(n, 0.0);
        const int j = next(n);
        a[j] = next(3) == 0 ? -1.0 : next(2) ? 1.0 : 2.0;
        const bool tight = next(8) == 0;
        rows.push_back(a);
        b.push_back(a[j] * x[j] + (tight ? 0 : 1 + next(20)));
        y.push_back(tight ? next(2) : 0.0);
        equality.push_back(0);
    }
    // The equality rows first, in the order made.
    std::vector<int> at;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (equality[i])
            at.push_back(static_cast<int>(i));
    const int m_eq = static_cast<int>(at.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!equality[i])
            at.push_back(static_cast<int>(i));
    const int m = static_cast<int>(rows.size());
    Built out{TableLp{"built", m, n, m_eq, {}, {}, {}, lb, ub, 1, 0}, 0};
    out.p.A.assign(static_cast<std::size_t>(m) * n, 0.0);
    for (int r = 0; r < m; ++r) {
        for (int j = 0; j < n; ++j)
            out.p.A[r + static_cast<std::size_t>(j) * m] = rows[at[r]][j];
        out.p.b.push_back(b[at[r]]);
    }
    out.p.c.assign(n, 0.0);
    for (int j = 0; j < n; ++j) {
        double aty = 0;
        for (int r = 0; r < m; ++r)
            aty += rows[at[r]][j] * y[at[r]];
        out.p.c[j] = z[j] - aty;
        out.optimum += out.p.c[j] * x[j];
    }
    out.p.optimum = out.optimum;
    return out;
}

TEST(LpVertex, BuiltOptimaWithManyRowsOfOneEntryAndCopies)
{
    struct Case {
        const char* what;
        int general, neq, singles, copies, n;
    };
    for (const Case& k : std::vector<Case>{{"plain", 30, 8, 0, 0, 40},
                                          {"1000 rows of one entry", 40, 5, 1000, 0, 150},
                                          {"400 copies of rows", 50, 10, 0, 400, 100}}) {
        for (unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(std::string(k.what) + ", seed " + std::to_string(seed));
            const Built built = build(k.general, k.neq, k.singles, k.copies, k.n, seed);
            expect_reference(built.p, solve(built.p));
        }
    }
}

// The checks behind "infeasible", "unbounded" and "ok", on rays and points
// that hold and on ones that miss by a little: x1 + x2 <= 1, -x1 - x2 <= -2
// (no point), and min -x1 over x1 - x2 <= 1, x >= 0 (a ray along (1, 1)).
TEST(LpVertex, CertificatesAreChecked)
{
    LpGivenProblem none;
    none.m = 2;
    none.n = 2;
    none.cols = {{{0, 1.0}, {1, -1.0}}, {{0, 1.0}, {1, -1.0}}};
    none.lo = {-1e20, -1e20};
    none.hi = {1, -2};
    none.c = {0, 0};
    none.l = {0, 0};
    none.u = {1e20, 1e20};
    EXPECT_TRUE(lp_farkas_holds(none, {-1, -1}));
    EXPECT_TRUE(lp_farkas_holds(none, {-1, -0.999}));  // held by x >= 0
    EXPECT_FALSE(lp_farkas_holds(none, {1, 1}));
    EXPECT_FALSE(lp_farkas_holds(none, {-1, 0}));
    EXPECT_FALSE(lp_farkas_holds(none, {-0.999, -1}));  // leaves x free to grow
    LpGivenProblem some = none;
    some.hi = {1, -0.5};
    EXPECT_FALSE(lp_farkas_holds(some, {-1, -1}));

    LpGivenProblem ray;
    ray.m = 1;
    ray.n = 2;
    ray.cols = {{{0, 1.0}}, {{0, -1.0}}};
    ray.lo = {-1e20};
    ray.hi = {1};
    ray.c = {-1, 0};
    ray.l = {0, 0};
    ray.u = {1e20, 1e20};
    EXPECT_TRUE(lp_ray_holds(ray, {1, 1}));
    EXPECT_FALSE(lp_ray_holds(ray, {1, 1 - 1e-9}));  // the row grows along it
    EXPECT_FALSE(lp_ray_holds(ray, {0, 1}));          // the cost does not fall
    LpGivenProblem boxed = ray;
    boxed.u = {1e20, 5};
    EXPECT_FALSE(lp_ray_holds(boxed, {1, 1}));
    EXPECT_TRUE(lp_point_holds(ray, {1, 0}));
    EXPECT_FALSE(lp_point_holds(ray, {1 + 1e-11, 0}));
    EXPECT_FALSE(lp_point_holds(ray, {0, -1e-300}));

    // min x1 + x2 over x1 + x2 >= 1 (as -x1 - x2 <= -1), x >= 0: x = (1, 0)
    // with y = 1; a wrong-signed multiplier, or a column off its bound
    // with a positive reduced cost, fails.
    LpGivenProblem opt;
    opt.m = 1;
    opt.n = 2;
    opt.cols = {{{0, -1.0}}, {{0, -1.0}}};
    opt.lo = {-1e20};
    opt.hi = {-1};
    opt.c = {1, 2};
    opt.l = {0, 0};
    opt.u = {1e20, 1e20};
    EXPECT_TRUE(lp_optimum_holds(opt, {1, 0}, {1}));
    EXPECT_FALSE(lp_optimum_holds(opt, {1, 0}, {-1}));
    EXPECT_FALSE(lp_optimum_holds(opt, {0, 1}, {1}));
    EXPECT_FALSE(lp_optimum_holds(opt, {2, 0}, {1}));
}

// Multipliers of 1e8 on rows of entries 1e8 give column 1 terms of 2e16
// that cancel to its reduced cost 1 + 1e8 (y1 - y2). With y2 = y1 + 1e-4
// it is -9999: wrong-signed at a column inside its bounds, 5e-13 of its
// terms yet 1e4 times its cost, and the vertex is not optimal. With y2 one
// ulp above y1 it is -0.49, the nearest doubles come to 0 (an ulp of 1e8
// times 1e8 is 1.49). The verdict stays when rows and columns are scaled
// by powers of 2 (limits kept below 1e20, which means none).
TEST(LpVertex, CheckWeighsAReducedCostByItsCostWhereItsTermsCancel)
{
    // 1e8 x1 + x2 <= 1e8 and -1e8 x1 + x2 <= -1e8, met at x = (1, 0);
    // min x1 + x2 with x1 in [-10, 10], x2 in [0, 10].
    const double y1 = 1e8;
    struct Case {
        double y2;
        bool holds;
    };
    const Case cases[] = {{y1 + 1e-4, false}, {std::nextafter(y1, 2 * y1), true}};
    struct Scaling {
        int row1, row2, col1, col2;
    };
    const Scaling scalings[] = {{0, 0, 0, 0}, {-30, 7, 0, 0}, {0, 0, 40, -3}, {30, -60, -20, 11}, {-7, -7, 25, 25}};
    for (const Case& t : cases)
        for (const Scaling& k : scalings) {
            SCOPED_TRACE("y2 = y1 + " + std::to_string(t.y2 - y1) + ", rows times 2^" + std::to_string(k.row1) +
                         ", 2^" + std::to_string(k.row2) + ", columns times 2^" + std::to_string(k.col1) + ", 2^" +
                         std::to_string(k.col2));
            const double r1 = std::ldexp(1.0, k.row1), r2 = std::ldexp(1.0, k.row2);
            const double s1 = std::ldexp(1.0, k.col1), s2 = std::ldexp(1.0, k.col2);
            // x_j = s_j x'_j: column j's entries and cost times s_j, its
            // bounds and value over it; row i times r_i, its multiplier
            // over it.
            LpGivenProblem p;
            p.m = 2;
            p.n = 2;
            p.cols = {{{0, 1e8 * r1 * s1}, {1, -1e8 * r2 * s1}}, {{0, r1 * s2}, {1, r2 * s2}}};
            p.lo = {-1e20, -1e20};
            p.hi = {1e8 * r1, -1e8 * r2};
            p.c = {s1, s2};
            p.l = {-10 / s1, 0};
            p.u = {10 / s1, 10 / s2};
            EXPECT_EQ(lp_optimum_holds(p, {1 / s1, 0}, {y1 / r1, t.y2 / r2}), t.holds);
        }
}

} // namespace

// Degenerate problems of the audit's kind (integer rows, bounds of 1 to
// 4e6, or to 4e12, most columns on a bound at the vertex the rows were
// built at), HiGHS's optima kept as data: a 150x120 one
// (tools/reference/lp_audit_families.py 14 40 150 degenerate8), four
// 60x48 ones (... 402 60 60 degenerate0 degenerate5 degenerate19
// degenerate21), and seven 60x48 ones of another audit in lp_audit/. The
// 150x120 one went round a degenerate vertex in steps too short to count
// as degenerate, none lowering the cost, until the simplex's iterations
// ran out. The 60x48 ones were divided by their largest entry, which
// rounded every entry: rows built to meet at a vertex then missed it by
// 1e-13 of their terms, there was neither a vertex nor a Farkas ray to
// check, and the interior point's answers broke rows by up to 1e-3 of
// their terms, or there were none, or "infeasible". Stated in other forms
// (costs scaled, columns and rows in other units by powers of two, the
// rows in another order) the verdict is HiGHS's and each answer is a
// checked vertex of the problem as written.
TEST(LpVertex, DegenerateAuditProblemsInOtherForms)
{
    std::vector<TableLp> all = read_families(std::string(NUMRUN_TEST_DATA_DIR) + "/lp_audit_degenerate.txt");
    ASSERT_FALSE(all.empty());
    for (TableLp& p : read_families(std::string(NUMRUN_TEST_DATA_DIR) + "/lp_audit_degenerate60.txt"))
        all.push_back(std::move(p));
    ASSERT_GE(all.size(), 5u);
    for (const char* name : {"degenerate60_201_16.txt", "degenerate60_402_12.txt", "degenerate60_402_18.txt",
                             "degenerate60_402_7.txt", "degenerate60_402_9.txt", "degenerate60_403_21.txt",
                             "degfar60_201_14.txt"}) {
        all.push_back(read_audit(name));
        ASSERT_GT(all.back().n, 0) << name;
    }
    for (const TableLp& p : all) {
        // The rows reversed within the equality rows and within the others.
        std::vector<int> order(p.m);
        for (int i = 0; i < p.m; ++i)
            order[i] = i < p.neq ? p.neq - 1 - i : p.m - 1 - (i - p.neq);
        struct Form {
            double cost;
            int columns, rows;  // exponents of the scales, alternating in sign
            bool permuted;
        };
        for (const Form& f : {Form{1, 0, 0, false}, Form{1e-9, 0, 0, false}, Form{1e9, 0, 0, false},
                              Form{1, 20, 0, false}, Form{1, 0, 30, false}, Form{1, 7, -12, true},
                              Form{1, 0, 0, true}}) {
            SCOPED_TRACE(std::string(p.name) + ", costs times " + std::to_string(f.cost) + ", columns times 2^+-" +
                         std::to_string(f.columns) + ", rows times 2^+-" + std::to_string(f.rows) +
                         (f.permuted ? ", rows reversed" : ""));
            TableLp q = p;
            std::vector<double> d(p.n), r(p.m);
            for (int j = 0; j < p.n; ++j)
                d[j] = std::ldexp(1.0, j % 2 ? f.columns : -f.columns);
            for (int i = 0; i < p.m; ++i)
                r[i] = std::ldexp(1.0, i % 3 ? f.rows : -f.rows);
            for (int i = 0; i < p.m; ++i) {
                const int from = f.permuted ? order[i] : i;
                for (int j = 0; j < p.n; ++j)
                    q.A[i + static_cast<std::size_t>(j) * p.m] = p.a(from, j) * r[i] * d[j];
                q.b[i] = p.b[from] * r[i];
            }
            for (int j = 0; j < p.n; ++j) {
                q.c[j] = p.c[j] * d[j];
                q.lb[j] = p.lb[j] / d[j];
                q.ub[j] = p.ub[j] / d[j];
            }
            Answer a = solve(q, f.cost);
            // Back to the problem as written: x_j = d_j x'_j, and the
            // multiplier of a row scaled by r_i is r_i times its own.
            ASSERT_EQ(static_cast<int>(a.x.size()), p.n);
            ASSERT_EQ(static_cast<int>(a.lambda.size()), p.m);
            for (int j = 0; j < p.n; ++j)
                a.x[j] *= d[j];
            std::vector<double> lambda(p.m);
            for (int i = 0; i < p.m; ++i)
                lambda[f.permuted ? order[i] : i] = a.lambda[i] * r[i];
            a.lambda = lambda;
            expect_reference(p, a);
        }
    }
}
