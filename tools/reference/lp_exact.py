"""A linear program in lp's form (the first neq rows equalities, the rest
<=; infinite bounds as +-Inf) solved in rational arithmetic, from the
point another solver reports: its vertex is taken as a basis and exact
simplex pivots (phase 1 where the point breaks a row by its rounding, then
phase 2; the smallest index enters and leaves, so nothing cycles) run to a
vertex that is exactly feasible and exactly optimal. For small problems
only: each pivot updates a whole tableau of fractions."""
from fractions import Fraction

import numpy as np


def exact_optimum(A, b, c, lb, ub, neq, x, max_pivots=500):
    """The optimum as a Fraction, or None where the point gives no basis,
    the problem turns out infeasible or unbounded, or the pivots run out."""
    m, n = A.shape
    N = n + m
    # Columns x, then one logical r_i per row: A x - r = 0.
    M = [[Fraction(float(A[i, j])) for j in range(n)] + [Fraction(-1 if k == i else 0) for k in range(m)]
         for i in range(m)]
    fin = lambda t: None if not np.isfinite(t) else Fraction(float(t))
    lo = [fin(t) for t in lb] + [fin(b[i]) if i < neq else None for i in range(m)]
    hi = [fin(t) for t in ub] + [fin(b[i]) for i in range(m)]
    cost = [Fraction(float(t)) for t in c] + [Fraction(0)] * m
    xf = [Fraction(float(t)) for t in x]
    r = [sum((M[i][j] * xf[j] for j in range(n)), Fraction(0)) for i in range(m)]
    val = xf + r
    terms = [float(sum(abs(M[i][j] * xf[j]) for j in range(n))) + abs(float(b[i])) for i in range(m)]

    # Each variable at a bound it lies on (a row within 1e-9 of its terms)
    # is nonbasic there; the others are basic, filled up to m by logicals.
    def on_bound(k):
        near = lambda a, tol: a is not None and abs(float(val[k] - a)) <= tol
        tol = 0.0 if k < n else 1e-9 * terms[k - n]
        if near(lo[k], tol):
            return lo[k]
        if near(hi[k], tol):
            return hi[k]
        return None

    order = [k for k in range(N) if on_bound(k) is None] + [k for k in range(N) if on_bound(k) is not None]
    T = [row[:] for row in M]
    head = [-1] * m
    for k in order:
        p = next((i for i in range(m) if head[i] < 0 and T[i][k] != 0), None)
        if p is None:
            if on_bound(k) is None and not (lo[k] is None and hi[k] is None):
                return None  # not a vertex
            continue
        pivot(T, p, k)
        head[p] = k
        if all(h >= 0 for h in head):
            break
    if any(h < 0 for h in head):
        return None
    basic = set(head)
    for k in range(N):
        if k not in basic:
            bnd = on_bound(k)
            val[k] = bnd if bnd is not None else val[k]

    def values():
        for i in range(m):
            val[head[i]] = -sum((T[i][k] * val[k] for k in range(N) if k not in basic and T[i][k] != 0),
                                Fraction(0))

    values()
    for _ in range(max_pivots):
        below = {k for k in head if lo[k] is not None and val[k] < lo[k]}
        above = {k for k in head if hi[k] is not None and val[k] > hi[k]}
        phase1 = bool(below or above)
        cb = [(-1 if h in below else 1 if h in above else 0) if phase1 else cost[h] for h in head]
        enter, direction = None, 0
        for k in range(N):
            if k in basic:
                continue
            d = (0 if phase1 else cost[k]) - sum((cb[i] * T[i][k] for i in range(m) if cb[i] != 0 and T[i][k] != 0),
                                                 Fraction(0))
            if d < 0 and (hi[k] is None or val[k] < hi[k]):
                enter, direction = k, 1
            elif d > 0 and (lo[k] is None or val[k] > lo[k]):
                enter, direction = k, -1
            if enter is not None:
                break
        if enter is None:
            if phase1:
                return None
            return sum((cost[k] * val[k] for k in range(n)), Fraction(0))
        # Ratio test: each basic variable moves by -direction T[i][enter]
        # per unit; a feasible one stops at the bound it meets, one outside
        # its bounds at the bound it comes back to. The entering variable's
        # own other bound, met first or at the same step, moves it there
        # with the basis kept.
        best, leave, to = None, None, None
        if direction > 0 and hi[enter] is not None:
            best = hi[enter] - val[enter]
        if direction < 0 and lo[enter] is not None:
            best = val[enter] - lo[enter]
        for i in range(m):
            rate = -direction * T[i][enter]
            if rate == 0:
                continue
            h = head[i]
            if rate < 0:
                bound = hi[h] if h in above else lo[h] if h not in below else None
            else:
                bound = lo[h] if h in below else hi[h] if h not in above else None
            if bound is None:
                continue
            t = (bound - val[h]) / rate
            if best is None or t < best or (t == best and leave is not None and h < head[leave]):
                best, leave, to = t, i, bound
        if best is None:
            return None  # unbounded
        val[enter] += direction * best
        for i in range(m):
            val[head[i]] -= direction * T[i][enter] * best
        if leave is not None:
            out = head[leave]
            val[out] = to
            pivot(T, leave, enter)
            basic.discard(out)
            basic.add(enter)
            head[leave] = enter
            values()
    return None


def pivot(T, p, k):
    """Row p of the tableau on column k: that column becomes e_p."""
    a = T[p][k]
    T[p] = [v / a for v in T[p]]
    for i in range(len(T)):
        if i != p and T[i][k] != 0:
            f = T[i][k]
            T[i] = [v - f * w for v, w in zip(T[i], T[p])]
