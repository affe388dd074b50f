// The three runtime locks, and the fork handlers that take every
// process-wide lock of the library before a fork and free them in parent
// and child. The locks live in constant-initialised storage, so they serve
// the allocator from the first static initialiser to the last destructor.
#include "platform/locks.hpp"
#include "platform/blas_threads.hpp"
#include "value/runtime.hpp"

#include <pthread.h>

namespace {

constinit reentrant_mutex runtime_locks[3];
constinit std::atomic<bool> ready{false};

struct fork_lock {
    void* lock;
    int rank;
    void (*take)(void*);
    void (*give)(void*);
};

// The table, in ascending rank; its own mutex is held from the prepare
// handler to the parent's and the child's, so no lock joins or leaves it
// while a fork takes them.
constexpr int most_fork_locks = 32;
constinit std::mutex table_lock;
constinit fork_lock table[most_fork_locks] = {};
constinit int table_size = 0;

// The other threads' BLAS calls end first: finishing one may take any of
// the locks.
void before_fork()
{
    blas_wait_for_fork();
    table_lock.lock();
    for (int k = 0; k < table_size; ++k)
        table[k].take(table[k].lock);
}

void after_fork(bool child)
{
    for (int k = table_size - 1; k >= 0; --k)
        table[k].give(table[k].lock);
    table_lock.unlock();
    blas_resume_after_fork(child);
}

void after_fork_in_parent() { after_fork(false); }
void after_fork_in_child() { after_fork(true); }

[[gnu::constructor]] void install_fork_handlers()
{
    keep_free_across_fork(runtime_locks[lock_files], fork_rank::files);
    keep_free_across_fork(runtime_locks[lock_random], fork_rank::random);
    keep_free_across_fork(runtime_locks[lock_allocator], fork_rank::allocator);
    pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
}

} // namespace

void keep_free_across_fork(void* lock, fork_rank rank, void (*take)(void*), void (*give)(void*))
{
    std::lock_guard<std::mutex> guard(table_lock);
    // The table is sized for the library's own locks, a fixed few: one
    // more is a fault of the library, not of its caller.
    if (table_size == most_fork_locks)
        __builtin_trap();
    int at = table_size++;
    for (; at > 0 && table[at - 1].rank > static_cast<int>(rank); --at)
        table[at] = table[at - 1];
    table[at] = fork_lock{lock, static_cast<int>(rank), take, give};
}

void forget_across_fork(void* lock)
{
    std::lock_guard<std::mutex> guard(table_lock);
    int k = 0;
    while (k < table_size && table[k].lock != lock)
        ++k;
    if (k == table_size)
        return;
    for (--table_size; k < table_size; ++k)
        table[k] = table[k + 1];
}

// The locks need no making: the flag only tells a leave that no enter came
// before it.
void runtime_locks_init() { ready.store(true, std::memory_order_release); }

void runtime_lock_enter(int k)
{
    if (!ready.load(std::memory_order_acquire))
        runtime_locks_init();
    runtime_locks[k].lock();
}

void runtime_lock_leave(int k)
{
    if (!ready.load(std::memory_order_acquire))
        return;
    runtime_locks[k].unlock();
}

// Nothing to delete: the locks hold no system resource, and values that
// later destructors free still take them.
void runtime_locks_delete() {}
