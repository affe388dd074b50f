// The LAPACK routines as the library calls them, each defined here under
// its own name (platform/blas_calls.hpp): a call counts as inside the BLAS
// for a fork, whichever way it comes (the checked wrappers of lapack.cpp,
// or a kernel that calls a routine directly).
#include "linalg/lapack.hpp"
#include "platform/blas_calls.hpp"

extern "C" {

// Each definition here is the first to receive a call made under this LAPACK name, whether it
// comes from a wrapper in lapack.cpp or from a kernel's direct call; the block at the end of the
// file gives all of them hidden visibility.
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info)
{
    // A function-local static, so the lookup of the next definition runs once, on the first call.
    // C++ makes that initialisation thread-safe, so concurrent first calls and all later ones
    // share one pointer.
    static auto* const next = next_definition(dgetrf_, "dgetrf_");
    // Per the file's comment, counted makes the call count as inside the BLAS for a fork; it
    // receives next and the arguments in the prototype's order.
    counted(next, m, n, a, lda, ipiv, info);
}

void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, std::size_t l1)
{
    static auto* const next = next_definition(dgetrs_, "dgetrs_");
    // l1, the hidden length of trans, is forwarded too, so the routine below sees the same
    // character length the caller passed.
    counted(next, trans, n, nrhs, a, lda, ipiv, b, ldb, info, l1);
}

void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork, int* info)
{
    static auto* const next = next_definition(dgetri_, "dgetri_");
    // Workspace queries with lwork = -1 come through here like any other call and are counted the
    // same way.
    counted(next, n, a, lda, ipiv, work, lwork, info);
}

void dlaswp_(const int* n, double* a, const int* lda, const int* k1, const int* k2, const int* ipiv, const int* incx)
{
    static auto* const next = next_definition(dlaswp_, "dlaswp_");
    // dlaswp_ has no info argument, so a bad argument shows only in the record xerbla_ leaves.
    counted(next, n, a, lda, k1, k2, ipiv, incx);
}

void dsytrf_(const char* uplo, const int* n, double* a, const int* lda, int* ipiv, double* work, const int* lwork,
             int* info, std::size_t l1)
{
    static auto* const next = next_definition(dsytrf_, "dsytrf_");
    counted(next, uplo, n, a, lda, ipiv, work, lwork, info, l1);
}

void dsytrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, std::size_t l1)
{
    static auto* const next = next_definition(dsytrs_, "dsytrs_");
    counted(next, uplo, n, nrhs, a, lda, ipiv, b, ldb, info, l1);
}

void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t l1)
{
    static auto* const next = next_definition(dpotrf_, "dpotrf_");
    counted(next, uplo, n, a, lda, info, l1);
}

void zpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t l1)
{
    static auto* const next = next_definition(zpotrf_, "zpotrf_");
    // The prototype matches dpotrf_'s, but a holds interleaved re, im pairs and lda counts complex
    // elements.
    counted(next, uplo, n, a, lda, info, l1);
}

void zgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info)
{
    static auto* const next = next_definition(zgetrf_, "zgetrf_");
    counted(next, m, n, a, lda, ipiv, info);
}

void zgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, std::size_t l1)
{
    static auto* const next = next_definition(zgetrs_, "zgetrs_");
    counted(next, trans, n, nrhs, a, lda, ipiv, b, ldb, info, l1);
}

void zgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork, int* info)
{
    static auto* const next = next_definition(zgetri_, "zgetri_");
    counted(next, n, a, lda, ipiv, work, lwork, info);
}

void zgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work, const int* lwork,
             int* info)
{
    static auto* const next = next_definition(zgeqrf_, "zgeqrf_");
    counted(next, m, n, a, lda, tau, work, lwork, info);
}

void zlarft_(const char* direct, const char* storev, const int* n, const int* k, const double* v, const int* ldv,
             const double* tau, double* t, const int* ldt, std::size_t l1, std::size_t l2)
{
    static auto* const next = next_definition(zlarft_, "zlarft_");
    // The two hidden lengths, l1 and l2, belong to direct and storev, in that order.
    counted(next, direct, storev, n, k, v, ldv, tau, t, ldt, l1, l2);
}

void zlarfb_(const char* side, const char* trans, const char* direct, const char* storev, const int* m, const int* n,
             const int* k, const double* v, const int* ldv, const double* t, const int* ldt, double* c,
             const int* ldc, double* work, const int* ldwork, std::size_t l1, std::size_t l2, std::size_t l3,
             std::size_t l4)
{
    static auto* const next = next_definition(zlarfb_, "zlarfb_");
    // Four hidden lengths follow the last pointer argument, one each for side, trans, direct and
    // storev.
    counted(next, side, trans, direct, storev, m, n, k, v, ldv, t, ldt, c, ldc, work, ldwork, l1, l2, l3, l4);
}

void zungqr_(const int* m, const int* n, const int* k, double* a, const int* lda, const double* tau, double* work,
             const int* lwork, int* info)
{
    static auto* const next = next_definition(zungqr_, "zungqr_");
    counted(next, m, n, k, a, lda, tau, work, lwork, info);
}

void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a, const int* lda, double* b,
            const int* ldb, double* work, const int* lwork, int* info, std::size_t l1)
{
    static auto* const next = next_definition(dgels_, "dgels_");
    // trans arrives as a pointer to one character, with l1 its length; the wrapper in lapack.cpp
    // passes "N" with length 1.
    counted(next, trans, m, n, nrhs, a, lda, b, ldb, work, lwork, info, l1);
}

void zgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a, const int* lda, double* b,
            const int* ldb, double* work, const int* lwork, int* info, std::size_t l1)
{
    static auto* const next = next_definition(zgels_, "zgels_");
    counted(next, trans, m, n, nrhs, a, lda, b, ldb, work, lwork, info, l1);
}

void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda, double* s,
             double* u, const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork, int* info,
             std::size_t l1, std::size_t l2)
{
    static auto* const next = next_definition(dgesvd_, "dgesvd_");
    // l1 and l2 are the lengths of jobu and jobvt.
    counted(next, jobu, jobvt, m, n, a, lda, s, u, ldu, vt, ldvt, work, lwork, info, l1, l2);
}

void zgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda, double* s,
             double* u, const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork, double* rwork,
             int* info, std::size_t l1, std::size_t l2)
{
    static auto* const next = next_definition(zgesvd_, "zgesvd_");
    // rwork sits between lwork and info, which dgesvd_ does not have, so neither argument list can
    // be copied from the other.
    counted(next, jobu, jobvt, m, n, a, lda, s, u, ldu, vt, ldvt, work, lwork, rwork, info, l1, l2);
}

void dgebrd_(const int* m, const int* n, double* a, const int* lda, double* d, double* e, double* tauq, double* taup,
             double* work, const int* lwork, int* info)
{
    static auto* const next = next_definition(dgebrd_, "dgebrd_");
    // tauq and taup are separate output arrays, forwarded in the order the prototype lists them.
    counted(next, m, n, a, lda, d, e, tauq, taup, work, lwork, info);
}

void zgebrd_(const int* m, const int* n, double* a, const int* lda, double* d, double* e, double* tauq, double* taup,
             double* work, const int* lwork, int* info)
{
    static auto* const next = next_definition(zgebrd_, "zgebrd_");
    counted(next, m, n, a, lda, d, e, tauq, taup, work, lwork, info);
}

void dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work, const int* lwork,
             int* info)
{
    static auto* const next = next_definition(dgeqrf_, "dgeqrf_");
    counted(next, m, n, a, lda, tau, work, lwork, info);
}

void dgeqp3_(const int* m, const int* n, double* a, const int* lda, int* jpvt, double* tau, double* work,
             const int* lwork, int* info)
{
    static auto* const next = next_definition(dgeqp3_, "dgeqp3_");
    // jpvt is read on entry and written on return, so the same array passes straight through.
    counted(next, m, n, a, lda, jpvt, tau, work, lwork, info);
}

void dorgqr_(const int* m, const int* n, const int* k, double* a, const int* lda, const double* tau, double* work,
             const int* lwork, int* info)
{
    static auto* const next = next_definition(dorgqr_, "dorgqr_");
    counted(next, m, n, k, a, lda, tau, work, lwork, info);
}

// No wrapper in lapack.cpp calls dormqr_. A record its xerbla_ leaves is not raised here, and the
// next wrapper's clear() drops it.
void dormqr_(const char* side, const char* trans, const int* m, const int* n, const int* k, const double* a,
             const int* lda, const double* tau, double* c, const int* ldc, double* work, const int* lwork, int* info,
             std::size_t l1, std::size_t l2)
{
    static auto* const next = next_definition(dormqr_, "dormqr_");
    counted(next, side, trans, m, n, k, a, lda, tau, c, ldc, work, lwork, info, l1, l2);
}

void dsytrd_(const char* uplo, const int* n, double* a, const int* lda, double* d, double* e, double* tau,
             double* work, const int* lwork, int* info, std::size_t l1)
{
    static auto* const next = next_definition(dsytrd_, "dsytrd_");
    counted(next, uplo, n, a, lda, d, e, tau, work, lwork, info, l1);
}

void zhetrd_(const char* uplo, const int* n, double* a, const int* lda, double* d, double* e, double* tau,
             double* work, const int* lwork, int* info, std::size_t l1)
{
    static auto* const next = next_definition(zhetrd_, "zhetrd_");
    // The argument list is the same as dsytrd_'s; here a, tau and work hold complex elements,
    // while d and e stay real.
    counted(next, uplo, n, a, lda, d, e, tau, work, lwork, info, l1);
}

void dorgtr_(const char* uplo, const int* n, double* a, const int* lda, const double* tau, double* work,
             const int* lwork, int* info, std::size_t l1)
{
    // Each function added to this file needs a matching entry in the .hidden list below, or it
    // keeps the default visibility the prototypes give it.
    static auto* const next = next_definition(dorgtr_, "dorgtr_");
    counted(next, uplo, n, a, lda, tau, work, lwork, info, l1);
}

} // extern "C"

// Hidden in the object file itself: the prototypes in lapack.hpp give the
// names default visibility, which an attribute here cannot override.
__asm__(".hidden dgetrf_\n.hidden dgetrs_\n.hidden dgetri_\n.hidden dlaswp_\n.hidden dsytrf_\n.hidden dsytrs_\n"
        ".hidden dpotrf_\n.hidden zpotrf_\n.hidden zgetrf_\n.hidden zgetrs_\n.hidden zgetri_\n.hidden zgeqrf_\n"
        ".hidden zlarft_\n.hidden zlarfb_\n.hidden zungqr_\n.hidden dgels_\n.hidden zgels_\n.hidden dgesvd_\n"
        ".hidden zgesvd_\n.hidden dgebrd_\n.hidden zgebrd_\n.hidden dgeqrf_\n.hidden dgeqp3_\n.hidden dorgqr_\n"
        ".hidden dormqr_\n.hidden dsytrd_\n.hidden zhetrd_\n.hidden dorgtr_");
