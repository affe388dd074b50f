// Several threads in multi-thread mode: each thread formats, throws,
// catches and keeps as its last error only its own texts; several threads
// read one value (elements, references, copies, comparisons) while the
// shared empty value is taken and dropped everywhere. Also run under
// ThreadSanitizer (make test-tsan), which sees any read that writes.
#include "test_support.hpp"
#include "value/mm_access.hpp"
#include "value/report.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(Threads, EachThreadCatchesItsOwnErrors)
{
    const unsigned previous_mode = qv_set_MT(1);
    (void)previous_mode;
    constexpr int threads = 4, rounds = 5000;
    std::atomic<int> wrong{0}, wrong_last{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t, &wrong, &wrong_last] {
            for (int k = 0; k < rounds; ++k) {
                const std::string expected = "thread " + std::to_string(t) + " error " + std::to_string(k);
                try {
                    error("thread %d error %d", t, k);
                } catch (const char* text) {
                    if (expected != text)
                        ++wrong;
                }
                if (std::string(last_error_text()) != "error: " + expected + "\n")
                    ++wrong_last;
                // Values made and dropped between the reports share the pool.
                Mm x = Mm(double(k)) + Mm(1.0);
                if (x.r() != k + 1)
                    ++wrong;
            }
        });
    for (auto& th : pool)
        th.join();
    qv_set_MT(0);
    EXPECT_EQ(wrong.load(), 0) << "texts caught from another thread or torn";
    EXPECT_EQ(wrong_last.load(), 0) << "last-error texts of another thread";
}

// One value, never written, read from every thread: a named scalar
// variable, a long row (its elements deferred until first reached), a
// cell; each thread also makes cells whose elements start on the shared
// empty value and writes into its own copies.
TEST(Threads, SeveralThreadsReadOneValue)
{
    qv_set_MT(1);
    Mm scalar(5.0);
    scalar.setname("scalar");
    const Mm row = colon(1.0, 1000.0);
    Mm cell(0, 0, 0, 1, 3, qv_cell);
    cell.mr(2) = TM("two");
    ASSERT_EQ(scalar.getflags().scalar_var, 1);
    const M_types scalar_flags = scalar.getflags(), row_flags = row.getflags();
    constexpr int threads = 4, rounds = 2000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t, &scalar, &row, &cell, &wrong] {
            for (int k = 0; k < rounds; ++k) {
                const double at = double((k * 7 + t) % 1000 + 1);
                if (Mm(row(Mm(at))).r() != at)
                    ++wrong;
                Mm y(0.0);
                y = row(Mm(at));  // read into an unshared scalar
                if (y.r() != at)
                    ++wrong;
                if (Mm(scalar(Mm(1.0))).r() != 5 || Mm(scalar()).r() != 5)
                    ++wrong;
                const Mm same = row == row;
                if (same.size() != 1000 || !istrue(all(same)))
                    ++wrong;
                Mm copy = row;  // a writer un-shares its own copy
                copy(Mm(at)) = Mm(-1.0);
                if (copy.addr()[int(at) - 1] != -1 || row.addr()[int(at) - 1] != at)
                    ++wrong;
                if (test::text_of(Mm(cell.br(Mm(2.0)))) != "two" || !isempty(Mm(cell.br(Mm(1.0)))))
                    ++wrong;
                // Fresh cells: every element starts on the shared empty value.
                Mm mine(0, 0, 0, 1, 4, qv_cell);
                Mm keep = mine;
                mine(Mm(double(k % 4 + 1))) = Mm(double(k));
                if (keep.mr(k % 4 + 1).size() != 0 || mine.mr(k % 4 + 1).r() != k)
                    ++wrong;
                if (keep.mr(k % 4 + 1).dirty() == 0)
                    ++wrong;  // the shared empty value is never anyone's own
            }
        });
    for (auto& th : pool)
        th.join();
    qv_set_MT(0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(std::memcmp(&scalar.getflags(), &scalar_flags, sizeof(M_types)), 0) << "reading changed the scalar";
    EXPECT_EQ(std::memcmp(&row.getflags(), &row_flags, sizeof(M_types)), 0) << "reading changed the row";
    EXPECT_EQ(row.dirty(), 0) << "every copy was given back";
    EXPECT_EQ(mm_access::header_fault(row), nullptr);
    EXPECT_EQ(mm_access::header_fault(cell), nullptr);
}

// The work of a program that shares one 60x60 matrix among four threads:
// a solve, a transform, a sort and an index. Each returns "" when its
// result holds, otherwise what went wrong (the error text it caught).
std::string shared_matrix_work(int which, const Mm& A, const Mm& b)
{
    try {
        for (int round = 0; round < 50; ++round) {
            switch (which) {
            case 0: {
                const Mm x = mldivide(A, b);
                const Mm r = A * x - b;
                for (int k = 0; k < 60; ++k)
                    if (!(std::fabs(r.addr()[k]) < 1e-8))
                        return "solve: residual " + std::to_string(r.addr()[k]);
                break;
            }
            case 1: {
                const Mm y = fft(A);
                double sum = 0;
                for (int k = 0; k < 60; ++k)
                    sum += A.addr()[k];
                if (y.rows() != 60 || y.cols() != 60 || !(std::fabs(y.addr()[0] - sum) < 1e-9))
                    return "fft: first coefficient " + std::to_string(y.addr()[0]) + ", sum " + std::to_string(sum);
                break;
            }
            case 2: {
                const Mm s = sort(A);
                for (int k = 1; k < 60; ++k)
                    if (s.addr()[k] < s.addr()[k - 1])
                        return "sort: out of order";
                break;
            }
            default: {
                const Mm row = A(Mm(double(round % 60 + 1)), c_p);
                if (row.rows() != 1 || row.cols() != 60 || row.addr()[59] != A.addr()[59 * 60 + round % 60])
                    return "index: wrong row";
                const Mm v = reshape(A, Mm(3600.0), Mm(1.0));
                if (v.rows() != 3600)
                    return "reshape: wrong shape";
            }
            }
        }
    } catch (const char* text) {
        return text;
    }
    return "";
}

// Runs the four threads' work in a child process, in multi-thread mode or
// not, with errors thrown or reported by the default hook (printed, and the
// process ends with status 1). The child reports each thread's outcome,
// then the host thread's own run of the same work afterwards, one per line.
struct child_outcome {
    int status = -1;
    std::string report;
};

child_outcome four_threads_in_child(bool multi_thread, bool thrown)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        qv_set_print_handler(nullptr);  // the default: standard output
        qv_set_default_error_flags(0x10, thrown ? 1 : 0);
        Mm A = randM(60.0, 60.0) + Mm(60.0) * eye(60.0);
        Mm b = randM(60.0, 1.0);
        if (multi_thread)
            qv_set_MT(1);
        std::string outcome[4];
        std::vector<std::thread> pool;
        for (int t = 0; t < 4; ++t)
            pool.emplace_back([t, &A, &b, &outcome] { outcome[t] = shared_matrix_work(t, A, b); });
        for (auto& th : pool)
            th.join();
        qv_set_MT(0);
        std::string report;
        for (int t = 0; t < 4; ++t)
            report += outcome[t] + "\n";
        for (int t = 0; t < 4; ++t)
            report += shared_matrix_work(t, A, b) + "\n";
        std::fputs(report.c_str(), stdout);
        std::fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    child_outcome out;
    char buf[4096];
    for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;)
        out.report.append(buf, static_cast<std::size_t>(got));
    close(fds[0]);
    if (child < 0 || waitpid(child, &out.status, 0) != child)
        out.status = -1;
    return out;
}

constexpr const char* other_thread_text =
    "This thread may not use the library: a program calls qv_set_MT(1) before it starts a second thread that uses it";

// Without qv_set_MT(1) every thread but the host's is refused with a text
// that names the switch, before it touches a count or a free list: the host
// thread's own work afterwards is right, and no run ends on a signal. With
// the switch the same threads work. With the default hook the refusal is
// reported and the process ends with status 1, as every error does.
TEST(OtherThread, WithoutMultiThreadModeIsRefusedWithATextThatNamesTheSwitch)
{
    const std::string refused = std::string(other_thread_text) + "\n";
    const std::string fine = "\n\n\n\n";
    struct Case {
        const char* name;
        bool multi_thread, thrown;
        int exit_status;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"threads in multi-thread mode", true, true, 0, fine + fine},
        {"threads without it, errors thrown", false, true, 0, refused + refused + refused + refused + fine},
    };
    for (const Case& c : cases)
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run));
            const child_outcome out = four_threads_in_child(c.multi_thread, c.thrown);
            ASSERT_TRUE(WIFEXITED(out.status)) << "ended by signal " << WTERMSIG(out.status) << "\n" << out.report;
            EXPECT_EQ(WEXITSTATUS(out.status), c.exit_status);
            EXPECT_EQ(out.report, c.report);
        }
    // The default hook: the first refused thread reports and ends the process.
    const child_outcome out = four_threads_in_child(false, false);
    ASSERT_TRUE(WIFEXITED(out.status)) << "ended by signal " << WTERMSIG(out.status) << "\n" << out.report;
    EXPECT_EQ(WEXITSTATUS(out.status), 1);
    std::string said = out.report;  // the report wraps its long lines
    std::replace(said.begin(), said.end(), '\n', ' ');
    EXPECT_NE(said.find(std::string("error: ") + other_thread_text), std::string::npos) << out.report;
}

} // namespace
