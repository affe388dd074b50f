"""A linear program in lp's form (the first neq rows equalities, the rest
<=; infinite bounds as +-Inf) solved in rational arithmetic, from the
point another solver reports: its vertex is taken as a basis and exact
simplex pivots (phase 1 where the point breaks a row by its rounding, then
phase 2; the smallest index enters and leaves, so nothing cycles) run to a
vertex that is exactly feasible and exactly optimal; or from nothing, by
two phases (exact_verdict), which also gives the verdict. For small
problems only: each pivot updates a whole tableau of fractions."""
from fractions import Fraction

import numpy as np

from lp_highs import INF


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


def exact_verdict(c, A, b, lb, ub, neq):
    """The verdict (1 optimal, 2 infeasible, 3 unbounded) and optimum of
    the problem in lp's form, finite lower bounds, in rational arithmetic:
    every double of the data is a rational, so this is the problem as given
    without rounding. A two-phase primal simplex on the standard form
    (x - lb >= 0, slacks of the <= rows and of the upper bounds), Bland's
    rule against cycling. Seconds at 20 x 16, minutes at 60 x 48."""
    m, n = A.shape
    rows = []
    nv = n
    for i in range(m):
        r = {j: Fraction(A[i, j]) for j in range(n) if A[i, j] != 0}
        rhs = Fraction(b[i]) - sum(v * Fraction(lb[j]) for j, v in r.items())
        if i >= neq:
            r[nv] = Fraction(1)
            nv += 1
        rows.append((r, rhs))
    for j in range(n):
        if ub[j] != INF:
            rows.append(({j: Fraction(1), nv: Fraction(1)}, Fraction(ub[j]) - Fraction(lb[j])))
            nv += 1
    M, N = len(rows), nv + len(rows)
    T = []
    for i, (r, rhs) in enumerate(rows):
        sign = -1 if rhs < 0 else 1
        t = [Fraction(0)] * (N + 1)
        for k, v in r.items():
            t[k] = sign * v
        t[nv + i] = Fraction(1)
        t[N] = sign * rhs
        T.append(t)
    basis = list(range(nv, N))

    def pivot(p, k):
        T[p] = [v / T[p][k] for v in T[p]]
        for i in range(M):
            if i != p and T[i][k]:
                f = T[i][k]
                T[i] = [v - f * w if w else v for v, w in zip(T[i], T[p])]
        basis[p] = k

    def run(cost, columns):
        while True:
            z = [Fraction(0)] * N
            for i, k in enumerate(basis):
                if cost[k]:
                    for e in range(N):
                        if T[i][e]:
                            z[e] += cost[k] * T[i][e]
            enter = next((e for e in range(columns) if e not in basis and cost[e] - z[e] < 0), None)
            if enter is None:
                return True
            best = None
            for i in range(M):
                if T[i][enter] > 0:
                    ratio = T[i][N] / T[i][enter]
                    if best is None or ratio < best[0] or (ratio == best[0] and basis[i] < basis[best[1]]):
                        best = (ratio, i)
            if best is None:
                return False
            pivot(best[1], enter)

    run([Fraction(0)] * nv + [Fraction(1)] * M, N)
    if any(k >= nv and T[i][N] != 0 for i, k in enumerate(basis)):
        return 2, 0.0
    for i, k in enumerate(basis):
        if k >= nv:
            e = next((e for e in range(nv) if T[i][e] != 0 and e not in basis), None)
            if e is not None:
                pivot(i, e)
    cost = [Fraction(c[j]) for j in range(n)] + [Fraction(0)] * (N - n)
    if not run(cost, nv):
        return 3, 0.0
    x = [Fraction(0)] * nv
    for i, k in enumerate(basis):
        x[k] = T[i][N]
    return 1, sum(Fraction(c[j]) * (x[j] + Fraction(lb[j])) for j in range(n))
