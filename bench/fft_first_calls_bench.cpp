// fft's first call on a complex column and its warm calls, in a fresh
// process and in one that has done other large work and dropped it (the
// first call then finds pages in the allocator's warm reserve), beside
// numpy.fft.fft's times on the same machine under the same conditions,
// measured once by tools/reference/fft_first_calls_numpy.py and kept below.
// Each iteration is a process of its own (forked before the library has
// seen the length or the work), so "first" is a first call every time.
// x_numpy_first and x_numpy_warm are our times as multiples of numpy's.
#include "bench_util.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bench::library_started started;

struct numpy_times {
    int n;
    const char* condition;
    double first_ms, warm_ms;
};

// tools/reference/fft_first_calls_numpy.py (best of five processes each).
const numpy_times numpy[] = {
#include "data/fft_first_calls_numpy.inc"
};

Mm complex_column(int n)
{
    Mm x(1, 0, 0, n, 1, qv_double);
    for (int j = 0; j < n; ++j) {
        x.addr()[j] = std::sin(0.001 * j);
        x.addi()[j] = std::cos(0.002 * j);
    }
    return x;
}

// The other large work numpy's script does too: a 4000 x 4000 matrix and
// an expression of it, and a transform of another length, all dropped.
void other_large_work()
{
    Mm big = randM(4000.0, 4000.0);
    big = big * Mm(2.0) + big;
    Mm f = fft(randM(3000000.0, 1.0));
}

double ms_since(bench::clock::time_point t0) { return 1e3 * bench::seconds_since(t0); }

// In a child: the first call's time and the best of five warm calls.
bool first_and_warm(int n, bool after, double out[2])
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const Mm x = complex_column(n);
        if (after)
            other_large_work();
        double t[2];
        auto t0 = bench::clock::now();
        {
            Mm y = fft(x);
            benchmark::DoNotOptimize(y.addr());
        }
        t[0] = ms_since(t0);
        t[1] = 1e300;
        for (int k = 0; k < 5; ++k) {
            t0 = bench::clock::now();
            Mm y = fft(x);
            benchmark::DoNotOptimize(y.addr());
            t[1] = std::min(t[1], ms_since(t0));
        }
        (void)!write(fds[1], t, sizeof t);
        _exit(0);
    }
    close(fds[1]);
    const bool ok = child > 0 && read(fds[0], out, 2 * sizeof(double)) == 2 * sizeof(double);
    close(fds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return ok;
}

// range(0): the length; range(1): 1 after other large work.
void FirstCall(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool after = state.range(1) != 0;
    double first = 1e300, warm = 1e300;
    for (auto _ : state) {
        double t[2];
        if (!first_and_warm(n, after, t)) {
            state.SkipWithError("the child did not report");
            return;
        }
        state.SetIterationTime(t[0] / 1e3);
        first = std::min(first, t[0]);
        warm = std::min(warm, t[1]);
    }
    const char* condition = after ? "after" : "fresh";
    for (const numpy_times& r : numpy)
        if (r.n == n && std::strcmp(r.condition, condition) == 0) {
            state.counters["first_ms"] = first;
            state.counters["warm_ms"] = warm;
            state.counters["x_numpy_first"] = first / r.first_ms;
            state.counters["x_numpy_warm"] = warm / r.warm_ms;
        }
    state.SetLabel(after ? "after other large work" : "fresh process");
}
BENCHMARK(FirstCall)
    ->ArgsProduct({{1 << 20, (1 << 20) + 1, 1000003, 5 << 18}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
