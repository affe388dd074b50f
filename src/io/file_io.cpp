// File identifiers and file I/O: the table of open files and the language
// functions on it, formatted through the format engine and unformatted
// through the precisions.
#include "io/file_io.hpp"

#include "host/search_path.hpp"
#include "io/files.hpp"
#include "io/format_engine.hpp"
#include "io/precisions.hpp"
#include "platform/byte_order.hpp"
#include "platform/files.hpp"
#include "value/runtime.hpp"
#include "velkor/array.h"
#include "velkor/checks.h"
#include "velkor/io.h"
#include "velkor/report.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Releases the line buffer with free, since getline allocates and grows it with malloc and
// realloc.
struct free_deleter {
    void operator()(char* p) const { std::free(p); }
};

// One entry per file identifier, the fid being its index in fid_table; format is a machine-format
// code (-1 when unknown) and mode is the text given to fopen, with 'b' added when it had neither
// 'b' nor 't'.
struct fid_slot {
    int format = -1;
    std::string mode;
    std::string name;
    // Set last when a slot is taken and cleared when it is freed, both
    // under the file lock; read without it, so it is atomic, and the other
    // members are seen whole once it reads 1.
    std::atomic<int> open{0};
    // Stays null for slots 0 to 2, which stream_of maps to the C standard streams directly.
    std::FILE* stream = nullptr;
    // The line buffer of fgets and fgetl, kept between lines.
    std::unique_ptr<char, free_deleter> line;
    // The allocated size of line, passed to getline with it; reset to 0 whenever line is freed so
    // the two never disagree.
    std::size_t line_capacity = 0;
};

// Slots 0 to 2 are the standard streams and 3 to 127 are handed out by open_file; check_fid still
// accepts 128, which reports "Fid not opened" because no open ever marks it.
constexpr int table_size = 129;
constexpr int first_user_fid = 3;
constexpr int last_user_fid = 127;  // slot 128 is never assigned

fid_slot fid_table[table_size];
// Becomes true once the three standard slots are filled; read with acquire so a thread that sees
// true also sees those slots.
std::atomic<bool> table_filled{false};

// Double-checked initialisation: a lock-free fast path, then a second look under lock_files, so
// two first callers cannot both fill the table. Every entry point that reads fid_table calls this
// first, directly or through check_fid.
void fill_table()
{
    if (table_filled.load(std::memory_order_acquire))
        return;
    mt_lock guard(lock_files);
    if (table_filled.load(std::memory_order_relaxed))
        return;
    init_native_format();
    // The names carry their quotes, so asking fopen for the name of fid 1 gives "stdout" with the
    // quote marks.
    const char* names[] = {"\"stdin\"", "\"stdout\"", "\"stderr\""};
    const char* modes[] = {"r", "a", "a"};
    for (int k = 0; k < 3; ++k) {
        fid_table[k].name = names[k];
        fid_table[k].mode = modes[k];
        fid_table[k].open = 1;
        fid_table[k].format = native_format;
    }
    table_filled.store(true, std::memory_order_release);
}

// For error messages: the variable's name, or empty text when the value has none.
const char* name_of(const Mm& x) { return x.getname() ? x.getname() : ""; }

// The first element as an int, saturated: NaN and values below -2147483647
// give -2147483647.
int saturated_int(double v)
{
    // The bound is -2147483647 rather than INT_MIN; in range, values truncate toward zero, so 3.9
    // gives 3 and -0.5 gives 0.
    if (std::isnan(v) || v <= -2147483647.0)
        return -2147483647;
    if (v >= 2147483647.0)
        return 2147483647;
    return static_cast<int>(v);
}

// NaN stands for "no usable number": an empty dense value, or a type other than uint8 and double;
// callers turn it into a refused fid or a zero count.
double first_value(const Mm& x)
{
    if (x.getnnz() <= 0 && !x.issparse())
        return NAN;
    if (x.gettype() == qv_uint8)
        return *x.getpr(static_cast<unsigned char*>(nullptr));
    if (x.gettype() != qv_double)
        return NAN;
    // A sparse value yields its first stored entry only when that entry's index is 0, and 0.0
    // otherwise, including when nothing is stored.
    if (x.issparse())
        return x.getnnz() > 0 && x.getindex()[0] == 0 ? *x.addr() : 0.0;
    return *x.addr();
}

// The value rounded half up; 0 at or below 0.
long long rounded_count(double v)
{
    if (!(v > 0))
        return 0;
    // 9.2e18 sits just below 2^63, so the cast below cannot overflow; for example 2.5 gives 3,
    // 2.49 gives 2, and NaN gives 0 through the test above.
    if (v >= 9.2e18)
        return LLONG_MAX;
    return static_cast<long long>(std::floor(v + 0.5));
}

bool is_standard(int slot) { return slot >= 0 && slot <= 2; }

// Out-of-range slots give null, as do user slots that hold no stream.
std::FILE* stream_of(int slot)
{
    switch (slot) {
    case 0:
        return stdin;
    case 1:
        return stdout;
    case 2:
        return stderr;
    default:
        return slot > 2 && slot < table_size ? fid_table[slot].stream : nullptr;
    }
}

// The mode the system understands: our "t" means nothing to it.
std::string system_mode(const std::string& mode)
{
    // For example "rt+" becomes "r+"; a 't' anywhere is dropped.
    std::string m;
    for (char c : mode)
        if (c != 't')
            m += c;
    return m;
}

} // namespace

// Returns the slot index, or -1. A non-scalar fid is always reported; report only controls the
// range and not-open errors. The returns after error are there because an error hook may return.
int check_fid(const Mm& fid, int report)
{
    fill_table();
    if (fid.size() != 1) {
        error("Size of fid %s not one.", name_of(fid));
        return -1;
    }
    // Truncation: fid 3.7 names slot 3, while NaN saturates to a negative value and is illegal.
    const int k = saturated_int(first_value(fid));
    if (k < 0 || k >= table_size) {
        if (report)
            error("Illegal fid.");
        return -1;
    }
    // Read without the lock; open is set last under lock_files, so a slot seen open is complete.
    if (!fid_table[k].open) {
        if (report)
            error("Fid not opened.");
        return -1;
    }
    return k;
}

std::FILE* fid_file(const Mm& fid)
{
    const int k = check_fid(fid, 1);
    return k < 0 ? nullptr : stream_of(k);
}

// -1 either for a refused fid or for a slot whose machine format was unknown at fopen.
int fid_format(const Mm& fid)
{
    const int k = check_fid(fid, 1);
    return k < 0 ? -1 : fid_table[k].format;
}

// ---- fopen and fclose ----

namespace {

// The open user fids in ascending order as a row, or a 0x0 value when none is open.
Mm open_fids()
{
    std::vector<double> fids;
    for (int k = first_user_fid; k < table_size; ++k)
        if (fid_table[k].open)
            fids.push_back(k);
    if (fids.empty())
        return Mm(0, 0, 0, 0, 0, qv_double);
    Mm row(0, 0, 0, 1, static_cast<int>(fids.size()), qv_double);
    // A shorter result means the allocation was refused and already reported.
    if (row.size() != static_cast<int>(fids.size()))
        return x_M;
    std::memcpy(row.addr(), fids.data(), fids.size() * sizeof(double));
    return row;
}

// Fills fid and message in every case: the slot number and nop_M on success, or -1 and a text on
// failure.
void open_file(const Mm& name_arg, const std::string& mode_arg, const std::string& format_name, Mm& fid,
               Mm& message)
{
    fill_table();
    std::string mode = mode_arg;
    // Binary is the default: "r" becomes "rb", while "rt" keeps its 't', which system_mode removes
    // before the system sees it.
    if (mode.find('b') == std::string::npos && mode.find('t') == std::string::npos)
        mode += 'b';
    std::string name = value_text(name_arg);
    if (name.empty()) {
        fid = Mm(-1.0);
        message = TM("filename is empty");
        return;
    }
    const int format = machine_format_code(format_name.c_str());
    if (format == -1)
        warning("fopen: don't know how to convert from machine format");
    // The name "all" lists the open fids instead of opening a file of that name; the machine
    // format has already been checked and warned about by then.
    if (name == "all") {
        fid = open_fids();
        message = nop_M;
        return;
    }
    std::FILE* stream = nullptr;
    // Writes, appends and updates (any '+', so "r+" too) open the name directly; only pure reads
    // are searched for along the search path.
    if (mode.find('r') == std::string::npos || mode.find('+') != std::string::npos) {
        stream = platform::open_file(name, system_mode(mode).c_str());
    } else {
        stream = open_on_path(static_cast<const search_path*>(mpath_pointer), nullptr, name, 0);
    }
    // A stream that opens already in an error state is closed and treated as a failed open.
    if (!stream || std::ferror(stream)) {
        if (stream)
            std::fclose(stream);
        fid = Mm(-1.0);
        message = TM("File error");
        return;
    }
    {
        mt_lock guard(lock_files);
        // The lowest free slot from 3 is taken, so fids freed by fclose are reused. Every field is
        // stored before open is set to 1.
        for (int k = first_user_fid; k <= last_user_fid; ++k) {
            fid_slot& s = fid_table[k];
            if (s.open)
                continue;
            s.stream = stream;
            s.name = name;
            s.format = format;
            s.mode = mode;
            s.open = 1;
            fid = Mm(static_cast<double>(k));
            message = nop_M;
            return;
        }
    }
    // The table is full: the stream is closed so it is not left without a slot, and the outputs
    // are set before error in case a hook returns.
    std::fclose(stream);
    fid = Mm(-1.0);
    message = TM("Too many files");
    error("Too many files");
}

std::string text_or_default(const Mm& x) { return value_text(x); }

} // namespace

// A scalar that is neither text nor a cell is a fid query and gives that slot's name, or nop_M for
// an unknown or closed fid; anything else opens the named file for reading.
Mm fopen(const Mm& name)
{
    if (!isstr(name) && name.gettype() != qv_cell && name.size() == 1) {
        fill_table();
        const int k = saturated_int(first_value(name));
        if (k < 0 || k >= table_size || !fid_table[k].open)
            return nop_M;
        return TM(fid_table[k].name.c_str());
    }
    Mm fid, message;
    open_file(name, "r", "n", fid, message);
    return fid;
}

Mm fopen(const Mm& name, const Mm& mode)
{
    Mm fid, message;
    open_file(name, text_or_default(mode), "n", fid, message);
    return fid;
}

Mm fopen(const Mm& name, const Mm& mode, const Mm& machineformat)
{
    Mm fid, message;
    open_file(name, text_or_default(mode), text_or_default(machineformat), fid, message);
    return fid;
}

Mm fopen(const Mm& name, i_o_t, Mm& fid, Mm& message)
{
    // For a fid query, the query overload fills fid with the name and message with the mode, and
    // drops the machine format.
    if (!isstr(name) && name.gettype() != qv_cell && name.size() == 1) {
        Mm format;
        return fopen(name, i_o, fid, message, format);
    }
    open_file(name, "r", "l", fid, message);
    return x_M;
}

Mm fopen(const Mm& name, const Mm& mode, i_o_t, Mm& fid, Mm& message)
{
    open_file(name, text_or_default(mode), "l", fid, message);
    return x_M;
}

Mm fopen(const Mm& name, const Mm& mode, const Mm& machineformat, i_o_t, Mm& fid, Mm& message)
{
    open_file(name, text_or_default(mode), text_or_default(machineformat), fid, message);
    return x_M;
}

// Unknown or closed fids, or a non-scalar argument, give three empty texts rather than an error.
Mm fopen(const Mm& fid, i_o_t, Mm& name, Mm& mode, Mm& machineformat)
{
    fill_table();
    const int k = fid.size() == 1 ? saturated_int(first_value(fid)) : -1;
    if (k < 0 || k >= table_size || !fid_table[k].open) {
        name = TM("");
        mode = TM("");
        machineformat = TM("");
        return x_M;
    }
    name = TM(fid_table[k].name.c_str());
    mode = TM(fid_table[k].mode.c_str());
    machineformat = TM(machine_format_name(fid_table[k].format));
    return x_M;
}

Mm fclose(const Mm& fid)
{
    fill_table();
    // Any text closes every user slot, open or not, under one lock; slots 0 to 2 are left alone.
    if (isstr(fid)) {
        mt_lock guard(lock_files);
        for (int k = first_user_fid; k < table_size; ++k) {
            fid_slot& s = fid_table[k];
            if (s.open && s.stream)
                std::fclose(s.stream);
            s.stream = nullptr;
            // Frees the line buffer so the next file in this slot starts getline with a fresh
            // buffer.
            s.line.reset();
            s.line_capacity = 0;
            s.open = 0;
        }
        return x_M;
    }
    if (fid.size() != 1) {
        error("Size of fid %s not one.", name_of(fid));
        return Mm(-1.0);
    }
    // Rounded, not truncated as in check_fid: 2.4 rounds to 2 and is refused here. Negatives and
    // NaN give 0 and reach this same message.
    const long long f = rounded_count(first_value(fid));
    if (f <= 2) {
        error("fclose: can not close stdin/stdout/stderr, fid is %s", name_of(fid));
        return x_M;
    }
    const int k = check_fid(fid, 1);
    if (k < 0)
        return Mm(-1.0);
    // The slot is freed under the lock that fopen takes free slots under.
    mt_lock guard(lock_files);
    fid_slot& s = fid_table[k];
    // Writes that failed earlier (their error indicator still set) fail
    // the close too, as well as a flush that fails now.
    const bool failed_before = s.stream && std::ferror(s.stream);
    const int status = s.stream ? std::fclose(s.stream) : 0;
    s.stream = nullptr;
    s.line.reset();
    s.line_capacity = 0;
    s.open = 0;
    // 0 when the close succeeded and no earlier error was pending; -1 otherwise.
    return Mm(status == 0 && !failed_before ? 0.0 : -1.0);
}

// ---- lines ----

namespace {

// The most characters fgets(fid, n) takes at once; fgets(fid) and fgetl
// read the next line whole, however long.
constexpr long long longest_counted_line = 0x4000;
// No count limit: next_line's count tests never stop a line short.
constexpr long long whole_line = LLONG_MAX;

// A char row of the bytes, each the signed code that text made any other
// way (TM, sprintf, sscanf) gives the same byte, so that a line read back
// equals the text written; a final "\r\n" read as "\n"; with strip, every
// character 10 and 13 left out.
Mm line_value(const char* data, std::size_t n, bool strip)
{
    // The pair is collapsed on a copy and the result handled by recursion; "ab\r\n" becomes
    // "ab\n", and with strip "ab".
    if (n >= 2 && data[n - 2] == '\r' && data[n - 1] == '\n') {
        std::string joined(data, n - 2);
        joined += '\n';
        return line_value(joined.data(), joined.size(), strip);
    }
    std::size_t kept = n;
    // When any '\r' is present, every '\n' and '\r' is counted out; otherwise only a final '\n'
    // is. For example "a\rb\n" keeps 2.
    if (strip) {
        if (std::memchr(data, '\r', n))
            for (std::size_t k = 0; k < n; ++k)
                kept -= data[k] == '\n' || data[k] == '\r';
        else
            kept -= n > 0 && data[n - 1] == '\n';
    }
    // Mm dimensions are int, so longer lines are refused rather than truncated.
    if (kept > static_cast<std::size_t>(INT_MAX)) {
        error("Out of memory!");
        return x_M;
    }
    Mm t(0, 0, 0, 1, static_cast<int>(kept), qv_double);
    if (t.size() != static_cast<int>(kept))
        return x_M;
    double* p = t.addr();
    const signed char* c = reinterpret_cast<const signed char*>(data);
    // The plain path copies the first kept bytes, which for an unstripped line are all of them;
    // the other path filters while copying.
    if (kept == n || !strip) {
        for (std::size_t k = 0; k < kept; ++k)
            p[k] = c[k];
    } else {
        for (std::size_t k = 0; k < n; ++k)
            if (c[k] != '\n' && c[k] != '\r')
                *p++ = c[k];
    }
    t.setstr(1);
    return t;
}

// The next line, of at most count characters.
Mm next_line(const Mm& fid, long long count, bool strip)
{
    // -1 for a refused fid, a missing stream, or an end-of-file indicator already set; empty text
    // when count is below 1.
    const int slot = check_fid(fid, 1);
    std::FILE* f = slot < 0 ? nullptr : stream_of(slot);
    if (!f || std::feof(f))
        return Mm(-1.0);
    if (count < 1)
        return TM("");
    if (slot > 2) {
        // A seekable file: the line read whole, its part past count given
        // back to the stream.
        fid_slot& s = fid_table[slot];
        // Ownership passes to getline, which may reallocate the buffer, and is taken back straight
        // after, so the buffer and its capacity persist between calls.
        char* buffer = s.line.release();
        const ssize_t got = ::getline(&buffer, &s.line_capacity, f);
        s.line.reset(buffer);
        if (got <= 0)
            return Mm(-1.0);
        std::size_t n = static_cast<std::size_t>(got);
        // For a 10-byte line and count 4, the stream is moved back 6 bytes so the next read starts
        // at the fifth byte. If that seek fails, the whole line is returned.
        if (got > count && fseeko(f, -static_cast<off_t>(got - count), SEEK_CUR) == 0)
            n = static_cast<std::size_t>(count);
        return line_value(buffer, n, strip);
    }
    // Standard streams are read one byte at a time up to count, a '\n' or EOF, so nothing past
    // count is consumed and nothing has to be given back.
    std::string line;
    int c = 0;
    while (static_cast<long long>(line.size()) < count && (c = std::getc(f)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (line.empty())
        return Mm(-1.0);
    return line_value(line.data(), line.size(), strip);
}

} // namespace

Mm fgets(const Mm& fid) { return next_line(fid, whole_line, false); }

Mm fgets(const Mm& fid, const Mm& n)
{
    // The count is saturated, then capped: fgets(fid, 1e6) takes at most 16384 characters, and NaN
    // becomes a negative count that yields empty text.
    return next_line(fid, std::min<long long>(saturated_int(first_value(n)), longest_counted_line), false);
}

Mm fgetl(const Mm& fid) { return next_line(fid, whole_line, true); }

// ---- stream state ----

Mm feof(const Mm& fid)
{
    // 0 for a refused fid, after the error has been reported.
    std::FILE* f = fid_file(fid);
    return Mm(f && std::feof(f) ? 1.0 : 0.0);
}

Mm ferror(const Mm& fid) { return ferror(fid, Mm()); }

Mm ferror(const Mm& fid, const Mm& clear)
{
    Mm message, errnum;
    ferror(fid, clear, i_o, message, errnum);
    return message;
}

Mm ferror(const Mm& fid, i_o_t, Mm& message, Mm& errnum) { return ferror(fid, Mm(), i_o, message, errnum); }

// errnum is the stream's error indicator value, not errno. Any text as clear resets the indicator
// after it has been read.
Mm ferror(const Mm& fid, const Mm& clear, i_o_t, Mm& message, Mm& errnum)
{
    std::FILE* f = fid_file(fid);
    const int e = f ? std::ferror(f) : 0;
    message = TM(e ? "File error" : "");
    errnum = Mm(static_cast<double>(e));
    if (f && isstr(clear))
        std::clearerr(f);
    return x_M;
}

Mm fflush(const Mm& fid)
{
    std::FILE* f = fid_file(fid);
    // 0 on success; 1 for a failed flush or a refused fid.
    return Mm(f && std::fflush(f) == 0 ? 0.0 : 1.0);
}

Mm frewind(const Mm& fid)
{
    const int k = check_fid(fid, 1);
    // Standard streams cannot be rewound here and give -1.
    if (k < 0 || is_standard(k))
        return Mm(-1.0);
    return Mm(fseeko(fid_table[k].stream, 0, SEEK_SET) == 0 ? 0.0 : -1.0);
}

Mm fseek(const Mm&) { return Mm(error_input("fseek", 1)); }
Mm fseek(const Mm&, const Mm&) { return Mm(error_input("fseek", 2)); }

Mm fseek(const Mm& fid, const Mm& offset, const Mm& origin)
{
    const int k = check_fid(fid, 1);
    if (k < 0)
        return Mm(-1.0);
    int whence = SEEK_CUR;
    // Origin as text must be "bof", "cof" or "eof"; any other text is reported and, if error
    // returns, the seek goes on from the current position.
    if (isstr(origin)) {
        const std::string o = value_text(origin);
        if (o == "bof")
            whence = SEEK_SET;
        else if (o == "cof")
            whence = SEEK_CUR;
        else if (o == "eof")
            whence = SEEK_END;
        else
            error("fseek: origin %s not bof, cof or eof", name_of(origin));
    } else {
        const double o = first_value(origin);
        // A numeric origin goes by its sign: negative means start, positive means end, and zero
        // (or NaN) means current.
        whence = o < 0 ? SEEK_SET : (o > 0 ? SEEK_END : SEEK_CUR);
    }
    if (is_standard(k))
        return Mm(-1.0);
    // The offset is truncated toward zero; NaN and magnitudes past the off_t range give -1 because
    // the comparison fails.
    const double off = std::trunc(first_value(offset));
    if (!(std::fabs(off) < 9.2e18))
        return Mm(-1.0);
    return Mm(fseeko(fid_table[k].stream, static_cast<off_t>(off), whence) == 0 ? 0.0 : -1.0);
}

Mm ftell(const Mm& fid)
{
    const int k = check_fid(fid, 1);
    if (k < 0 || is_standard(k))
        return Mm(-1.0);
    // ftello's own -1 on failure passes through as the result.
    return Mm(static_cast<double>(ftello(fid_table[k].stream)));
}

// ---- formatted output and input ----

namespace {

// Target 0 writes nothing, and targets 1 and 2 both go through qv_printf; the text is copied so
// that %s gets a terminated string.
void write_text(long long target, std::FILE* f, const char* text, std::size_t n)
{
    if (n == 0 || target == 0)
        return;
    if (target == 1 || target == 2) {
        const std::string s(text, n);
        qv_printf("%s", s.c_str());
        return;
    }
    std::fwrite(text, 1, n, f);
}

// Prints format to fid with the elements of args (a cell) in turn.
Mm print_to(const Mm& fid, const Mm& format, const Mm& args)
{
    std::FILE* f = fid_file(fid);
    if (!f)
        return x_M;
    // The fid rounded decides console output, while f came from check_fid's truncated slot.
    const long long target = rounded_count(first_value(fid));
    const std::string text = value_text(format);
    // A cell (not a struct) prints the whole format once per element; any other value is printed
    // by one pass with itself as the argument.
    const bool list = args.gettype() == qv_cell && !args.isstruct();
    const int n = list ? args.size() : 1;
    // An empty cell prints the format once, with escapes resolved and no conversions.
    if (n <= 0) {
        const std::string plain = unescape_format(text);
        write_text(target, f, plain.data(), plain.size());
        return Mm(0.0);
    }
    // The format is compiled once and reused for every element; the buffer is cleared before each
    // pass.
    format_spec compiled(text);
    growing_buffer<char> out;
    for (int k = 1; k <= n; ++k) {
        out.clear();
        format_print(compiled, list ? args.mr(k) : args, out);
        write_text(target, f, out.data(), out.size());
    }
    return Mm(0.0);
}

// A 1x2 cell of a and b; the result of cell is returned unchanged when it was refused.
Mm one_cell(const Mm& a, const Mm& b)
{
    Mm c = cell(Mm(1.0), Mm(2.0));
    if (c.gettype() != qv_cell)  // refused under a returning error hook
        return c;
    c.mr(1) = a;
    c.mr(2) = b;
    return c;
}

} // namespace

Mm fprintf(const Mm& format) { return fprintf(Mm(1.0), format); }

Mm fprintf(const Mm& first, const Mm& second)
{
    // A text first argument is the format, printed to stdout once for second and once for nop_M.
    if (isstr(first)) {
        print_to(Mm(1.0), first, one_cell(second, nop_M));
        return x_M;
    }
    // With a fid, the format is printed once with nop_M as its only argument.
    Mm list = cell(Mm(1.0), Mm(1.0));
    if (list.gettype() != qv_cell)  // refused under a returning error hook
        return x_M;
    list.mr(1) = nop_M;
    return print_to(first, second, list);
}

Mm fprintf(const Mm& fid, const Mm& format, const Mm& args)
{
    // Text in the fid position is the format: format, then each element of args, are each printed
    // once to stdout. For example fprintf("%g\n", 1, {2, 3}) prints three lines.
    if (isstr(fid)) {
        const bool list = args.gettype() == qv_cell && !args.isstruct();
        const int n = list ? args.size() : 1;
        Mm all = cell(Mm(1.0), Mm(static_cast<double>(n + 1)));
        if (all.gettype() != qv_cell)  // refused under a returning error hook
            return x_M;
        all.mr(1) = format;
        for (int k = 1; k <= n; ++k)
            all.mr(k + 1) = list ? args.mr(k) : args;
        print_to(Mm(1.0), fid, all);
        return x_M;
    }
    return print_to(fid, format, args);
}

Mm printf(const Mm& format)
{
    fprintf(Mm(1.0), format);
    return x_M;
}

Mm printf(const Mm& format, const Mm& args)
{
    print_to(Mm(1.0), format, args);
    return x_M;
}

Mm fscanf(const Mm&) { return Mm(error_input("fscanf", 1)); }

// An Inf size reads to the end of the input.
Mm fscanf(const Mm& fid, const Mm& format) { return fscanf(fid, format, Inf); }

Mm fscanf(const Mm& fid, const Mm& format, const Mm& size)
{
    Mm a, count, errmsg;
    fscanf(fid, format, size, i_o, a, count, errmsg);
    return a;
}

Mm fscanf(const Mm& fid, const Mm& format, i_o_t, Mm& a, Mm& count)
{
    Mm errmsg;
    return fscanf(fid, format, Inf, i_o, a, count, errmsg);
}

Mm fscanf(const Mm& fid, const Mm& format, const Mm& size, i_o_t, Mm& a, Mm& count)
{
    Mm errmsg;
    return fscanf(fid, format, size, i_o, a, count, errmsg);
}

Mm fscanf(const Mm& fid, const Mm& format, const Mm& size, i_o_t, Mm& a, Mm& count, Mm& errmsg)
{
    std::FILE* f = fid_file(fid);
    if (!f)
        return x_M;
    format_scan(f, nullptr, format, size, i_o, a, count, errmsg);
    return x_M;
}

// ---- unformatted input and output ----

namespace {

// The file's byte order for a machine-format argument: an unknown name
// takes the fid's own; unknown throughout counts as native.
bool swapping(const Mm& fid, const std::string& format_name)
{
    // An unknown machine format name falls back to the format recorded at fopen.
    int format = machine_format_code(format_name.c_str());
    if (format == -1)
        format = fid_format(fid);
    return format != -1 && format != native_format;
}

long long extent(double v)
{
    // Truncates; NaN and values of 0 or less give 0, and Inf gives LLONG_MAX.
    if (std::isnan(v) || v <= 0)
        return 0;
    if (v >= 9.2e18)
        return LLONG_MAX;
    return static_cast<long long>(v);
}

void read_values(const Mm& fid, const Mm& size, const std::string& precision, const Mm& skip_arg,
                 const std::string& format_name, Mm& a, Mm& count)
{
    // Every argument is checked before an output is touched: a refused
    // call leaves them as they were.
    if (size.size() > 2) {
        error("fread: can not read multi-dimensional matrices");
        return;
    }
    const int k = check_fid(fid, 1);
    if (k < 0)
        return;
    std::FILE* f = stream_of(k);
    // find_precision sets s to the element size in bytes.
    int s = 8;
    const int code = find_precision(precision.c_str(), &s);
    if (code < 0) {
        unknown_precision(precision.c_str());
        return;
    }
    const bool swap = swapping(fid, format_name);
    // A gap past any file reads like one of 2^40 bytes; the bound keeps the
    // sums below in range.
    const long long skip = std::min(rounded_count(first_value(skip_arg)), 1LL << 40);

    // The size is worked on as a dense double copy.
    Mm sz = size;
    if (sz.gettype() != qv_double || sz.issparse())
        sz.deepcopy(0, 0, size, qv_double);
    if (sz.gettype() != qv_double || sz.issparse())
        return;  // "Out of memory!" went to a hook that returned
    // n rows from the first element and m columns from the second, default 1; so a size of Inf
    // gives one column of everything left.
    const long long n = sz.size() >= 1 ? extent(*sz.addr(1)) : LLONG_MAX;
    long long m = sz.size() >= 2 ? extent(*sz.addr(2)) : 1;
    if (n == 0 && m == LLONG_MAX)
        m = 0;  // no rows of as many columns as there are: nothing to read

    // Bytes left from the position to the end, the position kept.
    long long left = 0;
    // For standard streams left stays 0, so the sizes computed below come out empty.
    if (!is_standard(k)) {
        const off_t here = ftello(f);
        if (here >= 0 && fseeko(f, 0, SEEK_END) == 0) {
            const off_t end = ftello(f);
            left = end > here ? end - here : 0;
            fseeko(f, here, SEEK_SET);
        }
    }
    const long long step = skip + s;
    // The first element needs s bytes and each later one s + skip more. For example left 20, s 4
    // and skip 2 give (20 - 4) / 6 + 1 = 3 elements, at bytes 0, 6 and 12.
    const long long available = left < s ? 0 : (left - s) / step + 1;
    long long rows = n, cols = m;
    bool over = false;
    // More rows asked for than the file supplies: one column of what is there.
    if (n > available) {
        rows = available;
        cols = 1;
        over = true;
    } else if (n > 0 && m > available / n) {  // n x m > available, without overflow
        rows = n;
        // n rows are kept, with enough columns to cover the bytes left. For example left 20, s 4,
        // skip 0, n 2 and m 10: available is 5, so cols = 27 / 8 = 3 and a 2x3 result has its last
        // slot zero-filled.
        cols = n > 0 ? (left + step * n - 1) / (step * n) : 0;
        over = true;
    }
    if (rows > INT_MAX || cols > INT_MAX || (cols > 0 && rows > INT_MAX / cols)) {
        error("Out of memory!");
        return;
    }
    Mm result(0, 0, 0, static_cast<int>(rows), static_cast<int>(cols), qv_double);
    // A smaller result means the allocation was refused.
    if (result.size() != rows * cols)
        return;
    const std::size_t total = static_cast<std::size_t>(rows * cols);
    double* p = result.addr();
    std::size_t got = 0;
    if (total == 0) {
        // an empty result has no storage to read into
    } else if (skip == 0) {
        got = read_as_precision(p, total, f, code, swap);
    } else {
        // Element by element with a seek after each; a failed seek still counts the element just
        // read, then stops.
        for (; got < total; ++got) {
            if (read_as_precision(p + got, 1, f, code, swap) != 1)
                break;
            if (fseeko(f, static_cast<off_t>(skip), SEEK_CUR) != 0) {
                ++got;
                break;
            }
        }
    }
    if (total > got)
        std::fill(p + got, p + total, 0.0);  // what the file did not supply
    if (over)
        std::fgetc(f);  // sets the end-of-file indicator
    // The outputs are set only here, so every earlier return leaves a and count untouched.
    a = result;
    count = Mm(static_cast<double>(got));
}

bool is_text(const Mm& x) { return isstr(x); }

} // namespace

Mm fread(const Mm& fid) { return fread(fid, Inf); }
Mm fread(const Mm& fid, const Mm& size) { return fread(fid, size, TM("uchar")); }
Mm fread(const Mm& fid, const Mm& size, const Mm& precision) { return fread(fid, size, precision, Mm(0.0)); }

Mm fread(const Mm& fid, const Mm& size, const Mm& precision, const Mm& skip)
{
    return fread(fid, size, precision, skip, TM("?"));
}

Mm fread(const Mm& fid, const Mm& size, const Mm& precision, const Mm& skip, const Mm& machineformat)
{
    Mm a, count;
    fread(fid, size, precision, skip, machineformat, i_o, a, count);
    return a;
}

Mm fread(const Mm& fid, i_o_t, Mm& a, Mm& count) { return fread(fid, Inf, i_o, a, count); }

Mm fread(const Mm& fid, const Mm& size, i_o_t, Mm& a, Mm& count)
{
    return fread(fid, size, TM("uchar"), i_o, a, count);
}

Mm fread(const Mm& fid, const Mm& size, const Mm& precision, i_o_t, Mm& a, Mm& count)
{
    return fread(fid, size, precision, Mm(0.0), i_o, a, count);
}

Mm fread(const Mm& fid, const Mm& size, const Mm& precision, const Mm& skip, i_o_t, Mm& a, Mm& count)
{
    return fread(fid, size, precision, skip, TM("?"), i_o, a, count);
}

// For example fread(fid, "int16", "b") reads everything as int16 and takes "b" as the machine
// format.
Mm fread(const Mm& fid, const Mm& size, const Mm& precision, const Mm& skip, const Mm& machineformat, i_o_t, Mm& a,
         Mm& count)
{
    // A text where the size stands is the precision; where the skip
    // stands, the machine format.
    if (is_text(size))
        read_values(fid, Inf, value_text(size), Mm(0.0), value_text(precision), a, count);
    else if (is_text(skip))
        read_values(fid, size, value_text(precision), Mm(0.0), value_text(skip), a, count);
    else
        read_values(fid, size, value_text(precision), skip, value_text(machineformat), a, count);
    return x_M;
}

Mm fwrite(const Mm&) { return Mm(error_input("fwrite", 1)); }
Mm fwrite(const Mm& fid, const Mm& a) { return fwrite(fid, a, TM("uchar")); }
Mm fwrite(const Mm& fid, const Mm& a, const Mm& precision) { return fwrite(fid, a, precision, Mm(0.0)); }

Mm fwrite(const Mm& fid, const Mm& a, const Mm& precision, const Mm& skip)
{
    return fwrite(fid, a, precision, skip, TM("?"));
}

Mm fwrite(const Mm& fid, const Mm& a, const Mm& precision, const Mm& skip, const Mm& machineformat)
{
    // Text precision is required; a refused fid gives a count of 0.
    if (!isstr(precision)) {
        error("fwrite: precision not a string");
        return x_M;
    }
    const int k = check_fid(fid, 1);
    if (k < 0)
        return Mm(0.0);
    std::FILE* f = stream_of(k);
    const bool swap = swapping(fid, value_text(machineformat));
    int s = 8;
    const int code = fileio(value_text(precision).c_str(), &s);
    // The gap is rounded half up; 0 or less, or NaN, writes without gaps.
    const long long gap = rounded_count(first_value(skip));
    Mm values = a;
    if (a.gettype() != qv_double || a.issparse())
        values.deepcopy(0, 0, a, qv_double);
    if (values.gettype() != qv_double || values.issparse())
        return Mm(0.0);  // refused memory, reported: nothing written
    const std::size_t n = values.size() > 0 ? static_cast<std::size_t>(values.size()) : 0;
    std::size_t written = 0;
    if (gap == 0) {
        // The whole block goes out at once; with a gap, each element is followed by a seek, and a
        // failed seek still counts the element already written.
        written = write_block_as_precision(values.addr(), n, f, code, swap);
    } else {
        for (; written < n; ++written) {
            if (write_as_precision(values.addr()[written], f, code, swap) != 1)
                break;
            if (fseeko(f, static_cast<off_t>(gap), SEEK_CUR) != 0) {
                ++written;
                break;
            }
        }
    }
    // The number of elements written.
    return Mm(static_cast<double>(written));
}

// The fid of standard error.
Mm stderrM() { return Mm(2.0); }
