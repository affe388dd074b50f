// Assignment through references and their chains: struct fields, struct
// arrays and their member rules, cells built on the way, user classes with
// "subsasgn", and chains whose failures leave every level unchanged.
#include "alloc_sweep.hpp"
#include "test_support.hpp"
#include "value/mm_access.hpp"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using test::text_of;

using test::extents;
using test::values;


// Collects the struct's field names in their stored order, so tests can compare both the set of
// fields and their order with one vector equality.
std::vector<std::string> field_names(const Mm& s)
{
    std::vector<std::string> names;
    for (int k = 0; k < s.getnfields(); ++k)
        names.push_back(s.getfields()[k]);
    return names;
}

// A 1x1 struct with the given fields holding 1, 2, ...
Mm make_struct(std::vector<const char*> fields)
{
    // Builds a 1x1 struct by adding each field name in turn and then storing, as the single
    // record, a fields-by-1 cell list whose position k holds k; make_struct({"a", "b"}) thus has a
    // = 1 and b = 2, which later expectations such as field(x, 2, "b") == 2 rely on.
    Mm s(0, 0, 0, 1, 1, qv_cell);
    for (const char* f : fields)
        s.addfield(f, 1);
    Mm list(0, 0, 0, static_cast<int>(fields.size()), 1, qv_cell);
    for (int k = 1; k <= static_cast<int>(fields.size()); ++k)
        list.mr(k) = Mm(double(k));
    s.mr(1) = list;
    return s;
}

// Reads s(element).name and returns it as a real scalar; element is a linear, 1-based index into
// the struct array.
double field(const Mm& s, int element, const char* name) { return Mm(s(Mm(double(element))).member(name)).r(); }

TEST(IndexChain, FieldAssignmentMakesAndFillsStructs)
{
    // x starts as the number 4; assigning a field replaces it with a 1x1 struct instead of raising
    // an error, and a second field is appended without disturbing the first.
    Mm x(Mm(4.0), "x");
    x.member("f") = Mm(1.0);
    ASSERT_TRUE(x.isstruct());
    EXPECT_EQ(x.size(), 1);
    EXPECT_EQ(field_names(x), (std::vector<std::string>{"f"}));
    EXPECT_EQ(Mm(x.member("f")).r(), 1);
    x.member("g") = TM("text");
    EXPECT_EQ(text_of(Mm(x.member("g"))), "text");
    EXPECT_EQ(Mm(x.member("f")).r(), 1);

    Mm c(cell(Mm(1.0), Mm(2.0)), "c");
    c.member("f") = Mm(2.0);
    EXPECT_TRUE(c.isstruct()) << "a cell that is not a struct is replaced, as a number is";
    EXPECT_EQ(c.size(), 1);

    // A variable built from i_o with no value also takes a field assignment and becomes a struct.
    Mm declared(i_o, "declared", 0);
    declared.member("f") = Mm(3.0);
    EXPECT_TRUE(declared.isstruct());
}

TEST(IndexChain, FieldAssignmentOnAStructArray)
{
    // s(3) = ... grows a 1-element struct array to 3 elements, so element 2 is filled in by growth
    // and the later checks touch the first and last element.
    Mm s(make_struct({"a"}), "s");
    s(Mm(3.0)) = make_struct({"a"});
    ASSERT_EQ(s.size(), 3);
    // A field assignment without an index on a 3-element array is expected to write element 1
    // only.
    s.member("a") = Mm(9.0);
    EXPECT_EQ(field(s, 1, "a"), 9) << "the first element receives the value";
    EXPECT_EQ(field(s, 3, "a"), 1) << "the others keep theirs";
    // Adding field "b" through the array gives every element the field; only element 1 holds 5,
    // the others hold an empty value.
    s.member("b") = Mm(5.0);
    EXPECT_EQ(field(s, 1, "b"), 5);
    EXPECT_EQ(Mm(s(Mm(3.0)).member("b")).size(), 0) << "every element gets the new field, empty";
    EXPECT_EQ(Mm(s.member("b")).size(), 3);
}

// The low-level entries hold structs to the same rule as x(i) = y.
TEST(IndexChain, LowLevelEntriesMatchStructMembers)
{
    const std::string mismatch = "In the assignment x(...)=y, x and y (structures) must have identical members";
    struct Case {
        const char* what;
        std::function<void(Mm&, const Mm&)> store;
    };
    // Both entries target element 2 of the 1-by-2 array built below: vwcopy1 by linear index 2,
    // vwcopy2 by row 1, column 2.
    const std::vector<Case> entries = {
        {"vwcopy1", [](Mm& x, const Mm& t) { x.vwcopy1(t, Mm(2.0)); }},
        {"vwcopy2", [](Mm& x, const Mm& t) { x.vwcopy2(t, Mm(1.0), Mm(2.0)); }},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.what);
        Mm x(make_struct({"a", "b"}), "x");
        // Writing x(2).b grows x to two elements, so the stores below replace an existing element
        // and not a new one.
        x(Mm(2.0)).member("b") = Mm(4.0);
        // The fingerprint taken before the refused stores lets the test check that neither error
        // left a partial write behind.
        const std::string before = test::fingerprint(x);
        EXPECT_ERROR(e.store(x, make_struct({"a"})), mismatch);
        EXPECT_ERROR(e.store(x, Mm(7.0)),
                     "In the assignment x(...)=y, x was a structure array but y was not a structure");
        EXPECT_EQ(test::fingerprint(x), before) << "x unchanged";
        EXPECT_EQ(field(x, 2, "b"), 4);

        // A struct with the same fields is accepted and replaces element 2 whole, so its b becomes
        // make_struct's 2 in place of the 4 written above.
        e.store(x, make_struct({"a", "b"}));
        EXPECT_EQ(field(x, 2, "b"), 2);
        EXPECT_EQ(mm_access::header_fault(x), nullptr);
    }
}

// Every element of a struct array holds its field values in a list of
// exactly its field count: records built field by field, records shared
// with a copy and then changed, records added by growth or by reading past
// the end, and lists rebuilt when a field is added.
TEST(IndexChain, StructRecordsHoldTheirFieldsWithoutSpareRoom)
{
    // Four records built one field at a time, with a = k and b = 10k, so each record's field list
    // grows from one entry to two.
    Mm s;
    for (int k = 1; k <= 4; ++k) {
        s(Mm(double(k))).member("a") = Mm(double(k));
        s(Mm(double(k))).member("b") = Mm(10.0 * k);
    }
    const Mm copy = s;                           // every record shared
    s(Mm(2.0)).member("a") = Mm(-2.0);           // one changed through the copy's block
    s(Mm(6.0)) = Mm(s(Mm(1.0)));                 // growth: record 5 is new
    s(Mm(3.0)).member("c") = TM("x");            // a third field for every record
    ASSERT_EQ(s.size(), 6);
    ASSERT_EQ(s.getnfields(), 3);
    // Records 1 to 6 are checked, covering the unshared ones, the one changed after sharing, the
    // gap record 5 and the grown record 6.
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(s.mr(k).size(), 3);
        EXPECT_EQ(s.mr(k).getp(), 3) << "no spare room in a field list";
    }
    EXPECT_EQ(Mm(s(Mm(2.0)).member("a")).r(), -2);
    EXPECT_EQ(Mm(copy(Mm(2.0)).member("a")).r(), 2) << "the copy keeps its record";
    EXPECT_EQ(Mm(s(Mm(4.0)).member("b")).r(), 40);
    EXPECT_EQ(Mm(s(Mm(6.0)).member("b")).r(), 10);
    // Record 5 was created only by growing to 6, so its fields are empty.
    EXPECT_TRUE(isempty(Mm(s(Mm(5.0)).member("a"))));
    EXPECT_EQ(text_of(Mm(s(Mm(3.0)).member("c"))), "x");
    const Mm past = Mm(copy(Mm(7.0)), 0);         // read past the end, unreported
    // Reading position 7 of the 4-record copy gives one record whose list holds only the copy's
    // two fields.
    ASSERT_EQ(past.size(), 1);
    EXPECT_EQ(past.mr(1).getp(), 2);
    // The copy's records keep two-entry lists: adding field "c" to s rebuilt only s's lists.
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(copy.mr(k).getp(), 2);
}

TEST(IndexChain, StructArrayMembersMustMatch)
{
    Mm s(make_struct({"a"}), "s");
    // One extra field trailing the existing ones is accepted: s gains "b", element 1 gets it
    // empty, element 2 keeps its value 2.
    s(Mm(2.0)) = make_struct({"a", "b"});
    EXPECT_EQ(field_names(s), (std::vector<std::string>{"a", "b"})) << "one extra trailing field is added";
    EXPECT_EQ(Mm(s(Mm(1.0)).member("b")).size(), 0);
    EXPECT_EQ(field(s, 2, "b"), 2);

    Mm r(make_struct({"a"}), "r");
    // The data pointer is kept so that, after the three refused assignments, the test can check
    // that r's block was not even replaced.
    const void* data = r.getpr((Mm*)nullptr);
    EXPECT_ERROR(r(Mm(2.0)) = make_struct({"b"}),
                 "In the assignment x(...)=y, x and y (structures) must have identical members");
    EXPECT_ERROR(r(Mm(2.0)) = make_struct({"a", "b", "c"}),
                 "In the assignment x(...)=y, x and y (structures) must have identical members");
    EXPECT_ERROR(r(Mm(2.0)) = Mm(7.0),
                 "In the assignment x(...)=y, x was a structure array but y was not a structure");
    EXPECT_EQ(r.size(), 1);
    EXPECT_EQ(field_names(r), (std::vector<std::string>{"a"}));
    EXPECT_EQ(r.getpr((Mm*)nullptr), data) << "nothing changed";

    Mm c(cell(Mm(1.0), Mm(2.0)), "c");
    EXPECT_ERROR(c(Mm(3.0)) = make_struct({"a"}),
                 "In the assignment x(...)=y, x and y (structures) must have identical members")
        << "a cell with elements does not become a struct array";
    EXPECT_EQ(c.isstruct(), 0);

    // An empty cell, unlike a cell with elements, is turned into a struct array by the element
    // assignment and grows to 2.
    Mm e(Mm(0, 0, 0, 0, 0, qv_cell), "e");
    e(Mm(2.0)) = make_struct({"a", "b"});
    EXPECT_TRUE(e.isstruct()) << "an empty cell takes the struct";
    EXPECT_EQ(e.size(), 2);
    EXPECT_EQ(field(e, 2, "b"), 2);
}

TEST(IndexChain, ChainsCopyInAndOut)
{
    Mm x(make_struct({"f"}), "x");
    // Writing field f of element 2 grows the 1x1 struct to 1x2; element 1 keeps its f = 1.
    x(Mm(2.0)).member("f") = Mm(3.0);
    ASSERT_EQ(extents(x), (std::vector<int>{1, 2}));
    EXPECT_EQ(field(x, 2, "f"), 3);
    EXPECT_EQ(field(x, 1, "f"), 1);

    Mm v(i_o, "v", 0);
    // Indexing a field that does not yet exist creates it; writing position 3 pads positions 1 and
    // 2 with zeros.
    v.member("list")(Mm(3.0)) = Mm(7.0);
    EXPECT_EQ(values(Mm(v.member("list"))), (std::vector<double>{0, 0, 7}));

    Mm c(i_o, "c", 0);
    // A brace index on a value with no content makes it a cell, grown to 2 elements, whose element
    // 2 becomes a struct with field "name".
    c.br(Mm(2.0)).member("name") = TM("b");
    ASSERT_EQ(c.gettype(), qv_cell);
    EXPECT_EQ(c.size(), 2);
    EXPECT_EQ(text_of(Mm(c.br(Mm(2.0)).member("name"))), "b");

    Mm deep(i_o, "deep", 0);
    // Four levels are created in one statement: deep becomes a struct, a a 2-element struct array,
    // and a(2).b holds 5.
    deep.member("a")(Mm(2.0)).member("b") = Mm(5.0);
    EXPECT_EQ(Mm(deep.member("a")).size(), 2);
    EXPECT_EQ(Mm(deep.member("a")(Mm(2.0)).member("b")).r(), 5);

    // y is taken before x changes; the write to x must not reach y through any shared record.
    Mm y(x, "y");
    x(Mm(1.0)).member("f") = Mm(10.0);
    EXPECT_EQ(field(y, 1, "f"), 1) << "a copy of the root keeps its value";
    EXPECT_EQ(field(x, 1, "f"), 10);

    Mm a(test::row({1, 2, 3}), "a");
    Mm b(test::row({4, 5, 6}), "b");
    // A read of b(3) as the source of an element write: a becomes [6 2 3].
    a(Mm(1.0)) = b(Mm(3.0));
    EXPECT_EQ(values(a), (std::vector<double>{6, 2, 3}));
}

// Where a value lives inside a root variable: a field, a field of one
// element of a struct array, a cell element, and chains of them. `through`
// runs a statement on the reference to the value, `read` reads it back.
using on_reference = std::function<void(const Mr&)>;
// One location pattern: holding builds a root around a value, through hands the statement a
// reference reaching that location, and read gets the value back, so every test can run the same
// statement at every place.
struct Place {
    const char* what;
    std::function<Mm(const Mm& value)> holding;
    std::function<void(Mm& root, const on_reference& statement)> through;
    std::function<Mm(const Mm& root)> read;
};

std::vector<Place> places()
{
    // Static so the index values outlive the returned lambdas, which use them without capturing.
    static const Mm one(1.0), two(2.0), three(3.0);
    return {
        {"s.f",
         [](const Mm& v) {
             Mm s;
             s.member("g") = TM("g");
             s.member("f") = v;
             return s;
         },
         [](Mm& s, const on_reference& st) { st(s.member("f")); }, [](const Mm& s) { return Mm(s.member("f")); }},
        {"s(2).f",
         [](const Mm& v) {
             Mm s;
             // Writing element 3 first makes s a 3-element array, so the value sits in an interior
             // element 2 beside a field g.
             s(three).member("g") = Mm(3.0);
             s(two).member("f") = v;
             return s;
         },
         [](Mm& s, const on_reference& st) { st(s(two).member("f")); },
         [](const Mm& s) { return Mm(s(two).member("f")); }},
        {"c{2}",
         [](const Mm& v) {
             Mm c = cell(one, three);
             c.br(two) = v;
             return c;
         },
         [](Mm& c, const on_reference& st) { st(c.br(two)); }, [](const Mm& c) { return Mm(c.br(two)); }},
        {"c{2,3}",
         [](const Mm& v) {
             Mm c = cell(two, three);
             // The value is placed at row 2, column 3 of a two-index cell, and through and read
             // use the same two indices.
             c.br(two, three) = v;
             return c;
         },
         [](Mm& c, const on_reference& st) { st(c.br(two, three)); },
         [](const Mm& c) { return Mm(c.br(two, three)); }},
        {"c{[false true false]}",
         [](const Mm& v) {
             Mm c = cell(one, three);
             c.br(two) = v;
             return c;
         },
         [](Mm& c, const on_reference& st) { st(c.br(mlogical(test::row({0, 1, 0})))); },
         [](const Mm& c) { return Mm(c.br(two)); }},
        {"s(1, 2).f",
         [](const Mm& v) {
             Mm s;
             // Writing s(2, 2) sizes s as 2-by-2; element (1, 2) is then linear index 1 + (2 - 1)
             // * 2 = 3, which is why read uses s(3).
             s(two, two).member("g") = Mm(3.0);
             s(one, two).member("f") = v;
             return s;
         },
         [](Mm& s, const on_reference& st) { st(s(one, two).member("f")); },
         [](const Mm& s) { return Mm(s(Mm(3.0)).member("f")); }},
        {"s.a.b",
         [](const Mm& v) {
             Mm s;
             // Field z is written first so that a is already a struct with another field when b is
             // added.
             s.member("a").member("z") = Mm(1.0);
             s.member("a").member("b") = v;
             return s;
         },
         [](Mm& s, const on_reference& st) { st(s.member("a").member("b")); },
         [](const Mm& s) { return Mm(s.member("a").member("b")); }},
        {"c{2}.f",
         [](const Mm& v) {
             Mm c = cell(one, two);
             c.br(two).member("f") = v;
             return c;
         },
         [](Mm& c, const on_reference& st) { st(c.br(two).member("f")); },
         [](const Mm& c) { return Mm(c.br(two).member("f")); }},
        {"s.f{2}",
         [](const Mm& v) {
             Mm s;
             s.member("f") = cell(one, three);
             s.member("f").br(two) = v;
             return s;
         },
         [](Mm& s, const on_reference& st) { st(s.member("f").br(two)); },
         [](const Mm& s) { return Mm(s.member("f").br(two)); }},
        {"s(2).a{1}.b",
         [](const Mm& v) {
             Mm s;
             // The whole chain is built in one write from nothing: a 2-element struct array whose
             // element 2 has a cell a holding a struct at position 1.
             s(two).member("a").br(one).member("b") = v;
             return s;
         },
         [](Mm& s, const on_reference& st) { st(s(two).member("a").br(one).member("b")); },
         [](const Mm& s) { return Mm(s(two).member("a").br(one).member("b")); }},
        // An element of a struct array inside a cell and inside a field.
        {"c{2}(3).f",
         [](const Mm& v) {
             Mm c = cell(one, two);
             // Element 3 is written first, so the struct array inside the cell has three elements
             // and the value goes into element 3's existing record.
             c.br(two)(three).member("g") = Mm(3.0);
             c.br(two)(three).member("f") = v;
             return c;
         },
         [](Mm& c, const on_reference& st) { st(c.br(two)(three).member("f")); },
         [](const Mm& c) { return Mm(c.br(two)(three).member("f")); }},
        {"s.a(2).b",
         [](const Mm& v) {
             Mm s;
             // Same pattern inside a field: a becomes a 3-element struct array before element 2
             // receives the value.
             s.member("a")(three).member("b") = Mm(3.0);
             s.member("a")(two).member("b") = v;
             return s;
         },
         [](Mm& s, const on_reference& st) { st(s.member("a")(two).member("b")); },
         [](const Mm& s) { return Mm(s.member("a")(two).member("b")); }},
    };
}

// Appends to a vector that lives inside a struct or a cell, 10^4 and 10^5
// of them, one element or one 3-row column at a time: the vector equals a
// plain variable grown by the same statements; its block is renewed a
// logarithmic number of times, as a plain variable's is (it is not copied
// at each append); and a copy of the root or of the vector taken midway,
// or one taken before the first append, keeps what it had.
TEST(IndexChain, AppendsInsideFieldsAndCellsGrowInPlace)
{
    // The four sharing situations each place is tested under; they index holder_names, so their
    // order must match it.
    enum Holder { none, root_midway, value_midway, root_from_start };
    const char* const holder_names[] = {"unshared", "root copied midway", "value read out midway",
                                        "root shared from the start"};
    struct Append {
        const char* what;
        std::function<void(const Mr&, int k)> on_reference;
        std::function<void(Mm&, int k)> on_value;
    };
    // Values that vary with k, so any appended element written to the wrong position changes the
    // fingerprint.
    auto element = [](int k) { return Mm(0.5 * k - 7 + k % 13); };
    auto column = [](int k) { return test::real(3, 1, {double(k), -double(k), k + 0.25}); };
    // The column form writes column k directly at step k, which is end + 1 because the k - 1
    // earlier appends made k - 1 columns.
    const std::vector<Append> appends = {
        {"(end + 1) = v", [&](const Mr& L, int k) { L(L.size() + 1.0) = element(k); },
         [&](Mm& x, int k) { x(x.size() + 1.0) = element(k); }},
        {"(:, end + 1) = column", [&](const Mr& L, int k) { L(c_p, Mm(double(k))) = column(k); },
         [&](Mm& x, int k) { x(c_p, Mm(double(k))) = column(k); }},
    };
    for (const Append& a : appends) {
        for (int n : {10000, 100000}) {
            // The plain model, and its state midway.
            Mm plain, plain_mid;
            // The expected results come from a plain variable grown by the same statement, with
            // its state at k = n / 2 kept for the midway copies.
            for (int k = 1; k <= n; ++k) {
                a.on_value(plain, k);
                if (k == n / 2)
                    plain_mid = plain;
            }
            const std::string want = test::fingerprint(plain), want_mid = test::fingerprint(plain_mid);
            for (const Place& p : places()) {
                for (Holder h : {none, root_midway, value_midway, root_from_start}) {
                    SCOPED_TRACE(std::string(p.what) + a.what + ", " + std::to_string(n) + " appends, " +
                                 holder_names[h]);
                    // Each place starts from an empty value, so the appends build the vector from
                    // nothing.
                    Mm root = p.holding(Mm());
                    const std::string empty_root = test::fingerprint(root);
                    Mm root_copy, value_copy;
                    if (h == root_from_start)
                        root_copy = root;
                    int renewals = 0;
                    const void* block = nullptr;
                    for (int k = 1; k <= n; ++k) {
                        p.through(root, [&](const Mr& L) { a.on_reference(L, k); });
                        // The data block address is read after each append; a change counts as a
                        // renewal of the block.
                        const void* now = p.read(root).getpr((char*)nullptr);
                        renewals += now != block;
                        block = now;
                        if (k == n / 2 && h == root_midway)
                            root_copy = root;
                        if (k == n / 2 && h == value_midway)
                            value_copy = p.read(root);
                    }
                    const Mm grown = p.read(root);
                    ASSERT_EQ(test::fingerprint(grown), want);
                    EXPECT_EQ(mm_access::header_fault(root), nullptr);
                    // 40 leaves room for a count logarithmic in n (log2 of 100000 is about 17) but
                    // is far below one renewal per append.
                    EXPECT_LE(renewals, 40) << "the vector was copied at its appends";
                    if (h == root_midway) {
                        EXPECT_EQ(test::fingerprint(p.read(root_copy)), want_mid) << "the copy of the root changed";
                    }
                    if (h == value_midway) {
                        EXPECT_EQ(test::fingerprint(value_copy), want_mid) << "the value read out changed";
                    }
                    if (h == root_from_start) {
                        EXPECT_EQ(test::fingerprint(root_copy), empty_root) << "the copy of the root changed";
                    }
                }
            }
        }
    }
}

// The size of a reference, as end takes it, is the size of what a read of
// it gives: through every place, whether the value is found where it lies
// or only a read can say (a struct array's field, a missing field, a
// position past the end, a logical mask of several), with the same error.
TEST(IndexChain, TheSizeOfAReferenceIsTheSizeOfItsRead)
{
    // A 3-by-4 value, so the reference's size must be 12 wherever it is placed.
    const Mm value = test::counting({3, 4});
    for (const Place& p : places()) {
        SCOPED_TRACE(p.what);
        Mm root = p.holding(value);
        int size = -1;
        p.through(root, [&](const Mr& L) { size = L.size(); });
        EXPECT_EQ(size, 12);
        // Asking the size while the root is shared must give the same answer and must not change
        // the copy.
        const Mm copy = root;  // shared, the answer is the same
        size = -1;
        p.through(root, [&](const Mr& L) { size = L.size(); });
        EXPECT_EQ(size, 12);
        EXPECT_EQ(test::fingerprint(copy), test::fingerprint(root));
    }
    const Mm one(1.0), two(2.0), five(5.0);
    Mm s;
    s.member("f") = value;
    Mm array;
    array(two).member("f") = value;
    Mm c = cell(one, two);
    c.br(two) = value;
    struct Case {
        std::string what;
        std::function<int()> size;
        std::function<int()> read;
    };
    // Cases where only a read can tell the size or the error; each pairs L.size() with the size of
    // the read value.
    const std::vector<Case> cases = {
        {"a missing field", [&] { return s.member("g").size(); }, [&] { return Mm(s.member("g")).size(); }},
        {"a field of a struct array", [&] { return array.member("f").size(); },
         [&] { return Mm(array.member("f")).size(); }},
        {"a cell position past the end", [&] { return c.br(five).size(); }, [&] { return Mm(c.br(five)).size(); }},
        {"a mask of two cells", [&] { return c.br(mlogical(test::row({1, 1}))).size(); },
         [&] { return Mm(c.br(mlogical(test::row({1, 1})))).size(); }},
        {"a field of a cell", [&] { return c.member("f").size(); }, [&] { return Mm(c.member("f")).size(); }},
        {"a cell of a matrix", [&] { return s.member("f").br(one).size(); },
         [&] { return Mm(s.member("f").br(one)).size(); }},
    };
    // One number selects position trunc(v - 1), wherever it lies; two
    // numbers count each through their own extent.
    std::vector<Case> by_number = cases;
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    // Values on both sides of each cut-off, including zero, negatives, NaN, infinities and values
    // too large for an int, so rounding and error paths are compared too.
    for (double v : {0.5, 1.0, 1.5, 2.0, 2.9, 3.0, 0.0, -0.5, -1.0, nan, inf, -inf, 1e300, 2147483648.0}) {
        const Mm at(v);
        const std::string v_is = " with v = " + std::to_string(v);
        // c and array are captured by reference and the index by value, so each case reads the
        // roots as they stand when it runs.
        by_number.push_back({"c{v}" + v_is, [&c, at] { return c.br(at).size(); }, [&c, at] { return Mm(c.br(at)).size(); }});
        by_number.push_back({"array(v).f" + v_is, [&array, at] { return array(at).member("f").size(); },
                             [&array, at] { return Mm(array(at).member("f")).size(); }});
        by_number.push_back({"c{1, v}" + v_is, [&c, at, one] { return c.br(one, at).size(); },
                             [&c, at, one] { return Mm(c.br(one, at)).size(); }});
    }
    for (const Case& k : by_number) {
        SCOPED_TRACE(k.what);
        // Both start at -1; when both calls fail, the values stay equal and only the messages are
        // compared.
        int by_size = -1, by_read = -1;
        const std::string size_error = test::error_of([&] { by_size = k.size(); });
        const std::string read_error = test::error_of([&] { by_read = k.read(); });
        EXPECT_EQ(size_error, read_error);
        EXPECT_EQ(by_size, by_read);
    }
}

// Every other statement through each place gives what the same statement
// gives on a plain variable holding the value: writes, deletions of
// elements, rows and columns, growth by rows and into a third dimension,
// conversions, and errors (which leave the root as it was). The root
// alone, shared with a copy, and with its value read out beside it: the
// copies keep what they had.
TEST(IndexChain, StatementsThroughAPlaceMatchAPlainVariable)
{
    // One statement under test: the starting value and the same code written once for a reference
    // and once for a plain variable.
    struct Statement {
        const char* what;
        Mm value;
        std::function<void(const Mr&)> on_reference;
        std::function<void(Mm&)> on_value;
    };
    const Mm one(1.0), two(2.0), three(3.0), five(5.0), ten(10.0), zero(0.0);
    const Mm matrix = test::counting({3, 4});
    const Mm row = test::row({7, 8, 9, 10});
    const Mm column = test::real(3, 1, {4, 5, 6});
    const Mm mask = matrix > Mm(6.0);
    const Mm cells = test::cell_row({Mm(1.0), test::text("ab"), test::row({1, 2})});
    const Mm bytes = test::bytes(1, 4, {1, 2, 3, 4});
    // The same statement on a reference and on a value, from one generic lambda.
    auto both = [](const char* what, const Mm& value, auto statement) {
        return Statement{what, value, statement, statement};
    };
    const std::vector<Statement> statements = {
        both("x(3) = 5", matrix, [=](const auto& x) { x(three) = five; }),
        both("x(2, 3) = 5", matrix, [=](const auto& x) { x(two, three) = five; }),
        both("x(3) = []", matrix, [=](const auto& x) { x(three) = x_M; }),
        both("x(:, 2) = []", matrix, [=](const auto& x) { x(c_p, two) = x_M; }),
        both("x(1, :) = []", matrix, [=](const auto& x) { x(one, c_p) = x_M; }),
        both("x(end + 1, :) = row", matrix, [=](const auto& x) { x(Mm(4.0), c_p) = row; }),
        both("x(:, end + 1) = column", matrix, [=](const auto& x) { x(c_p, five) = column; }),
        both("x(2, 2, 2) = 5", matrix, [=](const auto& x) { x(two, two, two) = five; }),
        both("x(mask) = 0", matrix, [=](const auto& x) { x(mask) = zero; }),
        both("x(:) = 1", matrix, [=](const auto& x) { x(c_p) = one; }),
        both("x(5, 5) = 1", matrix, [=](const auto& x) { x(five, five) = one; }),
        both("x(3) = 1 + 2i", matrix, [=](const auto& x) { x(three) = test::complex(1, 1, {1}, {2}); }),
        both("x(10) = 1 past a row", row, [=](const auto& x) { x(ten) = one; }),
        both("x(2) = 300 into bytes", bytes, [=](const auto& x) { x(two) = Mm(300.0); }),
        both("x(6) = 'z' into text", test::text("abc"), [=](const auto& x) { x(Mm(6.0)) = test::text("z"); }),
        both("x{2} = 5", cells, [=](const auto& x) { x.br(two) = five; }),
        both("x{5} = 5", cells, [=](const auto& x) { x.br(five) = five; }),
        both("x(2) = []", cells, [=](const auto& x) { x(two) = x_M; }),
        both("x{3}(2) = 5", cells, [=](const auto& x) { x.br(three)(two) = five; }),
        // Errors: the same message, and nothing changes.
        both("x(0) = 1", matrix, [=](const auto& x) { x(zero) = one; }),
        both("x(20) = 1 past a matrix", matrix, [=](const auto& x) { x(Mm(20.0)) = one; }),
        both("x(1:2) = [1 2 3]", matrix, [=](const auto& x) { x(colon(1.0, 2.0)) = test::row({1, 2, 3}); }),
        both("x{1} = 1 on numbers", matrix, [=](const auto& x) { x.br(one) = one; }),
        both("x(2) = struct", matrix, [=](const auto& x) {
            Mm t;
            t.member("a") = one;
            x(two) = t;
        }),
    };
    for (const Statement& st : statements) {
        // The plain variable runs first; its result and error message are the expectations for
        // every place.
        Mm plain = st.value;
        const std::string plain_error = test::error_of([&] { st.on_value(plain); });
        const std::string want = test::fingerprint(plain);
        for (const Place& p : places()) {
            // h = 0 is the root alone, h = 1 a shared copy of the root, h = 2 a copy of the value
            // read out beside it.
            for (int h = 0; h < 3; ++h) {
                SCOPED_TRACE(std::string(p.what) + ": " + st.what + (h == 1 ? ", root shared" : "") +
                             (h == 2 ? ", value read out" : ""));
                Mm root = p.holding(st.value);
                const std::string before = test::fingerprint(root);
                const Mm root_copy = h == 1 ? root : Mm();
                const Mm value_copy = h == 2 ? p.read(root) : Mm();
                const std::string error = test::error_of([&] { p.through(root, st.on_reference); });
                EXPECT_EQ(error, plain_error);
                // A successful statement must give the plain result at the place; a refused one
                // must leave the whole root unchanged.
                if (plain_error.empty()) {
                    EXPECT_EQ(test::fingerprint(p.read(root)), want);
                } else {
                    EXPECT_EQ(test::fingerprint(root), before) << "a refused statement changed the root";
                }
                EXPECT_EQ(mm_access::header_fault(root), nullptr);
                if (h == 1) {
                    EXPECT_EQ(test::fingerprint(root_copy), before) << "the copy of the root changed";
                }
                if (h == 2) {
                    EXPECT_EQ(test::fingerprint(value_copy), test::fingerprint(st.value))
                        << "the value read out changed";
                }
            }
        }
    }
}

// A source that is the target itself, or a container on the way to the
// place written, is stored as it was before the statement: the value never
// comes to hold itself.
TEST(IndexChain, ASourceInsideItsTargetIsStoredAsItWas)
{
    const Mm one(1.0), two(2.0), three(3.0);
    // A 3-element cell whose element 2 is a cell holding another cell at position 1, and whose
    // element 3 is the row [1 2], so sources can be inner containers of the target.
    auto nested_cell = [&] {
        Mm c = cell(one, three);
        c.br(two) = cell(one, two);
        c.br(two).br(one) = cell(one, three);
        c.br(three) = test::row({1, 2});
        return c;
    };
    // A struct with a nested struct a and a row field v, used for sources that are the root or a
    // field on the path.
    auto record = [] {
        Mm s;
        s.member("a").member("z") = Mm(1.0);
        s.member("v") = test::row({1, 2});
        return s;
    };
    struct Case {
        const char* what;
        std::function<Mm()> start;
        std::function<void(Mm&)> statement;
        std::function<Mm(const Mm&)> written;  // the value the statement wrote, read back
        std::function<Mm(const Mm&)> source;   // the source, read from the value before
    };
    const std::vector<Case> cases = {
        {"s.b = s", record, [](Mm& s) { s.member("b") = s; }, [](const Mm& s) { return Mm(s.member("b")); },
         [](const Mm& s) { return s; }},
        {"s.a.b = s", record, [](Mm& s) { s.member("a").member("b") = s; },
         [](const Mm& s) { return Mm(s.member("a").member("b")); }, [](const Mm& s) { return s; }},
        {"s.a.b = s.a", record, [](Mm& s) { s.member("a").member("b") = s.member("a"); },
         [](const Mm& s) { return Mm(s.member("a").member("b")); }, [](const Mm& s) { return Mm(s.member("a")); }},
        {"c{2}{1} = c", nested_cell, [&](Mm& c) { c.br(two).br(one) = c; },
         [&](const Mm& c) { return Mm(c.br(two).br(one)); }, [](const Mm& c) { return c; }},
        {"c{2}{1}{3} = the element c{2} itself", nested_cell, [&](Mm& c) { c.br(two).br(one).br(three) = c.mr(2); },
         [&](const Mm& c) { return Mm(c.br(two).br(one).br(three)); }, [&](const Mm& c) { return Mm(c.br(two)); }},
        {"c{3}(3:4) = the element c{3} itself", nested_cell,
         [&](Mm& c) { c.br(three)(colon(3.0, 4.0)) = c.mr(3); },
         [&](const Mm& c) { return Mm(Mm(c.br(three))(colon(3.0, 4.0))); }, [&](const Mm& c) { return Mm(c.br(three)); }},
        {"s.v(:, end + 1) = s.v", record, [&](Mm& s) { s.member("v")(c_p, colon(3.0, 4.0)) = s.member("v"); },
         [&](const Mm& s) { return Mm(Mm(s.member("v"))(colon(3.0, 4.0))); },
         [&](const Mm& s) { return Mm(s.member("v")); }},
    };
    for (const Case& c : cases) {
        for (bool shared : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (shared ? ", shared" : ""));
            Mm x = c.start();
            // before is built by a separate call, so it is unaffected by the statement and gives
            // the source as it was.
            const Mm before = c.start();
            const Mm copy = shared ? x : Mm();
            c.statement(x);
            // The written value must equal the source as it stood before the statement, not a
            // value that contains itself.
            EXPECT_EQ(test::fingerprint(c.written(x)), test::fingerprint(c.source(before)));
            EXPECT_EQ(mm_access::header_fault(x), nullptr);
            if (shared) {
                EXPECT_EQ(test::fingerprint(copy), test::fingerprint(before)) << "the copy changed";
            }
        }
    }
}

TEST(IndexChain, AFailingChainChangesNoLevel)
{
    Mm p(i_o, "p", 0);
    p.member("s") = make_struct({"a"});
    p.member("n") = test::row({1, 2});
    // The refused element write on the inner struct must leave p.s at one element.
    EXPECT_ERROR(p.member("s")(Mm(2.0)) = make_struct({"z"}),
                 "In the assignment x(...)=y, x and y (structures) must have identical members");
    EXPECT_EQ(Mm(p.member("s")).size(), 1);
    // Neither the non-positive index nor the size mismatch may change p.n, checked below as still
    // [1 2].
    EXPECT_ERROR(p.member("n")(Mm(0.0)) = Mm(1.0), "(temporary)(=0): index is non-positive");
    EXPECT_ERROR(p.member("n")(test::row({1, 2, 3})) = test::row({1, 2}),
                 "(temporary)((temporary))=(temporary): size((temporary)) different than size((temporary))");
    EXPECT_EQ(values(Mm(p.member("n"))), (std::vector<double>{1, 2}));
    // A brace index on a numeric field is refused and leaves the field numeric.
    EXPECT_ERROR(p.member("n").br(Mm(1.0)) = Mm(1.0), "'(temporary)' is not a cell array and can't be {}-indexed");
    EXPECT_EQ(Mm(p.member("n")).gettype(), qv_double);
}

// A class whose "subsasgn" counts its calls and returns a marked value.
int subsasgn_calls = 0;
Mm last_subs;
// The handler for the "store" class: it counts the call, keeps the index record, and returns the
// object with field v set to the value.
Mm counting_subsasgn(Mm object, Mm record, Mm value)
{
    ++subsasgn_calls;
    last_subs = record;
    // The method works on the plain struct, or it would call itself.
    Mm out = object;
    // The class id is cleared around the field write and restored afterwards, so the write is an
    // ordinary struct assignment and not another subsasgn dispatch.
    const int id = out.getclassid();
    out.setclassid(0);
    out.member("v") = value;
    out.setclassid(id);
    return out;
}

TEST(IndexChain, ClassesWithSubsasgnTakeTheAssignment)
{
    // Registered before the object is made, and removed at the end of the test.
    register_class_function("store", "subsasgn", counting_subsasgn);
    Mm object(mclass(make_struct({"v"}), TM("store")), "object");
    subsasgn_calls = 0;
    // An element write on the object goes to the method once, with an index record of type "()";
    // the object keeps its name and class.
    object(Mm(1.0)) = Mm(8.0);
    EXPECT_EQ(subsasgn_calls, 1);
    EXPECT_STREQ(object.getname(), "object");
    EXPECT_EQ(object.getclassid(), mclass(make_struct({"v"}), TM("store")).getclassid());
    EXPECT_EQ(text_of(Mm(last_subs.member("type"))), "()");
    EXPECT_EQ(Mm(object.member("v")).r(), 8) << "the method's result replaced the target";

    // Through a chain: an object held in a field takes the write of its
    // element, and an object on the way takes the write of its field.
    Mm holder;
    holder.member("o") = object;
    // The object held in field o takes the element write through its own method; the object it was
    // copied from keeps v = 8.
    holder.member("o")(Mm(1.0)) = Mm(9.0);
    EXPECT_EQ(subsasgn_calls, 2);
    EXPECT_EQ(text_of(Mm(last_subs.member("type"))), "()");
    EXPECT_EQ(Mm(holder.member("o").member("v")).r(), 9);
    EXPECT_EQ(Mm(object.member("v")).r(), 8) << "the object the field was copied from keeps its value";
    // Here the object is on the path: the write to its field v goes to the method with a record of
    // type ".", and v is expected to end as [8 5].
    object.member("v")(Mm(2.0)) = Mm(5.0);
    EXPECT_EQ(subsasgn_calls, 3);
    EXPECT_EQ(text_of(Mm(last_subs.member("type"))), ".");
    unregister_class_function("store", "subsasgn");
    EXPECT_EQ(values(Mm(object.member("v"))), (std::vector<double>{8, 5}));
    // Resets the global record so it holds no value from this test.
    last_subs = Mm();
}

} // namespace
