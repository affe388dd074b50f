// The KKT systems of qp's interior-point phases, solved with the split
// variables and the slacks eliminated: one Cholesky factor of order nx (the
// problem's own variables) per system, and one of order neq for the
// equality rows, in place of an LU of the whole standard form (order
// 2 nx + 2 rows and more, dense wherever H is).
#pragma once

#include <vector>

namespace qp_kkt {

// The rows A x <= b of the problem (the first neq equalities, bounds given
// as rows of one entry) and its H, dense, column-major. A row of one entry
// is kept as that entry; the others as rows of G.
struct structure {
    int nx = 0, m = 0, neq = 0;
    std::vector<double> H;       // nx x nx; empty: the objective is linear
    std::vector<int> column;     // per row: the column of its one entry, or -1
    std::vector<double> entry;   // per row of one entry: its value
    std::vector<int> at;         // per other row: its row in G
    std::vector<double> G;       // rows x nx, the rows of more than one entry
    int rows = 0;                // rows of G
};

// Builds the structure from H (nx x nx, or empty) and A (m x nx), dense
// column-major.
structure make_structure(int nx, int m, int neq, const double* H, const double* A);

// The same rows with the inequality rows marked in `held` (m entries) made
// equalities, placed after the first neq: order receives, for each row of
// the result, the row of s it came from.
structure holding(const structure& s, const std::vector<char>& held, std::vector<int>& order);

// Solves [T, P'; P, 0] S = R for the standard form of the problem: the
// variables x+ (nx), x- (nx) and one slack per inequality row (p = m - neq),
// n = 2 nx + p of them, P = [A, -A, E] C with E the unit columns of the
// slacks' rows and C = diag(scale) (scale null: the identity), and
// T = [H, -H, 0; -H, H, 0; 0, 0, 0] (with_h; else 0) + diag(t), t > 0.
// R and S are (n + m) x k, column-major. false, with S unspecified, where
// the reduced matrix H + diag + A' diag A has no Cholesky factor (H not
// positive semidefinite, or singular to rounding) or a value is not finite.
// scale is taken only without H.
bool solve(const structure& s, bool with_h, const double* t, const double* scale, const double* R, int k, double* S);

} // namespace qp_kkt
