// String functions: blanks, trimming, searching, character classes, case,
// joining, justification, comparison, replacement and tokens, and the
// char-matrix builders str2mat, str2mat_pair and mchar.
#include "io/string_functions.hpp"
#include "test_support.hpp"

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using test::cell_of;
using test::cell_row;

using test::extents;
using test::values;

// Builds a rows-by-cols real matrix from values given in column-major order and marks it as text,
// so a case can state exact codes, 0 among them, and a shape such as 2-by-3 or a column.
Mm codes(int rows, int cols, std::initializer_list<double> v)
{
    Mm x = test::real(rows, cols, v);
    x.setstr(1);
    return x;
}



// A char matrix from its rows, all of one width.
Mm char_rows(std::vector<std::string> rows)
{
    // The width comes from the first row, so the list must not be empty and each row must be at
    // least that long, since the loop reads rows[i][j] for every j below it.
    const int r = static_cast<int>(rows.size()), c = static_cast<int>(rows[0].size());
    Mm x(0, 0, 0, r, c, qv_double);
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j)
            x.addr()[i + r * j] = static_cast<unsigned char>(rows[i][j]);
    x.setstr(1);
    return x;
}

// The codes of a value as characters, column-major.
std::string chars(const Mm& x)
{
    std::string out;
    // Byte values go through mdouble first, so byte and double results can be read the same way;
    // each code then becomes one char of the returned string.
    for (double v : values(x.gettype() == qv_uint8 ? mdouble(x) : x))
        out += static_cast<char>(v);
    return out;
}

// Lists the strings of a cell, column-major, as "a|b|c".
std::string cell_strings(const Mm& c)
{
    std::string out;
    // Cells are walked by 1-based linear index, so a 2-by-1 cell {"a"; "b "} gives "a|b ". A
    // separator goes before every element but the first, and an empty cell gives "".
    for (int k = 1; k <= c.size(); ++k)
        out += (k > 1 ? "|" : "") + chars(c.mr(k));
    return out;
}

// Each case names what it checks, its argument, the expected extents and the expected codes in
// column-major order. In "a matrix keeps its rows", codes(2, 3, ...) holds the rows "ab " and "cd
// ". The third column is blank in both rows and goes, leaving a 2-by-2 stored as a, c, b, d. The
// zero cases show that trailing blanks are found before codes 0 go: a, blank, 0 keeps its blank.
TEST(StringFunctions, Deblank)
{
    struct Case {
        const char* what;
        Mm x;
        std::vector<int> dims;
        std::vector<double> codes;
    };
    const std::vector<Case> cases = {
        {"trailing blanks", TM("ab  "), {1, 2}, {97, 98}},
        {"leading and inner blanks stay", TM(" a b"), {1, 4}, {32, 97, 32, 98}},
        {"code 0 removed anywhere", codes(1, 4, {97, 0, 98, 0}), {1, 2}, {97, 98}},
        {"blank before a trailing 0 stays", codes(1, 3, {97, 32, 0}), {1, 2}, {97, 32}},
        {"all blanks", TM("   "), {0, 0}, {}},
        {"a matrix keeps its rows", codes(2, 3, {97, 99, 98, 100, 32, 32}), {2, 2}, {97, 99, 98, 100}},
        {"a matrix without blanks or zeros stays", codes(2, 2, {97, 99, 98, 100}), {2, 2}, {97, 99, 98, 100}},
        {"a column stays a column", codes(3, 1, {97, 98, 32}), {2, 1}, {97, 98}},
        {"empty", TM(""), {0, 0}, {}},
    };
    for (const auto& c : cases) {
        // Labels any failure inside the loop with the case's name, so one failing row of the table
        // can be told from the others.
        SCOPED_TRACE(c.what);
        const Mm d = deblank(c.x);
        EXPECT_EQ(extents(d), c.dims);
        EXPECT_EQ(values(d), c.codes);
        EXPECT_TRUE(d.isstr());
    }
    // The trailing 32 is removed even though the argument is not text, and the result keeps the
    // argument's lack of a text mark.
    const Mm numbers = deblank(test::row({1, 32}));
    EXPECT_FALSE(numbers.isstr()) << "the text mark is the argument's";
    EXPECT_EQ(values(numbers), (std::vector<double>{1}));

    // Bytes a, blank, 0, blank lose the trailing blank and then the 0, leaving a and the inner
    // blank. The result stays uint8 with 2 elements, the second still 32.
    const Mm bytes = deblank(test::bytes(1, 4, {97, 32, 0, 32}));
    ASSERT_EQ(bytes.gettype(), qv_uint8);
    ASSERT_EQ(bytes.size(), 2);
    EXPECT_EQ(bytes.getpr((unsigned char*)nullptr)[1], 32);

    // A 2-by-1 cell is deblanked element by element. The shape stays 2-by-1, "x " becomes "x", and
    // "yz" needs nothing removed.
    Mm c(0, 0, 0, 2, 1, qv_cell);
    c.mr(1) = TM("x ");
    c.mr(2) = TM("yz");
    const Mm dc = deblank(c);
    ASSERT_EQ(dc.gettype(), qv_cell);
    EXPECT_EQ(extents(dc), (std::vector<int>{2, 1}));
    EXPECT_EQ(values(dc.mr(1)), (std::vector<double>{120}));
    // Comparing addresses rather than values checks that the untouched element's storage is
    // reused, not copied.
    EXPECT_EQ(dc.mr(2).addr(), c.mr(2).addr()) << "an element with nothing to remove is shared";
}

// str2mat takes its arguments as one cell and stacks one row per argument, padding with blanks
// (32) to the widest. For "a" and "bcd" the rows are "a  " and "bcd", stored column-major as 97,
// 98, 32, 99, 32, 100. Unlike strvcat, an empty argument gives an all-blank row. A cell argument
// adds one row per element, and numbers become text. The last two cases check that mchar gives the
// same rows and marks for a cell and for a number.
TEST(StringFunctions, Str2matStacksPaddedRows)
{
    struct Case {
        const char* what;
        Mm result;
        std::vector<int> dims;
        std::vector<double> codes;
    };
    const std::vector<Case> cases = {
        {"two rows", str2mat(cell_row({TM("a"), TM("bcd")})), {2, 3}, {97, 98, 32, 99, 32, 100}},
        {"wider first", str2mat(cell_row({TM("ab"), TM("c")})), {2, 2}, {97, 99, 98, 32}},
        {"an empty argument is a blank row", str2mat(cell_row({TM("ab"), TM(""), TM("c")})), {3, 2},
         {97, 32, 99, 98, 32, 32}},
        {"one number is text", str2mat(cell_row({test::row({72, 105})})), {1, 2}, {72, 105}},
        {"a value that is not a cell", str2mat(Mm(65.0)), {1, 1}, {65}},
        {"one cell argument", str2mat(cell_row({cell_row({TM("x"), TM("yz")})})), {2, 2}, {120, 121, 32, 122}},
        {"numbers stacked", str2mat(cell_row({Mm(65.0), test::row({66, 67})})), {2, 2}, {65, 66, 32, 67}},
        {"mchar of a cell", mchar(cell_row({TM("ab"), TM("c")})), {2, 2}, {97, 99, 98, 32}},
        {"mchar of a number", mchar(test::row({104, 105})), {1, 2}, {104, 105}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(extents(c.result), c.dims);
        EXPECT_EQ(values(c.result), c.codes);
        EXPECT_TRUE(c.result.isstr());
    }
    // With x_M as the second operand, a second row of blanks sits under 1, 2, 3, so the 2-by-3
    // result stores 1, 32, 2, 32, 3, 32.
    const Mm pair = str2mat_pair(test::row({1, 2, 3}), x_M);
    EXPECT_EQ(extents(pair), (std::vector<int>{2, 3}));
    EXPECT_EQ(values(pair), (std::vector<double>{1, 32, 2, 32, 3, 32}));
    EXPECT_FALSE(pair.isstr()) << "the pair follows the operands' marks";
}

// Every result must be text made only of code 32. The cases fix the count rules: one count is a
// 1-by-n row and is rounded (2.5 gives 3 columns). The first two entries of a row are rows and
// columns, and any later ones are ignored. A zero, negative or NaN count, or none at all, gives
// 0-by-0.
TEST(StringFunctions, Blanks)
{
    struct Case {
        const char* what;
        Mm result;
        std::vector<int> dims;
    };
    const std::vector<Case> cases = {
        {"three", blanks(Mm(3.0)), {1, 3}},
        {"a count is rounded", blanks(Mm(2.5)), {1, 3}},
        {"two counts", blanks(test::row({2, 3})), {2, 3}},
        {"counts past the second are ignored", blanks(test::row({2, 1, 5})), {2, 1}},
        {"rows and columns", blanks(Mm(2.0), Mm(4.0)), {2, 4}},
        {"zero", blanks(Mm(0.0)), {0, 0}},
        {"negative", blanks(Mm(-2.0)), {0, 0}},
        {"NaN", blanks(Mm(NAN)), {0, 0}},
        {"no count", blanks(Mm()), {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(extents(c.result), c.dims);
        EXPECT_TRUE(c.result.isstr());
        for (double v : values(c.result))
            EXPECT_EQ(v, 32);
    }
    // A cell is refused, and the message names the argument as a temporary matrix.
    EXPECT_ERROR(blanks(cell_row({Mm(1.0)})), "blanks: numeric data expected, but matrix (temporary) is not");
}

// Leading columns go only when blank in every row; then any code 0 goes. In "then code 0 goes",
// the rows are " ab" and a blank, 0, c. The first column is blank in both and goes, leaving
// columns (a, 0) and (b, c). Dropping the 0 leaves the codes a, b, c, which can no longer fill a
// matrix and come back as the row "abc".
TEST(StringFunctions, DeblankLeading)
{
    struct Case {
        const char* what;
        Mm x;
        std::vector<int> dims;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"leading blanks of a row", TM("  ab "), {1, 3}, "ab "},
        {"nothing to remove", TM("ab"), {1, 2}, "ab"},
        {"columns blank in every row", char_rows({"  a", "  b"}), {2, 1}, "ab"},
        {"a column blank in one row only stays", char_rows({"  a", " b "}), {2, 2}, " ba "},
        {"then code 0 goes: a matrix becomes a row", codes(2, 3, {32, 32, 97, 0, 98, 99}), {1, 3}, "abc"},
        {"all blank", TM("   "), {0, 0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Mm d = deblank_leading(c.x);
        EXPECT_EQ(extents(d), c.dims);
        EXPECT_EQ(chars(d), c.text);
        EXPECT_TRUE(d.isstr());
    }
    // A numeric argument whose first element is 32 still gives a result without the text mark.
    EXPECT_FALSE(deblank_leading(test::row({32, 1})).isstr());
    // In a cell each element loses only its own leading blanks, so "  b " keeps its trailing
    // blank, and the 2-by-1 shape stays.
    const Mm cells = deblank_leading(cell_of(2, 1, {TM(" a"), TM("  b ")}));
    EXPECT_EQ(extents(cells), (std::vector<int>{2, 1}));
    EXPECT_EQ(cell_strings(cells), "a|b ");
}

// Each case gives two arguments and the expected 1-based start positions. The shorter argument is
// taken as the pattern whichever side it is on; with equal lengths the second one is. Occurrences
// may overlap: "aa" in "aaa" starts at 1 and 2. NaN never equals NaN. Complex values match only
// when imaginary parts match too: 1+2i is found at 2 and 3 in 1, 1+2i, 1+2i.
TEST(StringFunctions, Findstr)
{
    struct Case {
        const char* what;
        Mm a, b;
        std::vector<double> starts;
    };
    const std::vector<Case> cases = {
        {"overlapping occurrences", TM("aaa"), TM("aa"), {1, 2}},
        {"pattern second", TM("abcabc"), TM("bc"), {2, 5}},
        {"pattern first: the shorter is the pattern", TM("bc"), TM("abcabc"), {2, 5}},
        {"equal lengths: b is the pattern", TM("ab"), TM("ab"), {1}},
        {"no occurrence", TM("abc"), TM("x"), {}},
        {"empty pattern", TM("abc"), TM(""), {}},
        {"numbers", test::row({1, 2, 1, 2, 1}), test::row({1, 2, 1}), {1, 3}},
        {"NaN matches nothing", test::row({NAN, 1, NAN}), test::row({NAN}), {}},
        {"imaginary parts count", test::complex(1, 3, {1, 1, 1}, {0, 2, 2}), test::complex(1, 1, {1}, {2}), {2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Mm f = findstr(c.a, c.b);
        EXPECT_EQ(values(f), c.starts);
        // No match gives a 0-by-0 result, while any match comes back as a single row.
        if (c.starts.empty()) {
            EXPECT_EQ(extents(f), (std::vector<int>{0, 0}));
        } else {
            EXPECT_EQ(f.rows(), 1);
        }
    }
    // findstr needs two inputs; a single one is refused with this message.
    EXPECT_ERROR(findstr(TM("a")), "findstr does not accept 1 input");
    EXPECT_ERROR(findstr(cell_row({TM("a")}), TM("a")), "findstr: numeric data expected, but matrix (temporary) is not");
}

TEST(StringFunctions, FindstrAgreesWithADirectScan)
{
    // Small alphabets give the self-overlapping patterns that a search with
    // a skip table gets wrong.
    std::mt19937 gen(5);
    for (int round = 0; round < 200; ++round) {
        // round % 3 + 1 cycles the largest letter offset through 1, 2 and 3, so alphabets of two,
        // three and four letters take turns. The fixed seed 5 makes every run draw the same 200
        // texts.
        std::uniform_int_distribution<int> letter(0, round % 3 + 1);
        std::uniform_int_distribution<int> length(1, 7);
        // Each round searches a 40-letter text for a pattern of 1 to 7 letters.
        std::vector<double> text(40), pattern(length(gen));
        for (auto& v : text)
            v = 'a' + letter(gen);
        for (auto& v : pattern)
            v = 'a' + letter(gen);
        std::vector<double> expected;
        // The direct scan tries every start where the whole pattern fits and records matches
        // 1-based, overlapping ones included.
        for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i)
            if (std::equal(pattern.begin(), pattern.end(), text.begin() + i))
                expected.push_back(i + 1.0);
        // Text and pattern are plain doubles, not marked as text, so the check also covers findstr
        // on numbers.
        Mm t(0, 0, 0, 1, 40, qv_double), p(0, 0, 0, 1, static_cast<int>(pattern.size()), qv_double);
        std::copy(text.begin(), text.end(), t.addr());
        std::copy(pattern.begin(), pattern.end(), p.addr());
        // ASSERT stops at the first round that disagrees, and the streamed round number tells
        // which draw to replay.
        ASSERT_EQ(values(findstr(t, p)), expected) << round;
    }
}

// Every class test must give a logical result with one 0 or 1 per code. The letter cases pair each
// letter range with its neighbours @, [, ` and {, which must all give 0.
TEST(StringFunctions, CharacterClasses)
{
    struct Case {
        const char* what;
        Mm result;
        std::vector<double> expected;
    };
    // Appends code 9, a tab, to "a b", giving the codes a, blank, b, tab, so blank and tab both
    // count as space.
    const Mm tab_text = horzcat(TM("a b"), Mm(9.0));
    const std::vector<Case> cases = {
        {"isspace", isspace(tab_text), {0, 1, 0, 1}},
        {"isspace of codes 10 to 13 and 14", isspace(test::row({10, 13, 14, 8})), {1, 1, 0, 0}},
        {"isletter", isletter(TM("a1Z@[`{")), {1, 0, 1, 0, 0, 0, 0}},
        {"islower", islower(TM("aZ`{z")), {1, 0, 0, 0, 1}},
        {"isupper", isupper(TM("AZa@[")), {1, 1, 0, 0, 0}},
        {"bytes", isletter(test::bytes(1, 2, {65, 49})), {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.result.islogical());
        EXPECT_EQ(values(c.result), c.expected);
    }
    // A 2-by-2 char matrix gives a 2-by-2 result, so the class tests keep the argument's shape.
    EXPECT_EQ(extents(isupper(char_rows({"aB", "Cd"}))), (std::vector<int>{2, 2}));
    EXPECT_ERROR(isspace(cell_row({TM(" ")})), "isspace: numeric data expected, but matrix (temporary) is not");
}

// Only letters change case: '-', '1' and '{' (just after 'z') stay as they are. The argument is
// left as it was.
TEST(StringFunctions, CaseConversion)
{
    const Mm word = TM("ABC-1");
    const Mm low = lower(word);
    EXPECT_EQ(chars(low), "abc-1");
    EXPECT_TRUE(low.isstr());
    EXPECT_EQ(chars(word), "ABC-1") << "the argument is not changed";
    EXPECT_EQ(chars(upper(TM("abc-z{"))), "ABC-Z{");

    // A 2-by-1 cell is converted element by element, keeping its shape and type.
    const Mm cells = upper(cell_of(2, 1, {TM("ab"), TM("c")}));
    ASSERT_EQ(cells.gettype(), qv_cell);
    EXPECT_EQ(extents(cells), (std::vector<int>{2, 1}));
    EXPECT_EQ(cell_strings(cells), "AB|C");

    // Byte 65 becomes 97 and byte 200 stays, and the result is still uint8.
    const Mm bytes = lower(test::bytes(1, 2, {65, 200}));
    ASSERT_EQ(bytes.gettype(), qv_uint8);
    EXPECT_EQ(values(mdouble(bytes)), (std::vector<double>{97, 200}));
    // A numeric row is still converted (97 becomes 65) but gains no text mark.
    const Mm numbers = upper(test::row({97, 1}));
    EXPECT_FALSE(numbers.isstr()) << "the text mark stays as it was";
    EXPECT_EQ(values(numbers), (std::vector<double>{65, 1}));
}

TEST(StringFunctions, Setstr)
{
    // setstr returns a marked result, "Hi" from codes 72 and 105, and leaves its argument
    // unmarked.
    const Mm numbers = test::row({72, 105});
    const Mm t = setstr(numbers);
    EXPECT_TRUE(t.isstr());
    EXPECT_EQ(chars(t), "Hi");
    EXPECT_FALSE(numbers.isstr());
    // A cell is refused with the usual message for non-numeric data.
    EXPECT_ERROR(setstr(cell_row({TM("a")})), "setstr: numeric data expected, but matrix (temporary) is not");
}

// Each case lists the expected rows. The row count is asserted first, so equal column-major codes
// also mean equal width. Unlike str2mat, empty arguments are skipped rather than turned into blank
// rows, and a cell argument adds each element as a row.
TEST(StringFunctions, Strvcat)
{
    struct Case {
        const char* what;
        Mm result;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"narrower padded", strvcat(TM("a"), TM("bcd")), {"a  ", "bcd"}},
        {"empty arguments skipped", strvcat(cell_row({TM("a"), TM(""), TM("b")})), {"a", "b"}},
        {"an empty first argument", strvcat(TM(""), TM("xy")), {"xy"}},
        {"matrices stack", strvcat(char_rows({"ab", "cd"}), TM("efg")), {"ab ", "cd ", "efg"}},
        {"a cell adds its elements", strvcat(cell_row({cell_row({TM("a"), TM("bb")}), TM("c")})), {"a ", "bb", "c "}},
        {"one argument", strvcat(TM("xyz")), {"xyz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.result.rows(), static_cast<int>(c.rows.size()));
        EXPECT_TRUE(c.result.isstr());
        EXPECT_EQ(chars(c.result), chars(char_rows(c.rows)));
    }
    // When every argument is empty, no rows are left and the result is empty.
    EXPECT_TRUE(isempty(strvcat(cell_row({TM(""), TM("")}))));
}

// Each matrix case lists the expected rows. Trailing blanks of each argument are removed before
// joining, while leading blanks stay. In "row by row, padded" the rows "a " and "bb" lose trailing
// blanks to "a" and "bb", get x and y appended, and "ax" is padded back to the width of "bby". A
// one-row argument is joined to every row of a matrix argument.
TEST(StringFunctions, Strcat)
{
    struct Case {
        const char* what;
        Mm result;
        std::vector<std::string> rows;
    };
    const std::vector<Case> matrices = {
        {"trailing blanks removed", strcat(cell_row({TM("a "), TM("b ")})), {"ab"}},
        {"leading blanks stay", strcat(cell_row({TM(" a"), TM(" b")})), {" a b"}},
        {"rows joined with one string", strcat(cell_row({char_rows({"a", "b"}), TM("c")})), {"ac", "bc"}},
        {"row by row, padded", strcat(cell_row({char_rows({"a ", "bb"}), char_rows({"x", "y"})})), {"ax ", "bby"}},
        {"three arguments", strcat(cell_row({TM("a"), TM("b "), TM("c")})), {"abc"}},
        {"an empty argument", strcat(cell_row({TM(""), TM("x ")})), {"x"}},
    };
    for (const auto& c : matrices) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.result.rows(), static_cast<int>(c.rows.size()));
        EXPECT_TRUE(c.result.isstr());
        EXPECT_EQ(chars(c.result), chars(char_rows(c.rows)));
    }

    struct CellCase {
        const char* what;
        Mm result;
        std::vector<int> dims;
        std::string strings;
    };
    // Once any argument is a cell, the result is a cell of that cell's shape, joined element by
    // element. A text, or each row of a char matrix, pairs with the matching element, so rows p
    // and q with cells 1 and 2 give "p1" and "q2".
    const std::vector<CellCase> cells = {
        {"a cell and a string", strcat(cell_row({cell_row({TM("a ")}), TM("b")})), {1, 1}, "ab"},
        {"a row cell gives a row", strcat(cell_row({cell_row({TM("a"), TM("b")}), TM("x")})), {1, 2}, "ax|bx"},
        {"a column cell gives a column", strcat(cell_row({cell_of(2, 1, {TM("a"), TM("b")}), TM("x")})), {2, 1},
         "ax|bx"},
        {"a string and a cell", strcat(cell_row({TM("x "), cell_row({TM("a"), TM("b")})})), {1, 2}, "xa|xb"},
        {"rows of a matrix and a cell", strcat(cell_row({char_rows({"p", "q"}), cell_of(2, 1, {TM("1"), TM("2")})})),
         {2, 1}, "p1|q2"},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.result.gettype(), qv_cell);
        EXPECT_EQ(extents(c.result), c.dims);
        EXPECT_EQ(cell_strings(c.result), c.strings);
    }

    const Mm one = TM("x ");
    // The address check shows that a single argument, whether given alone or inside a one-element
    // cell, comes back as the same storage, trailing blank included.
    EXPECT_EQ(strcat(cell_row({one})).addr(), one.addr()) << "one argument is returned unchanged";
    EXPECT_EQ(strcat(one).addr(), one.addr());
    // An empty cell of arguments gives an empty result.
    EXPECT_TRUE(isempty(strcat(Mm(0, 0, 0, 0, 0, qv_cell))));
    // Arguments must have the same number of strings: a 3-row matrix against a 2-row one, or cells
    // of 2 and 3 elements, are refused.
    EXPECT_ERROR(strcat(cell_row({char_rows({"a", "b", "c"}), char_rows({"x", "y"})})),
                 "strcat: lists of 3 and 2 strings do not match");
    EXPECT_ERROR(strcat(cell_row({cell_row({TM("a"), TM("b")}), cell_row({TM("x"), TM("y"), TM("z")})})),
                 "strcat: lists of 2 and 3 strings do not match");
}

// The mode is read from its first letter in either case, so "c" is centre and "RIGHT" is right;
// the default and any other letter give right. Centring "abc" in 10 columns leaves 7 blanks, and
// 3.5 rounds to 4 on the left and 3 on the right. In "codes 0 go" the 0 is dropped, yet the width
// stays 4, so "ab" is padded with two blanks on the left.
TEST(StringFunctions, Strjust)
{
    struct Case {
        const char* what;
        Mm result;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"right by default", strjust(TM("a  ")), {"  a"}},
        {"left", strjust(TM(" a "), TM("left")), {"a  "}},
        {"centre", strjust(TM("ab    "), TM("center")), {"  ab  "}},
        {"centre rounds half away from zero", strjust(TM("abc       "), TM("c")), {"    abc   "}},
        {"upper-case mode", strjust(TM("a  "), TM("RIGHT")), {"  a"}},
        {"an unknown letter is right", strjust(TM("a "), TM("x")), {" a"}},
        {"each row on its own", strjust(char_rows({"a  ", " bc", "   "}), TM("right")), {"  a", " bc", "   "}},
        {"inner blanks stay", strjust(TM(" a b  "), TM("left")), {"a b   "}},
        {"codes 0 go", strjust(codes(1, 4, {97, 0, 98, 32}), TM("right")), {"  ab"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Extents are compared as well as codes, so a row may not come back as a column of the
        // same codes.
        EXPECT_EQ(extents(c.result), extents(char_rows(c.rows)));
        EXPECT_EQ(chars(c.result), chars(char_rows(c.rows)));
        EXPECT_TRUE(c.result.isstr());
    }
}

TEST(StringFunctions, Strmatch)
{
    // The list holds "abc", "xab" and "ab " as rows of one char matrix. Each case expects the
    // 1-based numbers of the matching rows.
    const Mm list = char_rows({"abc", "xab", "ab "});
    struct Case {
        const char* what;
        Mm result;
        std::vector<double> rows;
    };
    // Without the exact flag, a row matches when it begins with s; with it, the row must equal s
    // apart from trailing blanks, so only the third row matches "ab". The flag may be the text
    // "exact" or a nonzero number. A list may also be a cell, while a numeric or empty s matches
    // nothing.
    const std::vector<Case> cases = {
        {"rows that begin with s", strmatch(TM("ab"), list), {1, 3}},
        {"exact", strmatch(TM("ab"), list, TM("exact")), {3}},
        {"exact given as a number", strmatch(TM("ab"), list, Mm(1.0)), {3}},
        {"zero is not exact", strmatch(TM("ab"), list, Mm(0.0)), {1, 3}},
        {"trailing blanks of s are ignored", strmatch(TM("ab  "), list, TM("exact")), {3}},
        {"a cell list", strmatch(TM("ab"), cell_row({TM("abc"), TM("b"), TM("ab")})), {1, 3}},
        {"no match", strmatch(TM("q"), list), {}},
        {"numbers are not text", strmatch(test::row({97, 98}), list), {}},
        {"an empty s matches nothing", strmatch(TM(""), list), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(values(c.result), c.rows);
        // Matches come back as a column of row numbers.
        if (!c.rows.empty()) {
            EXPECT_EQ(c.result.cols(), 1);
        }
    }
    EXPECT_ERROR(strmatch(TM("a")), "strmatch does not accept 1 input");
}

TEST(StringFunctions, Comparisons)
{
    // Each call is wrapped in a std::function so it runs inside the case's trace. The logical
    // field records whether the result must carry the logical mark.
    struct Case {
        const char* what;
        std::function<Mm()> call;
        std::vector<double> expected;
        bool logical;
    };
    const Mm a = TM("abc");
    const Mm column = transpose(TM("abc"));
    // Texts compare as logical 1 only when shape and every code agree. If either side is empty or
    // numeric, the result is a plain 0 or 1 without the logical mark, and two numbers give 0. For
    // strncmp, n is truncated (2.9 gives 2), and an n beyond the shorter text gives 0. An n of 0
    // or less gives a plain 0, and without n it compares like strcmp. strcmpi folds only letters,
    // so '[' and '{' differ. Cells compare element by element: a one-element cell is expanded, and
    // non-text elements give 0.
    const std::vector<Case> cases = {
        {"equal texts", [&] { return strcmp(a, TM("abc")); }, {1}, true},
        {"different texts", [&] { return strcmp(a, TM("abd")); }, {0}, true},
        {"different lengths", [&] { return strcmp(TM("ab"), a); }, {0}, true},
        {"different shapes", [&] { return strcmp(a, column); }, {0}, true},
        {"two empty texts", [] { return strcmp(TM(""), TM("")); }, {1}, false},
        {"one empty text", [] { return strcmp(TM("a"), TM("")); }, {0}, false},
        {"a number", [] { return strcmp(TM("a"), Mm(97.0)); }, {0}, false},
        {"two numbers", [] { return strcmp(Mm(5.0), Mm(5.0)); }, {0}, false},
        {"strncmp of the first two", [] { return strncmp(TM("abcd"), TM("abxy"), Mm(2.0)); }, {1}, true},
        {"strncmp: n cuts the longer only", [] { return strncmp(TM("ab"), TM("abc"), Mm(2.0)); }, {1}, true},
        {"strncmp: n beyond the shorter", [] { return strncmp(TM("ab"), TM("abc"), Mm(3.0)); }, {0}, true},
        {"strncmp: n is truncated", [] { return strncmp(TM("abc"), TM("abx"), Mm(2.9)); }, {1}, true},
        {"strncmp: n = 0", [] { return strncmp(TM("a"), TM("a"), Mm(0.0)); }, {0}, false},
        {"strncmp: negative n", [] { return strncmp(TM("a"), TM("a"), Mm(-1.0)); }, {0}, false},
        {"strncmp without n", [] { return strncmp(TM("ab"), TM("abc")); }, {0}, true},
        {"strcmpi", [] { return strcmpi(TM("ABC"), TM("abc")); }, {1}, true},
        {"strcmpi: only letters fold", [] { return strcmpi(TM("[a"), TM("{A")); }, {0}, true},
        {"strncmpi", [] { return strncmpi(TM("ABx"), TM("aby"), Mm(2.0)); }, {1}, true},
        {"strncmpi without n", [] { return strncmpi(TM("Ab"), TM("aB")); }, {1}, true},
        {"a cell against a text", [] { return strcmp(cell_row({TM("a"), TM("b")}), TM("a")); }, {1, 0}, true},
        {"a text against a column cell", [] { return strcmp(TM("b"), cell_of(2, 1, {TM("a"), TM("b")})); }, {0, 1},
         true},
        {"two cells", [] { return strcmp(cell_row({TM("a"), TM("b")}), cell_row({TM("a"), TM("c")})); }, {1, 0},
         true},
        {"a one-element cell expands",
         [] { return strcmp(cell_row({TM("a")}), cell_row({TM("a"), TM("b"), TM("a")})); }, {1, 0, 1}, true},
        {"cell elements that are not text", [] { return strcmp(cell_row({Mm(1.0), TM("")}), cell_row({Mm(1.0), TM("")})); },
         {0, 1}, true},
        {"strncmp of cells", [] { return strncmp(cell_row({TM("abc"), TM("xbc")}), TM("abd"), Mm(2.0)); }, {1, 0}, true},
        {"strcmpi of cells", [] { return strcmpi(cell_row({TM("AB"), TM("x")}), TM("ab")); }, {1, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Mm r = c.call();
        EXPECT_EQ(values(r), c.expected);
        EXPECT_EQ(r.islogical() != 0, c.logical);
    }
    // The comparison result takes the cell's shape, here 2-by-1.
    EXPECT_EQ(extents(strcmp(TM("b"), cell_of(2, 1, {TM("a"), TM("b")}))), (std::vector<int>{2, 1}));

    // Cells of different sizes are refused. The message names strcmp even when strncmpi is the one
    // called.
    EXPECT_ERROR(strcmp(cell_row({TM("a"), TM("b")}), cell_row({TM("a"), TM("b"), TM("c")})),
                 "strcmp: sizes of cell array do not match");
    EXPECT_ERROR(strncmpi(cell_of(2, 1, {TM("a"), TM("b")}), cell_row({TM("a"), TM("b")}), Mm(1.0)),
                 "strcmp: sizes of cell array do not match");
    // An empty n is refused rather than read as a count.
    EXPECT_ERROR(strncmp(TM("a"), TM("a"), Mm()), "strncmp: n argument may not be empty");
    struct Rejected {
        std::function<Mm()> call;
        const char* message;
    };
    const std::vector<Rejected> rejected = {
        {[] { return strcmp(TM("a")); }, "strcmp does not accept 1 input"},
        {[] { return strcmpi(TM("a")); }, "strcmpi does not accept 1 input"},
        {[] { return strncmp(TM("a")); }, "strncmp does not accept 1 input"},
        {[] { return strncmpi(TM("a")); }, "strncmpi does not accept 1 input"},
    };
    for (const auto& c : rejected) {
        SCOPED_TRACE(c.message);
        EXPECT_ERROR(c.call(), c.message);
    }
    // With a hook that returns, the one-input forms give 0.
    qv_text_handler previous = qv_set_error_handler([](const char*) {});
    const Mm zero = strncmpi(TM("a"));
    const Mm rep = strrep(TM("a"), TM("b"));
    qv_set_error_handler(previous);
    EXPECT_EQ(values(zero), (std::vector<double>{0}));
    EXPECT_EQ(values(rep), (std::vector<double>{0}));
}

TEST(StringFunctions, TheSharedTextTestFollowsStrcmp)
{
    // The pairs cover equal and unequal texts, two empty texts, a number, a transposed text and an
    // unmarked complex value. For each, text_equals must be true exactly when strcmp gives a
    // nonzero value.
    const std::vector<std::pair<Mm, Mm>> pairs = {
        {TM("abc"), TM("abc")},         {TM("abc"), TM("abd")},         {TM(""), TM("")},
        {TM("a"), TM("")},              {TM("a"), Mm(97.0)},            {TM("abc"), transpose(TM("abc"))},
        {test::complex(1, 1, {97}, {1}), TM("a")},
    };
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(text_equals(pairs[k].first, pairs[k].second), strcmp(pairs[k].first, pairs[k].second).r() != 0);
    }
    // Even when marked as text, the complex 97+1i does not equal "a", because the imaginary part
    // counts.
    Mm complex_text = test::complex(1, 1, {97}, {1});
    complex_text.setstr(1);
    EXPECT_FALSE(text_equals(complex_text, TM("a"))) << "imaginary parts count";
    EXPECT_FALSE(text_equals(cell_row({TM("a")}), TM("a")));
    // isa compares the whole class name, so the prefix "doubl" does not match.
    EXPECT_TRUE(isa(Mm(1.0), TM("double")));
    EXPECT_FALSE(isa(Mm(1.0), TM("doubl")));
}

TEST(StringFunctions, Strrep)
{
    struct Case {
        const char* what;
        Mm result;
        std::string text;
    };
    // Each case gives the text expected after replacing. When s is shorter than from, or from is
    // empty, s comes back unchanged. For "aaa" with from "aa", the occurrences start at 1 and 2.
    // The last one turns the text into "aX", then the first makes it "X" + "" = "X".
    const std::vector<Case> cases = {
        {"every occurrence", strrep(TM("abcabc"), TM("bc"), TM("X")), "aXaX"},
        {"s shorter than from", strrep(TM("ab"), TM("abc"), TM("X")), "ab"},
        {"longer replacement", strrep(TM("abc"), TM("b"), TM("XYZ")), "aXYZc"},
        {"deletion", strrep(TM("abcb"), TM("b"), TM("")), "ac"},
        {"no occurrence", strrep(TM("abc"), TM("x"), TM("y")), "abc"},
        {"empty from", strrep(TM("abc"), TM(""), TM("y")), "abc"},
        // Occurrences are found once and replaced from the last, each on the
        // text as it is then: 'aaaa' -> 'aab' -> 'ab' -> 'b'.
        {"overlapping occurrences", strrep(TM("aaaa"), TM("aa"), TM("b")), "b"},
        {"overlapping, three", strrep(TM("aaa"), TM("aa"), TM("X")), "X"},
        {"the whole text", strrep(TM("ab"), TM("ab"), TM("xyz")), "xyz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chars(c.result), c.text);
        EXPECT_TRUE(c.result.isstr());
    }
    // Each element of a 2-by-1 cell is replaced on its own, and "abc " keeps its trailing blank,
    // so strrep does not deblank.
    const Mm cells = strrep(cell_of(2, 1, {TM("abc "), TM("xbc")}), TM("bc"), TM("X"));
    ASSERT_EQ(cells.gettype(), qv_cell);
    EXPECT_EQ(extents(cells), (std::vector<int>{2, 1}));
    EXPECT_EQ(cell_strings(cells), "aX |xX") << "each string on its own";

    // Linear in the text: a long run of overlapping occurrences.
    std::string longer(200000, 'a');
    // 200000 occurrences of "a" each become "bb", doubling the length. With "aa", the 199999
    // overlapping occurrences collapse to one "b" by the rule shown above.
    EXPECT_EQ(chars(strrep(TM(longer.c_str()), TM("a"), TM("bb"))), std::string(400000, 'b'));
    EXPECT_EQ(chars(strrep(TM(longer.c_str()), TM("aa"), TM("b"))), "b");
    // A result no value can hold is refused before it is built.
    const std::string wide(20000, 'x');
    // 200000 occurrences times a 20000-character replacement would be 4e9 characters, more than
    // INT_MAX (2147483647), which is what a single int count can hold.
    EXPECT_ERROR(strrep(TM(longer.c_str()), TM("a"), TM(wide.c_str())), "Out of memory!");

    // strrep needs three inputs; one or two are refused.
    EXPECT_ERROR(strrep(TM("a")), "strrep does not accept 1 input");
    EXPECT_ERROR(strrep(TM("a"), TM("a")), "strrep does not accept 2 inputs");
}

// strrep against the plain rule on short texts over two letters, where
// occurrences overlap in every way: find them once, then from the last to
// the first make s = [s(1:i-1), to, s(i+len(from):end)].
TEST(StringFunctions, StrrepAgainstThePlainRule)
{
    // Starts are collected once, on the text as given, with overlaps included. Working from the
    // last start to the first means each splice reads the text as earlier splices left it. The
    // conditional in the splice returns "" when the occurrence reaches the current end, since a
    // shrinking s can make that start past the end.
    auto plain = [](std::string s, const std::string& from, const std::string& to) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; from.size() <= s.size() && i + from.size() <= s.size(); ++i)
            if (!from.empty() && s.compare(i, from.size(), from) == 0)
                at.push_back(i);
        for (auto p = at.rbegin(); p != at.rend(); ++p)
            s = s.substr(0, *p) + to + (*p + from.size() < s.size() ? s.substr(*p + from.size()) : "");
        return s;
    };
    std::mt19937 gen(95);
    auto word = [&](std::size_t n) {
        std::string w;
        for (std::size_t k = 0; k < n; ++k)
            w += "ab"[gen() % 2];
        return w;
    };
    for (int round = 0; round < 3000; ++round) {
        // s has 0 to 11 letters, from 1 to 3 and to 0 to 4, so empty texts and deletions are drawn
        // too.
        const std::string s = word(gen() % 12), from = word(1 + gen() % 3), to = word(gen() % 5);
        SCOPED_TRACE("strrep('" + s + "', '" + from + "', '" + to + "')");
        const Mm got = strrep(TM(s.c_str()), TM(from.c_str()), TM(to.c_str()));
        EXPECT_EQ(chars(got), plain(s, from, to));
        EXPECT_TRUE(got.isstr());
    }
    // Parts beyond text: an imaginary replacement makes the result complex,
    // zero where the text was; bytes give bytes.
    const Mm c = strrep(test::row({1, 2, 1}), Mm(1.0), test::complex(1, 2, {5, 6}, {7, 0}));
    ASSERT_TRUE(c.isc());
    EXPECT_EQ(values(c), (std::vector<double>{5, 6, 2, 5, 6}));
    EXPECT_EQ(std::vector<double>(c.addi(), c.addi() + c.size()), (std::vector<double>{7, 0, 0, 7, 0}));
    // Bytes 1, 2, 3, 2 with each 2 replaced by 9, 9 give six bytes, still uint8.
    const Mm b = strrep(test::bytes(1, 4, {1, 2, 3, 2}), Mm(2.0), test::row({9, 9}));
    ASSERT_EQ(b.gettype(), qv_uint8);
    EXPECT_EQ(values(mdouble(b)), (std::vector<double>{1, 9, 9, 3, 9, 9}));
}

// The most resident memory since the mark was reset, in bytes; -1 where the
// system keeps no such mark.
long peak_resident_bytes()
{
    // Reads the Linux process status file, where the VmHWM line gives the peak resident size in
    // kB. The result is that value times 1024, or -1 when the file cannot be opened or has no such
    // line.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    std::fclose(f);
    return kb < 0 ? -1 : kb * 1024;
}

bool reset_peak_resident()
{
    // Writes to /proc/self/clear_refs. Returns true only when the file opens and both the write
    // and the close succeed, so the memory test skips on systems without it.
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool written = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && written;
}

// A text of n characters is n doubles; replacing in it holds the text, the
// result and nothing else that grows with the length. Reading a CSV as text
// and replacing its commas took some 50 bytes per character at its peak.
TEST(StringFunctions, StrrepHoldsLittleBesideTheTextAndTheResult)
{
    // n is 4194304 characters. Every position k with k % 6 == 5 is a comma, giving n / 6 = 699050
    // commas; the rest are digits '0' + k % 10.
    const int n = 1 << 22;
    Mm text(0, 0, 0, 1, n, qv_double);
    for (int k = 0; k < n; ++k)
        text.addr()[k] = k % 6 == 5 ? ',' : '0' + k % 10;
    text.setstr(1);
    // The test skips, rather than fails, when the peak cannot be both reset and read.
    if (!reset_peak_resident() || peak_resident_bytes() < 0)
        GTEST_SKIP() << "the system keeps no peak of resident memory to reset";
    struct Case {
        const char* what;
        Mm to;
        int length;
    };
    // Expected lengths follow from 699050 commas: one blank each keeps n, ", " adds one character
    // per comma, and deletion removes one per comma.
    const std::vector<Case> cases = {
        {"',' by ' '", TM(" "), n},
        {"',' by ', '", TM(", "), n + n / 6},
        {"',' deleted", TM(""), n - n / 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The peak is reset before each case, so each growth figure counts only that strrep call.
        ASSERT_TRUE(reset_peak_resident());
        const long before = peak_resident_bytes();
        const Mm r = strrep(text, TM(","), c.to);
        const long grown = peak_resident_bytes() - before;
        ASSERT_EQ(r.size(), c.length);
        // Index 5 held the first comma. It becomes ' ' when replaced by a blank and stays ',' when
        // ", " is inserted. When commas are deleted, the next character (k = 6, the digit '6')
        // moves into that place.
        EXPECT_EQ(r.addr()[5], c.length == n ? ' ' : c.length > n ? ',' : '6');
        // The result's 8 bytes per character, and as much again for pages
        // and the allocator's rounding: the text is already held.
        EXPECT_LE(grown, 16L * n) << grown / double(n) << " bytes per character";
    }
}

TEST(StringFunctions, Strtok)
{
    struct Case {
        const char* what;
        Mm s, delims;
        std::string token, rest;
    };
    // A default Mm is empty and not marked as text, which the loop uses to mean the case passes no
    // delimiters.
    const Mm none;
    // With no delimiters given, blank, tab, newline and carriage return all separate tokens.
    // Leading delimiters are skipped, the token runs to the next delimiter, and the rest starts at
    // that delimiter. A text of only delimiters gives two empty results.
    const std::vector<Case> cases = {
        {"leading blanks skipped", TM("  hello world"), none, "hello", " world"},
        {"given delimiters", TM("a,b"), TM(","), "a", ",b"},
        {"only delimiters", TM("   "), none, "", ""},
        {"no delimiter", TM("abc"), none, "abc", ""},
        {"tabs and newlines", TM("\t\nab\rc"), none, "ab", "\rc"},
        {"several delimiters", TM(";;x;y"), TM(",;"), "x", ";y"},
        {"empty", TM(""), none, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Mm token, rest;
        // Both the form with output arguments through i_o and the form that returns only the token
        // are run, with or without delimiters, and must agree on the token.
        if (isempty(c.delims) && !c.delims.isstr()) {
            strtok(c.s, i_o, token, rest);
            EXPECT_EQ(chars(strtok(c.s)), c.token);
        } else {
            strtok(c.s, c.delims, i_o, token, rest);
            EXPECT_EQ(chars(strtok(c.s, c.delims)), c.token);
        }
        EXPECT_EQ(chars(token), c.token);
        EXPECT_EQ(chars(rest), c.rest);
        EXPECT_TRUE(token.isstr());
        EXPECT_TRUE(rest.isstr());
    }
    // The token is text when s or the delimiters are; the rest follows it.
    Mm token, rest;
    // With numeric s and a numeric delimiter 0, the token 1 and the rest are both left without the
    // text mark.
    strtok(test::row({1, 0, 2}), Mm(0.0), i_o, token, rest);
    EXPECT_EQ(values(token), (std::vector<double>{1}));
    EXPECT_FALSE(token.isstr());
    EXPECT_FALSE(rest.isstr());
    // A text delimiter is enough to mark both token and rest as text, even though s is numeric.
    strtok(test::row({1, 44, 2}), TM(","), i_o, token, rest);
    EXPECT_TRUE(token.isstr());
    EXPECT_TRUE(rest.isstr());
}

} // namespace

namespace {

TEST(Deblank, AMatrixOfSeveralRowsKeepsItsRows)
{
    Mm m = TM("ab ");
    // Stacks "ab " and "cd "; the blank third column goes, leaving a 2-by-2 stored a, c, b, d.
    Mm two = vertcat(TM("ab "), TM("cd "));
    Mm d = deblank(two);
    EXPECT_EQ(d.rows(), 2);
    EXPECT_EQ(d.cols(), 2);
    EXPECT_EQ(d.isstr(), 1);
    EXPECT_EQ(test::values(d), (std::vector<double>{'a', 'c', 'b', 'd'}));
    // In "ab  " over "c   " the last two columns are blank in both rows and go. The second column
    // is blank only under c and stays, so two columns remain.
    Mm ragged = vertcat(TM("ab  "), TM("c   "));
    EXPECT_EQ(deblank(ragged).cols(), 2) << "a column blank in one row only stays";
    EXPECT_EQ(test::values(deblank(m)), (std::vector<double>{'a', 'b'}));
}

} // namespace
