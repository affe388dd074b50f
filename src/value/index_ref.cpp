// Index references Mr: construction and the intake of index values (double
// values are borrowed, others converted and owned).
#include "value/index_engines.hpp"
#include "velkor/array.h"
#include "velkor/index.h"
#include "velkor/report.h"
#include "velkor/value.h"

Mr::Mr()
    : nidx(-1), kind(Mr_none), field_name(nullptr), chained(0), base(nullptr), parent(nullptr), owned{0, 0, 0, 0},
      index{nullptr, nullptr, nullptr, nullptr}
{
}

Mr::Mr(const Mr& r)
    : nidx(r.nidx), kind(r.kind), field_name(r.field_name), chained(r.chained), base(r.base), parent(r.parent)
{
    for (int k = 0; k < nidx && k < 4; ++k) {
        owned[k] = 0;
        index[k] = r.index[k];
    }
}

Mr::Mr(const Mm& x)
    : nidx(0), kind(Mr_paren), field_name(nullptr), chained(0), base(&x), parent(nullptr), owned{0, 0, 0, 0},
      index{nullptr, nullptr, nullptr, nullptr}
{
}

const char* Mr::refused_field_name()
{
    error("member: the field name is a null pointer");
    return "";  // should the error hook return: a name no lookup finds
}

Mr::Mr(const Mm& x, const char* name) : Mr(in_line, x, name) {}

Mr::Mr(const Mr& p, const char* name) : Mr(in_line, p, name) {}

Mr::Mr(Mr_idx_type k, const Mm& x, const Mm& i1, const Mm& i2)
    : nidx(0), kind(k), field_name(nullptr), chained(0), base(&x), parent(nullptr)
{
    const Mm* v[] = {&i1, &i2};
    take_indices(2, v);
}

Mr::Mr(Mr_idx_type k, const Mm& x, const Mm& i1, const Mm& i2, const Mm& i3)
    : nidx(0), kind(k), field_name(nullptr), chained(0), base(&x), parent(nullptr)
{
    const Mm* v[] = {&i1, &i2, &i3};
    take_indices(3, v);
}

Mr::Mr(Mr_idx_type k, const Mm& x, const Mm& i1, const Mm& i2, const Mm& i3, const Mm& i4)
    : nidx(0), kind(k), field_name(nullptr), chained(0), base(&x), parent(nullptr)
{
    const Mm* v[] = {&i1, &i2, &i3, &i4};
    take_indices(4, v);
}

Mr::Mr(Mr_idx_type k, const Mr& p, const Mm& i1) : Mr(in_line, k, p, i1) {}

Mr::Mr(Mr_idx_type k, const Mr& p, const Mm& i1, const Mm& i2)
    : nidx(0), kind(k), field_name(nullptr), chained(1), base(nullptr), parent(&p)
{
    const Mm* v[] = {&i1, &i2};
    take_indices(2, v);
}

Mr::Mr(Mr_idx_type k, const Mr& p, const Mm& i1, const Mm& i2, const Mm& i3)
    : nidx(0), kind(k), field_name(nullptr), chained(1), base(nullptr), parent(&p)
{
    const Mm* v[] = {&i1, &i2, &i3};
    take_indices(3, v);
}

Mr::Mr(Mr_idx_type k, const Mr& p, const Mm& i1, const Mm& i2, const Mm& i3, const Mm& i4)
    : nidx(0), kind(k), field_name(nullptr), chained(1), base(nullptr), parent(&p)
{
    const Mm* v[] = {&i1, &i2, &i3, &i4};
    take_indices(4, v);
}

// A one-index paren reference on a cell c is x(c{1}, ..., c{n}); any other
// index that is not a double is converted.
void Mr::take_first_index(Mr_idx_type k, const Mm& i1)
{
    if (k == Mr_paren && i1.gettype() == qv_cell && !i1.isstruct()) {
        nidx = 0;
        index[0] = nullptr;
        take_cell_index(i1);
    } else {
        take_index(0, i1);
    }
}

void Mr::take_index(int k, const Mm& i)
{
    if (i.gettype() == qv_double) {
        index[k] = &i;
        owned[k] = 0;
        return;
    }
    // An unassigned variable as an index is a fault of the program, not an
    // empty selection.
    if (i.gettype() == qv_none)
        i.warn_uninit();
    index[k] = new Mm(subsindex(i));
    owned[k] = 1;
}

// A constructor that raises runs no destructor: what the intake converted
// before the error is released here.
void Mr::take_indices(int n, const Mm* const* values)
{
    try {
        for (int k = 0; k < n; ++k) {
            take_index(k, *values[k]);
            nidx = k + 1;
        }
    } catch (...) {
        release_owned();
        throw;
    }
}

void Mr::release_owned() noexcept
{
    for (int k = 0; k < nidx && k < 4; ++k) {
        if (owned[k])
            delete index[k];
        owned[k] = 0;
    }
}

// x(c) with a cell c of one to four elements is x(c{1}, ..., c{n}); any
// other count refers to x as a whole. The elements are held by the
// reference, so c itself need not outlive it.
void Mr::take_cell_index(const Mm& c)
{
    const int n = c.size();
    if (n < 1 || n > 4)
        return;
    const Mm* items = c.getpr((Mm*)nullptr);
    try {
        for (int k = 0; k < n; ++k) {
            if (items[k].gettype() == qv_double) {
                index[k] = new Mm(items[k]);
                owned[k] = 1;
            } else {
                take_index(k, items[k]);
            }
            nidx = k + 1;
        }
    } catch (...) {
        release_owned();
        throw;
    }
}

int Mr::size() const
{
    // x(end + 1) = v through a field or a cell takes end here: an element
    // found where it lies is measured there, not copied out first.
    if (const Mm* in_place = element_read_in_place(*this))
        return in_place->size();
    Mm value(*this, 1);
    return value.size();
}
