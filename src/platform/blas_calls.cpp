// The BLAS routines as the library calls them, each defined here under its
// own name (blas_calls.hpp). A level-1 routine on a vector too short for
// OpenBLAS to share among its threads touches nothing a fork can break, and
// goes straight through.
#include "platform/blas_calls.hpp"
#include "platform/blas.hpp"

namespace {

// OpenBLAS shares a level-1 call among its threads from 10,000 elements
// on; below, it runs on the caller's thread and takes no lock.
constexpr int shared_length = 4096;

template <class F, class... A>
auto counted_when_shared(const int* n, F* routine, A... args)
{
    if (*n < shared_length)
        return routine(args...);
    return counted(routine, args...);
}

} // namespace

extern "C" {

// The routines are found at run time, so the library holds no reference of
// its own to the BLAS: this one keeps the BLAS among the libraries it
// needs where the linker drops the unreferenced (--as-needed).
int idamax_(const int* n, const double* x, const int* incx);
[[gnu::used]] static auto* const keeps_the_blas_linked = &idamax_;

double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy)
{
    static auto* const next = next_definition(ddot_, "ddot_");
    return counted_when_shared(n, next, n, x, incx, y, incy);
}

void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y, const int* incy)
{
    static auto* const next = next_definition(daxpy_, "daxpy_");
    counted_when_shared(n, next, n, a, x, incx, y, incy);
}

double dnrm2_(const int* n, const double* x, const int* incx)
{
    static auto* const next = next_definition(dnrm2_, "dnrm2_");
    return counted_when_shared(n, next, n, x, incx);
}

double dasum_(const int* n, const double* x, const int* incx)
{
    static auto* const next = next_definition(dasum_, "dasum_");
    return counted_when_shared(n, next, n, x, incx);
}

void dscal_(const int* n, const double* a, double* x, const int* incx)
{
    static auto* const next = next_definition(dscal_, "dscal_");
    counted_when_shared(n, next, n, a, x, incx);
}

void dswap_(const int* n, double* x, const int* incx, double* y, const int* incy)
{
    static auto* const next = next_definition(dswap_, "dswap_");
    counted_when_shared(n, next, n, x, incx, y, incy);
}

void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy)
{
    static auto* const next = next_definition(dcopy_, "dcopy_");
    counted_when_shared(n, next, n, x, incx, y, incy);
}

void drot_(const int* n, double* x, const int* incx, double* y, const int* incy, const double* c, const double* s)
{
    static auto* const next = next_definition(drot_, "drot_");
    counted_when_shared(n, next, n, x, incx, y, incy, c, s);
}

void drotg_(double* a, double* b, double* c, double* s)
{
    static auto* const next = next_definition(drotg_, "drotg_");
    next(a, b, c, s);
}

void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy, std::size_t lt)
{
    static auto* const next = next_definition(dgemv_, "dgemv_");
    counted(next, trans, m, n, alpha, a, lda, x, incx, beta, y, incy, lt);
}

void dger_(const int* m, const int* n, const double* alpha, const double* x, const int* incx, const double* y,
           const int* incy, double* a, const int* lda)
{
    static auto* const next = next_definition(dger_, "dger_");
    counted(next, m, n, alpha, x, incx, y, incy, a, lda);
}

void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t la, std::size_t lb)
{
    static auto* const next = next_definition(dgemm_, "dgemm_");
    counted(next, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, la, lb);
}

void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha, const double* a,
            const int* lda, const double* beta, double* c, const int* ldc, std::size_t lu, std::size_t lt)
{
    static auto* const next = next_definition(dsyrk_, "dsyrk_");
    counted(next, uplo, trans, n, k, alpha, a, lda, beta, c, ldc, lu, lt);
}

void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, std::size_t ls,
            std::size_t lu, std::size_t lt, std::size_t ld)
{
    static auto* const next = next_definition(dtrsm_, "dtrsm_");
    counted(next, side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb, ls, lu, lt, ld);
}

void dtrmm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, std::size_t ls,
            std::size_t lu, std::size_t lt, std::size_t ld)
{
    static auto* const next = next_definition(dtrmm_, "dtrmm_");
    counted(next, side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb, ls, lu, lt, ld);
}

void dtrmv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a, const int* lda,
            double* x, const int* incx, std::size_t lu, std::size_t lt, std::size_t ld)
{
    static auto* const next = next_definition(dtrmv_, "dtrmv_");
    counted(next, uplo, trans, diag, n, a, lda, x, incx, lu, lt, ld);
}

void dtrsv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a, const int* lda,
            double* x, const int* incx, std::size_t lu, std::size_t lt, std::size_t ld)
{
    static auto* const next = next_definition(dtrsv_, "dtrsv_");
    counted(next, uplo, trans, diag, n, a, lda, x, incx, lu, lt, ld);
}

} // extern "C"

// Hidden in the object file itself: the prototypes in blas.hpp give the
// names default visibility, which an attribute here cannot override.
__asm__(".hidden ddot_\n.hidden daxpy_\n.hidden dnrm2_\n.hidden dasum_\n.hidden dscal_\n.hidden dswap_\n"
        ".hidden dcopy_\n.hidden drot_\n.hidden drotg_\n.hidden dgemv_\n.hidden dger_\n.hidden dgemm_\n"
        ".hidden dsyrk_\n.hidden dtrsm_\n.hidden dtrmm_\n.hidden dtrmv_\n.hidden dtrsv_");
