// The same problem in other units: a column, a row or the whole matrix
// times 2^k, from 2^-1000 to 2^1000 across 2^+-50 and 2^+-450. Each answer
// must transform as the mathematics says, judged by a residual in the
// problem's own units or against reference values transformed the same way.
#include "linalg_support.hpp"
#include "velkor/signal.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace linalg_test;

#include "data/units_reference.inc"

// The powers of two every table walks.
const std::vector<int> units = {-1000, -700, -451, -449, -200, -51, -49, -10, 0, 10, 49, 51, 200, 449, 451, 700, 1000};

cx scaled(cx z, int k) { return {std::ldexp(z.real(), k), std::ldexp(z.imag(), k)}; }

// a with its column j (0-based) times 2^k.
Mm column_times(const Mm& a, int j, int k)
{
    const cmat c = to_cmat(a);
    return matrix_of(c.rows, c.cols, a.isc(), [&](int r, int q) { return q == j ? scaled(c(r, q), k) : c(r, q); });
}

// a with its row i (0-based) times 2^k.
Mm row_times(const Mm& a, int i, int k)
{
    const cmat c = to_cmat(a);
    return matrix_of(c.rows, c.cols, a.isc(), [&](int r, int q) { return r == i ? scaled(c(r, q), k) : c(r, q); });
}

Mm square(int n, const std::vector<double>& v) { return matrix_from(n, n, v); }

double column_norm(const cmat& a, int j)
{
    double s = 0;
    for (int i = 0; i < a.rows; ++i)
        s = std::hypot(s, std::abs(a(i, j)));
    return s;
}

// |Sᴴ(c - S z)| / (|S| (|S| |z| + |c|) m eps): the normal equations of the
// least-squares problem min |S z - c|, in the units S and c are given in.
double normal_equations_residual(const cmat& s, const cmat& z, const cmat& c)
{
    cmat r = product(s, z);
    for (std::size_t k = 0; k < r.v.size(); ++k)
        r.v[k] = c.v[k] - r.v[k];
    return max_abs(product(s, r, true)) / (max_abs(s) * (max_abs(s) * max_abs(z) + max_abs(c)) * s.rows * eps52);
}

std::string rank_warning(int rank)
{
    return "warning: Rank deficient matrix, rank = " + std::to_string(rank) +
           ": the basic least-squares solution is returned\n\n";
}

// The degree-5 design matrix [t.^5 ... t 1] on t_i = (i/20)*span.
Mm fit_design(double span, Mm* t_out = nullptr)
{
    const int m = int(fit_y.size());
    Mm t = matrix_of(m, 1, false, [&](int i, int) { return cx((i / 20.0) * span); });
    if (t_out)
        *t_out = t;
    return matrix_of(m, 6, false, [&](int i, int j) { return cx(std::pow(t.addr()[i], 5 - j)); });
}

// The cases: a column in small units kept its unknown only past
// 2^-450; [1 0; 1 1e-20; 1 2e-20]\[0;1;2] was [1; 0] with "rank = 1", and
// a degree-5 fit by V\y on [0, 1e-3] dropped a coefficient (rank 5, a
// residual 61 times the least one). Dense and sparse solve them, and
// polyfit, with the least residual and the coefficients of the 80-digit
// solution.
TEST(Units, LeastSquaresKeepsUnknownsOfSmallColumns)
{
    const Mm a = test::real(3, 2, {1, 1, 1, 0, 1e-20, 2e-20});
    const Mm b = test::real(3, 1, {0, 1, 2});
    for (const Mm& am : {a, sparse(a)}) {
        SCOPED_TRACE(am.issparse() ? "sparse" : "dense");
        test::clear_printed();
        const Mm x = mldivide(am, b);
        EXPECT_EQ(test::printed(), "");
        ASSERT_EQ(x.rows(), 2);
        EXPECT_LE(std::fabs(x.addr()[0]), 8 * eps52);
        EXPECT_LE(std::fabs(x.addr()[1] / 1e20 - 1), 8 * eps52);
    }

    const Mm y = matrix_from(int(fit_y.size()), 1, fit_y);
    for (const FitReference& f : fit_reference) {
        Mm t;
        const Mm v = fit_design(f.span, &t);
        for (int form = 0; form < 3; ++form) {
            SCOPED_TRACE("span " + std::to_string(f.span) + (form == 0 ? " V\\y" : form == 1 ? " sparse V\\y" : " polyfit"));
            test::clear_printed();
            const Mm c = form == 0 ? mldivide(v, y) : form == 1 ? mldivide(sparse(v), y) : transpose(polyfit(t, y, Mm(5.0)));
            EXPECT_EQ(test::printed(), "");
            ASSERT_EQ(c.rows(), 6);
            const cmat r = to_cmat(v * c - y);
            EXPECT_LE(column_norm(r, 0) / f.residual - 1, 1e-8);
            // The coefficients in units of the span: c_p span^p.
            double worst = 0, big = 0;
            for (int j = 0; j < 6; ++j) {
                const double unit = std::pow(f.span, 5 - j);
                worst = std::max(worst, std::fabs(c.addr()[j] - f.coefficients[j]) * unit);
                big = std::max(big, std::fabs(f.coefficients[j]) * unit);
            }
            // The condition of the fit in those units is some 1e4: the
            // augmented system of the sparse solve keeps cond^2 eps.
            EXPECT_LE(worst / big, 1e-8);
        }
    }
}

// One least-squares problem with a column, the whole matrix or the
// right-hand side times 2^k: x_j scales by 2^-k, every x by 2^-k, x by 2^k.
// Each is judged by the normal equations of the problem it restates, in
// its own units, with no warning. A truly dependent column (an exact
// repeat, in any units, or a zero column) keeps its warning and the basic
// solution's zero: on the repeat, or on column 1 where the repeat is the
// larger (the pivot of the larger norm comes first).
TEST(Units, LeastSquaresWithAColumnTheMatrixOrTheRightSideScaled)
{
    struct Problem {
        const char* what;
        Mm a, b;
        int rank;  // below the column count: the dependent column is the last
        int repeats = -1;  // the column (0-based) the last one repeats
    };
    const Mm h = hash_matrix(9, 4, false, 5), hc = hash_matrix(9, 4, true, 6);
    Mm repeat = hash_matrix(9, 3, false, 7);
    repeat = horzcat(repeat, Mm(repeat(c_p, 1.0)));
    const Mm zero_column = horzcat(hash_matrix(9, 2, false, 8), zeros(9.0, 1.0));
    const std::vector<Problem> problems = {
        {"real 9x4", h, hash_matrix(9, 1, false, 15), 4},
        {"complex 9x4", hc, hash_matrix(9, 1, true, 16), 4},
        {"degree-5 fit on [0, 1]", fit_design(1.0), matrix_from(int(fit_y.size()), 1, fit_y), 6},
        {"column 4 repeats column 1", repeat, hash_matrix(9, 1, false, 17), 3, 0},
        {"zero column 3", zero_column, hash_matrix(9, 1, false, 18), 2},
    };
    enum Form { column, whole, right_side };
    for (const Problem& p : problems)
        for (Form form : {column, whole, right_side})
            for (int k : units)
                for (bool sparse_form : {false, true}) {
                    const int n = p.a.cols();
                    // The dependent column is scaled where there is one, so
                    // its repeat stands in other units.
                    const int j = p.rank < n ? n - 1 : 1;
                    SCOPED_TRACE(std::string(p.what) + (form == column ? " column" : form == whole ? " matrix" : " b") +
                                 " times 2^" + std::to_string(k) + (sparse_form ? " sparse" : ""));
                    const Mm a = form == column ? column_times(p.a, j, k) : form == whole ? times_power_of_two(p.a, k) : p.a;
                    const Mm b = form == right_side ? times_power_of_two(p.b, k) : p.b;
                    test::clear_printed();
                    const Mm x = mldivide(sparse_form ? sparse(a) : a, b);
                    EXPECT_EQ(test::printed(), p.rank < n ? rank_warning(p.rank) : "");
                    ASSERT_EQ(x.rows(), n);
                    // z: the unknowns of the unscaled problem.
                    cmat z = to_cmat(x);
                    for (int i = 0; i < n; ++i) {
                        const int back = form == column ? (i == j ? k : 0) : form == whole ? k : -k;
                        z(i, 0) = scaled(z(i, 0), back);
                        ASSERT_TRUE(std::isfinite(std::abs(z(i, 0)))) << i;
                    }
                    EXPECT_LE(normal_equations_residual(to_cmat(p.a), z, to_cmat(p.b)), 30);
                    if (p.rank < n) {
                        const bool repeat_larger = p.repeats >= 0 && form == column && k > 0;
                        EXPECT_EQ(z(repeat_larger ? p.repeats : n - 1, 0), cx(0));
                    }
                }
}

// The complex Schur form of s*[1 2; -3 1], eigenvalues s(1 +- i sqrt 6): below
// s = 2e-16 T came back real and the pair was lost, from s = 1e154 on all
// NaN. Here at every scale, and for the real Schur form of a matrix with
// two pairs scaled by 2^k: T2 upper triangular with the eigenvalues on its
// diagonal, U2 unitary, U2 T2 U2' = U T U'.
TEST(Units, Rsf2csfKeepsComplexPairsAtEveryScale)
{
    struct Case {
        std::string what;
        Mm u, t;
        std::vector<cx> eigenvalues;
    };
    std::vector<Case> cases;
    const double r6 = std::sqrt(6.0);
    auto block = [&](std::string what, double s) {
        cases.push_back({what, eye(2.0), s * test::real(2, 2, {1, -3, 2, 1}), {cx(s, -s * r6), cx(s, s * r6)}});
    };
    for (int k : units)
        block("block 2^" + std::to_string(k), std::ldexp(1.0, k));
    for (double s : {1e-17, 1e-300, 1e154, 1e300})
        block("block " + std::to_string(s), s);
    for (int k : units) {
        Mm u, t;
        schur(times_power_of_two(square(4, pairs_a), k), i_o, u, t);
        std::vector<cx> ev;
        for (std::size_t i = 0; i < pairs_re.size(); ++i)
            ev.push_back(scaled(cx(pairs_re[i], pairs_im[i]), k));
        cases.push_back({"two pairs times 2^" + std::to_string(k), u, t, ev});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mm u2, t2;
        rsf2csf(c.u, c.t, i_o, u2, t2);
        const cmat U = to_cmat(c.u), T = to_cmat(c.t), U2 = to_cmat(u2), T2 = to_cmat(t2);
        const int n = T.rows;
        ASSERT_EQ(T2.rows, n);
        const double size = max_abs(T);
        for (int j = 0; j < n; ++j)
            for (int i = j + 1; i < n; ++i)
                EXPECT_EQ(T2(i, j), cx(0)) << i << "," << j;
        EXPECT_LE(departure_from_orthonormal_columns(u2), 20);
        // U2 T2 U2' = U T U', compared in units of T.
        cmat left = product(product(U2, T2), ctrans(U2)), right = product(product(U, T), ctrans(U));
        for (std::size_t k = 0; k < left.v.size(); ++k) {
            left.v[k] /= size;
            right.v[k] /= size;
        }
        EXPECT_LE(max_abs_diff(left, right) / (n * eps52), 20);
        // The diagonal: each eigenvalue once, to rounding relative to |T|.
        std::vector<cx> diagonal;
        for (int i = 0; i < n; ++i)
            diagonal.push_back(T2(i, i));
        for (const cx& lambda : c.eigenvalues) {
            double nearest = INFINITY;
            std::size_t at = 0;
            for (std::size_t i = 0; i < diagonal.size(); ++i)
                if (std::abs(diagonal[i] - lambda) < nearest) {
                    nearest = std::abs(diagonal[i] - lambda);
                    at = i;
                }
            EXPECT_LE(nearest / (size * n * eps52), 20) << lambda;
            diagonal.erase(diagonal.begin() + std::ptrdiff_t(at));
        }
    }
}

// lyap(2^k A, 2^j C) = 2^(j-k) X and sylv(2^k A, 2^k B, 2^j C) = 2^(j-k) X
// for the 80-digit solutions X: lyap of a stable matrix times 1e-16 gave
// X(1,1) = 0.5 for 0.5714 (a 48% residual), through rsf2csf. Each is
// judged elementwise against X in its units, and by its own residual.
TEST(Units, LyapunovAndSylvesterSolutionsScaleWithTheirArguments)
{
    const Mm la = square(2, lyap_a), lc = square(2, lyap_c), lx = square(2, lyap_x);
    const Mm sa = square(3, sylv_a), sb = square(2, sylv_b), sc = matrix_from(3, 2, sylv_c), sx = matrix_from(3, 2, sylv_x);
    for (int k : units)
        for (int j : {0, k}) {
            for (bool lyapunov : {true, false}) {
                SCOPED_TRACE(std::string(lyapunov ? "lyap" : "sylv") + " A times 2^" + std::to_string(k) +
                             ", C times 2^" + std::to_string(j));
                const Mm x = lyapunov ? lyap(times_power_of_two(la, k), times_power_of_two(lc, j))
                                      : sylv(times_power_of_two(sa, k), times_power_of_two(sb, k), times_power_of_two(sc, j));
                const cmat X = to_cmat(x), want = to_cmat(lyapunov ? lx : sx);
                ASSERT_EQ(X.rows, want.rows);
                ASSERT_EQ(X.cols, want.cols);
                EXPECT_FALSE(x.isc());
                cmat back = X;
                for (cx& z : back.v)
                    z = scaled(z, k - j);
                EXPECT_LE(max_abs_diff(back, want) / (max_abs(want) * eps52), 64);
                // The residual in the solution's units: A X + X B - C with
                // A, B, C of ordinary size.
                const cmat A = to_cmat(lyapunov ? la : sa), B = to_cmat(lyapunov ? transpose(la) : sb);
                const cmat C = to_cmat(lyapunov ? uminus(lc) : sc);
                cmat r = product(A, back);
                const cmat xb = product(back, B);
                for (std::size_t e = 0; e < r.v.size(); ++e)
                    r.v[e] += xb.v[e] - C.v[e];
                EXPECT_LE(max_abs(r) / ((max_abs(A) + max_abs(B)) * max_abs(back) * A.rows * eps52), 64);
            }
        }
    // The stable matrix times 1e-16: X(1,1) is 1e16 times lyap_x's.
    const Mm tiny = lyap(1e-16 * la, lc);
    EXPECT_NEAR(tiny.addr()[0] * 1e-16, lyap_x[0], 64 * eps52 * lyap_x[0]);
}

// e^(D B D^-1) = D e^B D^-1 for a diagonal D of powers of two, graded over
// 2^k from the first row to the last (the D = diag(2.^(10*(0:5)))
// and diag(2.^(20*(0:5))) among them): e^A was -1.4e12 where 1.89 is
// right, and NaN. Every element is judged in its own units against the
// 80-digit e^B, and a permutation of the graded matrix gives the permuted
// exponential; a complex B likewise against its ungraded exponential.
TEST(Units, ExpmOfAGradedSimilarity)
{
    const Mm b = square(6, expm_b), eb = square(6, expm_eb);
    const cmat B0 = to_cmat(b);
    const Mm bc = matrix_of(6, 6, true, [&](int i, int j) { return cx(B0(i, j).real(), 0.5 * B0(j, i).real()); });
    const cmat ebc = to_cmat(expm(bc));
    std::vector<std::vector<int>> gradings;
    for (int k : units) {
        std::vector<int> d(6);
        for (int i = 0; i < 6; ++i)
            d[std::size_t(i)] = int(std::lround(double(k) * i / 5));
        gradings.push_back(d);
    }
    gradings.push_back({0, 10, 20, 30, 40, 50});
    gradings.push_back({0, 20, 40, 60, 80, 100});
    gradings.push_back({0, -300, 300, 0, 500, -500});
    const std::vector<int> order = {3, 0, 5, 1, 4, 2};
    for (const std::vector<int>& d : gradings)
        for (bool complex : {false, true})
            for (bool permuted : {false, true}) {
                std::string what = "D = 2.^[";
                for (int e : d)
                    what += std::to_string(e) + " ";
                SCOPED_TRACE(what + "]" + (complex ? " complex" : "") + (permuted ? " permuted" : ""));
                const cmat B = to_cmat(complex ? bc : b);
                // A(i,j) = B(p_i, p_j) 2^(d_pi - d_pj).
                auto p = [&](int i) { return permuted ? order[std::size_t(i)] : i; };
                const Mm a = matrix_of(6, 6, complex, [&](int i, int j) {
                    return scaled(B(p(i), p(j)), d[std::size_t(p(i))] - d[std::size_t(p(j))]);
                });
                const cmat E = to_cmat(expm(a)), want = complex ? ebc : to_cmat(eb);
                double worst = 0;
                for (int j = 0; j < 6; ++j)
                    for (int i = 0; i < 6; ++i) {
                        const cx back = scaled(E(i, j), d[std::size_t(p(j))] - d[std::size_t(p(i))]);
                        worst = std::max(worst, std::abs(back - want(p(i), p(j))));
                    }
                EXPECT_LE(worst / (max_abs(want) * eps52), 256);
            }
    // Graded matrices of larger orders (relative errors of 0.14 to 1.1e4
    // were met at orders 16 to 64): against e^B of the ungraded matrix.
    for (int n : {16, 40, 64})
        for (int spread : {60, 500, 1000}) {
            SCOPED_TRACE("order " + std::to_string(n) + ", graded over 2^" + std::to_string(spread));
            const Mm g = hash_matrix(n, n, false, n);
            const cmat G = to_cmat(g), want = to_cmat(expm(g));
            auto d = [&](int i) { return int(std::lround(double(spread) * i / (n - 1))); };
            const cmat E = to_cmat(expm(matrix_of(n, n, false, [&](int i, int j) { return scaled(G(i, j), d(i) - d(j)); })));
            double worst = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    worst = std::max(worst, std::abs(scaled(E(i, j), d(j) - d(i)) - want(i, j)));
            EXPECT_LE(worst / (max_abs(want) * n * eps52), 100);
        }
}

// The pencil (2^ka A, 2^kb B) has the eigenvalues of (A, B) times
// 2^(ka - kb): A near 1e-100 with B near 1e100 gave NaN. The eigenvalues
// against the 80-digit ones in their units, the vectors by their residual,
// and qz's Q A Z = AA, Q B Z = BB in the units of each matrix.
TEST(Units, GeneralizedEigenvaluesOfMatricesScaledApart)
{
    const Mm a = square(4, pencil_a), b = square(4, pencil_b);
    struct Scales {
        int ka, kb;
    };
    std::vector<Scales> scales;
    for (int k : units) {
        scales.push_back({k, 0});
        scales.push_back({0, k});
        if (std::abs(k) <= 500)
            scales.push_back({k, -k});
        scales.push_back({k, k});
    }
    scales.push_back({-332, 332});  // about 1e-100 and 1e100
    for (const Scales& s : scales) {
        SCOPED_TRACE("A times 2^" + std::to_string(s.ka) + ", B times 2^" + std::to_string(s.kb));
        const Mm as = times_power_of_two(a, s.ka), bs = times_power_of_two(b, s.kb);
        Mm v, d;
        eig(as, bs, i_o, v, d);
        const cmat D = to_cmat(d);
        ASSERT_EQ(D.rows, 4);
        std::vector<cx> got;
        for (int i = 0; i < 4; ++i)
            got.push_back(scaled(D(i, i), s.kb - s.ka));
        for (std::size_t i = 0; i < pencil_re.size(); ++i) {
            const cx want(pencil_re[i], pencil_im[i]);
            double nearest = INFINITY;
            for (const cx& z : got)
                nearest = std::min(nearest, std::abs(z - want));
            EXPECT_LE(nearest / (std::abs(want) * eps52), 1000) << want;
        }
        // A V = B V D, in units of A: |A v - B v l| / (|A| + |B| |l|) |v|.
        const cmat A = to_cmat(as), B = to_cmat(bs), V = to_cmat(v);
        for (int j = 0; j < 4; ++j) {
            const cmat av = product(A, V), bv = product(B, V);
            double r = 0;
            for (int i = 0; i < 4; ++i)
                r = std::max(r, std::abs(av(i, j) - bv(i, j) * D(j, j)));
            EXPECT_LE(r / ((max_abs(A) + max_abs(B) * std::abs(D(j, j))) * column_norm(V, j) * 4 * eps52), 100) << j;
        }
        Mm aa, bb, q, z;
        qz(as, bs, i_o, aa, bb, q, z);
        for (const auto& [m, reduced, what] : {std::tuple{as, aa, "A"}, std::tuple{bs, bb, "B"}}) {
            cmat qmz = product(product(to_cmat(q), to_cmat(m)), to_cmat(z));
            cmat r = to_cmat(reduced);
            if (std::string(what) == "B")
                r(3, 0) = 0;  // the iteration's tolerance, kept below the diagonal
            EXPECT_LE(max_abs_diff(qmz, r) / (max_abs(to_cmat(m)) * 4 * eps52), 100) << what;
        }
    }
}

// inv, det and rcond of A with a row, a column or the whole matrix times
// 2^k: the inverse scales by 2^-k in the matching column, row or whole
// (each element judged against the exact inverse in its units), det by 2^k
// or 2^(4k) where that is a double, rcond not at all for the whole matrix.
TEST(Units, InverseDeterminantAndConditionOfScaledMatrices)
{
    const Mm a = square(4, pencil_a), want = square(4, inv_a);
    const double rcond_a = rcond(a).r();
    enum Form { row, column, whole };
    for (Form form : {row, column, whole})
        for (int k : units) {
            SCOPED_TRACE(std::string(form == row ? "row 2" : form == column ? "column 3" : "matrix") + " times 2^" +
                         std::to_string(k));
            const Mm s = form == row ? row_times(a, 1, k) : form == column ? column_times(a, 2, k) : times_power_of_two(a, k);
            const cmat X = to_cmat(inv(s)), W = to_cmat(want);
            double worst = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    // inv(A with row r scaled) has column r scaled by 2^-k;
                    // with column c scaled, row c.
                    const int back = form == row ? (j == 1 ? k : 0) : form == column ? (i == 2 ? k : 0) : k;
                    worst = std::max(worst, std::abs(scaled(X(i, j), back) - W(i, j)));
                }
            EXPECT_LE(worst / (max_abs(W) * eps52), 64);
            const int power = form == whole ? 4 * k : k;
            if (std::abs(power) < 1000) {
                const double dt = det(s).r();
                EXPECT_LE(std::fabs(std::ldexp(dt, -power) - det_a) / (det_a * eps52), 64) << dt;
            }
            if (form == whole) {
                EXPECT_LE(std::fabs(rcond(s).r() / rcond_a - 1), 64 * eps52);
            }
        }
}

} // namespace
