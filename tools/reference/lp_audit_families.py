#!/usr/bin/python3
"""Random linear programs of the kinds an audit of lp against HiGHS met,
with HiGHS's verdict and optimum (scipy's linprog(method='highs')), for
LpVertex.AuditFamiliesAgreeWithTheReference in tests/optim/lp_vertex_test.cpp.

ordinary: 30 x 25, some equality rows, bounds of a few units.
degenerate: 150 x 120 (or smaller) built at a vertex with most columns on a
  bound and most rows met with equality there.
far6, far12: 30 x 25, rows of size 1, bounds of 10^3 .. 10^6 or 10^12.
singleton: 30 x 25 with rows of one entry beside bounds up to 1e10.
unbounded: 30 x 25 with free columns, costs along a ray.
infeasible: 30 x 25 with two rows that contradict.

Writes one problem a block: a line "# name status optimum" (status 1 ok,
2 infeasible, 3 unbounded), then m n neq, A column-major, c, b, lb, ub, as
whitespace-separated numbers ("inf" for no bound). Run as
  /usr/bin/python3 tools/reference/lp_audit_families.py SEED COUNT [SIZE] > file
COUNT problems of each family (half as many degenerate ones); SIZE the
degenerate family's rows (150).
"""
import sys

import numpy as np

from lp_highs import INF, highs

seed = int(sys.argv[1]) if len(sys.argv) > 1 else 94
count = int(sys.argv[2]) if len(sys.argv) > 2 else 2
dsize = int(sys.argv[3]) if len(sys.argv) > 3 else 150
rng = np.random.default_rng(seed)
out = []


def add(name, A, b, c, lb, ub, neq, want=None):
    status, opt = highs(c, A, b, lb, ub, neq)
    if status is None or (want is not None and status != want):
        return False
    out.append((name, A, b, c, lb, ub, neq, status, opt))
    return True


def ordinary(k):
    m, n = 30, 25
    neq = int(rng.integers(0, 13))
    A = rng.standard_normal((m, n))
    lb = -rng.integers(0, 6, n).astype(float)
    ub = np.where(rng.random(n) < 0.7, lb + rng.integers(1, 20, n), INF)
    x0 = np.where(np.isfinite(ub), lb + (ub - lb) * rng.random(n), lb + 5 * rng.random(n))
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    c = rng.standard_normal(n) * 10
    return add("ordinary%d" % k, A, b, c, lb, ub, neq)


def degenerate(k):
    m, n = dsize, dsize * 4 // 5
    neq = int(rng.integers(0, m // 10))
    A = rng.integers(-3, 4, (m, n)).astype(float) * (rng.random((m, n)) < 0.3)
    lb = np.zeros(n)
    ub = rng.integers(1, 5, n).astype(float) * 10.0 ** rng.integers(0, 7, n)
    x0 = np.where(rng.random(n) < 0.8, np.where(rng.random(n) < 0.5, lb, ub), rng.integers(0, 4, n) / 4 * ub)
    slack = np.where(rng.random(m) < 0.8, 0.0, rng.integers(1, 3, m))
    slack[:neq] = 0
    b = A @ x0 + slack
    c = rng.integers(-4, 5, n).astype(float)
    return add("degenerate%d" % k, A, b, c, lb, ub, neq, 1)


def far(k, top):
    m, n = 30, 25
    neq = int(rng.integers(0, 11))
    A = rng.standard_normal((m, n))
    size = 10.0 ** rng.uniform(3, top, n)
    lb = np.where(rng.random(n) < 0.6, 0.0, -size)
    ub = np.where(rng.random(n) < 0.8, size, INF)
    x0 = rng.random(n) * 3
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    c = rng.standard_normal(n) * 10
    return add("far%d_%d" % (top, k), A, b, c, lb, ub, neq)


def singleton(k):
    m, n = 30, 25
    neq = 4
    A = rng.standard_normal((m, n))
    single = rng.choice(np.arange(neq, m), 10, replace=False)
    for i in single:
        j = int(rng.integers(0, n))
        A[i] = 0
        A[i, j] = rng.choice([0.5, -2.0, 3.0, 1.0])
    scale = 10.0 ** rng.uniform(3, 10, n)
    lb = np.where(rng.random(n) < 0.5, 0.0, -scale)
    ub = scale
    x0 = rng.random(n)
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    for i in single:
        b[i] = A[i] @ x0 + rng.random() * 3
    c = rng.standard_normal(n) * 1e3
    return add("singleton%d" % k, A, b, c, lb, ub, neq)


def unbounded(k):
    m, n = 30, 25
    neq = int(rng.integers(0, 6))
    A = rng.standard_normal((m, n))
    free = rng.random(n) < 0.4
    lb = np.where(free, -INF, 0.0)
    ub = np.where(free | (rng.random(n) < 0.5), INF, 10.0 ** rng.uniform(0, 12, n))
    x0 = np.where(free, rng.standard_normal(n), rng.random(n))
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    c = rng.standard_normal(n)
    return add("unbounded%d" % k, A, b, c, lb, ub, neq, 3)


def infeasible(k):
    m, n = 30, 25
    neq = int(rng.integers(0, 6))
    A = rng.standard_normal((m, n))
    lb = np.zeros(n)
    ub = np.where(rng.random(n) < 0.5, INF, 10.0 ** rng.uniform(0, 12, n))
    x0 = rng.random(n)
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    A[m - 1] = -A[m - 2]
    b[m - 1] = -b[m - 2] - 10.0 ** rng.uniform(-3, 0)
    c = rng.standard_normal(n)
    return add("infeasible%d" % k, A, b, c, lb, ub, neq, 2)


families = [ordinary, degenerate, lambda k: far(k, 6), lambda k: far(k, 12), singleton, unbounded, infeasible]
for make in families:
    k = 0
    # The degenerate problems are the largest: half as many of them.
    while k < (max(1, (count + 1) // 2) if make is degenerate else count):
        k += make(k)


def num(t):
    return "inf" if t == INF else "-inf" if t == -INF else repr(float(t))


print("# Generated by tools/reference/lp_audit_families.py %d %d %d (scipy linprog, HiGHS); do not edit." %
      (seed, count, dsize))
for name, A, b, c, lb, ub, neq, status, opt in out:
    m, n = A.shape
    print("# %s %d %r" % (name, status, float(opt)))
    print(m, n, neq)
    for part in (A.flatten(order="F"), c, b, lb, ub):
        print(" ".join(num(t) for t in part))
