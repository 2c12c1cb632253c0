#pragma once
// The (value type, index type, memory model) combinations of the SpMV kernel families with the
// fragments of their kernel names: X(T, L, I, IT, MM, MT) is expanded once per combination, L the
// precision letter, IT the index width tag (i8, i4), MM the memory_model enumerator and MT its
// tag (usm, buf). Each family declares its own name classes from it, so that the launch log
// tells the families and instances apart.
#include <complex>
#include <cstdint>

#define QS_SPMV_NAMES_OF_VALUE(X, T, L)   \
  X(T, L, std::int64_t, i8, usm, usm)     \
  X(T, L, std::int32_t, i4, usm, usm)     \
  X(T, L, std::int64_t, i8, buffer, buf)  \
  X(T, L, std::int32_t, i4, buffer, buf)
#define QS_SPMV_NAMES_REAL(X) QS_SPMV_NAMES_OF_VALUE(X, float, s) QS_SPMV_NAMES_OF_VALUE(X, double, d)
#define QS_SPMV_NAMES_COMPLEX(X) \
  QS_SPMV_NAMES_OF_VALUE(X, std::complex<float>, c) QS_SPMV_NAMES_OF_VALUE(X, std::complex<double>, z)
#define QS_SPMV_NAMES_ALL(X) QS_SPMV_NAMES_REAL(X) QS_SPMV_NAMES_COMPLEX(X)
