// qp and conls: exact solutions and multipliers, the linear path, the
// verdicts and their texts, the bound rows and the sparse multipliers.
#include "test_support.hpp"

#include "optim/qp.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

#include "data/qp_problems.inc"
#include "data/qp_equality_problems.inc"
#include "data/qp_repeated_rows.inc"
#include "data/qp_rows_on_a_face.inc"
#include "data/qp_failed_phases.inc"
#include "data/qp_semidefinite.inc"
#include "data/qp_rays.inc"

Mm matrix(int m, int n, const std::vector<double>& v)
{
    Mm a(0, 0, 0, m, n, qv_double);
    std::copy(v.begin(), v.end(), a.addr());
    return a;
}
Mm column(const std::vector<double>& v) { return v.empty() ? Mm() : matrix(static_cast<int>(v.size()), 1, v); }

void seed(double state = 5489) { randM(TM("seed"), Mm(state)); }

// The ten states 0..9 of either kind of generator, set in turn.
struct random_state {
    const char* kind;
    double value;
    void set() const { randM(TM(kind), Mm(value)); }
    std::string name() const { return std::string(kind) + " " + std::to_string(int(value)); }
};
std::vector<random_state> random_states()
{
    std::vector<random_state> out;
    for (const char* kind : {"state", "seed"})
        for (int s = 0; s < 10; ++s)
            out.push_back({kind, double(s)});
    return out;
}

TEST(Qp, AgreesWithExactKktSolutions)
{
    for (const qp_reference& r : qp_references) {
        SCOPED_TRACE(r.name);
        seed();
        Mm x, lambda, how;
        qp(matrix(r.n, r.n, r.H), column(r.f), matrix(r.rows, r.n, r.A), column(r.b), column(r.lb), column(r.ub),
           Mm(), Mm(double(r.neq)), Mm(-1.0), i_o, x, lambda, how);
        EXPECT_EQ(test::text_of(how), "ok");
        ASSERT_EQ(x.size(), r.n);
        for (int k = 0; k < r.n; ++k)
            EXPECT_NEAR(test::at(x, k), r.x[k], 1e-6) << k;
        ASSERT_EQ(lambda.size(), static_cast<int>(r.lambda.size()));
        for (std::size_t k = 0; k < r.lambda.size(); ++k)
            EXPECT_NEAR(test::at(lambda, static_cast<int>(k)), r.lambda[k], 1e-5) << k;
    }
}

// Problems whose standard form (split variables, slacks, bound rows) holds
// 10^4 variables and more: its H has more elements than a full value may,
// and qp stopped with "full: matrix too large" before it began. A
// separable objective in a box, with one row that does not bind and one
// that does, has its optimum in closed form.
TEST(Qp, StandardFormsPastTheSizeOfAFullValue)
{
    for (int n : {2600}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        std::vector<double> d(n), f(n), expected(n);
        Mm I(0, 0, 0, n, 1, qv_double), ones_row(0, 0, 0, 1, n, qv_double);
        for (int i = 0; i < n; ++i) {
            d[i] = 1 + (i % 7);
            f[i] = -3.0 + 6.0 * ((i * 37) % 101) / 100.0;  // -3 .. 3: optima below, inside and above the box
            expected[i] = std::min(1.0, std::max(0.0, -f[i] / d[i]));
            I.addr()[i] = i + 1;
            ones_row.addr()[i] = 1;
        }
        const Mm H = sparse(I, I, column(d), Mm(double(n)), Mm(double(n)));
        const Mm A = sparse(ones_row);  // sum(x) <= n: never binds
        seed();
        Mm x, lambda, how;
        qp(H, column(f), A, Mm(double(n)), zeros(double(n), 1.0), ones(double(n), 1.0), nop_M, Mm(0.0), Mm(0.0), i_o,
           x, lambda, how);
        ASSERT_EQ(test::text_of(how), "ok");
        const std::vector<double> got = test::values(x);
        ASSERT_EQ(got.size(), std::size_t(n));
        // The iterations stop on the objective's gap, and left a component
        // on a bound 1e-4 away from it; the answer given meets the
        // optimum's conditions.
        double worst = 0, value = 0, optimum = 0;
        for (int i = 0; i < n; ++i) {
            worst = std::max(worst, std::fabs(got[i] - expected[i]));
            value += 0.5 * d[i] * got[i] * got[i] + f[i] * got[i];
            optimum += 0.5 * d[i] * expected[i] * expected[i] + f[i] * expected[i];
        }
        EXPECT_LE(worst, 1e-9);
        EXPECT_NEAR(value, optimum, 1e-12 * std::fabs(optimum));
    }
}

// Past a thousand variables the answer was not checked: the iterations
// stop on the objective's gap, some 1e-4 of x from the optimum. Separable
// objectives in a box with sparse rows, built around a known optimum x*:
// bounds and rows held there carry chosen multipliers, the others are
// slack, and f = -H x* - A'mu + nu_lower - nu_upper. H is diagonal and
// positive, so x* is the only optimum; the answer must reach it and its
// multipliers (on OpenBLAS's SkylakeX kernels the check of such an answer
// once took 80 s and gave up).
TEST(Qp, SeparableObjectivesWithSparseRowsPastAThousandVariables)
{
    for (int n : {2000, 5000}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        std::vector<double> h(n), xs(n), f(n), lower_mult(n, 0.0), upper_mult(n, 0.0);
        for (int j = 0; j < n; ++j) {
            h[j] = 1 + j % 7;
            if (j % 5 == 0) {
                xs[j] = 0;
                lower_mult[j] = 1 + j % 3;
            } else if (j % 5 == 1) {
                xs[j] = 1;
                upper_mult[j] = 0.5 + j % 2;
            } else {
                xs[j] = 0.1 + 0.8 * ((j * 37) % 101) / 100.0;
            }
        }
        // Equality rows x(10i+7) + x(10i+8) = ..., then <= rows
        // x(10i+2) - 2 x(10i+3) + x(10i+4) <= ..., held (even i) or slack.
        const int neq = n / 50, groups = n / 10, m = neq + groups;
        std::vector<double> I, J, V, b(m), mu(m, 0.0);
        auto entry = [&](int i, int j, double v) {
            I.push_back(i + 1);
            J.push_back(j + 1);
            V.push_back(v);
        };
        for (int i = 0; i < neq; ++i) {
            entry(i, 10 * i + 7, 1);
            entry(i, 10 * i + 8, 1);
            b[i] = xs[10 * i + 7] + xs[10 * i + 8];
            mu[i] = -0.3 + i % 2;
        }
        for (int g = 0; g < groups; ++g) {
            const int i = neq + g;
            entry(i, 10 * g + 2, 1);
            entry(i, 10 * g + 3, -2);
            entry(i, 10 * g + 4, 1);
            b[i] = xs[10 * g + 2] - 2 * xs[10 * g + 3] + xs[10 * g + 4] + (g % 2 == 0 ? 0.0 : 0.5);
            mu[i] = g % 2 == 0 ? 0.5 + g % 3 : 0.0;
        }
        for (int j = 0; j < n; ++j)
            f[j] = -h[j] * xs[j] + lower_mult[j] - upper_mult[j];
        for (std::size_t e = 0; e < V.size(); ++e)
            f[int(J[e]) - 1] -= V[e] * mu[int(I[e]) - 1];
        std::vector<double> diagonal_at(n);
        for (int j = 0; j < n; ++j)
            diagonal_at[j] = j + 1;
        const Mm d = column(diagonal_at);
        const Mm H = sparse(d, d, column(h), Mm(double(n)), Mm(double(n)));
        const Mm A = sparse(column(I), column(J), column(V), Mm(double(m)), Mm(double(n)));
        {
            seed();
            Mm x, lambda, how;
            const std::string error = test::error_of([&] {
                qp(H, column(f), A, column(b), zeros(double(n), 1.0), ones(double(n), 1.0), nop_M, Mm(double(neq)),
                   Mm(-1.0), i_o, x, lambda, how);
            });
            ASSERT_EQ(error, "");
            ASSERT_EQ(test::text_of(how), "ok");
            const std::vector<double> got = test::values(x), l = test::values(full(lambda));
            ASSERT_EQ(got.size(), std::size_t(n));
            ASSERT_EQ(l.size(), std::size_t(m + 2 * n));
            double worst = 0, worst_multiplier = 0;
            for (int j = 0; j < n; ++j) {
                worst = std::fmax(worst, std::fabs(got[j] - xs[j]));
                worst_multiplier = std::fmax(worst_multiplier, std::fabs(l[m + j] - lower_mult[j]));
                worst_multiplier = std::fmax(worst_multiplier, std::fabs(l[m + n + j] - upper_mult[j]));
            }
            for (int i = 0; i < m; ++i)
                worst_multiplier = std::fmax(worst_multiplier, std::fabs(l[i] - mu[i]));
            EXPECT_LE(worst, 1e-9);
            EXPECT_LE(worst_multiplier, 1e-8);
        }
    }
}

TEST(Qp, SparseAndSymmetry)
{
    const qp_reference& r = qp_references[0];
    seed();
    Mm x, lambda;
    qp(sparse(matrix(2, 2, r.H)), column(r.f), matrix(2, 2, r.A), column(r.b), i_o, x, lambda);
    EXPECT_TRUE(issparse(lambda));
    EXPECT_NEAR(test::values(lambda)[0], 1, 1e-5);

    test::clear_printed();
    seed();
    const Mm x1 = qp(test::real(2, 2, {1, 0, 1, 1}), column({-1, -1}), Mm(), Mm());
    EXPECT_NE(test::printed().find("Q not symmetric"), std::string::npos);
    seed();
    const Mm x2 = qp(test::real(2, 2, {1, 0.5, 0.5, 1}), column({-1, -1}), Mm(), Mm());
    EXPECT_NEAR(test::at(x1, 0), test::at(x2, 0), 1e-7) << "(H + H')/2";
    EXPECT_NEAR(test::at(x1, 0), 2.0 / 3, 1e-5);
}

TEST(Qp, LinearPathIsLp)
{
    const Mm f = column({-1, -2}), A = test::real(2, 2, {1, 1, 1, -1}), b = column({4, 2});
    const Mm lb = column({0, 0});
    Mm x1, l1, x2, l2;
    qp(Mm(), f, A, b, lb, i_o, x1, l1);
    lp(f, A, b, lb, Mm(), Mm(), Mm(0.0), i_o, x2, l2);
    EXPECT_EQ(test::values(x1), test::values(x2));
    EXPECT_EQ(test::values(l1), test::values(l2));
}

TEST(Qp, Verdicts)
{
    struct Case {
        const char* what;
        Mm H, f, A, b, vlb, vub;
        const char* message;
        const char* how;
        double neq = 0;
    };
    const std::vector<Case> cases = {
        {"infeasible", test::real(1, 1, {1}), column({0}), test::real(2, 1, {1, -1}), column({-1, -1}), Mm(), Mm(),
         "The system has no feasible solution.\n", "infeasible"},
        {"unbounded", test::real(1, 1, {0}), column({-1}), Mm(), Mm(), column({0}), Mm(), "unbounded", "unbounded"},
        {"x <= 1 and x >= 1", test::real(1, 1, {1}), column({0}), test::real(2, 1, {1, -1}), column({1, -1}), Mm(),
         Mm(), "The problem has a unique feasible point\n", "infeasible"},
        {"bounds that meet", test::real(2, 2, {1, 0, 0, 1}), column({1, 1}), Mm(), Mm(), column({1, -2}),
         column({1, -2}), "The problem has a unique feasible point\n", "infeasible"},
        {"a corner of the quadrant", test::real(2, 2, {1, 0, 0, 1}), column({-1, -1}), test::real(1, 2, {1, 1}),
         column({0}), column({0, 0}), Mm(), "The problem has a unique feasible point\n", "infeasible"},
        {"two lines held by pairs of rows", test::real(2, 2, {1, 0, 0, 1}), column({0, 0}),
         test::real(4, 2, {1, -1, 1, -1, -1, 1, 1, -1}), column({0, 0, 1, -1}), Mm(), Mm(),
         "The problem has a unique feasible point\n", "infeasible"},
        {"two equalities", test::real(2, 2, {1, 0, 0, 1}), column({0, 0}), test::real(2, 2, {1, 1, 1, -1}),
         column({2, 0}), Mm(), Mm(), "The problem has a unique feasible point\n", "infeasible", 2},
        {"a zero equality row with 1 on the right", test::real(2, 2, {1, 0, 0, 1}), column({0, 0}),
         test::real(2, 2, {1, 0, 0, 0}), column({0.5, 1}), Mm(), Mm(), "The system has no feasible solution.\n",
         "infeasible", 2},
        {"NaN in H", test::real(1, 1, {NAN}), column({1}), Mm(), Mm(), Mm(), Mm(),
         "The system has no feasible solution.\n", "infeasible"},
        // An infinite entry is no more a problem to solve than a NaN.
        {"Inf in H", test::real(2, 2, {INFINITY, 0, 0, 1}), column({1, 1}), test::real(1, 2, {1, 1}), column({1}),
         Mm(), Mm(), "The system has no feasible solution.\n", "infeasible"},
        {"Inf in f", test::real(2, 2, {1, 0, 0, 1}), column({INFINITY, 1}), test::real(1, 2, {1, 1}), column({1}),
         Mm(), Mm(), "The system has no feasible solution.\n", "infeasible"},
        {"Inf in A", test::real(2, 2, {1, 0, 0, 1}), column({1, 1}), test::real(1, 2, {INFINITY, 1}), column({1}),
         Mm(), Mm(), "The system has no feasible solution.\n", "infeasible"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seed();
        test::clear_printed();
        Mm x, lambda, how;
        qp(c.H, c.f, c.A, c.b, c.vlb, c.vub, Mm(), Mm(c.neq), i_o, x, lambda, how);
        EXPECT_NE(test::printed().find(c.message), std::string::npos) << test::printed();
        EXPECT_EQ(test::text_of(how), c.how);
        EXPECT_TRUE(std::isnan(test::at(x, 0)));
        EXPECT_TRUE(isempty(lambda));
        test::clear_printed();
        seed();
        qp(c.H, c.f, c.A, c.b, c.vlb, c.vub, Mm(), Mm(c.neq), Mm(-1.0), i_o, x, lambda, how);
        EXPECT_EQ(test::printed().find("The "), std::string::npos) << "verbosity -1 is silent";
    }
}

TEST(Qp, InfiniteBoundsMakeNoRows)
{
    const Mm H = test::real(2, 2, {2, 0, 0, 2}), f = column({-2, -4});
    seed();
    Mm x, lambda, how;
    qp(H, f, Mm(), Mm(), column({-INFINITY, -INFINITY}), Mm(), i_o, x, lambda, how);
    EXPECT_EQ(test::text_of(how), "ok");
    EXPECT_NEAR(test::at(x, 0), 1, 1e-6);
    EXPECT_NEAR(test::at(x, 1), 2, 1e-6);
    EXPECT_EQ(test::values(lambda), (std::vector<double>{0, 0}));
    seed();
    qp(H, f, Mm(), Mm(), Mm(), column({INFINITY, 1.5}), i_o, x, lambda, how);
    EXPECT_NEAR(test::at(x, 1), 1.5, 1e-6);
    ASSERT_EQ(lambda.size(), 2);
    EXPECT_EQ(test::at(lambda, 0), 0) << "the omitted row keeps its place";
    EXPECT_NEAR(test::at(lambda, 1), 1, 1e-5);
}

TEST(Qp, NeqBeyondTheRowsCountsAsZero)
{
    const qp_reference& r = qp_references[0];
    seed();
    const Mm a = qp(matrix(2, 2, r.H), column(r.f), matrix(2, 2, r.A), column(r.b), Mm(), Mm(), Mm(), Mm(5.0));
    seed();
    const Mm b = qp(matrix(2, 2, r.H), column(r.f), matrix(2, 2, r.A), column(r.b));
    EXPECT_EQ(test::values(a), test::values(b));
}

// The interior start is a random direction; the verdict and the answer
// must not depend on it. Equality rows leave x+ and x- free to grow
// together, which once carried rounding into "infeasible".
TEST(Qp, VerdictDoesNotDependOnTheRandomState)
{
    for (const qp_seed_case& c : qp_seed_cases) {
        SCOPED_TRACE(c.name);
        for (int state = 0; state < 20; ++state) {
            SCOPED_TRACE(state);
            seed(state);
            Mm x, lambda, how;
            qp(matrix(c.n, c.n, c.H), column(c.f), matrix(c.rows, c.n, c.A), column(c.b), column(c.lb), column(c.ub),
               Mm(), Mm(double(c.neq)), Mm(-1.0), i_o, x, lambda, how);
            ASSERT_EQ(test::text_of(how), c.how);
            ASSERT_EQ(x.size(), c.n);
            for (int k = 0; k < static_cast<int>(c.x.size()); ++k)
                EXPECT_NEAR(test::at(x, k), c.x[k], 1e-9) << k;
        }
    }
    const conls_seed_case& c = conls_seed;
    SCOPED_TRACE(c.name);
    for (int state = 0; state < 20; ++state) {
        SCOPED_TRACE(state);
        seed(state);
        const Mm x = conls(matrix(c.m, c.n, c.C), column(c.d), matrix(c.rows, c.n, c.G), column(c.h), Mm(), Mm(), Mm(),
                           Mm(double(c.neq)));
        ASSERT_EQ(x.size(), c.n);
        for (int k = 0; k < c.n; ++k)
            EXPECT_NEAR(test::at(x, k), c.x[k], 1e-9) << k;
    }
}

// The rows of the constraints and bounds as one system G x <= h (the first
// neq rows equalities), in the order of qp's multipliers.
void all_rows(const Mm& A, const Mm& b, const std::vector<double>& lb, const std::vector<double>& ub, Mm& G, Mm& h)
{
    const int n = A.cols();
    G = A;
    h = b;
    if (!lb.empty()) {
        G = vertcat(G, -eye(Mm(double(lb.size())), Mm(double(n))));
        h = vertcat(h, -column(lb));
    }
    if (!ub.empty()) {
        G = vertcat(G, eye(Mm(double(ub.size())), Mm(double(n))));
        h = vertcat(h, column(ub));
    }
}

// qp on c under the ten states of both generators: one verdict, the
// reference optimum, and multipliers that balance the gradient, are
// non-negative on the inequality rows and vanish where a row is slack
// (repeated rows leave them free to share, but not to break these).
void expect_one_verdict_and_optimum(const qp_repeated_case& c)
{
    SCOPED_TRACE(c.name);
    const Mm H = matrix(c.n, c.n, c.H), f = column(c.f), A = matrix(c.rows, c.n, c.A), b = column(c.b);
    Mm G, h;
    all_rows(A, b, c.lb, c.ub, G, h);
    for (const random_state& r : random_states()) {
        SCOPED_TRACE(r.name());
        r.set();
        test::clear_printed();
        Mm x, lambda, how;
        qp(H, f, A, b, column(c.lb), column(c.ub), Mm(), Mm(double(c.neq)), i_o, x, lambda, how);
        ASSERT_EQ(test::text_of(how), c.how) << test::printed();
        ASSERT_EQ(x.size(), c.n);
        if (c.x.empty()) {
            EXPECT_EQ(test::printed(), "The system has no feasible solution.\n");
            EXPECT_TRUE(std::isnan(test::at(x, 0)));
            continue;
        }
        for (int k = 0; k < c.n; ++k)
            EXPECT_NEAR(test::at(x, k), c.x[k], 1e-7) << k;
        const double fval = 0.5 * test::at(dot_transpose(x) * H * x, 0) + test::at(dot_transpose(f) * x, 0);
        EXPECT_NEAR(fval, c.fval, 1e-9 * (1 + std::fabs(c.fval)));
        ASSERT_EQ(lambda.size(), G.rows());
        const std::vector<double> balance = test::values(H * x + f + dot_transpose(G) * lambda);
        const std::vector<double> slack = test::values(h - G * x), l = test::values(lambda);
        for (std::size_t k = 0; k < balance.size(); ++k)
            EXPECT_NEAR(balance[k], 0, 1e-8) << "gradient " << k;
        for (std::size_t k = c.neq; k < l.size(); ++k) {
            EXPECT_GE(l[k], -1e-9) << "row " << k;
            EXPECT_LE(l[k] * slack[k], 1e-8) << "row " << k;
        }
    }
}

// Constraint rows that repeat (a row twice, a multiple of a row, a sum of
// rows, equalities and inequalities alike) leave the KKT systems singular
// unless the dependent equalities go first. A repeated equality row made
// feasible problems "infeasible" and gave optima that moved with the
// random state; only an inconsistent set may be refused.
TEST(Qp, RepeatedRowsUnderEveryRandomState)
{
    for (const qp_repeated_case& c : qp_repeated_cases)
        expect_one_verdict_and_optimum(c);
}

// A strictly convex objective has a minimum on any feasible set: these two
// (no row binding) were "The problem seems unbounded." under one state
// each, when rounding kept the last steps from lowering the objective.
TEST(Qp, StrictlyConvexIsNeverUnbounded)
{
    for (const qp_repeated_case& c : qp_strictly_convex_cases)
        expect_one_verdict_and_optimum(c);
}

TEST(Conls, RepeatedRowsUnderEveryRandomState)
{
    for (const conls_repeated_case& c : conls_repeated_cases) {
        SCOPED_TRACE(c.name);
        for (const random_state& r : random_states()) {
            SCOPED_TRACE(r.name());
            r.set();
            Mm x, lambda;
            conls(matrix(c.m, c.n, c.C), column(c.d), matrix(c.rows, c.n, c.G), column(c.h), column(c.lb),
                  column(c.ub), Mm(), Mm(double(c.neq)), i_o, x, lambda);
            ASSERT_EQ(x.size(), c.n);
            for (int k = 0; k < c.n; ++k)
                EXPECT_NEAR(test::at(x, k), c.x[k], 1e-7) << k;
        }
    }
}

// Two equality rows at a small angle e: x1 + x2 + x3 = 1 and
// (1 + e) x1 + x2 + x3 = 1 + delta. With delta = 0 the rows meet at
// x1 = 0, and min 0.5|x|^2 - sum(x) (qp) or |x - 1|^2 (conls) is at
// x = [0 .5 .5]; rows 1e-10 apart were refused as "no feasible solution"
// under every state, when the iterations could not meet them to 1e-6.
// delta = 1e3 e needs x1 = 1e3, beyond the box [-10, 10]: no point meets
// them. The consistent rows run in a box of 1e10 too, which binds nowhere. The answer must meet the rows to rounding of their terms and reach
// the optimum, which rounding may only lower (at e = 1e-14 the rows are
// one within rounding, and x = [1/3 1/3 1/3] is as good an answer).
struct near_parallel_case {
    double e;
    bool consistent;
    double box;  // -box <= x <= box, or no bounds where 0 (the reported calls)
};

std::vector<near_parallel_case> near_parallel_cases()
{
    std::vector<near_parallel_case> out;
    for (double e : {1e-2, 1e-6, 1e-8, 1e-10, 1e-12, 1e-14}) {
        out.push_back({e, true, 0});
        out.push_back({e, true, 10});
        out.push_back({e, true, 1e10});
        out.push_back({e, false, 10});
    }
    return out;
}

// Runs qp or conls on a case; true when it returned a point.
bool solve_near_parallel(const near_parallel_case& c, bool least_squares, std::vector<double>& x)
{
    const Mm A = test::real(2, 3, {1, 1 + c.e, 1, 1, 1, 1});
    const Mm b = column({1, c.consistent ? 1.0 : 1 + 1e3 * c.e});
    const Mm lb = c.box > 0 ? column({-c.box, -c.box, -c.box}) : Mm(), ub = c.box > 0 ? column({c.box, c.box, c.box}) : Mm();
    const Mm I = test::real(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    Mm xm, lambda, how;
    if (least_squares)
        conls(I, column({1, 1, 1}), A, b, lb, ub, Mm(), Mm(2.0), i_o, xm, lambda);
    else
        qp(I, column({-1, -1, -1}), A, b, lb, ub, Mm(), Mm(2.0), Mm(-1.0), i_o, xm, lambda, how);
    x = test::values(xm);
    const bool returned = x.size() == 3 && std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]);
    if (!least_squares) {
        EXPECT_EQ(test::text_of(how), returned ? "ok" : "infeasible");
    }
    return returned;
}

TEST(Qp, NearlyParallelEqualityRowsUnderThreeStates)
{
    const double eps = std::ldexp(1.0, -52);
    for (const bool least_squares : {false, true})
        for (const near_parallel_case& c : near_parallel_cases())
            for (int state = 0; state < 3; ++state) {
                char e[16];
                std::snprintf(e, sizeof e, "%g", c.e);
                SCOPED_TRACE(std::string(least_squares ? "conls" : "qp") + ", e = " + e +
                             (c.consistent ? ", consistent" : ", inconsistent") + (c.box > 0 ? ", box " + std::to_string(c.box) : std::string()) +
                             ", state " + std::to_string(state));
                randM(TM("state"), Mm(double(state)));
                std::vector<double> x;
                const bool returned = solve_near_parallel(c, least_squares, x);
                EXPECT_EQ(returned, c.consistent);
                if (!returned || !c.consistent)
                    continue;
                const double row[2] = {x[0] + x[1] + x[2] - 1, (1 + c.e) * x[0] + x[1] + x[2] - 1};
                const double terms[2] = {std::fabs(x[0]) + std::fabs(x[1]) + std::fabs(x[2]) + 1,
                                         (1 + c.e) * std::fabs(x[0]) + std::fabs(x[1]) + std::fabs(x[2]) + 1};
                for (int i = 0; i < 2; ++i)
                    EXPECT_LE(std::fabs(row[i]), 100 * eps * terms[i]) << "row " << i;
                // The optimum at x = [0 .5 .5]: qp -0.75, conls 1.5.
                const double value = least_squares ? (x[0] - 1) * (x[0] - 1) + (x[1] - 1) * (x[1] - 1) +
                                                         (x[2] - 1) * (x[2] - 1)
                                                   : 0.5 * (x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) - x[0] - x[1] - x[2];
                EXPECT_LE(value, (least_squares ? 1.5 : -0.75) + 1e-8);
                if (c.e >= 1e-10) {
                    // Rows that far apart fix x1 = 0 to within rounding
                    // over e.
                    EXPECT_NEAR(x[0], 0, 1e-6);
                    EXPECT_NEAR(x[1], 0.5, 1e-6);
                    EXPECT_NEAR(x[2], 0.5, 1e-6);
                }
            }
}

TEST(Conls, IsQpOnTheNormalEquations)
{
    const Mm A = test::real(3, 2, {1, 2, 3, 1, 0, 1}), b = column({1, 2, 2});
    const Mm G = test::real(1, 2, {1, 1}), h = column({0.5});
    seed();
    Mm x1, l1;
    conls(A, b, G, h, i_o, x1, l1);
    seed();
    Mm x2, l2;
    qp(dot_transpose(A) * A, -(dot_transpose(A) * b), G, h, i_o, x2, l2);
    EXPECT_EQ(test::values(x1), test::values(x2));
    EXPECT_EQ(test::values(l1), test::values(l2));
    EXPECT_NEAR(test::at(x1, 0) + test::at(x1, 1), 0.5, 1e-6);
    seed();
    EXPECT_EQ(test::values(conls(A, b, G, h)), test::values(x1));
    EXPECT_ERROR(conls(A), "conls does not accept 1 input");
    EXPECT_ERROR(conls(A, b), "conls does not accept 2 inputs");
    EXPECT_ERROR(conls(A, b, G), "conls does not accept 3 inputs");
    Mm x, l;
    EXPECT_ERROR(conls(A, b, G, i_o, x, l), "conls does not accept 3 inputs");
    // Complex data made a complex A'A and a complex x; qp dropped some
    // imaginary parts and kept others.
    const Mm Ac = test::complex(2, 2, {1, 0, 0, 1}, {1, 0, 0, 1}), fc = test::complex(2, 1, {1, 0}, {1, 1});
    EXPECT_ERROR(conls(Ac, column({1, 1}), Mm(), Mm()), "conls: A, b, G, h, vlb and vub must be real");
    EXPECT_ERROR(conls(test::real(2, 2, {1, 0, 0, 1}), fc, Mm(), Mm()), "conls: A, b, G, h, vlb and vub must be real");
    EXPECT_ERROR(qp(test::real(2, 2, {1, 0, 0, 1}), fc, Mm(), Mm()), "qp: H, f, A, b, vlb and vub must be real");
    EXPECT_ERROR(qp(Ac, column({1, 1}), Mm(), Mm()), "qp: H, f, A, b, vlb and vub must be real");
    EXPECT_ERROR(qp(test::real(2, 2, {1, 0, 0, 1}), column({1, 1}), test::complex(1, 2, {1, 1}, {0, 1}), Mm(1.0)),
                 "qp: H, f, A, b, vlb and vub must be real");
}

// Rows that hold x on a line leave the feasible set without interior: the
// slacks of phase 1 end near zero, and the systems of phase 2 must still be
// solved (scaled, and regularised once the two rows become dependent) for
// the run to reach the optimum of the line from any random start.
TEST(Qp, FeasibleSetWithoutInterior)
{
    struct Case {
        const char* what;
        Mm A, b;
        std::vector<double> x;
    };
    const std::vector<Case> cases = {
        {"x1 - x2 = 1 by two rows", test::real(2, 2, {1, -1, -1, 1}), column({1, -1}), {1, 0}},
        {"x1 + x2 = 1 by two rows", test::real(2, 2, {1, -1, 1, -1}), column({1, -1}), {1, 0}},
        {"x1 + x2 = 3 by two rows", test::real(2, 2, {1, -1, 1, -1}), column({3, -3}), {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int state = 0; state < 20; ++state) {
            SCOPED_TRACE(state);
            seed(state);
            Mm x, lambda, how;
            qp(test::real(2, 2, {1, 0, 0, 1}), column({-1, 0}), c.A, c.b, i_o, x, lambda, how);
            EXPECT_EQ(test::text_of(how), "ok");
            EXPECT_NEAR(test::at(x, 0), c.x[0], 1e-6);
            EXPECT_NEAR(test::at(x, 1), c.x[1], 1e-6);
        }
    }
}

} // namespace

namespace {

// How far a qp answer is from the optimum's conditions, each relative to
// the size of its terms: the rows kept (equalities and inequalities,
// bounds included), the gradient balanced by the multipliers, the
// multipliers of <= rows non-negative and zero where their row is slack.
struct kkt_measures {
    double rows = 0, balance = 0, sign = 0, slack = 0;
};

kkt_measures kkt_of(const Mm& H, const Mm& f, const Mm& A, const Mm& b, int neq, const Mm& lb, const Mm& ub,
                    const Mm& x, const Mm& lambda)
{
    const int n = H.rows();
    Mm G = A, h = b;
    if (!isempty(lb)) {
        G = vertcat(G, -eye(Mm(double(lb.size())), Mm(double(n))));
        h = vertcat(h, -lb);
    }
    if (!isempty(ub)) {
        G = vertcat(G, eye(Mm(double(ub.size())), Mm(double(n))));
        h = vertcat(h, ub);
    }
    kkt_measures k;
    const std::vector<double> gx = test::values(G * x), terms = test::values(abs(G) * abs(x) + abs(h)),
                              hv = test::values(h), l = test::values(lambda),
                              row_size = test::values(full(max(abs(G), Mm(), Mm(2.0))));
    // A multiplier times its row's size, in units of the gradient it
    // balances (not of the largest multiplier: rows a small angle apart
    // have huge ones that hide a wrong sign beside them).
    double largest = 0;
    for (double v : test::values(abs(H) * abs(x) + abs(f)))
        largest = std::fmax(largest, v);
    for (std::size_t i = 0; i < gx.size(); ++i) {
        // (A row whose terms are all 0, a bound at 0 met there, is met
        // exactly: its miss over its terms is 0, not 0/0.)
        const double miss = terms[i] > 0 ? gx[i] - hv[i] : 0.0, weight = l[i] * row_size[i] / largest;
        const double share = terms[i] > 0 ? 1 / terms[i] : 0.0;
        k.rows = std::fmax(k.rows, (int(i) < neq ? std::fabs(miss) : std::fmax(miss, 0.0)) * share);
        if (int(i) >= neq) {
            k.sign = std::fmax(k.sign, -weight);
            k.slack = std::fmax(k.slack, std::fmin(std::fabs(weight), std::fabs(miss) * share));
        }
    }
    // (Without rows the gradient alone: an empty product would make the
    // sums empty, and a problem without rows passed unchecked.)
    const bool rows = !isempty(G);
    const std::vector<double> balance = test::values(rows ? Mm(H * x + f + dot_transpose(G) * lambda) : Mm(H * x + f));
    const std::vector<double> size = test::values(
        rows ? Mm(abs(H) * abs(x) + abs(f) + abs(dot_transpose(G)) * abs(lambda)) : Mm(abs(H) * abs(x) + abs(f)));
    for (std::size_t j = 0; j < balance.size(); ++j)
        k.balance = std::fmax(k.balance, std::fabs(balance[j]) / size[j]);
    return k;
}

// The optimum's conditions to the tolerances of expect_optimum.
void expect_conditions(const kkt_measures& k)
{
    EXPECT_LE(k.rows, 1e-10);
    EXPECT_LE(k.balance, 1e-9);
    EXPECT_LE(k.sign, 1e-9);
    EXPECT_LE(k.slack, 1e-9);
}

// A problem of the sweeps below, with a point known to meet its rows.
struct kkt_case {
    std::string what;
    Mm H, f, A, b;
    int neq;
    Mm lb, ub;
    // Whether the optimum is fixed to 1e-9 by rows met to 1e-10 (rows
    // 1e-12 apart leave it free by far more).
    bool determined = true;
};

// qp must say "ok" and reach the optimum's conditions: rows to 1e-10 of
// their terms, the gradient to 1e-9. With a least-squares matrix C and
// data d, conls(C, d, ...) is run instead (H = C'C and f = -C'd in the
// case), and must print nothing.
void expect_optimum(const kkt_case& c, int states, const Mm& C = Mm(), const Mm& d = Mm())
{
    SCOPED_TRACE(c.what);
    double first = NAN;
    for (int state = 0; state < states; ++state) {
        SCOPED_TRACE(state);
        randM(TM("state"), Mm(double(state)));
        Mm x, lambda, how;
        if (isempty(C)) {
            qp(c.H, c.f, c.A, c.b, c.lb, c.ub, Mm(), Mm(double(c.neq)), Mm(-1.0), i_o, x, lambda, how);
            ASSERT_EQ(test::text_of(how), "ok");
        } else {
            test::clear_printed();
            conls(C, d, c.A, c.b, c.lb, c.ub, Mm(), Mm(double(c.neq)), i_o, x, lambda);
            ASSERT_EQ(test::printed(), "");
            ASSERT_TRUE(std::isfinite(test::at(x, 0)));
        }
        const kkt_measures k = kkt_of(c.H, c.f, c.A, c.b, c.neq, c.lb, c.ub, x, full(lambda));
        expect_conditions(k);
        const double value = test::at(0.5 * dot_transpose(x) * c.H * x + dot_transpose(c.f) * x, 0);
        if (state == 0) {
            first = value;
        } else if (c.determined) {
            EXPECT_NEAR(value, first, 1e-9 * (1 + std::fabs(first))) << "the optimum moved with the state";
        }
    }
}

// A constraint row is the same row whatever its units. Rows given in
// units of 1e-150 were held only to 1e-9 absolute (an "ok" point 2% off
// its optimum and off the row), rows of 1e300 or 1e-300 as equalities were
// refused as "no feasible solution", and a near copy scaled by 1e6 ended
// 4e-5 from the optimum. Every row of the problem below (H = diag(1:4),
// f = -[4 3 2 1], the first row binding at the optimum) is scaled in turn.
TEST(Qp, RowsGivenInAnyUnits)
{
    const Mm H = test::real(4, 4, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4});
    const Mm f = column({-4, -3, -2, -1});
    // Rows [1 1 1 0], [1 -1 1+1e-6 0], [0 1 0 1]; then the first, a near
    // copy of it e away, and the third.
    struct rows_case {
        const char* what;
        Mm A, b;
    };
    std::vector<rows_case> sets = {
        {"three rows", test::real(3, 4, {1, 1, 0, 1, -1, 1, 1, 1 + 1e-6, 0, 0, 0, 1}), column({2, 1, 2})}};
    for (double e : {1e-4, 1e-8, 1e-12})
        sets.push_back({e == 1e-4 ? "near copy 1e-4" : e == 1e-8 ? "near copy 1e-8" : "near copy 1e-12",
                        test::real(3, 4, {1, 1 + e, 0, 1, 1 - e, 1, 1, 1, 0, 0, 0, 1}), column({2, 2, 2})});
    std::vector<kkt_case> cases;
    for (const rows_case& set : sets)
        for (double scale : {1.0, 1e6, 1e-6, 1e150, 1e-150, 1e300, 1e-300})
            for (int row = 0; row < 3; ++row)
                for (int neq : {0, 1, 2}) {
                    Mm s = ones(Mm(3.0), Mm(1.0));
                    s(Mm(row + 1.0)) = Mm(scale);
                    char what[120];
                    std::snprintf(what, sizeof what, "%s, row %d times %g, %d equalities", set.what, row + 1, scale,
                                  neq);
                    cases.push_back({what, H, f, diag(s) * set.A, times(s, set.b), neq, Mm(), Mm()});
                }
    for (const kkt_case& c : cases)
        expect_optimum(c, 2);
}

} // namespace

namespace {

// H = Q diag(d) Q' for the reflection Q = I - 2 v v' / v'v, v = 1:n.
Mm reflected(const std::vector<double>& d)
{
    const int n = static_cast<int>(d.size());
    const Mm v = dot_transpose(colon(1.0, double(n)));
    const Mm Q = eye(Mm(double(n))) - (2.0 / test::at(dot_transpose(v) * v, 0)) * (v * dot_transpose(v));
    const Mm H = Q * diag(column(d)) * Q;
    return (H + dot_transpose(H)) / 2.0;
}

// Objectives the iterations cannot finish on their own: without rows the
// run stopped at a relative change of 1e-8, which for H of condition 1e12
// left x a factor 600 short of the minimum (f = -5.7e6 for -3.4e9), and
// the answer moved with the random state. Positive semidefinite H (zero
// rows) with rows and bounds, and near copies of equality rows in them.
TEST(Qp, IllConditionedAndSemidefiniteObjectives)
{
    const Mm f = column({1, -1, 2, -2, 0.5});
    const Mm box = column({-1, -1, -1, -1, -1}), top = column({1, 1, 1, 1, 1});
    const Mm rows = test::real(2, 5, {1, 1 + 1e-10, 2, 2, -1, -1, 0.5, 0.5, 1, 1});
    std::vector<kkt_case> cases;
    for (double cond : {1.0, 1e6, 1e12}) {
        std::vector<double> d;
        for (int i = 0; i < 5; ++i)
            d.push_back(std::pow(cond, -i / 4.0));
        const std::string name = "condition " + std::to_string(cond);
        cases.push_back({name + ", no rows", reflected(d), f, Mm(), Mm(), 0, Mm(), Mm()});
        cases.push_back({name + ", sparse, no rows", sparse(reflected(d)), f, Mm(), Mm(), 0, Mm(), Mm()});
        cases.push_back({name + ", two near copies, equalities", reflected(d), f, rows, column({0.1, 0.1}), 2, Mm(),
                         Mm()});
    }
    const Mm semidefinite =
        test::real(5, 5, {1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    cases.push_back({"zero rows in H, in a box", semidefinite, f, Mm(), Mm(), 0, box, top});
    cases.push_back({"zero rows in H, near copies as inequalities", semidefinite, f, rows, column({0.1, 0.1}), 0, box,
                     top});
    cases.push_back({"zero rows in H, near copies as equalities", semidefinite, f, rows, column({0.1, 0.1}), 2, box,
                     top});
    // A random draw of the same kind: at the point returned a bound's
    // multiplier was -0.03, passed as rounding beside the near copies'
    // multipliers of 2e10 (the objective 0.006 above its minimum).
    cases.push_back({"zero rows in H, near copies of a random row", semidefinite,
                     column({-2.6896041588772612, -1.4740914938866654, -0.38952153005534917, -0.52687103378314892,
                             -1.3631955185603011}),
                     test::real(2, 5,
                                {-0.58663122694341441, -0.58663122710492999, -0.34623824124117841,
                                 -0.34623824128663161, 1.2769534546350683, 1.2769534546076582, 0.050624852836750202,
                                 0.050624852808277353, 1.1388776119782338, 1.1388776119132182}),
                     column({0.1, 0.1}), 2, box, top});
    for (const kkt_case& c : cases)
        expect_optimum(c, 3);
}

// An equality row given again as an inequality has a slack that must stay
// 0: the last projective step took it to exactly 0 and phase 2, which
// divides by every variable, called the problem "seems unbounded".
TEST(Qp, EqualityRowGivenAgainAsAnInequality)
{
    const Mm H = test::real(3, 3, {2, 0, 0, 0, 1, 0, 0, 0, 1}), f = column({-1, -2, 3});
    std::vector<kkt_case> cases = {
        {"x1 + 2 x2 - x3 = 1 and <= 1", H, f, test::real(2, 3, {1, 1, 2, 2, -1, -1}), column({1, 1}), 1, Mm(), Mm()},
        {"and a second equality", H, f, test::real(3, 3, {1, 0, 1, 2, 1, 2, -1, 1, -1}), column({1, 0, 1}), 2, Mm(),
         Mm()},
        {"and the row twice more", H, f, test::real(3, 3, {1, 1, 1, 2, 2, 2, -1, -1, -1}), column({1, 1, 1}), 1, Mm(),
         Mm()},
        {"in a box", H, f, test::real(2, 3, {1, 1, 2, 2, -1, -1}), column({1, 1}), 1, column({-1, -1, -1}),
         column({1, 1, 1})},
    };
    for (const kkt_case& c : cases)
        expect_optimum(c, 3);
}

} // namespace

namespace {

// Matrices of normal draws from a seeded generator of its own (the
// library's generator is left to the states the tests set), the same on
// every platform: Box-Muller on the raw 64-bit output.
class normal_draws {
public:
    explicit normal_draws(unsigned seed) : bits_(seed) {}
    Mm operator()(int rows, int cols, double scale)
    {
        Mm a(0, 0, 0, rows, cols, qv_double);
        for (int k = 0; k < rows * cols; ++k) {
            const double u = ((bits_() >> 11) + 0.5) * 0x1.0p-53, v = (bits_() >> 11) * 0x1.0p-53;
            a.addr()[k] = scale * std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
        }
        return a;
    }

private:
    std::mt19937_64 bits_;
};

// Larger problems in the box [-1, 1] whose rows (equalities through a
// point inside) include near copies of four of them and a near sum of two,
// e apart. With e = 1e-6 the first step was taken for the end of the run
// (its step left A x 7e-9 off b) and the answer moved with the state
// (f = -20.9 under one, 2.66 under another, for an optimum of -35.66);
// with e = 1e-12 rows that carry information of their own were left out
// and the set called infeasible.
TEST(Qp, NearlyDependentRowsInLargerProblems)
{
    normal_draws random(11);
    std::vector<kkt_case> cases;
    for (int n : {20, 60})
        for (double e : {1e-6, 1e-12}) {
            const Mm M = random(n, n, 1.0);
            const Mm H = M * dot_transpose(M) / double(n) + 0.1 * eye(Mm(double(n)));
            const Mm f = random(n, 1, 3.0), point = random(n, 1, 0.3);
            const int k = n / 4;
            Mm A = random(k, n, 1.0);
            for (int i = 1; i <= 4; ++i)
                A = vertcat(A, Mm(A(Mm(double(i)), c_p)) + e * random(1, n, 1.0));
            A = vertcat(A, Mm(A(Mm(1.0), c_p)) + Mm(A(Mm(2.0), c_p)) + e * random(1, n, 1.0));
            char what[60];
            std::snprintf(what, sizeof what, "n = %d, e = %g", n, e);
            cases.push_back({what, H, f, A, A * point, A.rows(), -ones(Mm(double(n)), one_M),
                             ones(Mm(double(n)), one_M), e > 1e-10});
        }
    for (const kkt_case& c : cases)
        expect_optimum(c, 2);
}

// A dense objective in a box with dense rows: the standard form's KKT
// systems (order about 1000) are a third full, where left division
// factors them dense. The answer must meet the optimum's conditions, and
// the same problem given as sparse H and rows must reach the same optimum.
TEST(Qp, DenseObjectiveInABoxWithDenseRows)
{
    normal_draws random(19);
    const int n = 160, k = 30;
    const Mm M = random(n, n, 1.0);
    const Mm H = M * dot_transpose(M) / double(n) + 0.1 * eye(Mm(double(n)));
    const Mm f = random(n, 1, 3.0), point = random(n, 1, 0.3);
    const Mm A = random(k, n, 1.0);
    const Mm b = A * point + abs(random(k, 1, 0.1));
    const kkt_case c{"order 160, box and 30 rows", H, f, A, b, 0, -ones(Mm(double(n)), one_M),
                     ones(Mm(double(n)), one_M)};
    expect_optimum(c, 1);
    randM(TM("state"), Mm(0.0));
    Mm x, lambda, how;
    qp(c.H, c.f, c.A, c.b, c.lb, c.ub, Mm(), Mm(0.0), Mm(-1.0), i_o, x, lambda, how);
    Mm xs, lambdas, hows;
    randM(TM("state"), Mm(0.0));
    qp(sparse(c.H), c.f, sparse(c.A), c.b, c.lb, c.ub, Mm(), Mm(0.0), Mm(-1.0), i_o, xs, lambdas, hows);
    ASSERT_EQ(test::text_of(hows), "ok");
    const double value = test::at(0.5 * dot_transpose(x) * H * x + dot_transpose(f) * x, 0);
    const double sparse_value = test::at(0.5 * dot_transpose(xs) * H * xs + dot_transpose(f) * xs, 0);
    EXPECT_NEAR(sparse_value, value, 1e-9 * (1 + std::fabs(value)));
}

namespace {

// n/4 random rows (1 or more) that point meets with room to spare; with
// rows == 2 the first two (fewer where n is small) are equalities through
// it. None for rows == 0.
void rows_through(normal_draws& random, const Mm& point, int n, int rows, Mm& A, Mm& b, int& neq)
{
    if (rows <= 0)
        return;
    const int k = std::max(1, n / 4);
    A = random(k, n, 1.0);
    b = A * point + abs(random(k, 1, 0.1));
    if (rows == 2) {
        neq = std::min(2, std::min(k, n - 1));  // n equalities leave one point
        if (neq > 0)
            b(colon(1.0, double(neq))) = Mm(A(colon(1.0, double(neq)), c_p)) * point;
    }
}

} // namespace

// The phases' systems are solved reduced to the problem's own variables
// (split halves and slacks eliminated, one Cholesky factor of order n) in
// place of the whole standard form. A family of sizes and forms, each
// answer checked by the optimum's conditions on the problem as given, and
// the optimum the same (to the tolerance the sweeps hold) by the whole
// systems, with H and the rows given sparse, with the bounds given as
// rows, and with the objective scaled by 2^20.
//   H: dense B'B/n + I/10, or semidefinite C'C/n (C of n/2 rows); sparse
//   tridiagonal 2, -1 plus I/10, or the path Laplacian (null vector ones).
//   rows: none, n/4 inequalities through a point inside, or those with
//   their first two made equalities; the box [-1, 1] or none.
TEST(Qp, ReducedSystemsAgreeWithTheWholeStandardForm)
{
    normal_draws random(37);
    struct shape {
        int n;
        bool dense, semidefinite;
        int rows;  // 0 none, 1 inequalities, 2 with two equalities
        bool box;
        bool whole;  // compared with the whole systems (their cost grows fast)
    };
    std::vector<shape> shapes;
    for (int n : {1, 2, 3, 40, 100})
        for (bool dense : {true, false})
            for (bool semidefinite : {false, true})
                for (int rows : {0, 1, 2})
                    for (bool box : {false, true})
                        // (H = 0 of order 1 without a box leaves f = 0: no
                        // objective to judge a point by.)
                        if (dense || !semidefinite || box || n > 1)
                            shapes.push_back({n, dense, semidefinite, rows, box, n <= 40});
    shapes.push_back({300, true, false, 1, true, false});
    shapes.push_back({300, true, true, 2, true, false});
    shapes.push_back({600, true, false, 1, true, false});
    auto value_of = [](const kkt_case& c, const Mm& x) {
        return test::at(full(0.5 * dot_transpose(x) * c.H * x + dot_transpose(c.f) * x), 0);
    };
    auto solve = [](const kkt_case& c, const Mm& H, const Mm& f, const Mm& A, const Mm& lb, const Mm& ub) {
        randM(TM("state"), Mm(0.0));
        Mm x, lambda, how;
        qp(H, f, A, c.b, lb, ub, Mm(), Mm(double(c.neq)), Mm(-1.0), i_o, x, lambda, how);
        EXPECT_EQ(test::text_of(how), "ok");
        return x;
    };
    for (const shape& s : shapes) {
        const int n = s.n;
        Mm H;
        if (s.dense) {
            const Mm B = random(s.semidefinite ? std::max(1, n / 2) : n, n, 1.0);
            H = dot_transpose(B) * B / double(n);
            if (!s.semidefinite)
                H = H + 0.1 * eye(Mm(double(n)));
            H = (H + dot_transpose(H)) / 2.0;
        } else {
            Mm d = (s.semidefinite ? 2.0 : 2.1) * ones(Mm(double(n)), one_M);
            if (s.semidefinite && n > 1) {
                d(Mm(1.0)) = one_M;
                d(Mm(double(n))) = one_M;
            }
            if (n == 1)
                d = Mm(s.semidefinite ? 0.0 : 2.1);
            const Mm off = -ones(Mm(double(std::max(n - 1, 0))), one_M);
            H = sparse(diag(d) + (n > 1 ? diag(off, one_M) + diag(off, -one_M) : Mm(0.0)));
        }
        // Without a box a semidefinite objective is bounded below only
        // where f lies in H's range.
        const Mm f = s.semidefinite && !s.box ? Mm(H * random(n, 1, 1.0)) : random(n, 1, 3.0);
        const Mm point = random(n, 1, 0.3);
        Mm A, b;
        int neq = 0;
        rows_through(random, point, n, s.rows, A, b, neq);
        const Mm lb = s.box ? Mm(-ones(Mm(double(n)), one_M)) : Mm(), ub = s.box ? ones(Mm(double(n)), one_M) : Mm();
        char what[120];
        std::snprintf(what, sizeof what, "n = %d, %s, %s, rows %d, %s", n, s.dense ? "dense" : "sparse",
                      s.semidefinite ? "semidefinite" : "convex", s.rows, s.box ? "box" : "free");
        const kkt_case c{what, H, f, A, b, neq, lb, ub, !s.semidefinite};
        expect_optimum(c, 1);
        if (n > 100)
            continue;  // the restatements below cost seconds each there
        SCOPED_TRACE(what);
        const double value = value_of(c, solve(c, H, f, A, lb, ub));
        // A semidefinite objective is flat along H's null space: points that
        // meet the conditions to 1e-9 part in value by some 1e-8 there (the
        // whole systems on a dense and on a sparse H did so before the
        // reduced ones).
        const double tolerance = (s.semidefinite ? 1e-8 : 1e-9) * (1 + std::fabs(value));
        if (s.whole) {
            qp_whole_systems(true);
            const Mm x = solve(c, H, f, A, lb, ub);
            qp_whole_systems(false);
            EXPECT_NEAR(value_of(c, x), value, tolerance) << "the whole systems";
        }
        {
            EXPECT_NEAR(value_of(c, solve(c, s.dense ? sparse(H) : full(H), f, isempty(A) ? A : sparse(A), lb, ub)),
                        value, tolerance)
                << "H and the rows sparse";
        }
        if (s.box) {
            const kkt_case rows{what, H, f, vertcat(isempty(A) ? zeros(0.0, double(n)) : A,
                                                    vertcat(-eye(Mm(double(n))), eye(Mm(double(n))))),
                                vertcat(isempty(b) ? zeros(0.0, 1.0) : b, vertcat(-lb, ub)), neq, Mm(), Mm()};
            EXPECT_NEAR(value_of(c, solve(rows, H, f, rows.A, Mm(), Mm())), value, tolerance) << "the bounds as rows";
        }
        const double scale = std::ldexp(1.0, 20);
        EXPECT_NEAR(value_of(c, solve(c, scale * H, scale * f, A, lb, ub)), value, tolerance)
            << "the objective times 2^20";
    }
}

// A sparse H past the order where the reduced systems are held dense: they
// are held sparse where the rows' entries keep them so. Tridiagonal H
// (convex, and the path Laplacian), sparse rows of three entries through a
// point inside (the first two equalities), in the box or with a free
// variable: the optimum's conditions on the problem as given, and the
// whole systems' optimum.
TEST(Qp, SparseReducedSystemsAgreeWithTheWholeStandardForm)
{
    normal_draws random(43);
    for (int n : {400, 1200})
        for (bool semidefinite : {false, true})
            for (bool box : {true, false}) {
                if (!box && semidefinite)
                    continue;  // (bounded below only with f in H's range)
                const Mm d = (semidefinite ? 2.0 : 2.1) * ones(Mm(double(n)), one_M);
                if (semidefinite) {
                    d(Mm(1.0)) = one_M;
                    d(Mm(double(n))) = one_M;
                }
                const Mm off = -ones(Mm(double(n - 1)), one_M);
                const Mm H = sparse(diag(d) + diag(off, one_M) + diag(off, -one_M));
                const Mm f = random(n, 1, 3.0), point = random(n, 1, 0.3);
                const int k = n / 20;
                Mm I(0, 0, 0, 3 * k, 1, qv_double), J(0, 0, 0, 3 * k, 1, qv_double);
                for (int i = 0; i < 3 * k; ++i) {
                    I.addr()[i] = i / 3 + 1;
                    J.addr()[i] = (i * 7919 + i / 3 * 104729) % n + 1;
                }
                const Mm A = sparse(I, J, random(3 * k, 1, 1.0), Mm(double(k)), Mm(double(n)));
                Mm b = A * point + abs(random(k, 1, 0.1));
                b(colon(1.0, 2.0)) = Mm(A(colon(1.0, 2.0), c_p)) * point;
                Mm lb = -ones(Mm(double(n)), one_M), ub = ones(Mm(double(n)), one_M);
                if (!box) {
                    lb(Mm(1.0)) = Mm(-INFINITY);
                    ub(Mm(1.0)) = Mm(INFINITY);
                }
                char what[80];
                std::snprintf(what, sizeof what, "n = %d, %s, %s", n, semidefinite ? "semidefinite" : "convex",
                              box ? "box" : "one free variable");
                const kkt_case c{what, H, f, A, b, 2, lb, ub, !semidefinite};
                expect_optimum(c, 1);
                if (n > 400)
                    continue;
                SCOPED_TRACE(what);
                auto value = [&] {
                    randM(TM("state"), Mm(0.0));
                    Mm x, lambda, how;
                    qp(H, f, A, b, lb, ub, Mm(), Mm(2.0), Mm(-1.0), i_o, x, lambda, how);
                    EXPECT_EQ(test::text_of(how), "ok");
                    return test::at(full(0.5 * dot_transpose(x) * H * x + dot_transpose(f) * x), 0);
                };
                const double reduced = value();
                qp_whole_systems(true);
                const double whole = value();
                qp_whole_systems(false);
                EXPECT_NEAR(reduced, whole, (semidefinite ? 1e-8 : 1e-9) * (1 + std::fabs(whole)));
            }
}

} // namespace

namespace {

// Near copies 1e-10 apart in angle whose feasible set between them is a
// sliver some 1e-10 wide, in a box: the interior point missed a row by
// 1e-8 of its terms, and the exact solve at a vertex let the binding row of
// least multiplier leave for the broken one, which swapped the two near
// copies in and out in turn where a bound had to leave, so the run ended
// with "no feasible solution". (A random draw: g x <= 0.1 and
// g2 x >= 0.1 + 7.5e-11 in [-1, 1]^4.)
TEST(Qp, FeasibleSliverBetweenNearCopies)
{
    const Mm H = test::real(4, 4,
                            {0.15762129885553763, -0.014857615837769593, -0.13459962869436537, 0.022901231608486183,
                             -0.014857615837769593, 0.59751703711312265, -0.19224001242944655, -0.30914602334730978,
                             -0.13459962869436537, -0.19224001242944655, 0.56066328212939198, 0.1699328016403559,
                             0.022901231608486183, -0.30914602334730978, 0.1699328016403559, 0.46380073426641455});
    const Mm f = column({-0.35798357723419083, 2.1029590878541948, -0.43304266862005025, 1.8335989985965693});
    const Mm A = test::real(2, 4,
                            {-1.0680097374903168, 1.0680097375431405, -0.76616237980135282, 0.76616237965367162,
                             1.0812789138265664, -1.0812789138891628, 0.29887136465925673, -0.29887136462260999});
    const Mm b = column({0.10000000000000001, -0.10000000007493703});
    expect_optimum({"the sliver", H, f, A, b, 0, -ones(Mm(4.0), one_M), ones(Mm(4.0), one_M)}, 3);
}

// Near copies that part by more than their angle allows: x1 + x2 + x3 <= b
// and (1 + e) x1 + (1 - e) x2 + x3 >= b + delta in the box [-1, 1]. The
// second row exceeds the first by at most s = e1 + e2 in the box (e1, e2
// the stored parts of 1 + e and 1 - e, exact), so a point meets both
// exactly when delta <= s; the same holds for the rows as equalities.
// With delta = 2 s the rows cannot be met by 1e-10 of their terms at
// e = 1e-10, yet the iterations ended near them and the run said "ok" with
// the rows missed by 1e-8, under a test that allowed 1e-6. With
// delta = s / 2 the answer is the optimum.
TEST(Qp, NearCopiesThatPartBeyondTheirAngle)
{
    const Mm H = test::real(3, 3, {1, 0, 0, 0, 2, 0, 0, 0, 1}), f = column({-1, 2, -3});
    const Mm box = column({-1, -1, -1}), top = column({1, 1, 1});
    for (double e : {1e-2, 1e-6, 1e-10})
        for (double part : {0.5, 2.0})
            for (int neq : {0, 2}) {
                const double e1 = (1 + e) - 1, e2 = 1 - (1 - e), delta = part * (e1 + e2), b = 0.5;
                const double sign = neq == 2 ? 1 : -1;
                const Mm A = test::real(2, 3, {1, sign * (1 + e), 1, sign * (1 - e), 1, sign});
                const Mm rhs = column({b, sign * (b + delta)});
                char what[80];
                std::snprintf(what, sizeof what, "e = %g, delta = %g s, %s", e, part,
                              neq ? "equalities" : "inequalities");
                if (part < 1) {
                    expect_optimum({what, H, f, A, rhs, neq, box, top}, 3);
                    continue;
                }
                SCOPED_TRACE(what);
                for (int state = 0; state < 3; ++state) {
                    randM(TM("state"), Mm(double(state)));
                    test::clear_printed();
                    Mm x, lambda, how;
                    qp(H, f, A, rhs, box, top, Mm(), Mm(double(neq)), i_o, x, lambda, how);
                    EXPECT_EQ(test::text_of(how), "infeasible") << test::values(x)[0];
                    EXPECT_EQ(test::printed(), "The system has no feasible solution.\n");
                    EXPECT_TRUE(std::isnan(test::at(x, 0)));
                }
            }
}

} // namespace

namespace {

// conls on tall matrices (the product C'C rounds to a matrix that is not
// exactly symmetric, and conls warned "Q not symmetric" about a Q its
// caller never gave), on rank-deficient ones (the optimum a whole set: the
// run ended with the gradient held to 1e-8 only) and on columns of very
// different scales, each with near copies among its rows, as inequalities
// and as equalities, in a box and without one.
TEST(Conls, TallRankDeficientAndScaledMatrices)
{
    normal_draws random(29);
    const int n = 5;
    for (const char* shape : {"tall", "rank-deficient", "a column 1e4 times the others"})
        for (double e : {1e-4, 1e-10})
            for (int neq : {0, 2})
                for (bool boxed : {false, true}) {
                    Mm C = random(2 * n, n, 1.0);
                    if (shape[0] == 'r')
                        C(c_p, Mm(double(n))) = Mm(C(c_p, Mm(1.0))) + Mm(C(c_p, Mm(2.0)));
                    if (shape[0] == 'a')
                        C(c_p, Mm(1.0)) = 1e4 * Mm(C(c_p, Mm(1.0)));
                    const Mm d = random(2 * n, 1, 3.0), g = random(1, n, 1.0);
                    const Mm A = vertcat(g, g + e * random(1, n, 1.0));
                    const Mm b = column({0.1, 0.1});
                    Mm H = dot_transpose(C) * C;
                    H = (H + dot_transpose(H)) / 2.0;
                    char what[100];
                    std::snprintf(what, sizeof what, "%s, rows %g apart, %d equalities%s", shape, e, neq,
                                  boxed ? ", in [-1, 1]" : "");
                    const Mm lb = boxed ? -ones(Mm(double(n)), one_M) : Mm();
                    const Mm ub = boxed ? ones(Mm(double(n)), one_M) : Mm();
                    expect_optimum({what, H, -(dot_transpose(C) * d), A, b, neq, lb, ub}, 3, C, d);
                }
}

} // namespace

namespace {

// The objective times any positive factor has the same minimiser. Given in
// units of 1e-6 or 1e-150 it met the iterations' absolute constants (a
// proximal weight of at least 1, progress measured against |f'x| + 1) and
// the run stopped at its start: "ok" with a bound's multiplier of -2e-3 in
// units of the gradient, an objective above the minimum, a point off the
// optimum of a positive semidefinite H in a box.
TEST(Qp, ObjectiveInAnyUnits)
{
    const Mm H = test::real(4, 4, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4});
    const Mm f = column({-4, -3, -2, -1});
    const Mm A = test::real(3, 4, {1, 1, 0, 1, -1, 1, 1, 1 + 1e-6, 0, 0, 0, 1}), b = column({2, 1, 2});
    const Mm semidefinite =
        test::real(5, 5, {1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const Mm g = column({1, -1, 2, -2, 0.5}), box = -ones(Mm(5.0), one_M), top = ones(Mm(5.0), one_M);
    const Mm rows = test::real(2, 5, {1, 1 + 1e-6, 2, 2, -1, -1, 0.5, 0.5, 1, 1});
    std::vector<kkt_case> cases;
    for (double scale : {1e-150, 1e-6, 1e6, 1e150}) {
        char units_text[40];
        std::snprintf(units_text, sizeof units_text, ", objective times %g", scale);
        const std::string units = units_text;
        for (int neq : {0, 1, 2})
            cases.push_back({"three rows, " + std::to_string(neq) + " equalities" + units, scale * H, scale * f, A, b,
                             neq, Mm(), Mm()});
        cases.push_back({"zero rows in H, in a box" + units, scale * semidefinite, scale * g, Mm(), Mm(), 0, box, top});
        cases.push_back({"zero rows in H, near copies" + units, scale * semidefinite, scale * g, rows,
                         column({0.1, 0.1}), 2, box, top});
    }
    for (const kkt_case& c : cases)
        expect_optimum(c, 3);
}

} // namespace

namespace {

// A row that is a bound plus 1e-10 times another bound (x1 + 1e-10 x2 <=
// 0.5 in the box [-0.5, 0.5]), with H positive semidefinite (A'A of a
// rank-deficient A, a random draw): at the optimum x1 = 0.5 and x2 = -0.5
// the row is slack by 5e-11, the interior point took it for binding, and
// the rank decision dropped the bound x1 <= 0.5 as dependent on the row
// and x2's bound; added back alone it was dropped again, and the run ended
// on the interior point with the gradient balanced to 1e-5.
TEST(Qp, RowThatIsABoundPlusATinyMultipleOfAnother)
{
    const Mm product =
        test::real(5, 5, {6.495433457999721, -0.34691164346145353, -1.0257203761371816, 1.662980264089964,
                          6.1485218145382676, -0.34691164346145353, 4.1187196920172431, -0.79806544989922334,
                          2.5251418674893129, 3.7718080485557888, -1.0257203761371816, -0.79806544989922334,
                          7.2241555333587861, 1.7140490252537559, -1.823785826036405, 1.662980264089964,
                          2.5251418674893129, 1.7140490252537559, 5.3004143486903388, 4.1881221315792772,
                          6.1485218145382667, 3.7718080485557897, -1.8237858260364053, 4.1881221315792772,
                          9.9203298630940555});
    const Mm H = (product + dot_transpose(product)) / 2.0;
    const Mm f = column({-9.2201130233642026, 5.0734825724465589, -0.0041363560661435983, 1.5469329169188555,
                         -4.1466304509176428});
    const Mm box = -0.5 * ones(Mm(5.0), one_M);
    expect_optimum({"x1 + 1e-10 x2 <= 0.5", H, f, test::real(1, 5, {1, 1e-10, 0, 0, 0}), Mm(0.5), 0, box, -box}, 3);
}

} // namespace

namespace {

// A row that depends on the equality rows (a multiple of one, a multiple
// of one plus another) takes one value on the set they define. Given as an
// equality with a right-hand side that does not follow, or as an
// inequality that this value breaks, it leaves no point. Whether the solve
// of such a set lands on a pivot of exactly 0 or on one of a few units of
// rounding depends on the multiple and on the BLAS kernels, and the phases
// split the variables, so their iterates ran out to 1e16 where every row
// looked met: 966 of the 1440 equality runs and 372 of the inequality runs
// were "ok" there (a1, a2, 2 a1 above only under AVX-512 kernels). A miss
// of 1e-9 of the row's terms is beyond rounding too. An inequality that
// holds with equality on the whole set (the same row and right-hand side)
// was "infeasible" for some draws: rounding put phase 1's bound 1e-16
// above 0. Where the row holds, the optimum is that of the independent
// rows alone (their KKT system solved).
TEST(Qp, RowThatDependsOnTheEqualityRows)
{
    normal_draws random(23);
    for (int n : {3, 8, 20})
        for (int independent : {1, 2, 3})
            for (double c : {1.0, 2.0, 3.0, 0.1, -1e-3})
                for (bool plus_second : {false, true})
                    for (bool as_inequality : {false, true})
                        for (double miss : {0.0, 1e-9, 1e-6, 1.0, -1e-9, -1e-6, -1.0}) {
                            // (Rows that fix the point leave qp its unique
                            // feasible point.)
                            if ((plus_second && independent < 2) || independent >= n || (!as_inequality && miss < 0))
                                continue;
                            SCOPED_TRACE(testing::Message()
                                         << n << " unknowns, " << independent << " rows, " << c << " a1"
                                         << (plus_second ? " + a2" : "") << (as_inequality ? " <= " : " = ")
                                         << "its value plus " << miss << " of its terms");
                            const Mm rows = random(independent, n, 1.0), point = random(n, 1, 1.0);
                            Mm copy = c * rows(Mm(1.0), c_p);
                            if (plus_second)
                                copy = copy + rows(Mm(2.0), c_p);
                            const Mm value = Mm(test::at(copy * point, 0) + miss * test::at(abs(copy) * abs(point), 0));
                            // An equality copy goes between the rows it depends on.
                            const int place = as_inequality ? independent + 1 : independent > 1 ? 2 : 1;
                            const Mm before = colon(1.0, double(place - 1)), after = colon(double(place), double(independent));
                            const Mm A = vertcat(vertcat(rows(before, c_p), copy), rows(after, c_p));
                            const Mm b = vertcat(vertcat(rows(before, c_p) * point, value), rows(after, c_p) * point);
                            const Mm M = random(n, n, 1.0);
                            const Mm P = M * dot_transpose(M) + eye(Mm(double(n)));
                            const Mm H = (P + dot_transpose(P)) / 2.0, f = random(n, 1, 1.0);
                            const Mm K = vertcat(horzcat(H, dot_transpose(rows)),
                                                 horzcat(rows, zeros(Mm(double(independent)), Mm(double(independent)))));
                            const Mm optimum = mldivide(K, vertcat(-f, rows * point));
                            const bool feasible = as_inequality ? miss >= 0 : miss == 0;
                            for (int state = 0; state < 2; ++state) {
                                randM(TM("state"), Mm(double(state)));
                                Mm x, lambda, how;
                                qp(H, f, A, b, Mm(), Mm(), Mm(), Mm(double(as_inequality ? independent : independent + 1)),
                                   Mm(-1.0), i_o, x, lambda, how);
                                if (!feasible) {
                                    EXPECT_EQ(test::text_of(how), "infeasible");
                                    continue;
                                }
                                ASSERT_EQ(test::text_of(how), "ok");
                                for (int j = 0; j < n; ++j)
                                    EXPECT_NEAR(test::at(x, j), test::at(optimum, j),
                                                1e-8 * (1 + std::fabs(test::at(optimum, j))));
                            }
                        }
}

} // namespace

namespace {

// More equality rows than unknowns, one of them a multiple of another with
// a right-hand side that does not follow: the check of the rows' angles
// took as many as the unknowns from the factor and failed on the rest
// ("rdivide: incompatible dimensions").
TEST(Qp, MoreDependentEqualityRowsThanUnknowns)
{
    const Mm H = eye(Mm(2.0)), f = column({0, 0});
    const Mm A = test::real(3, 2, {1, 0.5, 3, 2, -1, 6});
    for (double miss : {0.0, 1e-3, 1.0}) {
        SCOPED_TRACE(miss);
        Mm x, lambda, how;
        qp(H, f, A, column({1, 0.2, 3 + miss}), Mm(), Mm(), Mm(), Mm(3.0), Mm(-1.0), i_o, x, lambda, how);
        // The first two rows fix the point: no interior to start from.
        EXPECT_EQ(test::text_of(how), "infeasible");
        EXPECT_TRUE(std::isnan(test::at(x, 0)));
    }
}

// A lower and an upper limit on one expression, l <= g x <= u, given as
// g x <= u and -c g x <= -c l, with other rows beside them: where the
// limits cross (u below l by 1e-9 of the terms or more) no point is
// feasible, but the phases' iterates ran out along the split variables to
// 1e16, where both rows looked met, and 126 of these runs were "ok" with
// objectives near 1e34. Where they meet (u = l) or leave room, the answer
// meets every row and is the same under every state; A dense and sparse.
TEST(Qp, LimitsOnOneExpressionThatCross)
{
    normal_draws random(31);
    for (int n : {2, 5, 12})
        for (int others : {0, 2})
            for (double c : {1.0, 3.0, 0.1, 1e3})
                for (double room : {0.0, 1e-9, 1e-6, 1.0, -1e-9, -1e-6, -1.0})
                    for (bool sparse_rows : {false, true}) {
                        SCOPED_TRACE(testing::Message() << n << " unknowns, " << others << " other rows, -" << c
                                                        << " g, room " << room << (sparse_rows ? ", sparse" : ""));
                        const Mm point = random(n, 1, 0.5), g = random(1, n, 1.0);
                        const double value = test::at(g * point, 0), terms = test::at(abs(g) * abs(point), 0);
                        const double u = value + 0.5 * room * terms, l = value - 0.5 * room * terms;
                        Mm A = vertcat(g, -c * g), b = column({u, -c * l});
                        if (others > 0) {
                            const Mm more = random(others, n, 1.0);
                            A = vertcat(A, more);
                            b = vertcat(b, more * point + 1.0);
                        }
                        if (sparse_rows)
                            A = sparse(A);
                        const Mm M = random(n, n, 1.0);
                        const Mm P = M * dot_transpose(M) + eye(Mm(double(n)));
                        const Mm H = (P + dot_transpose(P)) / 2.0, f = random(n, 1, 3.0);
                        double first = NAN;
                        for (int state = 0; state < 2; ++state) {
                            randM(TM("state"), Mm(double(state)));
                            Mm x, lambda, how;
                            qp(H, f, A, b, Mm(), Mm(), Mm(), Mm(0.0), Mm(-1.0), i_o, x, lambda, how);
                            if (room < 0) {
                                EXPECT_EQ(test::text_of(how), "infeasible");
                                continue;
                            }
                            ASSERT_EQ(test::text_of(how), "ok");
                            const std::vector<double> excess = test::values(A * x - b),
                                                      size = test::values(abs(A) * abs(x) + abs(b));
                            for (std::size_t i = 0; i < excess.size(); ++i)
                                EXPECT_LE(excess[i], 1e-9 * size[i]) << "row " << i + 1;
                            const double objective = test::at(0.5 * dot_transpose(x) * H * x + dot_transpose(f) * x, 0);
                            if (state == 0)
                                first = objective;
                            else
                                EXPECT_NEAR(objective, first, 1e-8 * (1 + std::fabs(first)));
                        }
                    }
}

} // namespace

namespace {

// The optimum of a small problem with H positive definite by a plain
// model: every set of independent rows taken as binding in turn, its KKT
// system solved, and of the points that meet every row with multipliers
// >= 0 the one of least objective. Empty when none qualifies.
Mm optimum_by_binding_sets(const Mm& H, const Mm& f, const Mm& A, const Mm& b)
{
    const int n = H.rows(), m = A.rows();
    Mm best;
    double lowest = INFINITY;
    for (int set = 0; set < (1 << m); ++set) {
        std::vector<double> rows;
        for (int i = 0; i < m; ++i)
            if (set & (1 << i))
                rows.push_back(i + 1);
        const int k = static_cast<int>(rows.size());
        if (k > n)
            continue;
        Mm x, y;
        if (k == 0) {
            x = mldivide(H, -f);
        } else {
            const Mm index = matrix(k, 1, rows), Ab = A(index, c_p);
            if (test::at(rank(Ab), 0) < k)
                continue;
            const Mm K = vertcat(horzcat(H, dot_transpose(Ab)), horzcat(Ab, zeros(Mm(double(k)), Mm(double(k)))));
            const Mm S = mldivide(K, vertcat(-f, Mm(b(index))));
            x = S(colon(1.0, double(n)));
            y = S(colon(double(n + 1), double(n + k)));
        }
        const std::vector<double> excess = test::values(A * x - b), terms = test::values(abs(A) * abs(x) + abs(b));
        bool meets = true;
        for (int i = 0; i < m; ++i)
            meets = meets && excess[i] <= 1e-12 * terms[i];
        const double gradient = test::at(max(abs(H) * abs(x) + abs(f)), 0);
        for (int i = 0; i < k; ++i)
            meets = meets && test::at(y, i) >= -1e-12 * gradient;
        const double value = test::at(0.5 * dot_transpose(x) * H * x + dot_transpose(f) * x, 0);
        if (meets && value < lowest) {
            lowest = value;
            best = x;
        }
    }
    return best;
}

// Rows that depend on each other in threes and fours: g1 x <= u1,
// g2 x <= u2 (and g3 x <= u3) tight at a point, and their sum from below,
// -c (g1 + g2 [+ g3]) x <= -c l, beside a row with room. Where l lies
// above the sum of the u's by 1e-6 of the terms or more no point is
// feasible, yet the phases' iterates ran out along the rows' null space
// to 1e10 .. 1e16 without bounds, where the rounding of the rows' terms
// hid the miss, and 183 of 2520 such runs were "ok" there (objectives
// near 1e35); as many were in a box of 1e10 (the weights of the proof
// were scaled to the bounds). Where l meets the sum or lies below it,
// the answer meets the optimum's conditions under every state, and with
// H positive definite it is the plain model's optimum and the same under
// every state; the data in units of 1e-6, 1 and 1e6, and with H positive
// definite the same in a box of 2 and of 1e10 in those units. (Fewer unknowns
// than rows in the sum, or as many and rows that meet in one point or a
// sliver, leave qp its unique-point verdict.)
TEST(Qp, RowsThatDependInThreesAndFours)
{
    normal_draws random(41);
    for (int n : {2, 5, 12, 20})
        for (int g : {2, 3})
            for (double c : {1.0, 0.1, 1e3})
                for (double miss : {1.0, 1e-6, 0.0, -1e-6, -1.0})
                    for (double scale : {1e-6, 1.0, 1e6})
                        for (bool definite : {true, false}) {
                            SCOPED_TRACE(testing::Message()
                                         << n << " unknowns, " << g << " rows and -" << c << " times their sum >= "
                                         << "the sum of their limits plus " << miss << " of their terms, units of "
                                         << scale << (definite ? ", H definite" : ", H semidefinite"));
                            const Mm point = random(n, 1, 0.5 * scale), G = random(g, n, 1.0);
                            const Mm u = G * point, sum = ones(Mm(1.0), Mm(double(g))) * G;
                            const double limit =
                                test::at(ones(Mm(1.0), Mm(double(g))) * u, 0) + miss * test::at(abs(G) * abs(point), 0);
                            const Mm other = random(1, n, 1.0);
                            const Mm A = vertcat(vertcat(G, -c * sum), other);
                            const Mm b = vertcat(vertcat(u, Mm(-c * limit)), other * point + Mm(scale));
                            const Mm M = random(n, definite ? n : std::max(1, n / 2), 1.0);
                            const Mm P = M * dot_transpose(M) + (definite ? 1.0 : 0.0) * eye(Mm(double(n)));
                            const Mm H = (P + dot_transpose(P)) / 2.0;
                            const Mm f = definite ? random(n, 1, 3 * scale) : H * random(n, 1, scale);
                            const bool feasible = miss <= 0;
                            if (feasible && (n < g || (n == g && miss > -1)))
                                continue;
                            const Mm model = feasible && definite ? optimum_by_binding_sets(H, f, A, b) : Mm();
                            double first = NAN, first_boxed = NAN;
                            for (int state = 0; state < 3; ++state) {
                                SCOPED_TRACE(state);
                                randM(TM("state"), Mm(double(state)));
                                test::clear_printed();
                                Mm x, lambda, how;
                                qp(H, f, A, b, Mm(), Mm(), Mm(), Mm(0.0), i_o, x, lambda, how);
                                if (!feasible) {
                                    EXPECT_EQ(test::text_of(how), "infeasible") << "x(1) " << test::at(x, 0);
                                    EXPECT_EQ(test::printed(), "The system has no feasible solution.\n");
                                    EXPECT_TRUE(std::isnan(test::at(x, 0)));
                                    // Bounds of 1e10 leave the iterates room to run out as far.
                                    test::clear_printed();
                                    const Mm box = ones(Mm(double(n)), Mm(1.0)) * (1e10 * scale);
                                    qp(H, f, A, b, -box, box, Mm(), Mm(0.0), i_o, x, lambda, how);
                                    EXPECT_EQ(test::text_of(how), "infeasible") << "in a box, x(1) " << test::at(x, 0);
                                    EXPECT_EQ(test::printed(), "The system has no feasible solution.\n");
                                    continue;
                                }
                                EXPECT_EQ(test::text_of(how), "ok") << test::printed();
                                if (test::text_of(how) != "ok")
                                    continue;
                                expect_conditions(kkt_of(H, f, A, b, 0, Mm(), Mm(), x, full(lambda)));
                                const double value =
                                    test::at(0.5 * dot_transpose(x) * H * x + dot_transpose(f) * x, 0);
                                if (!definite)
                                    continue;
                                if (state == 0)
                                    first = value;
                                else
                                    EXPECT_NEAR(value, first, 1e-9 * (scale * scale + std::fabs(first)));
                                for (int j = 0; j < model.size(); ++j) {
                                    EXPECT_NEAR(test::at(x, j), test::at(model, j),
                                                1e-7 * (scale + std::fabs(test::at(model, j))))
                                        << j;
                                }
                                // In a box around the point, and in boxes of
                                // 1e4, 1e10 and 1e15 (in the data's units)
                                // that bind nowhere. Under one state and
                                // AVX-512 kernels the first step's correction
                                // ran off to 1e25 on the face of the rows, and
                                // the start came back "ok" 13 above the
                                // optimum; in the box of 1e10 a third of these
                                // problems were "no feasible solution" (phase
                                // 1 stalled, the bounds' slacks started at 1),
                                // and with no room between the rows in units
                                // of 1e6 the tight box was too.
                                for (const double width : {2.0, 1e4, 1e10, 1e15}) {
                                    SCOPED_TRACE(testing::Message() << "in a box of " << width);
                                    const bool wide = width > 2;
                                    const Mm box = ones(Mm(double(n)), Mm(1.0)) * (width * scale);
                                    test::clear_printed();
                                    qp(H, f, A, b, -box, box, Mm(), Mm(0.0), i_o, x, lambda, how);
                                    EXPECT_EQ(test::text_of(how), "ok") << test::printed();
                                    if (test::text_of(how) != "ok")
                                        continue;
                                    expect_conditions(kkt_of(H, f, A, b, 0, -box, box, x, full(lambda)));
                                    const double boxed =
                                        test::at(0.5 * dot_transpose(x) * H * x + dot_transpose(f) * x, 0);
                                    if (wide) {
                                        EXPECT_NEAR(boxed, value, 1e-9 * (scale * scale + std::fabs(value)));
                                        for (int j = 0; j < model.size(); ++j)
                                            EXPECT_NEAR(test::at(x, j), test::at(model, j),
                                                        1e-7 * (scale + std::fabs(test::at(model, j))))
                                                << j;
                                    } else if (state == 0) {
                                        first_boxed = boxed;
                                    } else {
                                        EXPECT_NEAR(boxed, first_boxed, 1e-9 * (scale * scale + std::fabs(first_boxed)));
                                    }
                                }
                            }
                        }
}

// The rows of that sweep in the box [-2, 2], on the face where the two
// rows and their sum all bind: under AVX-512 kernels and state 2 the
// correction of the first step (the system singular to rounding there)
// ran off to 1e12, then 1e25, the run took it for the end, and the start
// came back "ok" with an objective of 3.99 where the optimum is -9.66.
// Rows that miss in threes among a few hundred random sparse rows: g1 x
// <= b1 and g2 x <= b2 met exactly at a point, and (g1 + g2) x >= b1 + b2
// + miss, with H = I. With a miss of 1 the weights (1, 1, 1) prove that no
// point exists; nnls found them, but left weights at rounding on rows that
// take no part, and the proof failed on those: such problems came back
// "ok" with x near 1e15 and rows missed by 20, or "seems unbounded" (of a
// strictly convex objective). Their feasible twins (miss -1) keep their
// answers.
TEST(Qp, RowsThatMissInThreesAmongHundredsOfSparseRows)
{
    struct Case {
        int m, n;
        unsigned seed;
        double miss;
        bool box;
    };
    const std::vector<Case> cases = {
        {200, 150, 1, 1, false}, {200, 150, 2, 1, false}, {200, 150, 3, 1, false}, {200, 150, 4, 1, true},
        {200, 150, 5, 1, false}, {200, 150, 1, -1, false}, {200, 150, 4, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m) + "x" + std::to_string(c.n) + " seed " + std::to_string(c.seed) + " miss " +
                     std::to_string(c.miss) + (c.box ? " in a box" : ""));
        std::mt19937 gen(c.seed);
        auto uniform = [&] { return 2.0 * (gen() / 4294967296.0) - 1.0; };
        std::vector<std::vector<std::pair<int, double>>> rows(c.m);
        for (int i = 0; i < c.m; ++i) {
            const int k = 5 + static_cast<int>(gen() % 6);
            for (int t = 0; t < k; ++t)
                rows[i].push_back({static_cast<int>(gen() % c.n), uniform()});
        }
        rows[2].clear();
        for (int r : {0, 1})
            for (const auto& e : rows[r])
                rows[2].push_back({e.first, -e.second});
        std::vector<double> p(c.n), f(c.n), b(c.m), I, J, V;
        for (double& v : p)
            v = 0.5 * uniform();
        for (int i = 0; i < c.m; ++i) {
            double s = 0;
            for (const auto& e : rows[i]) {
                s += e.second * p[e.first];
                I.push_back(i + 1);
                J.push_back(e.first + 1);
                V.push_back(e.second);
            }
            b[i] = i < 2 ? s : s + std::fabs(uniform());
        }
        b[2] = -(b[0] + b[1] + c.miss);
        for (double& v : f)
            v = uniform();
        const Mm A = sparse(column(I), column(J), column(V), Mm(double(c.m)), Mm(double(c.n)));
        const Mm lb = c.box ? Mm(-10.0 * ones(double(c.n), 1.0)) : Mm(), ub = c.box ? Mm(10.0 * ones(double(c.n), 1.0)) : Mm();
        seed();
        Mm x, lambda, how;
        qp(speye(Mm(double(c.n))), column(f), A, column(b), lb, ub, nop_M, Mm(0.0), Mm(-1.0), i_o, x, lambda, how);
        if (c.miss > 0) {
            EXPECT_EQ(test::text_of(how), "infeasible");
            continue;
        }
        ASSERT_EQ(test::text_of(how), "ok");
        const std::vector<double> ax = test::values(full(A * x));
        for (int i = 0; i < c.m; ++i)
            EXPECT_LE(ax[i], b[i] + 1e-9 * (1 + std::fabs(b[i])));
    }
}

TEST(Qp, FirstStepOnAFaceOfRowsThatDependInThrees)
{
    const Mm box = ones(Mm(12.0), Mm(1.0)) * 2.0;
    expect_optimum({"rows on a face", matrix(12, 12, face_H), column(face_f), matrix(4, 12, face_A), column(face_b), 0,
                    -box, box},
                   3);
}

} // namespace

namespace {

// Where phase 2's point misses the rows and no move puts it back (near
// copies that face each other), a point that meets the rows is still
// known or found (the interior start, else lp's checked vertex on the
// rows), and the descent from it gives the answer: "ok" at a point that
// meets the optimum's conditions on the problem as given (a local minimum,
// with its warning, where H is indefinite), never "no feasible solution"
// for these problems, each of which holds the point it was drawn around.
TEST(Qp, FeasibleProblemsWherePhaseTwoMissesTheRows)
{
    for (const failed_phases_problem& p : failed_phases_problems) {
        SCOPED_TRACE(p.what);
        const Mm H = matrix(p.n, p.n, p.H), f = column(p.f), A = matrix(p.rows, p.n, p.A), b = column(p.b);
        const Mm box = ones(Mm(double(p.n)), one_M);
        const bool convex = test::at(min(eig(H)), 0) >= 0;
        for (int state = 0; state < 3; ++state) {
            SCOPED_TRACE(state);
            randM(TM("state"), Mm(double(state)));
            test::clear_printed();
            Mm x, lambda, how;
            qp(H, f, A, b, -box, box, Mm(), Mm(0.0), Mm(0.0), i_o, x, lambda, how);
            ASSERT_EQ(test::text_of(how), "ok") << test::printed();
            EXPECT_EQ(test::printed(), convex ? ""
                                              : "warning: qp: H is not positive semidefinite: x is a local minimum, "
                                                "not shown to be the global one\n\n");
            expect_conditions(kkt_of(H, f, A, b, 0, -box, box, x, full(lambda)));
        }
    }
}

} // namespace
namespace {

// Semidefinite objectives H = L L', L of n x r with r far below n: the
// optimum is a whole set along H's null space, and a dense and a sparse H
// of rank 5 in 100 unknowns ended 1e-2 apart in value ("ok" both), one
// of them 1e40 out along that set where a rounding of f's terms leaves
// H's range. Every answer must meet the conditions of the problem as
// given; the same problem given sparse, and in units of 2^k, must reach
// the same value; without rows or bounds the value is -z'Hz / 2 for
// f = H z.
TEST(Qp, SemidefiniteObjectivesMeetTheConditions)
{
    normal_draws random(53);
    struct shape {
        int n, r;
        int rows;  // 0 none, 1 inequalities, 2 with two equalities
        bool box;
    };
    std::vector<shape> shapes;
    for (int n : {2, 3, 10, 40, 100})
        for (int r : {1, n / 10, n / 2})
            for (int rows : {0, 1, 2})
                for (bool box : {false, true})
                    if (r >= 1 && r < n && (r == 1 || r > 1 + (r == n / 2 ? n / 10 : 0)))
                        shapes.push_back({n, r, rows, box});
    shapes.push_back({400, 5, 0, false});
    shapes.push_back({400, 20, 1, true});
    shapes.push_back({400, 40, 2, true});
    // Rank 1 in the smallest orders (the filter above keeps the larger
    // ranks only there).
    for (int n : {2, 3, 10})
        for (int rows : {0, 1, 2})
            for (bool box : {false, true})
                shapes.push_back({n, 1, rows, box});
    for (const shape& s : shapes) {
        const int n = s.n;
        const Mm L = random(n, s.r, 1.0);
        Mm H = L * dot_transpose(L);
        H = (H + dot_transpose(H)) / 2.0;
        const Mm z = random(n, 1, 1.0), point = random(n, 1, 0.3);
        // Without a box the objective is bounded below only with f in H's
        // range.
        const Mm f = s.box ? random(n, 1, 1.0) : Mm(H * z);
        Mm A, b;
        int neq = 0;
        rows_through(random, point, n, s.rows, A, b, neq);
        const Mm lb = s.box ? Mm(-ones(Mm(double(n)), one_M)) : Mm(), ub = s.box ? ones(Mm(double(n)), one_M) : Mm();
        char what[120];
        std::snprintf(what, sizeof what, "n = %d, rank %d, rows %d, %s", n, s.r, s.rows, s.box ? "box" : "free");
        SCOPED_TRACE(what);
        double first = NAN;
        for (bool sparse_form : {false, true})
            for (int k : {0, -40, 30}) {
                if (n == 400 && k != 0)
                    continue;
                SCOPED_TRACE(std::string(sparse_form ? "sparse" : "dense") + ", times 2^" + std::to_string(k));
                const double scale = std::ldexp(1.0, k);
                const Mm Hk = scale * H, fk = scale * f;
                randM(TM("state"), Mm(0.0));
                Mm x, lambda, how;
                qp(sparse_form ? sparse(Hk) : Hk, fk, sparse_form && !isempty(A) ? sparse(A) : A, b, lb, ub, Mm(),
                   Mm(double(neq)), Mm(-1.0), i_o, x, lambda, how);
                ASSERT_EQ(test::text_of(how), "ok");
                const kkt_measures m = kkt_of(Hk, fk, A, b, neq, lb, ub, x, full(lambda));
                expect_conditions(m);
                const double value = test::at(full(0.5 * dot_transpose(x) * H * x + dot_transpose(f) * x), 0);
                if (std::isnan(first)) {
                    first = value;
                    if (s.rows == 0 && !s.box) {
                        const double exact = -0.5 * test::at(dot_transpose(z) * H * z, 0);
                        EXPECT_NEAR(value, exact, 1e-9 * (1 + std::fabs(exact))) << "the value -z'Hz / 2";
                    }
                } else {
                    EXPECT_NEAR(value, first, 1e-8 * (1 + std::fabs(first))) << "the value of the dense form";
                }
            }
    }
}

} // namespace

namespace {

// A draw of the sweep's generator (seed 11: 400 variables, rank 20, 100
// rows through a point, the box [-1, 1]) where the exact solve on the
// binding rows took one row in and out 800 times, 75 s, before the descent
// answered. The answer must meet the conditions, dense and sparse alike.
TEST(Qp, SemidefiniteDrawWhoseBindingRowsGoRoundInACycle)
{
    normal_draws random(11);
    const int n = 400;
    const Mm L = random(n, 20, 1.0);
    Mm H = L * dot_transpose(L);
    H = (H + dot_transpose(H)) / 2.0;
    // (z is drawn, and left unused in a box, as the sweep draws it for
    // every problem: the draws after it are the sweep's.)
    const Mm z = random(n, 1, 1.0), point = random(n, 1, 0.3), f = random(n, 1, 1.0);
    Mm A, b;
    int neq = 0;
    rows_through(random, point, n, 1, A, b, neq);
    const Mm lb = -ones(Mm(double(n)), one_M), ub = ones(Mm(double(n)), one_M);
    double first = NAN;
    for (bool sparse_form : {false, true}) {
        SCOPED_TRACE(sparse_form ? "sparse" : "dense");
        randM(TM("state"), Mm(0.0));
        Mm x, lambda, how;
        qp(sparse_form ? sparse(H) : H, f, sparse_form ? sparse(A) : A, b, lb, ub, Mm(), Mm(double(neq)), Mm(-1.0),
           i_o, x, lambda, how);
        ASSERT_EQ(test::text_of(how), "ok");
        const kkt_measures m = kkt_of(H, f, A, b, neq, lb, ub, x, full(lambda));
        expect_conditions(m);
        const double value = test::at(full(0.5 * dot_transpose(x) * H * x + dot_transpose(f) * x), 0);
        if (std::isnan(first))
            first = value;
        else
            EXPECT_NEAR(value, first, 1e-8 * (1 + std::fabs(first)));
    }
}

// The same kind of objective against optima computed independently (an
// interior method polished by an exact solve on its binding rows, each
// checked by the conditions), kept as data: H = L L' of rank r, rows
// through a point inside, the box [-1, 1], f in H's range where there is
// no box; dense and sparse, in units of 2^k.
TEST(Qp, SemidefiniteObjectivesReachTheReferenceOptimum)
{
    for (const qp_semidefinite_case& c : qp_semidefinite_cases) {
        const int n = c.n, r = c.r;
        Mm L = zeros(double(n), double(r));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < r; ++j)
                L.addr()[i + j * n] = ((7 * i + 3 * j + i * j) % 11 - 5) / 4.0;
        Mm H = L * dot_transpose(L);
        H = (H + dot_transpose(H)) / 2.0;
        Mm f = zeros(double(n), 1.0), z = zeros(double(n), 1.0);
        for (int i = 0; i < n; ++i) {
            f.addr()[i] = ((5 * i + 2) % 9 - 4) / 2.0;
            z.addr()[i] = (3 * i) % 5 - 2;
        }
        if (!c.box)
            f = H * z;
        const int k = c.rows ? std::max(1, n / 3) : 0;
        Mm A, b;
        if (k > 0) {
            A = zeros(double(k), double(n));
            b = zeros(double(k), 1.0);
            for (int i = 0; i < k; ++i) {
                double terms = 0;
                for (int j = 0; j < n; ++j) {
                    const double v = (3 * i + 5 * j + 1) % 7 - 3;
                    A.addr()[i + j * k] = v;
                    terms += std::fabs(v);
                }
                b.addr()[i] = 0.0625 * terms + 0.25;
            }
        }
        const Mm lb = c.box ? Mm(-ones(Mm(double(n)), one_M)) : Mm(), ub = c.box ? ones(Mm(double(n)), one_M) : Mm();
        for (bool sparse_form : {false, true})
            for (int e : {0, 30, -30}) {
                SCOPED_TRACE(testing::Message() << "n " << n << ", rank " << r << (c.rows ? ", rows" : "")
                                                << (c.box ? ", box" : "") << (sparse_form ? ", sparse" : ", dense")
                                                << ", times 2^" << e);
                const double scale = std::ldexp(1.0, e);
                randM(TM("state"), Mm(0.0));
                Mm x, lambda, how;
                qp(sparse_form ? sparse(scale * H) : Mm(scale * H), scale * f, A, b, lb, ub, Mm(), Mm(0.0), Mm(-1.0),
                   i_o, x, lambda, how);
                ASSERT_EQ(test::text_of(how), "ok");
                const kkt_measures m = kkt_of(scale * H, scale * f, A, b, 0, lb, ub, x, full(lambda));
                expect_conditions(m);
                const double value = test::at(full(0.5 * dot_transpose(x) * H * x + dot_transpose(f) * x), 0);
                EXPECT_NEAR(value, c.value, 1e-9 * (1 + std::fabs(c.value)));
            }
    }
}

// Near copies of a row that face each other, a'x <= b and -(a + e)'x <=
// -b' with |e| from 1e-9 down to 1e-13 of |a|, both met at a point p in
// the box [-1, 1]: read as limits on one expression they cross by e'p,
// and such problems were called infeasible without a proof. Where the
// rows truly contradict (b' above b by more than e can make up in the
// box, and by more than their rounding), the verdict must stand, with its
// proof. Convex and indefinite H, other rows through p, the rows in other
// units by 2^k and in another order.
TEST(Qp, NearCopiesThatFaceEachOtherAcrossAPoint)
{
    normal_draws random(61);
    for (int n : {2, 5, 12})
        for (double gap : {1e-9, 1e-10, 1e-11, 1e-12, 1e-13})
            for (bool convex : {true, false})
                for (int k : {0, 40, -40})
                    for (bool contradict : {false, true})
                        for (int draw = 0; draw < 4; ++draw) {
                            SCOPED_TRACE(testing::Message()
                                         << n << " unknowns, e " << gap << (convex ? ", convex" : ", indefinite")
                                         << ", units 2^" << k << (contradict ? ", rows that contradict" : ", a point")
                                         << ", draw " << draw);
                            const Mm a = random(1, n, 1.0), e = gap * random(1, n, 1.0);
                            // p inside the box, on the side where e'p > 0:
                            // there the limits cross by e'p.
                            Mm p = random(n, 1, 0.3);
                            for (int j = 0; j < n; ++j)
                                p.addr()[j] = std::fmin(0.9, std::fabs(p.addr()[j])) * (e.addr()[j] >= 0 ? 1 : -1);
                            const Mm c = a + e;
                            const double b = test::at(a * p, 0);
                            // With b' above b by more than |e|_1, (a + e)'x >= b'
                            // gives a'x >= b' - e'x > b on the whole box: the
                            // two rows and the bounds weighted by |e| prove it.
                            const double e1 = test::at(sum(abs(e), Mm(2.0)), 0);
                            const double bp = contradict ? b + 4 * e1 + 1e-9 * (1 + std::fabs(b)) : test::at(c * p, 0);
                            const Mm more = random(2, n, 1.0);
                            Mm A = vertcat(vertcat(a, -c), more), rhs = vertcat(column({b, -bp}), Mm(more * p + 0.5));
                            // Another order and other units.
                            const Mm order = column({3, 1, 4, 2});
                            const Mm units = column({std::ldexp(1.0, k), std::ldexp(1.0, -k), 1, std::ldexp(1.0, k)});
                            A = diag(units) * Mm(A(order, c_p));
                            rhs = times(units, Mm(rhs(order)));
                            const Mm M = random(n, n, 1.0);
                            Mm H = convex ? Mm(M * dot_transpose(M) + eye(Mm(double(n)))) : Mm(M + dot_transpose(M));
                            H = (H + dot_transpose(H)) / 2.0;
                            const Mm f = random(n, 1, 1.0);
                            const Mm lb = -ones(Mm(double(n)), one_M), ub = ones(Mm(double(n)), one_M);
                            if (!contradict) {
                                // The point built meets every row to rounding.
                                const std::vector<double> excess = test::values(A * p - rhs),
                                                          size = test::values(abs(A) * abs(p) + abs(rhs));
                                for (std::size_t i = 0; i < excess.size(); ++i)
                                    ASSERT_LE(excess[i], 8 * std::ldexp(1.0, -52) * size[i]);
                            }
                            randM(TM("state"), Mm(0.0));
                            Mm x, lambda, how;
                            const std::string raised = test::error_of(
                                [&] { qp(H, f, A, rhs, lb, ub, Mm(), Mm(0.0), Mm(-1.0), i_o, x, lambda, how); });
                            if (contradict) {
                                EXPECT_EQ(raised, "");
                                EXPECT_EQ(test::text_of(how), "infeasible");
                                continue;
                            }
                            // Not convex, the descent among such rows may still
                            // fail, and says so.
                            if (!convex && !raised.empty()) {
                                EXPECT_EQ(raised, "qp: the iterations failed: neither a point that meets the rows "
                                                  "nor a proof that none does was found");
                                continue;
                            }
                            ASSERT_EQ(raised, "");
                            ASSERT_EQ(test::text_of(how), "ok");
                            const kkt_measures m = kkt_of(H, f, A, rhs, 0, lb, ub, x, full(lambda));
                            expect_conditions(m);
                        }
}

// H = [1 1 0; 1 1 0; 0 0 2] is flat along d = (1, -1, 0). Where f falls
// along d and the rows and bounds leave d open (A_eq d = 0, a'd <= 0 on
// the other rows, d_j >= 0 on a finite lower bound, <= 0 on a finite
// upper one; worked out below in integers), the problem is unbounded;
// each such problem is given again with d closed by one row or bound,
// where the optimum is kept as data (tools/reference/qp_rays.py). "The
// problem seems unbounded" was said on the proximal weight's growth alone,
// with no ray in hand. Each problem also in other units (objective x 2^k,
// rows x 2^j), rows in reverse order, H sparse, three random states.
TEST(Qp, RaysOfAFlatObjective)
{
    struct ray_case {
        const char* what;
        std::vector<double> f;
        std::vector<std::vector<double>> A;  // by rows
        std::vector<double> b;
        int neq;
        std::vector<double> lb, ub;
    };
    const double inf = INFINITY;
    const std::vector<ray_case> open = {
        {"free", {-1, 1, 1}, {}, {}, 0, {}, {}},
        {"one-sided bounds", {-1, 1, 1}, {}, {}, 0, {0, -inf, -1}, {inf, 3, inf}},
        {"rows that leave the ray open", {-1, 1, 1}, {{1, 1, 1}, {-1, 1, 0}, {0, 1, -1}}, {1, 2, 3}, 1, {}, {}},
        {"rows and bounds that leave the ray open", {-1, 1, 1}, {{0, 1, 1}, {-1, 0, 2}}, {4, 6}, 0, {-2, -inf, 0},
         {}},
        {"a face the ray runs along", {-1, 1, 1}, {{1, 1, 0}}, {3}, 0, {}, {}},
    };
    // In the order of qp_ray_closed_values.
    const std::vector<ray_case> closed = {
        {"a row across the ray", {-1, 1, 1}, {{1, 0, 0}}, {4}, 0, {}, {}},
        {"an upper bound across the ray", {-1, 1, 1}, {}, {}, 0, {0, -inf, -1}, {4, 3, inf}},
        {"rows, one across the ray", {-1, 1, 1}, {{1, 1, 1}, {-1, 1, 0}, {0, 1, -1}, {1, -1, 0}}, {1, 2, 3, 2}, 1, {},
         {}},
        {"rows and a lower bound across the ray", {-1, 1, 1}, {{0, 1, 1}, {-1, 0, 2}}, {4, 6}, 0, {-2, -5, 0}, {}},
        {"an equality across a face the ray runs along", {-1, 1, 1}, {{1, -1, 0}, {1, 1, 0}}, {1, 3}, 1, {}, {}},
        {"flat along the ray, not falling", {1, 1, 1}, {}, {}, 0, {}, {}},
        {"flat along the ray on a face, not falling", {2, 2, -1}, {{1, 1, 0}, {0, 0, -1}}, {3, 1}, 0, {}, {}},
    };
    const std::vector<double> H = {1, 1, 0, 1, 1, 0, 0, 0, 2}, d = {1, -1, 0};
    // The ray's own conditions, in exact integers: the table is what it says.
    auto opens = [&](const ray_case& c) {
        double slope = 0;
        for (int j = 0; j < 3; ++j)
            slope += c.f[j] * d[j];
        bool open_ray = slope < 0;
        for (std::size_t i = 0; i < c.A.size(); ++i) {
            const double rise = c.A[i][0] * d[0] + c.A[i][1] * d[1] + c.A[i][2] * d[2];
            open_ray = open_ray && (int(i) < c.neq ? rise == 0 : rise <= 0);
        }
        for (std::size_t j = 0; j < c.lb.size(); ++j)
            open_ray = open_ray && (std::isinf(c.lb[j]) || d[j] >= 0);
        for (std::size_t j = 0; j < c.ub.size(); ++j)
            open_ray = open_ray && (std::isinf(c.ub[j]) || d[j] <= 0);
        return open_ray;
    };
    for (bool is_open : {true, false}) {
        const std::vector<ray_case>& cases = is_open ? open : closed;
        for (std::size_t ci = 0; ci < cases.size(); ++ci) {
            const ray_case& c = cases[ci];
            SCOPED_TRACE(c.what);
            ASSERT_EQ(opens(c), is_open);
            const int m = static_cast<int>(c.A.size());
            for (const auto& [k, j] : std::vector<std::pair<int, int>>{{0, 0}, {-30, 20}, {40, -12}})
                for (bool reversed : {false, true})
                    for (bool sparse_h : {false, true})
                        for (int state = 0; state < 3; ++state) {
                            SCOPED_TRACE(testing::Message() << "objective x 2^" << k << ", rows x 2^" << j
                                                            << (reversed ? ", rows reversed" : "")
                                                            << (sparse_h ? ", H sparse" : "") << ", state " << state);
                            // Rows in reverse order keep the equalities first.
                            std::vector<int> order;
                            for (int i = 0; i < m; ++i)
                                order.push_back(i);
                            if (reversed)
                                std::reverse(order.begin() + c.neq, order.end());
                            Mm A = m > 0 ? zeros(double(m), 3.0) : Mm(), b = m > 0 ? zeros(double(m), 1.0) : Mm();
                            for (int i = 0; i < m; ++i) {
                                for (int col = 0; col < 3; ++col)
                                    A.addr()[i + col * m] = std::ldexp(c.A[order[i]][col], j);
                                b.addr()[i] = std::ldexp(c.b[order[i]], j);
                            }
                            std::vector<double> Hk(H), fk(c.f);
                            for (double& v : Hk)
                                v = std::ldexp(v, k);
                            for (double& v : fk)
                                v = std::ldexp(v, k);
                            const Mm Hm = matrix(3, 3, Hk);
                            randM(TM("state"), Mm(double(state)));
                            test::clear_printed();
                            Mm x, lambda, how;
                            const std::string error = test::error_of([&] {
                                qp(sparse_h ? sparse(Hm) : Hm, column(fk), A, b, column(c.lb), column(c.ub), Mm(),
                                   Mm(double(c.neq)), Mm(0.0), i_o, x, lambda, how);
                            });
                            EXPECT_EQ(error, "");
                            if (!error.empty())
                                continue;
                            if (is_open) {
                                EXPECT_EQ(test::text_of(how), "unbounded");
                                EXPECT_TRUE(test::printed() == "The problem is unbounded.\n" ||
                                            test::printed() == "The problem seems unbounded.\n")
                                    << test::printed();
                                for (double v : test::values(x))
                                    EXPECT_TRUE(std::isnan(v));
                                continue;
                            }
                            ASSERT_EQ(test::text_of(how), "ok") << test::printed();
                            const double value =
                                test::at(full(0.5 * dot_transpose(x) * matrix(3, 3, H) * x + dot_transpose(column(c.f)) * x), 0);
                            EXPECT_NEAR(value, qp_ray_closed_values[ci], 1e-9 * (1 + std::fabs(qp_ray_closed_values[ci])));
                            const kkt_measures km =
                                kkt_of(Hm, column(fk), A, b, c.neq, column(c.lb), column(c.ub), x, full(lambda));
                            expect_conditions(km);
                        }
        }
    }
}

// The same in larger orders, built in integers so that every condition is
// exact: H = L L' with the n - 1 columns of L orthogonal to d (H d = 0, and
// only along d), f = H z - d (f'd = -d'd), an equality row and n/2 rows
// through a point p turned to leave d open (a'd <= 0), bounds on a third
// of the variables on the side d leaves. Unbounded as built; with the row
// d'x <= d'p + 3 added, bounded, where the answer must meet the optimum's
// conditions (which for a convex objective make it the optimum) and give
// the same value dense and sparse, under other random states.
//
// Also with L's columns drawn from a pattern of residues that leaves it of
// rank n/2: H is then flat along n/2 directions, d and others along which
// f does not fall. The descent took steps of 1e-8 there (the shift of its
// factor over rounding of the gradient along the flat directions) until
// its rounds ran out, and the answer stood 6e-7 short of the conditions.
// (Order 20 of this kind still ends in an error: README.)
TEST(Qp, RaysOfFlatObjectivesInLargerOrders)
{
    struct order {
        int n;
        bool wide;  // H flat along n/2 directions
    };
    for (const order& o : std::vector<order>{{6, false}, {20, false}, {40, false}, {6, true}, {40, true}}) {
        const int n = o.n;
        std::vector<double> d(n), p(n), z(n);
        double dd = 0;
        for (int j = 0; j < n; ++j) {
            d[j] = (j * 5 + 3) % 5 - 2;
            if (d[j] == 0)
                d[j] = 1;
            p[j] = (j * 3) % 5 - 2;
            z[j] = (j * 7 + 1) % 3 - 1;
            dd += d[j] * d[j];
        }
        // Integers in -3..3 from a multiplicative hash (patterns of
        // residues gave L of rank n/2, and a null space of H wider than d).
        auto hashed = [&o](int i, int j, int salt) {
            if (o.wide)
                return double((i * 7 + j * 13 + salt * 29 + (i * j) % 11) % 7 - 3);
            const std::uint64_t key = static_cast<std::uint64_t>(i * 131 + j * 71 + salt * 29 + 1);
            return double(static_cast<int>(((key * 2654435761ull) % 4294967296ull >> 9) % 7) - 3);
        };
        // Each column v of L made orthogonal to d: v d'd - d (d'v).
        auto orthogonal = [&](std::vector<double> v) {
            double dv = 0;
            for (int j = 0; j < n; ++j)
                dv += d[j] * v[j];
            for (int j = 0; j < n; ++j)
                v[j] = v[j] * dd - d[j] * dv;
            return v;
        };
        Mm L = zeros(double(n), double(n - 1));
        for (int c = 0; c < n - 1; ++c) {
            std::vector<double> v(n);
            for (int j = 0; j < n; ++j)
                v[j] = hashed(j, c, 1);
            v = orthogonal(v);
            for (int j = 0; j < n; ++j)
                L.addr()[j + c * n] = v[j];
        }
        const Mm H = L * dot_transpose(L);
        const Mm f = H * column(z) - column(d);
        const int rows = 1 + n / 2;
        Mm A = zeros(double(rows), double(n)), b = zeros(double(rows), 1.0);
        for (int i = 0; i < rows; ++i) {
            std::vector<double> a(n);
            double ad = 0, ap = 0;
            for (int j = 0; j < n; ++j) {
                a[j] = hashed(i, j, 2);
                ad += a[j] * d[j];
            }
            if (i == 0)
                a = orthogonal(a);
            else if (ad > 0)
                for (double& v : a)
                    v = -v;
            for (int j = 0; j < n; ++j) {
                A.addr()[i + j * rows] = a[j];
                ap += a[j] * p[j];
            }
            b.addr()[i] = ap + (i == 0 ? 0 : 1);
        }
        Mm lb = -INFINITY * ones(double(n), 1.0), ub = INFINITY * ones(double(n), 1.0);
        for (int j = 0; j < n; j += 3) {
            if (d[j] > 0)
                lb.addr()[j] = p[j] - 2;
            else
                ub.addr()[j] = p[j] + 2;
        }
        Mm closing = zeros(1.0, double(n));
        double dp = 0;
        for (int j = 0; j < n; ++j) {
            closing.addr()[j] = d[j];
            dp += d[j] * p[j];
        }
        const Mm A_closed = vertcat(A, closing), b_closed = vertcat(b, Mm(dp + 3));
        for (bool is_open : {true, false}) {
            double first = NAN;
            for (bool sparse_form : {false, true})
                for (int k : {0, -20, 30})
                    for (int state = 0; state < 2; ++state) {
                        SCOPED_TRACE(testing::Message() << "n " << n << (o.wide ? ", H of rank n/2" : "")
                                                        << (is_open ? ", open" : ", closed")
                                                        << (sparse_form ? ", sparse" : ", dense") << ", objective x 2^"
                                                        << k << ", state " << state);
                        const double scale = std::ldexp(1.0, k);
                        const Mm Hk = scale * H, fk = scale * f;
                        const Mm& Ar = is_open ? A : A_closed;
                        const Mm& br = is_open ? b : b_closed;
                        randM(TM("state"), Mm(double(state)));
                        Mm x, lambda, how;
                        const std::string error = test::error_of([&] {
                            qp(sparse_form ? sparse(Hk) : Hk, fk, sparse_form ? sparse(Ar) : Ar, br, lb, ub, Mm(),
                               Mm(1.0), Mm(-1.0), i_o, x, lambda, how);
                        });
                        EXPECT_EQ(error, "");
                        if (!error.empty())
                            continue;
                        if (is_open) {
                            EXPECT_EQ(test::text_of(how), "unbounded");
                            continue;
                        }
                        ASSERT_EQ(test::text_of(how), "ok");
                        const kkt_measures km = kkt_of(Hk, fk, Ar, br, 1, lb, ub, x, full(lambda));
                        expect_conditions(km);
                        const double value = test::at(full(0.5 * dot_transpose(x) * H * x + dot_transpose(f) * x), 0);
                        if (std::isnan(first))
                            first = value;
                        else
                            EXPECT_NEAR(value, first, 1e-9 * (1 + std::fabs(first)));
                    }
        }
    }
}

} // namespace
