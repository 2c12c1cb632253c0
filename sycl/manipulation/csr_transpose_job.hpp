#pragma once
// The CSR transpose driver: op(A) of the CSR record `in` written into the arrays of the CSR record
// `out` (whose shape and index base are set), in out's base, conjugated for transpose::conjtrans.
// One source for both memory models. A job as the copy drivers are (omatcopy_kernel.hpp):
// constructing it makes every check, nothing submitted when one fails; run() submits the work.
//
// Paths: USM output row pointers in device or shared memory take the parallel path (atomic
// counts and placement, device prefix sum, then the rows sorted); in host memory the single-task
// path (rows come out sorted). Buffer data always take the parallel path. A USM row pointer that
// is not memory of the queue's context is refused: device kernels could not write it.
#include "decls/manipulation/sort.hpp"
#include "decls/prefix_sum.hpp"
#include "manipulation/csr_transpose_kernels.hpp"
#include "manipulation/omatcopy_kernel.hpp"

namespace tessal::quor::sparse::gpu::kernels {

// Kernel names.
template <class T, class I, memory_model M>
class transZeroFill;
template <class T, class I, memory_model M>
class transNnzCountParallel;
template <class T, class I, memory_model M>
class transComputeStructureParallel;
template <class T, class I, memory_model M>
class transComputeParallel;
template <class T, class I, memory_model M>
class transFinalizeIaParallel;
template <class T, class I, memory_model M>
class transNnzCountSingle;
template <class T, class I, memory_model M>
class iaPrefixSumSingle;
template <class T, class I, memory_model M>
class transComputeStructureSingle;
template <class T, class I, memory_model M>
class transComputeSingle;

namespace csr {

template <class T, class I, memory_model M>
class transpose_job {
  static constexpr auto R = sycl::access_mode::read;
  static constexpr auto W = sycl::access_mode::write;
  static constexpr auto RW = sycl::access_mode::read_write;

 public:
  transpose_job(sycl::queue& queue, transpose op, sparseStructure& in, sparseStructure& out,
                const std::vector<sycl::event>& deps)
      : queue_(queue),
        in_(in),
        out_(out),
        deps_(deps),
        nrows_(static_cast<I>(in.nrows)),
        ncols_(static_cast<I>(in.ncols)),
        conj_(op == transpose::conjtrans) {
    // Buffer data: the count is known at once (read on the host) and sizes the length checks.
    const bool known = M == memory_model::buffer && manip::present<I, M>(in.rowArray, 1);
    if (known) count_ = set_nnz(deps);
    const std::int64_t nnz = known ? std::int64_t(static_cast<I>(in.nnz.load())) : 0;
    if (!manip::present<I, M>(in.rowArray, 1) || !manip::present<I, M>(in.colArray, nnz))
      throw invalid_argument("sparse", "omatcopy",
                             "One of iab/ja arrays in input matrix handle are nullptr, meaning set_xxx_data was not "
                             "called after initialization");
    if (!manip::present<I, M>(out.rowArray, 1) || !manip::present<I, M>(out.colArray, nnz))
      throw invalid_argument("sparse", "omatcopy",
                             "One of iab/ja arrays in output matrix handle are nullptr, meaning set_xxx_data was not "
                             "called after initialization");
    values_ = manip::present<T, M>(in.valArray, nnz);
    if (values_ != manip::present<T, M>(out.valArray, nnz))
      throw invalid_argument("sparse", "omatcopy",
                             "Either both input `a` and output `a^T` arrays must be emptyor both must be allocated "
                             "with `a^T` at least as long as `a`");
    manip::check_output_shape(in, out, true);
    manip::check_lengths<T, I, M>(in, std::int64_t(nrows_) + 1, out, std::int64_t(ncols_) + 1, nnz, values_);
    for (const void* o : {out.rowArray, out.colArray, values_ ? out.valArray : nullptr})
      if (o != nullptr && (o == in.rowArray || o == in.colArray || o == in.valArray))
        throw unimplemented("sparse", "", "In-place copy operation is not supported");
    if constexpr (M == memory_model::usm) {
      const auto kind = sycl::get_pointer_type(out.rowArray, queue.get_context());
      if (kind == sycl::usm::alloc::unknown)
        throw invalid_argument("sparse", "omatcopy",
                               "Output row pointer array is not USM memory of the queue's context");
      single_ = kind == sycl::usm::alloc::host;
    }
  }

  sycl::event run() {
    if constexpr (M == memory_model::usm) count_ = set_nnz(deps_);
    void* total = allocate_device_container<std::int64_t>(1, queue_, container_type_of<M>);
    if (total == nullptr) throw device_bad_alloc("sparse", "omatcopy", queue_.get_device());
    // The total and B's arrays are in use until the submitted work is done, also when a later
    // step raises.
    struct scratch {
      sycl::queue& queue;
      void* total;
      std::vector<sycl::event> pending;
      ~scratch() {
        for (auto& e : pending) e.wait();
        deallocate_container(total, queue, container_type_of<M>);
      }
    } s{queue_, total, {}};
    s.pending.push_back(count_);
    const sycl::event filled = submit_fill();
    s.pending.push_back(filled);
    sycl::event scanned, last;
    if (single_) {
      scanned = submit_single_count_scan(filled, as_container<std::int64_t, M>(total));
      s.pending.push_back(scanned);
      last = values_ ? submit_single_place<true>(scanned) : submit_single_place<false>(scanned);
    } else {
      const sycl::event counted = submit_count(filled);
      s.pending.push_back(counted);
      scanned = prefix_sum(queue_, as_container<I, M>(out_.rowArray), std::uint64_t(std::int64_t(ncols_) + 1),
                           container_type_of<M>, as_container<std::int64_t, M>(total), {counted});
      s.pending.push_back(scanned);
      const sycl::event placed = values_ ? submit_place<true>(scanned) : submit_place<false>(scanned);
      s.pending.push_back(placed);
      const sycl::event final_form = submit_finalize(placed);
      s.pending.push_back(final_form);
      out_.isSorted = 0;
      last = sort_csr_in_place<T, I, M>(queue_, &out_, {final_form});
    }
    count_.wait();
    store_known_nnz(&out_, in_.nnz.load());
    scanned.wait();
    // Only the finished scan is waited for on success; the rest belongs to the returned event.
    s.pending = {scanned};
    return last;
  }

 private:
  sycl::event set_nnz(const std::vector<sycl::event>& deps) {
    return (sizeof(I) == 8 ? set_nnz_value_i8 : set_nnz_value_i4)(queue_, &in_, deps);
  }
  auto rows(void* a) { return as_container<I, M>(a); }
  auto vals(void* a) { return as_container<T, M>(a); }
  I base(const sparseStructure& s) const { return s.indexBase != 0 ? I(1) : I(0); }

  sycl::event submit_fill() {
    return queue_.submit([&](sycl::handler& cgh) {
      depend_on<M>(cgh, deps_);
      auto rp = device_access<W>(cgh, rows(out_.rowArray));
      cgh.parallel_for<transZeroFill<T, I, M>>(sycl::range<1>(std::size_t(std::int64_t(ncols_) + 1)),
                                                manip::csrt::zero_fill<I, decltype(rp)>{rp});
    });
  }

  sycl::event submit_count(const sycl::event& after) {
    return queue_.submit([&](sycl::handler& cgh) {
      depend_on<M>(cgh, {after});
      auto a_rp = device_access<R>(cgh, rows(in_.rowArray));
      auto a_col = device_access<R>(cgh, rows(in_.colArray));
      auto b_rp = device_access<RW>(cgh, rows(out_.rowArray));
      cgh.parallel_for<transNnzCountParallel<T, I, M>>(
          sycl::range<1>(static_cast<std::size_t>(nrows_)),
          manip::csrt::count_parallel<I, decltype(a_rp), decltype(a_col), decltype(b_rp)>{a_rp, base(in_), a_col,
                                                                                           b_rp});
    });
  }

  template <bool Values>
  sycl::event submit_place(const sycl::event& after) {
    using Name = std::conditional_t<Values, transComputeParallel<T, I, M>, transComputeStructureParallel<T, I, M>>;
    return queue_.submit([&](sycl::handler& cgh) {
      depend_on<M>(cgh, {after});
      auto a_rp = device_access<R>(cgh, rows(in_.rowArray));
      auto a_col = device_access<R>(cgh, rows(in_.colArray));
      auto b_rp = device_access<RW>(cgh, rows(out_.rowArray));
      auto b_col = device_access<W>(cgh, rows(out_.colArray));
      if constexpr (Values) {
        auto a_val = device_access<R>(cgh, vals(in_.valArray));
        auto b_val = device_access<W>(cgh, vals(out_.valArray));
        cgh.parallel_for<Name>(sycl::range<1>(static_cast<std::size_t>(nrows_)),
                               manip::csrt::place_parallel<T, I, true, decltype(a_rp), decltype(a_col),
                                                           decltype(a_val), decltype(b_rp), decltype(b_col),
                                                           decltype(b_val)>{a_rp, base(in_), a_col, a_val, conj_,
                                                                            b_rp, b_col, base(out_), b_val});
      } else {
        cgh.parallel_for<Name>(sycl::range<1>(static_cast<std::size_t>(nrows_)),
                               manip::csrt::place_parallel<T, I, false, decltype(a_rp), decltype(a_col), T*,
                                                           decltype(b_rp), decltype(b_col), T*>{
                                   a_rp, base(in_), a_col, nullptr, conj_, b_rp, b_col, base(out_), nullptr});
      }
    });
  }

  sycl::event submit_finalize(const sycl::event& after) {
    return queue_.submit([&](sycl::handler& cgh) {
      depend_on<M>(cgh, {after});
      auto b_rp = device_access<RW>(cgh, rows(out_.rowArray));
      cgh.single_task<transFinalizeIaParallel<T, I, M>>(
          manip::csrt::finalize<I, decltype(b_rp)>{ncols_, b_rp, base(out_)});
    });
  }

  sycl::event submit_single_count_scan(const sycl::event& after, container_ptr<std::int64_t, M> total) {
    const sycl::event counted = queue_.submit([&](sycl::handler& cgh) {
      depend_on<M>(cgh, {after});
      auto a_rp = device_access<R>(cgh, rows(in_.rowArray));
      auto a_col = device_access<R>(cgh, rows(in_.colArray));
      auto b_rp = device_access<RW>(cgh, rows(out_.rowArray));
      cgh.single_task<transNnzCountSingle<T, I, M>>(
          manip::csrt::count_single<I, decltype(a_rp), decltype(a_col), decltype(b_rp)>{nrows_, a_rp, base(in_),
                                                                                         a_col, b_rp});
    });
    return queue_.submit([&](sycl::handler& cgh) {
      depend_on<M>(cgh, {counted});
      auto b_rp = device_access<RW>(cgh, rows(out_.rowArray));
      auto t = device_access<W>(cgh, total);
      cgh.single_task<iaPrefixSumSingle<T, I, M>>(
          manip::csrt::scan_single<I, decltype(b_rp), decltype(t)>{ncols_, b_rp, t});
    });
  }

  template <bool Values>
  sycl::event submit_single_place(const sycl::event& after) {
    using Name = std::conditional_t<Values, transComputeSingle<T, I, M>, transComputeStructureSingle<T, I, M>>;
    return queue_.submit([&](sycl::handler& cgh) {
      depend_on<M>(cgh, {after});
      auto a_rp = device_access<R>(cgh, rows(in_.rowArray));
      auto a_col = device_access<R>(cgh, rows(in_.colArray));
      auto b_rp = device_access<RW>(cgh, rows(out_.rowArray));
      auto b_col = device_access<W>(cgh, rows(out_.colArray));
      if constexpr (Values) {
        auto a_val = device_access<R>(cgh, vals(in_.valArray));
        auto b_val = device_access<W>(cgh, vals(out_.valArray));
        cgh.single_task<Name>(manip::csrt::place_single<T, I, true, decltype(a_rp), decltype(a_col), decltype(a_val),
                                                        decltype(b_rp), decltype(b_col), decltype(b_val)>{
            nrows_, ncols_, a_rp, base(in_), a_col, a_val, conj_, b_rp, b_col, base(out_), b_val});
      } else {
        cgh.single_task<Name>(manip::csrt::place_single<T, I, false, decltype(a_rp), decltype(a_col), T*,
                                                        decltype(b_rp), decltype(b_col), T*>{
            nrows_, ncols_, a_rp, base(in_), a_col, nullptr, conj_, b_rp, b_col, base(out_), nullptr});
      }
    });
  }

  sycl::queue& queue_;
  sparseStructure& in_;
  sparseStructure& out_;
  const std::vector<sycl::event>& deps_;
  I nrows_;
  I ncols_;
  bool conj_;
  bool values_ = false;
  bool single_ = false;
  sycl::event count_;
};

template <class T, class I, memory_model M>
sycl::event transposeKernel(sycl::queue& queue, transpose op, void* in, void* out,
                            const std::vector<sycl::event>& dependencies) {
  transpose_job<T, I, M> job(queue, op, *static_cast<sparseStructure*>(in), *static_cast<sparseStructure*>(out),
                             dependencies);
  return job.run();
}

}  // namespace csr
}  // namespace tessal::quor::sparse::gpu::kernels
