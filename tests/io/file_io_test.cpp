// File identifiers and file I/O in a fresh temporary directory: the table
// of open files, lines, stream state, seeking, formatted and unformatted
// reads and writes, byte orders and the rejections.
#include "alloc_sweep.hpp"
#include "test_support.hpp"

#include "temp_dir.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Collects every warning text that reaches record_warning; SetUp empties it, so a test sees only
// the warnings its own calls raised.
std::vector<std::string> warnings;
// A null text is stored as an empty string, so even a null warning still counts as one entry in
// warnings.
void record_warning(const char* text) { warnings.emplace_back(text ? text : ""); }

class FileIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Closing every user file first leaves the table empty, so each test's first fopen gets
        // fid 3, as several tests expect.
        fclose(test::text("all"));
        warnings.clear();
        // The handler in place before the test is kept in previous so TearDown can put it back.
        previous = qv_set_warning_handler(record_warning);
        test::clear_printed();
    }
    void TearDown() override
    {
        // TearDown runs before tmp is destroyed, so files a failing test left open are closed
        // before their directory is removed.
        fclose(test::text("all"));
        qv_set_warning_handler(previous);
    }
    // Reads only the first element, so a one-element result such as a fid, a count or a status
    // compares as a plain number.
    static double num(const Mm& x) { return test::at(x, 0); }
    static Mm t(const char* s) { return test::text(s); }
    // Opens a file holding the bytes for reading.
    Mm with_bytes(const std::string& bytes)
    {
        // Every call writes the same name, data.bin; the loops that call this close the previous
        // fid before the next round.
        tmp.write("data.bin", bytes);
        Mm fid = fopen(t("data.bin"));
        // A user fid is 3 or more, so this catches an open that failed with -1.
        EXPECT_GE(num(fid), 3);
        return fid;
    }

    // Tests open bare names such as numbers.txt and read the same names back through tmp, so those
    // names resolve inside this directory.
    test::temp_dir tmp;
    qv_text_handler previous = nullptr;
};

// An empty text does not count as nothing; this keeps a success message that came back as empty
// text from passing for nop_M.
bool is_nop(const Mm& x) { return x.issamename(nop_M.getname()) || (x.size() == 0 && !x.isstr()); }

TEST_F(FileIo, FidsAreTheLowestFreeSlotsFromThree)
{
    Mm a = fopen(t("a.txt"), t("w"));
    Mm b = fopen(t("b.txt"), t("wt"));
    EXPECT_EQ(num(a), 3);
    EXPECT_EQ(num(b), 4);
    Mm name, mode, format;
    // With i_o, fopen of a fid gives that file's name, mode and machine format.
    fopen(a, i_o, name, mode, format);
    EXPECT_EQ(test::text_of(name), "a.txt");
    EXPECT_EQ(test::text_of(mode), "wb") << "a mode without b or t gets b";
    EXPECT_EQ(test::text_of(format), "ieee-le");
    fopen(b, i_o, name, mode, format);
    EXPECT_EQ(test::text_of(mode), "wt");
    // fopen("all") lists the open user fids in order.
    EXPECT_EQ(test::values(fopen(t("all"))), (std::vector<double>{3, 4}));
    EXPECT_EQ(num(fclose(a)), 0);
    // Slot 3 is reused although 4 is still open, because the lowest free slot wins.
    EXPECT_EQ(num(fopen(t("c.txt"), t("w"))), 3) << "a closed slot is taken again";
    fclose(t("all"));
    EXPECT_EQ(fopen(t("all")).size(), 0);
}

TEST_F(FileIo, QueriesOfTheTable)
{
    EXPECT_EQ(test::text_of(fopen(Mm(0.0))), "\"stdin\"");
    EXPECT_EQ(test::text_of(fopen(Mm(1.0))), "\"stdout\"");
    EXPECT_EQ(test::text_of(fopen(Mm(2.0))), "\"stderr\"");
    // Both 200, which lies outside the table, and 50, an unopened slot, give nothing rather than
    // an error.
    EXPECT_TRUE(is_nop(fopen(Mm(200.0))));
    EXPECT_TRUE(is_nop(fopen(Mm(50.0))));
    // The outputs start as "x" to show that the query overwrites them with empty text.
    Mm name = t("x"), mode = t("x"), format = t("x");
    fopen(Mm(50.0), i_o, name, mode, format);
    EXPECT_TRUE(name.isstr() && name.size() == 0);
    EXPECT_TRUE(mode.isstr() && mode.size() == 0);
    EXPECT_TRUE(format.isstr() && format.size() == 0);
    fopen(Mm(1.0), i_o, name, mode, format);
    EXPECT_EQ(test::text_of(mode), "a");
    EXPECT_EQ(num(stderrM()), 2);
}

TEST_F(FileIo, OpenFailuresComeBackAsResults)
{
    struct Case {
        const char* name;
        const char* mode;
        const char* message;
    };
    // An empty name, a file that is not there for reading, and a write into a directory that does
    // not exist.
    const std::vector<Case> cases = {
        {"", "r", "filename is empty"},
        {"missing.txt", "r", "File error"},
        {"no/such/dir/x", "w", "File error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mm fid, message;
        fopen(t(c.name), t(c.mode), i_o, fid, message);
        EXPECT_EQ(num(fid), -1);
        EXPECT_EQ(test::text_of(message), c.message);
        // The one-output form gives the same -1 without the message.
        EXPECT_EQ(num(fopen(t(c.name), t(c.mode))), -1);
    }
    Mm fid, message;
    fopen(t("ok.txt"), t("w"), i_o, fid, message);
    EXPECT_EQ(num(fid), 3);
    EXPECT_TRUE(is_nop(message));
}

TEST_F(FileIo, ReadModesLookTheNameUpOnTheSearchPath)
{
    // The file sits only under lib, so fopen can find it only through the search path.
    tmp.write("lib/on_path.txt", "found");
    search_path host;
    search_path_add_text(host, "lib", 1);
    void* saved = mpath_pointer;
    mpath_pointer = &host;
    Mm fid = fopen(t("on_path.txt"));
    // The saved path is put back before any ASSERT can leave the test, so host, a local, is never
    // left installed once it is destroyed.
    mpath_pointer = saved;
    ASSERT_EQ(num(fid), 3);
    EXPECT_EQ(test::text_of(fgetl(fid)), "found");
    Mm name, mode, format;
    fopen(fid, i_o, name, mode, format);
    // The stored name is the full path found on the search path, joined with backslashes.
    EXPECT_EQ(test::text_of(name), tmp.language() + "\\lib\\on_path.txt");
    EXPECT_EQ(test::text_of(mode), "rb");
}

TEST_F(FileIo, TheTableHoldsOneHundredAndTwentyFiveUserFiles)
{
    // User fids run from 3 to 127, so 125 opens fill the table.
    for (int k = 0; k < 125; ++k)
        ASSERT_EQ(num(fopen(t(("f" + std::to_string(k)).c_str()), t("w"))), 3 + k);
    // A full table raises an error instead of returning -1 like the open failures above.
    EXPECT_ERROR(fopen(t("one_more"), t("w")), "Too many files");
    fclose(Mm(50.0));
    // Freeing slot 50 makes it the only free one, so the next open lands there.
    EXPECT_EQ(num(fopen(t("one_more"), t("w"))), 50);
}

TEST_F(FileIo, CloseRejectsTheStandardFidsAndBadOnes)
{
    // The fid 1 is stdout; its name f shows up in the message, while the unnamed 0 below leaves it
    // empty.
    Mm named("f", 1, 1);
    *named.addr() = 1;
    EXPECT_ERROR(fclose(named), "fclose: can not close stdin/stdout/stderr, fid is f");
    EXPECT_ERROR(fclose(Mm(0.0)), "fclose: can not close stdin/stdout/stderr, fid is ");
    // 129 lies outside the table, while 9 is inside it but not open; negative and NaN fids are
    // rejected by feof and ftell as well.
    EXPECT_ERROR(fclose(Mm(129.0)), "Illegal fid.");
    EXPECT_ERROR(fclose(Mm(9.0)), "Fid not opened.");
    Mm pair("p", 1, 2);
    EXPECT_ERROR(fclose(pair), "Size of fid p not one.");
    EXPECT_ERROR(feof(Mm(-1.0)), "Illegal fid.");
    EXPECT_ERROR(ftell(Mm(NAN)), "Illegal fid.");
}

TEST_F(FileIo, LinesKeepTheirLineFeedAndBytesAreTextCodes)
{
    // Three lines: one ending in CR LF, one holding the byte 0xE9, and a last line with no line
    // end.
    Mm fid = with_bytes("abc\r\nd\xe9" "f\nlast");
    Mm line = fgets(fid);
    // The CR LF comes back as a single line feed.
    EXPECT_EQ(test::values(line), (std::vector<double>{'a', 'b', 'c', '\n'}));
    EXPECT_TRUE(line.isstr());
    // 0xE9 is 233, which becomes 233 - 256 = -23.
    EXPECT_EQ(test::values(fgetl(fid)), (std::vector<double>{'d', 0xe9 - 256, 'f'})) << "the code TM gives the byte";
    // n = 2 takes "la", leaving "st" of the same line for the next read.
    EXPECT_EQ(test::text_of(fgets(fid, Mm(2.0))), "la");
    EXPECT_EQ(test::text_of(fgets(fid, Mm(0.0))), "") << "n below 1 reads nothing";
    EXPECT_EQ(test::text_of(fgetl(fid)), "st");
    // The indicator is set once the last line, which has no line end, has been read.
    EXPECT_EQ(num(feof(fid)), 1);
    EXPECT_EQ(num(fgetl(fid)), -1);
    EXPECT_EQ(num(fgets(fid)), -1);
    // Reaching the end is not a stream error, so ferror stays empty.
    EXPECT_EQ(test::text_of(ferror(fid)), "");
}

// Lines of any length come back whole through fgetl and fgets, whatever
// their end (LF, CR LF, or none at the end of the file): a wide record is
// one line, not pieces. fgets(fid, n) takes at most n characters, and the
// rest of the line comes next.
TEST_F(FileIo, LinesOfAnyLengthComeBackWhole)
{
    struct ending {
        const char* what;
        const char* text;
        bool final;  // the last line ends too
    };
    const std::vector<ending> endings = {{"LF", "\n", true}, {"CR LF", "\r\n", true}, {"no final line end", "\r\n", false}};
    // Position k gets letter (7k + seed) mod 26, so seed 1 starts "bip" and the two lines of each
    // file differ.
    auto line_of = [](std::size_t length, int seed) {
        std::string s(length, ' ');
        for (std::size_t k = 0; k < length; ++k)
            s[k] = static_cast<char>('a' + (k * 7 + static_cast<std::size_t>(seed)) % 26);
        return s;
    };
    // The lengths sit on both sides of 16384, the most one fgets returns at a time.
    for (const std::size_t length : {16383u, 16384u, 16385u, 40000u, 1000000u}) {
        for (const ending& e : endings) {
            SCOPED_TRACE(std::to_string(length) + " characters, " + e.what);
            const std::string first = line_of(length, 1), second = line_of(length, 2);
            // In the "no final line end" case the CR LF appears only between the two lines.
            Mm fid = with_bytes(first + e.text + second + (e.final ? e.text : ""));
            std::string got = test::text_of(fgetl(fid));
            EXPECT_TRUE(got == first) << got.size() << " characters read";
            got = test::text_of(fgetl(fid));
            EXPECT_TRUE(got == second) << got.size() << " characters read";
            EXPECT_EQ(num(fgetl(fid)), -1);

            // Rewinding lets the same file be checked with fgets, which keeps a single line feed
            // for either ending.
            frewind(fid);
            got = test::text_of(fgets(fid));
            EXPECT_TRUE(got == first + "\n") << got.size() << " characters read";
            got = test::text_of(fgets(fid));
            EXPECT_TRUE(got == second + (e.final ? "\n" : "")) << got.size() << " characters read";
            EXPECT_EQ(num(fgets(fid)), -1);

            frewind(fid);
            EXPECT_EQ(test::text_of(fgets(fid, Mm(100.0))), first.substr(0, 100));
            // The rest of the line, with its end, when it fits 16384
            // characters; else its next 16384 characters.
            const bool rest_fits = length - 100 + std::strlen(e.text) <= 16384;
            // 1e9 asks for more than any line, so only the line end or the 16384 limit stops the
            // read.
            got = test::text_of(fgets(fid, Mm(1e9)));
            EXPECT_TRUE(got == (rest_fits ? first.substr(100) + "\n" : first.substr(100, 16384)))
                << "at most 16384 at a time: " << got.size();
            got = test::text_of(fgetl(fid));
            // When the rest did not fit, the next fgetl returns what remains of the first line
            // after 100 + 16384 characters, not the second line.
            EXPECT_TRUE(got == (rest_fits ? second : first.substr(100 + 16384))) << got.size();
            fclose(fid);
        }
    }
}

// The same bytes make the same text whichever way it comes: TM, sprintf,
// sscanf, fgetl, fgets and fread as 'char' give each byte one code (a
// byte above 0x7F its signed value, 0xC3 -61), so a line read from a file
// equals the text written to it, and fprintf('%s') or fwrite as 'char' of
// any of them writes the bytes back unchanged.
TEST_F(FileIo, TextBeyondAsciiHasOneCodeWhicheverWayItIsMade)
{
    struct text_case {
        const char* what;
        std::string bytes;
        std::vector<double> codes;
    };
    // Each expected code is the byte, or the byte minus 256 above 0x7F: 0xC3 = 195 gives -61.
    std::vector<text_case> cases = {
        {"ASCII", "plain", {112, 108, 97, 105, 110}},
        {"Latin-1", "caf\xe9", {99, 97, 102, -23}},
        {"UTF-8 of two bytes", "caf\xc3\xa9", {99, 97, 102, -61, -87}},
        {"UTF-8 of three and four bytes", "\xe2\x82\xac\xf0\x9f\x99\x82", {-30, -126, -84, -16, -97, -103, -126}},
        {"the highest and lowest bytes above ASCII", "\x80\xff\x7f", {-128, -1, 127}},
    };
    auto with_line_feed = [](std::vector<double> codes) {
        codes.push_back('\n');
        return codes;
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.what);
        const Mm made = TM(c.bytes.c_str());
        EXPECT_EQ(test::values(made), c.codes) << "TM";
        // The text is given inside a one-element list, as sprintf takes its values.
        EXPECT_EQ(test::values(sprintf(t("%s"), test::cell_row({made}))), c.codes) << "sprintf";
        EXPECT_EQ(test::values(sscanf(made, t("%s"))), c.codes) << "sscanf";

        Mm out = fopen(t("text.txt"), t("w"));
        fprintf(out, t("%s"), test::cell_row({made}));
        // The value 10 is written as one line feed byte, which the file check below expects.
        fwrite(out, Mm(10.0));
        fclose(out);
        EXPECT_EQ(tmp.read("text.txt"), c.bytes + "\n") << "fprintf writes the bytes";

        Mm in = fopen(t("text.txt"));
        const Mm line = fgetl(in);
        EXPECT_EQ(test::values(line), c.codes) << "fgetl";
        // strcmp gives 1 for equal texts.
        EXPECT_EQ(num(strcmp(line, made)), 1) << "the line read equals the text written";
        frewind(in);
        const Mm with_end = fgets(in);
        EXPECT_EQ(test::values(with_end), with_line_feed(c.codes)) << "fgets";
        frewind(in);
        // An infinite count reads to the end, line feed included.
        const Mm read = fread(in, Mm(INFINITY), t("char"));
        EXPECT_EQ(test::values(read), with_line_feed(c.codes)) << "fread as 'char'";
        fclose(in);

        out = fopen(t("back.txt"), t("w"));
        // The file gets line, then with_end, then read; the last two carry their line feed, which
        // gives the expected bytes below.
        fprintf(out, t("%s"), test::cell_row({line}));
        fprintf(out, t("%s"), test::cell_row({with_end}));
        fwrite(out, read, t("char"));
        fclose(out);
        EXPECT_EQ(tmp.read("back.txt"), c.bytes + c.bytes + "\n" + c.bytes + "\n") << "written back unchanged";
    }
}

TEST_F(FileIo, StreamErrorsShowInFerrorUntilCleared)
{
    Mm fid = fopen(t("w.txt"), t("w"));
    // Reading a file opened only for writing returns -1 and sets the stream error.
    EXPECT_EQ(num(fgets(fid)), -1) << "reading a write-only file fails";
    Mm message, errnum;
    ferror(fid, i_o, message, errnum);
    EXPECT_EQ(test::text_of(message), "File error");
    EXPECT_NE(num(errnum), 0);
    // The clearing call still returns the message as it stood before the clear.
    EXPECT_EQ(test::text_of(ferror(fid, t("clear"))), "File error");
    ferror(fid, i_o, message, errnum);
    EXPECT_EQ(test::text_of(message), "");
    EXPECT_EQ(num(errnum), 0);
    // fflush succeeds once the error is cleared.
    EXPECT_EQ(num(fflush(fid)), 0);
}

TEST_F(FileIo, SeekingAndTelling)
{
    Mm fid = with_bytes("0123456789");
    // After seeking 0 from the end, ftell gives the file length, 10.
    EXPECT_EQ(num(fseek(fid, Mm(0.0), t("eof"))), 0);
    EXPECT_EQ(num(ftell(fid)), 10);
    // Origin -1 is the start, so 3.9 truncates to position 3.
    EXPECT_EQ(num(fseek(fid, Mm(3.9), Mm(-1.0))), 0);
    EXPECT_EQ(num(ftell(fid)), 3) << "offsets truncate";
    // From position 3, cof plus 2 gives 5.
    EXPECT_EQ(num(fseek(fid, Mm(2.0), t("cof"))), 0);
    EXPECT_EQ(num(ftell(fid)), 5);
    // Origin 1 is the end, so 10 - 2 = 8.
    EXPECT_EQ(num(fseek(fid, Mm(-2.0), Mm(1.0))), 0);
    EXPECT_EQ(num(ftell(fid)), 8);
    // A position before the start fails with -1 instead of raising an error.
    EXPECT_EQ(num(fseek(fid, Mm(-20.0), t("bof"))), -1);
    EXPECT_EQ(num(frewind(fid)), 0);
    EXPECT_EQ(num(ftell(fid)), 0);
    Mm origin("where", 1, 1);
    // The name where survives the assignment and appears in the error message.
    origin = t("top");
    EXPECT_ERROR(fseek(fid, Mm(0.0), origin), "fseek: origin where not bof, cof or eof");
    EXPECT_ERROR(fseek(fid), "fseek does not accept 1 input");
    EXPECT_ERROR(fseek(fid, Mm(0.0)), "fseek does not accept 2 inputs");
    // The standard fids cannot be sought, told or rewound; each call returns -1.
    for (double standard : {0.0, 1.0, 2.0}) {
        SCOPED_TRACE(standard);
        EXPECT_EQ(num(fseek(Mm(standard), Mm(0.0), t("bof"))), -1);
        EXPECT_EQ(num(ftell(Mm(standard))), -1);
        EXPECT_EQ(num(frewind(Mm(standard))), -1);
    }
}

TEST_F(FileIo, FormattedOutputGoesToTheHookOrTheFile)
{
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* printed;
    };
    // The formats hold a backslash and n, which the print turns into a line feed; a %d with no
    // values prints nothing, and a list of one text prints it without the format's line end.
    const std::vector<Case> cases = {
        {"printf of a plain text", [] { printf(test::text("hello\\n")); }, "hello\n"},
        {"printf without values", [] { printf(test::text("a=%d\\n")); }, ""},
        {"fprintf of a format and a text", [] { fprintf(test::text("%s\\n"), test::text("abc")); }, "abc\n"},
        {"printf of a list of one text", [] { printf(test::text("%s\\n"), test::cell_row({test::text("abc")})); }, "abc"},
        {"fprintf of one format", [] { fprintf(test::text("x\\ty\\n")); }, "x\ty\n"},
        {"fprintf to fid 2", [] { fprintf(Mm(2.0), test::text("%d,"), test::cell_row({test::row({1, 2})})); }, "1,2,"},
        {"fprintf to fid 1 with an empty list", [] { fprintf(Mm(1.0), test::text("%d%%\\n"), test::cell_row({})); },
         "%d%%\n"},
        {"fprintf to fid 0", [] { fprintf(Mm(0.0), test::text("lost\\n"), test::cell_row({})); }, ""},
        {"fprintf of a format first with a list", [] {
             // A value given before the list fills the format's first field.
             fprintf(test::text("%d-%d\\n"), Mm(1.0), test::cell_row({Mm(2.0)}));
         }, "1-2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::clear_printed();
        c.call();
        EXPECT_EQ(test::printed(), c.printed);
    }
    EXPECT_EQ(num(fprintf(Mm(0.0), t("x"), test::cell_row({}))), 0);
}

TEST_F(FileIo, FscanfReadsBackWhatFprintfWrote)
{
    Mm fid = fopen(t("numbers.txt"), t("w"));
    // The format is reused for each pair of values, giving two lines; 3e10 prints as 3e+10 under
    // %g.
    EXPECT_EQ(num(fprintf(fid, t("%g %g\\n"), test::cell_row({test::row({1.5, -2, 3e10, 4})}))), 0);
    fprintf(fid, t("done\\n"));
    fclose(fid);
    EXPECT_EQ(tmp.read("numbers.txt"), "1.5 -2\n3e+10 4\ndone\n");
    fid = fopen(t("numbers.txt"));
    Mm a, count;
    // %g keeps matching until the word done, so all four numbers come back and count is 4.
    fscanf(fid, t("%g"), i_o, a, count);
    EXPECT_EQ(test::values(a), (std::vector<double>{1.5, -2, 3e10, 4}));
    EXPECT_EQ(num(count), 4);
    // The read that stopped before done leaves it for %s.
    EXPECT_EQ(test::text_of(fscanf(fid, t("%s"))), "done");
    frewind(fid);
    // A size of [2 2] shapes the four numbers into 2 by 2.
    EXPECT_EQ(test::extents(fscanf(fid, t("%g"), test::row({2, 2}))), (std::vector<int>{2, 2}));
    EXPECT_ERROR(fscanf(fid), "fscanf does not accept 1 input");
}

TEST_F(FileIo, FreadShapesTheValuesItFinds)
{
    struct Case {
        const char* what;
        std::string bytes;
        Mm size;
        const char* precision;
        double skip;
        std::vector<int> shape;
        std::vector<double> values;
        double count;
    };
    // Ten bytes that read as the five little-endian shorts 1 to 5.
    const std::string ten = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0};
    const std::vector<Case> cases = {
        {"[2 Inf] short on 10 bytes", ten, test::row({2, INFINITY}), "short", 0, {2, 3}, {1, 2, 3, 4, 5, 0}, 5},
        {"Inf uchar", "\x01\x02\x03", Mm(INFINITY), "uchar", 0, {3, 1}, {1, 2, 3}, 3},
        {"3 uchar skipping 1", "\x01\x02\x03\x04\x05\x06", Mm(3.0), "uchar", 1, {3, 1}, {1, 3, 5}, 3},
        {"[2 2] int8", "\xff\x7f\x80\x01\x09", test::row({2, 2}), "int8", 0, {2, 2}, {-1, 127, -128, 1}, 4},
        {"5 of 3 available", "abc", Mm(5.0), "uchar", 0, {3, 1}, {97, 98, 99}, 3},
        {"an empty file", "", Mm(INFINITY), "double", 0, {0, 0}, {}, 0},
        {"[2 3] of 4 skipping 1", std::string("\x01\x00\x02\x00\x03\x00\x04\x00", 8), test::row({2, 3}), "uchar", 1, {2, 2},
         {1, 2, 3, 4}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mm fid = with_bytes(c.bytes);
        Mm a, count;
        fread(fid, c.size, t(c.precision), Mm(c.skip), i_o, a, count);
        EXPECT_EQ(test::extents(a), c.shape);
        EXPECT_EQ(test::values(a), c.values);
        EXPECT_EQ(num(count), c.count);
        fclose(fid);
    }
}

TEST_F(FileIo, AnOverRequestSetsTheEndOfFile)
{
    Mm fid = with_bytes("abcd");
    // A request of exactly the bytes present leaves the indicator clear; asking for one more sets
    // it.
    fread(fid, Mm(4.0));
    EXPECT_EQ(num(feof(fid)), 0) << "an exact request leaves the indicator clear";
    frewind(fid);
    fread(fid, Mm(5.0));
    EXPECT_EQ(num(feof(fid)), 1);
}

TEST_F(FileIo, FwriteAndFreadRoundTripInBothByteOrders)
{
    const std::vector<double> values = {1, -2, 300, 65535, -32768};
    Mm fid = fopen(t("be.bin"), t("w"), t("ieee-be"));
    EXPECT_EQ(num(fwrite(fid, test::row({1, -2, 300, 65535, -32768}), t("int32"))), 5);
    // The trailing arguments are a skip of 0 and an order; ieee-le overrides the file's big-endian
    // order, so 258 is written as bytes 02 01.
    EXPECT_EQ(num(fwrite(fid, Mm(258.0), t("uint16"), Mm(0.0), t("ieee-le"))), 1) << "an explicit order wins";
    fclose(fid);
    const std::string bytes = tmp.read("be.bin");
    // Five int32 values of 4 bytes plus one uint16 of 2 make 22.
    ASSERT_EQ(bytes.size(), 22u);
    // The first eight bytes are 1 and -2 as big-endian int32.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\0\x01\xff\xff\xff\xfe", 8));
    EXPECT_EQ(bytes.substr(20), std::string("\x02\x01", 2));
    // A format of "b" reads the values back in big-endian order.
    fid = fopen(t("be.bin"), t("r"), t("b"));
    EXPECT_EQ(test::values(fread(fid, Mm(5.0), t("int32"))), values);
    fclose(fid);
    fid = fopen(t("be.bin"));
    // This file is opened with the default little-endian format, so only the explicit order here
    // reads 1.
    EXPECT_EQ(test::at(fread(fid, Mm(1.0), t("int32"), t("ieee-be")), 0), 1) << "a text skip is the byte order";
    // The next four bytes, FF FF FF FE, read little-endian are 0xFEFFFFFF, which is -16777217 as
    // int32.
    EXPECT_EQ(test::at(fread(fid, t("int32")), 0), -16777217) << "a text size is the precision";
}

TEST_F(FileIo, AnUnknownMachineFormatWarnsAndWritesInNativeOrder)
{
    Mm fid = fopen(t("u.bin"), t("w"), t("xyz"));
    EXPECT_EQ(warnings, std::vector<std::string>{"fopen: don't know how to convert from machine format"});
    ASSERT_EQ(num(fid), 3);
    fwrite(fid, Mm(1.0), t("int16"));
    fclose(fid);
    // The int16 1 comes out as the bytes 01 00, the little-endian form.
    EXPECT_EQ(tmp.read("u.bin"), std::string("\x01\x00", 2));
}

TEST_F(FileIo, FwriteSkipsAndConvertsItsValues)
{
    Mm fid = fopen(t("s.bin"), t("w+"));
    // A skip of 1 leaves one zero byte after each of the three values.
    EXPECT_EQ(num(fwrite(fid, test::bytes(1, 3, {1, 2, 200}), t("uchar"), Mm(1.0))), 3);
    EXPECT_EQ(num(fwrite(fid, t("AB"))), 2);
    // The file is still open, so the buffer is flushed before tmp reads it.
    fflush(fid);
    EXPECT_EQ(tmp.read("s.bin"), std::string("\x01\0\x02\0\xc8\0AB", 8)) << "the gaps read as zeros";
    EXPECT_ERROR(fwrite(fid, Mm(1.0), Mm(5.0)), "fwrite: precision not a string");
    EXPECT_ERROR(fwrite(fid), "fwrite does not accept 1 input");
    EXPECT_ERROR(fwrite(fid, Mm(1.0), t("float128")), "fileio: unknown precision float128");
    // A size of three elements is refused.
    EXPECT_ERROR(fread(fid, test::row({1, 2, 3})), "fread: can not read multi-dimensional matrices");
}

TEST_F(FileIo, FscanfOfHalfARowConsumesNothing)
{
    Mm fid = with_bytes("1 2 3 4 5");
    Mm a, count;
    // 0.5 rows leads to an empty result, and nothing is consumed from the file.
    fscanf(fid, t("%d"), test::row({0.5, INFINITY}), i_o, a, count);
    EXPECT_EQ(test::extents(a), (std::vector<int>{0, 0}));
    EXPECT_EQ(num(count), 0);
    EXPECT_EQ(test::values(fscanf(fid, t("%d"))), (std::vector<double>{1, 2, 3, 4, 5})) << "the values are still there";
    frewind(fid);
    EXPECT_EQ(test::values(fscanf(fid, t("%d"), test::row({1, INFINITY}))), (std::vector<double>{1, 2, 3, 4, 5}));
    fclose(fid);
    fid = with_bytes("12345678901234567890 -99999999999");
    // Values beyond the int32 range come back as the int32 limits.
    EXPECT_EQ(test::values(fscanf(fid, t("%d"))), (std::vector<double>{INT32_MAX, INT32_MIN})) << "never wrapped";
    fclose(fid);
}

TEST_F(FileIo, FreadOfNoRowsIsEmpty)
{
    Mm fid = with_bytes("abc");
    Mm a, count;
    // Zero rows raise an error, yet a and count come back as empty and 0.
    EXPECT_ERROR(fread(fid, test::row({0, INFINITY}), i_o, a, count), "");
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(num(count), 0);
    EXPECT_EQ(test::values(fread(fid, Mm(INFINITY))), (std::vector<double>{'a', 'b', 'c'})) << "nothing was consumed";
    fclose(fid);
}

// A refused fread leaves its outputs as they were.
TEST_F(FileIo, RefusedFreadsLeaveTheOutputs)
{
    Mm fid = with_bytes("abcd");
    struct Case {
        const char* what;
        std::function<void(Mm&, Mm&)> call;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a size of three elements", [&](Mm& a, Mm& n) { fread(fid, test::row({1, 2, 3}), t("uchar"), i_o, a, n); },
         "fread: can not read multi-dimensional matrices"},
        {"an unknown precision", [&](Mm& a, Mm& n) { fread(fid, Mm(2.0), t("float128"), i_o, a, n); },
         "fileio: unknown precision float128"},
        {"a closed identifier", [&](Mm& a, Mm& n) { fread(Mm(40.0), Mm(2.0), t("uchar"), i_o, a, n); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outputs start as 7 and 8, so any write to them would show.
        Mm a(7.0), count(8.0);
        {
            // While hook lives, each error goes into hook.reports() and the call returns, so one
            // report per case is checked.
            test::returning_errors hook;
            c.call(a, count);
            ASSERT_EQ(hook.reports().size(), 1u);
            // The message for a closed identifier is not compared; only its single report is.
            if (c.message) {
                EXPECT_EQ(hook.reports()[0], c.message);
            }
        }
        EXPECT_EQ(test::values(a), std::vector<double>{7});
        EXPECT_EQ(test::values(count), std::vector<double>{8});
    }
    EXPECT_EQ(test::values(fread(fid, Mm(1.0))), std::vector<double>{'a'}) << "nothing was read";
    fclose(fid);
}

TEST_F(FileIo, AGapPastAnyFileReadsOneElement)
{
    Mm fid = with_bytes("\x07\x08\x09");
    Mm a, count;
    // A skip far past the end of the file still yields the first element, with count 1.
    fread(fid, Mm(INFINITY), t("uchar"), Mm(1e300), i_o, a, count);
    EXPECT_EQ(test::values(a), std::vector<double>{7});
    EXPECT_EQ(num(count), 1);
}

TEST_F(FileIo, FscanfTakesAFieldOfNCharactersWholeOrNotAtAll)
{
    Mm fid = with_bytes("abcdefg");
    // %3c takes "abc" and "def"; the single "g" left is shorter than a field and is not taken.
    const Mm a = fscanf(fid, t("%3c"));
    EXPECT_EQ(test::text_of(a), "abcdef");
    fclose(fid);
}

// Writes that failed earlier fail the close: a large write of which part
// never reached the device, and a small one that fails only when the
// buffer is flushed at the close.
TEST_F(FileIo, FcloseReportsWritesThatFailed)
{
    // Writes to /dev/full fail for lack of space, which makes the failures happen on demand.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // The link lets the bare name full.bin reach the device through the working directory.
    std::filesystem::create_symlink("/dev/full", tmp.path() / "full.bin");
    struct write_case {
        const char* what;
        int count;
        bool error_before_close;
    };
    // 200000 values exceed the buffer, so the error shows before the close; 10 values stay
    // buffered until fclose flushes them.
    for (const write_case& c : std::vector<write_case>{{"a large write", 200000, true}, {"a small write", 10, false}}) {
        SCOPED_TRACE(c.what);
        Mm fid = fopen(t("full.bin"), t("w"));
        ASSERT_GE(num(fid), 3);
        fwrite(fid, colon(1.0, double(c.count)));
        EXPECT_EQ(test::text_of(ferror(fid)), c.error_before_close ? "File error" : "");
        EXPECT_EQ(num(fclose(fid)), -1);
    }
    // A regular file with the same large write closes with 0, which shows the -1 above comes from
    // the device.
    Mm fid = fopen(t("fine.bin"), t("w"));
    fwrite(fid, colon(1.0, 200000.0));
    EXPECT_EQ(num(fclose(fid)), 0) << "a file whose writes all went through";
}

} // namespace

// Threads opening, writing, reading and closing files of their own at once:
// each gets back what it wrote, through the fid the table gave it. Also
// run under ThreadSanitizer (make test-tsan).
TEST(Threads, OpenAndCloseFilesAtOnce)
{
    test::temp_dir tmp;
    // The table starts empty so the threads share every slot from 3.
    fclose(test::text("all"));
    constexpr int threads = 4, rounds = 200;
    // The expected result is one zero per thread, a count of that thread's rounds that came out
    // wrong.
    const std::vector<int> wrong = test::wrong_rounds_on_threads(threads, rounds, [](int th, int k) {
        // Each thread has its own file, and th * 100000 + k gives every round, k below 200, a
        // distinct line.
        const std::string name = "f" + std::to_string(th) + ".txt";
        const std::string line = std::to_string(th * 100000 + k) + "\n";
        Mm out = fopen(test::text(name.c_str()), test::text("w"));
        fwrite(out, test::text(line.c_str()));
        const bool closed = test::at(fclose(out), 0) == 0;
        Mm in = fopen(test::text(name.c_str()));
        const Mm got = fgets(in);
        const bool closed_again = test::at(fclose(in), 0) == 0;
        // A round is right only when both closes return 0 and the line read back equals the line
        // written.
        return closed && closed_again && test::text_of(got) == line;
    });
    EXPECT_EQ(wrong, std::vector<int>(threads, 0));
}
