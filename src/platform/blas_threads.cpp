// The BLAS thread policy (see blas_threads.hpp): one process-wide count, set to one
// while any scope that asks for it is open; and OpenBLAS's working buffer,
// made while there is room for it.
#include "platform/blas_threads.hpp"
#include "platform/blas.hpp"
#include "platform/locks.hpp"
#include "platform/memory.hpp"
#include "value/runtime.hpp"
#include "velkor/report.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

// OpenBLAS's thread controls. Weak: against a BLAS without them the policy
// does nothing, and the library still loads.
extern "C" {
void openblas_set_num_threads(int) __attribute__((weak));
int openblas_get_num_threads() __attribute__((weak));
}

namespace {

// Open scopes, and the count the first of them found.
std::mutex blas_gate;
int open_scopes = 0;
int found_threads = 1;

[[gnu::constructor]] void keep_gate_free_across_fork() { keep_free_across_fork(blas_gate, fork_rank::blas_gate); }

// Threads inside a scope, counted in slots of their own cache line so that
// threads entering scopes at once rarely share one; a fork adds them up.
constexpr int slot_count = 64;
struct alignas(64) region_slot {
    std::atomic<int> inside{0};
};
region_slot region_slots[slot_count];
std::atomic<unsigned> next_slot{0};
// A thread's regions in multi-thread mode: how deep it is, and its slot.
struct thread_regions {
    int depth = 0;
    region_slot* slot = nullptr;
};
thread_local thread_regions regions;
// Set by a fork that waits for the scopes of other threads; fork_gate is
// held from then until the fork is done, and new scopes wait on it.
std::atomic<bool> fork_waiting{false};
std::mutex fork_gate;

region_slot& this_threads_slot()
{
    if (!regions.slot)
        regions.slot = &region_slots[next_slot.fetch_add(1, std::memory_order_relaxed) % slot_count];
    return *regions.slot;
}

} // namespace

// A thread counts itself in before it reads the fork's flag, and the fork
// raises the flag before it reads the counts: one of the two sees the
// other.
void blas_call_region::enter()
{
    if (regions.depth++ > 0)
        return;
    region_slot& slot = this_threads_slot();
    for (;;) {
        slot.inside.fetch_add(1, std::memory_order_seq_cst);
        if (!fork_waiting.load(std::memory_order_seq_cst))
            return;
        slot.inside.fetch_sub(1, std::memory_order_seq_cst);
        std::lock_guard<std::mutex> until_forked(fork_gate);
    }
}

void blas_call_region::leave()
{
    if (--regions.depth == 0)
        regions.slot->inside.fetch_sub(1, std::memory_order_release);
}

namespace {

bool blas_has_thread_controls() noexcept { return openblas_set_num_threads && openblas_get_num_threads; }

// Whether the BLAS may run threads at all: the count it had when the
// library first asked, before any scope of ours changed it. A process
// started on one thread (OPENBLAS_NUM_THREADS=1) pays nothing for scopes.
bool blas_may_thread() noexcept
{
    static const int started = blas_has_thread_controls() ? openblas_get_num_threads() : 1;
    return started > 1;
}

// The buffer OpenBLAS maps for the calls of the process's threads (one at
// a time: calls from several threads at once take one each).
std::atomic<bool> blas_buffer_made{false};

} // namespace

// Made by a 1-by-1 product where the address space has room for it.
// Without a limit the buffer is left to OpenBLAS's first call.
bool blas_buffer_ready()
{
    if (blas_buffer_made.load(std::memory_order_acquire))
        return true;
    if (platform::address_space_limit() != 0) {
        // Where the limit leaves too little to map the buffer, OpenBLAS
        // takes it from the heap, which may hold that much free (freed
        // blocks stay mapped, and count against the limit): a block of
        // the size, taken and given back, shows that it will be there.
        if (platform::address_space_left() < blas_buffer_room) {
            void* block = std::malloc(blas_buffer_room);
            if (!block)
                return false;
            std::free(block);
        }
        const int one = 1;
        const double a = 1, b = 1, beta = 0;
        double c = 0;
        // Made inside a scope, or under the allocator's lock, which a fork
        // takes only once BLAS calls are done: counted as inside without
        // waiting, so that the lock's holder never waits for such a fork.
        const bool marked = qv_mt_mode != 0;
        if (marked)
            ++regions.depth;
        dgemm_("N", "N", &one, &one, &one, &a, &a, &one, &b, &one, &beta, &c, &one, 1, 1);
        if (marked)
            --regions.depth;
    }
    blas_buffer_made.store(true, std::memory_order_release);
    return true;
}

blas_single_thread::blas_single_thread(bool engage) : engaged_(false)
{
    if (!blas_buffer_ready()) {
        error("Out of memory!");
        throw std::bad_alloc();
    }
    engaged_ = engage && blas_may_thread();
    if (!engaged_)
        return;
    std::lock_guard<std::mutex> lock(blas_gate);
    if (open_scopes++ == 0) {
        found_threads = openblas_get_num_threads();
        if (found_threads > 1)
            openblas_set_num_threads(1);
    }
}

blas_single_thread::~blas_single_thread()
{
    if (engaged_) {
        std::lock_guard<std::mutex> lock(blas_gate);
        if (--open_scopes == 0 && found_threads > 1)
            openblas_set_num_threads(found_threads);
    }
}

void blas_wait_for_fork()
{
    fork_gate.lock();
    fork_waiting.store(true, std::memory_order_seq_cst);
    const int own = regions.depth > 0 ? 1 : 0;
    for (;;) {
        int inside = 0;
        for (const region_slot& slot : region_slots)
            inside += slot.inside.load(std::memory_order_seq_cst);
        if (inside == own)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void blas_resume_after_fork(bool child)
{
    if (child) {
        // The other threads' counts, taken back as they left, are gone
        // with them: the child's are its forking thread's alone.
        for (region_slot& slot : region_slots)
            slot.inside.store(0, std::memory_order_relaxed);
        if (regions.depth > 0)
            regions.slot->inside.store(1, std::memory_order_relaxed);
    }
    fork_waiting.store(false, std::memory_order_seq_cst);
    fork_gate.unlock();
}
