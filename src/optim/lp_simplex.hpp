// The bounded-variable simplex that finishes lp's solves (the crossover):
// from the point the interior-point iterations leave, each column goes to a
// bound or into a basis, and primal simplex steps end at a vertex of the
// problem as the user gave it, or at a certificate of infeasibility or
// unboundedness. Whatever it reports has been checked on that problem.
// Kept apart from the interior-point driver: it shares no state with the
// iterations, only the problem and a starting point.
#pragma once

#include "optim/lp_solver.hpp"

#include <limits>
#include <vector>

// The problem as given: lo <= A x <= hi (rows), l <= x <= u (columns);
// magnitudes of 1e20 and beyond are infinite.
struct LpGivenProblem {
    int m = 0, n = 0;
    std::vector<std::vector<LpEntry>> cols;  // per column: (row, value)
    std::vector<double> lo, hi, c, l, u;
};

struct LpVertex {
    // 1 optimal (a checked vertex), 2 infeasible (a checked Farkas ray), 3
    // unbounded (a checked point and ray), 0 nothing proven.
    int status = 0;
    // x: the vertex; y: per row, with c + A'y less the bound multipliers
    // zero; for status 2, y is the Farkas ray; for status 3, ray the
    // direction and x the point it leaves from.
    std::vector<double> x, y, ray;
    double objective = 0;
    int iterations = 0;
};

// Whether the dense factors of its bases keep a problem's simplex cheap
// beside its interior-point solve.
bool lp_vertex_fits(int m, int n);

// The simplex from `start` (one value per column; empty or non-finite
// entries: a start at the bound nearest 0), giving up (status 0) after
// max_iterations steps. start_y, where it has one value per row, holds the
// multipliers that came with the start (c + A'y less the bound multipliers
// nil): they help choose the first basis.
LpVertex lp_vertex(const LpGivenProblem& p, const std::vector<double>& start,
                   int max_iterations = std::numeric_limits<int>::max(),
                   const std::vector<double>& start_y = {});

// The checks, each on the problem as given. A row holds within a small
// multiple of eps times its own terms |a_i|.|x| + the size of its limits;
// a bound holds exactly; a reduced cost has its sign within the same share
// of its terms |c_j| + |a_j|.|y|.
bool lp_point_holds(const LpGivenProblem& p, const std::vector<double>& x);
bool lp_optimum_holds(const LpGivenProblem& p, const std::vector<double>& x, const std::vector<double>& y);
// y proves that no x meets the rows and bounds: y'A x is bounded over the
// box of x away from y' r over the box of the rows.
bool lp_farkas_holds(const LpGivenProblem& p, const std::vector<double>& y);
// y (per row, either sign) as a Farkas ray of p, its entries at the
// rounding of the largest dropped, checked by lp_farkas_holds; empty where
// none checks.
std::vector<double> lp_farkas_ray(const LpGivenProblem& p, const std::vector<double>& y);
// d keeps every row and bound from any point and lowers the cost.
bool lp_ray_holds(const LpGivenProblem& p, const std::vector<double>& d);
