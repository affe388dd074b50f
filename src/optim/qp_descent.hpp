// The active-set descent of qp for objectives that are not convex, in plain
// arrays: one factorisation of the reduced Hessian per step, and a basis of
// the null space only for the general rows that hold.
#pragma once

#include <vector>

namespace qp_descent {

// min 0.5 x'Hx + f'x, A x <= b with the first neq rows equalities; H
// (nx x nx) and A (m x nx) dense, column-major.
struct problem {
    int nx = 0, m = 0, neq = 0;
    const double* H = nullptr;
    const double* f = nullptr;
    const double* A = nullptr;
    const double* b = nullptr;
};

struct result {
    // minimum: x and lambda (m entries) meet the conditions of a local
    // minimum; ray: d is a direction from x that no row stops, along which
    // the objective curves down or falls (the caller verifies it).
    enum class end { minimum, ray, failed } how = end::failed;
    std::vector<double> x, lambda, d;
};

// From x, a point that meets the rows to `rounding` of their terms.
// `flat` is the curvature (along a unit direction) that counts as rounding.
result descend(const problem& p, std::vector<double> x, double flat, double rounding);

// Whether 0.5 x'Hx is convex, to `flat`, on the null space of the k
// independent rows E (k x nx, column-major): H + flat I positive definite
// there, read from the inertia of [H + flat I, E'; E, 0].
bool convex_on_rows(int nx, const double* H, int k, const double* E, double flat);

} // namespace qp_descent
