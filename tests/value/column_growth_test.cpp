// Matrices grown one column at a time, x(:, end + 1) = column, which keeps
// spare room past the last column the way a growing vector does: a grown
// value equals one filled in place of the same size (elements, extents,
// kind, and what transposes, reshapes, reads, deletions and a save and
// load make of it), whether it shared its block or not; copies taken on
// the way keep what they had; room is renewed a logarithmic number of
// times; growth by rows, deletion and writes interleave with it as a plain
// model of rows and columns says; and a refused allocation on the way
// leaves the target as it was.
#include "alloc_sweep.hpp"
#include "temp_dir.hpp"
#include "test_support.hpp"
#include "value/allocator.hpp"
#include "value/mm_access.hpp"

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

struct Kind {
    const char* name;
    qv_matrix_types type;
    bool complex, logical, text;
};

const Kind kinds[] = {
    {"double", qv_double, false, false, false}, {"complex", qv_double, true, false, false},
    {"uint8", qv_uint8, false, false, false},   {"logical", qv_double, false, true, false},
    {"char", qv_double, false, false, true},    {"cell", qv_cell, false, false, false},
};

// Element r (0-based) of column c (1-based) of a table of this kind.
double re_of(const Kind& k, int r, int c)
{
    const int v = (c * 37 + r * 11) % 256;
    if (k.logical)
        return v % 3 == 0;
    if (k.text)
        return 'a' + v % 26;
    if (k.type == qv_uint8)
        return v;
    return v - 100.5;
}

double im_of(const Kind& k, int r, int c) { return k.complex ? (c * 5 - r) * 0.25 : 0; }

void mark(Mm& x, const Kind& k)
{
    x.setlogical(k.logical);
    x.setstr(k.text);
}

// Column c of the table, rows x 1, in the table's kind.
Mm column(const Kind& k, int rows, int c)
{
    Mm x(k.complex, 0, 0, rows, 1, k.type);
    for (int r = 0; r < rows; ++r) {
        if (k.type == qv_cell)
            x.getpr((Mm*)nullptr)[r] = Mm(re_of(k, r, c));
        else if (k.type == qv_uint8)
            x.getpr((unsigned char*)nullptr)[r] = static_cast<unsigned char>(re_of(k, r, c));
        else
            x.addr()[r] = re_of(k, r, c);
        if (k.complex)
            x.addi()[r] = im_of(k, r, c);
    }
    mark(x, k);
    return x;
}

// Element p (0-based, column-major) of any full value as real and
// imaginary part; a cell element by its one number.
std::pair<double, double> element(const Mm& x, int p)
{
    switch (x.gettype()) {
    case qv_uint8:
        return {x.getpr((unsigned char*)nullptr)[p], x.isc() ? x.getpi((unsigned char*)nullptr)[p] : 0};
    case qv_cell: {
        const Mm& e = x.getpr((Mm*)nullptr)[p];
        return {e.size() == 1 && e.gettype() == qv_double ? e.addr()[0] : -1e300, e.size()};
    }
    default:
        return {x.addr()[p], x.isc() ? x.addi()[p] : 0};
    }
}

// Why a differs from b, or "" when they are the same value: sound headers,
// extents, kind and every element bit for bit.
std::string difference(const Mm& a, const Mm& b)
{
    for (const Mm* v : {&a, &b})
        if (const char* fault = mm_access::header_fault(*v))
            return fault;
    if (test::extents(a) != test::extents(b))
        return "extents";
    if (a.gettype() != b.gettype() || a.isstr() != b.isstr() || a.islogical() != b.islogical() ||
        a.isc() != b.isc() || a.issparse() != b.issparse() || a.getclassid() != b.getclassid())
        return "kind";
    for (int p = 0; p < a.size(); ++p) {
        const auto ea = element(a, p), eb = element(b, p);
        if (test::bits(ea.first) != test::bits(eb.first) || test::bits(ea.second) != test::bits(eb.second))
            return "element " + std::to_string(p + 1);
    }
    return "";
}

// The table's first `cols` columns as the model has them.
std::string differs_from_model(const Mm& x, const Kind& k, int rows, int cols)
{
    if (const char* fault = mm_access::header_fault(x))
        return fault;
    if (cols == 0)
        return x.size() == 0 ? "" : "not empty";
    if (x.rows() != rows || x.cols() != cols || x.getndims() != 2)
        return "extents " + std::to_string(x.rows()) + "x" + std::to_string(x.cols());
    if (x.gettype() != k.type || x.isstr() != k.text || x.islogical() != k.logical || bool(x.isc()) != k.complex)
        return "kind";
    for (int c = 1; c <= cols; ++c)
        for (int r = 0; r < rows; ++r) {
            const auto e = element(x, r + (c - 1) * rows);
            if (e.first != re_of(k, r, c) || (k.type != qv_cell && e.second != im_of(k, r, c)))
                return "element (" + std::to_string(r + 1) + ", " + std::to_string(c) + ")";
        }
    return "";
}

// The ways a program appends column k: x(:, k) = col, the rows named by a
// range, and the column written through the general engine (a column
// index made a 1x1x1 N-d value selects the same column).
enum class form { colon, range, general };

void append(Mm& x, const Mm& col, int k, form f)
{
    switch (f) {
    case form::colon:
        x(c_p, Mm(double(k))) = col;
        break;
    case form::range:
        x(colon(1.0, double(col.rows())), Mm(double(k))) = col;
        break;
    case form::general:
        x.vwcopyn(Mr(Mr_paren, x, c_p, Mm(double(k))), col);
        break;
    }
}

// The empty value a table of this kind starts from (a real one for a
// complex table: its first append makes it complex).
Mm empty_of(const Kind& k)
{
    Mm x(0, 0, 0, 0, 0, k.type);
    mark(x, k);
    return x;
}

const int heights[] = {1, 2, 3, 8, 100};
const int appends = 40;

} // namespace

// Grown by columns, shared or not, every kind and height: the same value as
// the table filled into a preallocated one, and the same after every
// further operation.
TEST(ColumnGrowth, GrownEqualsPreallocatedForEveryKindAndHeight)
{
    test::temp_dir tmp;
    for (const Kind& k : kinds) {
        for (int rows : heights) {
            for (form f : {form::colon, form::range, form::general}) {
                for (bool shared : {false, true}) {
                    SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(rows) + " rows, form " +
                                 std::to_string(int(f)) + (shared ? ", shared" : ", unshared"));
                    Mm x = empty_of(k);
                    Mm halfway;
                    for (int c = 1; c <= appends; ++c) {
                        // A copy alive during the append: the append must not reach it.
                        Mm before = shared ? x : Mm();
                        append(x, column(k, rows, c), c, f);
                        if (shared) {
                            ASSERT_EQ(differs_from_model(before, k, rows, c - 1), "") << "a copy saw append " << c;
                        }
                        if (c == appends / 2)
                            halfway = x;
                        ASSERT_EQ(differs_from_model(x, k, rows, c), "") << "after append " << c;
                    }
                    EXPECT_EQ(differs_from_model(halfway, k, rows, appends / 2), "") << "the copy taken halfway";

                    Mm pre(k.complex, 0, 0, rows, appends, k.type);
                    if (k.type == qv_cell) {
                        pre = cell(Mm(double(rows)), Mm(double(appends)));
                    } else {
                        mark(pre, k);
                        for (int c = 1; c <= appends; ++c)
                            pre(c_p, Mm(double(c))) = column(k, rows, c);
                    }
                    if (k.type == qv_cell) {
                        for (int c = 1; c <= appends; ++c)
                            pre(c_p, Mm(double(c))) = column(k, rows, c);
                    }
                    ASSERT_EQ(differs_from_model(pre, k, rows, appends), "") << "the preallocated table";
                    EXPECT_EQ(difference(x, pre), "");

                    // What other operations make of either.
                    const std::vector<std::pair<const char*, std::function<Mm(const Mm&)>>> reads = {
                        {"transpose", [](const Mm& v) { return transpose(v); }},
                        {"reshape", [](const Mm& v) { return reshape(v, Mm(double(v.cols())), Mm(double(v.rows()))); }},
                        {"x(:)", [](const Mm& v) { return Mm(v(c_p)); }},
                        {"x(end, 2:3:end)",
                         [](const Mm& v) {
                             return Mm(v(Mm(double(v.rows())), colon(2.0, 3.0, double(v.cols()))));
                         }},
                        {"x(:, [3 5]) = []",
                         [](const Mm& v) {
                             Mm w = v;
                             w(c_p, test::row({3, 5})) = x_M;
                             return w;
                         }},
                        {"x(1, :) = []",
                         [](const Mm& v) {
                             Mm w = v;
                             w(Mm(1.0), c_p) = x_M;
                             return w;
                         }},
                        {"x(end + 1, end + 1) = element",
                         [](const Mm& v) {
                             Mm w = v;
                             w(Mm(v.rows() + 1.0), Mm(v.cols() + 1.0)) = Mm(w(Mm(1.0)));
                             return w;
                         }},
                        {"[x, x]", [](const Mm& v) { return Mm((BR(v), v)); }},
                        {"saved and loaded",
                         [](const Mm& v) {
                             save(TM("table"), CL(Mm(v, "t")));
                             Mm back(Mm(), "t");
                             load(TM("table"), CL(back));
                             return back;
                         }},
                    };
                    for (const auto& [what, op] : reads) {
                        SCOPED_TRACE(what);
                        EXPECT_EQ(difference(op(x), op(pre)), "");
                    }
                }
            }
        }
    }
}

// Room is renewed by half as much again, not at every append: over 3000
// columns the block changes a few dozen times, whatever the kind, and an
// append that fits writes where the value already is.
TEST(ColumnGrowth, RoomIsRenewedLogarithmicallyOften)
{
    for (const Kind& k : kinds) {
        for (int rows : {1, 3, 100}) {
            SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(rows) + " rows");
            const Mm col = column(k, rows, 1);
            Mm x = empty_of(k);
            std::set<int> rooms;
            for (int c = 1; c <= 3000; ++c) {
                x(c_p, Mm(double(c))) = col;
                rooms.insert(x.getp());
            }
            EXPECT_EQ(x.cols(), 3000);
            EXPECT_EQ(mm_access::header_fault(x), nullptr);
            // 1.5^25 > 3000 * 100 / 8: some 25 renewals at most.
            EXPECT_LE(rooms.size(), 30u);
        }
    }
}

// x(:, end + 1) on a value that holds a real scalar, starts empty, is a
// range or a new cell whose elements are not written yet, carries a class,
// or meets a source of the other complexness: the same as the copy the
// shared path makes.
TEST(ColumnGrowth, ScalarsRangesAndEmptyStartsAgreeWithTheSharedPath)
{
    struct Case {
        const char* what;
        std::function<Mm()> start;
        Mm col;
    };
    Mm object = test::real(2, 1, {1, 2});
    object.setclassid(3);
    Mm cell_column = cell(Mm(3.0), Mm(1.0));
    cell_column.br(Mm(2.0)) = Mm(7.0);
    const std::vector<Case> cases = {
        {"a real scalar", [] { return Mm(7.0); }, Mm(8.0)},
        {"a scalar into a 2-row value", [] { return test::real(2, 2, {1, 2, 3, 4}); }, Mm(9.0)},
        {"zeros(0, 3), empty, given a column", [] { return zeros(0.0, 3.0); }, test::real(2, 1, {5, 6})},
        {"a deferred range", [] { return colon(1.0, 200.0); }, Mm(5.0)},
        {"a deferred range as a column", [] { return transpose(colon(1.0, 200.0)); },
         transpose(colon(201.0, 400.0))},
        {"a value of a class", [=] { return object; }, test::real(2, 1, {3, 4})},
        {"a complex column into a real value", [] { return test::real(1, 2, {1, 2}); }, test::complex(1, 1, {3}, {4})},
        {"a real column into a complex value", [] { return test::complex(1, 2, {1, 2}, {3, 4}); }, Mm(3.0)},
        {"a new cell, its elements not written yet", [] { return cell(Mm(3.0), Mm(2.0)); }, cell_column},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mm own = c.start();
        Mm shared = c.start();
        const Mm copy = shared;
        const Mm before = c.start();
        for (int step = 0; step < 12; ++step) {
            const int k = own.cols() + 1;
            own.vwcopy2(c.col, c_p, Mm(double(k)));
            Mm keep = shared;
            shared.vwcopy2(c.col, c_p, Mm(double(k)));
            ASSERT_EQ(difference(own, shared), "") << "step " << step;
            ASSERT_EQ(own.cols(), k);
            ASSERT_EQ(difference(copy, before), "") << "the copy changed";
        }
        EXPECT_EQ(own.getclassid(), before.getclassid()) << "the class is kept";
    }
}

// Random sequences of column appends, row appends, deletions of rows and
// columns, writes and transposes, against a plain model of the elements,
// on a value grown alone and on one that shares its block at every step.
TEST(ColumnGrowth, InterleavedWithRowGrowthAndDeletion)
{
    struct Model {
        int r = 0, c = 0;
        std::vector<double> v;  // column-major
        double& at(int i, int j) { return v[i + std::size_t(j) * r]; }
    };
    auto differs = [](const Mm& x, const Model& m) -> std::string {
        if (const char* fault = mm_access::header_fault(x))
            return fault;
        const int n = m.r * m.c;
        if (n == 0)
            return x.size() == 0 ? "" : "not empty";
        if (x.rows() != m.r || x.cols() != m.c)
            return "extents " + std::to_string(x.rows()) + "x" + std::to_string(x.cols());
        for (int p = 0; p < n; ++p)
            if (x.addr()[p] != m.v[p])
                return "element " + std::to_string(p + 1);
        return "";
    };
    std::mt19937 rng(95);
    for (int trial = 0; trial < 200; ++trial) {
        Mm own, shared;
        Model m;
        int next = 1;
        for (int step = 0; step < 60; ++step) {
            const Model before = m;
            std::function<void(Mm&)> statement;
            std::string what;
            const int choice = int(rng() % 12);
            if (choice < 5) {
                // Columns are what grows most: the model's height, or 1..4 when empty.
                const int h = m.r * m.c > 0 ? m.r : int(rng() % 4) + 1;
                std::vector<double> col;
                for (int i = 0; i < h; ++i)
                    col.push_back(next++);
                Mm y(0, 0, 0, h, 1, qv_double);
                std::copy(col.begin(), col.end(), y.addr());
                what = "x(:, end + 1) = column";
                statement = [y](Mm& x) { x(c_p, Mm(x.cols() + 1.0)) = y; };
                if (m.r * m.c == 0)
                    m = Model{h, 0, {}};
                m.v.insert(m.v.end(), col.begin(), col.end());
                ++m.c;
            } else if (choice == 5) {
                if (m.r * m.c == 0)
                    continue;
                what = "x(end + 1, :) = row";
                Mm y(0, 0, 0, 1, m.c, qv_double);
                Model g{m.r + 1, m.c, std::vector<double>(std::size_t(m.r + 1) * m.c)};
                for (int j = 0; j < m.c; ++j) {
                    for (int i = 0; i < m.r; ++i)
                        g.at(i, j) = m.at(i, j);
                    g.at(m.r, j) = y.addr()[j] = next++;
                }
                statement = [y](Mm& x) { x(Mm(x.rows() + 1.0), c_p) = y; };
                m = g;
            } else if (choice == 6) {
                // Deletions leave the value non-empty: what an empty one's
                // extents become is not what this test is about.
                if (m.c < 2)
                    continue;
                const int j = int(rng() % m.c);
                what = "x(:, j) = []";
                statement = [j](Mm& x) { x(c_p, Mm(j + 1.0)) = x_M; };
                m.v.erase(m.v.begin() + std::ptrdiff_t(j) * m.r, m.v.begin() + std::ptrdiff_t(j + 1) * m.r);
                --m.c;
            } else if (choice == 7) {
                if (m.r < 2 || m.c == 0)
                    continue;
                const int i = int(rng() % m.r);
                what = "x(i, :) = []";
                statement = [i](Mm& x) { x(Mm(i + 1.0), c_p) = x_M; };
                Model g{m.r - 1, m.c, {}};
                for (int j = 0; j < m.c; ++j)
                    for (int q = 0; q < m.r; ++q)
                        if (q != i)
                            g.v.push_back(m.at(q, j));
                m = g;
            } else if (choice == 8) {
                // A write past the corner grows both ways at once.
                const int i = int(rng() % (m.r + 2)), j = int(rng() % (m.c + 2));
                const double value = next++;
                what = "x(i, j) = v";
                statement = [i, j, value](Mm& x) { x(Mm(i + 1.0), Mm(j + 1.0)) = Mm(value); };
                Model g{std::max(m.r, i + 1), std::max(m.c, j + 1), {}};
                g.v.assign(std::size_t(g.r) * g.c, 0.0);
                for (int q = 0; q < m.c; ++q)
                    for (int p = 0; p < m.r; ++p)
                        g.at(p, q) = m.at(p, q);
                g.at(i, j) = value;
                m = g;
            } else if (choice == 9) {
                what = "x = x.'";
                statement = [](Mm& x) { x = transpose(x); };
                Model g{m.c, m.r, std::vector<double>(m.v.size())};
                for (int j = 0; j < m.c; ++j)
                    for (int i = 0; i < m.r; ++i)
                        g.at(j, i) = m.at(i, j);
                m = g;
            } else {
                // Deletion leaves room behind: appends must reuse it soundly.
                if (m.c < 2)
                    continue;
                what = "x(:, end) = []";
                statement = [](Mm& x) { x(c_p, Mm(double(x.cols()))) = x_M; };
                m.v.resize(m.v.size() - m.r);
                --m.c;
            }
            const std::string where = "trial " + std::to_string(trial) + ", step " + std::to_string(step) + ": " + what;
            ASSERT_EQ(own.dirty(), 0) << where;
            const Mm copy = shared;
            statement(own);
            statement(shared);
            ASSERT_EQ(differs(own, m), "") << where << ", unshared";
            ASSERT_EQ(differs(shared, m), "") << where << ", shared";
            ASSERT_EQ(differs(copy, before), "") << where << ": the copy changed";
        }
    }
}

// Cells written by brace and struct arrays, grown a column at a time
// through the general engine: every element where it was written, and a
// copy alive during each write keeps what it had.
TEST(ColumnGrowth, CellsByBraceAndStructArraysByColumns)
{
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "unshared");
        Mm c, s;
        for (int k = 1; k <= 30; ++k) {
            const Mm c_before = shared ? c : Mm();
            const Mm s_before = shared ? s : Mm();
            c.br(Mm(1.0), Mm(double(k))) = Mm(double(k));
            c.br(Mm(2.0), Mm(double(k))) = test::row({double(k), -double(k)});
            Mm t;
            t.member("a") = Mm(double(k));
            t.member("b") = TM("v");
            s(Mm(1.0), Mm(double(k))) = t;
            ASSERT_EQ(mm_access::header_fault(c), nullptr) << k;
            ASSERT_EQ(mm_access::header_fault(s), nullptr) << k;
            if (shared) {
                ASSERT_EQ(c_before.size(), 2 * (k - 1)) << "the copy of c saw write " << k;
                ASSERT_EQ(s_before.size(), k - 1) << "the copy of s saw write " << k;
                if (k > 1) {
                    EXPECT_EQ(test::at(Mm(c_before.br(Mm(1.0), Mm(k - 1.0))), 0), k - 1.0);
                    EXPECT_EQ(test::at(Mm(s_before(Mm(k - 1.0)).member("a")), 0), k - 1.0);
                }
            }
        }
        EXPECT_EQ(test::extents(c), (std::vector<int>{2, 30}));
        EXPECT_EQ(test::extents(s), (std::vector<int>{1, 30}));
        for (int k = 1; k <= 30; ++k) {
            EXPECT_EQ(test::values(Mm(c.br(Mm(1.0), Mm(double(k))))), (std::vector<double>{double(k)}));
            EXPECT_EQ(test::values(Mm(c.br(Mm(2.0), Mm(double(k))))), (std::vector<double>{double(k), -double(k)}));
            EXPECT_EQ(test::values(Mm(s(Mm(double(k))).member("a"))), (std::vector<double>{double(k)}));
            EXPECT_EQ(test::text_of(Mm(s(Mm(double(k))).member("b"))), "v");
        }
    }
}

// A column that outgrows the room of an unshared table, with each
// allocation on the way refused in turn under an error hook that returns:
// "Out of memory!" is reported and the table is left as it was, whatever
// its kind; once nothing is refused the column is there. Appending from
// empty survives every refusal in the allocation sweep.
TEST(ColumnGrowth, RefusedAllocationsLeaveTheTargetAsItWas)
{
    auto table = [](const Kind& k, int cols) {
        Mm x = empty_of(k);
        for (int c = 1; c <= cols; ++c)
            x(c_p, Mm(double(c))) = column(k, 100, c);
        return x;
    };
    const Mm next(3.0);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const Mm col = column(k, 100, 3);
        bool completed = false;
        for (long n = 1; n < 100 && !completed; ++n) {
            SCOPED_TRACE("refusing allocation " + std::to_string(n));
            Mm x = table(k, 2);
            ASSERT_EQ(x.dirty(), 0);
            ASSERT_LT(x.getp(), 300) << "the column must outgrow the room";
            const std::string before = test::fingerprint(x);
            test::returning_errors errors;
            qv_fail_allocation(n);
            x(c_p, next) = col;
            const bool refused = qv_allocation_failed();
            qv_fail_allocation(0);
            if (refused) {
                EXPECT_EQ(test::fingerprint(x), before);
                EXPECT_FALSE(errors.reports().empty()) << "a refusal went unreported";
            } else {
                EXPECT_EQ(differs_from_model(x, k, 100, 3), "");
                completed = true;
            }
        }
        EXPECT_TRUE(completed);
    }
    const Mm real_col = column(kinds[0], 100, 3);
    test::sweep_allocations({
        {"columns appended from empty", Mm(), [=](Mm& x) {
             for (int c = 1; c <= 20; ++c)
                 x(c_p, Mm(double(c))) = real_col;
         }},
    });
}
