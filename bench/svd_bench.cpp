// svd against LAPACK's DGESVD on the same matrix: values only and with all
// vectors; complex values only against ZGESVD.
#include "bench_util.hpp"
#include "linalg/lapack.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bench::library_started started;

Mm square(int n)
{
    Mm x(0, 0, 0, n, n, qv_double);
    for (int k = 0; k < n * n; ++k)
        x.addr()[k] = std::sin(k * 0.37) + (k % 13 == 0);
    return x;
}

void SvdValues(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Mm a = square(n);
    std::vector<double> w, s(n), work(1);
    double dummy = 0, query = 0;
    w.assign(a.addr(), a.addr() + n * n);
    // Query: with lwork -1, gesvd computes nothing and writes its best workspace size into query.
    // With jobs 'N', U and VT are never referenced, so dummy with leading dimension 1 stands in
    // for both.
    lapack::gesvd('N', 'N', n, n, w.data(), n, s.data(), &dummy, 1, &dummy, 1, &query, -1);
    work.resize(std::size_t(query));
    bench::run_with_baseline(
        state,
        [&] {
            Mm v = svd(a);
            benchmark::DoNotOptimize(v.addr());
        },
        [&] {
            // gesvd overwrites its input, so each timed call first copies a into w again. The copy
            // counts in the baseline's time.
            w.assign(a.addr(), a.addr() + n * n);
            lapack::gesvd('N', 'N', n, n, w.data(), n, s.data(), &dummy, 1, &dummy, 1, work.data(), int(work.size()));
            benchmark::DoNotOptimize(s.data());
        });
    state.SetLabel("baseline: DGESVD jobs N");
}
BENCHMARK(SvdValues)->Arg(100)->Arg(300)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

void ComplexSvdValues(benchmark::State& state)
{
    const int n = int(state.range(0));
    // Each element gets the real pattern of square plus a cosine imaginary part, stored in
    // separate real and imaginary arrays.
    Mm a(1, 0, 0, n, n, qv_double);
    for (int k = 0; k < n * n; ++k) {
        a.addr()[k] = std::sin(k * 0.37) + (k % 13 == 0);
        a.addi()[k] = std::cos(k * 0.91);
    }
    // w holds real and imaginary parts interleaved, the layout ZGESVD reads. rwork of 5n doubles
    // is ZGESVD's real workspace for min(m, n) = n.
    std::vector<double> w(2 * std::size_t(n) * n), s(n), rwork(5 * std::size_t(n)), work(2);
    auto interleave = [&] {
        for (std::size_t k = 0; k < std::size_t(n) * n; ++k) {
            w[2 * k] = a.addr()[k];
            w[2 * k + 1] = a.addi()[k];
        }
    };
    double dummy[2] = {0, 0};
    interleave();
    // The query writes the workspace size as a complex count into work[0], so work starts with two
    // doubles, one complex entry.
    lapack::zgesvd('N', 'N', n, n, w.data(), n, s.data(), dummy, 1, dummy, 1, work.data(), -1, rwork.data());
    const int lwork = int(work[0]);
    // lwork counts complex entries, so the workspace needs twice that many doubles.
    work.resize(2 * std::size_t(lwork));
    bench::run_with_baseline(
        state,
        [&] {
            Mm v = svd(a);
            benchmark::DoNotOptimize(v.addr());
        },
        [&] {
            // zgesvd destroyed w in the last call, so it is interleaved again before each solve.
            interleave();
            lapack::zgesvd('N', 'N', n, n, w.data(), n, s.data(), dummy, 1, dummy, 1, work.data(), lwork,
                           rwork.data());
            benchmark::DoNotOptimize(s.data());
        });
    state.SetLabel("baseline: ZGESVD jobs N");
}
BENCHMARK(ComplexSvdValues)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// Full U, S and V of an m-by-n matrix (square, tall and wide).
void SvdVectors(benchmark::State& state)
{
    const int m = int(state.range(0)), n = int(state.range(1));
    Mm a(0, 0, 0, m, n, qv_double);
    for (int k = 0; k < m * n; ++k)
        a.addr()[k] = std::sin(k * 0.37) + (k % 13 == 0);
    // Jobs 'A' give all of U (m by m) and V transposed (n by n). s holds the min(m, n) singular
    // values.
    std::vector<double> w, s(std::min(m, n)), u(std::size_t(m) * m), vt(std::size_t(n) * n), work(1);
    double query = 0;
    w.assign(a.addr(), a.addr() + std::size_t(m) * n);
    lapack::gesvd('A', 'A', m, n, w.data(), m, s.data(), u.data(), m, vt.data(), n, &query, -1);
    work.resize(std::size_t(query));
    bench::run_with_baseline(
        state,
        [&] {
            Mm U, S, V;
            svd(a, i_o, U, S, V);
            benchmark::DoNotOptimize(V.addr());
        },
        [&] {
            w.assign(a.addr(), a.addr() + std::size_t(m) * n);
            lapack::gesvd('A', 'A', m, n, w.data(), m, s.data(), u.data(), m, vt.data(), n, work.data(),
                          int(work.size()));
            benchmark::DoNotOptimize(vt.data());
        });
    state.SetLabel("baseline: DGESVD jobs A");
}
// Besides square sizes, the 1000-by-300 and 300-by-1000 cases time tall and wide shapes.
BENCHMARK(SvdVectors)
    ->Args({100, 100})
    ->Args({300, 300})
    ->Args({500, 500})
    ->Args({1000, 1000})
    ->Args({1000, 300})
    ->Args({300, 1000})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
