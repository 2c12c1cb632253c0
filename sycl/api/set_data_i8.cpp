#include "set_data.hpp"

QS_DEFINE_DATA_SETTERS(float, std::int64_t)
QS_DEFINE_DATA_SETTERS(double, std::int64_t)
QS_DEFINE_DATA_SETTERS(std::complex<float>, std::int64_t)
QS_DEFINE_DATA_SETTERS(std::complex<double>, std::int64_t)
