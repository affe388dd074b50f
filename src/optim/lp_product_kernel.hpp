// The products that update the normal matrix's factor, C -= A B'.
#pragma once

#include <vector>

// C (m x n, leading dimension ldc) loses A B', A m x k and B n x k, all
// column-major. Where the processor runs AVX-512 a product large enough
// goes through our own packed kernel (the BLAS may run a kernel of half
// the width there); elsewhere through the BLAS. `pack` is scratch that the
// caller keeps between calls.
void lp_subtract_product(int m, int n, int k, const double* A, int lda, const double* B, int ldb, double* C, int ldc,
                         std::vector<double>& pack);
