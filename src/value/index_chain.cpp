// Assignment through an index reference, x(i) = y, x{i} = y, x.f = y and
// their chains: the element type is settled, struct arrays are matched,
// untyped targets become cells or structs, user classes take over with
// "subsasgn", and a chain writes its change back level by level.
#include "value/index_engines.hpp"
#include "value/index_walk.hpp"
#include "value/mm_access.hpp"
#include "value/report.hpp"
#include "value/subscript_record.hpp"
#include "velkor/array.h"
#include "velkor/index.h"
#include "velkor/report.h"
#include "velkor/value.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

Mm empty_cell() { return Mm(0, 0, 0, 0, 0, qv_cell); }

// Makes x's storage its own, so that writing into it changes no other value.
// False when the copy was refused (x is then as it was, still shared).
inline bool unshare(Mm& x)
{
    if (!x.dirty())
        return true;
    x.deepcopy(x, qv_none);
    return !x.dirty();
}

// A field cell of a struct element, nfields x 1, with the old values where
// there were some and empty values after them.
Mm field_cell_with(const Mm& old, int nfields)
{
    Mm cell = mm_access::field_list(nfields);
    if (old.gettype() == qv_cell && cell.size() == nfields) {
        const Mm* from = old.getpr((Mm*)nullptr);
        Mm* to = cell.getpr((Mm*)nullptr);
        for (int k = 0, n = old.size() < nfields ? old.size() : nfields; k < n; ++k)
            to[k] = from[k];
    }
    return cell;
}

// Adds a field to struct array x and an empty value for it to every
// element. The new field lists are built first, so that running out of
// memory leaves x as it was (false under an error hook that returns).
bool add_field_to_elements(Mm& x, const char* field)
{
    const int n = x.size(), nfields = x.getnfields() + 1;
    Mm lists(0, 0, 0, n, 1, qv_cell);
    if (lists.size() != n)
        return false;
    Mm* fresh = lists.getpr((Mm*)nullptr);
    const Mm* old = x.getpr((Mm*)nullptr);
    for (int k = 0; k < n; ++k) {
        fresh[k] = field_cell_with(old[k], nfields);
        if (fresh[k].gettype() != qv_cell || fresh[k].size() != nfields)
            return false;  // refused under a returning hook: x as it was
    }
    if (!unshare(x) || x.gettype() != qv_cell || x.size() != n)
        return false;
    x.addfield(field, 1);
    Mm* elements = x.getpr((Mm*)nullptr);
    for (int k = 0; k < n; ++k)
        elements[k] = fresh[k];
    return x.findfield(field, 0) >= 0;
}

// The struct rules of x(...) = b: b must be a struct whose field names
// match x's in order; one extra trailing field of b is added to x.
bool settle_struct_fields(Mm& x, const Mm& b)
{
    if (!(x.isstruct() || b.isstruct()) || b.size() < 1)
        return true;
    const int nx = x.getnfields(), ny = b.getnfields();
    if (!b.isstruct()) {
        error("In the assignment x(...)=y, x was a structure array but y was not a structure");
        return false;
    }
    // A cell with elements does not become a struct array: its elements are
    // not field lists.
    bool same = (ny == nx || ny == nx + 1) && (x.isstruct() || x.size() == 0);
    for (int k = 0; same && k < nx && k < ny; ++k)
        same = std::strcmp(x.getfields()[k], b.getfields()[k]) == 0;
    if (!same) {
        error("In the assignment x(...)=y, x and y (structures) must have identical members");
        return false;
    }
    return ny == nx || add_field_to_elements(x, b.getfields()[nx]);
}

// x(...) = y and x{...} = y on the value that holds r's indices.
bool store(Mm& x, const Mr& r, const Mm& b)
{
    const int k = r.getnidx() > 0 ? r.getnidx() : 0;
    bool general = x.isstruct() || r.getkind() == Mr_brace || b.issparse() || b.getndims() > 2 || x.issparse() ||
                   x.getndims() > 2 || k > 2;
    for (int d = 0; d < k && !general; ++d)
        general = r.getindex(d).issparse() || r.getindex(d).getndims() > 2;
    if (general)
        return assign_general(x, r, b);
    switch (k) {
    case 0:
        x = b;
        return true;
    case 1:
        return assign_one(x, b, r.getindex(0));
    default:
        return assign_two(x, b, r.getindex(0), r.getindex(1));
    }
}

// Puts a target back as it was, name and marks included, unless the
// assignment that replaced it went through.
class replaced_target {
public:
    explicit replaced_target(Mm& x) : x_(x), old_(x), flags_(x.getflags()) {}
    ~replaced_target()
    {
        if (armed_) {
            x_ = old_;
            x_.getflags() = flags_;
        }
    }
    replaced_target(const replaced_target&) = delete;
    replaced_target& operator=(const replaced_target&) = delete;
    bool commit(bool done)
    {
        armed_ = !done;
        return done;
    }

private:
    Mm& x_;
    const Mm old_;
    const M_types flags_;
    bool armed_ = true;
};

// The target replaced or the source converted before the store.
bool assign_paren_settling(Mm& x, const Mr& r, const Mm& y, bool empty)
{
    std::optional<Mm> converted;
    std::optional<replaced_target> undo;
    if (empty && !x.isstruct() && y.isstruct()) {
        // A 1x1 struct of y's fields, all empty, to grow from.
        undo.emplace(x);
        x = Mm(Mr(Mr_paren, y, zero_M), 0);
    } else if (!empty) {
        // Full first: sparse storage holds doubles only, whatever the target.
        Mm& c = converted.emplace(y.issparse() ? full(y) : y);
        c.deepcopy(c, static_cast<qv_matrix_types>(x.gettype()));
        if (c.gettype() != x.gettype() || c.size() != y.size() || c.issparse())
            return false;  // "Out of memory!" went to a hook that returned
    } else {
        // An untyped or empty target takes the source's element type.
        undo.emplace(x);
        x = Mm(0, 0, 0, 0, 0, static_cast<qv_matrix_types>(y.gettype()));
    }
    const Mm& b = converted ? *converted : y;
    const bool done = settle_struct_fields(x, b) && store(x, r, b);
    return undo ? undo->commit(done) : done;
}

bool assign_paren(Mm& x, const Mr& r, const Mm& y)
{
    const int* d = x.getdims();
    const bool empty = x.gettype() == qv_none || d[0] == 0 || d[1] == 0 || d[2] == 0 || d[3] == 0;
    if (x.gettype() == y.gettype() && !(empty && !x.isstruct() && y.isstruct())) {
        if (x.isstruct() && y.isstruct() && y.getnfields() > x.getnfields()) {
            // The new field is added before the store: a refused store takes it back.
            replaced_target undo(x);
            return undo.commit(settle_struct_fields(x, y) && store(x, r, y));
        }
        return settle_struct_fields(x, y) && store(x, r, y);
    }
    return assign_paren_settling(x, r, y, empty);
}

bool assign_brace(Mm& x, const Mr& r, const Mm& y)
{
    if (x.isstruct() && !(y.gettype() == qv_cell && !y.isstruct() && y.size() == x.getnfields())) {
        // A struct element is the list of its field values, nothing else.
        error("In the assignment %s{...}=y, y must be a cell of the structure's %d field values",
              matrix_display_name(x), x.getnfields());
        return false;
    }
    if (x.gettype() == qv_cell)
        return store(x, r, y);
    if (x.gettype() != qv_none && x.size() > 0) {
        error("'%s' is not a cell array and can't be {}-indexed", matrix_display_name(x));
        return false;
    }
    replaced_target undo(x);
    x = empty_cell();
    return undo.commit(store(x, r, y));
}

// The field list of element `at` of struct array x, made x's own: x is
// unshared, and a list shared with another struct (or of the wrong length)
// is copied at its exact size, like every field list. Null when a copy was
// refused under an error hook that returns; x is then as it was in value.
Mm* own_field_list(Mm& x, int at)
{
    const int nfields = x.getnfields();
    if (!unshare(x) || x.gettype() != qv_cell || at >= x.size())
        return nullptr;
    Mm& element = x.getpr((Mm*)nullptr)[at];
    if (element.gettype() == qv_cell && element.size() == nfields && !element.dirty())
        return &element;
    {
        Mm grown = field_cell_with(element, nfields);
        if (grown.gettype() != qv_cell || grown.size() != nfields)
            return nullptr;
        element = grown;
    }
    return element.dirty() ? nullptr : &element;
}

// x.f = y: only the first element of a struct array receives the value.
bool assign_field(Mm& x, const char* field, const Mm& y)
{
    // y as it is now: it may be x itself (s.f = s), which changes below.
    const Mm value(y);
    std::optional<replaced_target> undo;
    if (x.gettype() != qv_cell || (!x.isstruct() && x.size() > 0)) {
        undo.emplace(x);
        x = empty_cell();
    }
    if (x.findfield(field, 0) < 0 && !add_field_to_elements(x, field))
        return undo ? undo->commit(false) : false;
    const int k = x.findfield(field, 0);
    const int nfields = x.getnfields();
    if (x.size() == 0) {
        Mm one(0, 0, 0, 1, 1, qv_cell);
        Mm values = mm_access::field_list(nfields);
        if (one.gettype() != qv_cell || values.gettype() != qv_cell)
            return undo ? undo->commit(false) : false;  // refused under a returning hook
        for (int f = 0; f < nfields; ++f)
            one.addfield(x.getfields()[f], 1);
        one.setclassid(x.getclassid());
        *one.getpr((Mm*)nullptr) = values;
        x = one;
    }
    // After "Out of memory!" under a hook that returns, a value may be left
    // empty: the list is checked before the write.
    Mm* list = own_field_list(x, 0);
    if (!list)
        return undo ? undo->commit(false) : false;
    list->getpr((Mm*)nullptr)[k] = value;
    return undo ? undo->commit(true) : true;
}

// Assigns y into x through this level of r; false when the assignment was
// abandoned, leaving x as it was.
bool assign_into(Mm& x, const Mr& r, const Mm& y)
{
    if (has_class_method(x, "subsasgn")) {
        const Mm result = call_class_function("subsasgn", x, make_subscript_record(r), y);
        x = result;
        return true;
    }
    switch (r.getkind()) {
    case Mr_field:
        return assign_field(x, r.getfieldname(), y);
    case Mr_brace:
        return assign_brace(x, r, y);
    default:
        return assign_paren(x, r, y);
    }
}

// x(i) = y, r holding i, with a double x and y, none of them sparse, N-d
// or a struct: nothing to settle, the one-index engine takes it as it is.
bool plain_one_index(const Mm& x, const Mr& r, const Mm& y)
{
    if (r.getkind() != Mr_paren || r.getnidx() != 1)
        return false;
    const Mm& i = r.getindex(0);
    return x.gettype() == qv_double && y.gettype() == qv_double && !x.getclassid() && !x.getfields() &&
           !y.getfields() && !x.issparse() && !y.issparse() && !i.issparse() && x.getndims() == 2 &&
           y.getndims() == 2 && i.getndims() == 2 && x.rows() > 0 && x.cols() > 0;
}

// Whether a brace reference names more than one element.
bool denotes_several(const Mr& p)
{
    if (p.getkind() != Mr_brace)
        return false;
    std::int64_t count = 1;
    for (int d = 0; d < p.getnidx(); ++d) {
        const Mm& i = p.getindex(d);
        std::int64_t n;
        if (is_colon_index(i))
            n = p.getbase() ? (p.getnidx() == 1 ? p.getbase()->size() : p.getbase()->size(d + 1)) : 1;
        else if (i.islogical() && i.gettype() == qv_double && !i.issparse())
            n = std::count_if(i.addr(), i.addr() + i.size(), [](double v) { return v != 0; });
        else
            n = i.size();
        count *= n;
    }
    return count > 1;
}

// A variable written through an index is used as an array: it loses its
// scalar-variable mark. Only a write takes it: reading x(k) changes nothing
// of x, so several threads may read one value.
Mm& indexed_root(const Mr& r)
{
    Mm& x = const_cast<Mm&>(*r.getbase());
    x.getflags().scalar_var = 0;
    return x;
}

// Whether index value i is one number: a plain double scalar, not a
// logical, not the colon.
inline bool scalar_index(const Mm& i)
{
    return i.gettype() == qv_double && !i.issparse() && !i.islogical() && i.getnnz() == 1 && i.rows() == 1 &&
           i.cols() == 1 && !is_colon_index(i);
}

// The one position of base that r's indices select, as a read of r finds
// it; -1 when they select none, several, or one past base's elements. One
// scalar index is taken in line (single_position, below); several are
// what the walk finds, without building it, each counting through its own
// extent.
[[gnu::noinline]] int position_of_indices(const Mm& base, const Mr& r)
{
    const int n = r.getnidx();
    if (n < 1 || n > 4)
        return -1;
    std::int64_t at = 0;
    int d = n - 1;
    for (; n > 1 && d >= 0 && scalar_index(r.getindex(d)); --d) {
        const int p = index_position(mm_access::single_element(r.getindex(d)));
        const int extent = base.getdims()[d];
        if (p < 0 || p >= extent)
            return -1;
        at = at * extent + p;
    }
    if (d < 0)
        return static_cast<int>(at);
    const Mm* ix[4] = {};
    for (d = 0; d < n; ++d)
        ix[d] = &r.getindex(d);
    index_walk w(base, n, ix, false);
    if (w.index_counts() != 1)
        return -1;
    w.index_walk_start();
    const std::int64_t offset = w.next_index_offset(false, false);
    return offset >= 0 && offset < base.size() ? static_cast<int>(offset) : -1;
}

// trunc(t), or a negative number where t is NaN or lies beyond int.
inline int truncated_or_negative(double t) noexcept
{
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(t));  // the processor's "invalid" answer is INT_MIN
#else
    return t > -1 && t < 2147483647.0 ? static_cast<int>(t) : -1;
#endif
}

// The same, in line for one number v, the step of every append through a
// cell or a struct array: v selects position trunc(v - 1), which lies in
// base when it is in [0, count); NaN lies nowhere.
inline int single_position(const Mm& base, const Mr& r)
{
    if (r.getnidx() != 1 || !scalar_index(r.getindex(0)))
        return position_of_indices(base, r);
    const int at = truncated_or_negative(mm_access::single_element(r.getindex(0)) - 1);
    return at >= 0 && at < base.size() ? at : -1;
}

// Whether reading or writing x through an index runs a method of its class.
bool indexed_by_class(const Mm& x)
{
    return x.getclassid() != 0 && (has_class_method(x, "subsref") || has_class_method(x, "subsasgn"));
}

// A walk to the element a reference reads, in one of two modes: Reading
// finds it as it stands; Owning makes every container on the way the root
// variable's own first, so the element may be written where it is.
enum class walk { reading, owning };

template <walk W>
using slot_of = std::conditional_t<W == walk::owning, Mm*, const Mm*>;

// One step of the walk, from the container x to the element it names:
// c{k} here, s.f and s(k).f below. Null when x holds no such element as it
// stands (a missing field or position, several elements) or when the field
// list on the way is the source object.
template <walk W>
[[gnu::always_inline]] inline slot_of<W> brace_step(slot_of<W> x, const Mr& p, bool& refused)
{
    if (x->gettype() != qv_cell || x->isstruct())
        return nullptr;
    const int at = single_position(*x, p);
    if (at < 0)
        return nullptr;
    if constexpr (W == walk::owning) {
        refused = !unshare(*x);
        if (refused)
            return nullptr;
    }
    return x->getpr((Mm*)nullptr) + at;
}

// s(k).f names a field of element k of s (element_ref holds k); s.f one of
// the only element.
template <walk W>
[[gnu::always_inline]] inline slot_of<W> field_step(slot_of<W> x, const Mr& p, const Mr* element_ref, const Mm* source,
                                                    bool& refused)
{
    if (!x->isstruct() || x->gettype() != qv_cell)
        return nullptr;
    int at = 0;
    if (element_ref) {
        at = single_position(*x, *element_ref);
        if (at < 0)
            return nullptr;
    } else if (x->size() != 1) {
        return nullptr;
    }
    const int k = mm_access::field_position(*x, p.getfieldname());
    if (k < 0)
        return nullptr;
    slot_of<W> list = x->getpr((Mm*)nullptr) + at;
    if (list->gettype() != qv_cell || list->size() != x->getnfields() || list == source)
        return nullptr;  // a read would not find the field's value there, or the list is the source
    if constexpr (W == walk::owning) {
        if (x->dirty() || list->dirty()) {
            list = own_field_list(*x, at);
            refused = !list;
            if (refused)
                return nullptr;
        }
    }
    return list->getpr((Mm*)nullptr) + k;
}

// Where the value that p reads lives in its root variable, c{k} or s.f or
// s(k).f at any depth (owning: with every container on the way made the
// root's own; the value itself may still be shared). Null when a step
// finds no element as it stands, or when a container on the way is the
// source object of the assignment (unsharing it would change the source
// before it is stored): a read or an assignment then takes the general
// path. refused: an unsharing copy was refused under an error hook that
// returns. The steps are taken in a loop, not by recursion: an append
// through s.a.b pays for each level only what that level checks.
template <walk W>
[[gnu::always_inline]] inline slot_of<W> element_in_place(const Mr& p, const Mm* source, bool& refused)
{
    // The chain from p up to the reference on the root variable; its kinds
    // are checked on the way down.
    constexpr int deepest = 32;  // deeper chains take the general path
    const Mr* steps[deepest];
    int n = 0;
    const Mr* r = &p;
    for (;;) {
        if (n == deepest)
            return nullptr;
        steps[n++] = r;
        if (!r->ischained())
            break;
        r = r->getparent();
        if (!r)
            return nullptr;
    }
    if (!r->getbase())
        return nullptr;
    slot_of<W> x;
    if constexpr (W == walk::owning)
        x = &indexed_root(*r);
    else
        x = r->getbase();
    for (int i = n - 1; i >= 0; --i) {
        // A container of a class with its own indexing is left to it.
        if (x == source || indexed_by_class(*x))
            return nullptr;
        const Mr* step = steps[i];
        switch (step->getkind()) {
        case Mr_brace:
            x = brace_step<W>(x, *step, refused);
            break;
        case Mr_field:
            x = field_step<W>(x, *step, nullptr, source, refused);
            break;
        case Mr_paren:
            // s(k).f: the field step enters element k of the container.
            if (i == 0 || steps[i - 1]->getkind() != Mr_field)
                return nullptr;
            x = field_step<W>(x, *steps[--i], step, source, refused);
            break;
        default:
            return nullptr;
        }
        if (!x)
            return nullptr;
    }
    return x;
}

} // namespace

const Mm* element_read_in_place(const Mr& r)
{
    bool refused = false;
    const Mm* x = element_in_place<walk::reading>(r, nullptr, refused);
    return x && x->gettype() != qv_none ? x : nullptr;
}

namespace {

// Whether the element in slot may be written where it is: no method of its
// class runs, which could reach the container while the element changes.
bool writable_in_place(const Mm& slot) { return slot.getclassid() == 0 || !has_class_method(slot, "subsasgn"); }

void assign_reference(const Mr& r, const Mm& y)
{
    if (!r.ischained() && r.getbase() && plain_one_index(*r.getbase(), r, y)) {
        assign_one(indexed_root(r), y, r.getindex(0));
        return;
    }
    if (y.gettype() == qv_none) {
        y.warn_uninit();
        return;
    }
    if (r.ischained() && r.getparent()) {
        // The element the parent names is changed where it is. Copy in and
        // copy out would write back the same value, but the copy read in
        // shares the element's storage, so that every change copied the
        // whole element; in place the element is held as a variable is,
        // and an append fills its spare room. A parent found in place
        // names one element.
        bool refused = false;
        Mm* slot = element_in_place<walk::owning>(*r.getparent(), &y, refused);
        if (refused)
            return;
        if (slot && writable_in_place(*slot)) {
            if (plain_one_index(*slot, r, y)) {
                assign_one(*slot, y, r.getindex(0));
            } else {
                const Mm keep(y);  // y may live inside the element, whose storage the engines may replace
                assign_into(*slot, r, y);
            }
            return;
        }
        if (denotes_several(*r.getparent())) {
            // Copy in, change, copy out would write one changed copy over each.
            error("A {}-reference to several elements can not be indexed further in an assignment");
            return;
        }
        // Copy in, change, copy out: the level above receives the changed
        // value, up to the root variable. The source is held for the whole
        // assignment: it may live inside the root.
        const Mm keep(y);
        Mm x(*r.getparent(), 0);
        if (assign_into(x, r, y))
            assign_reference(*r.getparent(), x);
        return;
    }
    if (!r.getbase() || r.getkind() == Mr_none) {
        error("index reference without a value to index");
        return;
    }
    // Held for the whole assignment: y may live inside the target, whose
    // storage the engines may replace.
    const Mm keep(y);
    assign_into(indexed_root(r), r, y);
}

} // namespace

bool assign_paren_with_fields(Mm& x, const Mr& r, const Mm& y) { return assign_paren(x, r, y); }

void Mr::operator=(const Mm& y) { assign_reference(*this, y); }

void Mr::operator=(const Mr& r2)
{
    const Mm value(r2, 1);
    assign_reference(*this, value);
}
