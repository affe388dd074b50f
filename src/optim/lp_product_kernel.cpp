// C -= A B' for the factor of the normal matrix. Nearly all of a dense
// factor's time goes into these products. On processors with AVX-512 the
// BLAS this library runs on may choose its AVX2 kernel (it did on an AMD
// EPYC with AVX-512), which ran these products at about half the speed of
// a kernel with thirty-two 512-bit registers. The kernel here packs A into
// panels of 24 rows and B into panels of 8 columns, blocks of 256 terms at
// a time, and keeps a 24 x 8 block of C in 24 registers.
#include "optim/lp_product_kernel.hpp"

#include "platform/blas.hpp"
#include "platform/cpu.hpp"

#include <algorithm>
#include <cstddef>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define NUMRUN_WIDE_PRODUCT 1
#endif

namespace {

#ifdef NUMRUN_WIDE_PRODUCT

constexpr int MR = 24, NR = 8, KC = 256, MC = 192, NC = 2048;

// c (24 x 8, leading dimension ldc) loses the product of a packed panel of
// A (kc steps of 24) and one of B (kc steps of 8).
__attribute__((target("avx512f"))) void subtract_tile(int kc, const double* a, const double* b, double* c, int ldc)
{
#define NUMRUN_TILE_COLUMN(j) __m512d c0##j = _mm512_setzero_pd(), c1##j = _mm512_setzero_pd(), c2##j = _mm512_setzero_pd();
    NUMRUN_TILE_COLUMN(0) NUMRUN_TILE_COLUMN(1) NUMRUN_TILE_COLUMN(2) NUMRUN_TILE_COLUMN(3)
    NUMRUN_TILE_COLUMN(4) NUMRUN_TILE_COLUMN(5) NUMRUN_TILE_COLUMN(6) NUMRUN_TILE_COLUMN(7)
#undef NUMRUN_TILE_COLUMN
    for (int p = 0; p < kc; ++p) {
        const __m512d a0 = _mm512_loadu_pd(a), a1 = _mm512_loadu_pd(a + 8), a2 = _mm512_loadu_pd(a + 16);
        _mm_prefetch(reinterpret_cast<const char*>(a + 8 * MR), _MM_HINT_T0);
#define NUMRUN_TILE_STEP(j)                                                                                          \
    {                                                                                                                \
        const __m512d bj = _mm512_set1_pd(b[j]);                                                                     \
        c0##j = _mm512_fmadd_pd(a0, bj, c0##j);                                                                      \
        c1##j = _mm512_fmadd_pd(a1, bj, c1##j);                                                                      \
        c2##j = _mm512_fmadd_pd(a2, bj, c2##j);                                                                      \
    }
        NUMRUN_TILE_STEP(0) NUMRUN_TILE_STEP(1) NUMRUN_TILE_STEP(2) NUMRUN_TILE_STEP(3)
        NUMRUN_TILE_STEP(4) NUMRUN_TILE_STEP(5) NUMRUN_TILE_STEP(6) NUMRUN_TILE_STEP(7)
#undef NUMRUN_TILE_STEP
        a += MR;
        b += NR;
    }
#define NUMRUN_TILE_STORE(j)                                                                                         \
    {                                                                                                                \
        double* cj = c + static_cast<std::size_t>(j) * ldc;                                                         \
        _mm512_storeu_pd(cj, _mm512_sub_pd(_mm512_loadu_pd(cj), c0##j));                                            \
        _mm512_storeu_pd(cj + 8, _mm512_sub_pd(_mm512_loadu_pd(cj + 8), c1##j));                                    \
        _mm512_storeu_pd(cj + 16, _mm512_sub_pd(_mm512_loadu_pd(cj + 16), c2##j));                                  \
    }
    NUMRUN_TILE_STORE(0) NUMRUN_TILE_STORE(1) NUMRUN_TILE_STORE(2) NUMRUN_TILE_STORE(3)
    NUMRUN_TILE_STORE(4) NUMRUN_TILE_STORE(5) NUMRUN_TILE_STORE(6) NUMRUN_TILE_STORE(7)
#undef NUMRUN_TILE_STORE
}

// Panels of `width` (a multiple of 8) along the short side, kc steps
// each; the part of the last panel past `count` is 0. A whole step moves
// in vector registers: a copy call per step of 8 or 24 values cost more
// than the step's products.
__attribute__((target("avx512f"))) void pack_panels(int count, int width, int kc, const double* X, int ldx,
                                                     double* out)
{
    for (int first = 0; first < count; first += width) {
        const int w = std::min(width, count - first);
        double* dst = out + static_cast<std::size_t>(first) * kc;
        const double* src = X + first;
        if (w == width) {
            for (int p = 0; p < kc; ++p, dst += width, src += ldx)
                for (int i = 0; i < width; i += 8)
                    _mm512_storeu_pd(dst + i, _mm512_loadu_pd(src + i));
            continue;
        }
        for (int p = 0; p < kc; ++p, dst += width, src += ldx) {
            for (int i = 0; i < w; ++i)
                dst[i] = src[i];
            for (int i = w; i < width; ++i)
                dst[i] = 0;
        }
    }
}

void wide_subtract_product(int m, int n, int k, const double* A, int lda, const double* B, int ldb, double* C, int ldc,
                           std::vector<double>& pack)
{
    const int nc_max = std::min(NC, (n + NR - 1) / NR * NR), mc_max = std::min(MC, (m + MR - 1) / MR * MR);
    const std::size_t b_size = static_cast<std::size_t>(nc_max) * KC, a_size = static_cast<std::size_t>(mc_max) * KC;
    if (pack.size() < a_size + b_size + MR * NR)
        pack.resize(a_size + b_size + MR * NR);
    double* pb = pack.data();
    double* pa = pb + b_size;
    double* edge = pa + a_size;
    for (int jc = 0; jc < n; jc += NC) {
        const int nc = std::min(NC, n - jc);
        for (int pc = 0; pc < k; pc += KC) {
            const int kc = std::min(KC, k - pc);
            pack_panels(nc, NR, kc, B + static_cast<std::size_t>(pc) * ldb + jc, ldb, pb);
            for (int ic = 0; ic < m; ic += MC) {
                const int mc = std::min(MC, m - ic);
                pack_panels(mc, MR, kc, A + static_cast<std::size_t>(pc) * lda + ic, lda, pa);
                for (int jr = 0; jr < nc; jr += NR) {
                    const int w = std::min(NR, nc - jr);
                    const double* b = pb + static_cast<std::size_t>(jr) * kc;
                    for (int ir = 0; ir < mc; ir += MR) {
                        const int h = std::min(MR, mc - ir);
                        const double* a = pa + static_cast<std::size_t>(ir) * kc;
                        double* c = C + static_cast<std::size_t>(jc + jr) * ldc + ic + ir;
                        if (h == MR && w == NR) {
                            subtract_tile(kc, a, b, c, ldc);
                            continue;
                        }
                        // A tile over the edge of C goes through a full one.
                        for (int j = 0; j < NR; ++j)
                            for (int i = 0; i < MR; ++i)
                                edge[j * MR + i] = i < h && j < w ? c[static_cast<std::size_t>(j) * ldc + i] : 0.0;
                        subtract_tile(kc, a, b, edge, MR);
                        for (int j = 0; j < w; ++j)
                            for (int i = 0; i < h; ++i)
                                c[static_cast<std::size_t>(j) * ldc + i] = edge[j * MR + i];
                    }
                }
            }
        }
    }
}

#endif

} // namespace

void lp_subtract_product(int m, int n, int k, const double* A, int lda, const double* B, int ldb, double* C, int ldc,
                         std::vector<double>& pack)
{
    if (m <= 0 || n <= 0 || k <= 0)
        return;
#ifdef NUMRUN_WIDE_PRODUCT
    // Small products gain nothing from packing.
    if (platform::runs_avx512f() && m >= MR && n >= NR && k >= 8) {
        wide_subtract_product(m, n, k, A, lda, B, ldb, C, ldc, pack);
        return;
    }
#else
    (void)pack;
#endif
    const double minus_one = -1.0, one = 1.0;
    dgemm_("N", "T", &m, &n, &k, &minus_one, A, &lda, B, &ldb, &one, C, &ldc, 1, 1);
}
