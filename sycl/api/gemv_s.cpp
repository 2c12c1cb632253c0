#include "gemv.hpp"

QS_DEFINE_GEMV(float)
