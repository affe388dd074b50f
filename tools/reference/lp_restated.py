#!/usr/bin/python3
"""Random linear programs whose restatements (columns and rows scaled by
powers of two, rows permuted, rows of one entry written as bounds and
bounds as rows, equalities as two inequalities, costs scaled) lp must
answer alike, with HiGHS's verdict and optimum on the problem as drawn
(scipy's linprog(method='highs')). tests/optim/lp_restated_test.cpp makes
the restatements and checks each answer against these.

Families (the kinds on which lp's answers have gone wrong before):
  ordinary      30 x 25, some equality rows, bounds of a few units
  degenerate150 150 x 120 built at a vertex with most columns on a bound
                and most rows met with equality there, bounds up to 4e6
  degenerate60  the same at 60 x 48
  degfar60      the same at 60 x 48 with bounds up to 4e12
  degenerate400 the same at 400 x 320
  degenerate1200 the same at 1200 x 960, past the size of dense bases
  singleton     30 x 25, ten rows of one entry beside bounds up to 1e10
  far6, far12   30 x 25, rows of size 1, bounds of 10^3 .. 10^6 or 10^12
  unbounded     30 x 25 with free columns
  infeasible    30 x 25 with two rows that contradict
  degenerate100, degenerate250  the degenerate kind at 100 x 80, 250 x 200
  freeeq30, freeeq90  free columns beside equality rows, feasible and bounded
  ranges30      ranges lo <= a'x <= hi written as two rows, widths from
                1e-6 of the row's terms to a few units
  rangesdeg60   the same at a degenerate vertex, some widths 0
  oneinf        every bound finite but one, which is +-Inf
  wide          entries from 1e-8 to 1e8 in a row and among the costs
  nearopposite  infeasible by two nearly opposite rows, 1e-6 .. 1e-3 of
                their terms apart
  widedeg60     entries from 1e-8 to 1e8 at a degenerate vertex, 60 x 48
  nearparallel  infeasible by two rows 1e-9 .. 1e-6 from parallel, beside
                free columns
  farout        the same rows met only out where free columns reach 1e8,
                feasible and bounded
  dupcols       columns that are others times 2^k, costs and bounds with them
  sumrows60     rows that are sums of others, equalities of less than full
                rank, ranges, at a degenerate vertex, 60 rows and more
  hugebounds    a few bounds of 1e15, costs of mixed signs 1e-3 .. 1e3
  tiny          1 to 5 rows and columns, empty rows, zero columns, any verdict
  widedeg20     the same at 20 x 16, its optimum exact
  widedeg150    the same at 150 x 120 (HiGHS's interior-point method takes
                minutes on some of them)

With "--only NAME,NAME,..." after the families, only the problems named are
written (the problems before them are still drawn, so the names keep their
problems; the drawing stops once each one named is drawn).

Writes one problem a block: a line "# name status optimum" (status 1 ok,
2 infeasible, 3 unbounded), then m n neq, A column-major, c, b, lb, ub, as
whitespace-separated numbers ("inf" for no bound). Run as
  /usr/bin/python3 tools/reference/lp_restated.py SEED COUNT [FAMILY ...] [--only NAMES] > file
COUNT problems of each family named (all when none is).
"""
import sys
from fractions import Fraction

import numpy as np

from lp_exact import exact_optimum, exact_verdict
from lp_highs import (INF, degenerate_problem, far_problem, infeasible_problem, linprog_of, ordinary_problem,
                      print_blocks, singleton_problem, unbounded_problem)

# The families draw infinite bounds and discard the arithmetic on them.
np.seterr(invalid="ignore")

seed = int(sys.argv[1]) if len(sys.argv) > 1 else 7
count = int(sys.argv[2]) if len(sys.argv) > 2 else 2
chosen = sys.argv[3:]
only = None
if "--only" in chosen:
    at = chosen.index("--only")
    only = set(chosen[at + 1].split(","))
    chosen = chosen[:at]
rng = np.random.default_rng(seed)
out = []


def highs_answer(A, b, c, lb, ub, neq, method):
    return linprog_of(c, A, b, lb, ub, neq, method)


def broken(A, b, lb, ub, neq, x):
    """The most x breaks a row, against the row's terms |a|.|x| + |b|, or
    a bound, against the bound."""
    ax = A @ x
    off = np.r_[np.abs(ax[:neq] - b[:neq]), np.maximum(ax[neq:] - b[neq:], 0)]
    worst = np.max(off / np.maximum(np.abs(A) @ np.abs(x) + np.abs(b), 1e-300), initial=0)
    for v, t in ((lb - x, lb), (x - ub, ub)):
        ok = np.isfinite(t) & (v > 0)
        worst = max(worst, np.max(v[ok] / np.maximum(np.abs(t[ok]), 1e-300), initial=0))
    return worst


def add(name, A, b, c, lb, ub, neq, want=None, exact=False):
    """Keeps the problem with HiGHS's verdict and optimum when it gives one
    (and it is `want`, when given). HiGHS's simplex answers within absolute
    tolerances, which on rows and costs of entries 1e-8 .. 1e8 leave its
    optimum off by more than lp's check allows: its point may break a row
    by more than 1e-9 of the row's terms, or a feasible point have an
    objective lower by more than 1e-10 of it. There the optimum is its
    interior-point method's (with crossover), when that point holds to
    1e-12 of its rows' terms. With `exact`, the optimum is then checked in
    rational arithmetic: exact simplex pivots from HiGHS's vertex (see
    lp_exact.py) end at a vertex that is exactly feasible and exactly
    optimal, whose optimum is the reference where it lies more than 1e-10
    of it from the one kept so far (on wide_812_6 both of HiGHS's methods
    stop 2.3e-4 above it)."""
    r = highs_answer(A, b, c, lb, ub, neq, "highs")
    status = {0: 1, 2: 2, 3: 3}.get(r.status)
    if status is None or (want is not None and status != want):
        return False
    opt = r.fun if status == 1 else 0.0
    if status == 1:
        t = highs_answer(A, b, c, lb, ub, neq, "highs-ipm")
        if t.status == 0 and broken(A, b, lb, ub, neq, t.x) <= 1e-12 and (
                broken(A, b, lb, ub, neq, r.x) > 1e-9 or t.fun < r.fun - 1e-10 * abs(r.fun)):
            opt = t.fun
        if exact and (only is None or name in only):
            e = exact_optimum(A, b, c, lb, ub, neq, r.x)
            if e is not None and abs(float(e) - opt) > 1e-10 * abs(opt):
                opt = float(e)
    out.append((name, A, b, c, lb, ub, neq, status, opt))
    return True


def ordinary(name):
    return add(name, *ordinary_problem(rng), 1)


def degenerate(name, m, top):
    return add(name, *degenerate_problem(rng, m, top), 1)


def far(name, top):
    return add(name, *far_problem(rng, top))


def singleton(name):
    return add(name, *singleton_problem(rng))


def unbounded(name):
    return add(name, *unbounded_problem(rng), 3)


def infeasible(name):
    return add(name, *infeasible_problem(rng), 2)


def free_equalities(name, m):
    """Free columns beside equality rows, the problem feasible and bounded."""
    n = m * 5 // 6
    neq = int(rng.integers(m // 6, m // 3))
    A = rng.standard_normal((m, n))
    free = rng.random(n) < 0.35
    lb = np.where(free, -INF, -rng.integers(0, 6, n).astype(float))
    ub = np.where(free, INF, np.where(rng.random(n) < 0.7, lb + rng.integers(1, 20, n), INF))
    x0 = np.where(free, 3 * rng.standard_normal(n), np.where(np.isfinite(ub), lb + (ub - lb) * rng.random(n), lb + 5 * rng.random(n)))
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    c = rng.standard_normal(n) * 10
    return add(name, A, b, c, lb, ub, neq, 1)


def ranges(name, m, at_vertex):
    """Rows lo <= a'x <= hi written as two rows a'x <= hi, -a'x <= -lo, the
    widths from 1e-6 of the row's terms to a few units; at_vertex: many
    rows and columns tight at the generating point."""
    n = m * 5 // 6
    neq = int(rng.integers(0, m // 10 + 1))
    k = m // 3  # rows with a range; each adds a row
    if at_vertex:
        A = rng.integers(-3, 4, (m, n)).astype(float) * (rng.random((m, n)) < 0.4)
        lb = np.zeros(n)
        ub = rng.integers(1, 5, n).astype(float) * 10.0 ** rng.integers(0, 4, n)
        x0 = np.where(rng.random(n) < 0.7, np.where(rng.random(n) < 0.5, lb, ub), rng.integers(0, 4, n) / 4 * ub)
        slack = np.where(rng.random(m) < 0.7, 0.0, rng.integers(1, 3, m))
    else:
        A = rng.standard_normal((m, n))
        lb = -rng.integers(0, 6, n).astype(float)
        ub = np.where(rng.random(n) < 0.7, lb + rng.integers(1, 20, n), INF)
        x0 = np.where(np.isfinite(ub), lb + (ub - lb) * rng.random(n), lb + 5 * rng.random(n))
        slack = rng.random(m)
    slack[:neq] = 0
    b = A @ x0 + slack
    terms = np.abs(A) @ np.abs(x0) + np.abs(b)
    rows = rng.choice(np.arange(neq, m), k, replace=False)
    width = np.where(rng.random(k) < 0.5, terms[rows] * 10.0 ** rng.uniform(-6, -2, k), rng.uniform(0, 4, k))
    if at_vertex:
        width = np.where(rng.random(k) < 0.3, 0.0, width)
    lo = b[rows] - slack[rows] - width * rng.random(k)  # x0 within [lo, hi]
    lo = np.minimum(lo, A[rows] @ x0)
    A = np.r_[A, -A[rows]]
    b = np.r_[b, -lo]
    c = rng.standard_normal(n) * 10 if not at_vertex else rng.integers(-4, 5, n).astype(float)
    return add(name, A, b, c, lb, ub, neq, 1)


def one_inf(name):
    """Finite bounds on every column but one, which has one of +-Inf."""
    m, n = 30, 25
    neq = int(rng.integers(0, 8))
    A = rng.standard_normal((m, n))
    size = 10.0 ** rng.uniform(0, 6, n)
    lb, ub = -size * rng.random(n), size
    j = int(rng.integers(0, n))
    if rng.random() < 0.5:
        lb[j] = -INF
    else:
        ub[j] = INF
    x0 = lb + (ub - lb) * rng.random(n) * 1e-3
    x0[j] = (ub[j] - 1.0) if lb[j] == -INF else lb[j] + 1.0
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    c = rng.standard_normal(n) * 10
    return add(name, A, b, c, lb, ub, neq, 1)


def wide(name):
    """Entries from 1e-8 to 1e8 in one row and among the costs, a bound of
    +-Inf here and there."""
    m, n = 30, 25
    neq = int(rng.integers(0, 8))
    A = rng.standard_normal((m, n)) * 10.0 ** rng.uniform(-8, 8, (m, n))
    A *= rng.random((m, n)) < 0.6
    lb = np.where(rng.random(n) < 0.15, -INF, -rng.integers(0, 6, n).astype(float))
    ub = np.where(rng.random(n) < 0.15, INF, rng.integers(1, 20, n).astype(float))
    x0 = np.where(np.isfinite(lb) & np.isfinite(ub), lb + (ub - lb) * rng.random(n),
                  np.where(np.isfinite(lb), lb + rng.random(n), np.where(np.isfinite(ub), ub - rng.random(n), rng.standard_normal(n))))
    terms = np.abs(A) @ np.abs(x0)
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq) * terms[neq:] * 1e-3]
    c = rng.standard_normal(n) * 10.0 ** rng.uniform(-8, 8, n)
    return add(name, A, b, c, lb, ub, neq, 1, exact=True)


def near_opposite(name):
    """Two rows nearly opposite (entries off by up to 1e-6 relative) whose
    gap of 1e-6 .. 1e-3 of their terms makes the problem infeasible."""
    m, n = 30, 25
    neq = int(rng.integers(0, 6))
    A = rng.standard_normal((m, n))
    lb = np.where(rng.random(n) < 0.2, -INF, 0.0)
    ub = np.where(rng.random(n) < 0.5, INF, 10.0 ** rng.uniform(0, 6, n))
    x0 = np.where(np.isfinite(lb), rng.random(n), -rng.random(n))
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    A[m - 1] = -A[m - 2] * (1 + 1e-6 * rng.uniform(-1, 1, n) * (rng.random() < 0.5))
    terms = np.abs(A[m - 2]) @ np.abs(x0) + abs(b[m - 2])
    gap = terms * 10.0 ** rng.uniform(-6, -3)
    # Over the box the rows allow, a'x <= b and -a'x*(1+d) <= -(b + gap)
    b[m - 1] = -(b[m - 2] + gap)
    c = rng.standard_normal(n)
    return add(name, A, b, c, lb, ub, neq, 2)


def add_checked(name, A, b, c, lb, ub, neq, want=None, exact=False):
    """add() for the families drawn after nearopposite, with an optimum
    that a point holds: of the points of HiGHS's simplex and interior-point
    methods, taken into their bounds, those that break no row by more than
    1e-12 of its terms; the lowest objective among them. A problem where
    neither holds is drawn again: its optimum is not known. Such a point
    is feasible but need not be optimal: on the wide degenerate kind at
    60 x 48 the lowest was up to 1.5e-5 of the objective above the exact
    optimum, so an answer below it wants the exact check. exact: the
    verdict and optimum are those of the simplex method in rational
    arithmetic on the data as given (small problems only), and a problem
    where HiGHS's verdict differs is drawn again."""
    r = highs_answer(A, b, c, lb, ub, neq, "highs")
    status = {0: 1, 2: 2, 3: 3}.get(r.status)
    if status is None or (want is not None and status != want):
        return False
    opt = 0.0
    if exact:
        status_q, opt_q = exact_verdict(c, A, b, lb, ub, neq)
        if status_q != status:
            return False
        if status == 1:
            out.append((name, A, b, c, lb, ub, neq, status, float(opt_q)))
            return True
    if status == 1:
        held = []
        for t in (r, highs_answer(A, b, c, lb, ub, neq, "highs-ipm")):
            if t.status == 0:
                x = np.minimum(np.maximum(t.x, lb), ub)
                if broken(A, b, lb, ub, neq, x) <= 1e-12:
                    held.append(float(c @ x))
        if not held:
            return False
        opt = min(held)
        # A problem named with --only gets the exact check that the wide
        # family gets (see add): on seven wide degenerate problems at 60 x 48
        # the optimum kept is the exact one, where HiGHS's lies 3e-9 to
        # 1.5e-5 of it away (tests/optim/data/lp_restated_widedeg.txt).
        if only is not None and name in only:
            e = exact_optimum(A, b, c, lb, ub, neq, r.x)
            if e is not None and abs(float(e) - opt) > 1e-10 * abs(opt):
                opt = float(e)
    out.append((name, A, b, c, lb, ub, neq, status, opt))
    return True


def wide_degenerate(name, m):
    """Entries from 1e-8 to 1e8 at a degenerate vertex: most columns on a
    bound, most rows met with equality there; slacks and costs as wide."""
    n = m * 4 // 5
    neq = int(rng.integers(0, m // 10))
    A = rng.integers(-3, 4, (m, n)).astype(float) * (rng.random((m, n)) < 0.3) * 10.0 ** rng.uniform(-8, 8, (m, n))
    lb = np.zeros(n)
    ub = rng.integers(1, 5, n).astype(float) * 10.0 ** rng.integers(0, 4, n)
    x0 = np.where(rng.random(n) < 0.8, np.where(rng.random(n) < 0.5, lb, ub), rng.integers(0, 4, n) / 4 * ub)
    terms = np.abs(A) @ np.abs(x0)
    slack = np.where(rng.random(m) < 0.8, 0.0, rng.random(m) * np.maximum(terms, 1.0) * 1e-3)
    slack[:neq] = 0
    # A'x0 rounded up on the inequality rows, so that x0 meets them exactly
    # and the rows met there are met to half a unit in the last place of b.
    b = np.empty(m)
    for i in range(m):
        exact = sum(Fraction(a) * Fraction(t) for a, t in zip(A[i], x0))
        b[i] = float(exact)
        if i >= neq and Fraction(b[i]) < exact:
            b[i] = np.nextafter(b[i], INF)
    b = b + slack
    c = rng.integers(-4, 5, n) * 10.0 ** rng.uniform(-4, 4, n)
    return add_checked(name, A, b, c, lb, ub, neq, 1, exact=m <= 20)


def near_parallel(name, infeasible):
    """Two rows a'x <= b and (a + d)'x >= b + g, d from 1e-9 to 1e-6 of a,
    beside free columns that let a point run far out. infeasible: d only on
    the bounded columns and g more than d'x reaches over their box;
    otherwise d on every column, the rows met at a point whose free
    columns lie out to 1e8, and costs that make the problem bounded
    (c = -A'y + r with y >= 0 on the inequality rows, r >= 0 on the
    columns with a lower bound of 0, r = 0 on the free ones)."""
    m, n = 30, 25
    neq = int(rng.integers(0, 6))
    A = rng.standard_normal((m, n))
    free = rng.random(n) < 0.3
    lb = np.where(free, -INF, 0.0)
    ub = np.where(free, INF, 10.0 ** rng.uniform(0, 4, n))
    far = 10.0 ** rng.uniform(0, 2 if infeasible else 8, n)
    x0 = np.where(free, rng.standard_normal(n) * far, rng.random(n) * np.where(free, 1.0, ub))
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    rel = 10.0 ** rng.uniform(-9, -6)
    d = A[m - 2] * rel * rng.uniform(-1, 1, n)
    if infeasible:
        d = np.where(free, 0.0, d)
        reach = np.maximum(d, 0) @ np.where(free, 0.0, ub)
        A[m - 1] = -(A[m - 2] + d)
        b[m - 1] = -(b[m - 2] + reach * (1 + rng.uniform(0.01, 1)) + 1e-6)
        c = rng.standard_normal(n)
        return add_checked(name, A, b, c, lb, ub, neq, 2)
    A[m - 1] = -(A[m - 2] + d)
    b[m - 1] = A[m - 1] @ x0 + rng.random() * 1e-3
    y = np.r_[rng.standard_normal(neq), rng.random(m - neq) * (rng.random(m - neq) < 0.5)]
    r = np.where(free, 0.0, rng.random(n) * (rng.random(n) < 0.5))
    c = -(A.T @ y) + r
    return add_checked(name, A, b, c, lb, ub, neq, 1)


def duplicate_columns(name):
    """Columns that are others times 2^k, their costs times 2^k and their
    bounds over 2^k: the same column in other units beside itself."""
    m, n = 30, 25
    neq = int(rng.integers(0, 10))
    A = rng.standard_normal((m, n))
    lb = -rng.integers(0, 6, n).astype(float)
    ub = np.where(rng.random(n) < 0.7, lb + rng.integers(1, 20, n), INF)
    c = rng.standard_normal(n) * 10
    copies = int(rng.integers(3, 10))
    to = rng.choice(n, copies, replace=False)
    for t in to:
        s = int(rng.integers(0, n))
        if s == t or s in to:
            continue
        p = 2.0 ** int(rng.integers(-20, 21))
        A[:, t] = A[:, s] * p
        c[t] = c[s] * p
        lb[t], ub[t] = lb[s] / p, ub[s] / p
    x0 = np.where(np.isfinite(ub), lb + (ub - lb) * rng.random(n), lb + 5 * rng.random(n))
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    return add_checked(name, A, b, c, lb, ub, neq, 1)


def sum_rows(name, m):
    """At a degenerate vertex, rows that are sums of two others: sums of
    equality rows as further equalities (the equalities of less than full
    rank), sums of inequality rows with ranges (two rows, widths 0 to a
    few units)."""
    n = m * 5 // 6
    neq = int(rng.integers(1, m // 6 + 2))
    A = rng.integers(-3, 4, (m, n)).astype(float) * (rng.random((m, n)) < 0.4)
    lb = np.zeros(n)
    ub = rng.integers(1, 5, n).astype(float) * 10.0 ** rng.integers(0, 4, n)
    x0 = np.where(rng.random(n) < 0.7, np.where(rng.random(n) < 0.5, lb, ub), rng.integers(0, 4, n) / 4 * ub)
    slack = np.where(rng.random(m) < 0.7, 0.0, rng.integers(1, 3, m).astype(float))
    slack[:neq] = 0
    b = A @ x0 + slack
    eq = [(A[i] + A[j], b[i] + b[j]) for i, j in rng.integers(0, neq, (int(rng.integers(1, 4)), 2))]
    rows, rhs = [], []
    for _ in range(m // 5):
        i, j = rng.choice(np.arange(neq, m), 2, replace=False)
        a, hi = A[i] + A[j], b[i] + b[j]
        lo = a @ x0 - (0.0 if rng.random() < 0.4 else rng.uniform(0, 4))
        rows += [a, -a]
        rhs += [hi, -lo]
    A = np.r_[A[:neq], [a for a, _ in eq], A[neq:], rows]
    b = np.r_[b[:neq], [t for _, t in eq], b[neq:], rhs]
    c = rng.integers(-4, 5, n).astype(float)
    return add_checked(name, A, b, c, lb, ub, neq + len(eq), 1)


def huge_bounds(name):
    """A few columns with a bound of 1e15 beside bounds of a few units,
    costs of mixed signs from 1e-3 to 1e3."""
    m, n = 30, 25
    neq = int(rng.integers(0, 8))
    A = rng.standard_normal((m, n))
    lb = -rng.integers(0, 6, n).astype(float)
    ub = lb + rng.integers(1, 20, n)
    huge = rng.choice(n, int(rng.integers(1, 4)), replace=False)
    for j in huge:
        side = rng.integers(0, 3)
        if side != 1:
            lb[j] = -1e15
        if side != 0:
            ub[j] = 1e15
    # Most rows leave the columns of far bounds out, some all of them, so
    # the costs can take them there.
    A[:, huge] *= (rng.random((m, len(huge))) < 0.15) & (rng.random(len(huge)) < 0.5)
    x0 = lb + (ub - lb) * rng.random(n)
    x0[huge] = rng.standard_normal(len(huge)) * 10
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    c = rng.choice([-1.0, 1.0], n) * 10.0 ** rng.uniform(-3, 3, n)
    return add_checked(name, A, b, c, lb, ub, neq, 1)


def tiny(name):
    """1 to 5 rows and columns, empty rows and zero columns among them,
    bounds from none to fixed; feasible or not, bounded or not, as HiGHS
    finds. An unbounded verdict stands only where the problem with no
    costs is feasible, an infeasible one only where it is infeasible too."""
    m, n = int(rng.integers(1, 6)), int(rng.integers(1, 6))
    neq = int(rng.integers(0, m + 1))
    A = rng.integers(-3, 4, (m, n)).astype(float) * (rng.random((m, n)) < 0.6)
    if rng.random() < 0.3:
        A[int(rng.integers(0, m))] = 0
    if rng.random() < 0.3:
        A[:, int(rng.integers(0, n))] = 0
    kind = rng.integers(0, 4, n)
    lo = -rng.integers(0, 4, n).astype(float)
    lb = np.where(kind == 0, -INF, lo)
    ub = np.where(kind == 1, INF, np.where(kind == 2, lo, lo + rng.integers(1, 5, n)))
    x0 = np.where(np.isfinite(lb), lb, np.where(np.isfinite(ub), ub, 0.0)) + np.where(
        np.isfinite(lb) & np.isfinite(ub), (ub - lb) * rng.random(n), np.where(np.isfinite(lb), 2 * rng.random(n), 0))
    b = A @ x0 + np.r_[np.zeros(neq), rng.integers(0, 3, m - neq)]
    if rng.random() < 0.3:
        b = b + rng.integers(-3, 4, m)
    c = rng.integers(-3, 4, n).astype(float)
    r = highs_answer(A, b, c, lb, ub, neq, "highs")
    if r.status in (2, 3):
        t = highs_answer(A, b, np.zeros(n), lb, ub, neq, "highs")
        if t.status != (0 if r.status == 3 else 2):
            return False
    return add_checked(name, A, b, c, lb, ub, neq)


families = {
    "ordinary": ordinary,
    "degenerate150": lambda name: degenerate(name, 150, 6),
    "degenerate60": lambda name: degenerate(name, 60, 6),
    "degfar60": lambda name: degenerate(name, 60, 12),
    "singleton": singleton,
    "far6": lambda name: far(name, 6),
    "far12": lambda name: far(name, 12),
    "unbounded": unbounded,
    "infeasible": infeasible,
    # Families added later come after the first ones, which keeps the problems
    # of a seed drawn over every family as they were.
    "degenerate400": lambda name: degenerate(name, 400, 6),
    "degenerate1200": lambda name: degenerate(name, 1200, 6),
    "degenerate100": lambda name: degenerate(name, 100, 6),
    "degenerate250": lambda name: degenerate(name, 250, 6),
    "freeeq30": lambda name: free_equalities(name, 30),
    "freeeq90": lambda name: free_equalities(name, 90),
    "ranges30": lambda name: ranges(name, 30, False),
    "rangesdeg60": lambda name: ranges(name, 60, True),
    "oneinf": one_inf,
    "wide": wide,
    "nearopposite": near_opposite,
    "widedeg60": lambda name: wide_degenerate(name, 60),
    "nearparallel": lambda name: near_parallel(name, True),
    "farout": lambda name: near_parallel(name, False),
    "dupcols": duplicate_columns,
    "sumrows60": lambda name: sum_rows(name, 60),
    "hugebounds": huge_bounds,
    "tiny": tiny,
    "widedeg20": lambda name: wide_degenerate(name, 20),
    "widedeg150": lambda name: wide_degenerate(name, 150),
}
for family, make in families.items():
    # With --only, the drawing stops once every problem named is drawn.
    if chosen and family not in chosen or only is not None and only <= {o[0] for o in out}:
        continue
    k = 0
    while k < count:
        k += make("%s_%d_%d" % (family, seed, k))

print("# Generated by tools/reference/lp_restated.py %s (scipy linprog, HiGHS); do not edit." %
      " ".join(sys.argv[1:]))
print_blocks(out, lambda name: only is None or name in only)
