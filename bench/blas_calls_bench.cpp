// What counting a BLAS call for fork costs (platform/blas_calls.cpp): the
// library's checked LU factorisation, its scope and its counted dgetrf_,
// against dgetrf_ straight to OpenBLAS, on the smallest orders where the
// count weighs most; outside and inside multi-thread mode (where the
// outermost scope of a call adds two interlocked operations).
#include "bench_util.hpp"
#include "linalg/lapack.hpp"

#include <cmath>
#include <vector>

namespace {

bench::library_started started;

void getrf_through_the_library(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    qv_set_MT(static_cast<int>(state.range(1)));
    std::vector<double> a(std::size_t(n) * n), work(a.size());
    for (std::size_t k = 0; k < a.size(); ++k)
        a[k] = std::sin(0.37 * double(k)) + (k % (std::size_t(n) + 1) == 0 ? n : 0);
    std::vector<int> ipiv(std::size_t(n) + 1);
    bench::run_with_baseline(
        state,
        [&] {
            work = a;
            benchmark::DoNotOptimize(lapack::getrf(n, n, work.data(), n, ipiv.data()));
        },
        [&] {
            work = a;
            int info = 0;
            dgetrf_(&n, &n, work.data(), &n, ipiv.data(), &info);
            benchmark::DoNotOptimize(info);
        });
    qv_set_MT(0);
}

BENCHMARK(getrf_through_the_library)->ArgsProduct({{2, 8, 32}, {0, 1}})->ArgNames({"n", "mt"});

} // namespace

BENCHMARK_MAIN();
