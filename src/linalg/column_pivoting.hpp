// The column pivoting of the Householder QR, in one place for every kernel
// that pivots (real and complex, by columns and by panels): which free
// column comes to the pivot position, and how the norms of the others
// follow each reflection.
#pragma once

#include <algorithm>
#include <cmath>

// The index, among first..last, of the column whose norm (norms[j]) is the
// largest: the first of equal ones, so exact ties keep the columns' order;
// a NaN norm is never taken, and first is taken when no norm is above 0.
// tie, when given, ranks the columns of A (tie[k] for column k + 1, which
// stands at position j when jpvt[j] = k + 1): of exactly equal positive
// norms the column of higher rank is taken. Least squares factors its
// columns brought to unit norms by powers of two and ranks them by those
// powers, so where the scaled columns tie, the column of the larger norm
// as given comes first, as it does when A is factored as given.
inline int pivot_column(const double* norms, int first, int last, const int* jpvt = nullptr,
                        const int* tie = nullptr) noexcept
{
    double largest = 0;
    int at = first;
    for (int j = first; j <= last; ++j)
        if (norms[j] > largest ||
            (tie && norms[j] == largest && largest > 0 && tie[jpvt[j] - 1] > tie[jpvt[at] - 1])) {
            largest = norms[j];
            at = j;
        }
    return at;
}

// A column's norm after a reflection left an element of magnitude top at
// the head of the column's remaining part: norm (nonzero) shrinks by
// sqrt(1 - (top/norm)²), reference being the norm the column had when it
// was last computed. Returns false, leaving norm, where the down-dated
// norm has lost its accuracy (its square is below a twentieth of the
// rounding of the reference's) and must be computed again from the rest
// of the column.
inline bool downdate_column_norm(double& norm, double reference, double top) noexcept
{
    const double q = top / norm;
    const double shrink = std::max(1.0 - q * q, 0.0);
    const double ratio = norm / reference;
    if (1.0 + 0.05 * shrink * ratio * ratio == 1.0)
        return false;
    norm *= std::sqrt(shrink);
    return true;
}
