// Left division by a square sparse matrix a tenth full or more, which the
// dense LU solves in place of SuperLU: the answer is judged by its
// backward error and against SuperLU's (lusolve in a given order always
// takes it), and a singular matrix gives NaN on both routes.
#include "test_support.hpp"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// An n-by-n sparse matrix with about fill * n * n entries drawn uniformly
// in [-1, 1] and a diagonal of size `diagonal` (0: none), real or complex.
Mm random_sparse(int n, double fill, double diagonal, bool complex, std::mt19937_64& bits)
{
    std::uniform_real_distribution<double> u(-1, 1), pick(0, 1);
    Mm a(complex ? 1 : 0, 0, 0, n, n, qv_double);  // storage as it was left: every entry is set
    for (int k = 0; k < n * n; ++k) {
        const bool stored = pick(bits) < fill;
        a.addr()[k] = stored ? u(bits) : 0;
        if (complex)
            a.addi()[k] = stored ? u(bits) : 0;
    }
    for (int i = 0; diagonal != 0 && i < n; ++i)
        a.addr()[i + static_cast<std::size_t>(i) * n] += diagonal;
    return sparse(a);
}

// The backward error of x for a x = b: the residual's largest entry over
// |a| |x| + |b| at that row's size.
double backward_error(const Mm& a, const Mm& x, const Mm& b)
{
    const std::vector<double> r = test::values(abs(full(a * x - b)));
    const std::vector<double> size = test::values(full(abs(a) * abs(x) + abs(b)));
    double worst = 0;
    for (std::size_t k = 0; k < r.size(); ++k)
        worst = std::fmax(worst, r[k] / size[k]);
    return worst;
}

TEST(SparseSolve, DenseEnoughSystemsKeepTheirBackwardError)
{
    std::mt19937_64 bits(31);
    // Orders on either side of where the dense route starts, fills on
    // either side of a tenth, real and complex, one and three right sides.
    for (int n : {150, 199, 200, 320})
        for (double fill : {0.05, 0.1, 0.3, 1.0})
            for (bool complex : {false, true}) {
                SCOPED_TRACE("n = " + std::to_string(n) + ", fill " + std::to_string(fill) +
                             (complex ? ", complex" : ", real"));
                const Mm a = random_sparse(n, fill, 4, complex, bits);
                const Mm kept = a;  // a shared copy: the solve leaves both as they were
                for (int nrhs : {1, 3}) {
                    Mm b = randM(double(n), double(nrhs)) - Mm(0.5);
                    if (complex)
                        b = mcomplex(b, randM(double(n), double(nrhs)) - Mm(0.5));
                    const Mm x = mldivide(a, b);
                    ASSERT_EQ(test::extents(x), (std::vector<int>{n, nrhs}));
                    EXPECT_LE(backward_error(a, x, b), 64 * n * 0x1.0p-52);
                    // SuperLU in the natural order: the same solution up to
                    // the rounding the system's condition allows.
                    const Mm y = lusolve(a, b, speye(Mm(double(n))));
                    const double gap = test::at(max(max(abs(x - y))), 0), size = test::at(max(max(abs(y))), 0);
                    EXPECT_LE(gap, 1e-9 * size);
                }
                EXPECT_EQ(test::values(full(a != kept)), std::vector<double>(std::size_t(n) * n, 0.0));
            }
}

// The same system with its rows and columns scaled by powers of two far
// apart: the solution scales with the columns, to the rounding of the
// system (the solve brings both back to ordinary sizes first).
TEST(SparseSolve, DenseEnoughSystemsInAnyUnits)
{
    std::mt19937_64 bits(37);
    const int n = 240;
    const Mm a = random_sparse(n, 0.5, 4, false, bits);
    const Mm b = randM(double(n), 1.0) - Mm(0.5);
    const Mm x = mldivide(a, b);
    Mm row(0, 0, 0, n, 1, qv_double), col(0, 0, 0, n, 1, qv_double);
    for (int i = 0; i < n; ++i) {
        row.addr()[i] = std::ldexp(1.0, (i % 3 - 1) * 500);
        col.addr()[i] = std::ldexp(1.0, (i % 5 - 2) * 200);
    }
    const Mm idx = colon(1.0, double(n));
    const Mm R = sparse(idx, idx, row, Mm(double(n)), Mm(double(n)));
    const Mm C = sparse(idx, idx, col, Mm(double(n)), Mm(double(n)));
    const Mm xs = mldivide(R * a * C, R * b);
    const std::vector<double> got = test::values(full(C * xs)), want = test::values(x);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-10 * std::fabs(want[i]) + 1e-14) << "row " << i;
}

// A dense-enough matrix with a row of zeros is singular: the row stays
// exactly zero through the elimination, and its zero pivot gives NaN, as
// on SuperLU's route; an entry that is NaN gives NaN.
TEST(SparseSolve, DenseEnoughSingularSystemsGiveNaN)
{
    std::mt19937_64 bits(41);
    const int n = 260;
    struct Case {
        const char* what;
        Mm a;
    };
    std::vector<Case> cases;
    {
        Mm a = full(random_sparse(n, 0.4, 4, false, bits));
        for (int j = 0; j < n; ++j)
            a.addr()[100 + static_cast<std::size_t>(j) * n] = 0;
        cases.push_back({"a row of zeros", sparse(a)});
    }
    {
        Mm a = full(random_sparse(n, 0.4, 4, false, bits));
        a.addr()[5 + static_cast<std::size_t>(9) * n] = NAN;
        cases.push_back({"a NaN entry", sparse(a)});
    }
    const Mm b = ones(double(n), 2.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Mm& x : {mldivide(c.a, b), lusolve(c.a, b, speye(Mm(double(n))))}) {
            ASSERT_EQ(test::extents(x), (std::vector<int>{n, 2}));
            for (double v : test::values(x))
                ASSERT_TRUE(std::isnan(v));
        }
    }
}

} // namespace
