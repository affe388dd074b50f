// Growth one piece at a time: x(:, end + 1) = column with columns of 1, 3
// and 100 rows, beside v(end + 1) = k appending the same number of single
// elements, the cheapest growth there is. Column growth keeps spare room,
// so its time per append does not grow with the count from 10^4 to 10^5
// appends beyond what fresh memory costs v(k) = k too. Growth by rows,
// x(end + 1, :) = row, moves every column each time and is shown at small
// counts: its time per append rises with the count. The same appends to a
// vector inside a struct field or a cell element, at one and two levels,
// from 10^4 to 10^6 appends, beside the plain append of the same kind,
// with the index given and with end taken in the statement.
#include "bench_util.hpp"

#include <string>
#include <vector>

namespace {

bench::library_started started;

Mm column_of(int rows)
{
    Mm col(0, 0, 0, rows, 1, qv_double);
    for (int r = 0; r < rows; ++r)
        col.addr()[r] = 0.5 * (r + 1);
    return col;
}

// v(k) = k, n times from empty.
void append_elements(int n)
{
    Mm v;
    Mm k(0.0);
    for (int j = 1; j <= n; ++j) {
        *k.addr() = j;
        v(k) = k;
    }
    benchmark::DoNotOptimize(v.addr());
}

void report_per_append(benchmark::State& state, int n)
{
    state.counters["ns_per_append"] =
        benchmark::Counter(double(n) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// x(:, k) = col for k = 1..n, from empty.
void append_columns(const Mm& col, int n)
{
    Mm x;
    Mm k(0.0);
    for (int j = 1; j <= n; ++j) {
        *k.addr() = j;
        x(c_p, k) = col;
    }
    benchmark::DoNotOptimize(x.size());
}

// x(:, k) = column, n times from empty; x_baseline is the time per append
// over that of v(k) = k.
void ColumnAppend(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    const Mm col = column_of(rows);
    bench::run_with_baseline(
        state,
        [&] { append_columns(col, n); },
        [&] { append_elements(n); });
    report_per_append(state, n);
    state.SetLabel("baseline: v(k) = k, as many appends");
}
BENCHMARK(ColumnAppend)
    ->ArgsProduct({{1, 3, 100}, {10000, 100000}})
    ->ArgNames({"rows", "appends"})
    ->Unit(benchmark::kMillisecond);

// The same for a complex and a uint8 table of 3 rows.
void TypedColumnAppend(benchmark::State& state)
{
    const bool complex = state.range(0) == 1;
    const int n = static_cast<int>(state.range(1));
    Mm col(complex, 0, 0, 3, 1, complex ? qv_double : qv_uint8);
    for (int r = 0; r < 3; ++r) {
        if (complex) {
            col.addr()[r] = r + 1;
            col.addi()[r] = -r;
        } else {
            col.getpr((unsigned char*)nullptr)[r] = static_cast<unsigned char>(r + 1);
        }
    }
    bench::run_with_baseline(
        state,
        [&] { append_columns(col, n); },
        [&] { append_elements(n); });
    report_per_append(state, n);
    state.SetLabel(complex ? "complex, 3 rows; baseline: v(k) = k" : "uint8, 3 rows; baseline: v(k) = k");
}
BENCHMARK(TypedColumnAppend)
    ->ArgsProduct({{1, 2}, {10000, 100000}})
    ->ArgNames({"complex1_uint8_2", "appends"})
    ->Unit(benchmark::kMillisecond);

// x(k, :) = row with rows of 3 columns: every append moves all columns.
void RowAppend(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const Mm row = transpose(column_of(3));
    bench::run_with_baseline(
        state,
        [&] {
            Mm x;
            Mm k(0.0);
            for (int j = 1; j <= n; ++j) {
                *k.addr() = j;
                x(k, c_p) = row;
            }
            benchmark::DoNotOptimize(x.addr());
        },
        [&] { append_elements(n); });
    report_per_append(state, n);
    state.SetLabel("3 columns; baseline: v(k) = k, as many appends");
}
BENCHMARK(RowAppend)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same appends to a vector inside a struct or a cell: the element is
// written where it is, as a variable's is, so the time per append stays
// near that of the plain append, v(k) = k for elements and x(:, k) = col
// for columns.
const Mm one(1.0), two(2.0), three(3.0);

Mm struct_with(const char* field, const Mm& value)
{
    Mm s;
    s.member(field) = value;
    return s;
}

// n appends of a form from empty, the statement written in the loop as
// the baseline's is, so that both pay for their statement alone.
template <class Append>
void appends_to(Mm root, const Mm& col, int n, Append append)
{
    Mm k(0.0);
    for (int j = 1; j <= n; ++j) {
        *k.addr() = j;
        append(root, k, col);
    }
    benchmark::DoNotOptimize(root.size());
}

Mm s_f() { return struct_with("f", Mm()); }
Mm s3_f()
{
    Mm s;
    s(three).member("f") = Mm();
    return s;
}
Mm c3() { return cell(one, three); }
Mm s_a_b() { return struct_with("a", struct_with("b", Mm())); }
Mm c3_f()
{
    Mm c = cell(one, three);
    c.br(two) = struct_with("f", Mm());
    return c;
}
Mm s_f3() { return struct_with("f", cell(one, three)); }

struct Nested {
    const char* what;
    bool columns;
    void (*run)(const Mm& col, int n);
};
const std::vector<Nested> nested_forms = {
    {"s.f(end + 1) = v", false,
     [](const Mm& col, int n) {
         appends_to(s_f(), col, n, [](Mm& s, const Mm& k, const Mm&) { s.member("f")(k) = k; });
     }},
    {"s(2).f(end + 1) = v", false,
     [](const Mm& col, int n) {
         appends_to(s3_f(), col, n, [](Mm& s, const Mm& k, const Mm&) { s(two).member("f")(k) = k; });
     }},
    {"c{2}(end + 1) = v", false,
     [](const Mm& col, int n) { appends_to(c3(), col, n, [](Mm& c, const Mm& k, const Mm&) { c.br(two)(k) = k; }); }},
    {"s.a.b(end + 1) = v", false,
     [](const Mm& col, int n) {
         appends_to(s_a_b(), col, n, [](Mm& s, const Mm& k, const Mm&) { s.member("a").member("b")(k) = k; });
     }},
    {"c{2}.f(end + 1) = v", false,
     [](const Mm& col, int n) {
         appends_to(c3_f(), col, n, [](Mm& c, const Mm& k, const Mm&) { c.br(two).member("f")(k) = k; });
     }},
    {"s.f{2}(end + 1) = v", false,
     [](const Mm& col, int n) {
         appends_to(s_f3(), col, n, [](Mm& s, const Mm& k, const Mm&) { s.member("f").br(two)(k) = k; });
     }},
    {"s.f(:, end + 1) = col", true,
     [](const Mm& col, int n) {
         appends_to(s_f(), col, n, [](Mm& s, const Mm& k, const Mm& c) { s.member("f")(c_p, k) = c; });
     }},
    {"c{2}(:, end + 1) = col", true,
     [](const Mm& col, int n) {
         appends_to(c3(), col, n, [](Mm& c, const Mm& k, const Mm& column) { c.br(two)(c_p, k) = column; });
     }},
};

// x_baseline: the time per append over that of the same append to a
// variable (v(k) = k, or x(:, k) = col with the same 3-row column).
void NestedAppend(benchmark::State& state)
{
    const Nested& form = nested_forms[state.range(0)];
    const int n = static_cast<int>(state.range(1));
    const Mm col = column_of(3);
    bench::run_with_baseline(
        state,
        [&] { form.run(col, n); },
        [&] {
            if (form.columns)
                append_columns(col, n);
            else
                append_elements(n);
        });
    report_per_append(state, n);
    state.SetLabel(std::string(form.what) + (form.columns ? "; baseline: x(:, k) = col, 3 rows" : "; baseline: v(k) = k"));
}
BENCHMARK(NestedAppend)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {10000, 100000, 1000000}})
    ->ArgNames({"form", "appends"})
    ->Unit(benchmark::kMillisecond);

// The element appends as a program writes them, x(end + 1) = v with end
// taken by size() in the statement, where the reference walks to the
// vector twice (to measure it, then to store); the baseline is the same
// statement on a variable, x(x.size() + 1) = v.
// n appends of v by x(end + 1) = v, the statement in the loop.
template <class Append>
void end_appends_to(Mm root, int n, Append append)
{
    const Mm v(0.5);
    for (int j = 0; j < n; ++j)
        append(root, v);
    benchmark::DoNotOptimize(root.size());
}

struct EndForm {
    const char* what;
    void (*run)(int n);
};
const std::vector<EndForm> end_forms = {
    {"s.f(end + 1) = v",
     [](int n) {
         end_appends_to(s_f(), n, [](Mm& s, const Mm& v) { s.member("f")(s.member("f").size() + 1.0) = v; });
     }},
    {"s(2).f(end + 1) = v",
     [](int n) {
         end_appends_to(s3_f(), n,
                        [](Mm& s, const Mm& v) { s(two).member("f")(s(two).member("f").size() + 1.0) = v; });
     }},
    {"c{2}(end + 1) = v",
     [](int n) { end_appends_to(c3(), n, [](Mm& c, const Mm& v) { c.br(two)(c.br(two).size() + 1.0) = v; }); }},
    {"s.a.b(end + 1) = v",
     [](int n) {
         end_appends_to(s_a_b(), n, [](Mm& s, const Mm& v) {
             s.member("a").member("b")(s.member("a").member("b").size() + 1.0) = v;
         });
     }},
    {"c{2}.f(end + 1) = v",
     [](int n) {
         end_appends_to(c3_f(), n,
                        [](Mm& c, const Mm& v) { c.br(two).member("f")(c.br(two).member("f").size() + 1.0) = v; });
     }},
    {"s.f{2}(end + 1) = v",
     [](int n) {
         end_appends_to(s_f3(), n,
                        [](Mm& s, const Mm& v) { s.member("f").br(two)(s.member("f").br(two).size() + 1.0) = v; });
     }},
};

void EndAppend(benchmark::State& state)
{
    const EndForm& form = end_forms[state.range(0)];
    const int n = static_cast<int>(state.range(1));
    bench::run_with_baseline(
        state,
        [&] { form.run(n); },
        [&] { end_appends_to(Mm(), n, [](Mm& x, const Mm& v) { x(x.size() + 1.0) = v; }); });
    report_per_append(state, n);
    state.SetLabel(std::string(form.what) + "; baseline: x(x.size() + 1) = v");
}
BENCHMARK(EndAppend)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {10000, 100000, 1000000}})
    ->ArgNames({"form", "appends"})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
