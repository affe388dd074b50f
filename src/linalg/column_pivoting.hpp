// The order in which QR with column pivoting takes its columns, in one
// place so that every pivoted factorisation takes them alike.
#pragma once

// The position (1-based, l..pu) of the next pivot: the free column of
// largest norm (norm[j - 1] for position j), the first of equal ones, and
// position l when no norm is above 0 (a NaN norm is never taken). jpvt[j - 1]
// is the 1-based index in A of the column at position j. tie, when given,
// ranks columns by that index (tie[k] for column k + 1 of A): of exactly
// equal positive norms the column of higher rank is taken. Least squares
// factors its columns brought to unit norms by powers of two and ranks
// them by those powers, so where the scaled columns tie, the column of the
// larger norm as given comes first, as it does when A is factored as given.
inline int pivot_position(int l, int pu, const double* norm, const int* jpvt, const int* tie) noexcept
{
    double best = 0;
    int at = l;
    for (int j = l; j <= pu; ++j) {
        const double v = norm[j - 1];
        if (v > best || (tie && v == best && v > 0 && tie[jpvt[j - 1] - 1] > tie[jpvt[at - 1] - 1])) {
            best = v;
            at = j;
        }
    }
    return at;
}
