// The bounded-variable primal simplex of lp's crossover, on the problem as
// given: columns x and one logical r_i per row, A x - r = 0, each with its
// bounds. The basis is factorised densely (LU with partial pivoting) and
// updated by eta columns between factorisations; phase 1 minimises the sum
// of the basic variables' infeasibilities, phase 2 the cost; bounds moved
// for a while (past a stall of phase 1, or a long run of degenerate steps)
// come back at the end and a dual simplex removes what they leave broken.
// Tolerances are shares of each row's and column's own terms, so rows of 1
// beside bounds of 1e12, or costs scaled by 1e-9, are judged alike.
#include "optim/lp_simplex.hpp"

#include "optim/lp_basis.hpp"
#include "platform/blas_threads.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

constexpr double lp_inf = 1e20;
// A side without a bound, inside the simplex: values beyond 1e20 are
// ordinary there (a free column the user scaled by 2^-200).
constexpr double none = std::numeric_limits<double>::infinity();
constexpr double eps = DBL_EPSILON;
// Feasibility inside the simplex, and of the answer it reports: shares of
// the terms of a row (its limits and |a_ij x_j|).
constexpr double primal_share = 128 * eps;
constexpr double check_share = 2048 * eps;
// A reduced cost that counts as wrong-signed in pricing, as a share of its
// terms |c_j| + |a_j|.|y|.
constexpr double dual_share = 1e-11;
// The rounding of the multipliers, a share of the largest: a column whose
// rows hold only multipliers of that size (degenerate duals that should be
// 0) has a reduced cost of that size, of either sign.
constexpr double dual_floor = 1e3 * DBL_EPSILON;
// The end of phase 2 prices again on refined multipliers, each reduced
// cost judged by its own rounding: a few eps of its terms, multipliers that
// should be 0 at eps^2 of the largest (their rounding once refined), and
// what moving the variable by its own size (its value and the room its
// rows give it) would change of the objective's terms |c|.|x|. Rows whose
// entries run from 1e-8 to 1e8 hold multipliers 1e20 apart: a wrong-signed
// one of 1e-9 beside 1e8 (5e-17 of the largest) is real, and the vertex it
// was left at was 2e-4 above the optimum. Such multipliers would have
// moved the objective by 1.5e-9 to 90 of its terms. On degenerate
// problems of 1000 rows with far bounds the multipliers that should be 0
// came out 1e-16 beside 4, and were priced through 20000 degenerate
// pivots; they would have moved it by no more than 2e-17 of its terms.
constexpr double fine_share = 16 * eps;
constexpr double fine_floor = 1e3 * eps * eps;
constexpr double objective_floor = 1e3 * eps;
// The check: a reduced cost is wrong-signed beyond 1e-9 of its terms
// |c_j| + |a_j|.|y| and the rounding of the multipliers as a share of the
// largest, or else beyond 1e-9 of its cost and twice the rounding the end
// of phase 2 prices to. Weighed against its terms alone, terms of 1e16
// that cancel passed a reduced cost of 1e7 beside a cost of 1.
constexpr double dual_check = 1e-9;
constexpr double check_dual_share = 4 * fine_share;
constexpr double check_floor = 2 * fine_floor;
// Pivots below this, in the sizes of the variables, are not taken. Rows
// that nearly copy each other (1 - 1e-10 beside 1) have pivots of their
// difference: passed over at 1e-9, the ratio test let columns run past the
// row that should have stopped them, and the steps went round until the
// iterations ran out.
constexpr double pivot_floor = 1e-12;
// Degenerate steps in a row before the choice turns to the smallest index
// (which cannot cycle). Devex pricing leaves runs of a few dozen on the
// far-bound problems that end by themselves; turned to the smallest index
// after 50, one took 2300 more pivots to leave it.
constexpr int degenerate_limit = 200;
// Steps of phase 2 in a row that reach no cost below the lowest before,
// however long, before the same turn: after phase 1 has raised the cost
// on far bounds, runs of 200 went on to new lows by themselves.
constexpr int stalled_limit = 2 * degenerate_limit;

// Whether v is a bound rather than infinity.
bool is_bound(double v) { return std::fabs(v) < lp_inf; }

// v put on the bound, or on 0, that it lies within tol of (the bounds
// first), as an answer's values are put there.
double snapped(double v, double lo, double hi, double tol)
{
    if (v - lo <= tol)
        return lo;
    if (hi - v <= tol)
        return hi;
    return std::fabs(v) <= tol ? 0.0 : v;
}

// Sizes of the columns and rows by geometric passes over the entries:
// a_ij col_j / row_i lies near 1 (each row's and column's smallest and
// largest entries balanced), powers of 2 so that scaling by them is exact.
void entry_sizes(const LpGivenProblem& p, std::vector<double>& col, std::vector<double>& row)
{
    const int m = p.m, n = p.n;
    row.assign(m, 1.0);
    col.assign(n, 1.0);
    std::vector<double> lo(m), hi(m);
    for (int pass = 0; pass < 4; ++pass) {
        std::fill(lo.begin(), lo.end(), std::numeric_limits<double>::infinity());
        std::fill(hi.begin(), hi.end(), 0.0);
        for (int j = 0; j < n; ++j)
            for (const LpEntry& e : p.cols[j]) {
                const double a = std::fabs(e.value) * col[j];
                if (a > 0) {
                    lo[e.index] = std::min(lo[e.index], a);
                    hi[e.index] = std::max(hi[e.index], a);
                }
            }
        for (int i = 0; i < m; ++i)
            if (hi[i] > 0)
                row[i] = std::sqrt(lo[i]) * std::sqrt(hi[i]);
        for (int j = 0; j < n; ++j) {
            double cl = std::numeric_limits<double>::infinity(), ch = 0;
            for (const LpEntry& e : p.cols[j]) {
                const double a = std::fabs(e.value) / row[e.index];
                if (a > 0) {
                    cl = std::min(cl, a);
                    ch = std::max(ch, a);
                }
            }
            if (ch > 0)
                col[j] = 1 / (std::sqrt(cl) * std::sqrt(ch));
        }
    }
    // Exponents held to +-1000: a row of entries near 1e-309 has a size
    // whose inverse overflows (and a product of two sizes, or a size and
    // an entry, must stay finite and normal). Its entries, scaled, then
    // lie near 2^-27 rather than 1, which the pivots and tolerances,
    // taken in the same sizes, still see.
    auto power_of_two = [](double v) {
        return v > 0 && std::isfinite(v) ? std::ldexp(1.0, static_cast<int>(std::clamp(std::round(std::log2(v)), -1000.0, 1000.0)))
                                         : 1.0;
    };
    for (double& v : col)
        v = power_of_two(v);
    for (double& v : row)
        v = power_of_two(v);
}

// The rounding a reduced cost c_j + a_j'y carries from multipliers y that
// are only as good as a share of the largest, each row in its own size:
// a column whose rows hold only multipliers that should be 0 has a
// reduced cost of that size, of either sign.
// The largest is taken over the rows a column's own rows are joined to
// (through columns): parts of a problem that share no column are solved
// as in units of their own, 1e34 apart.
std::vector<double> dual_rounding(const LpGivenProblem& p, const std::vector<double>& y,
                                  const std::vector<double>& row, double floor)
{
    std::vector<int> root(p.m);
    for (int i = 0; i < p.m; ++i)
        root[i] = i;
    auto find = [&](int i) {
        while (root[i] != i)
            i = root[i] = root[root[i]];
        return i;
    };
    for (int j = 0; j < p.n; ++j)
        for (std::size_t k = 1; k < p.cols[j].size(); ++k) {
            const int a = find(p.cols[j][0].index), b = find(p.cols[j][k].index);
            root[std::max(a, b)] = std::min(a, b);
        }
    std::vector<double> largest(p.m, 0.0);
    for (int i = 0; i < p.m; ++i) {
        const int r = find(i);
        largest[r] = std::max(largest[r], std::fabs(y[i]) * row[i]);
    }
    std::vector<double> r(p.n + p.m, 0.0);
    for (int j = 0; j < p.n; ++j)
        for (const LpEntry& e : p.cols[j])
            r[j] += floor * largest[find(e.index)] * std::fabs(e.value) / row[e.index];
    for (int i = 0; i < p.m; ++i)
        r[p.n + i] = floor * largest[find(i)] / row[i];
    return r;
}

// The larger magnitude of a row's finite limits.
double limits_size(const LpGivenProblem& p, int i)
{
    double s = 0;
    for (double v : {p.lo[i], p.hi[i]})
        if (is_bound(v))
            s = std::max(s, std::fabs(v));
    return s;
}

// hi + lo += a b, the product and the sum exact with their errors kept
// in lo: residuals of rows whose terms cancel keep their digits.
void add_product(double& hi, double& lo, double a, double b)
{
    const double prod = a * b, perr = std::fma(a, b, -prod);
    const double sum = hi + prod, bb = sum - hi;
    const double serr = (hi - (sum - bb)) + (prod - bb);
    hi = sum;
    lo += serr + perr;
}

// A Farkas ray made of y (per row, either sign), checked on the problem
// as given; empty where none checks. Entries at the rounding of the
// largest, each in its row's size, are zeros that came out as noise: one
// whose row has no limit on its side breaks the ray, and so does one
// that meets a column with no bound its way, or a far one (nothing in the
// others cancels it). Such entries came out 1e-13 of the largest on rows
// that hold pairs of columns on bounds of 1e19, beside a contradicting
// pair of rows of size 1, and 1e-37 on rows of free columns: rounding
// whose product with the far bounds, or with no bound at all, left the
// ray of the contradiction unproved. Taken first as they are, those
// without a limit dropped, then with every such entry dropped.
std::vector<double> farkas_without_rounding(const LpGivenProblem& p, const std::vector<double>& y,
                                            const std::vector<double>& row_size)
{
    if (static_cast<int>(y.size()) != p.m)
        return {};
    double largest = 0;
    for (int i = 0; i < p.m; ++i)
        largest = std::max(largest, std::fabs(y[i]) * row_size[i]);
    if (!(largest > 0) || !std::isfinite(largest))
        return {};
    std::vector<double> candidate(p.m);
    for (bool all : {false, true})
        for (int sign : {1, -1}) {
            for (int i = 0; i < p.m; ++i) {
                const double v = sign * y[i];
                const bool rounding = std::fabs(v) * row_size[i] <= 64 * eps * largest;
                candidate[i] = rounding && (all || !is_bound(v > 0 ? p.lo[i] : p.hi[i])) ? 0.0 : v;
            }
            if (lp_farkas_holds(p, candidate))
                return candidate;
        }
    return {};
}

enum State : signed char { basic, at_lower, at_upper, between };

class Simplex {
public:
    Simplex(const LpGivenProblem& p, int max_iterations, const std::vector<double>& start_y)
        : p_(p), m_(p.m), n_(p.n), N_(p.n + p.m), max_iterations_(max_iterations), start_y_(start_y)
    {
    }

    LpVertex run(const std::vector<double>& start);

private:
    // Column k of [A -I] into dense v (length m).
    void column(int k, std::vector<double>& v) const
    {
        std::fill(v.begin(), v.end(), 0.0);
        if (k < n_) {
            for (const LpEntry& e : p_.cols[k])
                v[e.index] += e.value;
        } else {
            v[k - n_] = -1;
        }
    }
    double dot_column(int k, const std::vector<double>& y, double* terms) const
    {
        if (k >= n_) {
            if (terms)
                *terms = std::fabs(y[k - n_]);
            return -y[k - n_];
        }
        long double s = 0, t = 0;
        for (const LpEntry& e : p_.cols[k]) {
            s += static_cast<long double>(e.value) * y[e.index];
            t += std::fabs(e.value * y[e.index]);
        }
        if (terms)
            *terms = static_cast<double>(t);
        return static_cast<double>(s);
    }
    bool factor();
    void crash();
    void ftran(std::vector<double>& v) const;
    void btran(std::vector<double>& v) const;
    void compute_basics();
    void measure_rows();
    double tolerance(int k) const { return sharp_only_ ? std::min(ftol_[k], sharp_[k]) : ftol_[k]; }
    // Whether the basic variable k is below (-1), above (1) or within (0) its bounds.
    int infeasible(int k) const
    {
        if (x_[k] < lb_[k] - tolerance(k))
            return -1;
        if (x_[k] > ub_[k] + tolerance(k))
            return 1;
        return 0;
    }
    void place(int k, double v);
    // One step with column q entering in direction dir; returns 0 done, 1 no
    // block (a ray), -1 trouble.
    int step(int q, int dir, bool phase1);
    // refine: rounds of refinement on the basic columns' sums, for the
    // multipliers an answer or a certificate reports.
    void duals(bool phase1, std::vector<double>& y, bool refine = false) const;
    // The direction along which nothing blocks column q entering in
    // direction dir, from alpha_, refined on the problem as given.
    std::vector<double> ray(int q, int dir, bool snap);
    // snap: 0 the values as they are, 1 each within its tolerance of a
    // bound or of 0 put there, 2 the same within the rounding its
    // neighbours' values leave (noise_), 3 within the rounding of the
    // whole solve (whole_rounding), 4 each within the rounding its
    // neighbours' values leave, where that keeps its rows as well met.
    void take_result(LpVertex& r, int snap);
    // The rounding any value carries from the whole solve it came out of,
    // whose residuals are summed in two doubles: eps^2 of the largest
    // value, in the variables' sizes.
    double whole_rounding() const;

    const LpGivenProblem& p_;
    int m_, n_, N_, max_iterations_;
    // The multipliers that came with the start (empty for none).
    const std::vector<double>& start_y_;
    std::vector<double> lb_, ub_, x_, cost_;
    std::vector<State> state_;
    std::vector<int> head_, pos_;
    std::unique_ptr<LpBasis> basis_;
    std::vector<double> ftol_, noise_, rowsize_;
    // The tolerances without the rounding the basic values carry (sharp_):
    // what moves no row by more than its share of its own terms. The
    // vertex the working tolerances reach may hold a basic value past its
    // bound by that rounding, which put on the bound breaks a row of small
    // terms that the value meets with a large entry; the clean-up of
    // phase 2's end (sharp_only_) takes such values out of the basis.
    std::vector<double> sharp_;
    bool sharp_only_ = false;
    // The sizes the matrix's entries give each variable (powers of 2):
    // scaled by them, the entries of A are near 1.
    std::vector<double> size_;
    void measure_sizes();
    std::vector<double> alpha_, work_;
    // Pricing. The rows of A by row, for the pivot row (row p of
    // B^-1 [A -I], from rho = B^-T e_p), which carries the reference
    // weights from pivot to pivot.
    std::vector<int> row_start_, row_col_;
    std::vector<double> row_val_, rho_, pivot_row_;
    void build_rows();
    void compute_pivot_row(int p);
    // Devex weights, in the variables' sizes: each nonbasic variable's
    // estimate of the length of its edge measured in the reference
    // framework (the variables nonbasic when the weights were last reset).
    std::vector<double> weight_;
    std::vector<char> reference_;
    void reset_weights();
    void update_weights(int q, int p);
    // Reduced costs c - [A -I]'y and the tolerance each is judged by: from
    // fresh duals in phase 1 and after each factor, in phase 2 carried
    // from pivot to pivot by the pivot row (an optimum they show is judged
    // again on fresh ones).
    std::vector<double> reduced_, tolerance_, priced_y_;
    bool reduced_valid_ = false;
    void price_fresh(bool phase1, std::vector<double>& y);
    void update_reduced(int q, int p);
    // The rounding the multipliers carry, per variable: the rows joined
    // through columns fall into components, found once; each iteration
    // only takes each component's largest multiplier.
    std::vector<int> component_;       // per row, its component's root
    std::vector<double> column_terms_; // per column, sum |a_ij| / row size
    std::vector<double> largest_;      // per component root
    void build_components();
    void measure_rounding(const std::vector<double>& y);
    double rounding(int k) const;
    bool bland_ = false;
    // Phase 1 past a stall: multipliers refined, reduced costs priced to
    // their rounding and pivots taken down to it (see run).
    bool fine_ = false;
    // Phase 2's end: multipliers refined, each reduced cost priced to its
    // own rounding (fine_share, fine_floor), until the answer.
    bool exact_ = false;
    // |c|.|x| over the columns, for exact_'s pricing.
    double objective_terms_ = 0;
    double dual_tolerance(int k, double c, double terms) const
    {
        const double working = dual_share * (std::fabs(c) + terms) + rounding(k);
        if (!exact_)
            return working;
        const double own = ftol_[k] / primal_share;
        const double moved = own > 0 ? objective_floor * objective_terms_ / own : none;
        return std::min(working, fine_share * (std::fabs(c) + terms) + rounding(k) * (fine_floor / dual_floor) + moved);
    }
    // A step whose ratio test takes any nonzero pivot (see run).
    bool loose_ = false;
    // Phase 1 that stalls even so moves the basic variables' bounds to
    // their values and goes on to an optimum of that problem; there the
    // bounds come back (kept here) and the dual simplex removes what they
    // leave broken, from a basis whose reduced costs have their signs.
    std::vector<double> kept_lb_, kept_ub_;
    int widened_ = 0;
    // Long runs of degenerate steps widen the basic variables' bounds by
    // a few billionths of their terms, each by its own amount, once; they
    // come back the same way.
    bool perturbed_ = false;
    void perturb();
    // Phase 2's end has cleaned a vertex short of the check (see run).
    bool cleaned_ = false;
    // 1: primal feasible again; 2: a checked Farkas ray in r; 0: trouble.
    int dual_phase(LpVertex& r, int limit);
    // A Farkas ray made of y (per row, either sign) with its rounding
    // dropped, checked on the problem as given; false where none checks.
    bool checked_farkas(const std::vector<double>& y, std::vector<double>& ray) const;
    // By how much row i misses its limits once its columns are each put
    // on the bound or 0 within their rounding, as the answer puts them.
    double snapped_excess(int i) const;
    int degenerate_ = 0;
    // Steps since either phase last reached a value of its own objective
    // below the best before (the sum of the infeasibilities, the cost):
    // a run of them is degenerate too, however long the steps (see run).
    int stalled_ = 0;
    // Each in two doubles (hi, lo), so that gains below the rounding of
    // the sum still show.
    double best_[2][2] = {{none, 0}, {none, 0}};
    void forget_progress()
    {
        best_[0][0] = best_[1][0] = none;
        best_[0][1] = best_[1][1] = 0;
        stalled_ = 0;
    }
    // Columns a factor put out of the basis: they do not enter again
    // until the solve makes progress (see run).
    std::vector<char> barred_;
    bool unbarred_ = false;
    // Phase 1's stalls a share of its tolerance short that moved bounds.
    int shifts_ = 0;
    int iterations_ = 0;
};

void Simplex::price_fresh(bool phase1, std::vector<double>& y)
{
    const bool fine = phase1 && fine_;
    duals(phase1, y, fine || (!phase1 && exact_));
    measure_rounding(y);
    objective_terms_ = 0;
    for (int j = 0; j < n_; ++j)
        objective_terms_ += std::fabs(cost_[j] * x_[j]);
    reduced_.resize(N_);
    tolerance_.resize(N_);
    for (int k = 0; k < N_; ++k) {
        if (state_[k] == basic)
            continue;
        double terms;
        const double c = phase1 ? 0.0 : cost_[k];
        reduced_[k] = c - dot_column(k, y, &terms);
        // Past a stall the multipliers are refined, and their rounding is
        // that of refined ones (fine_floor, as at phase 2's end): judged
        // as a share of the largest unrefined, the reduced costs of 6e-4
        // that would lift a column 6e-7 below its bound, beside
        // multipliers 1e8 apart, came out below it, and phase 1 stalled
        // there from every start.
        tolerance_[k] = fine ? 16 * eps * (std::fabs(c) + terms) + rounding(k) * (fine_floor / dual_floor)
                             : dual_tolerance(k, c, terms);
    }
    reduced_valid_ = !phase1;
    if (reduced_valid_)
        priced_y_ = y;
}

void Simplex::update_reduced(int q, int p)
{
    // d_k -= d_q alpha_pk / alpha_pq; the leaving variable takes
    // -d_q / alpha_pq, judged by its terms at the last fresh duals.
    const double apq = pivot_row_[q];
    if (!(std::fabs(apq) > 0) || !std::isfinite(apq)) {
        reduced_valid_ = false;
        return;
    }
    const double ratio = reduced_[q] / apq;
    for (int k = 0; k < N_; ++k)
        if (state_[k] != basic && k != q && pivot_row_[k] != 0)
            reduced_[k] -= ratio * pivot_row_[k];
    const int out = head_[p];
    reduced_[out] = -ratio;
    double terms;
    dot_column(out, priced_y_, &terms);
    tolerance_[out] = dual_tolerance(out, cost_[out], terms);
    reduced_[q] = 0;
}

bool Simplex::factor()
{
    reduced_valid_ = false;
    if (m_ == 0)
        return true;
    if (!basis_)
        basis_ = lp_basis_dense_fits(m_, n_) || lp_basis_dense_serves(p_) ? lp_dense_basis(p_, size_)
                                                                          : lp_sparse_basis(p_, size_);
    // Columns that leave the factor singular are replaced by logicals, as
    // many times as it takes; the column put out keeps its value.
    std::vector<std::pair<int, int>> bad;
    std::vector<char> chosen(m_, 0);
    // Where the row left without a pivot has its logical in the basis
    // already, the free logicals are tried in turn from one attempt to the
    // next: taken from the first each time, the logicals of two rows
    // pivoted earlier took the place by turns (36 x 25 rows of wide
    // entries, on the SkylakeX kernels), neither of use there, and the
    // attempts ran out.
    int next_free = 0;
    for (int attempt = 0; attempt <= m_; ++attempt) {
        if (!basis_->factor(head_, bad))
            return false;
        if (bad.empty())
            return true;
        std::fill(chosen.begin(), chosen.end(), 0);
        for (auto [at, row] : bad) {
            // The logical of the row left without a pivot takes the place.
            int logical = n_ + row;
            if (state_[logical] == basic || chosen[row]) {
                logical = -1;
                for (int t = 0; t < m_ && logical < 0; ++t, next_free = (next_free + 1) % m_)
                    if (state_[n_ + next_free] != basic && !chosen[next_free])
                        logical = n_ + next_free;
                if (logical < 0)
                    return false;
            }
            chosen[logical - n_] = 1;
            const int out = head_[at];
            barred_[out] = 1;
            state_[out] = between;
            pos_[out] = -1;
            place(out, x_[out]);
            head_[at] = logical;
            pos_[logical] = at;
            state_[logical] = basic;
        }
    }
    return false;
}

void Simplex::crash()
{
    // A basis of the variables strictly inside their bounds at the start:
    // the logicals of the rows it does not meet, then the columns, those
    // deepest inside first. Each takes a row of its own where a free one
    // is left among its entries (a structurally independent set; the
    // factor pushes out what its values make dependent), and rows left
    // without one keep their logicals. From the point of an interior-point
    // solve with a non-degenerate optimum that basis is the optimal one,
    // and the pivots that follow are few.
    std::vector<double> ax(m_, 0.0);
    for (int j = 0; j < n_; ++j)
        for (const LpEntry& e : p_.cols[j])
            ax[e.index] += e.value * x_[j];
    // How deep inside its bounds a variable is, in its own size; 0 on a
    // bound or within a millionth of it.
    auto depth = [&](int k, double v) {
        const double size = std::max({std::fabs(v), ftol_[k] / primal_share, size_[k]});
        double d = std::numeric_limits<double>::infinity();
        if (is_bound(lb_[k]))
            d = std::min(d, (v - lb_[k]) / size);
        if (is_bound(ub_[k]))
            d = std::min(d, (ub_[k] - v) / size);
        return d > 1e-6 ? d : 0.0;
    };
    std::vector<std::pair<double, int>> candidates;
    for (int j = 0; j < n_; ++j)
        if (state_[j] == between) {
            const double d = depth(j, x_[j]);
            if (d > 0)
                candidates.emplace_back(-d, j);
        }
    std::sort(candidates.begin(), candidates.end());
    // With the multipliers of the start, the columns on a bound whose
    // reduced cost there is nil to a thousandth of its terms follow them,
    // the nearest nil first, and the tight rows whose multiplier is nil
    // beside their columns' terms keep their logicals: the columns then
    // take the rows whose multipliers the optimum needs. On a degenerate
    // problem (most rows met with equality, most columns on a bound) the
    // optimal basis holds many columns on a bound; a basis that kept the
    // tight rows' logicals there instead took a third more pivots after it.
    // On sparse problems (2000 rows, 0.3% full) that basis took more than
    // twice the time of the one without: the multipliers serve only where
    // the matrix is dense.
    std::vector<char> nil_row(m_, 0);
    if (static_cast<int>(start_y_.size()) == m_ && lp_basis_dense_serves(p_)) {
        std::vector<double> row_scale(m_, 0.0);
        std::vector<std::pair<double, int>> nil;
        for (int j = 0; j < n_; ++j) {
            long double z = p_.c[j];
            double terms = std::fabs(p_.c[j]);
            for (const LpEntry& e : p_.cols[j]) {
                z += static_cast<long double>(e.value) * start_y_[e.index];
                terms += std::fabs(e.value * start_y_[e.index]);
            }
            for (const LpEntry& e : p_.cols[j])
                if (e.value != 0)
                    row_scale[e.index] = std::max(row_scale[e.index], terms / std::fabs(e.value));
            if ((state_[j] == between && depth(j, x_[j]) > 0) || lb_[j] == ub_[j])
                continue;
            const double share = std::fabs(static_cast<double>(z)) / terms;
            if (terms > 0 && share <= 1e-3)
                nil.emplace_back(share, j);
        }
        std::sort(nil.begin(), nil.end());
        candidates.insert(candidates.end(), nil.begin(), nil.end());
        for (int i = 0; i < m_; ++i)
            nil_row[i] = row_scale[i] > 0 && std::fabs(start_y_[i]) <= 1e-3 * row_scale[i];
    }
    // The logicals first, then the columns in that order, as a matrix
    // whose structure alone is matched to the rows.
    ccs_matrix b;
    b.rows = m_;
    b.jc.assign(1, 0);
    std::vector<int> var;
    for (int i = 0; i < m_; ++i)
        if (depth(n_ + i, ax[i]) > 0 || nil_row[i]) {
            var.push_back(n_ + i);
            b.ir.push_back(i);
            b.jc.push_back(static_cast<int>(b.ir.size()));
        }
    for (auto [d, j] : candidates) {
        var.push_back(j);
        for (const LpEntry& e : p_.cols[j])
            if (e.value != 0)
                b.ir.push_back(e.index);
        b.jc.push_back(static_cast<int>(b.ir.size()));
    }
    b.cols = static_cast<int>(var.size());
    const std::vector<int> row_of = lp_structural_rows(b);
    std::vector<int> row_taken(m_, -1);
    for (std::size_t t = 0; t < var.size(); ++t)
        if (row_of[t] >= 0)
            row_taken[row_of[t]] = var[t];
    for (int i = 0; i < m_; ++i) {
        const int k = row_taken[i] < 0 ? n_ + i : row_taken[i];
        head_[i] = k;
        pos_[k] = i;
        state_[k] = basic;
    }
    // The logicals put out sit at their rows' values, on the limit they
    // meet; the columns left out within a millionth of a bound go on it.
    for (int i = 0; i < m_; ++i) {
        const int k = n_ + i;
        if (state_[k] == basic && pos_[k] >= 0 && head_[pos_[k]] == k)
            continue;
        pos_[k] = -1;
        const double keep = ftol_[k];
        ftol_[k] = 1e-6 * std::max({std::fabs(ax[i]), ftol_[k] / primal_share, size_[k]});
        place(k, ax[i]);
        ftol_[k] = keep;
    }
    for (int j = 0; j < n_; ++j)
        if (state_[j] == between && pos_[j] < 0) {
            const double keep = ftol_[j];
            ftol_[j] = 1e-6 * std::max({std::fabs(x_[j]), ftol_[j] / primal_share, size_[j]});
            place(j, x_[j]);
            ftol_[j] = keep;
        }
}

void Simplex::build_rows()
{
    row_start_.assign(m_ + 1, 0);
    for (int j = 0; j < n_; ++j)
        for (const LpEntry& e : p_.cols[j])
            ++row_start_[e.index + 1];
    for (int i = 0; i < m_; ++i)
        row_start_[i + 1] += row_start_[i];
    row_col_.resize(row_start_[m_]);
    row_val_.resize(row_start_[m_]);
    std::vector<int> at(row_start_.begin(), row_start_.end() - 1);
    for (int j = 0; j < n_; ++j)
        for (const LpEntry& e : p_.cols[j]) {
            row_col_[at[e.index]] = j;
            row_val_[at[e.index]++] = e.value;
        }
    rho_.assign(m_, 0.0);
    pivot_row_.assign(N_, 0.0);
}

void Simplex::compute_pivot_row(int p)
{
    std::fill(rho_.begin(), rho_.end(), 0.0);
    rho_[p] = 1;
    btran(rho_);
    std::fill(pivot_row_.begin(), pivot_row_.end(), 0.0);
    for (int i = 0; i < m_; ++i) {
        const double r = rho_[i];
        if (r == 0)
            continue;
        for (int t = row_start_[i]; t < row_start_[i + 1]; ++t)
            pivot_row_[row_col_[t]] += r * row_val_[t];
        pivot_row_[n_ + i] = -r;
    }
}

void Simplex::reset_weights()
{
    weight_.assign(N_, 1.0);
    reference_.assign(N_, 0);
    for (int k = 0; k < N_; ++k)
        reference_[k] = state_[k] != basic;
}

void Simplex::update_weights(int q, int p)
{
    // Measured in the sizes: the scaled pivot row entry of column j is
    // alpha_pj size_j / size_(leaving).
    const int out = head_[p];
    // The entering column's weight, exactly, from its ftran; estimates
    // far above it mean the reference framework has worn out.
    double exact = reference_[q] ? 1.0 : 0.0;
    for (int i = 0; i < m_; ++i)
        if (reference_[head_[i]] && alpha_[i] != 0) {
            const double a = alpha_[i] * size_[q] / size_[head_[i]];
            exact += a * a;
        }
    exact = std::max(exact, 1.0);
    compute_pivot_row(p);
    if (weight_[q] > 3 * exact || !std::isfinite(weight_[q])) {
        reset_weights();
        // The leaving variable goes nonbasic into the framework too.
        reference_[out] = 1;
        reference_[q] = 0;
        return;
    }
    const double wq = std::max(weight_[q], exact);
    const double apq = pivot_row_[q];
    if (!(std::fabs(apq) > 0) || !std::isfinite(apq))
        return;
    for (int k = 0; k < N_; ++k) {
        if (state_[k] == basic || k == q || pivot_row_[k] == 0)
            continue;
        const double ratio = pivot_row_[k] / apq * size_[k] / size_[q];
        weight_[k] = std::max(weight_[k], ratio * ratio * wq);
    }
    const double scaled = apq * size_[q] / size_[out];
    weight_[out] = std::max(wq / (scaled * scaled), 1.0);
}

void Simplex::build_components()
{
    // Rows joined through a column share a component (union-find).
    component_.resize(m_);
    for (int i = 0; i < m_; ++i)
        component_[i] = i;
    auto find = [&](int i) {
        while (component_[i] != i)
            i = component_[i] = component_[component_[i]];
        return i;
    };
    for (int j = 0; j < n_; ++j)
        for (std::size_t k = 1; k < p_.cols[j].size(); ++k) {
            const int a = find(p_.cols[j][0].index), b = find(p_.cols[j][k].index);
            component_[std::max(a, b)] = std::min(a, b);
        }
    for (int i = 0; i < m_; ++i)
        component_[i] = find(i);
    column_terms_.assign(n_, 0.0);
    for (int j = 0; j < n_; ++j)
        for (const LpEntry& e : p_.cols[j])
            column_terms_[j] += std::fabs(e.value) / size_[n_ + e.index];
    largest_.assign(m_, 0.0);
}

void Simplex::measure_rounding(const std::vector<double>& y)
{
    std::fill(largest_.begin(), largest_.end(), 0.0);
    for (int i = 0; i < m_; ++i) {
        double& l = largest_[component_[i]];
        l = std::max(l, std::fabs(y[i]) * size_[n_ + i]);
    }
}

double Simplex::rounding(int k) const
{
    if (k >= n_)
        return dual_floor * largest_[component_[k - n_]] / size_[k];
    if (p_.cols[k].empty())
        return 0;
    return dual_floor * largest_[component_[p_.cols[k][0].index]] * column_terms_[k];
}

void Simplex::ftran(std::vector<double>& v) const
{
    if (m_ > 0)
        basis_->ftran(v);
}

void Simplex::btran(std::vector<double>& v) const
{
    if (m_ > 0)
        basis_->btran(v);
}

void Simplex::place(int k, double v)
{
    // A nonbasic variable sits exactly on a bound when it is within its
    // tolerance of one, else between (free columns included).
    if (is_bound(lb_[k]) && is_bound(ub_[k]) && lb_[k] == ub_[k]) {
        x_[k] = lb_[k];
        state_[k] = at_lower;
        return;
    }
    v = std::clamp(v, lb_[k], ub_[k]);
    if (is_bound(lb_[k]) && v - lb_[k] <= tolerance(k)) {
        x_[k] = lb_[k];
        state_[k] = at_lower;
    } else if (is_bound(ub_[k]) && ub_[k] - v <= tolerance(k)) {
        x_[k] = ub_[k];
        state_[k] = at_upper;
    } else {
        x_[k] = v;
        state_[k] = between;
    }
}

void Simplex::measure_sizes()
{
    std::vector<double> col, row;
    entry_sizes(p_, col, row);
    size_.assign(N_, 1.0);
    for (int j = 0; j < n_; ++j)
        size_[j] = col[j];
    for (int i = 0; i < m_; ++i)
        size_[n_ + i] = row[i];
}

void Simplex::measure_rows()
{
    // The least tolerance, in each variable's size: the rounding of the
    // basis solve, a share of the largest basic value, in those sizes,
    // among the rows it meets. A value that should be 0 and came out
    // 1e-18 beside values near 1 is that rounding, not an infeasibility
    // for phase 1 to chase. Taken over the whole basis, a column
    // basic on a bound of 1e19 gave every row of size 1 a tolerance of
    // 1e4, and a vertex that broke them by whole units passed for one.
    std::vector<double> big(m_, 0.0);
    for (int i = 0; i < m_; ++i) {
        const int k = head_[i];
        const double v = std::fabs(x_[k]) / size_[k];
        if (k >= n_)
            big[k - n_] = std::max(big[k - n_], v);
        else
            for (const LpEntry& e : p_.cols[k])
                big[e.index] = std::max(big[e.index], v);
    }
    // Each row's size: its limits and the terms |a_ij x_j|; each column's
    // tolerance is what moves none of its rows by more than their share.
    std::fill(rowsize_.begin(), rowsize_.end(), 0.0);
    for (int i = 0; i < m_; ++i)
        for (double v : {p_.lo[i], p_.hi[i]})
            if (is_bound(v))
                rowsize_[i] = std::max(rowsize_[i], std::fabs(v));
    for (int j = 0; j < n_; ++j)
        for (const LpEntry& e : p_.cols[j])
            rowsize_[e.index] += std::fabs(e.value * x_[j]);
    const double floor = 16 * eps;
    // A row of one entry says nothing of its column's rounding: its value
    // is the column's. Such a column takes its floor from its other rows,
    // and a row's logical from its columns' floors as well as its own.
    std::vector<int> entries(m_, 0);
    for (int j = 0; j < n_; ++j)
        for (const LpEntry& e : p_.cols[j])
            if (e.value != 0)
                ++entries[e.index];
    std::vector<double> lfloor(m_, 0.0);
    for (int j = 0; j < n_; ++j) {
        double room = std::numeric_limits<double>::infinity(), near = room, far = 0;
        for (const LpEntry& e : p_.cols[j])
            if (e.value != 0) {
                room = std::min(room, rowsize_[e.index] / std::fabs(e.value));
                if (entries[e.index] > 1)
                    near = std::min(near, big[e.index]);
                far = std::max(far, big[e.index]);
            }
        if (!std::isfinite(room))
            room = 0;
        if (!std::isfinite(near))
            near = far;
        const double cfloor = floor * near * size_[j];
        ftol_[j] = primal_share * (std::fabs(x_[j]) + room) + cfloor;
        sharp_[j] = primal_share * room;
        for (const LpEntry& e : p_.cols[j])
            lfloor[e.index] += std::fabs(e.value) * cfloor;
        // The rounding the values of its rows' other columns leave in it:
        // a column that should be 0, held there by a row of one entry,
        // came out 6e-26 beside columns of 1, and broke that row by the
        // whole of its terms.
        noise_[j] = floor * far * size_[j];
    }
    for (int i = 0; i < m_; ++i) {
        ftol_[n_ + i] = primal_share * rowsize_[i] + floor * big[i] * size_[n_ + i] + lfloor[i];
        sharp_[n_ + i] = primal_share * rowsize_[i];
    }
    // Once phase 1 has stalled, no basic value is judged finer than the
    // rounding of the whole basis solve: eps^2 of the largest basic value,
    // in the sizes. The floors above are shares of a row's own basic
    // values, and in a degenerate block those are all 0 while the solve
    // couples the block to rows whose values are 1e8: on rows of entries
    // from 1e-8 to 1e8 written with their bounds as rows, columns that
    // should be 0 came out -4e-24 and -2e-22 beside tolerances of 0, each
    // fresh factor left new ones, and phase 1 chased them round three
    // columns until the iterations ran out. Not taken before a stall: on
    // far bounds, basic values of 1e12 made that floor coarser than the
    // rows of size 1 allow.
    if (fine_ || shifts_ > 0 || widened_ > 0 || cleaned_) {
        double largest = 0;
        for (int i = 0; i < m_; ++i)
            if (std::isfinite(x_[head_[i]]))
                largest = std::max(largest, std::fabs(x_[head_[i]]) / size_[head_[i]]);
        for (int i = 0; i < m_; ++i)
            ftol_[head_[i]] = std::max(ftol_[head_[i]], 16 * eps * eps * largest * size_[head_[i]]);
    }
}

void Simplex::compute_basics()
{
    if (m_ == 0)
        return;
    // B x_B = -(the nonbasic columns' terms), then rounds of refinement on
    // the whole of A x - r = 0, its residual summed exactly enough:
    // a basis of two nearly opposite rows (condition 1e8) left the vertex
    // 1e-8 of its size off after one.
    std::vector<double> rhs(m_, 0.0), hi(m_), lo(m_);
    // Each term and the sum in two doubles (exact products, exact sums
    // with their errors kept): in extended precision a row holding a
    // column at 1e11 resolved its residual only to 5e-9, and the basic
    // values it shares with rows of size 1 were left 1e-9 off there.
    auto add = [&](int i, double a, double b) { add_product(hi[i], lo[i], a, b); };
    for (int round = 0; round < 4; ++round) {
        std::fill(hi.begin(), hi.end(), 0.0);
        std::fill(lo.begin(), lo.end(), 0.0);
        for (int j = 0; j < n_; ++j)
            if (round > 0 || state_[j] != basic)
                for (const LpEntry& e : p_.cols[j])
                    add(e.index, e.value, x_[j]);
        bool any = false;
        for (int i = 0; i < m_; ++i) {
            if (round > 0 || state_[n_ + i] != basic)
                add(i, -1.0, x_[n_ + i]);
            rhs[i] = -(hi[i] + lo[i]);
            any = any || rhs[i] != 0;
        }
        if (round > 0 && !any)
            break;
        ftran(rhs);
        for (int i = 0; i < m_; ++i)
            x_[head_[i]] = round == 0 ? rhs[i] : x_[head_[i]] + rhs[i];
    }
}

void Simplex::duals(bool phase1, std::vector<double>& y, bool refine) const
{
    y.assign(m_, 0.0);
    for (int i = 0; i < m_; ++i) {
        const int k = head_[i];
        // Phase 1's cost: each infeasibility in the size of its variable;
        // counted in its own units, a row scaled by 2^-1000 weighed
        // nothing beside the others, and phase 1 stalled short of a point.
        y[i] = phase1 ? infeasible(k) / size_[k] : cost_[k];
    }
    btran(y);
    // Refined on the basic columns' own sums: from the factor alone a
    // column basic in phase 1 kept a reduced cost of 20 eps of its terms,
    // and a Farkas ray that leaned on it with no bound that way failed.
    std::vector<double> r(m_);
    for (int round = 0; round < (refine ? 2 : 0); ++round) {
        bool any = false;
        for (int i = 0; i < m_; ++i) {
            const int k = head_[i];
            const double want = phase1 ? infeasible(k) / size_[k] : cost_[k];
            r[i] = want - dot_column(k, y, nullptr);
            any = any || r[i] != 0;
        }
        if (!any)
            break;
        btran(r);
        for (int i = 0; i < m_; ++i)
            y[i] += r[i];
    }
}

int Simplex::step(int q, int dir, bool phase1)
{
    alpha_.resize(m_);
    column(q, alpha_);
    ftran(alpha_);
    // A pivot is judged in the variables' sizes: alpha_i is the change of
    // basic variable i per unit of the entering one, and rows divided by
    // 1.5e10 made every entry of a logical look large beside the columns'.
    const double entering = size_[q];
    auto relative = [&](int i) { return std::fabs(alpha_[i]) * entering / size_[head_[i]]; };
    double amax = 0;
    for (int i = 0; i < m_; ++i)
        amax = std::max(amax, relative(i));
    // Entries below the rounding of the largest, or below an absolute floor
    // in those sizes, are taken for zeros; a share of the largest would
    // pass over real ones where the sizes span 1e10. At phase 2's end,
    // down to a few eps of the largest: on rows of entries from 1e-8 to
    // 1e8 a pivot passed over there let the entering logical break a row,
    // phase 1 took the step back, and the two went round until the
    // iterations ran out.
    const double share = loose_                         ? 0.0
                         : (fine_ && phase1) || exact_ ? 16 * eps * amax
                                                       : std::max(pivot_floor, 1e3 * eps * amax);
    // Where the entries of a row span 1e16 the sizes cannot bring them
    // all near 1, and a column's entries in them span as much: a pivot of
    // 0.4 beside one of 4e14 is as real as that one, and passed over, the
    // step ran its basic variable whole units past its bound (and phase 1
    // brought it back, round after round). Every entry above the floor
    // blocks; one below the share of the largest is taken where the basis
    // gives it alike by its row and by its column, else the step is chosen
    // again above that share.
    double ptol = loose_ ? 0.0 : std::min(share, pivot_floor);
    // Harris' two passes: the longest step that keeps every basic variable
    // within its bounds widened by its tolerance, then among those that
    // block within it the one of the largest pivot.
    const double own = dir > 0 ? ub_[q] - x_[q] : x_[q] - lb_[q];
    const bool own_finite = dir > 0 ? is_bound(ub_[q]) : is_bound(lb_[q]);
    double theta = own_finite ? own : std::numeric_limits<double>::infinity();
    auto limit = [&](int i, bool relaxed, double& t, int& to) {
        const double a = alpha_[i];
        if (!(relative(i) > ptol))
            return false;
        const int k = head_[i];
        const double rate = -dir * a;
        const double tol = relaxed ? tolerance(k) : 0.0;
        const int inf = infeasible(k);
        if (rate < 0) {
            // Falling: blocked by its lower bound when it is within its
            // bounds, by its upper one when it is above it.
            const double bound = inf > 0 ? ub_[k] : inf == 0 ? lb_[k] : -none;
            if (!is_bound(bound))
                return false;
            t = (x_[k] - bound + tol) / -rate;
            to = inf > 0 ? 1 : -1;
        } else {
            const double bound = inf < 0 ? lb_[k] : inf == 0 ? ub_[k] : none;
            if (!is_bound(bound))
                return false;
            t = (bound + tol - x_[k]) / rate;
            to = inf < 0 ? -1 : 1;
        }
        return true;
    };
    int leave = -1, leave_to = 0;
    double t_leave = 0;
    auto choose = [&] {
        double relaxed_max = theta;
        for (int i = 0; i < m_; ++i) {
            double t;
            int to;
            if (limit(i, true, t, to))
                relaxed_max = std::min(relaxed_max, t);
        }
        leave = -1;
        double best = -1;
        for (int i = 0; i < m_; ++i) {
            double t;
            int to;
            if (!limit(i, false, t, to) || t > relaxed_max)
                continue;
            const double a = relative(i);
            const bool better = bland_ ? (leave < 0 || head_[i] < head_[leave]) : a > best;
            if (better) {
                best = a;
                leave = i;
                leave_to = to;
                t_leave = t;
            }
        }
    };
    choose();
    if (!loose_ && leave >= 0 && relative(leave) <= share && !(own_finite && own <= t_leave)) {
        compute_pivot_row(leave);
        const double a = alpha_[leave], b = pivot_row_[q];
        if (!(std::fabs(a - b) <= 1e-9 * std::fabs(a))) {
            ptol = share;
            choose();
        }
    }
    if (leave < 0 && !own_finite)
        return 1;
    if (loose_ && leave >= 0 && !(own_finite && own <= t_leave)) {
        // A pivot below every share is taken only where the basis gives
        // it alike by its row and by its column: a zero that came out as
        // rounding does not.
        compute_pivot_row(leave);
        const double a = alpha_[leave], b = pivot_row_[q];
        if (!(std::fabs(a - b) <= 1e-9 * std::fabs(a)))
            return 1;
    }
    ++iterations_;
    double t;
    if (leave < 0 || (own_finite && own <= t_leave)) {
        // The entering column reaches its own other bound first.
        t = std::max(own, 0.0);
        for (int i = 0; i < m_; ++i)
            x_[head_[i]] -= dir * alpha_[i] * t;
        x_[q] = dir > 0 ? ub_[q] : lb_[q];
        state_[q] = dir > 0 ? at_upper : at_lower;
    } else {
        t = std::max(t_leave, 0.0);
        for (int i = 0; i < m_; ++i)
            x_[head_[i]] -= dir * alpha_[i] * t;
        x_[q] += dir * t;
        const int out = head_[leave];
        x_[out] = leave_to > 0 ? ub_[out] : lb_[out];
        state_[out] = leave_to > 0 ? at_upper : at_lower;
        if (lb_[out] == ub_[out])
            state_[out] = at_lower;
        update_weights(q, leave);
        if (phase1 || !reduced_valid_)
            reduced_valid_ = false;
        else
            update_reduced(q, leave);
        pos_[out] = -1;
        head_[leave] = q;
        pos_[q] = leave;
        state_[q] = basic;
        basis_->update(leave, alpha_);
    }
    // A step too short to move the entering variable beyond its rounding
    // is degenerate too: runs of steps of 1e-17 that never reached 0 kept
    // the count from the smallest-index rule, and a degenerate vertex was
    // circled until the iterations ran out.
    if (!(t > tolerance(q))) {
        if (++degenerate_ > degenerate_limit)
            bland_ = true;
    } else {
        degenerate_ = 0;
        bland_ = false;
    }
    return 0;
}

std::vector<double> Simplex::ray(int q, int dir, bool snap)
{
    // Over every variable, columns and logicals: A D_x - D_r = 0, the
    // entering one at dir, the other nonbasic ones at 0, the basic ones
    // from B D_B = -dir a_q. The residual is summed in two doubles and
    // solved again, as the basic values are: the direction alpha_ gave
    // from a factor and its eta columns met rows of size 1 only to a
    // share of the largest entry.
    std::vector<double> D(N_, 0.0);
    D[q] = dir;
    for (int i = 0; i < m_; ++i)
        D[head_[i]] = -dir * alpha_[i];
    std::vector<double> hi(m_), lo(m_), rhs(m_);
    auto add = [&](int i, double a, double b) { add_product(hi[i], lo[i], a, b); };
    for (int round = 0; round < 3 && m_ > 0; ++round) {
        std::fill(hi.begin(), hi.end(), 0.0);
        std::fill(lo.begin(), lo.end(), 0.0);
        for (int j = 0; j < n_; ++j)
            if (D[j] != 0)
                for (const LpEntry& e : p_.cols[j])
                    add(e.index, e.value, D[j]);
        bool any = false;
        for (int i = 0; i < m_; ++i) {
            add(i, -1.0, D[n_ + i]);
            rhs[i] = -(hi[i] + lo[i]);
            any = any || rhs[i] != 0;
        }
        if (!any)
            break;
        ftran(rhs);
        for (int i = 0; i < m_; ++i)
            D[head_[i]] += rhs[i];
    }
    if (snap) {
        // Entries at the rounding of the largest, in the variables' sizes,
        // are zeros that came out as noise.
        double largest = 0;
        for (int k = 0; k < N_; ++k)
            largest = std::max(largest, std::fabs(D[k]) / size_[k]);
        for (int k = 0; k < N_; ++k)
            if (std::fabs(D[k]) / size_[k] <= 64 * eps * largest)
                D[k] = 0;
    }
    return std::vector<double>(D.begin(), D.begin() + n_);
}

double Simplex::whole_rounding() const
{
    double largest = 0;
    for (int k = 0; k < N_; ++k)
        if (std::isfinite(x_[k]))
            largest = std::max(largest, std::fabs(x_[k]) / size_[k]);
    return 16 * eps * eps * largest;
}

void Simplex::take_result(LpVertex& r, int snap)
{
    // Each column within its tolerance of a bound, or of 0 inside them,
    // is put there when asked: the rounding of a basic value is then
    // not left in the rows it meets. The bounds are the user's: those a
    // phase-1 stall moved to a basic value 2e-32 below 0 are not.
    r.x.assign(x_.begin(), x_.begin() + n_);
    const double whole = snap == 3 ? whole_rounding() : 0.0;
    // For snap 4, each row's sum in two doubles and its terms, kept up to
    // date as its columns move.
    std::vector<double> hi_sum, lo_sum, terms;
    if (snap == 4) {
        hi_sum.assign(m_, 0.0);
        lo_sum.assign(m_, 0.0);
        terms.assign(m_, 0.0);
        for (int j = 0; j < n_; ++j) {
            const double v = std::clamp(x_[j], is_bound(p_.l[j]) ? p_.l[j] : -none, is_bound(p_.u[j]) ? p_.u[j] : none);
            for (const LpEntry& e : p_.cols[j]) {
                add_product(hi_sum[e.index], lo_sum[e.index], e.value, v);
                terms[e.index] += std::fabs(e.value * v);
            }
        }
    }
    // By how much row i misses its limits at the sum s, and whether it
    // meets one of them within tol.
    auto miss = [&](int i, double s) {
        return std::max({is_bound(p_.lo[i]) ? p_.lo[i] - s : 0.0, is_bound(p_.hi[i]) ? s - p_.hi[i] : 0.0, 0.0});
    };
    auto meets = [&](int i, double s, double tol) {
        return (is_bound(p_.lo[i]) && std::fabs(s - p_.lo[i]) <= tol) ||
               (is_bound(p_.hi[i]) && std::fabs(s - p_.hi[i]) <= tol);
    };
    for (int j = 0; j < n_; ++j) {
        const double lo = is_bound(p_.l[j]) ? p_.l[j] : -none, hi = is_bound(p_.u[j]) ? p_.u[j] : none;
        double& v = r.x[j];
        v = std::clamp(v, lo, hi);
        if (!snap)
            continue;
        // A column basic at 0 in rows whose other values are all 0 came
        // out 1e-33 beside values of 4e12, and broke a row of its own
        // (while the rounding of its neighbours was more than rows of
        // 1e-6 beside it allow).
        const double tol = snap == 2 || snap == 4 ? std::max(ftol_[j], noise_[j])
                           : snap == 3            ? std::max(ftol_[j], whole * size_[j])
                                                  : ftol_[j];
        const double to = snapped(v, lo, hi, tol);
        if (snap != 4 || to == v) {
            v = to;
            continue;
        }
        // A value within that rounding of a bound may still be what a row
        // of small terms needs to balance: 4e-13 beside a bound of 0,
        // with an entry of 3e-4 in an equality row of terms 9e-9, put on
        // the bound broke that row by 1.5e-8 of its terms, while left as
        // it was the rounding of another column (1e-44 off a row of
        // limit 0 with a multiplier of 1e22) failed the check. Each
        // column moves only where every row it meets stays within a few
        // eps of its terms, or no further off than it was, and a row that
        // met a limit (where its multiplier may lie) still meets it.
        const double dx = to - v;
        bool keeps = true;
        for (const LpEntry& e : p_.cols[j]) {
            const int i = e.index;
            const double now = hi_sum[i] + lo_sum[i], then = now + e.value * dx;
            const double t = 16 * eps * (terms[i] + limits_size(p_, i) + std::fabs(e.value * dx));
            if (miss(i, then) > std::max(miss(i, now), t) || (meets(i, now, t) && !meets(i, then, t))) {
                keeps = false;
                break;
            }
        }
        if (!keeps)
            continue;
        for (const LpEntry& e : p_.cols[j]) {
            add_product(hi_sum[e.index], lo_sum[e.index], e.value, dx);
            terms[e.index] += std::fabs(e.value * to) - std::fabs(e.value * v);
        }
        v = to;
    }
    long double f = 0;
    for (int j = 0; j < n_; ++j)
        f += static_cast<long double>(p_.c[j]) * r.x[j];
    r.objective = static_cast<double>(f);
}

void Simplex::perturb()
{
    perturbed_ = true;
    forget_progress();
    if (kept_lb_.empty()) {
        kept_lb_ = lb_;
        kept_ub_ = ub_;
    }
    for (int i = 0; i < m_; ++i) {
        const int k = head_[i];
        if (lb_[k] == ub_[k])
            continue;
        // A spread of amounts, so that no two bounds stay tied.
        const double share = 1 + std::fmod(0.6180339887498949 * (k + 1), 1.0);
        const double delta = 1e5 * share * ftol_[k];
        if (is_bound(lb_[k]))
            lb_[k] -= delta;
        if (is_bound(ub_[k]))
            ub_[k] += delta;
    }
}

double Simplex::snapped_excess(int i) const
{
    long double v = 0;
    for (int e = row_start_[i]; e < row_start_[i + 1]; ++e) {
        const int j = row_col_[e];
        const double lo = is_bound(p_.l[j]) ? p_.l[j] : -none, hi = is_bound(p_.u[j]) ? p_.u[j] : none;
        const double tol = std::max(ftol_[j], noise_[j]);
        v += static_cast<long double>(row_val_[e]) * snapped(std::clamp(x_[j], lo, hi), lo, hi, tol);
    }
    const int k = n_ + i;
    const double at = static_cast<double>(v);
    return std::max(is_bound(lb_[k]) ? lb_[k] - at : 0.0, is_bound(ub_[k]) ? at - ub_[k] : 0.0);
}

bool Simplex::checked_farkas(const std::vector<double>& y, std::vector<double>& ray) const
{
    const std::vector<double> row_size(size_.begin() + n_, size_.end());
    ray = farkas_without_rounding(p_, y, row_size);
    return !ray.empty();
}

int Simplex::dual_phase(LpVertex& r, int limit)
{
    std::vector<double> y(m_);
    int troubles = 0;
    while (iterations_ < limit) {
        if (basis_->stale()) {
            if (!factor())
                return 0;
            compute_basics();
            measure_rows();
        }
        // Leaving: the basic variable farthest outside its bounds, in its
        // own size.
        int p = -1, to = 0;
        double worst = 0;
        for (int i = 0; i < m_; ++i) {
            const int k = head_[i], inf = infeasible(k);
            if (inf == 0)
                continue;
            const double v = (inf < 0 ? lb_[k] - x_[k] : x_[k] - ub_[k]) / size_[k];
            if (v > worst) {
                worst = v;
                p = i;
                to = inf;
            }
        }
        if (p < 0) {
            return 1;
        }
        const int out = head_[p];
        price_fresh(false, y);
        compute_pivot_row(p);
        // x_out moves by -a_k dx_k; it must rise (to < 0) or fall. Each
        // candidate moves the way its bound allows, and the reduced costs
        // keep their signs while the dual step stays below d_k / |a_k|
        // (Harris' two passes, each widened by its tolerance).
        const double rise = to < 0 ? 1 : -1;
        double amax = 0;
        for (int k = 0; k < N_; ++k)
            if (state_[k] != basic && lb_[k] != ub_[k])
                amax = std::max(amax, std::fabs(pivot_row_[k]) * size_[k] / size_[out]);
        const double ptol = std::max(16 * eps * amax, 1e-300);
        auto candidate = [&](int k, int& dir) {
            if (state_[k] == basic || lb_[k] == ub_[k])
                return false;
            const double a = pivot_row_[k];
            if (!(std::fabs(a) * size_[k] / size_[out] > ptol))
                return false;
            dir = state_[k] == at_lower ? 1 : state_[k] == at_upper ? -1 : (-a * rise > 0 ? 1 : -1);
            return -a * dir * rise > 0;
        };
        double tmax = std::numeric_limits<double>::infinity();
        for (int k = 0; k < N_; ++k) {
            int dir;
            if (candidate(k, dir))
                tmax = std::min(tmax, (std::max(reduced_[k] * dir, 0.0) + tolerance_[k]) / std::fabs(pivot_row_[k]));
        }
        int q = -1, qdir = 0;
        double best = -1;
        for (int k = 0; k < N_; ++k) {
            int dir;
            if (!candidate(k, dir) || std::max(reduced_[k] * dir, 0.0) / std::fabs(pivot_row_[k]) > tmax)
                continue;
            const double a = std::fabs(pivot_row_[k]) * size_[k] / size_[out];
            if (a > best) {
                best = a;
                q = k;
                qdir = dir;
            }
        }
        if (q < 0) {
            // No column can move x_out back: row p of B^-1 proves that no
            // point meets the rows and bounds, when it checks.
            if (checked_farkas(rho_, r.y)) {
                r.status = 2;
                r.iterations = iterations_;
                return 2;
            }
            return 0;
        }
        alpha_.resize(m_);
        column(q, alpha_);
        ftran(alpha_);
        const double apq = alpha_[p];
        if (!(apq * pivot_row_[q] > 0) || !std::isfinite(apq)) {
            // The row and the column disagree: a fresh factor first.
            if (++troubles > 3 || !factor())
                return 0;
            compute_basics();
            measure_rows();
            continue;
        }
        const double bound = to < 0 ? lb_[out] : ub_[out];
        const double t = std::max((x_[out] - bound) / (qdir * apq), 0.0);
        for (int i = 0; i < m_; ++i)
            x_[head_[i]] -= qdir * alpha_[i] * t;
        x_[q] += qdir * t;
        x_[out] = bound;
        state_[out] = to < 0 || lb_[out] == ub_[out] ? at_lower : at_upper;
        pos_[out] = -1;
        head_[p] = q;
        pos_[q] = p;
        state_[q] = basic;
        basis_->update(p, alpha_);
        reduced_valid_ = false;
        ++iterations_;
    }
    return 0;
}

LpVertex Simplex::run(const std::vector<double>& start)
{
    LpVertex result;
    lb_.resize(N_);
    ub_.resize(N_);
    for (int j = 0; j < n_; ++j) {
        lb_[j] = is_bound(p_.l[j]) ? p_.l[j] : -none;
        ub_[j] = is_bound(p_.u[j]) ? p_.u[j] : none;
    }
    for (int i = 0; i < m_; ++i) {
        lb_[n_ + i] = is_bound(p_.lo[i]) ? p_.lo[i] : -none;
        ub_[n_ + i] = is_bound(p_.hi[i]) ? p_.hi[i] : none;
    }
    cost_.assign(N_, 0.0);
    for (int j = 0; j < n_; ++j)
        cost_[j] = p_.c[j];
    x_.assign(N_, 0.0);
    state_.assign(N_, between);
    pos_.assign(N_, -1);
    head_.resize(m_);
    ftol_.assign(N_, 0.0);
    sharp_.assign(N_, 0.0);
    noise_.assign(N_, 0.0);
    rowsize_.assign(m_, 0.0);
    // The start: each column at its value there (where there is none, at 0
    // or the bound nearest it), the logicals basic.
    for (int j = 0; j < n_; ++j) {
        const double v = j < static_cast<int>(start.size()) && std::isfinite(start[j]) ? start[j] : 0.0;
        x_[j] = std::clamp(v, lb_[j], ub_[j]);
    }
    for (int i = 0; i < m_; ++i) {
        head_[i] = n_ + i;
        pos_[n_ + i] = i;
        state_[n_ + i] = basic;
    }
    measure_sizes();
    measure_rows();
    // Columns within a billionth of their size from a bound start on it.
    for (int j = 0; j < n_; ++j) {
        const double keep = ftol_[j];
        ftol_[j] = 1e-9 * std::max(std::fabs(x_[j]), ftol_[j] / primal_share);
        place(j, x_[j]);
        ftol_[j] = keep;
    }
    // From the bounds nearest 0 the logicals' basis serves better than one
    // of the columns that sit at 0 inside their bounds: on problems with
    // bounds of 1e11 beside rows of size 1 phase 1 took three times the
    // pivots from that.
    if (!lp_basis_dense_fits(m_, n_) && !start.empty())
        crash();
    const int limit = std::min(20 * (m_ + n_) + 1000, max_iterations_);
    // Pricing weighs each reduced cost, in the size of its variable, by
    // its Devex weight.
    std::vector<double> y(m_);
    build_rows();
    build_components();
    reset_weights();
    std::vector<char> stuck(N_, 0);
    barred_.assign(N_, 0);
    int troubles = 0, since_factor = 0;
    bool need_factor = true, values_refreshed = false;
    while (iterations_ < limit) {
        if (need_factor || (basis_ && basis_->stale())) {
            if (!factor())
                break;
            compute_basics();
            measure_rows();
            need_factor = false;
            since_factor = 0;
        }
        bool phase1 = false;
        for (int i = 0; i < m_ && !phase1; ++i)
            phase1 = infeasible(head_[i]) != 0;
        if (!phase1)
            fine_ = false;
        // Progress, judged on the phase's own objective: steps that move
        // but come back (a pivot of 1e-12 in the sizes passed over as 0 let
        // a column run 7e-11 past its bound, phase 1 took the step back,
        // and the two phases took turns; two columns took turns at steps
        // of 6e-26 and 9e-39) count as degenerate, as steps of none do.
        // Columns a factor put out enter again after progress.
        // Any new low counts, the sums kept in two doubles: on far bounds
        // (columns at 1e12 beside costs of 1) the steps of phase 2 gain
        // less than the rounding of the cost's terms, and judged against
        // that, or summed in one double, they took the perturbation and
        // the smallest-index rule long before they needed them.
        {
            double hi = 0, lo = 0;
            if (phase1) {
                for (int i = 0; i < m_; ++i) {
                    const int k = head_[i];
                    add_product(hi, lo, std::max({lb_[k] - x_[k], x_[k] - ub_[k], 0.0}), 1 / size_[k]);
                }
            } else {
                for (int j = 0; j < n_; ++j)
                    add_product(hi, lo, cost_[j], x_[j]);
            }
            double* best = best_[phase1 ? 1 : 0];
            if (!((hi - best[0]) + (lo - best[1]) >= 0)) {
                best[0] = hi;
                best[1] = lo;
                if (!phase1)
                    stalled_ = 0;
                unbarred_ = false;
                std::fill(barred_.begin(), barred_.end(), 0);
            } else if (!phase1 && ++stalled_ > stalled_limit) {
                bland_ = true;
            }
        }
        if ((degenerate_ > degenerate_limit || stalled_ > stalled_limit) && !perturbed_) {
            perturb();
            degenerate_ = 0;
            bland_ = false;
            continue;
        }
        if (phase1 || !reduced_valid_)
            price_fresh(phase1, y);
        // Pricing: the largest reduced cost over its Devex weight.
        int q = -1, qdir = 0;
        double qscore = 0;
        bool barred = false;
        for (int k = 0; k < N_; ++k) {
            if (state_[k] == basic || lb_[k] == ub_[k])
                continue;
            const double d = reduced_[k];
            const double tol = tolerance_[k];
            int dir = 0;
            if (state_[k] == at_lower && d < -tol)
                dir = 1;
            else if (state_[k] == at_upper && d > tol)
                dir = -1;
            else if (state_[k] == between && std::fabs(d) > tol)
                dir = d < 0 ? 1 : -1;
            if (dir == 0)
                continue;
            if (barred_[k]) {
                barred = true;
                continue;
            }
            if (bland_) {
                q = k;
                qdir = dir;
                break;
            }
            const double scaled = d * size_[k];
            const double score = scaled * scaled / weight_[k];
            if (score > qscore) {
                qscore = score;
                q = k;
                qdir = dir;
            }
        }
        if (q < 0 && barred && !unbarred_) {
            // No other column prices out: those a factor put out are
            // priced again, once before the next progress.
            unbarred_ = true;
            std::fill(barred_.begin(), barred_.end(), 0);
            continue;
        }
        if (q < 0 && phase1 && since_factor > 0) {
            // Judged again on values from a fresh factor.
            need_factor = true;
            continue;
        }
        if (q < 0 && phase1) {
            // No step lowers the infeasibility: the phase-1 duals are the
            // ray that proves there is no point, when they check.
            result.iterations = iterations_;
            // The duals refined on the basic columns' own sums (see duals),
            // their rounding dropped (see farkas_without_rounding).
            std::vector<double> refined;
            duals(true, refined, true);
            if (checked_farkas(refined, result.y)) {
                result.status = 2;
                return result;
            }
            // Rows that nearly copy each other (1 - 1e-13 beside 1) leave
            // phase 1 a share of its tolerance short, with reduced costs
            // below the rounding that prices them: where every basic
            // value is off by less than the check allows, its bounds are
            // moved to it and phase 2 goes on. The vertex is judged on the
            // problem as given, as any other. A row is also judged where
            // its columns sit once each is put on the bound or 0 within the
            // rounding it carries from its other rows, as the answer puts
            // them: a column basic at 0, held there by a row of one entry,
            // came out -2e-34 beside columns of 1, and that row's own
            // terms, of that size, gave it a tolerance of 7e-48. That
            // rounding is the columns', not the row's: taken as the row's,
            // the rounding of columns of size 1 that share rows with pairs
            // on bounds of 1e19 (1e5) passed a row of size 1 broken by
            // half its size (a limit that contradicts another) for one a
            // share of its tolerance short, and its limit was moved for
            // good where a Farkas ray was to be found.
            // In degenerate blocks whose own values are all 0, columns
            // came out -5e-54 beside bounds of 1e6, and -1e-20 beside
            // 4e12, with tolerances of 1e-67 and 1e-33, and phase 1
            // chased them.
            const double whole = whole_rounding();
            bool near = shifts_ < 3;
            for (int i = 0; i < m_ && near; ++i) {
                const int k = head_[i];
                double excess = std::max(lb_[k] - x_[k], x_[k] - ub_[k]);
                if (k >= n_)
                    excess = std::min(excess, snapped_excess(k - n_));
                near = !(excess > std::max(8 * tolerance(k), whole * size_[k]));
            }
            if (near) {
                ++shifts_;
                for (int i = 0; i < m_; ++i) {
                    const int k = head_[i];
                    lb_[k] = std::min(lb_[k], x_[k]);
                    ub_[k] = std::max(ub_[k], x_[k]);
                }
                continue;
            }
            if (!fine_) {
                fine_ = true;
                need_factor = true;
                continue;
            }
            if (widened_ < 2 && kept_lb_.empty()) {
                ++widened_;
                kept_lb_ = lb_;
                kept_ub_ = ub_;
                for (int i = 0; i < m_; ++i) {
                    const int k = head_[i];
                    lb_[k] = std::min(lb_[k], x_[k]);
                    ub_[k] = std::max(ub_[k], x_[k]);
                }
                fine_ = false;
                continue;
            }
            return result;
        }
        if (q < 0) {
            // Optimal: a column left between its bounds goes to one, or
            // into the basis, so that the answer is a vertex (a free
            // column nothing blocks either way stays: a line of optima).
            bool pushed = false;
            for (int k = 0; k < N_ && !pushed; ++k) {
                if (state_[k] != between || stuck[k])
                    continue;
                int first = 1;
                if (is_bound(lb_[k]) && (!is_bound(ub_[k]) || x_[k] - lb_[k] <= ub_[k] - x_[k]))
                    first = -1;
                for (int dir : {first, -first})
                    if (!pushed && step(k, dir, false) == 0)
                        pushed = true;
                if (!pushed)
                    stuck[k] = 1;
            }
            if (pushed) {
                ++since_factor;
                values_refreshed = false;
                continue;
            }
            if (since_factor > 0 && !values_refreshed) {
                // Judged again on fresh values. A sparse factor of
                // thousands of rows costs far more than the solves that
                // refine the values from the one in hand (half a second
                // beside an optimum three pivots away): there those serve
                // first, and a fresh factor only where they do not.
                if (basis_ && !lp_basis_dense_fits(m_, n_)) {
                    compute_basics();
                    measure_rows();
                    reduced_valid_ = false;
                    values_refreshed = true;
                } else {
                    need_factor = true;
                }
                continue;
            }
            if (!kept_lb_.empty()) {
                // The optimum of the widened problem: its bounds back, each
                // nonbasic variable on its own bound, and the dual simplex
                // from there.
                lb_.swap(kept_lb_);
                ub_.swap(kept_ub_);
                kept_lb_.clear();
                kept_ub_.clear();
                for (int k = 0; k < N_; ++k)
                    if (state_[k] != basic && (x_[k] < lb_[k] || x_[k] > ub_[k]))
                        place(k, x_[k]);
                compute_basics();
                measure_rows();
                // Where it stops short, the primal phases go on from its
                // basis.
                if (dual_phase(result, limit) == 2)
                    return result;
                forget_progress();
                reset_weights();
                need_factor = true;
                continue;
            }
            if (!exact_) {
                // No column prices out at the working tolerance: once more
                // on refined multipliers, each to its own rounding, and on
                // from there while one is wrong-signed.
                exact_ = true;
                reduced_valid_ = false;
                continue;
            }
            duals(false, y, true);
            result.y.assign(m_, 0.0);
            for (int i = 0; i < m_; ++i)
                result.y[i] = -y[i];
            result.iterations = iterations_;
            for (int snap : {1, 2, 0, 3, 4}) {
                take_result(result, snap);
                if (lp_optimum_holds(p_, result.x, result.y)) {
                    result.status = 1;
                    return result;
                }
            }
            // Short of the check: the bounds phase 1 moved to values within
            // its rounding come back (a row of terms 8e-14 met only to 1e-3
            // of them passed for one), and each basic value past a bound
            // by more than its sharp tolerance leaves the basis in dual
            // steps, once; then once more from a fresh factor, in Bland's
            // order.
            if (!cleaned_) {
                cleaned_ = true;
                for (int k = 0; k < N_; ++k) {
                    const double l = k < n_ ? p_.l[k] : p_.lo[k - n_], u = k < n_ ? p_.u[k] : p_.hi[k - n_];
                    lb_[k] = is_bound(l) ? l : -none;
                    ub_[k] = is_bound(u) ? u : none;
                    if (state_[k] != basic && (x_[k] < lb_[k] || x_[k] > ub_[k]))
                        place(k, x_[k]);
                }
                compute_basics();
                measure_rows();
                sharp_only_ = true;
                const int dual = dual_phase(result, limit);
                sharp_only_ = false;
                if (dual == 2)
                    return result;
                forget_progress();
                reset_weights();
                need_factor = true;
                continue;
            }
            if (++troubles > 3)
                break;
            bland_ = true;
            need_factor = true;
            continue;
        }
        const int r = step(q, qdir, phase1);
        ++since_factor;
        values_refreshed = false;
        if (r == 1) {
            // Nothing blocks the entering column. In phase 1 that is
            // rounding (the infeasibility cannot fall without end); in
            // phase 2 it is a ray, when it checks.
            if (!phase1) {
                take_result(result, false);
                const bool point = lp_point_holds(p_, result.x);
                for (int snap : {0, 1}) {
                    if (!point)
                        break;
                    std::vector<double> d = ray(q, qdir, snap != 0);
                    if (lp_ray_holds(p_, d)) {
                        result.status = 3;
                        result.ray = std::move(d);
                        result.y.clear();
                        result.iterations = iterations_;
                        return result;
                    }
                }
            }
            // No ray: a pivot below the share of the largest that the
            // ratio test passes over is real. Entries of 1 beside 1e-100
            // in one row ([1 1e-100; 1e-100 -1e-100]) leave the pivot
            // that stops the column 1e-50 of the largest in any sizes.
            // Taken once, down to any nonzero one.
            if (!loose_) {
                loose_ = true;
                const int again = step(q, qdir, phase1);
                loose_ = false;
                if (again == 0)
                    continue;
            }
            if (++troubles > 3)
                break;
            bland_ = true;
            need_factor = true;
        }
    }
    result = LpVertex{};
    result.iterations = iterations_;
    return result;
}


} // namespace

std::vector<double> lp_farkas_ray(const LpGivenProblem& p, const std::vector<double>& y)
{
    std::vector<double> col, row;
    entry_sizes(p, col, row);
    return farkas_without_rounding(p, y, row);
}

bool lp_vertex_fits(int m, int n)
{
    return static_cast<double>(m) * (static_cast<double>(m) + n) <= 2e6;
}

LpVertex lp_vertex(const LpGivenProblem& p, const std::vector<double>& start, int max_iterations,
                   const std::vector<double>& start_y)
{
    // Its factors and solves are small BLAS calls: on one thread, not a
    // spinning pool, whoever calls it (lp's run has the scope already).
    blas_single_thread serial;
    Simplex s(p, max_iterations, start_y);
    return s.run(start);
}

// A x in extended precision, and each row's sum of |a_ij x_j|, the size
// its check is judged against.
static void row_sums(const LpGivenProblem& p, const std::vector<double>& x, std::vector<long double>& ax,
                     std::vector<double>& terms)
{
    ax.assign(p.m, 0.0L);
    terms.assign(p.m, 0.0);
    for (int j = 0; j < p.n; ++j)
        for (const LpEntry& e : p.cols[j]) {
            ax[e.index] += static_cast<long double>(e.value) * x[j];
            terms[e.index] += std::fabs(e.value * x[j]);
        }
}

// Whether x meets every bound exactly and every row within its share;
// ax and terms are the row sums, for a caller that reads them again.
static bool point_holds(const LpGivenProblem& p, const std::vector<double>& x, std::vector<long double>& ax,
                        std::vector<double>& terms)
{
    if (static_cast<int>(x.size()) != p.n)
        return false;
    for (int j = 0; j < p.n; ++j) {
        if (!std::isfinite(x[j]))
            return false;
        if ((is_bound(p.l[j]) && x[j] < p.l[j]) || (is_bound(p.u[j]) && x[j] > p.u[j]))
            return false;
    }
    row_sums(p, x, ax, terms);
    for (int i = 0; i < p.m; ++i) {
        const double v = static_cast<double>(ax[i]);
        const double tol = check_share * (terms[i] + limits_size(p, i));
        if ((is_bound(p.lo[i]) && v < p.lo[i] - tol) || (is_bound(p.hi[i]) && v > p.hi[i] + tol))
            return false;
    }
    return true;
}

bool lp_point_holds(const LpGivenProblem& p, const std::vector<double>& x)
{
    std::vector<long double> ax;
    std::vector<double> terms;
    return point_holds(p, x, ax, terms);
}

bool lp_optimum_holds(const LpGivenProblem& p, const std::vector<double>& x, const std::vector<double>& y)
{
    std::vector<long double> ax;
    std::vector<double> terms;
    if (!point_holds(p, x, ax, terms) || static_cast<int>(y.size()) != p.m)
        return false;
    for (double v : y)
        if (!std::isfinite(v))
            return false;
    std::vector<double> col, row;
    entry_sizes(p, col, row);
    const std::vector<double> rounding = dual_rounding(p, y, row, dual_floor);
    const std::vector<double> fine = dual_rounding(p, y, row, check_floor);
    // What moving a variable by its own size would change of the
    // objective's terms: a column by its value and the room its rows give
    // it, a row by its terms and limits.
    double objective_terms = 0;
    for (int j = 0; j < p.n; ++j)
        objective_terms += std::fabs(p.c[j] * x[j]);
    auto moved = [&](double own) { return own > 0 ? 2 * objective_floor * objective_terms / own : none; };
    // Reduced costs c + A'y: positive only on a lower bound, negative only
    // on an upper one.
    for (int j = 0; j < p.n; ++j) {
        long double d = p.c[j];
        double size = std::fabs(p.c[j]);
        double room = std::numeric_limits<double>::infinity();
        for (const LpEntry& e : p.cols[j]) {
            d += static_cast<long double>(e.value) * y[e.index];
            size += std::fabs(e.value * y[e.index]);
            if (e.value != 0)
                room = std::min(room, (terms[e.index] + limits_size(p, e.index)) / std::fabs(e.value));
        }
        if (!std::isfinite(room))
            room = 0;
        const double tol = std::min(dual_check * size + rounding[j], dual_check * std::fabs(p.c[j]) +
                                                                        check_dual_share * size + fine[j] +
                                                                        moved(std::fabs(x[j]) + room));
        if (d > tol && !(is_bound(p.l[j]) && x[j] == p.l[j]))
            return false;
        if (d < -tol && !(is_bound(p.u[j]) && x[j] == p.u[j]))
            return false;
    }
    // A row's multiplier: positive only where it meets its upper limit
    // (c + A'y = z, and y >= 0 pushes A x down), negative only at its lower.
    for (int i = 0; i < p.m; ++i) {
        const double v = static_cast<double>(ax[i]);
        const double tol = check_share * (terms[i] + limits_size(p, i));
        const double ytol = std::min(rounding[p.n + i],
                                     fine[p.n + i] + moved(terms[i] + limits_size(p, i)));
        if (y[i] > ytol && !(is_bound(p.hi[i]) && v >= p.hi[i] - tol))
            return false;
        if (y[i] < -ytol && !(is_bound(p.lo[i]) && v <= p.lo[i] + tol))
            return false;
    }
    return true;
}

bool lp_farkas_holds(const LpGivenProblem& p, const std::vector<double>& y)
{
    if (static_cast<int>(y.size()) != p.m)
        return false;
    double ymax = 0;
    for (double v : y) {
        if (!std::isfinite(v))
            return false;
        ymax = std::max(ymax, std::fabs(v));
    }
    if (!(ymax > 0))
        return false;
    // For every x in its box, y'A x <= the largest g'x (g = A'y); for every
    // r between the rows' limits, y'r >= the smallest. A ray proves
    // infeasibility when the smallest y'r lies beyond the largest g'x by
    // more than the rounding of their terms.
    long double high = 0, low = 0;
    double terms = 0;
    for (int j = 0; j < p.n; ++j) {
        long double g = 0;
        double size = 0;
        for (const LpEntry& e : p.cols[j]) {
            g += static_cast<long double>(e.value) * y[e.index];
            size += std::fabs(e.value * y[e.index]);
        }
        if (std::fabs(static_cast<double>(g)) <= 64 * eps * size)
            g = 0;
        if (g == 0)
            continue;
        const double bound = g > 0 ? p.u[j] : p.l[j];
        if (!is_bound(bound))
            return false;
        high += g * bound;
        terms += std::fabs(static_cast<double>(g) * bound) + size * std::fabs(bound) * 64 * eps;
    }
    for (int i = 0; i < p.m; ++i) {
        if (y[i] == 0)
            continue;
        const double limit = y[i] > 0 ? p.lo[i] : p.hi[i];
        if (!is_bound(limit))
            return false;
        low += static_cast<long double>(y[i]) * limit;
        terms += std::fabs(y[i] * limit);
    }
    return static_cast<double>(low - high) > check_share * terms;
}

bool lp_ray_holds(const LpGivenProblem& p, const std::vector<double>& d)
{
    if (static_cast<int>(d.size()) != p.n)
        return false;
    long double cd = 0;
    double cterms = 0;
    std::vector<long double> ad(p.m, 0.0L);
    std::vector<double> terms(p.m, 0.0);
    bool any = false;
    for (int j = 0; j < p.n; ++j) {
        if (!std::isfinite(d[j]))
            return false;
        if (d[j] == 0)
            continue;
        any = true;
        if ((d[j] > 0 && is_bound(p.u[j])) || (d[j] < 0 && is_bound(p.l[j])))
            return false;
        for (const LpEntry& e : p.cols[j]) {
            ad[e.index] += static_cast<long double>(e.value) * d[j];
            terms[e.index] += std::fabs(e.value * d[j]);
        }
        cd += static_cast<long double>(p.c[j]) * d[j];
        cterms += std::fabs(p.c[j] * d[j]);
    }
    if (!any)
        return false;
    for (int i = 0; i < p.m; ++i) {
        const double v = static_cast<double>(ad[i]), tol = check_share * terms[i];
        if ((is_bound(p.hi[i]) && v > tol) || (is_bound(p.lo[i]) && v < -tol))
            return false;
    }
    return static_cast<double>(cd) < -check_share * cterms;
}
