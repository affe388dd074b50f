// The factors of the crossover simplex's basis: solves with B and B' and
// the update after a pivot, behind one interface so the pivoting does not
// care how they are held. Small problems keep a dense LU (LAPACK's blocked
// kernels are fastest there); large ones a sparse LU with a sparse eta file.
#pragma once

#include "linalg/sparse_lu.hpp"
#include "optim/lp_simplex.hpp"

#include <memory>
#include <utility>
#include <vector>

class LpBasis {
public:
    virtual ~LpBasis() = default;
    // Factors the basis whose position i holds variable head[i] (a column
    // of A below n, the logical of row head[i] - n, -e_row, from n). Rows
    // are divided by their sizes and columns multiplied by the sizes of
    // their variables (size, powers of 2) inside the factor only. Returns
    // false when the factor could not be made (memory); otherwise `bad`
    // lists the positions left without a usable pivot, each with the row
    // that pivot was sought in (the dense factor: a row left without a
    // pivot whose logical is out of the basis): the caller replaces them
    // and factors again.
    virtual bool factor(const std::vector<int>& head, std::vector<std::pair<int, int>>& bad) = 0;
    // v := B^-1 v and v := B^-T v (length m).
    virtual void ftran(std::vector<double>& v) const = 0;
    virtual void btran(std::vector<double>& v) const = 0;
    // The basis after position p took the column whose ftran is alpha.
    virtual void update(int p, const std::vector<double>& alpha) = 0;
    // Whether the updates have grown past what a new factor costs.
    virtual bool stale() const = 0;
};

// A row for each column of b where its structure allows one, the columns
// taken in order, each taking a free row of its own, then those left
// without one by augmenting paths: row_of[j] is column j's row, -1 for
// none. Columns left without are dependent on the others whatever their
// values.
std::vector<int> lp_structural_rows(const ccs_matrix& b);

// The dense factor serves while m (m + n) is at most this: the simplex's
// crossover ran on it alone up to there, and keeps doing so.
bool lp_basis_dense_fits(int m, int n);

// Whether a problem past that size is dense enough that its bases' sparse
// factors fill in and lose to the dense one (each pivot took 2.7 ms on
// sparse factors of 1200 rows of a matrix 30% full, 1.3 ms on dense ones).
bool lp_basis_dense_serves(const LpGivenProblem& p);

std::unique_ptr<LpBasis> lp_dense_basis(const LpGivenProblem& p, const std::vector<double>& size);
std::unique_ptr<LpBasis> lp_sparse_basis(const LpGivenProblem& p, const std::vector<double>& size);
