// The program the fork tests start (tests/value/fork_test.cpp): in
// multi-thread mode, three threads allocate, solve 2-by-2 systems and
// multiply matrices (small products on one BLAS thread, large ones on all
// of OpenBLAS's) while the main thread, or a fourth thread, forks again and
// again. Each child works (allocates, solves, multiplies through the
// library and through OpenBLAS directly, a large product included, and
// works on a thread of its own) and exits; a child not done within the
// time limit counts as hung and is killed. One line on standard output:
//     children <n> finished <f> hung <h> wrong <w> busy_wrong <b>
// Arguments: main | worker (the forking thread), the number of forks.
#include <velkor.h>

#include "platform/blas.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int child_seconds = 15;
constexpr int child_wrong = 3, child_failed = 4;

// x = A \ b for a 2-by-2 system with a known answer.
bool solves_two_by_two(int k)
{
    Mm A(0, 0, 0, 2, 2, qv_double);
    const double s = 1 + k % 7;
    A.addr()[0] = 4 * s, A.addr()[1] = 2 * s, A.addr()[2] = 1 * s, A.addr()[3] = 3 * s;
    Mm b(0, 0, 0, 2, 1, qv_double);
    // x = (1, -2)
    b.addr()[0] = (4 - 2) * s, b.addr()[1] = (2 - 6) * s;
    const Mm x = mldivide(A, b);
    return std::abs(x.addr()[0] - 1) < 1e-14 && std::abs(x.addr()[1] + 2) < 1e-14;
}

// The product of an all-ones n-by-n matrix and diag(1..n), whose column j
// holds j + 1, through the library: of order 820 and above on OpenBLAS's
// threads, below on one.
bool library_product(int n)
{
    Mm A(0, 0, 0, n, n, qv_double), D(0, 0, 0, n, n, qv_double);
    for (std::size_t k = 0; k < std::size_t(n) * n; ++k)
        A.addr()[k] = 1, D.addr()[k] = 0;
    for (int j = 0; j < n; ++j)
        D.addr()[std::size_t(j) * n + j] = j + 1;
    const Mm C = mtimes(A, D);
    for (int j = 0; j < n; ++j)
        if (C.addr()[std::size_t(j) * n] != j + 1 || C.addr()[std::size_t(j) * n + n - 1] != j + 1)
            return false;
    return true;
}

// The same product through OpenBLAS directly, as a program may call it.
bool direct_product(int n)
{
    std::vector<double> a(std::size_t(n) * n, 1.0), d(std::size_t(n) * n, 0.0), c(std::size_t(n) * n, -1.0);
    for (int j = 0; j < n; ++j)
        d[std::size_t(j) * n + j] = j + 1;
    const double one = 1, zero = 0;
    dgemm_("N", "N", &n, &n, &n, &one, a.data(), &n, d.data(), &n, &zero, c.data(), &n, 1, 1);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (c[std::size_t(j) * n + i] != j + 1)
                return false;
    return true;
}

// Values of many sizes made and dropped.
bool allocates(int k)
{
    std::vector<Mm> held;
    for (int n = 1; n < 200; n += 7)
        held.push_back(Mm(0, 0, 0, 1, n + k % 5, qv_double));
    for (std::size_t i = 0; i < held.size(); ++i)
        held[i].addr()[0] = double(i);
    for (std::size_t i = 0; i < held.size(); ++i)
        if (held[i].addr()[0] != double(i))
            return false;
    return true;
}

int child_work()
{
    try {
        bool right = allocates(1) && solves_two_by_two(3) && library_product(96) && direct_product(128) &&
                     library_product(820);
        std::atomic<bool> thread_right{false};
        std::thread t([&] {
            try {
                thread_right = solves_two_by_two(5) && allocates(2) && library_product(64);
            } catch (const char*) {
            }
        });
        t.join();
        return right && thread_right ? 0 : child_wrong;
    } catch (const char*) {
        return child_failed;
    }
}

struct tally {
    int children = 0, finished = 0, hung = 0, wrong = 0;
};

// Forks n children at small irregular intervals and waits for each.
tally fork_children(int n)
{
    tally t;
    for (int k = 0; k < n; ++k) {
        std::this_thread::sleep_for(std::chrono::microseconds(200 + 731 * (k % 5)));
        const pid_t pid = fork();
        if (pid == 0)
            _exit(child_work());
        if (pid < 0)
            continue;
        ++t.children;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(child_seconds);
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ++t.hung;
        } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            ++t.finished;
        } else {
            ++t.wrong;
        }
    }
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "main") != 0 && std::strcmp(argv[1], "worker") != 0)) {
        std::fprintf(stderr, "usage: fork_probe main|worker <forks>\n");
        return 2;
    }
    const bool from_worker = std::strcmp(argv[1], "worker") == 0;
    const int forks = std::atoi(argv[2]);
    initM2(4510, sizeof(Mm));
    qv_set_default_error_flags(0x10, 1);
    qv_set_MT(1);

    std::atomic<bool> stop{false};
    std::atomic<long> busy_wrong{0};
    auto busy = [&](bool (*work)(int)) {
        return std::thread([&, work] {
            for (int k = 0; !stop.load(std::memory_order_relaxed); ++k) {
                try {
                    if (!work(k))
                        ++busy_wrong;
                } catch (const char*) {
                    ++busy_wrong;
                }
            }
        });
    };
    std::vector<std::thread> threads;
    threads.push_back(busy(allocates));
    threads.push_back(busy(solves_two_by_two));
    threads.push_back(busy([](int k) { return library_product(k % 8 == 0 ? 820 : 64 + 64 * (k % 2)); }));

    tally t;
    if (from_worker)
        std::thread([&] { t = fork_children(forks); }).join();
    else
        t = fork_children(forks);
    stop = true;
    for (auto& th : threads)
        th.join();
    std::printf("children %d finished %d hung %d wrong %d busy_wrong %ld\n", t.children, t.finished, t.hung,
                t.wrong, busy_wrong.load());
    exitM();
    return 0;
}
