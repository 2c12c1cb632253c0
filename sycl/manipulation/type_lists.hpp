#pragma once
// Instantiation lists of the manipulation templates: X(T, I, M) for every value type and index
// type of one memory model, and X(I, M) for every index type.
#include "frame/memory_model.hpp"

#include <complex>
#include <cstdint>

#define QS_MANIP_FOR_VALUE_INDEX(X, M)     \
  X(float, std::int32_t, M)                \
  X(double, std::int32_t, M)               \
  X(std::complex<float>, std::int32_t, M)  \
  X(std::complex<double>, std::int32_t, M) \
  X(float, std::int64_t, M)                \
  X(double, std::int64_t, M)               \
  X(std::complex<float>, std::int64_t, M)  \
  X(std::complex<double>, std::int64_t, M)

#define QS_MANIP_FOR_INDEX(X, M) \
  X(std::int32_t, M)             \
  X(std::int64_t, M)
