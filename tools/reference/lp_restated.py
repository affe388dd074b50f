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

With "--only NAME,NAME,..." after the families, only the problems named are
written (the others are still drawn, so the names keep their problems).

Writes one problem a block: a line "# name status optimum" (status 1 ok,
2 infeasible, 3 unbounded), then m n neq, A column-major, c, b, lb, ub, as
whitespace-separated numbers ("inf" for no bound). Run as
  /usr/bin/python3 tools/reference/lp_restated.py SEED COUNT [FAMILY ...] [--only NAMES] > file
COUNT problems of each family named (all when none is).
"""
import sys

import numpy as np

from lp_highs import INF, keep, ordinary_problem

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


def add(name, A, b, c, lb, ub, neq, want=None):
    return keep(out, name, A, b, c, lb, ub, neq, want)


def ordinary(name):
    A, b, c, lb, ub, neq = ordinary_problem(rng)
    return add(name, A, b, c, lb, ub, neq, 1)


def degenerate(name, m, top):
    n = m * 4 // 5
    neq = int(rng.integers(0, m // 10))
    A = rng.integers(-3, 4, (m, n)).astype(float) * (rng.random((m, n)) < 0.3)
    lb = np.zeros(n)
    ub = rng.integers(1, 5, n).astype(float) * 10.0 ** rng.integers(0, top + 1, n)
    x0 = np.where(rng.random(n) < 0.8, np.where(rng.random(n) < 0.5, lb, ub), rng.integers(0, 4, n) / 4 * ub)
    slack = np.where(rng.random(m) < 0.8, 0.0, rng.integers(1, 3, m))
    slack[:neq] = 0
    b = A @ x0 + slack
    c = rng.integers(-4, 5, n).astype(float)
    return add(name, A, b, c, lb, ub, neq, 1)


def far(name, top):
    m, n = 30, 25
    neq = int(rng.integers(0, 11))
    A = rng.standard_normal((m, n))
    size = 10.0 ** rng.uniform(3, top, n)
    lb = np.where(rng.random(n) < 0.6, 0.0, -size)
    ub = np.where(rng.random(n) < 0.8, size, INF)
    x0 = rng.random(n) * 3
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    c = rng.standard_normal(n) * 10
    return add(name, A, b, c, lb, ub, neq)


def singleton(name):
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
    return add(name, A, b, c, lb, ub, neq)


def unbounded(name):
    m, n = 30, 25
    neq = int(rng.integers(0, 6))
    A = rng.standard_normal((m, n))
    free = rng.random(n) < 0.4
    lb = np.where(free, -INF, 0.0)
    ub = np.where(free | (rng.random(n) < 0.5), INF, 10.0 ** rng.uniform(0, 12, n))
    x0 = np.where(free, rng.standard_normal(n), rng.random(n))
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    c = rng.standard_normal(n)
    return add(name, A, b, c, lb, ub, neq, 3)


def infeasible(name):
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
    return add(name, A, b, c, lb, ub, neq, 2)


families = {
    "ordinary": ordinary,
    "degenerate150": lambda name: degenerate(name, 150, 6),
    "degenerate60": lambda name: degenerate(name, 60, 6),
    "degfar60": lambda name: degenerate(name, 60, 12),
    "degenerate400": lambda name: degenerate(name, 400, 6),
    "degenerate1200": lambda name: degenerate(name, 1200, 6),
    "singleton": singleton,
    "far6": lambda name: far(name, 6),
    "far12": lambda name: far(name, 12),
    "unbounded": unbounded,
    "infeasible": infeasible,
}
for family, make in families.items():
    if chosen and family not in chosen:
        continue
    k = 0
    while k < count:
        k += make("%s_%d_%d" % (family, seed, k))


def num(t):
    return "inf" if t == INF else "-inf" if t == -INF else repr(float(t))


print("# Generated by tools/reference/lp_restated.py %s (scipy linprog, HiGHS); do not edit." %
      " ".join(sys.argv[1:]))
for name, A, b, c, lb, ub, neq, status, opt in out:
    if only is not None and name not in only:
        continue
    m, n = A.shape
    print("# %s %d %r" % (name, status, float(opt)))
    print(m, n, neq)
    for part in (A.flatten(order="F"), c, b, lb, ub):
        print(" ".join(num(t) for t in part))
