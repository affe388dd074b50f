// Householder QR by panels, inside the linear-algebra subsystem: the column
// kernels' own reflections and signs, and with pivoting their own norm rule,
// with the columns right of a panel updated by matrix products. The
// reflection of one column is here too, so the column kernels and the
// panels make it alike.
#pragma once

#include "linalg/scaling.hpp"
#include "platform/blas.hpp"

#include <cmath>
#include <cstddef>

// The reflection that LINPACK's QR makes of the len elements of x (x[0] on
// the diagonal): x becomes u = x/nrmxl + e1, with nrmxl the norm signed as
// x[0] (positive when x[0] is +0 or -0), and diag is R's element -nrmxl. A
// zero column makes none (x untouched). A column whose norm is far below
// the normal numbers is lifted by a power of two first, so u keeps its
// digits; diag is in the column's own units.
struct householder {
    bool made;
    double diag;
};

inline householder make_reflection(int len, double* x) noexcept
{
    const int one = 1;
    double nrmxl = dnrm2_(&len, x, &one);
    if (nrmxl == 0)
        return {false, 0.0};
    int lift = 0;
    if (nrmxl < small_vector_norm) {
        lift = lift_small_vector(len, x, nrmxl);
        nrmxl = dnrm2_(&len, x, &one);
    }
    if (x[0] != 0)
        nrmxl = x[0] >= 0 ? std::fabs(nrmxl) : -std::fabs(nrmxl);
    const double inv = 1.0 / nrmxl;
    for (int i = 0; i < len; ++i)
        x[i] *= inv;
    x[0] = 1.0 + x[0];
    return {true, std::ldexp(-nrmxl, -lift)};
}

// d[j·stride] := x(:, j)'·u over rows elements, for the cols columns of x
// (column stride ld): every column by the same operations in the same
// order (four running sums over the rows by their remainder mod 4, added
// pairwise), whatever its place, so equal columns get equal dots on every
// CPU. column_dot is the same for one column.
void column_dots(int rows, int cols, const double* x, std::ptrdiff_t ld, const double* u, double* d,
                 std::ptrdiff_t stride);
inline double column_dot(int rows, const double* x, const double* u)
{
    double d = 0;
    column_dots(rows, 1, x, rows, u, &d, 1);
    return d;
}

// qr_factor_real's steps first .. min(n, p) on x (n rows, p columns,
// column stride ldx), with the norms (qraux), their references (work) and
// the pivot record as they stand; pivoting among the free columns pl .. pu
// (none when pu < pl); tie as pivot_column takes it.
void qr_real_steps(double* x, std::ptrdiff_t ldx, int n, int p, int first, double* qraux, int* jpvt, double* work,
                   int pl, int pu, const int* tie = nullptr);

// From this order on (the smaller extent) the real factorisations take
// the panels; below it the column kernel, whose own rounding stays.
constexpr int real_qr_blocked_order = 64;

// qr_factor_real's factors (job 0) of the m-by-n x by panels: each panel
// by narrow panels of the column kernel's steps, the columns right of it
// by its block reflector.
void factor_real_by_panels(double* x, int ldx, int m, int n, double* qraux);
// The same with column pivoting (job 1, every column free): qraux and work
// hold the columns' norms and jpvt the identity on entry.
void factor_real_pivoted_by_panels(double* x, int ldx, int m, int n, double* qraux, int* jpvt, double* work);
// qr_factor_split's factors (job 0) of the split m-by-n x by narrow panels.
void factor_split_by_narrow_panels(double* xr, double* xi, int ldx, int m, int n, double* qraux_r, double* qraux_i);
// The first s columns of Q (m-by-s, into q, column stride m) from
// qr_factor_real's factors f (m-by-n, column stride m) and qraux, by
// LAPACK's DORGQR on its form of the same reflections.
void form_real_q(const double* f, int m, int n, const double* qraux, int s, double* q);
