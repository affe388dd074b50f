// Reshape and concatenation: how extents, element types, text, logical,
// complex and sparse operands combine, and the exact messages of every
// mismatch.
#include "test_support.hpp"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using test::extents;
using test::values;

// The elements stay doubles and only carry the logical mark: JoinedValues still expects qv_double
// for a logical result.
Mm logical_row(std::initializer_list<double> v)
{
    Mm x = test::row(v);
    x.setlogical(1);
    return x;
}

// A sparse value from its stored 0-based positions and values.
Mm sparse_of(int rows, int cols, std::vector<int> at, std::vector<double> v)
{
    // Makes room for at.size() stored entries. Each position is a 0-based column-major linear
    // index: in [0 7; 5 0], the 5 sits at 1 and the 7 at 2. Entries are written in the order
    // given, and every caller here passes the positions in ascending order.
    Mm s(0, 1, static_cast<int>(at.size()), rows, cols, qv_double);
    for (std::size_t k = 0; k < at.size(); ++k) {
        s.getindex()[k] = at[k];
        s.addr()[k] = v[k];
    }
    return s;
}

// A real value gives zeros of its own length, so a result can be checked against an expected
// imaginary vector whether or not the join made it complex.
std::vector<double> imag_values(const Mm& x)
{
    if (!x.isc())
        return std::vector<double>(x.size(), 0.0);
    return std::vector<double>(x.addi(), x.addi() + x.size());
}

// Only the first getnnz() positions are read, so a zero from a full operand that was not stored
// never shows up here.
std::vector<int> stored_positions(const Mm& s) { return std::vector<int>(s.getindex(), s.getindex() + s.getnnz()); }

// counting(6) is the 1x6 row 1..6 that the reshape tests start from.
Mm counting(int n) { return colon(1.0, double(n)); }

// Fills the value in column-major order with first, first + 1 and so on. pages(2, 1, 2, 1) has
// page 1 [1; 2] and page 2 [3; 4].
Mm pages(int rows, int cols, int depth, double first)
{
    const int d[3] = {rows, cols, depth};
    Mm x(0, 0, 0, 3, d, qv_double);
    for (int k = 0; k < x.size(); ++k)
        x.addr()[k] = first + k;
    return x;
}

// A 1x1 struct with the given fields holding the given numbers.
Mm make_struct(std::vector<const char*> names, std::vector<double> v)
{
    // mstruct takes alternating name and value cells. mr is 1-based, so for field k, counting from
    // 0, the name goes to cell 2k+1 and the value to cell 2k+2.
    Mm args(0, 0, 0, 1, 2 * static_cast<int>(names.size()), qv_cell);
    for (std::size_t k = 0; k < names.size(); ++k) {
        args.mr(2 * static_cast<int>(k) + 1) = TM(names[k]);
        args.mr(2 * static_cast<int>(k) + 2) = Mm(v[k]);
    }
    return mstruct(args);
}

// Every join runs while the case table is built, so an error in one of them happens before any
// SCOPED_TRACE names it.
TEST(Concat, JoinedValues)
{
    struct Case {
        const char* what;
        Mm result;
        std::vector<int> dims;
        std::vector<double> re;
        std::vector<double> im;  // empty: real
        bool text;
        bool logical;
    };
    const Mm col12 = test::real(2, 1, {1, 2});
    // Worked examples follow. [1 3; 2 4] over [5 6] is 1, 2, 5, 3, 4, 6 in column-major order.
    // cat(2) of two paged values joins page by page, giving page 1 [1 11; 2 12] and page 2 [3 13;
    // 4 14]. cat takes the dimension first, so cat(1, 1, 2, 3) stacks three scalars. A first
    // argument of 0 or 1.5 joins vertically, as 1 does.
    const std::vector<Case> cases = {
        {"empty dropped whatever its extents", horzcat(zeros(Mm(0.0), Mm(3.0)), test::row({1, 2})), {1, 2}, {1, 2}, {}, false, false},
        {"vertcat([], x)", vertcat(x_M, test::row({1, 2})), {1, 2}, {1, 2}, {}, false, false},
        {"x with an empty second", horzcat(col12, x_M), {2, 1}, {1, 2}, {}, false, false},
        {"columns side by side", horzcat(col12, test::real(2, 1, {3, 4})), {2, 2}, {1, 2, 3, 4}, {}, false, false},
        {"rows stacked interleave columns", vertcat(test::real(2, 2, {1, 2, 3, 4}), test::row({5, 6})), {3, 2},
         {1, 2, 5, 3, 4, 6}, {}, false, false},
        {"text with numbers is text", horzcat(TM("ab"), test::row({99, 100})), {1, 4}, {97, 98, 99, 100}, {}, true, false},
        {"numbers with text is text", vertcat(test::row({65}), TM("b")), {2, 1}, {65, 98}, {}, true, false},
        {"logical with double", vertcat(logical_row({1, 0}), test::row({2, 3})), {2, 2}, {1, 2, 0, 3}, {}, false, false},
        {"logical with logical", vertcat(logical_row({1, 0}), logical_row({0, 1})), {2, 2}, {1, 0, 0, 1}, {}, false, true},
        {"complex then real", horzcat(test::complex(1, 1, {1}, {2}), Mm(3.0)), {1, 2}, {1, 3}, {2, 0}, false, false},
        {"real over complex", vertcat(test::row({1, 2}), test::complex(1, 2, {3, 4}, {5, 6})), {2, 2}, {1, 3, 2, 4},
         {0, 5, 0, 6}, false, false},
        {"cat(1.5) is vertical", cat(Mm(1.5), test::row({1, 2}), test::row({3, 4})), {2, 2}, {1, 3, 2, 4}, {}, false, false},
        {"cat(0) is vertical", cat(Mm(0.0), test::row({1}), test::row({2})), {2, 1}, {1, 2}, {}, false, false},
        {"cat(2) is horizontal", cat(Mm(2.0), test::row({1}), test::row({2})), {1, 2}, {1, 2}, {}, false, false},
        {"cat(3) of rows", cat(Mm(3.0), test::row({1, 2}), test::row({3, 4})), {1, 2, 2}, {1, 2, 3, 4}, {}, false, false},
        {"cat(4) of rows", cat(Mm(4.0), test::row({1, 2}), test::row({3, 4})), {1, 2, 1, 2}, {1, 2, 3, 4}, {}, false, false},
        {"cat(2) of pages interleaves per page", cat(Mm(2.0), pages(2, 1, 2, 1), pages(2, 1, 2, 11)), {2, 2, 2},
         {1, 2, 11, 12, 3, 4, 13, 14}, {}, false, false},
        {"cat(3) of pages", cat(Mm(3.0), pages(1, 2, 2, 1), pages(1, 2, 2, 5)), {1, 2, 4}, {1, 2, 3, 4, 5, 6, 7, 8}, {}, false,
         false},
        {"cat(3) text and complex", cat(Mm(3.0), TM("a"), test::complex(1, 1, {2}, {3})), {1, 1, 2}, {97, 2}, {0, 3}, true,
         false},
        {"three operands", cat(Mm(1.0), Mm(1.0), Mm(2.0), Mm(3.0)), {3, 1}, {1, 2, 3}, {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Text and logical results are marks on a double array, so they must report qv_double too.
        EXPECT_EQ(c.result.gettype(), qv_double);
        EXPECT_EQ(extents(c.result), c.dims);
        EXPECT_EQ(values(c.result), c.re);
        // An empty expected imaginary vector means the result must not be complex at all; zero
        // imaginary parts are not enough.
        if (c.im.empty())
            EXPECT_FALSE(c.result.isc());
        else
            EXPECT_EQ(imag_values(c.result), c.im);
        // isstr and islogical return ints, so each is compared as a bool against the expected
        // flag.
        EXPECT_EQ(c.result.isstr() != 0, c.text);
        EXPECT_EQ(c.result.islogical() != 0, c.logical);
    }
}

// A byte operand makes the whole join uint8, on either side and in either direction.
TEST(Concat, Uint8WinsOverDouble)
{
    const Mm a = horzcat(test::bytes(1, 1, {7}), Mm(300.0));
    const Mm b = vertcat(Mm(-1.5), test::bytes(1, 1, {9}));
    for (const Mm* x : {&a, &b}) {
        ASSERT_EQ(x->gettype(), qv_uint8);
        EXPECT_EQ(x->size(), 2);
    }
    EXPECT_EQ(a.getpr((unsigned char*)nullptr)[0], 7);
    EXPECT_EQ(a.getpr((unsigned char*)nullptr)[1], 44) << "300 as a byte keeps its low 8 bits";
    EXPECT_EQ(extents(b), (std::vector<int>{2, 1}));
    EXPECT_EQ(b.getpr((unsigned char*)nullptr)[0], 255) << "-1.5 truncates to -1, low 8 bits";
    EXPECT_EQ(b.getpr((unsigned char*)nullptr)[1], 9);
}

// The full operand test::real(2, 2, {0, 9, 8, 0}) is [0 8; 9 0], because its values are given in
// column-major order.
TEST(Concat, SparseWithFullIsSparseAndSorted)
{
    // [0 7; 5 0] stored as (2,1) and (1,2).
    const Mm s = sparse_of(2, 2, {1, 2}, {5, 7});
    // In the 2x4 result, the 9 lands at row 2, column 3, which is position 5. The 8 lands at row
    // 1, column 4, which is position 6. Both come after s's positions 1 and 2.
    const Mm h = horzcat(s, test::real(2, 2, {0, 9, 8, 0}));
    ASSERT_TRUE(h.issparse());
    EXPECT_EQ(extents(h), (std::vector<int>{2, 4}));
    EXPECT_EQ(values(h), (std::vector<double>{0, 5, 7, 0, 0, 9, 8, 0}));
    EXPECT_EQ(stored_positions(h), (std::vector<int>{1, 2, 5, 6})) << "only the full operand's non-zeros are stored";

    // [3 0] over s is [3 0; 0 7; 5 0]. Each column gains one element from the row, so s's entries
    // move from positions 1 and 2 to positions 2 and 4. The row's 3 takes position 0, and its 0 is
    // not stored.
    const Mm v = vertcat(test::real(1, 2, {3, 0}), s);
    ASSERT_TRUE(v.issparse());
    EXPECT_EQ(extents(v), (std::vector<int>{3, 2}));
    EXPECT_EQ(values(v), (std::vector<double>{3, 0, 5, 0, 7, 0}));
    EXPECT_EQ(stored_positions(v), (std::vector<int>{0, 2, 4}));

    // [s; s] is 4x2, and each column holds both copies, so the stored positions 1, 3, 4 and 6
    // alternate between the copies, column by column.
    const Mm both = vertcat(s, s);
    EXPECT_EQ(values(both), (std::vector<double>{0, 5, 0, 5, 7, 0, 7, 0}));
    EXPECT_EQ(stored_positions(both), (std::vector<int>{1, 3, 4, 6}));
}

// Joins at the longest line and the largest square a sparse value holds.
// A join of a row or a column of 2^31 - 1 elements was refused with "Out of
// memory!" (its extent was held to the full form's count) even where the
// result fits, as [S; 0] of a 1 x 1 value does not but [S, T] of two rows
// summing to 2^31 - 1 elements does. Past the count the message is the
// sparse limit's own, as for the square; below it the stored entries are
// placed where the joined extents put them.
TEST(Concat, JoinsAtTheLimitOfSparsePositions)
{
    // 2^31 - 1 is the most positions a sparse value holds. The largest square within it is 46340 x
    // 46340 = 2147395600, since 46341 squared is already past it.
    constexpr int longest = 2147483647;
    const Mm row = sparse_of(1, longest, {0, longest - 1}, {2, 3});
    const Mm column = sparse_of(longest, 1, {5, longest - 1}, {4, 6});
    const Mm head = sparse_of(1, 1000, {999}, {7});
    // head is 1 x 1000 and tail is 1 x (2^31 - 1001), so side by side they fill exactly 2^31 - 1
    // columns.
    const Mm tail = sparse_of(1, longest - 1000, {0, longest - 1001}, {8, 9});
    const Mm square = sparse_of(46340, 46340, {0, 46340 * 46340 - 1}, {1, 5});
    // Builds the expected refusal message for the joined extents written as rows x columns.
    auto past = [](const char* extents) {
        return std::string("sparse: ") + extents + " has more than 2147483647 elements, the most a sparse value holds";
    };
    struct Case {
        const char* what;
        std::function<Mm()> join;
        std::string error;
        std::vector<int> extents, stored;
        std::vector<double> values;
    };
    // Worked sizes: [S S] is 46340 x 92680 = 4294751200, past the limit, while [S; a row] is 46341
    // x 46340 = 2147441940, within it. In [A B], the tail's positions 0 and longest - 1001 shift
    // by head's 1000 columns to 1000 and longest - 1. In [S; a row], S's last entry, at row and
    // column 46339, moves to 46339 + 46341 * 46339, which equals 46341 * 46340 - 2.
    const std::vector<Case> cases = {
        {"[R R]", [&] { return horzcat(row, row); }, past("1x4294967294"), {}, {}, {}},
        {"[R; R]", [&] { return vertcat(row, row); }, past("2x2147483647"), {}, {}, {}},
        {"[R 5]", [&] { return horzcat(row, Mm(5.0)); }, past("1x2147483648"), {}, {}, {}},
        {"[R sparse(5)]", [&] { return horzcat(row, sparse(Mm(5.0))); }, past("1x2147483648"), {}, {}, {}},
        {"[C C]", [&] { return horzcat(column, column); }, past("2147483647x2"), {}, {}, {}},
        {"[C; 5]", [&] { return vertcat(column, Mm(5.0)); }, past("2147483648x1"), {}, {}, {}},
        {"[S S]", [&] { return horzcat(square, square); }, past("46340x92680"), {}, {}, {}},
        {"[A B] to 2^31 - 1", [&] { return horzcat(head, tail); }, "", {1, longest}, {999, 1000, longest - 1},
         {7, 8, 9}},
        {"[B A] to 2^31 - 1", [&] { return horzcat(tail, head); }, "", {1, longest},
         {0, longest - 1001, longest - 1}, {8, 9, 7}},
        {"[A.' ; B.'] to 2^31 - 1", [&] { return vertcat(transpose(head), transpose(tail)); }, "", {longest, 1},
         {999, 1000, longest - 1}, {7, 8, 9}},
        {"[S; a row]", [&] { return vertcat(square, sparse_of(1, 46340, {46339}, {6})); }, "", {46341, 46340},
         {0, 46341 * 46340 - 2, 46341 * 46340 - 1}, {1, 5, 6}},
        {"[S, a full column]", [&] { return horzcat(square, zeros(46340.0, 1.0)); },
         "", {46340, 46341}, {0, 46340 * 46340 - 1}, {1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mm got;
        EXPECT_EQ(test::error_of([&] { got = c.join(); }), c.error);
        // A case that expects a refusal has no value to inspect, so nothing more is checked.
        if (!c.error.empty())
            continue;
        ASSERT_TRUE(got.issparse());
        EXPECT_EQ(extents(got), c.extents);
        EXPECT_EQ(stored_positions(got), c.stored);
        // The stored values are compared in stored order, which must line up with c.stored.
        EXPECT_EQ(std::vector<double>(got.addr(), got.addr() + got.getnnz()), c.values);
    }
}

// a is {1} and b is {'x', 3}, so [a b] is {1, 'x', 3}. [b; b] is 2x2, and its linear element 2
// (row 2, column 1) is the 'x' of the second copy.
TEST(Concat, CellsAndStructArrays)
{
    Mm a(0, 0, 0, 1, 1, qv_cell), b(0, 0, 0, 1, 2, qv_cell);
    a.mr(1) = Mm(1.0);
    b.mr(1) = TM("x");
    b.mr(2) = Mm(3.0);
    const Mm h = horzcat(a, b);
    ASSERT_EQ(h.gettype(), qv_cell);
    EXPECT_EQ(extents(h), (std::vector<int>{1, 3}));
    EXPECT_EQ(h.mr(1).r(), 1);
    EXPECT_TRUE(h.mr(2).isstr());
    EXPECT_EQ(h.mr(3).r(), 3);
    const Mm v = vertcat(b, b);
    EXPECT_EQ(extents(v), (std::vector<int>{2, 2}));
    EXPECT_TRUE(v.mr(2).isstr());

    // Two 1x1 structs with fields a and b join into a 1x2 struct array; its second element holds b
    // = 4.
    const Mm s = horzcat(make_struct({"a", "b"}, {1, 2}), make_struct({"a", "b"}, {3, 4}));
    ASSERT_TRUE(s.isstruct());
    EXPECT_EQ(extents(s), (std::vector<int>{1, 2}));
    EXPECT_EQ(Mm(s(Mm(2.0)).member("b")).r(), 4);
}

TEST(Concat, Mismatches)
{
    // A named value u with no content: using it in a join must report its name.
    Mm unset(i_o, "u", 0);
    const Mm c(0, 0, 0, 1, 1, qv_cell);
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* message;
    };
    // Some cases depend on context. cat(0.5) is refused once an operand has pages, although cat(0)
    // of matrices joins vertically. Along dimension 3, a 0x3 operand beside a filled one is
    // refused, although horzcat drops it. In the last cat case, the first two planes are 1x1 and
    // the third is 1x2.
    const std::vector<Case> cases = {
        {"cols", [] { vertcat(test::row({1, 2}), test::row({3, 4, 5})); }, "vertcat: # of cols different"},
        {"rows", [] { horzcat(test::real(2, 1, {1, 2}), test::row({3, 4})); }, "horzcat: # of rows different"},
        {"cell with double", [&] { horzcat(c, Mm(1.0)); }, "Operation can not be performed on mixed cell and numeric matrix"},
        {"double with cell", [&] { vertcat(Mm(1.0), c); }, "Operation can not be performed on mixed cell and numeric matrix"},
        {"dimension 5", [] { cat(Mm(5.0), Mm(1.0), Mm(2.0)); }, "cat: no such dimension"},
        {"dimension below 1 with pages", [] { cat(Mm(0.5), pages(1, 1, 2, 1), pages(1, 1, 2, 1)); }, "cat: no such dimension"},
        {"empty kept above 2", [] { cat(Mm(3.0), zeros(Mm(0.0), Mm(3.0)), test::row({1, 2})); },
         "cat: arguments do not have compatible dimensions"},
        {"other extent differs", [] { cat(Mm(3.0), test::row({1, 2}), test::row({1, 2, 3})); },
         "cat: arguments do not have compatible dimensions"},
        {"pages under a matrix", [] { cat(Mm(1.0), pages(2, 2, 2, 1), test::real(2, 2, {1, 2, 3, 4})); },
         "cat: arguments do not have compatible dimensions"},
        {"a matrix beside pages", [] { cat(Mm(2.0), test::real(2, 2, {1, 2, 3, 4}), pages(2, 2, 2, 1)); },
         "cat: arguments do not have compatible dimensions"},
        {"planes of other sizes", [] { cat(Mm(3.0), pages(2, 2, 2, 1), test::real(2, 3, {1, 2, 3, 4, 5, 6})); },
         "cat: arguments do not have compatible dimensions"},
        {"third of three planes wider", [] { cat(Mm(3.0), Mm(1.0), Mm(2.0), test::row({3, 4})); },
         "cat: arguments do not have compatible dimensions"},
        {"no value", [&] { horzcat(unset, Mm(1.0)); }, "variable 'u' was used without a value"},
        {"structs of other fields", [] { horzcat(make_struct({"a"}, {1}), make_struct({"b"}, {2})); },
         "horzcat: structures do not have the same fields"},
        {"struct with a cell", [&] { vertcat(make_struct({"a"}, {1}), c); }, "vertcat: structures do not have the same fields"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_ERROR(k.run(), k.message);
    }
}

TEST(Concat, AfterAReturnedErrorTheResultIsTheEmptyValue)
{
    // The handler must be a captureless lambda to convert to the qv_text_handler pointer, so it
    // records into a static vector, cleared first in case the test runs again.
    static std::vector<std::string> seen;
    seen.clear();
    // This handler returns instead of stopping, so each failing join carries on and still returns
    // a value.
    qv_text_handler old = qv_set_error_handler([](const char* t) { seen.push_back(t); });
    const Mm rows = horzcat(test::real(2, 1, {1, 2}), test::row({3, 4}));
    const Mm mixed = horzcat(Mm(0, 0, 0, 1, 1, qv_cell), Mm(1.0));
    const Mm dim = cat(Mm(7.0), Mm(1.0), Mm(2.0));
    // The old handler is restored right after the three joins, so only their reports are counted.
    qv_set_error_handler(old);
    // One report is expected for each failed join: rows that differ, a cell mixed with a number,
    // and dimension 7.
    EXPECT_EQ(seen.size(), 3u);
    // Each failed join gives the 0x0 double, whatever its operands' types.
    for (const Mm* x : {&rows, &mixed, &dim}) {
        EXPECT_EQ(x->gettype(), qv_double);
        EXPECT_EQ(extents(*x), (std::vector<int>{0, 0}));
    }
}

TEST(Reshape, NewExtents)
{
    struct Case {
        const char* what;
        Mm result;
        std::vector<int> dims;
    };
    // x is the 1x6 row 1..6. Each reshape below that fits must share x's data.
    const Mm x = counting(6);
    // Separate counts are rounded: 2.7 and 2 give 3x2, whose product is 6. Extents of 1 after the
    // second are dropped, so [2 3 1 1] gives 2x3.
    const std::vector<Case> cases = {
        {"[2 3]", reshape(x, test::row({2, 3})), {2, 3}},
        {"[6] is a column", reshape(x, Mm(6.0)), {6, 1}},
        {"[1 2 3]", reshape(x, test::row({1, 2, 3})), {1, 2, 3}},
        {"trailing 1 dropped", reshape(x, test::row({2, 3, 1, 1})), {2, 3}},
        {"2.7, 2 rounded", reshape(x, Mm(2.7), Mm(2.0)), {3, 2}},
        {"1, 2, 3", reshape(x, Mm(1.0), Mm(2.0), Mm(3.0)), {1, 2, 3}},
        {"1, 1, 2, 3", reshape(x, Mm(1.0), Mm(1.0), Mm(2.0), Mm(3.0)), {1, 1, 2, 3}},
        {"empty keeps its extents", reshape(zeros(Mm(0.0), Mm(3.0)), test::row({3, 0})), {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(extents(c.result), c.dims);
        // An empty result has no data to share, so the address and values are checked only for
        // results with elements.
        if (c.result.size() > 0) {
            EXPECT_EQ(c.result.addr(), x.addr()) << "the data are shared, not copied";
            EXPECT_EQ(values(c.result), values(x));
        }
    }
    // [0 7; 5 0] reshaped to 1x4 stays sparse, with column-major values 0, 5, 7, 0.
    const Mm s = reshape(sparse_of(2, 2, {1, 2}, {5, 7}), test::row({1, 4}));
    ASSERT_TRUE(s.issparse());
    EXPECT_EQ(values(s), (std::vector<double>{0, 5, 7, 0}));
}

TEST(Reshape, CountsThatDoNotFit)
{
    const Mm x = counting(6);
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* message;
    };
    // A fractional extent inside a vector is refused, unlike a separate count: [2.7 3] does not
    // fit 6, while 2.7 and 2 gave 3x2. Only the two-count form names its product, as 4*2. Extents
    // of 1e10 multiply past any int and are still refused as a size mismatch. Five extents are too
    // many, even though their product is 6.
    const std::vector<Case> cases = {
        {"[2.7 3]: a fractional extent never fits", [&] { reshape(x, test::row({2.7, 3})); },
         "reshape: size=6 is different than the product of new dimensions"},
        {"[2 4]", [&] { reshape(x, test::row({2, 4})); }, "reshape: size=6 is different than the product of new dimensions"},
        {"two counts", [&] { reshape(x, Mm(4.0), Mm(2.0)); }, "reshape: size=6 is different than 4*2"},
        {"three counts", [&] { reshape(x, Mm(1.0), Mm(2.0), Mm(4.0)); },
         "reshape: size=6 is different than the product of new dimensions"},
        {"negative pair", [&] { reshape(x, test::row({-2, -3})); },
         "reshape: size=6 is different than the product of new dimensions"},
        {"saturated extents", [&] { reshape(x, test::row({1e10, 1e10, 1e10, 1e10})); },
         "reshape: size=6 is different than the product of new dimensions"},
        {"saturated counts", [&] { reshape(x, Mm(2.0), Mm(1e300), Mm(1e300)); },
         "reshape: size=6 is different than the product of new dimensions"},
        {"too many", [&] { reshape(x, test::row({1, 1, 1, 1, 6})); }, "reshape: too many dimensions"},
        {"cell of sizes", [&] { reshape(x, Mm(0, 0, 0, 1, 2, qv_cell)); },
         "reshape: numeric data expected, but matrix (temporary) is not"},
        // An imaginary part was dropped without a word: [2+i 3] was [2 3].
        {"[2+i 3]", [&] { reshape(x, test::complex(1, 2, {2, 3}, {1, 0})); }, "reshape: the dimensions must be real"},
        {"[3 2i]", [&] { reshape(x, test::complex(1, 2, {3, 0}, {0, 2})); }, "reshape: the dimensions must be real"},
        {"counts 3, 2+i", [&] { reshape(x, Mm(3.0), test::complex(1, 1, {2}, {1})); },
         "reshape: the dimensions must be real"},
        {"counts 1, 2, sparse(3-i)", [&] { reshape(x, Mm(1.0), Mm(2.0), sparse(test::complex(1, 1, {3}, {-1}))); },
         "reshape: the dimensions must be real"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_ERROR(c.run(), c.message);
    }
    // Imaginary parts that are all 0 are the real extents.
    EXPECT_EQ(test::extents(reshape(x, test::complex(1, 2, {3, 2}, {0, 0}))), (std::vector<int>{3, 2}));
    // A separate complex count with a zero imaginary part is accepted too: 2 then 3 gives 2x3.
    EXPECT_EQ(test::extents(reshape(x, test::complex(1, 1, {2}, {0}), Mm(3.0))), (std::vector<int>{2, 3}));
}

TEST(Reshape, AFailedReshapeKeepsTheExtents)
{
    static int reports = 0;
    reports = 0;
    // This is a captureless lambda for the function pointer, so it counts into a static that is
    // reset just before.
    qv_text_handler old = qv_set_error_handler([](const char*) { ++reports; });
    const Mm r = reshape(counting(6), test::row({2.7, 3}));
    qv_set_error_handler(old);
    EXPECT_EQ(reports, 1);
    // The failed reshape reports once and gives back the 1x6 input with its extents unchanged.
    EXPECT_EQ(extents(r), (std::vector<int>{1, 6}));
}

// A full empty value is 0x0 whatever the dimension joined along.
TEST(Concat, EmptyJoinsAre0x0)
{
    struct Case {
        const char* what;
        Mm got;
        bool text;
    };
    // When both operands are empty, cat(3) or cat(4) gives 0x0, not 0x0x2, and two '' operands
    // stay text.
    const std::vector<Case> cases = {
        {"cat(3, [], [])", cat(Mm(3.0), Mm(), Mm()), false},
        {"cat(4, [], [])", cat(Mm(4.0), Mm(), Mm()), false},
        {"cat(3, [], [], [])", cat(Mm(3.0), Mm(), Mm(), Mm()), false},
        {"cat(3, '', '')", cat(Mm(3.0), TM(""), TM("")), true},
        {"cat(3, uint8([]), [])", cat(Mm(3.0), muint8(Mm()), Mm()), false},
        {"cat(1, [], [])", cat(Mm(1.0), Mm(), Mm()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The number of dimensions is checked as well as the extents, so a leftover third extent
        // would fail the test.
        EXPECT_EQ(c.got.getndims(), 2);
        EXPECT_EQ(extents(c.got), (std::vector<int>{0, 0}));
        EXPECT_EQ(c.got.size(), 0);
        EXPECT_EQ(bool(c.got.isstr()), c.text);
    }
    // Joining something still gives the third dimension.
    EXPECT_EQ(extents(cat(Mm(3.0), Mm(1.0), Mm(2.0))), (std::vector<int>{1, 1, 2}));
}

TEST(Concat, FormsWithNothingToCompute)
{
    const Mm x = test::real(2, 1, {4, 5});
    // cat with only its dimension, and all() with no operands, both give the 0x0 double.
    for (const Mm& empty : {cat(x), all()}) {
        EXPECT_EQ(empty.gettype(), qv_double);
        EXPECT_EQ(extents(empty), (std::vector<int>{0, 0}));
    }
    // A single operand comes back as it is and shares x's data, as the equal addr() shows.
    for (const Mm& same : {horzcat(x), vertcat(x), reshape(x)}) {
        EXPECT_EQ(same.addr(), x.addr());
        EXPECT_EQ(extents(same), (std::vector<int>{2, 1}));
    }
}

// Planes of matrices: cat(3, B, G, R) builds a truecolor image (its planes
// are blue, green, red). A matrix has extents of 1 beyond its second, so it
// stacks onto a 3-D value as onto another matrix.
TEST(Concat, ColourPlanes)
{
    // Three 2x2 byte planes holding 1..4, 5..8 and 9..12.
    const Mm r = test::bytes(2, 2, {1, 2, 3, 4}), g = test::bytes(2, 2, {5, 6, 7, 8}), b = test::bytes(2, 2, {9, 10, 11, 12});
    // The flat call and both nestings must agree: joining a 3-D value and a matrix along 3 matches
    // joining three matrices.
    for (const Mm& image : {cat(Mm(3.0), r, g, b), cat(Mm(3.0), cat(Mm(3.0), r, g), b), cat(Mm(3.0), r, cat(Mm(3.0), g, b))}) {
        ASSERT_EQ(image.gettype(), qv_uint8);
        EXPECT_EQ(extents(image), (std::vector<int>{2, 2, 3}));
        const unsigned char* p = image.getpr((unsigned char*)nullptr);
        // In column-major order with planes last, the 12 bytes run one plane after another.
        EXPECT_EQ(std::vector<int>(p, p + image.size()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    }
    // Element types meet as in any join: bytes win, text marks the result.
    const Mm mixed = cat(Mm(3.0), test::real(1, 2, {1, 2}), test::bytes(1, 2, {3, 4}), test::real(1, 2, {300, -1}));
    // Two double planes and one byte plane give a uint8 result of 1x2x3.
    ASSERT_EQ(mixed.gettype(), qv_uint8);
    EXPECT_EQ(extents(mixed), (std::vector<int>{1, 2, 3}));
    // 'ab', [99 100] and 'ef' join into a 1x2x3 text value whose codes run from 97 to 102.
    const Mm text = cat(Mm(3.0), TM("ab"), test::row({99, 100}), TM("ef"));
    EXPECT_TRUE(text.isstr());
    EXPECT_EQ(values(text), (std::vector<double>{97, 98, 99, 100, 101, 102}));
    // A sparse plane is made full, as every operand of a join above two
    // dimensions is.
    const Mm planes = cat(Mm(3.0), sparse(test::real(2, 1, {0, 7})), test::real(2, 1, {1, 2}));
    EXPECT_FALSE(planes.issparse());
    EXPECT_EQ(extents(planes), (std::vector<int>{2, 1, 2}));
    EXPECT_EQ(values(planes), (std::vector<double>{0, 7, 1, 2}));
}

// Joins along every dimension of two to four operands, each of two or three
// dimensions in every order, in every element type, against a plain model:
// extents of 1 beyond an operand's last, every extent but the joined one
// equal, and each element of the result found in the operand whose stretch
// of the joined dimension holds it.
TEST(Concat, JoinsOfMatricesAndPagesAgainstAModel)
{
    enum class kind { real, complex, bytes, logical, text };
    // e holds all four extents, with 1 for any dimension past the operand's own.
    struct operand {
        int e[4];
        Mm value;
        std::vector<double> re, im;  // the elements as numbers, column-major
    };
    // first is 40 * j + 1, and no operand holds more than 24 elements (4x3x2 along dimension 1).
    // So the operands' values never overlap, and a misplaced element shows up in the comparison.
    // The largest value, 121 + 23 = 144, still fits a byte. Logical operands store the parity of
    // each value, giving 0 and 1.
    auto make = [](kind t, int nd, const int e[4], int first) {
        operand o{{e[0], e[1], e[2], e[3]}, Mm(t == kind::complex, 0, 0, nd, e, t == kind::bytes ? qv_uint8 : qv_double), {}, {}};
        const int n = o.value.size();
        for (int k = 0; k < n; ++k) {
            const double v = t == kind::logical ? (first + k) % 2 : first + k;
            o.re.push_back(v);
            o.im.push_back(t == kind::complex ? -v : 0.0);
            if (t == kind::bytes)
                o.value.getpr((unsigned char*)nullptr)[k] = static_cast<unsigned char>(v);
            else
                o.value.addr()[k] = v;
            if (t == kind::complex)
                o.value.addi()[k] = -v;
        }
        // Both marks are set for every kind after filling, so each operand carries exactly its own
        // kind's marks.
        o.value.setlogical(t == kind::logical);
        o.value.setstr(t == kind::text);
        return o;
    };
    const std::vector<std::pair<kind, const char*>> kinds = {{kind::real, "double"},   {kind::complex, "complex"},
                                                             {kind::bytes, "uint8"},   {kind::logical, "logical"},
                                                             {kind::text, "char"}};
    int checked = 0, refused = 0;
    // 5 kinds, 4 dimensions, and 2 to 4 operands in every 2-D or 3-D combination make 5 x 4 x (4 +
    // 8 + 16) = 560 combinations. Each is tried in one to three call forms.
    for (const auto& [t, type_name] : kinds)
        for (int d = 1; d <= 4; ++d)
            for (int count = 2; count <= 4; ++count)
                for (int order = 0; order < (1 << count); ++order) {
                    // Operand j has 3 dimensions when bit j of order is set.
                    std::vector<operand> ops;
                    for (int j = 0; j < count; ++j) {
                        const int nd = order >> j & 1 ? 3 : 2;
                        // Every operand starts at 2x3, with depth 2 when it is 3-D. Along 1 or 2,
                        // operand j gets j + 1 in the joined extent. Along 3, a 3-D operand's
                        // depth alternates 2, 3. Along 1, 2 or 4, mixing 2-D and 3-D operands
                        // leaves depths 1 and 2 unequal, so the model refuses it.
                        int e[4] = {2, 3, nd == 3 ? 2 : 1, 1};
                        if (d <= 2)
                            e[d - 1] = j + 1;
                        else if (d == 3 && nd == 3)
                            e[2] = 2 + j % 2;
                        ops.push_back(make(t, nd, e, 40 * j + 1));
                    }
                    std::string trace = std::string(type_name) + " along " + std::to_string(d) + ", dimensions";
                    for (const operand& o : ops)
                        trace += o.e[2] > 1 ? " 3" : " 2";
                    SCOPED_TRACE(trace);
                    // The model.
                    bool fits = true;
                    // The model result takes the other extents from operand 0 and sums the joined
                    // one. fits turns false as soon as any operand differs in another extent. For
                    // example, along 3, a 2x3x2 operand followed by a 2x3 one gives 2x3x3.
                    int r[4] = {ops[0].e[0], ops[0].e[1], ops[0].e[2], ops[0].e[3]};
                    r[d - 1] = 0;
                    for (const operand& o : ops) {
                        for (int m = 0; m < 4; ++m)
                            fits = fits && (m == d - 1 || o.e[m] == r[m]);
                        r[d - 1] += o.e[d - 1];
                    }
                    std::vector<int> want_extents(r, r + 4);
                    // Trailing extents of 1 beyond the second are dropped, matching what extents()
                    // reports in every test here: {2, 3, 1, 1} becomes {2, 3}.
                    while (want_extents.size() > 2 && want_extents.back() == 1)
                        want_extents.pop_back();
                    std::vector<double> want_re, want_im;
                    // Walks the result in column-major order with the last index outermost. When
                    // the operands do not fit, no model elements are built.
                    for (int i3 = 0; fits && i3 < r[3]; ++i3)
                        for (int i2 = 0; i2 < r[2]; ++i2)
                            for (int i1 = 0; i1 < r[1]; ++i1)
                                for (int i0 = 0; i0 < r[0]; ++i0) {
                                    int at[4] = {i0, i1, i2, i3};
                                    std::size_t j = 0;
                                    // Finds the operand that holds this stretch of the joined
                                    // dimension by subtracting each operand's extent in turn. For
                                    // example, along 2 with extents 1 and 2, result column 2
                                    // (0-based) is column 1 of operand 1.
                                    while (at[d - 1] >= ops[j].e[d - 1])
                                        at[d - 1] -= ops[j++].e[d - 1];
                                    const int* e = ops[j].e;
                                    // The column-major index within operand j, computed from its
                                    // own four extents.
                                    const int k = at[0] + e[0] * (at[1] + e[1] * (at[2] + e[2] * at[3]));
                                    want_re.push_back(ops[j].re[k]);
                                    want_im.push_back(ops[j].im[k]);
                                }
                    // The calls, as users nest them.
                    const Mm dim{static_cast<double>(d)};
                    std::vector<std::function<Mm()>> forms;
                    // The lambdas capture these by reference and run within this same iteration,
                    // while ops still holds the operands.
                    const Mm &a = ops[0].value, &b = ops[1].value;
                    // Two operands have one form. Three have the flat call and both nestings. Four
                    // have two nestings.
                    if (count == 2)
                        forms = {[&] { return cat(dim, a, b); }};
                    else if (count == 3)
                        forms = {[&] { return cat(dim, a, b, ops[2].value); },
                                 [&] { return cat(dim, cat(dim, a, b), ops[2].value); },
                                 [&] { return cat(dim, a, cat(dim, b, ops[2].value)); }};
                    else
                        forms = {[&] { return cat(dim, cat(dim, a, b, ops[2].value), ops[3].value); },
                                 [&] { return cat(dim, cat(dim, a, b), cat(dim, ops[2].value, ops[3].value)); }};
                    for (const auto& form : forms) {
                        Mm got;
                        const std::string message = test::error_of([&] { got = form(); });
                        // Every form of a combination that does not fit must give this message,
                        // and each one counts as a refusal.
                        if (!fits) {
                            EXPECT_EQ(message, "cat: arguments do not have compatible dimensions");
                            ++refused;
                            continue;
                        }
                        // ASSERT stops the test at an unexpected refusal, before the result's
                        // extents and values are read.
                        ASSERT_EQ(message, "");
                        ++checked;
                        // Text, logical and complex results stay double; only byte operands make
                        // the result uint8.
                        EXPECT_EQ(got.gettype(), t == kind::bytes ? qv_uint8 : qv_double);
                        EXPECT_EQ(extents(got), want_extents);
                        EXPECT_EQ(bool(got.isc()), t == kind::complex);
                        EXPECT_EQ(bool(got.isstr()), t == kind::text);
                        EXPECT_EQ(bool(got.islogical()), t == kind::logical);
                        ASSERT_EQ(got.size(), static_cast<int>(want_re.size()));
                        std::vector<double> re, im;
                        // Bytes are read through the unsigned char view and have no imaginary
                        // part. Other results read the double arrays, using 0 where the result is
                        // not complex.
                        for (int k = 0; k < got.size(); ++k) {
                            if (t == kind::bytes) {
                                re.push_back(got.getpr((unsigned char*)nullptr)[k]);
                                im.push_back(0);
                            } else {
                                re.push_back(got.addr()[k]);
                                im.push_back(got.isc() ? got.addi()[k] : 0.0);
                            }
                        }
                        EXPECT_EQ(re, want_re);
                        EXPECT_EQ(im, want_im);
                    }
                }
    // Both outcomes were met: joins and refusals.
    EXPECT_GT(checked, 0);
    EXPECT_GT(refused, 0);
}

// An empty operand of every class beside a value of every class, in every
// position and form: the empty operand is dropped and the partner comes
// back with its own element type and values (no conversion to bytes, no
// refusal of a cell beside []), marked as a join of both: text when either
// is text, logical when both are. [uint8([]), B] was double while
// [B, uint8([])] and horzcat(uint8([]), B) turned B into bytes.
TEST(Concat, AnEmptyOperandBesideAFilledOneChangesNothing)
{
    struct Operand {
        const char* what;
        Mm value;
    };
    // An empty double that carries the logical mark.
    Mm logical_empty = Mm();
    logical_empty.setlogical(1);
    // Ten empty operands of different classes and shapes, including 0x3 and 1x0 ones.
    const std::vector<Operand> empties = {
        {"[]", Mm()},
        {"zeros(0, 3)", zeros(Mm(0.0), Mm(3.0))},
        {"zeros(1, 0)", zeros(Mm(1.0), Mm(0.0))},
        {"uint8([])", muint8(Mm())},
        {"uint8(zeros(0, 3))", muint8(zeros(Mm(0.0), Mm(3.0)))},
        {"''", TM("")},
        {"logical([])", logical_empty},
        {"sparse([])", sparse(Mm())},
        {"complex([])", Mm(1, 0, 0, 0, 0, qv_double)},
        {"{}", Mm(0, 0, 0, 0, 0, qv_cell)},
    };
    // Eight filled partners, each 1x3, so every copy adds 3 to the joined extent. The values 300
    // and -1.5 would change if the partner were turned into bytes.
    const std::vector<Operand> partners = {
        {"[-1 2 300]", test::row({-1, 2, 300})},
        {"[-1.5 2 300] + 1i", test::complex(1, 3, {-1.5, 2, 300}, {1, 1, 1})},
        {"uint8([1 2 3])", test::bytes(1, 3, {1, 2, 3})},
        {"'abc'", TM("abc")},
        {"logical([1 0 1])", logical_row({1, 0, 1})},
        {"sparse([0 2 0])", sparse(test::row({0, 2, 0}))},
        {"{1, 2, 3}", test::cell_row({Mm(1.0), Mm(2.0), Mm(3.0)})},
        {"a 1x3 struct array", cat(Mm(2.0), make_struct({"a"}, {1}), make_struct({"a"}, {2}), make_struct({"a"}, {3}))},
    };
    for (const Operand& e : empties)
        for (const Operand& p : partners) {
            const Mm& E = e.value;
            // row is used in the horizontal joins, and its transpose, column, in the vertical
            // ones.
            const Mm row = p.value, column = transpose(p.value);
            // The model: the partner as it is, marked as a join of both.
            const bool cell = p.value.gettype() == qv_cell;
            const bool bytes = p.value.gettype() == qv_uint8;
            // For example: '' beside [-1 2 300] must give char; logical([]) beside logical([1 0
            // 1]) gives logical; uint8([]) beside [-1 2 300] gives double with its values kept.
            const std::string want_class = cell    ? (p.value.isstruct() ? "struct" : "cell")
                                           : bytes ? "uint8"
                                           : p.value.isstr() || E.isstr()             ? "char"
                                           : p.value.islogical() && E.islogical() ? "logical"
                                                                                  : "double";
            std::vector<double> want_re, want_im;
            // Cells and structs are checked by class and extents only. The numeric model comes
            // from full(p.value), so a sparse partner is compared element by element.
            if (!cell) {
                const Mm f = full(p.value);
                for (int k = 0; k < f.size(); ++k) {
                    want_re.push_back(bytes ? f.getpr((unsigned char*)nullptr)[k] : f.addr()[k]);
                    want_im.push_back(!bytes && f.isc() ? f.addi()[k] : 0.0);
                }
            }
            struct Form {
                std::string what;
                std::function<Mm()> join;
                int copies;  // of the partner in the result
                bool horizontal;
            };
            const std::string E_ = e.what, B_ = p.what;
            // In the bracket forms, BR starts a comma-joined list and semi separates rows. So [E,
            // B'; B'] puts E beside the first column and stacks a second column under it, giving
            // two copies joined vertically.
            const std::vector<Form> forms = {
                {"[" + E_ + ", B]", [&] { return Mm((BR(E), row)); }, 1, true},
                {"[B, " + E_ + "]", [&] { return Mm((BR(row), E)); }, 1, true},
                {"[B, " + E_ + ", B]", [&] { return Mm((BR(row), E, row)); }, 2, true},
                {"[" + E_ + ", " + E_ + ", B]", [&] { return Mm((BR(E), E, row)); }, 1, true},
                {"horzcat(" + E_ + ", B)", [&] { return horzcat(E, row); }, 1, true},
                {"horzcat(B, " + E_ + ")", [&] { return horzcat(row, E); }, 1, true},
                {"cat(2, " + E_ + ", B, B)", [&] { return cat(Mm(2.0), E, row, row); }, 2, true},
                {"cat(2, B, " + E_ + ")", [&] { return cat(Mm(2.0), row, E); }, 1, true},
                {"[" + E_ + "; B']", [&] { return Mm((BR(E), semi, column)); }, 1, false},
                {"[B'; " + E_ + "]", [&] { return Mm((BR(column), semi, E)); }, 1, false},
                {"[" + E_ + ", B'; B']", [&] { return Mm((BR(E), column, semi, column)); }, 2, false},
                {"vertcat(" + E_ + ", B')", [&] { return vertcat(E, column); }, 1, false},
                {"vertcat(B', " + E_ + ")", [&] { return vertcat(column, E); }, 1, false},
                {"cat(1, " + E_ + ", B')", [&] { return cat(Mm(1.0), E, column); }, 1, false},
                {"cat(1, B', " + E_ + ")", [&] { return cat(Mm(1.0), column, E); }, 1, false},
            };
            for (const Form& f : forms) {
                SCOPED_TRACE(f.what + " with B = " + B_);
                Mm got;
                ASSERT_EQ(test::error_of([&] { got = f.join(); }), "");
                const std::string got_class = got.gettype() == qv_cell    ? (got.isstruct() ? "struct" : "cell")
                                              : got.gettype() == qv_uint8 ? "uint8"
                                              : got.isstr()               ? "char"
                                              : got.islogical()           ? "logical"
                                                                          : "double";
                EXPECT_EQ(got_class, want_class);
                // Each copy of the partner adds 3 to the joined extent: 1x3 or 3x1 for one copy,
                // and 1x6 or 6x1 for two.
                const std::vector<int> want_extents =
                    f.horizontal ? std::vector<int>{1, 3 * f.copies} : std::vector<int>{3 * f.copies, 1};
                EXPECT_EQ(extents(got), want_extents);
                if (cell)
                    continue;
                // The result is sparse exactly when the partner is; no empty operand makes it
                // sparse, not even sparse([]).
                EXPECT_EQ(bool(got.issparse()), p.value.issparse() && !bytes);
                std::vector<double> re, im, want_r, want_i;
                // full(got) lets a sparse result be compared element by element.
                const Mm g = full(got);
                for (int k = 0; k < g.size(); ++k) {
                    re.push_back(g.gettype() == qv_uint8 ? g.getpr((unsigned char*)nullptr)[k] : g.addr()[k]);
                    im.push_back(g.gettype() != qv_uint8 && g.isc() ? g.addi()[k] : 0.0);
                }
                // The model repeats the partner's values once for each copy.
                for (int c = 0; c < f.copies; ++c) {
                    want_r.insert(want_r.end(), want_re.begin(), want_re.end());
                    want_i.insert(want_i.end(), want_im.begin(), want_im.end());
                }
                EXPECT_EQ(re, want_r);
                EXPECT_EQ(im, want_i);
            }
        }
    // The report's statements, with B = [-1 2 300]: appending nothing keeps
    // B's values.
    const Mm B = test::row({-1, 2, 300});
    // All three forms must give the double [-1 2 300]. Turning it into bytes would make -1 into
    // 255 and 300 into 44.
    for (const Mm& x : {Mm((BR(muint8(Mm())), B)), horzcat(muint8(Mm()), B), Mm((BR(B), muint8(Mm())))}) {
        ASSERT_EQ(x.gettype(), qv_double);
        EXPECT_EQ(test::values(x), (std::vector<double>{-1, 2, 300}));
    }
    // A struct array grown from [] in a loop, as users grow one.
    Mm s = Mm();
    // The first pass joins [] with a 1x1 struct, and each later pass appends one more element,
    // ending at 1x3.
    for (int k = 1; k <= 3; ++k)
        s = Mm((BR(s), make_struct({"a"}, {double(k)})));
    EXPECT_EQ(extents(s), (std::vector<int>{1, 3}));
    EXPECT_TRUE(s.isstruct());
}

// Two empty operands: uint8 wins over double and a cell or struct over a
// number, in any order and form; no join of empty values is refused.
TEST(Concat, TwoEmptyOperandsTakeTheWiderType)
{
    // The three empty kinds; {} is a 0x0 cell.
    const Mm cell = Mm(0, 0, 0, 0, 0, qv_cell), bytes = muint8(Mm()), none = Mm();
    struct pair_case {
        const char* what;
        Mm a, b;
        int type;
    };
    const std::vector<pair_case> cases = {
        {"[] and {}", none, cell, qv_cell},
        {"uint8([]) and {}", bytes, cell, qv_cell},
        {"[] and uint8([])", none, bytes, qv_uint8},
        {"zeros(0, 3) and uint8([])", zeros(Mm(0.0), Mm(3.0)), bytes, qv_uint8},
    };
    for (const pair_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pair is tried in both orders, and each order in four forms, including cat(3).
        for (const auto& [a, b] : {std::pair{c.a, c.b}, std::pair{c.b, c.a}})
            for (const Mm& x : {Mm((BR(a), b)), horzcat(a, b), vertcat(a, b), cat(Mm(3.0), a, b)}) {
                EXPECT_EQ(x.size(), 0);
                // The expected type is the wider of the two, whichever side holds it.
                EXPECT_EQ(x.gettype(), c.type);
            }
    }
}

// Two empty operands join to an empty value that carries the marks of a
// join of both, in any order and form: text when either is text, logical
// when both are.
TEST(Concat, TwoEmptyOperandsCarryTheMarksOfBoth)
{
    Mm logical_empty = Mm();
    logical_empty.setlogical(1);
    const std::vector<std::pair<const char*, Mm>> empties = {
        {"[]", Mm()}, {"''", TM("")}, {"logical([])", logical_empty}, {"zeros(1, 0)", zeros(Mm(1.0), Mm(0.0))}};
    for (const auto& [an, a] : empties)
        for (const auto& [bn, b] : empties) {
            SCOPED_TRACE(std::string(an) + " and " + bn);
            // The model: text when either operand is text, logical only when both are. For
            // example, '' with logical([]) is text and not logical.
            const bool text = a.isstr() || b.isstr(), logical = a.islogical() && b.islogical();
            // Both orders of each form are tried, plus a vertical bracket form and cat(2) with the
            // operands swapped.
            for (const Mm& x : {Mm((BR(a), b)), Mm((BR(b), a)), horzcat(a, b), horzcat(b, a), vertcat(a, b),
                                vertcat(b, a), Mm((BR(a), semi, b)), cat(Mm(2.0), b, a)}) {
                EXPECT_EQ(x.size(), 0);
                EXPECT_EQ(bool(x.isstr()), text);
                EXPECT_EQ(bool(x.islogical()), logical);
            }
        }
}

} // namespace
