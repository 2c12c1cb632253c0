// Exported handle life: creation, properties, release.
#include "frame/matrix_handle.hpp"

namespace tessal::quor::sparse {

void init_matrix_handle(matrix_handle** handle) {
  if (handle == nullptr) throw invalid_argument("sparse", "init_matrix_handle", "handle");
  auto* h = new_record<matrix_handle>();
  if (h == nullptr) throw host_bad_alloc("sparse", "init_matrix_handle");
  *handle = h;
}

void set_matrix_property(matrix_handle* handle, property p) {
  if (handle == nullptr) throw uninitialized("sparse", "set_matrix_property", "hMatrix");
  set_structure_property(handle, p);
}

void release_matrix_handle(matrix_handle** handle, const std::vector<sycl::event>& dependencies) {
  if (!dependencies.empty()) sycl::event::wait_and_throw(dependencies);
  if (handle != nullptr && *handle != nullptr) release_matrix_handle_data(*handle);
}

sycl::event release_matrix_handle(sycl::queue& queue, matrix_handle** handle,
                                  const std::vector<sycl::event>& dependencies) {
  if (handle == nullptr || *handle == nullptr) return {};
  matrix_handle* h = *handle;
  if (h->containerType == container_usm) {
    // USM frees do not wait: the task runs after the caller's events and the library's own work.
    std::vector<sycl::event> after = pending_handle_work(h);
    after.insert(after.end(), dependencies.begin(), dependencies.end());
    return queue.submit([&](sycl::handler& cgh) {
      cgh.depends_on(after);
      cgh.host_task([h] { release_matrix_handle_data(h); });
    });
  }
  if (!dependencies.empty()) sycl::event::wait_and_throw(dependencies);
  release_matrix_handle_data(h);
  return {};
}

}  // namespace tessal::quor::sparse
