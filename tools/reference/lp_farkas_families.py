"""Infeasible linear programs whose contradiction is plain but hides among
rows of another size, and their feasible neighbours, with HiGHS's verdict
and optimum (scipy linprog, method "highs").

Two families:
- a contradicting pair of limits of size 1 (a x <= 1, -a x <= -2, a >= 0
  off the pairs) beside pairs of columns on bounds of 1e19 whose terms
  cancel (A_b = -A_a, costs that push both out to the bound), random dense
  rows otherwise; the neighbour has -a x <= -0.5;
- hundreds of sparse rows (five to ten entries) met by a point, among
  which rows 1 and 2 and their negated sum miss by 1 (row 3 is -(row 1 +
  row 2), its limit 1 below what the other two allow); free columns, some
  boxed by rows of one entry (|x_j| <= 10 as two rows each); no costs (a
  search for a point) or costs where the box holds them; the neighbour
  leaves the three rows a slack of 1.

Writes tests/optim/data/lp_farkas_families.inc: per problem its name, m, n,
neq (the first neq rows equalities, the rest <=), A as 0-based triplets,
b, c, lb, ub (1e20 for none), status (1 ok, 2 infeasible) and optimum.
"""
import os
import sys

import numpy as np
from scipy.optimize import linprog

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lp_bound_sweep import with_pairs  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
U = 1e19


def highs(A, b, c, neq, lb, ub):
    bounds = [(None if l <= -1e20 else l, None if u >= 1e20 else u) for l, u in zip(lb, ub)]
    m = A.shape[0]
    r = linprog(c, A_ub=A[neq:] if neq < m else None, b_ub=b[neq:] if neq < m else None,
                A_eq=A[:neq] if neq > 0 else None, b_eq=b[:neq] if neq > 0 else None, bounds=bounds,
                method="highs")
    return {0: 1, 2: 2, 3: 3}.get(r.status), r.fun


def vec(v):
    return "{" + ", ".join(repr(float(x)) for x in v) + "}"


def ivec(v):
    return "{" + ", ".join(str(int(x)) for x in v) + "}"


cases = []


def add(name, A, b, c, neq, lb, ub, status, optimum):
    I, J = np.nonzero(A)
    cases.append('{"%s", %d, %d, %d, %s, %s, %s, %s, %s, %s, %s, %d, %s},' % (
        name, A.shape[0], A.shape[1], neq, ivec(I), ivec(J), vec(A[I, J]), vec(b), vec(c), vec(lb), vec(ub),
        status, repr(float(optimum))))


def pairs_problem(m, n, neq, pairs, density, gen):
    A, b, c, neq, _ = with_pairs(m, n, neq, 0, pairs, density, 1.0, gen)
    A = A.copy()
    b = np.asarray(b, float).copy()
    # The last two rows: a x <= 1 and -a x <= -2, a >= 0 off the pairs.
    A[-2] = np.abs(A[-2])
    A[-2, n:] = 0.0
    if not A[-2].any():
        A[-2, 0] = 1.0
    A[-1] = -A[-2]
    b[-2] = 1.0
    return A, b, np.asarray(c, float), neq


def pairs_family():
    gen = np.random.default_rng(20261212)
    for m, n, neq, pairs, density in [(10, 15, 2, 2, 1), (12, 20, 0, 2, 0.4), (15, 25, 3, 3, 1),
                                      (20, 30, 4, 2, 0.3)]:
        # Drawn again where the neighbour has no point either (the other
        # rows hold a x above 1).
        while True:
            A, b, c, eqs = pairs_problem(m, n, neq, pairs, density, gen)
            N = A.shape[1]
            b[-1] = -0.5
            if highs(A, b, c, eqs, np.zeros(N), np.full(N, 1e12))[0] == 1:
                break
        neq = eqs
        lb, ub = np.zeros(N), np.full(N, U)
        for last, what in [(-2.0, "infeasible"), (-0.5, "feasible")]:
            b[-1] = last
            status, f = highs(A, b, c, neq, lb, ub)
            if status in (1, None) and what == "feasible":
                # HiGHS's tolerances are absolute, and at 1e19 it may give
                # up: past its last break point the optimum is affine in U,
                # so it is taken from the line through 1e9 and 1e12 (the one
                # at 1e6 on it too).
                fs = [highs(A, b, c, neq, lb, np.full(N, u))[1] for u in (1e6, 1e9, 1e12)]
                slope = (fs[2] - fs[1]) / (1e12 - 1e9)
                assert abs(fs[1] + slope * (1e6 - 1e9) - fs[0]) <= 1e-7 * max(1.0, abs(fs[0]))
                f = fs[2] + slope * (U - 1e12)
            expected = 2 if what == "infeasible" else 1
            if what == "feasible":
                status = 1
            assert status == expected, (m, n, what, status)
            add("%dx%d, %d pairs on bounds of 1e19, %s" % (m, A.shape[1] - 2 * pairs, pairs, what), A, b.copy(), c,
                neq, lb, ub, status, f if status == 1 else 0.0)


def sparse_rows(m, n, boxed, costs, gen):
    A = np.zeros((m, n))
    for i in range(m):
        for _ in range(int(gen.integers(5, 11))):
            A[i, gen.integers(0, n)] += round(gen.uniform(-1, 1), 3)
    A[2] = -(A[0] + A[1])
    p = gen.uniform(-0.5, 0.5, n).round(3)
    b = (A @ p + np.abs(gen.uniform(-1, 1, m))).round(6)
    b[:2] = A[:2] @ p
    rows = [A]
    limits = [b]
    for j in boxed:
        e = np.zeros((2, n))
        e[0, j], e[1, j] = 1.0, -1.0
        rows.append(e)
        limits.append([10.0, 10.0])
    A = np.vstack(rows)
    b = np.concatenate(limits)
    c = gen.uniform(-1, 1, n).round(3) if costs else np.zeros(n)
    return A, b, c


def sparse_family():
    gen = np.random.default_rng(20261213)
    for m, n, boxes, costs in [(200, 150, 150, False), (200, 150, 150, True), (120, 90, 45, False),
                               (200, 150, 0, False)]:
        A, b, c = sparse_rows(m, n, sorted(gen.choice(n, size=boxes, replace=False)), costs, gen)
        N = A.shape[1]
        lb, ub = np.full(N, -1e20), np.full(N, 1e20)
        for miss, what in [(1.0, "infeasible"), (-1.0, "feasible")]:
            b[2] = -(b[0] + b[1] + miss)
            status, f = highs(A, b, c, 0, lb, ub)
            assert status == (2 if what == "infeasible" else 1), (m, n, what, status)
            add("%d sparse rows, %d boxed of %d free columns%s, rows that miss in threes, %s" % (
                m, boxes, n, ", costs" if costs else "", what), A, b.copy(), c, 0, lb, ub, status,
                f if status == 1 else 0.0)


if __name__ == "__main__":
    pairs_family()
    sparse_family()
    with open(os.path.join(ROOT, "tests", "optim", "data", "lp_farkas_families.inc"), "w") as out:
        out.write("// Generated by tools/reference/lp_farkas_families.py (scipy linprog, HiGHS); do not edit.\n")
        out.write("// name, m, n, neq, A as 0-based triplets (rows, columns, values), b, c, lb, ub, status, optimum\n")
        for row in cases:
            out.write(row + "\n")
    print(len(cases), "cases")
