// The sparse direct solver's side of the library: compressed-column
// matrices as plain arrays, and the SuperLU entry points the sparse LU
// functions use (every SuperLU call lives in sparse_lu_superlu.cpp).
#pragma once

#include <memory>
#include <vector>

// A compressed-column matrix: row indices (0-based), column starts, values.
struct ccs_matrix {
    int rows = 0, cols = 0;
    std::vector<int> ir, jc;
    std::vector<double> v;
};

// Factors A*Pc (perm_c: 0-based column order, n entries, kept as given)
// with partial pivoting: Pr*A*Pc = L*U, L unit lower and U upper
// triangular in the pivoted numbering, perm_r (n entries) receiving Pr. Returns SuperLU's
// info: 0, the column of an exactly zero pivot (the factors are complete),
// or above n when memory ran out (no factors).
int superlu_factor(const ccs_matrix& a, int* perm_c, int* perm_r, ccs_matrix& L, ccs_matrix& U);

// SuperLU's factors of a square system, kept so one factorisation serves
// several solves (a least-squares answer is refined with them).
class superlu_lu {
public:
    superlu_lu();
    ~superlu_lu();
    superlu_lu(const superlu_lu&) = delete;
    superlu_lu& operator=(const superlu_lu&) = delete;

    // Factors a in the column order perm_c, or in COLAMD's fill-reducing
    // order when perm_c is null. augmented (with a null perm_c): a is a
    // least-squares system [s*I A; A' 0], ordered and pivoted to keep its
    // structure. Returns SuperLU's info: 0, the column of an exactly zero
    // pivot, or above a's order when memory ran out; the factors are kept
    // only when it is 0.
    int factor(const ccs_matrix& a, const int* perm_c, bool augmented = false);
    // A*X = B in place (B dense, rows(A) rows, leading dimension ldb), with
    // the factors of a successful factor().
    void solve(double* b, int ldb, int nrhs);
    // SuperLU's estimate of the reciprocal condition number of the factored
    // a in the 1-norm.
    double rcond(const ccs_matrix& a);

private:
    struct state;
    std::unique_ptr<state> s_;
};

// COLAMD's fill-reducing column order of a (n = cols entries, 0-based).
void superlu_fill_reducing_order(const ccs_matrix& a, int* perm_c);

class Mm;

// Where a plain square sparse solve (left division in a fill-reducing
// order) takes the dense LU instead of SuperLU: orders from
// dense_solve_least_order to dense_solve_greatest_order with at least
// dense_solve_fill of the matrix's entries stored.
inline constexpr int dense_solve_least_order = 200;
inline constexpr int dense_solve_greatest_order = 4096;
inline constexpr double dense_solve_fill = 0.1;

// The pivots of a square real sparse a's LU in COLAMD's column order:
// Pr*A*Pc = L*U with U's diagonal in pivots (an exact zero where none is
// stored), perm_r and perm_c the 0-based orders. False, after "Out of
// memory!", when SuperLU ran out of memory.
bool sparse_lu_pivots(const Mm& a, std::vector<double>& pivots, std::vector<int>& perm_r, std::vector<int>& perm_c);

// lusolve for left division, where any column order gives the same
// solution up to rounding: SuperLU chooses a fill-reducing one.
Mm sparse_solve(const Mm& a, const Mm& b);

// The same for a square part of a rectangular system, which the caller can
// solve another way: an empty value in place of an answer when a is
// singular or nearly so (an exactly zero pivot, a column without entries,
// or a reciprocal condition estimate below sqrt(eps)). NaN when a holds a
// NaN.
Mm sparse_solve_if_regular(const Mm& a, const Mm& b);

// The least-squares solution of a tall sparse a (m > n) by the augmented
// system [s*I A; A' 0] [r; x] = [b; 0], built as compressed columns (it is
// never a value, so its order m + n may pass what a value holds), solved
// in a fill-reducing order and refined to the accuracy of a backward
// stable solve; x is returned. NaN when a holds a NaN, and an
// empty value when the augmented system is singular or nearly so, as
// sparse_solve_if_regular judges it (A has, or nearly has, lower rank than
// it has columns): the caller's dense solve then reads the rank.
Mm sparse_least_squares(const Mm& a, const Mm& b, double s);
