// The crossover's dense basis factor, where a basis is singular: each
// position it reports without a pivot comes with a row whose logical is out
// of the basis, so that one replacement mends that position and a few
// rounds mend the basis. The pivot row of such a position may have its
// logical in the basis already, further on: on rows whose entries run from
// 1e-8 to 1e8 two other logicals then took the place in turns until the
// simplex gave up (only on some BLAS kernels, where the pivots fell so).
#include "optim/lp_basis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

struct Basis {
    LpGivenProblem p;
    std::vector<int> head;
    std::vector<double> size;
};

// Columns given densely (m values each), one size a variable.
Basis basis_of(int m, const std::vector<std::vector<double>>& columns, const std::vector<int>& head,
               const std::vector<double>& size = {})
{
    Basis b;
    b.p.m = m;
    b.p.n = static_cast<int>(columns.size());
    for (const auto& c : columns) {
        std::vector<LpEntry> col;
        for (int i = 0; i < m; ++i)
            if (c[i] != 0)
                col.push_back({i, c[i]});
        b.p.cols.push_back(col);
    }
    b.p.lo.assign(m, -1e20);
    b.p.hi.assign(m, 1e20);
    b.p.c.assign(b.p.n, 0.0);
    b.p.l.assign(b.p.n, 0.0);
    b.p.u.assign(b.p.n, 1e20);
    b.head = head;
    b.size = size.empty() ? std::vector<double>(b.p.n + m, 1.0) : size;
    return b;
}

// Factors, replaces each position reported by the logical of its row and
// factors again, checking each report; the rounds it took, -1 on a fault.
int mend(Basis b, std::string& why)
{
    const int n = b.p.n, m = b.p.m;
    auto factor = lp_dense_basis(b.p, b.size);
    std::vector<std::pair<int, int>> bad;
    for (int round = 0; round <= m; ++round) {
        if (!factor->factor(b.head, bad)) {
            why = "no factor";
            return -1;
        }
        if (bad.empty())
            return round;
        for (auto [at, row] : bad) {
            for (int k : b.head)
                if (k == n + row) {
                    why = "position " + std::to_string(at) + " given row " + std::to_string(row) +
                          ", whose logical is in the basis";
                    return -1;
                }
            b.head[at] = n + row;
        }
    }
    why = "not mended in " + std::to_string(m + 1) + " rounds";
    return -1;
}

TEST(LpBasis, SingularBasesAreMendedByLogicalsOutOfTheBasis)
{
    // a1 = 2 a0: position 1 is left without a pivot in row 1, whose
    // logical sits at position 2.
    {
        const Basis b = basis_of(3, {{1, 1, 0}, {2, 2, 0}}, {0, 1, 2 + 1});
        std::string why;
        EXPECT_EQ(mend(b, why), 1) << why;
    }
    // Random bases of 2 to 40 rows: columns of entries 1e-8 .. 1e8, some
    // of them combinations of others, logicals of some rows among them,
    // in units of powers of two.
    std::mt19937 rng(20261212);
    std::uniform_real_distribution<double> unit(-1, 1), exponent(-8, 8);
    for (int m = 2; m <= 40; m += (m < 10 ? 1 : 6))
        for (int draw = 0; draw < 12; ++draw) {
            std::vector<std::vector<double>> cols;
            std::vector<int> head;
            const int n = m;
            for (int j = 0; j < n; ++j) {
                std::vector<double> c(m, 0.0);
                if (j >= 2 && rng() % 3 == 0) {
                    // A combination of two earlier columns.
                    const int a = static_cast<int>(rng() % j), b = static_cast<int>(rng() % j);
                    const double s = std::ldexp(1.0, static_cast<int>(rng() % 9) - 4);
                    for (int i = 0; i < m; ++i)
                        c[i] = cols[a][i] + s * cols[b][i];
                } else {
                    for (int i = 0; i < m; ++i)
                        if (rng() % 2 == 0)
                            c[i] = unit(rng) * std::pow(10.0, exponent(rng));
                }
                cols.push_back(c);
            }
            std::vector<char> logical(m, 0);
            for (int i = 0; i < m; ++i) {
                const int r = static_cast<int>(rng() % m);
                if (rng() % 3 == 0 && !logical[r]) {
                    logical[r] = 1;
                    head.push_back(n + r);
                } else {
                    head.push_back(i);
                }
            }
            std::vector<double> size(n + m);
            for (double& s : size)
                s = std::ldexp(1.0, static_cast<int>(rng() % 41) - 20);
            std::string why;
            SCOPED_TRACE("m " + std::to_string(m) + " draw " + std::to_string(draw));
            EXPECT_GE(mend(basis_of(m, cols, head, size), why), 0) << why;
        }
}

} // namespace
