"""The call of scipy's linprog(method='highs') on a problem in lp's form
(the first neq rows equalities, the rest <=; infinite bounds as +-Inf), the
kinds of problem the audits of lp draw, and the writing of their data as
C++ initializers or as blocks of numbers, shared by the lp reference
scripts."""

import numpy as np
from scipy.optimize import linprog

INF = np.inf


def linprog_of(c, A, b, lb, ub, neq, method="highs"):
    """scipy's linprog with the given method on the problem in lp's form."""
    m = len(b)
    kw = {}
    if neq > 0:
        kw["A_eq"], kw["b_eq"] = A[:neq], b[:neq]
    if neq < m:
        kw["A_ub"], kw["b_ub"] = A[neq:], b[neq:]
    bounds = [(None if l == -INF else l, None if u == INF else u) for l, u in zip(lb, ub)]
    return linprog(c, bounds=bounds, method=method, **kw)


def highs(c, A, b, lb, ub, neq):
    """HiGHS's status in lp's codes (1 optimal, 2 infeasible, 3 unbounded;
    None for any other) and its optimum (0 when not optimal)."""
    r = linprog_of(c, A, b, lb, ub, neq)
    status = {0: 1, 2: 2, 3: 3}.get(r.status)
    return status, (r.fun if r.status == 0 else 0.0)


def keep(into, name, A, b, c, lb, ub, neq, want=None):
    """Appends the problem with HiGHS's verdict and optimum to `into`, when
    HiGHS gives one (and it is `want`, when given); whether it did."""
    status, opt = highs(c, A, b, lb, ub, neq)
    if status is None or (want is not None and status != want):
        return False
    into.append((name, A, b, c, lb, ub, neq, status, opt))
    return True


def ordinary_problem(rng):
    """An ordinary problem of the audit: 30 x 25, some equality rows, bounds
    of a few units, feasible by construction; (A, b, c, lb, ub, neq)."""
    m, n = 30, 25
    neq = int(rng.integers(0, 13))
    A = rng.standard_normal((m, n))
    lb = -rng.integers(0, 6, n).astype(float)
    ub = np.where(rng.random(n) < 0.7, lb + rng.integers(1, 20, n), INF)
    x0 = np.where(np.isfinite(ub), lb + (ub - lb) * rng.random(n), lb + 5 * rng.random(n))
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    c = rng.standard_normal(n) * 10
    return A, b, c, lb, ub, neq


def degenerate_problem(rng, m, top):
    """m x 4m/5 built at a vertex with most columns on a bound and most
    rows met with equality there, integer rows, bounds up to 4*10^top."""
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
    return A, b, c, lb, ub, neq


def far_problem(rng, top):
    """30 x 25, rows of size 1, bounds of 10^3 .. 10^top."""
    m, n = 30, 25
    neq = int(rng.integers(0, 11))
    A = rng.standard_normal((m, n))
    size = 10.0 ** rng.uniform(3, top, n)
    lb = np.where(rng.random(n) < 0.6, 0.0, -size)
    ub = np.where(rng.random(n) < 0.8, size, INF)
    x0 = rng.random(n) * 3
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    c = rng.standard_normal(n) * 10
    return A, b, c, lb, ub, neq


def singleton_problem(rng):
    """30 x 25, ten rows of one entry beside bounds up to 1e10."""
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
    return A, b, c, lb, ub, neq


def unbounded_problem(rng):
    """30 x 25 with free columns, feasible; costs that may lead along a ray."""
    m, n = 30, 25
    neq = int(rng.integers(0, 6))
    A = rng.standard_normal((m, n))
    free = rng.random(n) < 0.4
    lb = np.where(free, -INF, 0.0)
    ub = np.where(free | (rng.random(n) < 0.5), INF, 10.0 ** rng.uniform(0, 12, n))
    x0 = np.where(free, rng.standard_normal(n), rng.random(n))
    b = A @ x0 + np.r_[np.zeros(neq), rng.random(m - neq)]
    c = rng.standard_normal(n)
    return A, b, c, lb, ub, neq


def infeasible_problem(rng):
    """30 x 25 whose last two rows contradict."""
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
    return A, b, c, lb, ub, neq


def print_blocks(problems, chosen=lambda name: True):
    """The problems (name, A, b, c, lb, ub, neq, status, optimum) that
    `chosen` keeps, one a block: a line "# name status optimum", then m n
    neq, A column-major, c, b, lb, ub ("inf" for no bound)."""
    num = lambda t: "inf" if t == INF else "-inf" if t == -INF else repr(float(t))
    for name, A, b, c, lb, ub, neq, status, opt in problems:
        if not chosen(name):
            continue
        m, n = A.shape
        print("# %s %d %r" % (name, status, float(opt)))
        print(m, n, neq)
        for part in (A.flatten(order="F"), c, b, lb, ub):
            print(" ".join(num(t) for t in part))


def cxx(v):
    """A C++ initializer of doubles, infinities as INFINITY."""
    fmt = lambda t: "INFINITY" if t == INF else "-INFINITY" if t == -INF else repr(float(t))
    return "{" + ", ".join(fmt(t) for t in v) + "}"


def header(script, fields):
    """The two comment lines that open a generated table."""
    print("// Generated by tools/reference/%s (scipy linprog, HiGHS); do not edit." % script)
    print("// name, m, n, neq, A (column-major), b, c, %s, status (1 ok, 2 infeasible, 3 unbounded), optimum" % fields)
