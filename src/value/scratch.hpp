// Scratch buffers: a temporary array owned by one function, released when
// the function ends or an error unwinds through it.
#pragma once

#include "velkor/report.h"
#include "velkor/runtime.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

template <class T>
class scratch {
    static_assert(std::is_trivially_copyable_v<T>, "scratch holds plain data");

public:
    scratch() = default;
    explicit scratch(std::size_t n) { reset(n); }
    ~scratch() { qv_free(block_); }
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;

    // Drops the old content and holds room for n elements. No memory:
    // "Out of memory!", and std::bad_alloc should the error hook return.
    // The elements start on a 16-byte boundary, which the allocator's
    // blocks need not: BLAS kernels for complex elements may load pairs of
    // doubles with aligned instructions, and fault on a buffer at 8 bytes.
    void reset(std::size_t n)
    {
        qv_free(block_);
        block_ = nullptr;
        p_ = nullptr;
        n_ = 0;
        if (n == 0)
            return;
        if (n > (SIZE_MAX - align) / sizeof(T) - 1 || !(block_ = qv_malloc(n * sizeof(T) + align))) {
            error("Out of memory!");
            throw std::bad_alloc();
        }
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block_);
        p_ = reinterpret_cast<T*>(at + (align - at % align) % align);
        n_ = n;
    }

    T* get() const { return p_; }
    T& operator[](std::size_t k) const { return p_[k]; }
    std::size_t size() const { return n_; }

private:
    static constexpr std::size_t align = 16;
    void* block_ = nullptr;
    T* p_ = nullptr;
    std::size_t n_ = 0;
};
