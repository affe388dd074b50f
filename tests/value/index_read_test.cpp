// Reading through index references: result shapes, shared storage, the
// index-error messages, struct fields, cells, sparse values and the
// references themselves (intake of index values, copies, cell indices).
#include "test_support.hpp"
#include "sparse_ranges.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using test::extents;
using test::values;

using test::counting;

// Marks a row built by test::row as logical, so that indexing with it works as a mask rather than
// as a list of positions. For example, {1, 0, 1} selects elements 1 and 3.
Mm logical_row(std::initializer_list<double> v)
{
    Mm m = test::row(v);
    m.setlogical(1);
    return m;
}

// The logical counterpart of test::real: an r by c mask, with entries placed in the order
// test::real takes them. Used where the mask's shape, not only its entries, decides the result's
// shape.
Mm logical_matrix(int r, int c, std::initializer_list<double> v)
{
    Mm m = test::real(r, c, v);
    m.setlogical(1);
    return m;
}

// One read and its expected outcome. dims is compared with test::extents, and values are listed in
// storage order as test::values reports them.
struct ShapeCase {
    const char* what;
    Mm value;
    std::vector<int> dims;
    std::vector<double> values;
};

// Each base is a counting value, so element k holds k and the expected values are the selected
// positions themselves. For example, x(2,:) of a 3x4 steps by the 3 rows: 2, 5, 8, 11.
TEST(IndexRead, ResultShapesFollowTheBaseAndTheIndex)
{
    const Mm m3 = counting({3, 3});
    const Mm r4 = counting({1, 4});
    const Mm c4 = counting({4, 1});
    // A scalar whose reads by a 2x2 of ones repeat it; the result takes the index's 2x2 shape.
    const Mm one = Mm(7.0);
    const Mm m34 = counting({3, 4});
    // The shape rules the cases pin down. A linear index gives the index's shape, except when base
    // and index are both vectors: then the base's orientation wins. A matrix mask over a matrix
    // gives a column, and a row mask gives a row. A fractional index truncates, so 1.7 reads
    // element 1 and 2.9 reads element 2. NaN in a mask selects nothing.
    const std::vector<ShapeCase> cases = {
        {"3x3 by a row", Mm(m3(test::row({1, 2, 3}))), {1, 3}, {1, 2, 3}},
        {"3x3 by a column", Mm(m3(test::real(3, 1, {1, 2, 3}))), {3, 1}, {1, 2, 3}},
        {"3x3 by a 2x2 index", Mm(m3(test::real(2, 2, {9, 8, 7, 6}))), {2, 2}, {9, 8, 7, 6}},
        {"row by a column", Mm(r4(test::real(2, 1, {1, 2}))), {1, 2}, {1, 2}},
        {"column by a row", Mm(c4(test::row({1, 2}))), {2, 1}, {1, 2}},
        {"scalar by a 2x2 index", Mm(one(test::real(2, 2, {1, 1, 1, 1}))), {2, 2}, {7, 7, 7, 7}},
        {"3x3 by a 3x3 mask", Mm(m3(logical_matrix(3, 3, {1, 0, 0, 0, 1, 1, 0, 0, 1}))), {4, 1}, {1, 5, 6, 9}},
        {"3x3 by a 1x9 mask", Mm(m3(logical_row({1, 0, 0, 0, 1, 1, 0, 0, 1}))), {1, 4}, {1, 5, 6, 9}},
        {"row by a column mask", Mm(r4(logical_matrix(4, 1, {0, 1, 1, 0}))), {1, 2}, {2, 3}},
        {"mask with NaN selects nothing there", Mm(r4(logical_row({NAN, 1, NAN, 1}))), {1, 2}, {2, 4}},
        {"x(:) of 2x3", Mm(counting({2, 3})(c_p)), {6, 1}, {1, 2, 3, 4, 5, 6}},
        {"x(2,:) of 3x4", Mm(m34(Mm(2.0), c_p)), {1, 4}, {2, 5, 8, 11}},
        {"x(:,[4 1]) of 3x4", Mm(m34(c_p, test::row({4, 1}))), {3, 2}, {10, 11, 12, 1, 2, 3}},
        {"x([3 1],[2 2])", Mm(m34(test::row({3, 1}), test::row({2, 2}))), {2, 2}, {6, 4, 6, 4}},
        {"x(mask,:) with a row mask", Mm(m34(logical_row({1, 0, 1}), c_p)), {2, 4}, {1, 3, 4, 6, 7, 9, 10, 12}},
        {"x(1.7) is the first", Mm(r4(Mm(1.7))), {1, 1}, {1}},
        {"x(2.9) is the second", Mm(r4(Mm(2.9))), {1, 1}, {2}},
        {"x([]) is empty", Mm(r4(x_M)), {0, 0}, {}},
        {"x(:,:,2) of 2x2x2", Mm(counting({2, 2, 2})(c_p, c_p, Mm(2.0))), {2, 2}, {5, 6, 7, 8}},
        {"N-d base by one row index", Mm(counting({2, 2, 2})(test::row({8, 1}))), {1, 2}, {8, 1}},
        {"N-d vector keeps its orientation", Mm(counting({1, 1, 4})(test::row({4, 2}))), {1, 1, 2}, {4, 2}},
        {"3-index read", Mm(counting({2, 3, 2})(Mm(2.0), test::row({1, 3}), Mm(2.0))), {1, 2}, {8, 12}},
        {"range index", Mm(counting({1, 20})(colon(3.0, 14.0))), {1, 12}, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SCOPED_TRACE labels each failure with the case's text, since all cases share these three
        // checks.
        EXPECT_EQ(extents(c.value), c.dims);
        EXPECT_EQ(values(c.value), c.values);
        // Even a base with no name yields an unnamed result, so a read can never pass off a
        // variable's identity.
        EXPECT_EQ(c.value.getname(), nullptr) << "results never carry a name";
    }
}

// x(:), x() and x(:,:) read the whole value. The result's data pointer equals the base's, so these
// reads reshape without copying elements.
TEST(IndexRead, WholeValueReadsShareStorage)
{
    Mm x(counting({2, 3}), "x");
    // y is a copy made per iteration; the addr comparison checks that the copy still points at x's
    // block.
    for (Mm y : {Mm(x(c_p)), Mm(x()), Mm(x(c_p, c_p))}) {
        EXPECT_EQ(y.addr(), x.addr());
        EXPECT_EQ(y.getname(), nullptr);
    }
    Mm column(x(c_p));
    EXPECT_EQ(extents(column), (std::vector<int>{6, 1}));
    // Only the result's extents change to 6x1; the base keeps 2x3, so the shared storage has two
    // views.
    EXPECT_EQ(extents(x), (std::vector<int>{2, 3})) << "the base keeps its shape";
    // A colon read of a default-constructed value gives 0x0, not a 0x1 column.
    Mm empty(Mm()(c_p));
    EXPECT_EQ(extents(empty), (std::vector<int>{0, 0}));
}

// One read expected to raise, with the exact message test support compares.
struct ErrorCase {
    const char* what;
    std::function<void()> read;
    const char* message;
};

// A named base prints its name in the message, while a temporary index prints "(temporary)" and a
// scalar index prints as "=value". Two-index and N-d reads use their own formats, so each family
// has at least one case here.
TEST(IndexRead, BadIndicesGetTheirMessages)
{
    const Mm x(counting({1, 3}), "x");
    const Mm m(counting({3, 4}), "m");
    const Mm a(counting({2, 3, 2}), "a");
    const Mm v(counting({1, 1, 6}), "v");
    // Case order matters only for the messages. In a two-index read the first column index is
    // checked, then every row, then the remaining columns: with rows [9 1] and columns [7 1] the
    // column 7 is reported, and with columns [1 7] the row 9 is. Reads of N-d values go through
    // the "walk" wording, which says "vector" when the base is a vector.
    const std::vector<ErrorCase> cases = {
        {"beyond a row", [&] { (void)Mm(x(Mm(5.0))); },
         "x(=5) : Index out of matrix. Index value was 5 however the indexed matrix has 3 elements."},
        {"zero", [&] { (void)Mm(x(Mm(0.0))); },
         "x(=0) : Index out of matrix. Index value was 0 however the indexed matrix has 3 elements."},
        {"minus a half selects position 0", [&] { (void)Mm(x(Mm(-0.5))); },
         "x(=0) : Index out of matrix. Index value was 0 however the indexed matrix has 3 elements."},
        {"NaN", [&] { (void)Mm(x(Mm(NAN))); },
         "x(=-2147483647) : Index out of matrix. Index value was 0 however the indexed matrix has 3 elements."},
        {"infinity", [&] { (void)Mm(x(Mm(INFINITY))); },
         "x(=2147483647) : Index out of matrix. Index value was 2147483647 however the indexed matrix has 3 "
         "elements."},
        {"a list with one bad value", [&] { (void)Mm(x(test::row({1, 4}))); },
         "x((temporary)) : Index out of matrix. Index value was 4 however the indexed matrix has 3 elements."},
        {"mask true beyond the end", [&] { (void)Mm(x(logical_row({0, 1, 0, 0, 1}))); },
         "x((temporary)) : Index out of matrix. Index value was 5 however the indexed matrix has 3 elements."},
        {"column", [&] { (void)Mm(m(c_p, Mm(5.0))); },
         "m(:,=5): col index out of matrix. Index was 5 but indexed matrix has 4 columns."},
        {"row", [&] { (void)Mm(m(Mm(4.0), Mm(1.0))); },
         "m(=4,=1): row index out of matrix. Index was 4 but indexed matrix has 3 rows."},
        {"the first column is checked before the rows", [&] { (void)Mm(m(test::row({9, 1}), test::row({7, 1}))); },
         "m((temporary),(temporary)): col index out of matrix. Index was 7 but indexed matrix has 4 columns."},
        {"the rows before a later column", [&] { (void)Mm(m(test::row({9, 1}), test::row({1, 7}))); },
         "m((temporary),(temporary)): row index out of matrix. Index was 9 but indexed matrix has 3 rows."},
        {"row mask beyond the rows", [&] { (void)Mm(m(logical_row({0, 0, 0, 1}), c_p)); },
         "m((temporary),:): row index out of matrix. Index was 4 but indexed matrix has 3 rows."},
        {"walk: one index past a non-vector", [&] { (void)Mm(a(Mm(13.0))); },
         "Index =13 out of matrix a. Index value was 13 however the indexed matrix has only 12 elements."},
        {"walk: one index past a vector", [&] { (void)Mm(v(Mm(7.0))); },
         "Index =7 out of vector v. Index value was 7 however the indexed vector has only 6 elements."},
        {"walk: the second index stays in its dimension", [&] { (void)Mm(a(Mm(1.0), Mm(5.0))); },
         "Index =5 out of matrix a. Index value was 5 however the indexed matrix has 3 elements in this "
         "dimension."},
        {"walk: not positive", [&] { (void)Mm(a(Mm(1.0), Mm(0.0), Mm(1.0))); },
         "index =0 out of matrix a. Index value was 0 which is not positive."},
        {"brace on a double", [&] { (void)Mm(x.br(Mm(1.0))); },
         "variable 'x' was {}-indexed, but it is not a cell array"},
        {"untyped base", [&] { Mm u(i_o, "u", 0); (void)Mm(u(Mm(1.0))); },
         "u(...): variable 'u' was used without value."},
        {"unassigned index", [&] { Mm u(i_o, "u", 0); (void)Mm(x(u)); }, "variable 'u' was used without a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // EXPECT_ERROR runs the lambda and compares the raised text in full, so any change in
        // wording fails here.
        EXPECT_ERROR(c.read(), c.message);
    }
}

// colon() with no arguments builds an empty index, so x(colon()) selects nothing. Only the object
// c_p stands for ":", selecting all 3 elements.
TEST(IndexRead, TheColonFunctionIsAnEmptyIndexNotTheColon)
{
    Mm x = test::row({4, 5, 6});
    Mm none(x(colon()));
    EXPECT_EQ(none.size(), 0);
    Mm all(x(c_p));
    EXPECT_EQ(all.size(), 3);
}

TEST(IndexRead, SilentReadsGiveAnUntypedValue)
{
    // The second constructor argument 0 used below asks for a silent read. Each failing read then
    // returns a qv_none value instead of raising.
    const Mm x(counting({1, 3}), "x");
    // Clears the captured output first, so the empty-string check at the end covers only these
    // four reads.
    test::clear_printed();
    // The four cases are an out-of-range index, a zero row index, a brace read of a double, and a
    // field of a non-struct.
    for (Mm r : {Mm(x(Mm(5.0)), 0), Mm(x(Mm(0.0), Mm(1.0)), 0), Mm(x.br(Mm(1.0)), 0), Mm(x.member("f"), 0)}) {
        EXPECT_EQ(r.gettype(), qv_none);
        EXPECT_EQ(r.getname(), nullptr);
    }
    EXPECT_EQ(test::printed(), "");
}

// A complex read drops to real when none of the selected imaginary parts is non-zero. Picking
// elements 1 and 3 gives imaginary parts 0 and 0, so the result is real. Picking [3 2] keeps the 5
// of element 2, at offset 1 of the result.
TEST(IndexRead, ComplexSelectionsWithoutImaginaryPartsAreReal)
{
    Mm z = test::complex(1, 3, {1, 2, 3}, {0, 5, 0});
    Mm picked(z(test::row({1, 3})));
    EXPECT_FALSE(picked.isc());
    EXPECT_EQ(values(picked), (std::vector<double>{1, 3}));
    Mm kept(z(test::row({3, 2})));
    ASSERT_TRUE(kept.isc());
    EXPECT_EQ(kept.addi()[1], 5);
    Mm one(z(Mm(2.0)));
    ASSERT_TRUE(one.isc()) << "the scalar read keeps a non-zero imaginary part";
    EXPECT_EQ(one.addi()[0], 5);
}

// A read keeps what the base's data is (text, logical) but not what the base is as a variable.
TEST(IndexRead, ResultsKeepTheBaseFlagsButNotItsWorkspaceMarks)
{
    Mm s = TM("hello");
    Mm piece(s(colon(2.0, 4.0)));
    EXPECT_TRUE(piece.isstr());
    Mm mask = logical_row({1, 0, 1});
    EXPECT_TRUE(Mm(mask(Mm(1.0))).islogical());
    Mm g(test::row({1, 2}), "g");
    // Both workspace marks are set on g directly through getflags, so the read below has something
    // to drop.
    g.getflags().global = 1;
    g.getflags().persistent = 1;
    Mm part(g(Mm(2.0)));
    EXPECT_EQ(part.getflags().global, 0);
    EXPECT_EQ(part.getflags().persistent, 0);
}

// A uint8 read keeps its type. Column 2 of the 2x2 byte matrix {10, 20, 30, 40} holds 30 and 40,
// since the values fill column by column.
TEST(IndexRead, Uint8AndCellElements)
{
    Mm b = test::bytes(2, 2, {10, 20, 30, 40});
    Mm col(b(c_p, Mm(2.0)));
    EXPECT_EQ(col.gettype(), qv_uint8);
    EXPECT_EQ(col.ur(1), 30);
    EXPECT_EQ(col.ur(2), 40);

    // A 1x3 cell; its elements are filled through mr, which is 1-based.
    Mm c(0, 0, 0, 1, 3, qv_cell);
    c.mr(1) = Mm(1.0);
    c.mr(2) = TM("two");
    c.mr(3) = Mm(3.0);
    Mm sub(c(test::row({3, 2})));
    EXPECT_EQ(sub.gettype(), qv_cell);
    EXPECT_EQ(extents(sub), (std::vector<int>{1, 2}));
    EXPECT_EQ(sub.mr(1).r(), 3);
    // The double storage of the shared element is the same pointer, so a paren read of a cell
    // copies element handles, not their contents.
    EXPECT_EQ(sub.mr(2).getpr((double*)nullptr), c.mr(2).getpr((double*)nullptr)) << "elements are shared";
    // c{[2 3]} returns only "two", the first of the selected elements.
    Mm second(c.br(test::row({2, 3})));
    EXPECT_TRUE(second.isstr()) << "a brace read returns the first selected element only";
    EXPECT_EQ(Mm(c.br(x_M)).size(), 0);
    // An empty cell refuses any brace index. The message uses the "vector" wording, with 0
    // elements.
    const Mm empty(Mm(0, 0, 0, 0, 0, qv_cell), "empty");
    EXPECT_ERROR((void)Mm(empty.br(Mm(1.0))),
                 "Index =1 out of vector empty. Index value was 1 however the indexed vector has only 0 elements.");
}

// Builds a 1xn struct in this representation: a cell whose element k is a fields.size() x 1 cell
// of that element's field values, with the field names registered by addfield. Field f of element
// k holds 10k + f, so element 3's second field is 32.
Mm make_struct(int n, std::vector<const char*> fields)
{
    Mm s(0, 0, 0, 1, n, qv_cell);
    for (const char* f : fields)
        s.addfield(f, 1);
    for (int k = 1; k <= n; ++k) {
        Mm values(0, 0, 0, static_cast<int>(fields.size()), 1, qv_cell);
        for (int f = 1; f <= static_cast<int>(fields.size()); ++f)
            values.mr(f) = Mm(10.0 * k + f);
        s.mr(k) = values;
    }
    return s;
}

// Covers the shapes a field read takes. A 1x3 struct gives a 1x3 cell of the field's values, a 1x1
// struct gives the value itself, and a 0x0 struct gives a double. The errors cover an unknown
// field, a non-struct base, and an element that is not a cell of one value per field.
TEST(IndexRead, StructFields)
{
    Mm s(make_struct(3, {"a", "f"}), "s");
    Mm all(s.member("f"));
    ASSERT_EQ(all.gettype(), qv_cell);
    EXPECT_EQ(extents(all), (std::vector<int>{1, 3}));
    EXPECT_EQ(all.mr(3).r(), 32);
    Mm one(make_struct(1, {"a", "f"}));
    EXPECT_EQ(Mm(one.member("a")).r(), 11) << "a 1x1 struct gives the value itself";
    Mm none(Mm(0, 0, 0, 0, 0, qv_cell), "none");
    none.addfield("f", 1);
    EXPECT_EQ(Mm(none.member("f")).gettype(), qv_double);
    EXPECT_ERROR((void)Mm(s.member("g")), "s.g: structure field does not exist");
    const Mm d(Mm(1.0), "d");
    EXPECT_ERROR((void)Mm(d.member("g")), "d.g: not a structure");
    Mm bad = make_struct(2, {"a", "f"});
    // Replaces element 2's 2x1 cell of field values with a 1x1 cell, which no longer matches the
    // two registered fields.
    bad.mr(2) = Mm(0, 0, 0, 1, 1, qv_cell);
    EXPECT_ERROR((void)Mm(bad.member("a")), "structure '(temporary)' is built wrong");
    // Chains: the second element's field.
    EXPECT_EQ(Mm(s(Mm(2.0)).member("a")).r(), 21);
    // Beyond the array, a silent read gives a struct of empty fields.
    Mm beyond(s(Mm(5.0)), 0);
    EXPECT_TRUE(beyond.isstruct());
    EXPECT_EQ(beyond.size(), 1);
    // The struct made by the silent read holds one value per field: 2 for fields a and f.
    EXPECT_EQ(beyond.mr(1).size(), 2);
}

TEST(IndexRead, SparseBases)
{
    // 4x4 with entries at (1,1)=1, (3,2)=2, (2,4)=3, (4,4)=4.
    Mm s(0, 1, 4, 4, 4, qv_double);
    // Entries are 0-based linear positions in a 4-row layout. For example, 6 is row 6 % 4 + 1 = 3
    // and column 6 / 4 + 1 = 2, and 13 is row 2, column 4. Positions are given in increasing
    // order.
    const int at[] = {0, 6, 13, 15};
    const double v[] = {1, 2, 3, 4};
    for (int k = 0; k < 4; ++k) {
        s.getindex()[k] = at[k];
        s.addr()[k] = v[k];
    }
    // s(:,[4 3 2]): column 4 holds rows 2 and 4 (3 and 4), column 3 holds nothing, and column 2
    // holds row 3 (2). That makes three entries in a 4x3 result, whose full form is listed below
    // column by column.
    Mm cols(s(c_p, test::row({4, 3, 2})));
    EXPECT_TRUE(cols.issparse());
    EXPECT_EQ(extents(cols), (std::vector<int>{4, 3}));
    EXPECT_EQ(cols.getnnz(), 3) << "the empty column still counts";
    EXPECT_EQ(values(cols), (std::vector<double>{0, 3, 0, 4, 0, 0, 0, 0, 0, 0, 2, 0}));
    // Rows [2 4] of column 4 give 3 and 4; the same rows of column 1 are both zero.
    Mm block(s(test::row({2, 4}), test::row({4, 1})));
    EXPECT_TRUE(block.issparse());
    EXPECT_EQ(values(block), (std::vector<double>{3, 4, 0, 0}));
    // Linear indices 7, 16 and 2 are positions 6, 15 and 1, which hold 2, 4 and nothing.
    Mm picked(s(test::row({7, 16, 2})));
    EXPECT_TRUE(picked.issparse());
    EXPECT_EQ(values(picked), (std::vector<double>{2, 4, 0}));
    Mm whole(s(c_p));
    EXPECT_EQ(extents(whole), (std::vector<int>{16, 1}));
    // Even the position array is the base's, so x(:) of a sparse value copies nothing.
    EXPECT_EQ(whole.getindex(), s.getindex()) << "x(:) shares even a sparse value";
    const Mm named(s, "s");
    // The column index 5 exceeds 4 columns; a sparse base reports it in the N-d wording, "in this
    // dimension".
    EXPECT_ERROR((void)Mm(named(c_p, Mm(5.0))),
                 "Index =5 out of matrix s. Index value was 5 however the indexed matrix has 4 elements in this "
                 "dimension.");
    // A 1x2 sparse index storing 4 and 1 at positions 0 and 1; its full form [4 1] reads elements
    // 4 and 1.
    Mm sparse_index(0, 1, 2, 1, 2, qv_double);
    sparse_index.getindex()[0] = 0;
    sparse_index.getindex()[1] = 1;
    sparse_index.addr()[0] = 4;
    sparse_index.addr()[1] = 1;
    EXPECT_EQ(values(Mm(counting({1, 4})(sparse_index))), (std::vector<double>{4, 1}))
        << "a sparse index is read in its full form on the plain path";
    // A 1x3 sparse index holding only 2, at position 1. Its full form [0 2 0] contains zeros, so
    // it is refused with the sparse-index message.
    Mm with_zero(0, 1, 1, 1, 3, qv_double);
    with_zero.getindex()[0] = 1;
    with_zero.addr()[0] = 2;
    EXPECT_ERROR((void)Mm(named(with_zero)), "Sparse index (temporary) out of matrix s. Index value was 0.");
}

// An index that selects nothing reads the empty value from a sparse base,
// as from its full form, however the other index looks (beyond the
// extents included: nothing is read there). S(k, find(mask)) with no match
// is the everyday case.
TEST(IndexRead, EmptySelectionsOfASparseValueAreEmpty)
{
    // A is 3x3 holding 1..9 and S is its sparse form; both are named so a message could name them.
    const Mm a(reshape(counting({1, 9}), Mm(3.0), Mm(3.0)), "A");
    const Mm s(sparse(a), "S");
    const Mm none = logical_row({0, 0, 0});
    const Mm none9 = logical_row({0, 0, 0, 0, 0, 0, 0, 0, 0});
    // find of an all-zero row gives an empty index, the usual outcome of a search that matched
    // nothing.
    const Mm nothing_found = find(test::row({0, 0, 0}));
    struct Case {
        const char* what;
        std::function<Mm(const Mm&)> read;
    };
    const std::vector<Case> cases = {
        {"x(2, [])", [](const Mm& x) { return Mm(x(Mm(2.0), Mm())); }},
        {"x(2, logical([0 0 0]))", [&](const Mm& x) { return Mm(x(Mm(2.0), none)); }},
        {"x(2, find([0 0 0]))", [&](const Mm& x) { return Mm(x(Mm(2.0), nothing_found)); }},
        {"x([], :)", [](const Mm& x) { return Mm(x(Mm(), c_p)); }},
        {"x(:, [])", [](const Mm& x) { return Mm(x(c_p, Mm())); }},
        {"x([], [])", [](const Mm& x) { return Mm(x(Mm(), Mm())); }},
        {"x([], 2)", [](const Mm& x) { return Mm(x(Mm(), Mm(2.0))); }},
        {"x(logical([0 0 0]), [1 3])", [&](const Mm& x) { return Mm(x(none, test::row({1, 3}))); }},
        {"x(5, []): a row beyond the extents", [](const Mm& x) { return Mm(x(Mm(5.0), Mm())); }},
        {"x([], 7): a column beyond the extents", [](const Mm& x) { return Mm(x(Mm(), Mm(7.0))); }},
        {"x(zeros(1, 0), 2)", [](const Mm& x) { return Mm(x(zeros(Mm(1.0), Mm(0.0)), Mm(2.0))); }},
        {"x([])", [](const Mm& x) { return Mm(x(Mm())); }},
        {"x(false(1, 9))", [&](const Mm& x) { return Mm(x(none9)); }},
    };
    // Each case runs on the full and the sparse base, neither may raise, and the sparse result
    // must stay sparse yet match the full one in extents and contents.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mm from_full, from_sparse;
        // test::error_of returns the raised text, or "" when the lambda completes.
        EXPECT_EQ(test::error_of([&] { from_full = c.read(a); }), "");
        EXPECT_EQ(test::error_of([&] { from_sparse = c.read(s); }), "");
        EXPECT_TRUE(from_sparse.issparse());
        EXPECT_EQ(from_sparse.size(), 0);
        EXPECT_EQ(extents(from_sparse), extents(from_full));
        EXPECT_EQ(isequal(from_sparse, from_full), 1);
    }
    // The selections around them still check their positions.
    EXPECT_ERROR((void)Mm(s(Mm(2.0), Mm(4.0))),
                 "Index =4 out of matrix S. Index value was 4 however the indexed matrix has 3 elements in this "
                 "dimension.");
}

// A class whose "subsref" records the subscript record it receives.
Mm last_record;
// Stands in for a class's subsref: it keeps the subscript record in last_record and answers 42
// whatever the object or record.
Mm recording_subsref(Mm object, Mm record)
{
    last_record = record;
    return Mm(42.0);
}

// The record is a struct with "type" and "subs". A paren read gives type "()" with the indices in
// a column cell, and a field read gives type "." with the field name.
TEST(IndexRead, ClassesWithSubsrefReceiveTheSubscriptRecord)
{
    register_class_function("probe", "subsref", recording_subsref);
    // mclass tags a 1x1 struct with the class name "probe", so reads of object reach the
    // registered subsref.
    Mm object = mclass(make_struct(1, {"a"}), TM("probe"));
    EXPECT_EQ(Mm(object(Mm(2.0), c_p)).r(), 42);
    ASSERT_TRUE(last_record.isstruct());
    Mm type(last_record.member("type"));
    // Eight bytes hold each type text compared here, including "name", plus its terminator; Mstr
    // is given the buffer and its size.
    char text[8];
    Mstr(type, text, sizeof text);
    EXPECT_STREQ(text, "()");
    Mm subs(last_record.member("subs"));
    ASSERT_EQ(subs.gettype(), qv_cell);
    EXPECT_EQ(extents(subs), (std::vector<int>{2, 1}));
    EXPECT_EQ(subs.mr(1).r(), 2);
    // The colon arrives as a 0x0 value with no name, not as c_p itself.
    EXPECT_EQ(extents(subs.mr(2)), (std::vector<int>{0, 0}));
    EXPECT_EQ(subs.mr(2).getname(), nullptr) << "the colon is stored as an ordinary empty value";

    (void)Mm(object.member("name"));
    Mstr(Mm(last_record.member("type")), text, sizeof text);
    EXPECT_STREQ(text, ".");
    Mstr(Mm(last_record.member("subs")), text, sizeof text);
    EXPECT_STREQ(text, "name");
    (void)Mm(object());
    EXPECT_EQ(Mm(last_record.member("subs")).size(), 0) << "x() passes an empty cell";
    // The registration and last_record are global, so both are undone at the end so that no later
    // test sees them.
    unregister_class_function("probe", "subsref");
    last_record = Mm();
}

// A class whose "subsindex" gives a value that shares the storage of the
// value kept_index points at.
const Mm* kept_index = nullptr;
// Stands in for a subsindex method: it ignores its argument and returns a copy of *kept_index.
// Each converted index therefore adds to kept's sharing count.
Mm kept_as_index(Mm) { return *kept_index; }

// A paren reference of n indices v, chained on parent when one is given,
// else on x.
Mr with_indices(const Mr* parent, const Mm& x, int n, const Mm* const* v)
{
    switch (n) {
    case 1:
        return parent ? Mr(Mr_paren, *parent, *v[0]) : Mr(Mr_paren, x, *v[0]);
    case 2:
        return parent ? Mr(Mr_paren, *parent, *v[0], *v[1]) : Mr(Mr_paren, x, *v[0], *v[1]);
    case 3:
        return parent ? Mr(Mr_paren, *parent, *v[0], *v[1], *v[2]) : Mr(Mr_paren, x, *v[0], *v[1], *v[2]);
    default:
        return parent ? Mr(Mr_paren, *parent, *v[0], *v[1], *v[2], *v[3])
                      : Mr(Mr_paren, x, *v[0], *v[1], *v[2], *v[3]);
    }
}

// A double index is taken by address and left unowned, while an index of another type is converted
// into an owned double. A copy of a reference points at the same converted index without owning
// it.
TEST(IndexReference, IntakeBorrowsDoublesAndOwnsConversions)
{
    Mm x = counting({3, 3});
    Mm k(2.0);
    Mr by_double(Mr_paren, x, k);
    EXPECT_EQ(&by_double.getindex(0), &k);
    EXPECT_FALSE(by_double.isowned(0));
    Mm u = test::bytes(1, 1, {3});
    Mr by_byte(Mr_paren, x, u);
    EXPECT_TRUE(by_byte.isowned(0));
    EXPECT_EQ(by_byte.getindex(0).gettype(), qv_double);
    // The uint8 3 converted to double reads element 3 of the counting base, which is 3.
    EXPECT_EQ(Mm(by_byte).r(), 3);
    Mr copy(by_byte);
    EXPECT_FALSE(copy.isowned(0)) << "a copy borrows";
    EXPECT_EQ(&copy.getindex(0), &by_byte.getindex(0));

    // A cell index spreads into one index per element. {2, uint8 3} becomes x(2, 3), which is 2 +
    // (3 - 1) * 3 = 8 in the 3x3 counting base.
    Mm pair(0, 0, 0, 1, 2, qv_cell);
    pair.mr(1) = Mm(2.0);
    pair.mr(2) = test::bytes(1, 1, {3});
    Mr by_cell(Mr_paren, x, pair);
    ASSERT_EQ(by_cell.getnidx(), 2);
    EXPECT_EQ(Mm(by_cell).r(), 8) << "x({2, 3}) is x(2, 3)";
    // A cell of five elements yields no indices at all, so the reference reads x whole: 9
    // elements. An empty cell does the same.
    Mm five(0, 0, 0, 1, 5, qv_cell);
    EXPECT_EQ(Mr(Mr_paren, x, five).getnidx(), 0);
    EXPECT_EQ(Mm(Mr(Mr_paren, x, five)).size(), 9) << "five elements refer to x as a whole";
    EXPECT_EQ(Mm(Mr(Mr_paren, x, Mm(0, 0, 0, 0, 0, qv_cell))).size(), 9);
    EXPECT_EQ(x(Mm(1.0)).size(), 1);

    // An index that cannot be converted raises from the constructor, which
    // runs no destructor: the values converted before it are released all
    // the same. Each of them shares the storage of `kept`, whose count
    // shows whether one was left behind.
    const Mm kept = counting({1, 2});
    kept_index = &kept;
    register_class_function("kept_index", "subsindex", kept_as_index);
    // Reads of by_method as an index go through kept_as_index. record is a plain struct, which has
    // no subsindex and is refused.
    const Mm by_method = mclass(make_struct(1, {"a"}), TM("kept_index"));
    Mm record = make_struct(1, {"f"});
    // Baseline sharing count, so the checks below see only what these references add or leave
    // behind.
    const int shared_before = kept.dirty();
    // by_method is converted first, then record is refused, so the converted copy must be released
    // by the constructor's own unwinding.
    EXPECT_EQ(test::error_of([&] { Mr both(Mr_paren, x, by_method, record); }),
              "class struct has no method named subsindex");
    // The same with two converted indices before the refusal, on a brace reference chained on the
    // reference x(u).
    EXPECT_EQ(test::error_of([&] { Mr chained(Mr_brace, x(u), by_method, by_method, record); }),
              "class struct has no method named subsindex");
    const Mm pair_then_refused = test::cell_row({kept, record});
    EXPECT_EQ(test::error_of([&] { Mr by_pair(Mr_paren, x, pair_then_refused); }),
              "class struct has no method named subsindex");
    // The one extra sharer is the cell pair_then_refused, which holds kept as an element. Nothing
    // from the three failed constructions remains.
    EXPECT_EQ(kept.dirty(), shared_before + 1) << "the cell alone holds kept beside it";
    {
        // A live reference owning one conversion adds one more sharer, which goes away when it
        // leaves the block.
        Mr converted(Mr_paren, x, by_method, u);
        EXPECT_TRUE(converted.isowned(0));
        EXPECT_EQ(kept.dirty(), shared_before + 2);
    }
    EXPECT_EQ(kept.dirty(), shared_before + 1);
    // Whatever the count of indices and the place of the converted one, on
    // a value or chained, the reference releases it and its copy borrows it.
    const Mm one(1.0);
    const Mr parent(Mr_paren, x, one);
    for (int n = 1; n <= 4; ++n)
        for (int at = 0; at < n; ++at)
            for (const bool chained : {false, true}) {
                // Every slot but at holds the plain double one, so exactly one index per reference
                // is converted.
                const Mm* v[4] = {&one, &one, &one, &one};
                v[at] = &by_method;
                {
                    // chained selects the form built on parent rather than on x, so both
                    // constructor families release their conversions.
                    const Mr r = with_indices(chained ? &parent : nullptr, x, n, v);
                    ASSERT_EQ(r.getnidx(), n);
                    EXPECT_TRUE(r.isowned(at));
                    EXPECT_EQ(kept.dirty(), shared_before + 2);
                    {
                        const Mr copy(r);
                        EXPECT_FALSE(copy.isowned(at));
                        EXPECT_EQ(&copy.getindex(at), &r.getindex(at));
                    }
                    EXPECT_EQ(kept.dirty(), shared_before + 2) << "a copy releases nothing";
                }
                EXPECT_EQ(kept.dirty(), shared_before + 1) << n << " indices, converted at " << at
                                                           << (chained ? ", chained" : "");
            }
    unregister_class_function("kept_index", "subsindex");

    // Reading through a reference writes nothing to its base; writing
    // through one takes the scalar-variable mark.
    Mm scalar(5.0);
    ASSERT_EQ(scalar.getflags().scalar_var, 1);
    const Mm first(1.0);
    Mr on_scalar(Mr_paren, scalar, first);
    EXPECT_EQ(scalar.getflags().scalar_var, 1) << "building a reference";
    // Reading through the reference gives x(1) of the scalar, 5, as a value without the mark. The
    // base keeps its mark.
    const Mm read(on_scalar);
    EXPECT_EQ(read.r(), 5);
    EXPECT_EQ(read.getflags().scalar_var, 0) << "a read value is no variable";
    EXPECT_EQ(scalar.getflags().scalar_var, 1) << "reading through it";
    // An indexed assignment into the scalar clears its mark.
    scalar(Mm(1.0)) = Mm(6.0);
    EXPECT_EQ(scalar.getflags().scalar_var, 0) << "a base written through an index loses its mark";
}

// Logical masks of every layout read the selected elements in order: none,
// all, the first or last only, NaN entries (not selected), a mask longer
// than the base whose extra entries are false, real and complex bases.
TEST(IndexRead, LogicalMasksSelectInOrder)
{
    // NaN as a mask entry counts as not selected, as the "NaN is not selected" case shows.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Mm mask;
        std::vector<double> expected;
    };
    // The base's values are ten times their positions, so each expected list names the positions
    // chosen.
    const Mm base = test::row({10, 20, 30, 40, 50});
    const std::vector<Case> cases = {
        {"none", logical_row({0, 0, 0, 0, 0}), {}},
        {"all", logical_row({1, 1, 1, 1, 1}), {10, 20, 30, 40, 50}},
        {"first", logical_row({1, 0, 0, 0, 0}), {10}},
        {"last", logical_row({0, 0, 0, 0, 1}), {50}},
        {"alternate", logical_row({1, 0, 1, 0, 1}), {10, 30, 50}},
        {"NaN is not selected", logical_row({nan, 1, nan, 1, 0}), {20, 40}},
        {"shorter", logical_row({0, 1}), {20}},
        {"longer, extra false", logical_row({0, 1, 0, 0, 1, 0, 0}), {20, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Mm r(base(c.mask));
        EXPECT_EQ(values(r), c.expected);
        EXPECT_EQ(r.size(), static_cast<int>(c.expected.size()));
        // The complex base holds k + -k i at position k, so ten times each selected real part must
        // equal the expected value, and ten times its imaginary part must equal its negative.
        const Mm z(test::complex(1, 5, {1, 2, 3, 4, 5}, {-1, -2, -3, -4, -5})(c.mask));
        ASSERT_EQ(z.size(), static_cast<int>(c.expected.size()));
        for (int k = 0; k < z.size(); ++k) {
            EXPECT_EQ(z.addr()[k] * 10, c.expected[k]);
            EXPECT_EQ(z.addi()[k] * 10, -c.expected[k]);
        }
    }
    // A mask true at entry 6 of a 5-element base is refused. Both base and mask are temporaries,
    // so neither has a name in the message.
    EXPECT_EQ(test::error_of([&] { Mm r(base(logical_row({0, 0, 0, 0, 0, 1}))); }),
              "(temporary)((temporary)) : Index out of matrix. Index value was 6 however the indexed matrix has 5 elements.");
}

// A(i, :) and A(i, J) read one row by a strided walk; the result is that of
// the element-by-element definition for real, complex, text and cell bases.
TEST(IndexRead, RowReads)
{
    // 3x4 counting: row r, column c holds r + 3(c - 1). Row 1 at columns [4 2 2] therefore gives
    // 10, 4, 4.
    const Mm a = counting({3, 4});
    struct Case {
        const char* what;
        Mm row_index;
        const Mm* columns;  // c_p itself: a copy would be an empty index
        std::vector<double> expected;
    };
    // The mask keeps columns 1 and 4, so row 2 gives 2 and 11.
    const Mm some = test::row({4, 2, 2}), mask = logical_row({1, 0, 0, 1});
    const std::vector<Case> cases = {
        {"A(2,:)", Mm(2.0), &c_p, {2, 5, 8, 11}},
        {"A(3,:)", Mm(3.0), &c_p, {3, 6, 9, 12}},
        {"A(1,[4 2 2])", Mm(1.0), &some, {10, 4, 4}},
        {"A(2, logical)", Mm(2.0), &mask, {2, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Mm r(a(c.row_index, *c.columns));
        EXPECT_EQ(values(r), c.expected);
        EXPECT_EQ(extents(r), (std::vector<int>{1, static_cast<int>(c.expected.size())}));
    }
    // Row 2 of a 2x2 complex holding 1..4 and 5..8 is elements 2 and 4: real parts 2 and 4,
    // imaginary parts 6 and 8.
    const Mm z(test::complex(2, 2, {1, 2, 3, 4}, {5, 6, 7, 8})(Mm(2.0), c_p));
    EXPECT_EQ(values(z), (std::vector<double>{2, 4}));
    ASSERT_TRUE(z.isc());
    EXPECT_EQ(std::vector<double>(z.addi(), z.addi() + 2), (std::vector<double>{6, 8}));
    // The whole single row of a 1x3 text reads back as the same text.
    const Mm text(test::text("abc")(Mm(1.0), c_p));
    EXPECT_EQ(test::text_of(text), "abc");
    // Cell elements fill column by column, so row 2 is {2, 4}, and "x" sits at row 1, column 2.
    const Mm cells = test::cell_of(2, 2, {Mm(1.0), Mm(2.0), test::text("x"), Mm(4.0)});
    const Mm second(cells(Mm(2.0), c_p));
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(*second.mr(1).addr(), 2.0);
    EXPECT_EQ(*second.mr(2).addr(), 4.0);
    // Row 4 of a 3-row base is refused, and the unnamed base shows as "(temporary)".
    EXPECT_EQ(test::error_of([&] { Mm r(a(Mm(4.0), c_p)); }),
              "(temporary)(=4,:): row index out of matrix. Index was 4 but indexed matrix has 3 rows.");
}

// y = x(k) into a variable that holds a real scalar writes the element into
// the variable's own block and ends as assignment of the read value would:
// the base's flags, the variable's name. Out-of-range indices get the
// general path's message.
TEST(IndexRead, ScalarReadIntoAScalarVariable)
{
    const Mm x = test::row({1.5, 2.5, 3.5});
    Mm y(0.0, "y");
    // The address of y's block is kept, so later reads can be checked to land in it rather than in
    // a new block.
    const double* block = y.addr();
    y = x(Mm(2.0));
    EXPECT_EQ(*y.addr(), 2.5);
    EXPECT_EQ(y.addr(), block);
    EXPECT_STREQ(y.getname(), "y");

    Mm t(test::text("abc"));
    // Element 3 of "abc" is the code of 'c', written into the same block with the text flag taken
    // from the base.
    y = t(Mm(3.0));
    EXPECT_EQ(*y.addr(), 'c');
    EXPECT_TRUE(y.isstr()) << "the element of a text is text";
    EXPECT_EQ(y.addr(), block);

    // shared now holds y's storage as well, so the next read must not overwrite that block in
    // place.
    Mm shared(y);
    y = x(Mm(1.0));
    EXPECT_EQ(*shared.addr(), 'c') << "a shared target is not written through";
    EXPECT_EQ(*y.addr(), 1.5);
    EXPECT_FALSE(y.isstr());

    // A read selects trunc(v - 1): fractions below 1 read element 1.
    struct Bound {
        double index;
        const char* error;  // "" when the read succeeds
        double value;
    };
    // Worked cases of trunc(v - 1) as a 0-based position. 0.4 gives trunc(-0.6) = 0, element 1, so
    // 1.5. 3.5 gives 2, element 3, so 3.5. 0 gives -1, refused. 4 gives 3, past the 3 elements.
    const std::vector<Bound> bounds = {
        {0.4, "", 1.5},
        {3.5, "", 3.5},
        {0.0, "x(=0) : Index out of matrix. Index value was 0 however the indexed matrix has 3 elements.", 0},
        {4.0, "x(=4) : Index out of matrix. Index value was 4 however the indexed matrix has 3 elements.", 0},
    };
    const Mm named(x, "x");
    for (const auto& b : bounds) {
        SCOPED_TRACE(b.index);
        const Mm k(b.index);
        Mm got(0.0, "got");
        EXPECT_EQ(test::error_of([&] { got = named(k); }), b.error);
        EXPECT_EQ(test::error_of([&] { Mm r(named(k)); }), b.error);
        // Only successful reads have a value to compare; an empty error text marks them.
        if (!*b.error) {
            EXPECT_EQ(*got.addr(), b.value);
        }
    }
}

// Two-index reads of sparse values with many more columns than entries
// and with few, against the same read of the full form; and of a row and
// a column of 2^31 elements, which have no full form: reading one element
// of those built a start for each of their 2^31 columns (8 GB) and said
// "Out of memory!".
TEST(IndexRead, TwoIndicesIntoSparseValuesOfEveryWidth)
{
    // Builds a rows by cols sparse value with an entry at e * step modulo rows * cols, computed in
    // 64 bits. Stored values cycle through -1.5, -0.5, 0.5, 1.5, 2.5, so no entry is zero. The
    // positions are produced out of order (for 3x40 with step 7, entry 17 is at 119 and entry 18
    // at 6), and sort() is called before any read.
    auto spread = [](int rows, int cols, int entries, int step) {
        Mm s(0, 1, entries, rows, cols, qv_double);
        for (int e = 0; e < entries; ++e) {
            s.getindex()[e] = static_cast<int>(std::int64_t{e} * step % (std::int64_t{rows} * cols));
            s.addr()[e] = e % 5 - 2 + 0.5;
        }
        s.sort();
        return s;
    };
    struct Read {
        const char* what;
        std::function<Mm(const Mm& x)> read;
    };
    // "end" is spelled with x.rows() and x.cols() of the value being read, and counting({1, 3}) +
    // 1 is the range 2:4.
    const std::vector<Read> reads = {
        {"x(:, 3)", [](const Mm& x) { return Mm(x(c_p, Mm(3.0))); }},
        {"x(2, :)", [](const Mm& x) { return Mm(x(Mm(2.0), c_p)); }},
        {"x(:, [5 1 5 end])", [](const Mm& x) { return Mm(x(c_p, test::row({5, 1, 5, double(x.cols())}))); }},
        {"x([3 1], 2:4)", [](const Mm& x) { return Mm(x(test::row({3, 1}), counting({1, 3}) + Mm(1.0))); }},
        {"x(end, end)", [](const Mm& x) { return Mm(x(Mm(double(x.rows())), Mm(double(x.cols())))); }},
        {"x(:, :)", [](const Mm& x) { return Mm(x(c_p, c_p)); }},
    };
    // The four shapes are much wider than their entry count, denser than wide, a column, and a
    // row. Some reads, such as x(:, 3) of the column, fall outside them.
    const std::vector<std::pair<std::string, Mm>> values_read = {
        {"3x5000 storing 10", spread(3, 5000, 10, 1499)},
        {"3x40 storing 60", spread(3, 40, 60, 7)},
        {"50x1 storing 20", spread(50, 1, 20, 3)},
        {"1x4000 storing 6", spread(1, 4000, 6, 701)},
    };
    for (const auto& [what, x] : values_read)
        for (const Read& r : reads) {
            SCOPED_TRACE(std::string(r.what) + " of " + what);
            Mm got, want;
            const std::string got_error = test::error_of([&] { got = r.read(x); });
            // The full form gives the reference answer; the sparse read must agree with it on both
            // success and error.
            const std::string want_error = test::error_of([&] { want = r.read(full(x)); });
            EXPECT_EQ(got_error.empty(), want_error.empty()) << got_error << " / " << want_error;
            if (!got_error.empty() || !want_error.empty())
                continue;  // an index beyond the extents, refused by both
            ASSERT_TRUE(got.issparse());
            EXPECT_EQ(extents(got), extents(want));
            EXPECT_EQ(values(full(got)), values(want));
            // The result's positions must come out in increasing order, the layout sparse values
            // keep.
            EXPECT_TRUE(std::is_sorted(got.getindex(), got.getindex() + got.getnnz()));
        }
    // A row and a column of 2147395600 elements with an entry at every
    // 21473rd place from 3.
    const int n = 2147395600;
    Mm column(0, 1, 100006, n, 1, qv_double);
    for (int e = 0; e < column.getnnz(); ++e) {
        column.getindex()[e] = static_cast<int>(3 + std::int64_t{e} * 21473);
        column.addr()[e] = 1.0 + e;
    }
    const Mm row = transpose(column, 1);
    // Entry e sits at 3 + 21473e and holds 1 + e, so entry 2 is at 0-based 42949 with value 3. The
    // 1-based index of that spot is stored_at + 1.
    const int stored_at = 3 + 2 * 21473;  // 0-based: entry 2, value 3
    struct Spot {
        const char* what;
        std::function<Mm()> read;
        std::vector<int> extents;
        std::vector<double> values;
    };
    // In "row(:, [k end 4])", index 4 is position 3, which holds entry 0's value 1; the end
    // position holds nothing.
    const std::vector<Spot> spots = {
        {"row(1, k)", [&] { return Mm(row(Mm(1.0), Mm(stored_at + 1.0))); }, {1, 1}, {3}},
        {"row(1, k+1)", [&] { return Mm(row(Mm(1.0), Mm(stored_at + 2.0))); }, {1, 1}, {0}},
        {"row(:, [k end 4])", [&] { return Mm(row(c_p, test::row({stored_at + 1.0, double(n), 4}))); }, {1, 3},
         {3, 0, 1}},
        {"column(k, 1)", [&] { return Mm(column(Mm(stored_at + 1.0), Mm(1.0))); }, {1, 1}, {3}},
        {"column([4 k], :)", [&] { return Mm(column(test::row({4, stored_at + 1.0}), c_p)); }, {2, 1}, {1, 3}},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.what);
        Mm got;
        ASSERT_EQ(test::error_of([&] { got = s.read(); }), "");
        ASSERT_TRUE(got.issparse());
        EXPECT_EQ(extents(got), s.extents);
        EXPECT_EQ(values(full(got)), s.values);
    }
}

// A row and a column of 2^31 - 1 elements, the longest line a sparse value
// holds. Every index of 2^31 or more named its last element (the position
// was held at 2^31 - 2), so S(2^31), S(1e10) and S(Inf) read S(end) where
// they must be refused as past the end.
TEST(IndexRead, IndicesAtAndPastTheLongestSparseLine)
{
    // 2^31 - 1 elements: the longest line these tests build, at the int limit.
    constexpr int longest = 2147483647;
    const double last = longest;
    for (const bool row : {true, false}) {
        // Entries at 0-based 0, 1000 and the last position hold 2, 0.25 and 3. S(1001) therefore
        // reads 0.25, and S(end) reads 3.
        const Mm x(test::sparse_at(row ? 1 : longest, row ? longest : 1, {0, 1000, longest - 1}, {2, 0.25, 3}), "S");
        struct Read {
            const char* what;
            std::function<Mm()> read;
            std::vector<double> values;  // empty: refused
        };
        // past is 2^31, one beyond the longest line; every read below that uses it must be
        // refused.
        const Mm one(1.0), end(last), past(2147483648.0);
        const std::vector<Read> reads = {
            {"S(end)", [&] { return Mm(x(end)); }, {3}},
            {"S(end - 1)", [&] { return Mm(x(Mm(last - 1))); }, {0}},
            {"S([1 1001 end])", [&] { return Mm(x(test::row({1, 1001, last}))); }, {2, 0.25, 3}},
            {"S(end) by two indices", [&] { return row ? Mm(x(one, end)) : Mm(x(end, one)); }, {3}},
            {"S(2^31)", [&] { return Mm(x(past)); }, {}},
            {"S(2^31 + 0.5)", [&] { return Mm(x(Mm(2147483648.5))); }, {}},
            {"S(1e10)", [&] { return Mm(x(Mm(1e10))); }, {}},
            {"S(Inf)", [&] { return Mm(x(Mm(INFINITY))); }, {}},
            {"S([1 2^31])", [&] { return Mm(x(test::row({1, 2147483648.0}))); }, {}},
            {"S(2^31) by two indices", [&] { return row ? Mm(x(one, past)) : Mm(x(past, one)); }, {}},
            {"S([end 2^31]) by two indices",
             [&] { return row ? Mm(x(one, test::row({last, 2147483648.0}))) : Mm(x(test::row({last, 2147483648.0}), one)); },
             {}},
        };
        for (const Read& r : reads) {
            SCOPED_TRACE(std::string(r.what) + (row ? " of the row" : " of the column"));
            Mm got;
            const std::string e = test::error_of([&] { got = r.read(); });
            // An empty expected list marks a refusal. Only the "out of" wording is required, since
            // the exact message differs with the index form.
            if (r.values.empty()) {
                EXPECT_NE(e.find("out of"), std::string::npos) << e;
                continue;
            }
            ASSERT_EQ(e, "");
            ASSERT_TRUE(got.issparse());
            EXPECT_EQ(values(full(got)), r.values);
        }
        // The line taken twice across: past the sparse limit, said with the
        // result's own extents (the transposed intermediate's were shown for
        // the row), after an index out of range is reported.
        const Mm twice = test::row({1, 1}), beyond = test::row({1, 2});
        // Taking the line twice across gives 2 by 2^31 - 1 elements, more than a sparse value
        // holds. The message names the result's extents.
        const std::string extents = row ? "2x2147483647" : "2147483647x2";
        EXPECT_EQ(test::error_of([&] { (void)(row ? Mm(x(twice, c_p)) : Mm(x(c_p, twice))); }),
                  "sparse: " + extents + " has more than 2147483647 elements, the most a sparse value holds");
        // Row 2 of a 1-row line is out of range, and that is reported instead of the size limit.
        const std::string e = test::error_of([&] { (void)(row ? Mm(x(beyond, c_p)) : Mm(x(c_p, beyond))); });
        EXPECT_NE(e.find("out of"), std::string::npos) << e;
    }
}

// Ranges over the longest sparse lines and the largest square, by one and
// two indices: a range along a row of 2^31 - 1 elements was written out
// and listed (1:2.5e8 took 2 GB and 1 GB more, "Out of memory!" under a
// 3 GB limit) before the read searched the entries for each position it
// named. A range
// whose elements were never written is read as the run it stands for: the
// result is what the same indices give written out (the general path),
// the entries a plain model of the stored positions selects, and the
// range is still unwritten afterwards.
TEST(IndexRead, RangesOverTheLongestSparseLinesAreReadAsRuns)
{
    // n is the largest square side a sparse value holds: 46340^2 = 2147395600 fits under 2^31 - 1,
    // while 46341^2 = 2147488281 does not.
    constexpr int longest = 2147483647, n = 46340;
    // A window: 1-based first and last, along the line, or rows and
    // columns of the square; 0 for a colon.
    struct Read {
        const char* what;
        double a, b;      // the first index (rows, or the one index)
        double c, d;      // the second index (columns); 0, 0 for one index, -1, -1 for a colon
        bool one_index;
    };
    // L, N and S are the 1-based ends of the line, of a square's side and of the square read
    // linearly.
    const double L = longest, N = n, S = double(n) * n;
    const std::vector<Read> lines = {
        {"S(1:2e6)", 1, 2e6, 0, 0, true},
        {"S(end-2e6+1:end)", L - 2e6 + 1, L, 0, 0, true},
        {"S(1001:1064)", 1001, 1064, 0, 0, true},
        {"S(2000001:2000064)", 2000001, 2000064, 0, 0, true},
        {"S(end-63:end+1)", L - 63, L + 1, 0, 0, true},
    };
    // Windows along the square's edges and across it, by one index and by two. Those ending at
    // end+1 or N + 1 must be refused in both the run and the written form.
    const std::vector<Read> squares = {
        {"S(1, 1:end)", 1, 1, 1, N, false},
        {"S(1:end, 1)", 1, N, 1, 1, false},
        {"S(end, 1:end)", N, N, 1, N, false},
        {"S(1:end, end)", 1, N, N, N, false},
        {"S(:, 1:end)", -1, -1, 1, N, false},
        {"S(1:end, :)", 1, N, -1, -1, false},
        {"S(1:end, 1:2)", 1, N, 1, 2, false},
        {"S(2:100, 1:end)", 2, 100, 1, N, false},
        {"S(end-1e6+1:end)", S - 1e6 + 1, S, 0, 0, true},
        {"S(1:1e6)", 1, 1e6, 0, 0, true},
        {"S(end-63:end+1)", S - 63, S + 1, 0, 0, true},
        {"S(1, 1:end+1)", 1, 1, 1, N + 1, false},
    };
    using test::range;
    using test::unwritten;
    // test::largest_sparse_values names each value. A line is told from the square by equal
    // extents, and a row from a column by having one row.
    for (const auto& [what, x] : test::largest_sparse_values()) {
        const bool square = x.rows() == x.cols();
        std::vector<Read> reads = square ? squares : lines;
        if (!square) {
            // Along the line by two indices, with 1 or a colon across it.
            const bool row = x.rows() == 1;
            // Each line read is repeated by two indices, with 1 (across = 1) or a colon (across =
            // -1) on the short side.
            for (const Read& r : lines)
                for (const double across : {1.0, -1.0})
                    reads.push_back(row ? Read{r.what, across, across, r.a, r.b, false}
                                        : Read{r.what, r.a, r.b, across, across, false});
        }
        for (const Read& r : reads) {
            SCOPED_TRACE(std::string(what) + ": " + r.what + (r.one_index ? "" : " by two indices"));
            Mm runs[2], got, want;
            // written chooses between a range left unwritten and the same range written out. The
            // unwritten ones are kept in runs, so the test can check afterwards that the read did
            // not write them.
            auto read = [&](bool written) {
                Mm ranges[2];
                // c_p itself: a copy of it is an empty index.
                const Mm& i = r.a < 0 ? c_p : (ranges[0] = range(r.a, r.b, written));
                const Mm& j = r.one_index || r.c < 0 ? c_p : (ranges[1] = range(r.c, r.d, written));
                if (!written) {
                    runs[0] = ranges[0];
                    runs[1] = ranges[1];
                }
                return r.one_index ? Mm(x(i)) : Mm(x(i, j));
            };
            // The run read is compared with the written read, which takes the general path and
            // serves as the expected answer.
            const std::string got_error = test::error_of([&] { got = read(false); });
            const std::string want_error = test::error_of([&] { want = read(true); });
            EXPECT_EQ(got_error, want_error);
            // A range past 2^31 - 1 is no run of positions: it is written.
            if (std::max(r.b, r.d) <= L) {
                EXPECT_TRUE(unwritten(runs[0]) && unwritten(runs[1])) << "the read wrote the range";
            }
            if (!want_error.empty())
                continue;
            ASSERT_TRUE(got.issparse());
            EXPECT_EQ(extents(got), extents(want));
            EXPECT_EQ(std::vector<int>(got.getindex(), got.getindex() + got.getnnz()),
                      std::vector<int>(want.getindex(), want.getindex() + want.getnnz()));
            EXPECT_EQ(std::vector<double>(got.addr(), got.addr() + got.getnnz()),
                      std::vector<double>(want.addr(), want.addr() + want.getnnz()));
            // The plain model: the stored entries inside the window, placed
            // by their offsets into it.
            const std::int64_t rows = x.rows();
            // A colon window spans the value's full extent: 1 to rows, or 1 to cols.
            const double a = r.a < 0 ? 1 : r.a, b = r.a < 0 ? double(x.rows()) : r.b;
            const double c = r.c < 0 ? 1 : r.c, d = r.c < 0 ? double(x.cols()) : r.d;
            std::vector<int> at;
            std::vector<double> v;
            for (int e = 0; e < x.getnnz(); ++e) {
                const std::int64_t p = x.getindex()[e];
                if (r.one_index) {
                    // One index: a stored 0-based position p lands at offset p + 1 - a when p + 1
                    // lies in [a, b].
                    if (p + 1 >= a && p + 1 <= b)
                        at.push_back(static_cast<int>(p + 1 - a)), v.push_back(x.addr()[e]);
                    continue;
                }
                // Two indices: offset (i - a) + (j - c)(b - a + 1), column by column within the
                // window. For example, rows 2 to 100 with columns from 1 place row 5, column 3 at
                // 3 + 2 * 99 = 201.
                const double i = double(p % rows) + 1, j = double(p / rows) + 1;
                if (i >= a && i <= b && j >= c && j <= d)
                    at.push_back(static_cast<int>((i - a) + (j - c) * (b - a + 1))), v.push_back(x.addr()[e]);
            }
            // Stored positions increase with p, and the window keeps that order, so the model's
            // lists are already sorted like the result's.
            EXPECT_EQ(std::vector<int>(got.getindex(), got.getindex() + got.getnnz()), at);
            EXPECT_EQ(std::vector<double>(got.addr(), got.addr() + got.getnnz()), v);
        }
    }
}

} // namespace
