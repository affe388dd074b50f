"""The optimum of a linear program in lp's form (the first neq rows
equalities, the rest <=; infinite bounds as +-Inf) in rational arithmetic:
the vertex HiGHS's point lies at, solved exactly, then the simplex on the
active constraints (Bland's rule) in fractions.Fraction until every
multiplier has its sign. Every double of the data is exact as a fraction,
so the optimum is the problem's own, free of any rounding; HiGHS's simplex
answers within absolute tolerances, which on entries from 1e-8 to 1e8
leave its optimum off by more than lp's answers are held to."""
from fractions import Fraction

import numpy as np


def _solve(rows, rhs):
    """The solution of the square system rows z = rhs (Gauss-Jordan in
    fractions); None when it is singular."""
    n = len(rows)
    a = [list(r) + [rhs[i]] for i, r in enumerate(rows)]
    for k in range(n):
        piv = next((r for r in range(k, n) if a[r][k] != 0), None)
        if piv is None:
            return None
        a[k], a[piv] = a[piv], a[k]
        for r in range(n):
            if r != k and a[r][k] != 0:
                f = a[r][k] / a[k][k]
                a[r] = [u - f * v for u, v in zip(a[r], a[k])]
    return [a[i][n] / a[i][i] for i in range(n)]


def _dot(u, v):
    return sum(p * q for p, q in zip(u, v) if p != 0 and q != 0)


def _constraints(A, b, lb, ub, neq):
    """Each row and finite bound as g'x <= h (or = h): (g, h, equality)."""
    m, n = A.shape
    out = []
    for i in range(m):
        out.append(([Fraction(float(v)) for v in A[i]], Fraction(float(b[i])), i < neq))
    for j in range(n):
        for bound, sign in ((ub[j], 1), (lb[j], -1)):
            if np.isfinite(bound):
                g = [Fraction(0)] * n
                g[j] = Fraction(sign)
                out.append((g, Fraction(float(sign * bound)), False))
    return out


def exact_optimum(c, A, b, lb, ub, neq, x, limit=2000):
    """The exact optimum (a Fraction), from the vertex the point x lies at
    (its equality rows, its rows met to 1e-9 of their terms and the bounds
    it sits on). Raises ValueError where x marks no vertex (too few or
    dependent constraints met, or a vertex that breaks another) or the
    problem is unbounded from there."""
    m, n = A.shape
    cons = _constraints(A, b, lb, ub, neq)
    active = []
    for k, (g, h, eq) in enumerate(cons):
        gx = float(_dot(g, [Fraction(float(v)) for v in x]))
        terms = abs(float(h)) + float(np.abs(np.array([float(v) for v in g])) @ np.abs(x))
        if eq or abs(float(h) - gx) <= 1e-9 * terms:
            active.append(k)
    if len(active) != n:
        raise ValueError("the point meets %d constraints, not %d" % (len(active), n))
    cost = [Fraction(float(v)) for v in c]
    for _ in range(limit):
        rows = [cons[k][0] for k in active]
        xs = _solve(rows, [cons[k][1] for k in active])
        if xs is None:
            raise ValueError("the constraints the point meets are dependent")
        if any(_dot(g, xs) > h or (eq and _dot(g, xs) != h) for g, h, eq in cons):
            raise ValueError("the vertex breaks a constraint")
        # c + sum mu_k g_k = 0, each mu_k >= 0 but for equalities.
        mu = _solve([[rows[t][j] for t in range(n)] for j in range(n)], [-v for v in cost])
        wrong = [(active[t], t) for t in range(n) if not cons[active[t]][2] and mu[t] < 0]
        if not wrong:
            return _dot(cost, xs)
        _, t = min(wrong)
        # Off constraint t into the feasible side, along the others.
        rhs = [Fraction(0)] * n
        rhs[t] = Fraction(-1)
        d = _solve(rows, rhs)
        best = None
        for k, (g, h, eq) in enumerate(cons):
            if k in active:
                continue
            gd = _dot(g, d)
            if gd > 0:
                step = (h - _dot(g, xs)) / gd
                if best is None or (step, k) < best:
                    best = (step, k)
        if best is None:
            raise ValueError("unbounded from the vertex")
        active = active[:t] + [best[1]] + active[t + 1:]
    raise ValueError("no optimum within %d pivots" % limit)
