// qr against LAPACK: the one-output qr(A) beside DGEQRF, [Q,R] = qr(A)
// beside DGEQRF + DORGQR, and the pivoted [Q,R,E] = qr(A) beside DGEQP3 +
// DORGQR, on the same matrix; complex [Q,R] = qr(A) beside ZGEQRF + ZUNGQR.
#include "bench_util.hpp"
#include "linalg/lapack.hpp"

#include <cmath>
#include <vector>

namespace {

// A namespace-scope object, so it is constructed before BENCHMARK_MAIN starts any benchmark.
bench::library_started started;

Mm square(int n)
{
    Mm x(0, 0, 0, n, n, qv_double);
    for (int k = 0; k < n * n; ++k)
        x.addr()[k] = std::sin(k * 0.61) + (k % 11 == 0);
    return x;
}

void lapack_qr(const Mm& a, bool pivot, std::vector<double>& w, std::vector<double>& tau, std::vector<int>& jpvt,
               std::vector<double>& work)
{
    // Square only: n comes from rows and serves as both dimensions and the leading dimension.
    const int n = a.rows();
    w.assign(a.addr(), a.addr() + n * n);
    if (pivot) {
        // DGEQP3 pins columns whose jpvt entry is nonzero and returns its permutation there, so
        // the previous iteration's result must be cleared to leave every column free.
        std::fill(jpvt.begin(), jpvt.end(), 0);
        lapack::geqp3(n, n, w.data(), n, jpvt.data(), tau.data(), work.data(), int(work.size()));
    } else
        lapack::geqrf(n, n, w.data(), n, tau.data(), work.data(), int(work.size()));
    // DORGQR turns the reflectors left in w and tau, from either factorization, into the explicit
    // Q in w.
    lapack::orgqr(n, n, n, w.data(), n, tau.data(), work.data(), int(work.size()));
}

void QrFactors(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool pivot = state.range(1) != 0;
    const Mm a = square(n);
    // tau needs one entry per column; work holds 64n + 64 doubles and its full size is passed as
    // the workspace length.
    std::vector<double> w, tau(n), work(std::size_t(64) * n + 64);
    std::vector<int> jpvt(n);
    bench::run_with_baseline(
        state,
        [&] {
            Mm Q, R, E;
            // The second benchmark argument picks the pivoted three-output form, with E receiving
            // the column permutation, to match the DGEQP3 baseline.
            if (pivot)
                qr(a, i_o, Q, R, E);
            else
                qr(a, i_o, Q, R);
            benchmark::DoNotOptimize(Q.addr());
        },
        [&] {
            lapack_qr(a, pivot, w, tau, jpvt, work);
            benchmark::DoNotOptimize(w.data());
        });
    state.SetLabel(pivot ? "baseline: DGEQP3 + DORGQR" : "baseline: DGEQRF + DORGQR");
}
BENCHMARK(QrFactors)
    ->Args({200, 0})
    ->Args({300, 0})
    ->Args({500, 0})
    ->Args({1000, 0})
    ->Args({100, 1})
    ->Args({200, 1})
    ->Args({300, 1})
    ->Args({500, 1})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond);

// The factored matrix alone: R with the reflections below it.
void QrOneOutput(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Mm a = square(n);
    std::vector<double> w, tau(n), work(std::size_t(64) * n + 64);
    bench::run_with_baseline(
        state,
        [&] {
            Mm f = qr(a);
            benchmark::DoNotOptimize(f.addr());
        },
        [&] {
            w.assign(a.addr(), a.addr() + n * n);
            lapack::geqrf(n, n, w.data(), n, tau.data(), work.data(), int(work.size()));
            benchmark::DoNotOptimize(w.data());
        });
    state.SetLabel("baseline: DGEQRF");
}
BENCHMARK(QrOneOutput)->Arg(64)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

Mm complex_square(int n)
{
    // The first constructor argument is 1 here and 0 in square; this is the value whose imaginary
    // plane addi fills.
    Mm x(1, 0, 0, n, n, qv_double);
    for (int k = 0; k < n * n; ++k) {
        x.addr()[k] = std::sin(k * 0.61) + (k % 11 == 0);
        x.addi()[k] = std::cos(k * 0.43) - (k % 7 == 0);
    }
    return x;
}

void ComplexQrFactors(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Mm a = complex_square(n);
    const std::vector<double> z0 = bench::interleaved(a);
    // tau and work are in doubles, two per complex entry, so the lwork passed to ZGEQRF and ZUNGQR
    // counts half of work: for n = 300, 19264 complex entries in 38528 doubles.
    std::vector<double> z, tau(2 * std::size_t(n)), work(2 * (std::size_t(64) * n + 64));
    bench::run_with_baseline(
        state,
        [&] {
            Mm Q, R;
            qr(a, i_o, Q, R);
            benchmark::DoNotOptimize(Q.addr());
        },
        [&] {
            // Restored from the interleaved copy each iteration since ZGEQRF factors z in place.
            z = z0;
            const int lwork = 64 * n + 64;
            lapack::zgeqrf(n, n, z.data(), n, tau.data(), work.data(), lwork);
            lapack::zungqr(n, n, n, z.data(), n, tau.data(), work.data(), lwork);
            benchmark::DoNotOptimize(z.data());
        });
    state.SetLabel("baseline: ZGEQRF + ZUNGQR on interleaved data");
}
BENCHMARK(ComplexQrFactors)->Arg(8)->Arg(16)->Arg(50)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
