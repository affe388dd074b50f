// qp on objectives that are not convex on the feasible set: a ray the rows
// allow, along which the objective falls without bound, is "unbounded";
// where the rows bound the problem the answer is a local minimum (the
// conditions of first and second order), with a warning that no more is
// shown. Convex objectives keep their answers and give no warning.
#include "test_support.hpp"
#include "optim/qp_descent.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using dense = std::vector<double>;  // column-major

Mm matrix(int m, int n, const dense& v)
{
    Mm a(0, 0, 0, m, n, qv_double);
    std::copy(v.begin(), v.end(), a.addr());
    return a;
}
Mm column(const dense& v) { return v.empty() ? Mm() : matrix(static_cast<int>(v.size()), 1, v); }

// A problem min 0.5 x'Hx + f'x, A x <= b (the first neq rows equalities),
// lb <= x <= ub, held as plain numbers: the checks below are worked out on
// them in plain loops, apart from the library.
struct problem {
    std::string what;
    int n = 0;
    dense H, f, A, b;  // A: rows x n, column-major
    int neq = 0;
    dense lb, ub;
    int rows() const { return n == 0 ? 0 : static_cast<int>(A.size()) / n; }
};

// The same problem with the objective times 2^k and every row of A x <= b
// times 2^j: its minimisers and rays are the same.
problem scaled(problem p, int k, int j)
{
    for (double& v : p.H)
        v = std::ldexp(v, k);
    for (double& v : p.f)
        v = std::ldexp(v, k);
    for (double& v : p.A)
        v = std::ldexp(v, j);
    for (double& v : p.b)
        v = std::ldexp(v, j);
    p.what += ", objective x 2^" + std::to_string(k) + ", rows x 2^" + std::to_string(j);
    return p;
}

struct answer {
    std::string how, printed;
    dense x, lambda;
};

// qp's answer from the random state `state`, H given sparse or full (a
// sparse H gives sparse multipliers).
answer solve(const problem& p, int verbosity = 0, int state = 0, bool sparse_h = false)
{
    randM(TM("state"), Mm(double(state)));
    test::clear_printed();
    Mm x, lambda, how;
    const Mm H = matrix(p.n, p.n, p.H);
    qp(sparse_h ? sparse(H) : H, column(p.f), p.rows() > 0 ? matrix(p.rows(), p.n, p.A) : Mm(), column(p.b),
       column(p.lb), column(p.ub), Mm(), Mm(double(p.neq)), Mm(double(verbosity)), i_o, x, lambda, how);
    answer a{test::text_of(how), test::printed(), test::values(x), {}};
    if (!isempty(lambda)) {
        EXPECT_EQ(issparse(lambda) != 0, sparse_h);
        a.lambda = test::values(full(lambda));
    }
    return a;
}

// All rows, bounds included, as G x <= h in the order of qp's multipliers.
void all_rows(const problem& p, std::vector<dense>& G, dense& h)
{
    for (int i = 0; i < p.rows(); ++i) {
        dense g(p.n);
        for (int j = 0; j < p.n; ++j)
            g[j] = p.A[i + static_cast<std::size_t>(j) * p.rows()];
        G.push_back(g);
        h.push_back(p.b[i]);
    }
    for (std::size_t j = 0; j < p.lb.size(); ++j) {
        dense g(p.n, 0.0);
        g[j] = -1;
        G.push_back(g);
        h.push_back(-p.lb[j]);
    }
    for (std::size_t j = 0; j < p.ub.size(); ++j) {
        dense g(p.n, 0.0);
        g[j] = 1;
        G.push_back(g);
        h.push_back(p.ub[j]);
    }
}

double dot(const dense& a, const dense& b)
{
    double s = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        s += a[i] * b[i];
    return s;
}

dense times_h(const problem& p, const dense& x)
{
    dense y(p.n, 0.0);
    for (int j = 0; j < p.n; ++j)
        for (int i = 0; i < p.n; ++i)
            y[i] += p.H[i + static_cast<std::size_t>(j) * p.n] * x[j];
    return y;
}

// Whether the symmetric matrix M (n x n) plus shift I has a Cholesky factor.
bool positive_definite(dense M, int n, double shift)
{
    for (int i = 0; i < n; ++i)
        M[i + static_cast<std::size_t>(i) * n] += shift;
    for (int j = 0; j < n; ++j) {
        double d = M[j + static_cast<std::size_t>(j) * n];
        for (int k = 0; k < j; ++k)
            d -= M[j + static_cast<std::size_t>(k) * n] * M[j + static_cast<std::size_t>(k) * n];
        if (!(d > 0))
            return false;
        d = std::sqrt(d);
        M[j + static_cast<std::size_t>(j) * n] = d;
        for (int i = j + 1; i < n; ++i) {
            double s = M[i + static_cast<std::size_t>(j) * n];
            for (int k = 0; k < j; ++k)
                s -= M[i + static_cast<std::size_t>(k) * n] * M[j + static_cast<std::size_t>(k) * n];
            M[i + static_cast<std::size_t>(j) * n] = s / d;
        }
    }
    return true;
}

// The conditions of a local minimum at qp's answer, each relative to the
// size of its terms: every row kept, the gradient balanced by the
// multipliers, no multiplier of a <= row negative or nonzero on a slack
// row; and (second order) H positive semidefinite on the null space of
// the rows that hold at x, to 1e-8 of H's size, which a saddle or a
// maximum is not.
void expect_local_minimum(const problem& p, const answer& a)
{
    ASSERT_EQ(a.how, "ok");
    ASSERT_EQ(a.x.size(), std::size_t(p.n));
    std::vector<dense> G;
    dense h;
    all_rows(p, G, h);
    ASSERT_EQ(a.lambda.size(), G.size());
    dense gradient = times_h(p, a.x), size(p.n, 0.0);
    double h_size = 0;
    for (int i = 0; i < p.n; ++i) {
        gradient[i] += p.f[i];
        for (int j = 0; j < p.n; ++j) {
            size[i] += std::fabs(p.H[i + static_cast<std::size_t>(j) * p.n] * a.x[j]);
            h_size = std::fmax(h_size, std::fabs(p.H[i + static_cast<std::size_t>(j) * p.n]));
        }
        size[i] += std::fabs(p.f[i]);
    }
    double largest_gradient = 0;
    for (double v : size)
        largest_gradient = std::fmax(largest_gradient, v);
    std::vector<dense> holding;
    for (std::size_t r = 0; r < G.size(); ++r) {
        if (std::isinf(h[r])) {  // an infinite bound makes no row
            EXPECT_EQ(a.lambda[r], 0) << "row " << r;
            continue;
        }
        double terms = std::fabs(h[r]), row_size = 0;
        for (int j = 0; j < p.n; ++j) {
            terms += std::fabs(G[r][j] * a.x[j]);
            row_size = std::fmax(row_size, std::fabs(G[r][j]));
        }
        const double miss = (dot(G[r], a.x) - h[r]) / (terms + 1e-300);
        const bool equality = static_cast<int>(r) < p.neq;
        EXPECT_LE(equality ? std::fabs(miss) : miss, 1e-10) << "row " << r;
        const double weight = a.lambda[r] * row_size / largest_gradient;
        if (!equality) {
            EXPECT_GE(weight, -1e-9) << "multiplier of row " << r;
            EXPECT_LE(std::fmin(std::fabs(weight), std::fabs(miss)), 1e-9) << "row " << r << " slack and weighed";
        }
        if (equality || miss > -1e-9)
            holding.push_back(G[r]);
        for (int j = 0; j < p.n; ++j) {
            gradient[j] += G[r][j] * a.lambda[r];
            size[j] += std::fabs(G[r][j] * a.lambda[r]);
        }
    }
    // A component whose own terms are 0 may hold rounding of the others'.
    double largest_size = 0;
    for (double v : size)
        largest_size = std::fmax(largest_size, v);
    for (int j = 0; j < p.n; ++j)
        EXPECT_LE(std::fabs(gradient[j]), 1e-9 * size[j] + 1e-14 * largest_size) << "gradient " << j;
    // Where only bounds hold, that null space is the free variables' and
    // P H P is H on them.
    bool bounds_only = true;
    for (const dense& g : holding)
        bounds_only = bounds_only && std::count_if(g.begin(), g.end(), [](double v) { return v != 0; }) <= 1;
    if (bounds_only) {
        std::vector<int> free;
        for (int j = 0; j < p.n; ++j) {
            bool held = false;
            for (const dense& g : holding)
                held = held || g[j] != 0;
            if (!held)
                free.push_back(j);
        }
        const int nf = static_cast<int>(free.size());
        dense Hf(static_cast<std::size_t>(nf) * nf);
        for (int b = 0; b < nf; ++b)
            for (int a = 0; a < nf; ++a)
                Hf[a + static_cast<std::size_t>(b) * nf] = p.H[free[a] + static_cast<std::size_t>(free[b]) * p.n];
        EXPECT_TRUE(positive_definite(Hf, nf, 1e-8 * p.n * h_size + 1e-300))
            << "H curves down on the free variables: a saddle or a maximum";
        return;
    }
    // An orthonormal basis of the rows that hold (Gram-Schmidt twice over),
    // and P H P with P the projector on their null space.
    std::vector<dense> basis;
    for (dense g : holding) {
        const double length = std::sqrt(dot(g, g));
        for (int pass = 0; pass < 2; ++pass)
            for (const dense& q : basis) {
                const double c = dot(g, q);
                for (int j = 0; j < p.n; ++j)
                    g[j] -= c * q[j];
            }
        const double rest = std::sqrt(dot(g, g));
        if (rest > 1e-8 * length) {
            for (double& v : g)
                v /= rest;
            basis.push_back(g);
        }
    }
    dense P(static_cast<std::size_t>(p.n) * p.n, 0.0);
    for (int i = 0; i < p.n; ++i) {
        P[i + static_cast<std::size_t>(i) * p.n] = 1;
        for (const dense& q : basis)
            for (int j = 0; j < p.n; ++j)
                P[i + static_cast<std::size_t>(j) * p.n] -= q[i] * q[j];
    }
    dense PH(P.size(), 0.0), PHP(P.size(), 0.0);
    for (int i = 0; i < p.n; ++i)
        for (int j = 0; j < p.n; ++j)
            for (int k = 0; k < p.n; ++k)
                PH[i + static_cast<std::size_t>(j) * p.n] +=
                    P[i + static_cast<std::size_t>(k) * p.n] * p.H[k + static_cast<std::size_t>(j) * p.n];
    for (int i = 0; i < p.n; ++i)
        for (int j = 0; j < p.n; ++j)
            for (int k = 0; k < p.n; ++k)
                PHP[i + static_cast<std::size_t>(j) * p.n] +=
                    PH[i + static_cast<std::size_t>(k) * p.n] * P[k + static_cast<std::size_t>(j) * p.n];
    EXPECT_TRUE(positive_definite(PHP, p.n, 1e-8 * p.n * h_size + 1e-300))
        << "H curves down on the rows that hold: a saddle or a maximum";
}

// A reflection R = I - 2 u u'/u'u of a random u, and H = R diag(d) R: the
// eigenvectors of H are R's columns, known without an eigensolver.
struct reflection {
    int n;
    dense R;
    dense column_of(int j) const { return dense(R.begin() + static_cast<std::ptrdiff_t>(j) * n, R.begin() + static_cast<std::ptrdiff_t>(j + 1) * n); }
};

reflection random_reflection(int n, std::mt19937& gen)
{
    std::normal_distribution<double> normal;
    dense u(n);
    for (double& v : u)
        v = normal(gen);
    const double uu = dot(u, u);
    reflection r{n, dense(static_cast<std::size_t>(n) * n)};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            r.R[i + static_cast<std::size_t>(j) * n] = (i == j ? 1.0 : 0.0) - 2 * u[i] * u[j] / uu;
    return r;
}

dense with_eigenvalues(const reflection& r, const dense& d)
{
    const int n = r.n;
    dense H(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = 0;
            for (int k = 0; k < n; ++k)
                s += r.R[i + static_cast<std::size_t>(k) * n] * d[k] * r.R[j + static_cast<std::size_t>(k) * n];
            H[i + static_cast<std::size_t>(j) * n] = H[j + static_cast<std::size_t>(i) * n] = s;
        }
    return H;
}

// Eigenvalues of sizes 0.5 .. 2, negative where `negative` says.
dense eigenvalues(int n, int negatives, std::mt19937& gen)
{
    std::uniform_real_distribution<double> size(0.5, 2);
    dense d(n);
    for (int i = 0; i < n; ++i)
        d[i] = (i < negatives ? -1 : 1) * size(gen);
    return d;
}

// Rows a x <= b with b > 0 (x = 0 meets them) and a v = -0.5 for the unit
// vector v, which they then allow as a ray from any point that meets them;
// as equalities (b = 0), with a v = 0.
void rows_along(const dense& v, int rows, bool equalities, std::mt19937& gen, dense& A, dense& b)
{
    const int n = static_cast<int>(v.size());
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> right(1, 3);
    A.assign(static_cast<std::size_t>(rows) * n, 0.0);
    b.assign(rows, 0.0);
    for (int i = 0; i < rows; ++i) {
        dense a(n);
        for (double& e : a)
            e = normal(gen);
        const double along = dot(a, v) + (equalities ? 0.0 : 0.5);
        for (int j = 0; j < n; ++j)
            A[i + static_cast<std::size_t>(j) * rows] = a[j] - along * v[j];
        b[i] = equalities ? 0.0 : right(gen);
    }
}

// Rows a x <= b with b > 0 in random directions.
void random_rows(int n, int rows, std::mt19937& gen, dense& A, dense& b)
{
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> right(0.2, 2);
    A.resize(static_cast<std::size_t>(rows) * n);
    for (double& e : A)
        e = normal(gen);
    b.resize(rows);
    for (double& e : b)
        e = right(gen);
}

dense random_vector(int n, std::mt19937& gen)
{
    std::normal_distribution<double> normal;
    dense f(n);
    for (double& e : f)
        e = normal(gen);
    return f;
}

// Problems that fall without bound along a ray their rows allow, each by
// its construction: negative curvature along a direction no row limits,
// or a flat direction along which the objective falls.
std::vector<problem> unbounded_problems()
{
    std::vector<problem> out;
    // The reported one: x = (0, -t) meets x1 + x2 <= 1 with objective -t^2/2.
    out.push_back({"diag([1 -1]), x1 + x2 <= 1", 2, {1, 0, 0, -1}, {0, 0}, {1, 1}, {1}, 0, {}, {}});
    out.push_back({"-eye(2), x1 + x2 <= 1", 2, {-1, 0, 0, -1}, {0, 0}, {1, 1}, {1}, 0, {}, {}});
    out.push_back({"diag([1 -1]), free", 2, {1, 0, 0, -1}, {0.5, -0.25}, {}, {}, 0, {}, {}});
    out.push_back({"-eye(2), x >= 0", 2, {-1, 0, 0, -1}, {0, 0}, {}, {}, 0, {0, 0}, {}});
    out.push_back({"-1, x >= 0, f = 0", 1, {-1}, {0}, {}, {}, 0, {0}, {}});
    out.push_back({"-1, x >= 0, f = 1 (a local minimum at 0 beside the ray)", 1, {-1}, {1}, {}, {}, 0, {0}, {}});
    // Curvature 0 on the cone d1 <= -|d2| the rows allow, and along
    // d = (-1, 1) from (1, 0) the objective is 0.5 - t.
    out.push_back({"diag([1 -1]), x1 + x2 <= 1, x1 - x2 <= 1: a flat ray", 2, {1, 0, 0, -1}, {0, 0}, {1, 1, 1, -1},
                   {1, 1}, 0, {}, {}});
    // On x1 + x2 + x3 = 1, along (0, 1, -1) the curvature is -2.
    out.push_back({"diag([1 -1 -1]), x1 + x2 + x3 = 1", 3, {1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 0, 0}, {1, 1, 1}, {1}, 1,
                   {}, {}});
    // x2 <= 1 blocks x2 growing, not x2 falling.
    out.push_back({"diag([1 -1]), x2 <= 1 as a bound", 2, {1, 0, 0, -1}, {0, 0}, {}, {}, 0, {}, {INFINITY, 1}});
    std::mt19937 gen(94);
    for (int n = 2; n <= 30; n += (n < 6 ? 1 : 7)) {
        const std::string order = "order " + std::to_string(n);
        const reflection r = random_reflection(n, gen);
        const int negatives = 1 + n / 3;
        const dense H = with_eigenvalues(r, eigenvalues(n, negatives, gen));
        out.push_back({order + ", indefinite, free", n, H, random_vector(n, gen), {}, {}, 0, {}, {}});
        out.push_back({order + ", negative definite, free", n, with_eigenvalues(r, eigenvalues(n, n, gen)),
                       random_vector(n, gen), {}, {}, 0, {}, {}});
        problem rows{order + ", indefinite, rows that allow the ray", n, H, random_vector(n, gen), {}, {}, 0, {}, {}};
        rows_along(r.column_of(0), 2 * n, false, gen, rows.A, rows.b);
        out.push_back(rows);
        problem equal{order + ", indefinite, equality rows that keep the ray", n, H, random_vector(n, gen), {}, {}, 0,
                      {}, {}};
        rows_along(r.column_of(0), std::max(1, n / 2), true, gen, equal.A, equal.b);
        equal.neq = std::max(1, n / 2);
        out.push_back(equal);
    }
    return out;
}

TEST(QpNonConvex, UnboundedWhereTheRowsAllowARay)
{
    for (const problem& base : unbounded_problems())
        for (const auto& [k, j] : std::vector<std::pair<int, int>>{{0, 0}, {-30, 20}, {40, -10}})
            for (int state = 0; state < 3; ++state) {
                const problem p = k == 0 && j == 0 ? base : scaled(base, k, j);
                SCOPED_TRACE(p.what + ", state " + std::to_string(state));
                const answer a = solve(p, 0, state, state == 2);
                EXPECT_EQ(a.how, "unbounded");
                EXPECT_EQ(a.printed, "The problem is unbounded.\n");
                ASSERT_EQ(a.x.size(), std::size_t(p.n));
                for (double v : a.x)
                    EXPECT_TRUE(std::isnan(v));
                EXPECT_TRUE(a.lambda.empty());
            }
    // verbosity -1 says nothing.
    const answer quiet = solve(unbounded_problems().front(), -1);
    EXPECT_EQ(quiet.how, "unbounded");
    EXPECT_EQ(quiet.printed, "");
}

// Problems the rows bound, with the local minima worked out by hand.
struct bounded_case {
    problem p;
    // The local minima (any one of them is an answer), n entries each.
    std::vector<dense> minima;
};

std::vector<bounded_case> bounded_cases()
{
    std::vector<bounded_case> out;
    // x1 = 0 and x2 at either end of the box: objective -0.75 or -0.25.
    // x = (0, 0.25) is a saddle.
    out.push_back({{"diag([1 -1]) in the box [-1, 1]^2", 2, {1, 0, 0, -1}, {0, 0.25}, {}, {}, 0, {-1, -1}, {1, 1}},
                   {{0, -1}, {0, 1}}});
    // Concave: every corner of the box is a local minimum; (0.1, -0.2) is
    // the maximum.
    out.push_back({{"-eye(2) in the box [-1, 1]^2", 2, {-1, 0, 0, -1}, {0.1, -0.2}, {}, {}, 0, {-1, -1}, {1, 1}},
                   {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}});
    // The rows x2 <= 1 and -x2 <= 1 block the direction of negative
    // curvature both ways.
    out.push_back({{"diag([1 -1]), rows |x2| <= 1", 2, {1, 0, 0, -1}, {0, 0}, {0, 0, 1, -1}, {1, 1}, 0, {}, {}},
                   {{0, 1}, {0, -1}}});
    // On x2 + x3 = 0 the curvature along (0, 1, -1) is -2, and the bound
    // on x2 stops it: x = (0, 1, -1) or (0, -1, 1), objective -1.
    out.push_back({{"diag([1 -1 -1]), x2 + x3 = 0, |x2| <= 1 as bounds", 3, {1, 0, 0, 0, -1, 0, 0, 0, -1},
                    {0, 0, 0}, {0, 1, 1}, {0}, 1, {-INFINITY, -1}, {INFINITY, 1}},
                   {{0, 1, -1}, {0, -1, 1}}});
    // A maximum of a concave objective at a vertex-free point: from there
    // every direction descends, to the corners of the triangle x >= 0,
    // x1 + x2 <= 2 ((2, 0) and (0, 2), objective -2; the origin is a
    // vertex but no minimum along either edge).
    out.push_back({{"-eye(2) on a triangle", 2, {-1, 0, 0, -1}, {0, 0}, {1, 1}, {2}, 0, {0, 0}, {}},
                   {{2, 0}, {0, 2}}});
    return out;
}

double distance(const dense& a, const dense& b)
{
    double d = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        d = std::fmax(d, std::fabs(a[i] - b[i]));
    return d;
}

TEST(QpNonConvex, LocalMinimumWhereTheRowsBoundTheProblem)
{
    const std::string warning = "qp: H is not positive semidefinite: x is a local minimum, not shown to be the global one";
    for (const bounded_case& c : bounded_cases())
        for (const auto& [k, j] : std::vector<std::pair<int, int>>{{0, 0}, {-30, 20}, {40, -10}})
            for (int state = 0; state < 3; ++state) {
            const problem p = k == 0 && j == 0 ? c.p : scaled(c.p, k, j);
            SCOPED_TRACE(p.what + ", state " + std::to_string(state));
            const answer a = solve(p, -1, state, state == 2);
            EXPECT_NE(a.printed.find(warning), std::string::npos) << a.printed;
            expect_local_minimum(p, a);
            if (a.x.size() != std::size_t(p.n))
                continue;
            double nearest = INFINITY;
            for (const dense& m : c.minima)
                nearest = std::fmin(nearest, distance(a.x, m));
            EXPECT_LE(nearest, 1e-9) << "not one of the local minima";
        }
    // Random indefinite and negative definite H in a box, with rows that
    // cut it and with equality rows through 0: each answer is checked by
    // the conditions of a local minimum.
    std::mt19937 gen(5);
    for (int n = 2; n <= 30; n += (n < 6 ? 1 : 7))
        for (int negatives : {1, n / 2, n}) {
            if (negatives == 0)
                continue;
            const reflection r = random_reflection(n, gen);
            const dense H = with_eigenvalues(r, eigenvalues(n, negatives, gen));
            const dense box_low(n, -1.0), box_high(n, 1.0);
            const std::string name = "order " + std::to_string(n) + ", " + std::to_string(negatives) + " negative";
            std::vector<problem> problems;
            problems.push_back({name + ", box", n, H, random_vector(n, gen), {}, {}, 0, box_low, box_high});
            problem cut{name + ", box and rows", n, H, random_vector(n, gen), {}, {}, 0, box_low, box_high};
            random_rows(n, n, gen, cut.A, cut.b);
            problems.push_back(cut);
            if (n > 2) {
                problem equal{name + ", box and equality rows", n, H, random_vector(n, gen), {}, {}, 0, box_low,
                              box_high};
                // Rows that keep a direction of negative curvature in
                // their null space: the objective is not convex on them.
                rows_along(r.column_of(0), n / 3 + 1, true, gen, equal.A, equal.b);
                equal.neq = n / 3 + 1;
                problems.push_back(equal);
            }
            for (const problem& p : problems) {
                SCOPED_TRACE(p.what);
                const answer a = solve(p, -1, n % 5, n % 2 == 1);
                expect_local_minimum(p, a);
                EXPECT_NE(a.printed.find(warning), std::string::npos) << a.printed;
                const answer s = solve(scaled(p, -20, 30), -1, negatives);
                expect_local_minimum(scaled(p, -20, 30), s);
            }
        }
}

// Random rows, and x >= 0 with random rows: sets that may or may not hold
// a ray of negative curvature. Every answer is a ray ("unbounded", which
// qp gives only with one it has checked) or a local minimum that passes
// the conditions above; never a point the descent could not finish
// ("stationary point only"), which a bound's rounding in the direction
// once made of a third of the problems with x >= 0.
// The next of the random problems below, drawn from gen: an indefinite H,
// rows with b > 0 (x = 0 meets them), and x >= 0 on even trials.
problem random_trial(int trial, std::mt19937& gen)
{
    const int n = 2 + trial % 25, negatives = 1 + (trial / 25) % n;
    const reflection r = random_reflection(n, gen);
    problem p{"trial " + std::to_string(trial), n, with_eigenvalues(r, eigenvalues(n, negatives, gen)),
              random_vector(n, gen), {}, {}, 0, {}, {}};
    if (trial % 2 == 0) {
        p.what += ", x >= 0 and rows";
        p.lb.assign(n, 0);
        random_rows(n, n / 2 + 1, gen, p.A, p.b);
    } else {
        p.what += ", rows";
        random_rows(n, 2 * n, gen, p.A, p.b);
    }
    return p;
}

TEST(QpNonConvex, RowsThatMayOrMayNotAllowARay)
{
    std::mt19937 gen(2026);
    int rays = 0, minima = 0;
    for (int trial = 0; trial < 120; ++trial) {
        const problem p = random_trial(trial, gen);
        SCOPED_TRACE(p.what);
        const answer a = solve(p, -1, trial % 7, trial % 3 == 0);
        EXPECT_EQ(a.printed.find("stationary point only"), std::string::npos);
        if (a.how == "unbounded") {
            ++rays;
        } else {
            ++minima;
            EXPECT_NE(a.printed.find("local minimum"), std::string::npos);
            expect_local_minimum(p, a);
        }
    }
    // Both kinds of answer occur (51 rays and 69 minima in this draw).
    EXPECT_GT(rays, 10);
    EXPECT_GT(minima, 10);
    // Larger ones, x >= 0 and n/2 rows: where the cone of the rows holds no
    // ray the search for one ends at d = 0, where every row is met by its
    // rounding alone (the search failed there and ran the phases on twice
    // the rows, minutes at order 190); and a bound at 0 left free was
    // broken by the step that put the rows held back in place.
    std::mt19937 more(77);
    for (const auto& [n, negatives] : std::vector<std::pair<int, int>>{{150, 1}, {190, 75}}) {
        const reflection r = random_reflection(n, more);
        problem p{"order " + std::to_string(n) + ", " + std::to_string(negatives) + " negative, x >= 0 and rows", n,
                  with_eigenvalues(r, eigenvalues(n, negatives, more)), random_vector(n, more), {}, {}, 0,
                  dense(n, 0.0), {}};
        random_rows(n, n / 2 + 1, more, p.A, p.b);
        SCOPED_TRACE(p.what);
        const answer a = solve(p, -1, n % 7, n == 190);
        EXPECT_EQ(a.printed.find("stationary point only"), std::string::npos);
        if (a.how != "unbounded")
            expect_local_minimum(p, a);
    }
}

// Trial 40 above (17 variables, x >= 0 and 9 rows) took the descent from
// phase 1's point to a vertex where a bound with a negative multiplier was
// released, put back past 0 by rounding when the rows held were restored,
// and held again, round after round until the rounds ran out. Phase 2
// then decided the answer: its last systems are ill-conditioned, and
// solved another way they left a point 1 off the rows, which came back
// "no feasible solution" on a problem that x = 0 meets. The problem
// stated again with its objective and rows scaled by powers of two and
// its rows in other orders has the same minima and rays.
problem rows_permuted(problem p, std::mt19937& gen)
{
    const int rows = p.rows();
    std::vector<int> order(rows);
    for (int i = 0; i < rows; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), gen);
    const problem from = p;
    for (int i = 0; i < rows; ++i) {
        p.b[i] = from.b[order[i]];
        for (int j = 0; j < p.n; ++j)
            p.A[i + static_cast<std::size_t>(j) * rows] = from.A[order[i] + static_cast<std::size_t>(j) * rows];
    }
    p.what += ", rows permuted";
    return p;
}

TEST(QpNonConvex, FeasibleTrialInAnyScaleAndRowOrder)
{
    std::mt19937 gen(2026);
    std::vector<problem> family;
    for (int trial = 0; trial <= 40; ++trial) {
        const problem p = random_trial(trial, gen);
        if (trial == 40)
            family.push_back(p);
    }
    const problem base = family.front();
    ASSERT_EQ(base.n, 17);
    std::mt19937 shuffle(40);
    for (const auto& [k, j] : std::vector<std::pair<int, int>>{{1, 0}, {0, -3}, {-20, 12}, {30, -7}})
        family.push_back(scaled(base, k, j));
    for (int copy = 0; copy < 3; ++copy)
        family.push_back(rows_permuted(copy == 2 ? scaled(base, 5, 5) : base, shuffle));
    for (const problem& p : family) {
        // x = 0 meets every row and bound.
        ASSERT_TRUE(std::all_of(p.b.begin(), p.b.end(), [](double v) { return v > 0; }));
        for (int state = 0; state < 3; ++state) {
            SCOPED_TRACE(p.what + ", state " + std::to_string(state));
            const answer a = solve(p, -1, state, state == 2);
            ASSERT_NE(a.how, "infeasible");
            EXPECT_EQ(a.printed.find("stationary point only"), std::string::npos);
            if (a.how != "unbounded") {
                EXPECT_NE(a.printed.find("local minimum"), std::string::npos);
                expect_local_minimum(p, a);
            }
        }
    }
}

// The descent on its own, from the point phase 1 gave for trial 40 (kept
// as data, so that the start does not hang on how phase 1's systems are
// solved), and from the same point on the problem scaled by powers of two
// and with its rows in other orders: a checked local minimum or a ray the
// rows allow, where it ran out of rounds at that vertex.
TEST(QpNonConvex, DescentEndsWhereItReleasesABoundAtAVertex)
{
    static const double data[] = {
#include "data/qp_descent_released_bound.inc"
    };
    const int n = static_cast<int>(data[0]), rows = static_cast<int>(data[1]);
    ASSERT_EQ(sizeof data / sizeof data[0], std::size_t(5 + n * n + n + rows * n + rows + n));
    const double* at = data + 5;
    problem base{"trial 40 as the descent receives it", n, dense(at, at + n * n), dense(at + n * n, at + n * n + n), {}, {},
                 static_cast<int>(data[2]), {}, {}};
    at += n * n + n;
    base.A.assign(at, at + rows * n);
    base.b.assign(at + rows * n, at + rows * n + rows);
    const dense start(at + rows * n + rows, at + rows * n + rows + n);
    // Each with the power of two its objective was scaled by, which scales
    // the curvature taken for rounding too.
    std::vector<std::pair<problem, int>> family{
        {base, 0}, {scaled(base, 7, 0), 7}, {scaled(base, -9, 4), -9}, {scaled(base, 0, -30), 0}};
    std::mt19937 shuffle(26);
    for (int copy = 0; copy < 3; ++copy)
        family.push_back({rows_permuted(copy == 2 ? scaled(base, 3, 3) : base, shuffle), copy == 2 ? 3 : 0});
    for (const auto& [p, k] : family) {
        SCOPED_TRACE(p.what);
        const double flat = std::ldexp(data[3], k);
        const qp_descent::problem q{n, rows, p.neq, p.H.data(), p.f.data(), p.A.data(), p.b.data()};
        const qp_descent::result r = qp_descent::descend(q, start, flat, data[4]);
        ASSERT_NE(r.how, qp_descent::result::end::failed);
        if (r.how == qp_descent::result::end::minimum) {
            expect_local_minimum(p, answer{"ok", "", r.x, r.lambda});
            continue;
        }
        // A ray: x meets the rows, no row stops d, and the objective
        // curves down along d or is flat and falls.
        ASSERT_EQ(r.d.size(), std::size_t(n));
        double dd = 0, curvature = 0, slope = 0;
        const dense Hd = times_h(p, r.d), Hx = times_h(p, r.x);
        for (int j = 0; j < n; ++j) {
            dd += r.d[j] * r.d[j];
            curvature += r.d[j] * Hd[j];
            slope += r.d[j] * (Hx[j] + p.f[j]);
        }
        ASSERT_GT(dd, 0);
        for (int i = 0; i < rows; ++i) {
            double ax = 0, ad = 0, x_terms = 0, d_terms = 0;
            for (int j = 0; j < n; ++j) {
                const double a = p.A[i + static_cast<std::size_t>(j) * rows];
                ax += a * r.x[j];
                ad += a * r.d[j];
                x_terms += std::fabs(a * r.x[j]);
                d_terms += std::fabs(a * r.d[j]);
            }
            EXPECT_LE(ax - p.b[i], 1e-9 * (x_terms + std::fabs(p.b[i]))) << "row " << i;
            EXPECT_LE(ad, 1e-9 * d_terms) << "row " << i;
        }
        EXPECT_TRUE(curvature < 0 || slope < 0) << curvature << " " << slope;
    }
}

// Problems past the order up to which the descent takes eigendecompositions
// (200), dense and sparse: separable saddles and maxima in a box, whose
// every component is a problem of one variable with its local minima known
// by hand; indefinite H with rows that cut the box or equality rows that
// keep a direction of negative curvature; and problems with a ray. The
// interior-point phases end at a stationary point (x_j = f_j for a
// component -x_j^2 / 2 + f_j x_j, its maximum), which came back "ok".
struct large_case {
    problem p;
    bool sparse_h = false;
    bool ray = false;
};

// H = diag(d) in the box [-1, 1].
problem separable(const std::string& what, const dense& d, const dense& f)
{
    const int n = static_cast<int>(d.size());
    problem p{what, n, dense(static_cast<std::size_t>(n) * n, 0.0), f, {}, {}, 0, dense(n, -1.0), dense(n, 1.0)};
    for (int j = 0; j < n; ++j)
        p.H[j + static_cast<std::size_t>(j) * n] = d[j];
    return p;
}

std::vector<large_case> large_cases()
{
    std::vector<large_case> out;
    std::mt19937 gen(201);
    std::uniform_real_distribution<double> small(-0.5, 0.5);
    {
        const int n = 240;
        dense d(n), f(n);
        for (int j = 0; j < n; ++j) {
            d[j] = j % 3 == 0 ? -1 : 2;
            f[j] = 0.1 * ((j * 7) % 11) - 0.5;
        }
        out.push_back({separable("order 240, diag(-1 or 2): a saddle", d, f), true});
    }
    for (int n : {201, 600, 1000}) {
        dense d(n), f(n);
        for (int j = 0; j < n; ++j) {
            d[j] = (j % 2 == 0 ? -1 : 1) * (0.5 + std::fabs(small(gen)));
            f[j] = small(gen);
        }
        for (bool sparse_h : {false, true})
            if (n < 1000 || sparse_h)
                out.push_back({separable("order " + std::to_string(n) + ", a separable saddle", d, f), sparse_h});
    }
    for (int n : {500, 1000})
        out.push_back({separable("order " + std::to_string(n) + ", -eye, f = 0: the maximum is the centre",
                                 dense(n, -1.0), dense(n, 0.0)),
                       n == 1000});
    {
        const int n = 700;
        dense f(n);
        for (double& v : f)
            v = small(gen);
        out.push_back({separable("order 700, -eye, random f", dense(n, -1.0), f), true});
    }
    // A tridiagonal H, 1 and -0.75 on the diagonal in turn, -0.5 beside it.
    {
        const int n = 1000;
        problem p{"order 1000, tridiagonal indefinite, box", n, dense(static_cast<std::size_t>(n) * n, 0.0), {}, {},
                  {}, 0, dense(n, -1.0), dense(n, 1.0)};
        for (int j = 0; j < n; ++j) {
            p.H[j + static_cast<std::size_t>(j) * n] = j % 2 == 0 ? 1 : -0.75;
            if (j + 1 < n)
                p.H[j + 1 + static_cast<std::size_t>(j) * n] = p.H[j + static_cast<std::size_t>(j + 1) * n] = -0.5;
        }
        p.f = random_vector(n, gen);
        out.push_back({p, true});
    }
    // Dense indefinite H with general rows.
    for (int n : {260, 320}) {
        const reflection r = random_reflection(n, gen);
        const dense H = with_eigenvalues(r, eigenvalues(n, n / 2, gen));
        const std::string order = "order " + std::to_string(n);
        problem cut{order + ", indefinite, box and rows", n, H, random_vector(n, gen), {}, {}, 0, dense(n, -1.0),
                    dense(n, 1.0)};
        random_rows(n, 20, gen, cut.A, cut.b);
        out.push_back({cut, n == 320});
        problem equal{order + ", indefinite, box and equality rows", n, H, random_vector(n, gen), {}, {}, 0,
                      dense(n, -1.0), dense(n, 1.0)};
        rows_along(r.column_of(0), 10, true, gen, equal.A, equal.b);
        equal.neq = 10;
        out.push_back({equal, n == 260});
        // Rays: no rows, rows that allow the direction of negative
        // curvature r_1, equality rows that keep it.
        out.push_back({{order + ", indefinite, free", n, H, random_vector(n, gen), {}, {}, 0, {}, {}}, false, true});
        problem rows{order + ", indefinite, rows that allow a ray", n, H, random_vector(n, gen), {}, {}, 0, {}, {}};
        rows_along(r.column_of(0), 30, false, gen, rows.A, rows.b);
        out.push_back({rows, n == 260, true});
        problem kept{order + ", indefinite, equality rows that keep a ray", n, H, random_vector(n, gen), {}, {}, 0,
                     {}, {}};
        rows_along(r.column_of(0), 10, true, gen, kept.A, kept.b);
        kept.neq = 10;
        out.push_back({kept, n == 320, true});
    }
    // One concave variable without bounds among 999 boxed ones.
    {
        dense d(1000, 1.0), f(1000);
        for (double& v : f)
            v = small(gen);
        d[417] = -1;
        problem p = separable("order 1000, one concave variable unbounded", d, f);
        p.lb[417] = -INFINITY;
        out.push_back({p, true, true});
    }
    return out;
}

double objective_of(const problem& p, const dense& x)
{
    return 0.5 * dot(x, times_h(p, x)) + dot(p.f, x);
}

TEST(QpNonConvex, PastTheDenseOrderALocalMinimumOrARay)
{
    const std::string warning = "qp: H is not positive semidefinite: x is a local minimum, not shown to be the global one";
    std::vector<large_case> cases = large_cases();
    // The problems with rows again with the objective times 2^40 and the
    // rows times 2^-10: the same minima and rays.
    for (std::size_t k = 0, count = cases.size(); k < count; ++k)
        if (cases[k].p.rows() > 0)
            cases.push_back({scaled(cases[k].p, 40, -10), !cases[k].sparse_h, cases[k].ray});
    for (const large_case& c : cases) {
        const problem& p = c.p;
        SCOPED_TRACE(p.what + (c.sparse_h ? ", H sparse" : ", H full"));
        const answer a = solve(p, 0, 3, c.sparse_h);
        if (c.ray) {
            EXPECT_EQ(a.how, "unbounded");
            EXPECT_EQ(a.printed, "The problem is unbounded.\n");
            ASSERT_EQ(a.x.size(), std::size_t(p.n));
            EXPECT_TRUE(std::all_of(a.x.begin(), a.x.end(), [](double v) { return std::isnan(v); }));
            continue;
        }
        EXPECT_NE(a.printed.find(warning), std::string::npos) << a.printed;
        expect_local_minimum(p, a);
        if (a.x.size() != std::size_t(p.n))
            continue;
        bool diagonal = p.rows() == 0;
        for (int j = 0; j < p.n && diagonal; ++j)
            for (int i = 0; i < p.n; ++i)
                diagonal = diagonal && (i == j || p.H[i + static_cast<std::size_t>(j) * p.n] == 0);
        if (!diagonal)
            continue;
        // Each component is a problem of one variable in [-1, 1]: its best
        // value over the ends and its stationary point bounds the answer
        // below, and where the component curves down the answer is at an
        // end, below the stationary point (the maximum) the phases found.
        double best = 0, stationary = 0, got = 0;
        for (int j = 0; j < p.n; ++j) {
            const double d = p.H[j + static_cast<std::size_t>(j) * p.n], f = p.f[j];
            auto value = [&](double t) { return 0.5 * d * t * t + f * t; };
            const double inside = std::fmin(1.0, std::fmax(-1.0, -f / d));
            best += std::fmin(std::fmin(value(-1), value(1)), value(inside));
            stationary += value(inside);
            got += value(a.x[j]);
            if (d < 0) {
                EXPECT_EQ(std::fabs(a.x[j]), 1) << "component " << j;
            }
        }
        EXPECT_NEAR(got, objective_of(p, a.x), 1e-12 * p.n);
        EXPECT_GE(got, best - 1e-12 * p.n);
        EXPECT_LT(got, stationary - 0.01);
    }
}

// Convex objectives, definite and semidefinite (a zero eigenvalue, a
// rank-deficient least-squares H), and indefinite H convex on the equality
// rows, keep their answers: "ok", the conditions of the minimum, and no
// warning.
TEST(QpNonConvex, ConvexObjectivesGiveNoWarning)
{
    std::mt19937 gen(7);
    std::vector<problem> problems;
    for (int n : {1, 2, 5, 12, 30}) {
        const reflection r = random_reflection(n, gen);
        dense definite = eigenvalues(n, 0, gen), singular = definite;
        for (int i = 0; i < n; i += 2)
            singular[i] = 0;
        const std::string order = "order " + std::to_string(n);
        const dense low(n, -1.0), high(n, 1.0);
        problems.push_back({order + ", definite, free", n, with_eigenvalues(r, definite), random_vector(n, gen), {},
                            {}, 0, {}, {}});
        problem rows{order + ", definite, rows", n, with_eigenvalues(r, definite), random_vector(n, gen), {}, {}, 0,
                     {}, {}};
        random_rows(n, n + 1, gen, rows.A, rows.b);
        problems.push_back(rows);
        problems.push_back({order + ", semidefinite, box", n, with_eigenvalues(r, singular), random_vector(n, gen), {},
                            {}, 0, low, high});
        problem both{order + ", semidefinite, box and rows", n, with_eigenvalues(r, singular), random_vector(n, gen),
                     {}, {}, 0, low, high};
        random_rows(n, n, gen, both.A, both.b);
        problems.push_back(both);
        // C'C of a C of rank n/2: its rounding leaves eigenvalues of
        // either sign at 1e-16 of the largest.
        const int rank = std::max(1, n / 2);
        const dense C = random_vector(rank * n, gen);
        dense H(static_cast<std::size_t>(n) * n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < rank; ++k)
                    H[i + static_cast<std::size_t>(j) * n] +=
                        C[k + static_cast<std::size_t>(i) * rank] * C[k + static_cast<std::size_t>(j) * rank];
        problems.push_back({order + ", least squares of rank n/2, box", n, H, random_vector(n, gen), {}, {}, 0, low,
                            high});
    }
    // Indefinite H that curves up on the set the equality rows leave: the
    // problem is convex there. diag([1 -1]) on x2 = 0.5 has its minimum at
    // x1 = -f1; diag([2 -1 1]) on x1 - x2 = 0 is x1^2 / 2 + x3^2 / 2 + f'x
    // on the line, minimum at x1 = x2 = -(f1 + f2), x3 = -f3.
    problems.push_back({"diag([1 -1]), x2 = 0.5", 2, {1, 0, 0, -1}, {0.75, 3}, {0, 1}, {0.5}, 1, {}, {}});
    problems.push_back({"diag([2 -1 1]), x1 = x2, in a box", 3, {2, 0, 0, 0, -1, 0, 0, 0, 1}, {0.25, -1, 0.5},
                        {1, -1, 0}, {0}, 1, {-2, -2, -2}, {2, 2, 2}});
    // Past order 200: convexity on the equality rows read from the
    // inertia of the KKT matrix. diag([1 ... 1 -1]) on x_n = x_1 / 2 curves
    // up along (1, 0, ..., 0, 1/2) by 3/4 and along the other axes by 1.
    std::vector<problem> large;
    {
        const int n = 250;
        problem p{"order 250, diag([1 ... 1 -1]) on x_n = x_1 / 2, in a box", n,
                  dense(static_cast<std::size_t>(n) * n, 0.0), random_vector(n, gen), dense(n, 0.0), {0}, 1,
                  dense(n, -2.0), dense(n, 2.0)};
        for (int j = 0; j < n; ++j)
            p.H[j + static_cast<std::size_t>(j) * n] = j + 1 < n ? 1 : -1;
        p.A[0] = -0.5;
        p.A[n - 1] = 1;
        large.push_back(p);
        const reflection r = random_reflection(n, gen);
        problem rows{"order 250, definite, rows", n, with_eigenvalues(r, eigenvalues(n, 0, gen)),
                     random_vector(n, gen), {}, {}, 0, {}, {}};
        random_rows(n, 40, gen, rows.A, rows.b);
        large.push_back(rows);
    }
    for (const problem& p : large)
        problems.push_back(p);
    for (const problem& p : problems) {
        SCOPED_TRACE(p.what);
        const answer a = solve(p, -1);
        EXPECT_EQ(a.printed, "");
        expect_local_minimum(p, a);
    }
    const answer line = solve(problems[problems.size() - 2 - large.size()], -1);
    ASSERT_EQ(line.x.size(), 2u);
    EXPECT_NEAR(line.x[0], -0.75, 1e-9);
    EXPECT_NEAR(line.x[1], 0.5, 1e-12);
    const answer box = solve(problems[problems.size() - 1 - large.size()], -1);
    ASSERT_EQ(box.x.size(), 3u);
    EXPECT_NEAR(box.x[0], 0.75, 1e-9);
    EXPECT_NEAR(box.x[1], 0.75, 1e-9);
    EXPECT_NEAR(box.x[2], -0.5, 1e-9);
}

// Past the order the descent takes (3000 variables) H itself is still
// examined: blocks with a diagonal of 1 and entries of 2 beside it curve
// down along x_a = -x_b, and a saddle of such an objective in a box came
// back "ok" with no warning, where only a negative diagonal entry was
// looked for. Convex blocks, dominant by their diagonal or not, and
// semidefinite ones, give no warning. H is given sparse and full.
TEST(QpNonConvex, PastTheDescentsOrderHIsStillExamined)
{
    struct block_case {
        const char* what;
        int size;
        dense block;  // size x size, column-major
        bool convex;
    };
    const std::vector<block_case> cases = {
        {"diagonal 1, off 2", 2, {1, 2, 2, 1}, false},
        {"diagonal 2, off 1.5 in threes", 3, {2, 1.5, 1.5, 1.5, 2, 1.5, 1.5, 1.5, 2}, true},
        {"diagonal 2, off 1", 2, {2, 1, 1, 2}, true},
        {"ones in threes (semidefinite)", 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, true},
        {"diagonal 1, off -1.2 and 0.5 in threes", 3, {1, -1.2, 0.5, -1.2, 1, 0.5, 0.5, 0.5, 1}, false},
    };
    for (const block_case& c : cases)
        for (bool sparse_h : {true, false}) {
            const int blocks = 3003 / c.size, n = blocks * c.size;
            problem p{std::string(c.what) + (sparse_h ? ", sparse" : ", full"), n, dense(std::size_t(n) * n, 0.0),
                      dense(n), {}, {}, 0, dense(n, -1.0), dense(n, 1.0)};
            for (int k = 0; k < blocks; ++k)
                for (int a = 0; a < c.size; ++a)
                    for (int b = 0; b < c.size; ++b)
                        p.H[(k * c.size + a) + std::size_t(k * c.size + b) * n] = c.block[a + b * c.size];
            for (int j = 0; j < n; ++j)
                p.f[j] = ((j * 7) % 5 - 2) * 0.25;
            SCOPED_TRACE(p.what);
            answer a;
            ASSERT_EQ(test::error_of([&] { a = solve(p, -1, 0, sparse_h); }), "");
            EXPECT_EQ(a.printed.find("stationary point only") == std::string::npos, c.convex) << a.printed;
            ASSERT_EQ(a.x.size(), std::size_t(n));
            for (double v : a.x)
                ASSERT_TRUE(v >= -1 && v <= 1) << v;
        }
}

} // namespace
