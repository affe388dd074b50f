// What a process holds after large work whose results it dropped: the
// caches' stated bounds and nothing beyond them. Each kind of large work
// (every path of fft, a dense solve, a sparse solve) runs in a child
// process of its own, after a small run of the same work has set up what
// the libraries keep for good (OpenBLAS's buffer, FFTW's planner).
#include "signal/fft_kernels.hpp"
#include "resident.hpp"
#include "test_support.hpp"
#include "value/allocator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double MiB = 1 << 20;

// Resident bytes of this process.
double resident() { return double(test::resident_bytes()); }

struct held {
    double resident = 0;     // VmRSS gained
    double large_kept = 0;   // freed large blocks kept warm
    double pool_gained = 0;  // pool units held beyond what they were
    double tables = 0;       // the FFT table cache
    bool ran = false;
};

// Runs work(small) and then, measured, work(large) in a child; what the
// child holds afterwards, the results of both dropped.
held after_work_in_child(const std::function<void(bool large)>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        qv_set_give_back(true);  // nothing the parent kept
        work(false);
        const double r0 = resident(), p0 = double(qv_pool_held_bytes());
        work(true);
        held h;
        h.resident = resident() - r0;
        h.large_kept = double(qv_kept_large_bytes());
        h.pool_gained = double(qv_pool_held_bytes()) - p0;
        h.tables = double(fft_cache::held_bytes());
        h.ran = true;
        (void)!write(fds[1], &h, sizeof h);
        _exit(0);
    }
    close(fds[1]);
    held h;
    if (child < 0 || read(fds[0], &h, sizeof h) != sizeof h)
        h.ran = false;
    close(fds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return h;
}

Mm complex_column(int n)
{
    Mm x(1, 0, 0, n, 1, qv_double);
    for (int j = 0; j < n; ++j) {
        x.addr()[j] = std::sin(0.001 * j);
        x.addi()[j] = std::cos(0.002 * j);
    }
    return x;
}

Mm column_of(const std::vector<double>& v)
{
    Mm x(0, 0, 0, int(v.size()), 1, qv_double);
    std::copy(v.begin(), v.end(), x.addr());
    return x;
}

// The five-point Laplacian of a k x k grid as a sparse matrix.
Mm laplacian(int k)
{
    const int n = k * k;
    std::vector<double> is, js, vs;
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c) {
            const int at = r * k + c + 1;
            auto add = [&](int other, double v) {
                is.push_back(at);
                js.push_back(other);
                vs.push_back(v);
            };
            add(at, 4);
            if (c > 0)
                add(at - 1, -1);
            if (c + 1 < k)
                add(at + 1, -1);
            if (r > 0)
                add(at - k, -1);
            if (r + 1 < k)
                add(at + k, -1);
        }
    return sparse(column_of(is), column_of(js), column_of(vs), Mm(double(n)), Mm(double(n)));
}

// After large work of each kind, its results dropped, the process holds
// no more than the caches it keeps, each within its stated bound: the FFT
// tables 64 MiB, the warm reserve of large blocks 64 MiB (256 MiB for a
// program seen to rebuild blocks of the sizes it gave back, as three
// transforms of about one length do); pool units are counted as held. The
// rest of the growth is noise of the standard heap and the libraries.
TEST(FftMemory, DroppedResultsLeaveNoMoreThanTheCachesBounds)
{
    struct Case {
        const char* name;
        double reserve_bound;
        std::function<void(bool large)> work;
    };
    const std::vector<Case> cases = {
        {"fft of three prime lengths near 5e6 (Bluestein, real input)", 256 * MiB,
         [](bool large) {
             for (const int n : large ? std::vector<int>{4999963, 5000011, 5000087} : std::vector<int>{1009})
                 fft(randM(1.0, double(n)));
         }},
        {"fft of a complex power of two", 64 * MiB, [](bool large) { fft(complex_column(large ? 1 << 22 : 64)); }},
        {"fft of a real power of two (packed)", 64 * MiB, [](bool large) { fft(randM(large ? 4194304.0 : 64.0, 1.0)); }},
        {"ifft of a complex length of factors 2, 3 and 5", 64 * MiB,
         [](bool large) { ifft(complex_column(large ? 3 * 5 * (1 << 18) : 60)); }},
        {"fft of a real length of factors 2, 3 and 5", 64 * MiB,
         [](bool large) { fft(randM(large ? 3.0 * 5 * (1 << 18) : 60.0, 1.0)); }},
        {"fft of a complex prime length (Bluestein)", 64 * MiB, [](bool large) { fft(complex_column(large ? 1000003 : 1009)); }},
        {"fft2 of a 2000 x 2000 matrix", 64 * MiB, [](bool large) { fft2(randM(large ? 2000.0 : 20.0, large ? 2000.0 : 20.0)); }},
        {"a dense solve of order 2000", 64 * MiB,
         [](bool large) {
             const double n = large ? 2000 : 20;
             mldivide(randM(n, n) + Mm(n) * eye(n), randM(n, 1.0));
         }},
        {"a sparse solve of a 200 x 200 grid", 64 * MiB,
         [](bool large) {
             const int k = large ? 200 : 10;
             mldivide(laplacian(k), randM(double(k) * k, 1.0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const held h = after_work_in_child(c.work);
        ASSERT_TRUE(h.ran);
        std::printf("%-62s resident %+7.1f MiB: reserve %5.1f, pool %+6.1f, tables %5.1f\n", c.name,
                    h.resident / MiB, h.large_kept / MiB, h.pool_gained / MiB, h.tables / MiB);
        EXPECT_LE(h.tables, 64 * MiB);
        EXPECT_LE(h.large_kept, c.reserve_bound);
#if !defined(NUMRUN_SANITIZE)  // the address checker's shadow memory is resident too
        EXPECT_LE(h.resident, h.large_kept + h.pool_gained + h.tables + 32 * MiB) << "held beyond the caches";
#endif
    }
}

} // namespace
