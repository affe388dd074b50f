// The crossover simplex's basis factors: a dense LU with eta columns for
// small problems, a sparse LU (SuperLU's factor, our own triangular solves)
// with a sparse eta file for large ones. Kept apart from the pivoting, which
// sees only solves with B and B' and the update after each pivot.
#include "optim/lp_basis.hpp"

#include "linalg/lapack.hpp"
#include "linalg/sparse_lu.hpp"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Column k of [A -I], scaled by the row sizes and the column's own size,
// into the entries it adds to (index, value) of a column of the basis.
template <class Add>
void scaled_column(const LpGivenProblem& p, const std::vector<double>& size, int k, Add&& add)
{
    const int n = p.n;
    if (k < n) {
        for (const LpEntry& e : p.cols[k])
            add(e.index, e.value / size[n + e.index] * size[k]);
    } else {
        add(k - n, -1.0);
    }
}

class DenseBasis final : public LpBasis {
public:
    DenseBasis(const LpGivenProblem& p, const std::vector<double>& size) : p_(p), size_(size), m_(p.m) {}

    bool factor(const std::vector<int>& head, std::vector<std::pair<int, int>>& bad) override
    {
        etas_.clear();
        bad.clear();
        if (m_ == 0)
            return true;
        // A basis the sizes leave without a usable pivot is factored once
        // more with each of its own rows and columns brought to a largest
        // entry near 1: the sizes balance the whole matrix, and a basis of
        // [1e-100 0; -1e-100 -1] out of rows that also hold entries of 1
        // kept a pivot of 1e-50 beside 1, which passed for singular.
        if (!factor_scaled(head, bad, false))
            return false;
        if (!bad.empty()) {
            bad.clear();
            if (!factor_scaled(head, bad, true))
                return false;
        }
        return true;
    }

private:
    bool factor_scaled(const std::vector<int>& head, std::vector<std::pair<int, int>>& bad, bool balance)
    {
        const int m = m_, n = p_.n;
        row_scale_.resize(m);
        col_scale_.resize(m);
        for (int r = 0; r < m; ++r)
            row_scale_[r] = 1 / size_[n + r];
        for (int i = 0; i < m; ++i)
            col_scale_[i] = size_[head[i]];
        lu_.assign(static_cast<std::size_t>(m) * m, 0.0);
        std::vector<double> largest(m, 0.0), row_largest(m, 0.0);
        for (int i = 0; i < m; ++i) {
            double* col = lu_.data() + static_cast<std::size_t>(i) * m;
            const int k = head[i];
            if (k < n) {
                for (const LpEntry& e : p_.cols[k])
                    col[e.index] += e.value;
            } else {
                col[k - n] = -1;
            }
            for (int r = 0; r < m; ++r) {
                col[r] = col[r] * row_scale_[r] * col_scale_[i];
                row_largest[r] = std::max(row_largest[r], std::fabs(col[r]));
            }
        }
        // Powers of two, kept with the sizes, and only where the scale
        // stays a normal number.
        auto near_one = [](double v) {
            int e = 0;
            std::frexp(v, &e);
            return std::ldexp(1.0, std::clamp(1 - e, -1000, 1000));
        };
        if (balance)
            for (int r = 0; r < m; ++r)
                if (row_largest[r] > 0 && std::isnormal(row_scale_[r] * near_one(row_largest[r]))) {
                    const double f = near_one(row_largest[r]);
                    row_scale_[r] *= f;
                    for (int i = 0; i < m; ++i)
                        lu_[r + static_cast<std::size_t>(i) * m] *= f;
                }
        for (int i = 0; i < m; ++i) {
            double* col = lu_.data() + static_cast<std::size_t>(i) * m;
            double top = 0;
            for (int r = 0; r < m; ++r)
                top = std::max(top, std::fabs(col[r]));
            if (balance && top > 0 && std::isnormal(col_scale_[i] * near_one(top))) {
                const double f = near_one(top);
                col_scale_[i] *= f;
                for (int r = 0; r < m; ++r)
                    col[r] *= f;
                top *= f;
            }
            largest[i] = top;
        }
        ipiv_.assign(m, 0);
        int info = 0;
        dgetrf_(&m, &m, lu_.data(), &m, ipiv_.data(), &info);
        if (info < 0)
            return false;
        // The row each position pivoted on.
        std::vector<int> row(m);
        for (int i = 0; i < m; ++i)
            row[i] = i;
        for (int i = 0; i < m; ++i)
            std::swap(row[i], row[ipiv_[i] - 1]);
        // The first position without a usable pivot: the ones after it are
        // judged on the next factor. The row given for it is one the
        // factor left without a pivot and whose logical is out of the
        // basis: that logical's column reaches the position untouched, a
        // pivot of 1. The pivot row itself may have its logical in the
        // basis already, further on; then a logical of a row pivoted
        // before took the place, came out without a pivot as well, and
        // two logicals took turns until the attempts ran out.
        for (int i = 0; i < m; ++i)
            if (!(std::fabs(lu_[i + static_cast<std::size_t>(i) * m]) > 1e-13 * largest[i])) {
                std::vector<char> in_basis(m, 0);
                for (int k : head)
                    if (k >= n)
                        in_basis[k - n] = 1;
                int r = row[i];
                for (int t = i; t < m && in_basis[r]; ++t)
                    r = row[t];
                bad.emplace_back(i, in_basis[r] ? row[i] : r);
                break;
            }
        return true;
    }

public:
    void ftran(std::vector<double>& v) const override
    {
        if (m_ == 0)
            return;
        const int m = m_, one = 1;
        int info = 0;
        const char t = 'N';
        for (int r = 0; r < m; ++r)
            v[r] *= row_scale_[r];
        dgetrs_(&t, &m, &one, lu_.data(), &m, ipiv_.data(), v.data(), &m, &info, 1);
        for (int i = 0; i < m; ++i)
            v[i] *= col_scale_[i];
        for (const Eta& e : etas_) {
            const double vp = v[e.p] / e.col[e.p];
            for (int i = 0; i < m; ++i)
                v[i] -= e.col[i] * vp;
            v[e.p] = vp;
        }
    }

    void btran(std::vector<double>& v) const override
    {
        if (m_ == 0)
            return;
        const int m = m_, one = 1;
        for (auto e = etas_.rbegin(); e != etas_.rend(); ++e) {
            double s = v[e->p];
            for (int i = 0; i < m; ++i)
                if (i != e->p)
                    s -= e->col[i] * v[i];
            v[e->p] = s / e->col[e->p];
        }
        int info = 0;
        const char t = 'T';
        for (int i = 0; i < m; ++i)
            v[i] *= col_scale_[i];
        dgetrs_(&t, &m, &one, lu_.data(), &m, ipiv_.data(), v.data(), &m, &info, 1);
        for (int r = 0; r < m; ++r)
            v[r] *= row_scale_[r];
    }

    void update(int p, const std::vector<double>& alpha) override { etas_.push_back({p, alpha}); }

    // The limit grows with m, the factorisation's cost m^3 against the
    // etas' m a solve.
    bool stale() const override { return etas_.size() >= static_cast<std::size_t>(std::clamp(m_ / 4, 48, 400)); }

private:
    const LpGivenProblem& p_;
    const std::vector<double>& size_;
    int m_;
    std::vector<double> lu_, row_scale_, col_scale_;
    std::vector<int> ipiv_;
    struct Eta {
        int p;
        std::vector<double> col;
    };
    std::vector<Eta> etas_;
};

} // namespace

std::vector<int> lp_structural_rows(const ccs_matrix& b)
{
    const int m = b.cols;
    std::vector<int> row_of(m, -1), pos_of(b.rows, -1);
    // The cheap part first: each column takes a free row of its own.
    for (int j = 0; j < m; ++j)
        for (int k = b.jc[j]; k < b.jc[j + 1]; ++k)
            if (pos_of[b.ir[k]] < 0) {
                pos_of[b.ir[k]] = j;
                row_of[j] = b.ir[k];
                break;
            }
    std::vector<int> seen(b.rows, -1), stack_col, stack_next;
    for (int j0 = 0; j0 < m; ++j0) {
        if (row_of[j0] >= 0)
            continue;
        // Depth-first search for a path from j0 to a free row, alternating
        // through matched rows; kept on an explicit stack.
        stack_col.assign(1, j0);
        stack_next.assign(1, b.jc[j0]);
        int found = -1;
        while (!stack_col.empty() && found < 0) {
            const int j = stack_col.back();
            int& next = stack_next.back();
            if (next == b.jc[j + 1]) {
                stack_col.pop_back();
                stack_next.pop_back();
                continue;
            }
            const int r = b.ir[next++];
            if (seen[r] == j0)
                continue;
            seen[r] = j0;
            if (pos_of[r] < 0) {
                found = r;
            } else {
                stack_col.push_back(pos_of[r]);
                stack_next.push_back(b.jc[pos_of[r]]);
            }
        }
        if (found < 0)
            continue;
        // Along the path each column takes the row the next one gave up.
        int r = found;
        for (std::size_t d = stack_col.size(); d-- > 0;) {
            const int j = stack_col[d];
            const int was = row_of[j];
            row_of[j] = r;
            pos_of[r] = j;
            r = was;
        }
    }
    return row_of;
}

namespace {

class SparseBasis final : public LpBasis {
public:
    SparseBasis(const LpGivenProblem& p, const std::vector<double>& size) : p_(p), size_(size), m_(p.m) {}

    bool factor(const std::vector<int>& head, std::vector<std::pair<int, int>>& bad) override
    {
        clear_etas();
        bad.clear();
        const int m = m_;
        if (m == 0)
            return true;
        ccs_matrix b;
        b.rows = b.cols = m;
        b.jc.assign(1, 0);
        std::vector<double> largest(m, 0.0);
        col_scale_.resize(m);
        for (int i = 0; i < m; ++i) {
            col_scale_[i] = size_[head[i]];
            scaled_column(p_, size_, head[i], [&](int r, double v) {
                if (v != 0) {
                    b.ir.push_back(r);
                    b.v.push_back(v);
                    largest[i] = std::max(largest[i], std::fabs(v));
                }
            });
            b.jc.push_back(static_cast<int>(b.ir.size()));
        }
        // Dependent by structure: each such position is given a row no
        // position took.
        const std::vector<int> row_of = lp_structural_rows(b);
        std::vector<char> taken(m, 0);
        for (int r : row_of)
            if (r >= 0)
                taken[r] = 1;
        int free_row = 0;
        for (int i = 0; i < m; ++i)
            if (row_of[i] < 0) {
                while (taken[free_row])
                    ++free_row;
                taken[free_row] = 1;
                bad.emplace_back(i, free_row);
            }
        if (!bad.empty())
            return true;
        std::vector<int> perm_c(static_cast<std::size_t>(m) + 1, 0), perm_r(static_cast<std::size_t>(m) + 1, 0);
        superlu_fill_reducing_order(b, perm_c.data());
        const int info = superlu_factor(b, perm_c.data(), perm_r.data(), L_, U_);
        if (info < 0 || info > m)
            return false;
        perm_c_.assign(perm_c.begin(), perm_c.begin() + m);
        perm_r_.assign(perm_r.begin(), perm_r.begin() + m);
        // U's diagonal, each column's last entry as SuperLU stores it; a
        // column without one has an exactly zero pivot.
        diag_.assign(m, 0.0);
        for (int k = 0; k < m; ++k)
            for (int e = U_.jc[k]; e < U_.jc[k + 1]; ++e)
                if (U_.ir[e] == k)
                    diag_[k] = U_.v[e];
        std::vector<int> row_at(m);
        for (int r = 0; r < m; ++r)
            row_at[perm_r_[r]] = r;
        for (int i = 0; i < m; ++i) {
            const int k = perm_c_[i];
            if (!(std::fabs(diag_[k]) > 1e-13 * largest[i]))
                bad.emplace_back(i, row_at[k]);
        }
        work_.assign(m, 0.0);
        return true;
    }

    void ftran(std::vector<double>& v) const override
    {
        const int m = m_, n = p_.n;
        if (m == 0)
            return;
        // Pr R B C Pc = L U: the right-hand side scaled and pivoted, the
        // two triangles, and back to positions scaled by their columns.
        std::vector<double>& z = work_;
        for (int r = 0; r < m; ++r)
            z[perm_r_[r]] = v[r] / size_[n + r];
        for (int j = 0; j < m; ++j) {
            const double zj = z[j];
            if (zj == 0)
                continue;
            for (int e = L_.jc[j]; e < L_.jc[j + 1]; ++e)
                if (L_.ir[e] > j)
                    z[L_.ir[e]] -= L_.v[e] * zj;
        }
        for (int j = m; j-- > 0;) {
            if (z[j] == 0)
                continue;
            const double zj = z[j] /= diag_[j];
            for (int e = U_.jc[j]; e < U_.jc[j + 1]; ++e)
                if (U_.ir[e] < j)
                    z[U_.ir[e]] -= U_.v[e] * zj;
        }
        for (int i = 0; i < m; ++i)
            v[i] = z[perm_c_[i]] * col_scale_[i];
        for (std::size_t t = 0; t < eta_p_.size(); ++t) {
            const int p = eta_p_[t];
            const double vp = v[p] / eta_pivot_[t];
            if (vp != 0)
                for (int e = eta_start_[t]; e < eta_start_[t + 1]; ++e)
                    v[eta_index_[e]] -= eta_value_[e] * vp;
            v[p] = vp;
        }
    }

    void btran(std::vector<double>& v) const override
    {
        const int m = m_, n = p_.n;
        if (m == 0)
            return;
        for (std::size_t t = eta_p_.size(); t-- > 0;) {
            const int p = eta_p_[t];
            double s = v[p];
            for (int e = eta_start_[t]; e < eta_start_[t + 1]; ++e)
                s -= eta_value_[e] * v[eta_index_[e]];
            v[p] = s / eta_pivot_[t];
        }
        std::vector<double>& z = work_;
        for (int i = 0; i < m; ++i)
            z[perm_c_[i]] = v[i] * col_scale_[i];
        // U' s = z forward, then L' u = s backward, each a dot product with
        // a column.
        for (int j = 0; j < m; ++j) {
            double s = z[j];
            for (int e = U_.jc[j]; e < U_.jc[j + 1]; ++e)
                if (U_.ir[e] < j)
                    s -= U_.v[e] * z[U_.ir[e]];
            z[j] = s / diag_[j];
        }
        for (int j = m; j-- > 0;) {
            double s = z[j];
            for (int e = L_.jc[j]; e < L_.jc[j + 1]; ++e)
                if (L_.ir[e] > j)
                    s -= L_.v[e] * z[L_.ir[e]];
            z[j] = s;
        }
        for (int r = 0; r < m; ++r)
            v[r] = z[perm_r_[r]] / size_[n + r];
    }

    void update(int p, const std::vector<double>& alpha) override
    {
        eta_p_.push_back(p);
        eta_pivot_.push_back(alpha[p]);
        for (int i = 0; i < m_; ++i)
            if (i != p && alpha[i] != 0) {
                eta_index_.push_back(i);
                eta_value_.push_back(alpha[i]);
            }
        eta_start_.push_back(static_cast<int>(eta_index_.size()));
    }

    // A new factor once the etas hold as many entries as the factors (each
    // solve then costs twice what it did after the factor), or after a
    // hundred pivots, whose rounding the factor clears.
    bool stale() const override
    {
        return eta_p_.size() >= 100 || eta_index_.size() > L_.v.size() + U_.v.size() + static_cast<std::size_t>(m_);
    }

private:
    void clear_etas()
    {
        eta_p_.clear();
        eta_pivot_.clear();
        eta_index_.clear();
        eta_value_.clear();
        eta_start_.assign(1, 0);
    }

    const LpGivenProblem& p_;
    const std::vector<double>& size_;
    int m_;
    ccs_matrix L_, U_;
    std::vector<int> perm_c_, perm_r_;
    std::vector<double> diag_, col_scale_;
    std::vector<int> eta_p_, eta_start_{0}, eta_index_;
    std::vector<double> eta_pivot_, eta_value_;
    mutable std::vector<double> work_;
};

} // namespace

bool lp_basis_dense_fits(int m, int n)
{
    return static_cast<double>(m) * (static_cast<double>(m) + n) <= 2e6;
}

bool lp_basis_dense_serves(const LpGivenProblem& p)
{
    // Its factor holds m^2 numbers: 50 MB at the largest.
    if (p.m > 2500)
        return false;
    double entries = 0;
    for (const auto& col : p.cols)
        entries += static_cast<double>(col.size());
    return entries >= 0.1 * static_cast<double>(p.m) * p.n;
}

std::unique_ptr<LpBasis> lp_dense_basis(const LpGivenProblem& p, const std::vector<double>& size)
{
    return std::make_unique<DenseBasis>(p, size);
}

std::unique_ptr<LpBasis> lp_sparse_basis(const LpGivenProblem& p, const std::vector<double>& size)
{
    return std::make_unique<SparseBasis>(p, size);
}
