#pragma once
// The sparse BLAS interface for SYCL 2020 programs: namespaces tessal::quor::sparse (matrix
// handles and operations) and tessal::quor::gpu (native handle interop).
#include <tessal/quor/sparse/context_cache.hpp>
#include <tessal/quor/sparse/exceptions.hpp>
#include <tessal/quor/sparse/gemv.hpp>
#include <tessal/quor/sparse/matrix_data.hpp>
#include <tessal/quor/sparse/omatcopy.hpp>
#include <tessal/quor/sparse/types.hpp>
