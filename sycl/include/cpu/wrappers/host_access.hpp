#pragma once
// Where the two memory models meet on the CPU paths. A command group takes what its host task
// needs of an array with device_access (frame/memory_model.hpp): the USM pointer itself, or an
// accessor on the buffer, which orders the task against the buffer's other users. Inside the host
// task host_address gives the address to hand to the CPU library. status_cell carries the CPU
// library's status from a host task back to the calling thread.
#include "frame/memory_model.hpp"

#include <quor/cpu_sparse.h>
#include <sycl/sycl.hpp>

#include <utility>

namespace tessal::quor::sparse::cpu {

// What a host task holds of an array of T with access mode Mode.
template <class T, memory_model M, sycl::access_mode Mode>
using task_access =
    decltype(device_access<Mode>(std::declval<sycl::handler&>(), std::declval<container_ptr<T, M>>()));

template <class T>
T* host_address(T* p) {
  return p;
}
template <class T, int D, sycl::access_mode Mode, sycl::target Tg, sycl::access::placeholder P>
auto host_address(const sycl::accessor<T, D, Mode, Tg, P>& a) {
  return a.template get_multi_ptr<sycl::access::decorated::no>().get();
}

// The status of a CPU-library call made in a host task, read on the calling thread only once that
// task has finished. The host task writes host_address(bind(cgh))[0].
template <memory_model M>
class status_cell;

// USM: a plain cell; read waits for the task's event first.
template <>
class status_cell<memory_model::usm> {
 public:
  status_cell() = default;
  status_cell(const status_cell&) = delete;
  status_cell& operator=(const status_cell&) = delete;

  sparse_status_t* bind(sycl::handler&) { return &value_; }
  sparse_status_t read(sycl::event task) {
    task.wait();
    return value_;
  }

 private:
  sparse_status_t value_ = SPARSE_STATUS_SUCCESS;
};

// Buffer: a one-element buffer over the cell, taken read-write by the task; read opens a host
// accessor, which waits for the task.
template <>
class status_cell<memory_model::buffer> {
 public:
  status_cell() = default;
  status_cell(const status_cell&) = delete;
  status_cell& operator=(const status_cell&) = delete;

  auto bind(sycl::handler& cgh) { return device_access<sycl::access_mode::read_write>(cgh, &buffer_); }
  sparse_status_t read(const sycl::event&) {
    sycl::host_accessor<sparse_status_t, 1, sycl::access_mode::read> status(buffer_);
    return status[0];
  }

 private:
  sparse_status_t value_ = SPARSE_STATUS_SUCCESS;
  sycl::buffer<sparse_status_t, 1> buffer_{&value_, sycl::range<1>(1)};
};

}  // namespace tessal::quor::sparse::cpu
