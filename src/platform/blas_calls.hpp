// Defining a BLAS or LAPACK routine under its own name for the library's
// calls (platform/blas_calls.cpp, linalg/lapack_calls.cpp): the definition,
// hidden, is what every call the library makes binds to; it counts the call
// as inside the BLAS for a fork (blas_threads.hpp) and hands it to the
// definition the library would have bound otherwise, the next one after
// this library (OpenBLAS).
#pragma once

#include "platform/blas_threads.hpp"
#include "velkor/report.h"

#include <cstdlib>
#include <dlfcn.h>

// Never null: a BLAS without the routine raises an error (the library
// links its BLAS, so only a broken installation meets it).
template <class F>
F* next_definition(F&, const char* name)
{
    if (void* found = ::dlsym(RTLD_NEXT, name))
        return reinterpret_cast<F*>(found);
    error("%s: the BLAS loaded with the library has no such routine", name);
    std::abort();
}

template <class F, class... A>
auto counted(F* routine, A... args)
{
    const blas_call_region inside;
    return routine(args...);
}
