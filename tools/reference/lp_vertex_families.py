#!/usr/bin/python3
"""Families of linear programs of the kinds a random audit of lp met, with
HiGHS's verdict and optimum (scipy's linprog(method='highs')), for
LpVertex.* in tests/optim/lp_vertex_test.cpp.

ordinary: 30 x 25, some equality rows, bounds of a few units.
degenerate: 40 x 30 built at a vertex with most columns on a bound and most
  rows met with equality there.
singleton: 12 x 8 with rows of one entry beside bounds up to 1e10.
far: 30 x 25, rows of size 1, each column's bounds 10^3 .. 10^12.
unbounded: 20 x 15 with free columns, costs along a ray.
infeasible: 20 x 15 with two rows that contradict.

The first neq rows are equalities, the rest <=. Prints one C++ initializer
per problem (name, m, n, neq, A column-major, b, c, lb, ub, status 1 ok /
2 infeasible / 3 unbounded, optimum); run as
  /usr/bin/python3 tools/reference/lp_vertex_families.py > tests/optim/data/lp_vertex_families.inc
"""
import numpy as np

from lp_highs import INF, cxx, header, keep, ordinary_problem

P = []


def add(name, A, b, c, lb, ub, neq, want=None):
    return keep(P, name, A, b, c, lb, ub, neq, want)


rng = np.random.default_rng(94)

# ordinary
k = 0
while k < 8:
    A, b, c, lb, ub, neq = ordinary_problem(rng)
    k += add("ordinary%d" % k, A, b, c, lb, ub, neq, 1)

# degenerate: the vertex x0 has most columns on a bound and most rows tight
k = 0
while k < 6:
    m, n = 40, 30
    neq = int(rng.integers(0, 10))
    A = rng.integers(-3, 4, (m, n)).astype(float)
    lb = np.zeros(n)
    ub = rng.integers(1, 5, n).astype(float)
    x0 = np.where(rng.random(n) < 0.7, np.where(rng.random(n) < 0.5, lb, ub), rng.integers(0, 4, n) / 4 * ub)
    slack = np.where(rng.random(m) < 0.7, 0.0, rng.integers(1, 3, m))
    slack[:neq] = 0
    b = A @ x0 + slack
    c = rng.integers(-4, 5, n).astype(float)
    k += add("degenerate%d" % k, A, b, c, lb, ub, neq, 1)

# rows of one entry beside far bounds
k = 0
while k < 6:
    m, n = 12, 8
    neq = 3
    A = rng.standard_normal((m, n))
    single = rng.choice(np.arange(neq, m), 4, replace=False)
    for i in single:
        j = int(rng.integers(0, n))
        A[i] = 0
        A[i, j] = rng.choice([0.5, -2.0, 3.0])
    scale = 10.0 ** rng.uniform(3, 10, n)
    lb = np.where(rng.random(n) < 0.5, 0.0, -scale)
    ub = scale
    x0 = lb + (ub - lb) * rng.random(n) * 1e-9 + rng.random(n)
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    for i in single:
        b[i] = A[i] @ x0 + rng.random() * 3
    c = rng.standard_normal(n) * 1e3
    k += add("singleton%d" % k, A, b, c, lb, ub, neq, 1)

# far bounds beside rows of size 1
k = 0
while k < 8:
    m, n = 30, 25
    neq = int(rng.integers(0, 11))
    A = rng.standard_normal((m, n))
    size = 10.0 ** rng.uniform(3, 12, n)
    lb = np.where(rng.random(n) < 0.6, 0.0, -size)
    ub = np.where(rng.random(n) < 0.8, size, INF)
    x0 = rng.random(n) * 3
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    c = rng.standard_normal(n) * 10
    k += add("far%d" % k, A, b, c, lb, ub, neq)

# unbounded
k = 0
while k < 5:
    m, n = 20, 15
    neq = int(rng.integers(0, 6))
    A = rng.standard_normal((m, n))
    free = rng.random(n) < 0.4
    lb = np.where(free, -INF, 0.0)
    ub = np.where(free | (rng.random(n) < 0.5), INF, 10.0)
    x0 = np.where(free, rng.standard_normal(n), rng.random(n))
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    c = rng.standard_normal(n)
    k += add("unbounded%d" % k, A, b, c, lb, ub, neq, 3)

# infeasible: a row and its negation with limits that cross
k = 0
while k < 3:
    m, n = 20, 15
    neq = int(rng.integers(0, 6))
    A = rng.standard_normal((m, n))
    lb = np.zeros(n)
    ub = np.where(rng.random(n) < 0.5, INF, 10.0)
    x0 = rng.random(n)
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    A[m - 1] = -A[m - 2]
    b[m - 1] = -b[m - 2] - 0.5
    c = rng.standard_normal(n)
    k += add("infeasible%d" % k, A, b, c, lb, ub, neq, 2)

header("lp_vertex_families.py", "lb, ub")
for name, A, b, c, lb, ub, neq, status, opt in P:
    m, n = A.shape
    print('{"%s", %d, %d, %d, %s, %s, %s, %s, %s, %d, %r},' % (
        name, m, n, neq, cxx(A.flatten(order="F")), cxx(b), cxx(c), cxx(lb), cxx(ub), status, float(opt)))
