// Member operations of Mm beyond construction: converted private copies,
// shape queries, bounds-tested element access, struct field names and the
// upkeep of sparse storage.
#include "engine/scalar_real.hpp"
#include "value/globals.hpp"
#include "value/mm_access.hpp"
#include "value/report.hpp"
#include "value/scratch.hpp"
#include "value/sparse_storage.hpp"
#include "velkor/checks.h"
#include "velkor/report.h"
#include "velkor/runtime.h"
#include "velkor/value.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace {

// Unused slots of a field-name array point here; the array ends in null.
char placeholder_name[] = "char";

// What a bounds-tested accessor hands out after a failed check whose error
// hook returned: never an element outside the value.
thread_local double scratch_double;
// The byte counterpart of scratch_double, handed out by ur after a failed check. Being
// thread_local, two threads whose checks fail write to separate places.
thread_local unsigned char scratch_byte;

// What mr hands out after a failed check whose error hook returned, in place of an element outside
// the cell.
Mm& scratch_cell() { return failed_access_sink; }

// Copies a field name with its terminator into qv_malloc storage. The name must not be null, since
// strlen reads it; addfield tests for that first. A failed allocation throws bad_alloc after the
// report, so a returning hook cannot leave a null name in the list.
char* copy_name(const char* name)
{
    std::size_t n = std::strlen(name);
    char* c = static_cast<char*>(qv_malloc(n + 1));
    if (!c) {
        error("Out of memory!");
        throw std::bad_alloc();
    }
    std::memcpy(c, name, n + 1);
    return c;
}

// The test getreal applies to each imaginary part: -0.0 counts as zero, while NaN does not.
inline bool is_zero_part(double v) { return v == 0; }

// Converts n source elements of one storage kind into another.
template <class To, class From>
void convert_elements(To* out, const From* in, int n);

// Double to double is a plain block copy; a count of zero or less copies nothing.
template <>
void convert_elements(double* out, const double* in, int n)
{
    if (n > 0)
        std::memcpy(out, in, sizeof(double) * n);
}
// Bytes widen to doubles exactly.
template <>
void convert_elements(double* out, const unsigned char* in, int n)
{
    for (int k = 0; k < n; ++k)
        out[k] = in[k];
}
// Doubles narrow to bytes one at a time by double_to_byte's rule.
template <>
void convert_elements(unsigned char* out, const double* in, int n)
{
    for (int k = 0; k < n; ++k)
        out[k] = double_to_byte(in[k]);
}
// Byte to byte is a plain block copy.
template <>
void convert_elements(unsigned char* out, const unsigned char* in, int n)
{
    if (n > 0)
        std::memcpy(out, in, n);
}

// All-zero bytes, which read as +0.0 for double, 0 for bytes and position 0 for int indices.
template <class To>
void fill_zero(To* out, int n)
{
    if (n > 0)
        std::memset(out, 0, sizeof(To) * n);
}

} // namespace

// ---- conversion and sharing ----

void Mm::deepcopy(int complex, int sparse, const Mm& src, qv_matrix_types type)
{
    // qv_none keeps the source's element type. After this line, type is still qv_none only when
    // the source's own type is qv_none.
    if (type == qv_none)
        type = static_cast<qv_matrix_types>(src.flags.type);
    if (type == qv_cell)
        complex = 0;  // cells have no imaginary storage: the real parts become the elements
    // Settled before nnz and the data pointers are read, as require_type does before the accessors
    // hand out elements.
    src.settle();
    // n counts the source's stored elements, the count its data blocks hold.
    const int n = src.nnz;
    // A full copy of a sparse source scatters its stored elements.
    const bool scatter = !sparse && src.flags.sparse;
    // A cell cannot become numbers. This is refused before anything is allocated, so *this stays
    // as it was.
    if ((type == qv_double || type == qv_uint8) && src.flags.type == qv_cell) {
        error("Can not convert %s into a numeric matrix", matrix_display_name(src));
        return;
    }
    // A full copy of a sparse value is its full form, held to that form's
    // limit (sort, double and the set functions make sparse values full).
    if (scatter && refuse_full_form(std::int64_t{src.rows()} * src.cols()))
        return;

    Mm out(complex, sparse, n, src.ndims, src.dims, type);
    // Any mismatch in type, sparsity or full size means construction failed, and *this is left
    // untouched.
    if (out.flags.type != type || out.flags.sparse != (sparse ? 1 : 0) || (!sparse && out.size() != src.size()))
        return;  // "Out of memory!" went to a hook that returned: unchanged
    // count elements are copied position for position. A scatter copies none that way, because its
    // elements go to the positions the source's index names.
    const int m = out.nnz;
    const int count = scatter ? 0 : std::min(n, m);
    // A source of another kind, qv_none included, contributes nothing, so a numeric copy of it
    // holds only zeros.
    const bool src_typed = src.flags.type == qv_double || src.flags.type == qv_uint8 || src.flags.type == qv_cell;

    if (type == qv_double || type == qv_uint8 || type == qv_none) {
        // The whole destination is zeroed first. The positions a scatter skips, and any room past
        // count, then read as zero.
        auto fill = [&](auto* re, auto* im) {
            using T = std::remove_pointer_t<decltype(re)>;
            fill_zero(re, m);
            if (im)
                fill_zero(im, m);
            // Cell sources never reach here for numeric targets (refused above). This return
            // covers untyped sources, which stay all zero.
            if (!src_typed || src.flags.type == qv_cell)
                return;
            // Example scatter: a 3x1 sparse source with index {0,2} and values {5,7} gives the
            // full column [5 0 7]. Each element is converted singly into its zero-based position.
            auto place = [&](auto* dst, const auto* from) {
                if (scatter) {
                    for (int k = 0; k < n; ++k) {
                        T one;
                        convert_elements(&one, from + k, 1);
                        dst[src.index[k]] = one;
                    }
                } else {
                    convert_elements(dst, from, count);
                }
            };
            // The imaginary part is copied only when both sides have one. A complex copy of a real
            // source keeps imaginary zeros.
            if (src.flags.type == qv_double) {
                place(re, static_cast<const double*>(src.pr));
                if (im && src.pi)
                    place(im, static_cast<const double*>(src.pi));
            } else {
                place(re, static_cast<const unsigned char*>(src.pr));
                if (im && src.pi)
                    place(im, static_cast<const unsigned char*>(src.pi));
            }
        };
        if (type == qv_uint8)
            fill(static_cast<unsigned char*>(out.pr), static_cast<unsigned char*>(out.pi));
        else
            fill(static_cast<double*>(out.pr), static_cast<double*>(out.pi));
    } else {  // to cells: numbers become one-element doubles, cell elements are shared
        // The element type alone picks the branch, so only qv_cell targets come here.
        Mm* dst = out.getpr(static_cast<Mm*>(nullptr));
        if (src.flags.type == qv_cell) {
            const Mm* from = static_cast<const Mm*>(src.pr);
            for (int k = 0; k < count; ++k)
                dst[k] = from[k];
        } else if (src.flags.type == qv_double) {
            const double* from = static_cast<const double*>(src.pr);
            for (int k = 0; k < count; ++k)
                dst[k] = Mm(from[k]);
        } else if (src.flags.type == qv_uint8) {
            const unsigned char* from = static_cast<const unsigned char*>(src.pr);
            for (int k = 0; k < count; ++k)
                dst[k] = Mm(double(from[k]));
        }
    }

    // A sparse target copies the source's positions, or numbers a full source's elements
    // 0..count-1 in order, keeping every element, zeros included.
    if (sparse && out.index) {
        if (src.flags.sparse && src.index)
            std::memcpy(out.index, src.index, sizeof(int) * count);
        else
            std::iota(out.index, out.index + count, 0);
    }
    // Names are appended in order with no_lookup set, so no duplicate test is made.
    for (int k = 0; k < src.nfields; ++k)
        out.addfield(src.fields[k], 1);
    out.classid = src.classid;
    // Text and logical values are doubles: converted to bytes or cells they
    // are numbers, so a value never claims to be text while holding bytes.
    const bool keeps_marks = type == qv_double || type == src.flags.type;
    // Example: text held in doubles keeps its text mark when copied to double, and loses it when
    // copied to uint8 or to a cell.
    out.flags.str = keeps_marks ? src.flags.str : 0;
    out.flags.logical = keeps_marks ? src.flags.logical : 0;
    out.flags.scalar_var = src.flags.scalar_var;
    // The target may have been given more room than n. Its stored count is held to what the source
    // supplied.
    if (sparse)
        out.nnz = std::min(n, out.nnz);
    *this = out;
}

// Keeps the source's sparsity.
void Mm::deepcopy(int complex, const Mm& src, qv_matrix_types type)
{
    deepcopy(complex, src.flags.sparse, src, type);
}

// The copy is complex exactly when the source has an imaginary part.
void Mm::deepcopy(const Mm& src, qv_matrix_types type) { deepcopy(src.pi != nullptr, src.flags.sparse, src, type); }

// force drops the imaginary view unconditionally, and non-double types always drop it. A double
// drops it only when all nnz imaginary parts are zero. The result is 1 when the value stays
// complex.
int Mm::getreal(int force) const
{
    if (!pi)
        return 0;
    bool drop = force || flags.type != qv_double;
    if (!drop) {
        const double* im = static_cast<const double*>(pi);
        drop = std::all_of(im, im + nnz, is_zero_part);
    }
    if (drop)
        const_cast<Mm*>(this)->pi = nullptr;  // the block keeps its room; only this view changes
    return pi != nullptr;
}

// A complex deepcopy of a real value gets zeroed imaginary parts. The result is 1 whether or not
// that copy succeeded under a returning hook.
int Mm::getcomplex()
{
    if (!pi)
        deepcopy(1, *this, qv_none);
    return 1;
}

// ---- shape ----

int Mm::size(int d) const
{
    // dims holds four entries, so only dimensions 1 to 4 are readable. Example: size(3) of a 2x3
    // value reshaped by reshape(r, c) is 1.
    if (d < 1 || d > 4) {
        error("%s.size(dim): no such dimension=%d", matrix_display_name(*this), d);
        return 0;
    }
    return dims[d - 1];
}

// Returns the 1-based number of the first dimension longer than 1, or 1 when there is none (a
// scalar or an empty value). Example: 1x5 gives 2.
int Mm::nsingleton() const noexcept
{
    for (int k = 0; k < ndims && k < 4; ++k)
        if (dims[k] > 1)
            return k + 1;
    return 1;
}

// Returns the 1-based number of the only dimension longer than 1, 0 when two or more are longer,
// and 2 when none is. Examples: 1x1x4 gives 3, 3x4 gives 0.
int Mm::vectordim() const noexcept
{
    int found = 0;
    for (int k = 0; k < ndims && k < 4; ++k)
        if (dims[k] > 1) {
            if (found)
                return 0;
            found = k + 1;
        }
    return found ? found : 2;
}

// Reads all four dims entries, not just ndims of them. Any zero gives 0, otherwise the largest;
// 3x7 gives 7.
int Mm::length() const noexcept
{
    int m = 0;
    for (int d : dims) {
        if (d == 0)
            return 0;
        m = std::max(m, d);
    }
    return m;
}

// Drops trailing dimensions of length 0 or 1, but never below two.
void Mm::collapse() noexcept
{
    while (ndims > 2 && dims[ndims - 1] <= 1)
        --ndims;
}

// The product is taken in 64 bits, so an overflowing r*c cannot match count by wrapping.
void Mm::reshape(int r, int c)
{
    int count = size();
    if (std::int64_t(r) * c != count) {
        error("reshape: size=%d is different than %d*%d", count, r, c);
        return;
    }
    ndims = 2;
    // An empty value always becomes 0x0 whatever r and c are; reshape(0, 5) gives 0x0.
    if (count == 0) {
        dims[0] = dims[1] = dims[2] = dims[3] = 0;
        return;
    }
    dims[0] = r;
    dims[1] = c;
    dims[2] = dims[3] = 1;
}

// Dimensions past the fourth are cut off before the product is taken, so they are never checked
// against count.
void Mm::reshape(int n, const int* const d)
{
    int count = size();
    if (n > 4)
        n = 4;
    std::int64_t product = 1;
    for (int k = 0; k < n; ++k)
        product *= d[k];
    if (product != count) {
        error("reshape: size=%d is different than the product of new dimensions", count);
        return;
    }
    // An empty value passes the check but keeps its dims unchanged.
    if (count == 0)
        return;
    // Example: d = {2,3,1} gives 2x3x1, then ndims 3 collapses to 2. Missing entries are filled
    // with 1.
    for (int k = 0; k < 4; ++k)
        dims[k] = k < n ? d[k] : 1;
    ndims = n < 2 ? 2 : n;
    collapse();
}

// ---- bounds-tested element access ----
//
// Positions are doubles tested before truncation (2.7 addresses element 2,
// NaN fails). A sparse value is bounded by its stored elements, the only
// ones its storage holds.

namespace {

// NaN fails both comparisons. Because 0.5 is below 1, it fails even though it would truncate to 0.
inline bool in_range(double k, int limit) { return k >= 1 && k <= limit; }

// Example: a sparse 10x10 value with 4 stored elements accepts linear positions 1 to 4 only.
inline int element_limit(const Mm& x) { return x.issparse() ? std::min(x.size(), x.getnnz()) : x.size(); }

// imaginary also demands an imaginary part. The message says ".r / .i" for ur and mr failures too.
bool require_type(const Mm& x, int type, bool imaginary)
{
    if (x.gettype() == type && (!imaginary || x.isc())) {
        x.settle();  // the accessors hand out the element itself
        return true;
    }
    error(".r / .i : wrong matrix type");
    return false;
}

} // namespace

// Makes four overloads for one data part: the first element, a linear position, (row,col) and
// (row,col,depth). The multi-index forms refuse sparse values outright, since their storage is not
// laid out by position. Offsets are summed in 64 bits; for example, (2,3) on a 4x5 value is 1 +
// 2*4 = 9.
#define DOUBLE_ACCESSORS(NAME, PART, IMAG)                                                                   \
    double& Mm::NAME() const                                                                               \
    {                                                                                                      \
        if (!require_type(*this, qv_double, IMAG))                                                         \
            return scratch_double;                                                                         \
        if (element_limit(*this) < 1) {                                                                    \
            error("%s.r(): matrix is empty", matrix_display_name(*this));                                  \
            return scratch_double;                                                                         \
        }                                                                                                  \
        return static_cast<double*>(PART)[0];                                                              \
    }                                                                                                      \
    double& Mm::NAME(double k) const                                                                       \
    {                                                                                                      \
        if (!require_type(*this, qv_double, IMAG))                                                         \
            return scratch_double;                                                                         \
        if (!in_range(k, element_limit(*this))) {                                                          \
            error("%s.r(idx): idx=%g out of matrix", matrix_display_name(*this), k);                       \
            return scratch_double;                                                                         \
        }                                                                                                  \
        return static_cast<double*>(PART)[static_cast<int>(k) - 1];                                        \
    }                                                                                                      \
    double& Mm::NAME(double row, double col) const                                                         \
    {                                                                                                      \
        if (!require_type(*this, qv_double, IMAG))                                                         \
            return scratch_double;                                                                         \
        if (flags.sparse || !in_range(row, dims[0]) || !in_range(col, dims[1])) {                         \
            error("%s.r(row,col): row=%g or col=%g out of matrix", matrix_display_name(*this), row, col); \
            return scratch_double;                                                                         \
        }                                                                                                  \
        return static_cast<double*>(PART)[(static_cast<int>(row) - 1) +                                     \
                                          std::int64_t(static_cast<int>(col) - 1) * dims[0]];             \
    }                                                                                                      \
    double& Mm::NAME(double row, double col, double depth) const                                           \
    {                                                                                                      \
        if (!require_type(*this, qv_double, IMAG))                                                         \
            return scratch_double;                                                                         \
        if (flags.sparse || !in_range(row, dims[0]) || !in_range(col, dims[1]) ||                          \
            !in_range(depth, dims[2])) {                                                                   \
            error("%s.r(row,col,depth): row=%g, col=%g or depth=%g out of matrix",                         \
                  matrix_display_name(*this), row, col, depth);                                            \
            return scratch_double;                                                                         \
        }                                                                                                  \
        return static_cast<double*>(PART)[(static_cast<int>(row) - 1) +                                     \
                                          std::int64_t(static_cast<int>(col) - 1) * dims[0] +              \
                                          std::int64_t(static_cast<int>(depth) - 1) * dims[0] * dims[1]];  \
    }

// r reads pr. i reads pi and so requires a complex value.
DOUBLE_ACCESSORS(r, pr, false)
DOUBLE_ACCESSORS(i, pi, true)
#undef DOUBLE_ACCESSORS

unsigned char& Mm::ur(int k) const
{
    // Positions here are ints, so no truncation takes place; 0 and negatives fail.
    if (!require_type(*this, qv_uint8, false))
        return scratch_byte;
    if (k < 1 || k > element_limit(*this)) {
        error("%s.ur(idx): idx=%d out of matrix", matrix_display_name(*this), k);
        return scratch_byte;
    }
    return static_cast<unsigned char*>(pr)[k - 1];
}

unsigned char& Mm::ur(int row, int col) const
{
    if (!require_type(*this, qv_uint8, false))
        return scratch_byte;
    // The two-index form refuses sparse values, as the double accessors do.
    if (flags.sparse || row < 1 || row > dims[0] || col < 1 || col > dims[1]) {
        error("%s.ur(row,col): row=%d or col=%d out of matrix", matrix_display_name(*this), row, col);
        return scratch_byte;
    }
    return static_cast<unsigned char*>(pr)[(row - 1) + std::int64_t(col - 1) * dims[0]];
}

Mm& Mm::mr(int k) const
{
    if (!require_type(*this, qv_cell, false))
        return scratch_cell();
    // Cells are bounded by their full size, not by element_limit.
    if (k < 1 || k > size()) {
        error("%s.mr(idx): idx=%d out of matrix", matrix_display_name(*this), k);
        return scratch_cell();
    }
    return static_cast<Mm*>(pr)[k - 1];
}

Mm& Mm::mr(int row, int col) const
{
    if (!require_type(*this, qv_cell, false))
        return scratch_cell();
    if (row < 1 || row > dims[0] || col < 1 || col > dims[1]) {
        error("%s.mr(row,col): row=%d or col=%d out of matrix", matrix_display_name(*this), row, col);
        return scratch_cell();
    }
    return static_cast<Mm*>(pr)[(row - 1) + std::int64_t(col - 1) * dims[0]];
}

// Reports nothing. A non-cell value or an out-of-range k yields nop_M instead of an element.
Mm Mm::safebr(int k) const
{
    if (flags.type == qv_cell && k >= 1 && k <= size())
        return getpr(static_cast<Mm*>(nullptr))[k - 1];
    return nop_M;
}

// ---- struct field names ----

int Mm::findfield(const char* field, int raise) const
{
    // A missing field is reported only when raise is set; either way the result is -1.
    const int k = mm_access::field_position(*this, field);
    if (k >= 0 || !raise)
        return k;
    if (!field)  // no structure has a field without a name
        error("%s: the field name is a null pointer", matrix_display_name(*this));
    else if (!fields)
        error("%s.%s: not a structure", matrix_display_name(*this), field);
    else
        error("%s.%s: structure field does not exist", matrix_display_name(*this), field);
    return -1;
}

const char* Mm::getfield(int k) const
{
    // Valid positions are 0 to nfields-1. Outside them, the result is null after the report.
    if (k < 0 || k >= nfields) {
        error("getfield: index=%d out of range [0..%d)", k, nfields);
        return nullptr;
    }
    return fields[k];
}

// Makes room for n names plus the ending null. Unused slots point at placeholder_name, so the only
// null is at position n, which addfield reads as "full". A failed allocation throws and keeps the
// old array.
void Mm::extend_nfields(int n)
{
    if (nfields >= n)
        return;
    char** grown = static_cast<char**>(qv_malloc(sizeof(char*) * (std::size_t(n) + 1)));
    if (!grown) {
        error("Out of memory!");
        throw std::bad_alloc();
    }
    for (int k = 0; k < nfields; ++k)
        grown[k] = fields[k];
    for (int k = nfields; k < n; ++k)
        grown[k] = placeholder_name;
    grown[n] = nullptr;
    qv_free(fields);
    fields = grown;
}

int Mm::addfield(const char* field, int no_lookup)
{
    if (!field) {
        error("%s: the field name is a null pointer", matrix_display_name(*this));
        return -1;
    }
    if (!no_lookup) {
        int k = findfield(field, 0);
        if (k >= 0)
            return k;
    }
    // A shared value is copied first, so the name list being extended is this value's own. If the
    // copy fails, a throw stops the change.
    if (dirty()) {
        deepcopy(*this, qv_none);
        if (dirty())
            throw std::bad_alloc();  // "Out of memory!" went to a hook that returned
    }
    // Example: after eight names in eight slots, fields[8] is the ending null, so the list grows
    // to sixteen. Before that, fields[nfields] is the placeholder.
    if (!fields)
        extend_nfields(8);
    else if (!fields[nfields])  // the null entry right after the last name: full
        extend_nfields(2 * nfields);
    // nfields rises only after copy_name returns, so a throw leaves the count as it was.
    fields[nfields] = copy_name(field);
    return nfields++;
}

int Mm::rmfield(const char* field)
{
    int k = findfield(field, 1);
    if (k < 0)
        return -1;
    if (dirty()) {
        deepcopy(*this, qv_none);
        if (dirty())
            return -1;  // "Out of memory!" went to a hook that returned
        // The name is looked up again in the private copy that deepcopy made.
        k = findfield(field, 1);
    }
    qv_free(fields[k]);
    for (int m = k + 1; m < nfields; ++m)
        fields[m - 1] = fields[m];
    // The vacated last slot gets the placeholder, so the ending null stays at the end of the room
    // and capacity is kept.
    fields[nfields - 1] = placeholder_name;
    --nfields;
    return k;
}

// ---- sparse storage ----

void Mm::sort()
{
    if (error_sparse(*this, "::sort"))
        return;
    // Already sorted or fewer than two elements: nothing moves.
    if (nnz < 2 || std::is_sorted(index, index + nnz))
        return;
    scratch<int> order(nnz);
    std::iota(order.get(), order.get() + nnz, 0);
    // Orders storage slots by position; the stable sort keeps repeated positions in their stored
    // order. Example: index {4,1,3} gives order {1,2,0}.
    std::stable_sort(order.get(), order.get() + nnz, [this](int a, int b) { return index[a] < index[b]; });
    auto apply = [this, &order](auto* data) {
        using T = std::remove_pointer_t<decltype(data)>;
        scratch<T> copy(nnz);
        std::memcpy(copy.get(), data, sizeof(T) * nnz);
        for (int k = 0; k < nnz; ++k)
            data[k] = copy[order[k]];
    };
    // order is complete before index is permuted, so the comparator never sees a half-permuted
    // index.
    apply(index);
    apply(static_cast<double*>(pr));
    if (pi)
        apply(static_cast<double*>(pi));
}

void Mm::resparse()
{
    // The result has at most as many stored elements as the value had, so nnz is enough room.
    if (error_sparse(*this, "::resparse"))
        return;
    const bool complex = pi != nullptr;
    Mm out(complex, 1, nnz, dims[0], dims[1], qv_double);
    if (!out.flags.sparse)
        return;  // "Out of memory!" went to a hook that returned: unchanged
    const double* re = static_cast<const double*>(pr);
    const double* im = static_cast<const double*>(pi);
    double* ore = static_cast<double*>(out.pr);
    double* oim = static_cast<double*>(out.pi);
    int m = 0;
    for (int k = 0; k < nnz; ++k) {
        double vr = re[k], vi = complex ? im[k] : 0;
        // Elements whose parts are both zero are dropped before any merge.
        if (vr == 0 && vi == 0)
            continue;
        // Only a repeat of the position kept just before is merged, so repeats that are not
        // adjacent stay separate; sort makes them adjacent. Example: index {2,2,5} with values
        // {1,-1,0} leaves one element, 0 at position 2.
        if (m > 0 && out.index[m - 1] == index[k]) {
            // Merged positions keep their sum, even a zero one.
            ore[m - 1] += vr;
            if (complex)
                oim[m - 1] += vi;
            continue;
        }
        out.index[m] = index[k];
        ore[m] = vr;
        if (complex)
            oim[m] = vi;
        ++m;
    }
    out.nnz = m;
    out.flags.logical = flags.logical;
    *this = out;
}

// Binary search over a sorted index. Returns the storage slot holding position, or -1 when it is
// not stored.
int Mm::search(int position) const
{
    if (error_sparse(*this, "::search"))
        return -1;
    const int* begin = index;
    const int* end = index + nnz;
    const int* at = std::lower_bound(begin, end, position);
    return at != end && *at == position ? static_cast<int>(at - index) : -1;
}

// Widens storage to n stored elements. The old ones are kept, and the new slots hold zero values
// at position 0. An n no larger than nnz changes nothing.
void Mm::extend_nnz(int n)
{
    if (error_sparse(*this, "::extend_nnz"))
        return;
    if (n <= nnz)
        return;
    const bool complex = pi != nullptr;
    Mm out(complex, 1, n, dims[0], dims[1], qv_double);
    if (!out.issparse())
        return;  // "Out of memory!" went to a hook that returned: unchanged
    int keep = nnz;
    std::memcpy(out.pr, pr, sizeof(double) * keep);
    fill_zero(static_cast<double*>(out.pr) + keep, n - keep);
    if (complex) {
        std::memcpy(out.pi, pi, sizeof(double) * keep);
        fill_zero(static_cast<double*>(out.pi) + keep, n - keep);
    }
    std::memcpy(out.index, index, sizeof(int) * keep);
    fill_zero(out.index + keep, n - keep);
    out.flags.logical = flags.logical;
    out.flags.str = flags.str;
    *this = out;
}

// Reports only a value with no type; any other value passes silently.
void Mm::warn_uninit() const
{
    if (flags.type == qv_none)
        error("variable '%s' was used without a value", matrix_display_name(*this));
}
