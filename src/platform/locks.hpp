// The library's process-wide locks as fork sees them: a re-entrant lock
// that a child can free, and the table of locks that fork takes first.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// A lock the thread holding it may take again. Built on a plain mutex and
// the holder's thread pointer, not on a recursive mutex: the system's
// recursive mutex belongs to a thread id, which fork changes, so a child
// could never free one its forking thread took. Constant-initialised.
class reentrant_mutex {
public:
    constexpr reentrant_mutex() = default;
    reentrant_mutex(const reentrant_mutex&) = delete;
    reentrant_mutex& operator=(const reentrant_mutex&) = delete;

    void lock()
    {
        const std::uintptr_t me = self();
        if (holder_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return;
        }
        mutex_.lock();
        holder_.store(me, std::memory_order_relaxed);
        depth_ = 1;
    }
    void unlock()
    {
        if (--depth_ == 0) {
            holder_.store(0, std::memory_order_relaxed);
            mutex_.unlock();
        }
    }

private:
    static std::uintptr_t self() { return reinterpret_cast<std::uintptr_t>(__builtin_thread_pointer()); }

    std::mutex mutex_;
    std::atomic<std::uintptr_t> holder_{0};
    int depth_ = 0;
};

// ---- fork ----
//
// A thread other than the forking one does not exist in the child: a lock
// it held at the fork would stay held there for ever. So fork takes every
// lock of this table before it forks, in ascending rank, and frees them in
// the parent and in the child. A lock taken while another is held must
// rank above it: module loading runs any code (a module's constructors),
// the file and random locks allocate, the FFT table cache destroys FFTW
// plans under its lock, and the allocator lock is innermost.
enum class fork_rank {
    plugin_loading = 10,
    plugin_table = 20,
    files = 30,
    random = 40,
    fft_tables = 50,
    fft_planner = 60,
    heap_cells = 70,
    blas_gate = 80,
    allocator = 90,
};

void keep_free_across_fork(void* lock, fork_rank rank, void (*take)(void*), void (*give)(void*));
// For a lock destroyed before the process ends.
void forget_across_fork(void* lock);

template <class Lock>
void keep_free_across_fork(Lock& lock, fork_rank rank)
{
    keep_free_across_fork(
        &lock, rank, [](void* p) { static_cast<Lock*>(p)->lock(); }, [](void* p) { static_cast<Lock*>(p)->unlock(); });
}
