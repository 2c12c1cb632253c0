// Device prefix sum: a doubling scan inside each work-group; longer arrays are scanned by levels
// (scan each group and collect the group sums, scan the group sums, add them back).
#include "decls/prefix_sum.hpp"

#include "frame/memory_model.hpp"
#include "spblas_sycl_usm.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

#include <algorithm>
#include <type_traits>

namespace tessal::quor::sparse {

template <class T, memory_model M>
class prefix_sum_final_scan;
template <class T, memory_model M>
class prefix_sum_subdivide;
template <class T, memory_model M>
class prefix_sum_join;
template <class T, memory_model M>
class prefix_sum_serial;

namespace {

// Sums wrap around in T, as two's complement does.
template <class T>
T wrapping_add(T a, T b) {
  using U = std::make_unsigned_t<T>;
  return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
}

// Smallest s with 2^s >= m.
int step_count(std::uint64_t m) {
  int s = 0;
  while ((std::uint64_t{1} << s) < m) ++s;
  return s;
}

// Doubling scan of the group's wg elements in local memory; every work-item runs every barrier.
template <class T, class Local>
T scan_in_group(sycl::nd_item<1> it, const Local& local, T value, int steps) {
  const std::size_t lid = it.get_local_id(0);
  local[lid] = value;
  sycl::group_barrier(it.get_group());
  std::size_t d = 1;
  for (int step = 0; step < steps; ++step) {
    T v = local[lid];
    if (d <= lid) v = wrapping_add<T>(v, local[lid - d]);
    sycl::group_barrier(it.get_group());
    local[lid] = v;
    sycl::group_barrier(it.get_group());
    d <<= 1;
  }
  return local[lid];
}

template <class T, memory_model M>
struct scan {
  using data_ptr = container_ptr<T, M>;
  using total_ptr = container_ptr<std::int64_t, M>;
  static constexpr auto rw = sycl::access_mode::read_write;

  static sycl::event zero_total(sycl::queue& q, total_ptr total, const std::vector<sycl::event>& deps) {
    return q.submit([&](sycl::handler& cgh) {
      depend_on<M>(cgh, deps);
      if constexpr (M == memory_model::usm)
        cgh.fill(total, std::int64_t{0}, 1);
      else
        cgh.fill(sycl::accessor<std::int64_t, 1, sycl::access_mode::write>(*total, cgh), std::int64_t{0});
    });
  }

  // Devices whose work-groups are too small for the level scheme scan on one work-item.
  static sycl::event serial(sycl::queue& q, data_ptr data, std::uint64_t n, total_ptr total,
                            const std::vector<sycl::event>& deps) {
    return q.submit([&](sycl::handler& cgh) {
      depend_on<M>(cgh, deps);
      auto d = device_access<rw>(cgh, data);
      auto t = device_access<sycl::access_mode::write>(cgh, total);
      cgh.single_task<prefix_sum_serial<T, M>>([=]() {
        T sum = 0;
        for (std::uint64_t i = 0; i < n; ++i) {
          sum = wrapping_add<T>(sum, d[i]);
          d[i] = sum;
        }
        t[0] = static_cast<std::int64_t>(sum);
      });
    });
  }

  static sycl::event final_scan(sycl::queue& q, std::size_t wg, data_ptr data, std::uint64_t n, total_ptr total,
                                const std::vector<sycl::event>& deps) {
    const int steps = step_count(n);
    return q.submit([&](sycl::handler& cgh) {
      depend_on<M>(cgh, deps);
      auto d = device_access<rw>(cgh, data);
      auto t = device_access<sycl::access_mode::write>(cgh, total);
      auto local = get_local_read_write_accessor<T>(wg, cgh);
      cgh.parallel_for<prefix_sum_final_scan<T, M>>(sycl::nd_range<1>(wg, wg), [=](sycl::nd_item<1> it) {
        const std::size_t gid = it.get_global_id(0);
        const T v = scan_in_group<T>(it, local, gid < n ? T(d[gid]) : T(0), steps);
        if (gid < n) d[gid] = v;
        if (gid == n - 1) t[0] = static_cast<std::int64_t>(v);
      });
    });
  }

  static sycl::event subdivide(sycl::queue& q, std::size_t wg, std::size_t groups, data_ptr data, std::uint64_t n,
                               data_ptr sums, const std::vector<sycl::event>& deps) {
    const int steps = step_count(wg);
    return q.submit([&](sycl::handler& cgh) {
      depend_on<M>(cgh, deps);
      auto d = device_access<rw>(cgh, data);
      auto s = device_access<rw>(cgh, sums);
      auto local = get_local_read_write_accessor<T>(wg, cgh);
      cgh.parallel_for<prefix_sum_subdivide<T, M>>(
          sycl::nd_range<1>(wg * groups, wg), [=](sycl::nd_item<1> it) {
            const std::size_t gid = it.get_global_id(0);
            const std::size_t lid = it.get_local_id(0);
            const T v = scan_in_group<T>(it, local, gid < n ? T(d[gid]) : T(0), steps);
            if (gid < n) d[gid] = v;
            if (lid == 0) s[it.get_group(0) + 1] = local[wg - 1];
            if (gid == 0) s[0] = 0;
          });
    });
  }

  static sycl::event join(sycl::queue& q, std::size_t wg, std::size_t groups, data_ptr data, std::uint64_t n,
                          data_ptr sums, total_ptr total, const std::vector<sycl::event>& deps) {
    return q.submit([&](sycl::handler& cgh) {
      depend_on<M>(cgh, deps);
      auto d = device_access<rw>(cgh, data);
      auto s = device_access<sycl::access_mode::read>(cgh, sums);
      auto t = device_access<sycl::access_mode::write>(cgh, total);
      cgh.parallel_for<prefix_sum_join<T, M>>(sycl::nd_range<1>(wg * groups, wg), [=](sycl::nd_item<1> it) {
        const std::size_t gid = it.get_global_id(0);
        if (gid >= n) return;
        const T v = wrapping_add<T>(d[gid], s[it.get_group(0)]);
        d[gid] = v;
        if (gid == n - 1) t[0] = static_cast<std::int64_t>(v);
      });
    });
  }

  static sycl::event run(sycl::queue& q, data_ptr data, std::uint64_t n, total_ptr total,
                         const std::vector<sycl::event>& deps) {
    if (n == 0) return zero_total(q, total, deps);
    const std::size_t wg =
        std::min<std::size_t>(q.get_device().get_info<sycl::info::device::max_work_group_size>(), 1024);
    if (wg < 3) return serial(q, data, n, total, deps);
    const std::size_t groups = static_cast<std::size_t>((n + wg - 1) / wg);
    if (groups == 1) return final_scan(q, wg, data, n, total, deps);

    constexpr containerType type = container_type_of<M>;
    void* sums = allocate_device_container<T>(groups + 1, q, type);
    if (sums == nullptr) throw device_bad_alloc("sparse", "", q.get_device());
    std::vector<sycl::event> submitted;
    try {
      submitted.push_back(subdivide(q, wg, groups, data, n, as_container<T, M>(sums), deps));
      submitted.push_back(run(q, as_container<T, M>(sums), groups + 1, total, {submitted.back()}));
      submitted.push_back(join(q, wg, groups, data, n, as_container<T, M>(sums), total, {submitted.back()}));
      submitted.back().wait();
    } catch (...) {
      // What was submitted still uses the group sums.
      for (auto& e : submitted) e.wait();
      deallocate_container(sums, q, type);
      throw;
    }
    deallocate_container(sums, q, type);
    return submitted.back();
  }
};

}  // namespace

sycl::event prefix_sum(sycl::queue& queue, std::int64_t* data, std::uint64_t n, containerType,
                       std::int64_t* total, const std::vector<sycl::event>& dependencies) {
  return scan<std::int64_t, memory_model::usm>::run(queue, data, n, total, dependencies);
}

sycl::event prefix_sum(sycl::queue& queue, std::int32_t* data, std::uint64_t n, containerType,
                       std::int64_t* total, const std::vector<sycl::event>& dependencies) {
  return scan<std::int32_t, memory_model::usm>::run(queue, data, n, total, dependencies);
}

sycl::event prefix_sum(sycl::queue& queue, sycl::buffer<std::int64_t, 1>* data, std::uint64_t n, containerType,
                       sycl::buffer<std::int64_t, 1>* total, const std::vector<sycl::event>& dependencies) {
  return scan<std::int64_t, memory_model::buffer>::run(queue, data, n, total, dependencies);
}

sycl::event prefix_sum(sycl::queue& queue, sycl::buffer<std::int32_t, 1>* data, std::uint64_t n, containerType,
                       sycl::buffer<std::int64_t, 1>* total, const std::vector<sycl::event>& dependencies) {
  return scan<std::int32_t, memory_model::buffer>::run(queue, data, n, total, dependencies);
}

}  // namespace tessal::quor::sparse
