#include "gemv.hpp"

QS_DEFINE_GEMV(std::complex<float>)
