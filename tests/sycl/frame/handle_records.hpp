// Fills every slot of a handle with records the way the operation modules do, so that tests can
// release or invalidate a handle that holds one of each (aliases included). Every array is a
// container of the handle's container type; nothing is freed here.
#pragma once

#include "frame/records.hpp"
#include "spblas_sycl_usm.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace qs::test {

namespace sparse = tessal::quor::sparse;

class handle_filler {
 public:
  handle_filler(sycl::queue& q, sparse::containerType type) : q_(q), type_(type) {}

  void* array(std::size_t n = 16) {
    void* c = sparse::allocate_device_container<std::int64_t>(n, q_, type_);
    EXPECT_NE(c, nullptr);
    return c;
  }

  sparse::deviceInfo* device_info() {
    auto* d = sparse::new_record<sparse::deviceInfo>();
    d->device = new sycl::device(q_.get_device());
    d->context = new sycl::context(q_.get_context());
    return d;
  }

  // A derived copy that owns its arrays.
  sparse::sparseStructure* owned_structure() {
    sparse::sparseStructure* s = nullptr;
    sparse::alloc_sparse_structure(&s);
    sparse::set_csr_structure(s, 4, 4, tessal::quor::index_base::zero, sparse::fp_type_double, sparse::int_type_i8,
                              type_, array(5), array(), array(), true);
    return s;
  }

  sparse::gemvInternalData* gemv(std::int32_t kind) {
    auto* g = sparse::new_record<sparse::gemvInternalData>();
    g->devInfo = device_info();
    g->gemvKernelKind = kind;
    g->pathRows = array();
    g->pathNnzPos = array();
    g->carryOutRows = array();
    g->carryOutValues = array();
    return g;
  }

  sparse::gemmInternalData* gemm() {
    auto* g = sparse::new_record<sparse::gemmInternalData>();
    g->devInfo = device_info();
    g->bWorkspace = array();
    g->cTemp = array();
    return g;
  }

  // With buffer data the regions and slots are sub-buffers of the blocks, as the stages make them.
  sparse::matmatInternalData* matmat(bool with_context = true) {
    auto* m = sparse::new_record<sparse::matmatInternalData>();
    m->container_type = type_;
    m->device = new sycl::device(q_.get_device());
    if (with_context) m->context = new sycl::context(q_.get_context());
    m->work_estimation_workspace = array(64);
    m->owns_work_estimation_workspace = 1;
    m->compute_workspace = array(64);
    m->owns_compute_workspace = 1;
    m->compute_structure_workspace = caller_workspace_;  // the caller's: not freed
    m->host_scalars = array(9);
    m->device_scalars = array(5);
    m->index_scalars = array(7);
    m->row_offsets = region(m->work_estimation_workspace, 0, 8);
    m->tmp_col_ind = region(m->compute_workspace, 0, 8);
    m->tmp_values = region(m->compute_workspace, 8, 8);
    m->wg_scratch = region(m->compute_workspace, 16, 8);
    for (int k = 0; k < 9; ++k) m->host_scalar_slot[k] = region(m->host_scalars, k, 1);
    for (int k = 0; k < 5; ++k) m->device_scalar_slot[k] = region(m->device_scalars, k, 1);
    for (int k = 0; k < 7; ++k) m->index_scalar_slot[k] = region(m->index_scalars, k, 1);
    m->compute_dense_geometry = quor_serv_malloc(64, 64);
    m->structure_hash_geometry = quor_serv_malloc(32, 64);
    m->heap_temporaries[0] = array();
    m->heap_temporaries[4] = array();
    return m;
  }

  template <class I>
  sparse::coloringData<double, I>* coloring() {
    auto* c = sparse::new_record<sparse::coloringData<double, I>>();
    c->containerType = type_;
    c->colorPtrHost = array();
    c->colorPtr = shared_twin(c->colorPtrHost);
    c->perm = array();
    c->iperm = array();
    c->chunkStartHost = array();
    c->chunkColorHost = array();
    c->chunksPerColorHost = array();
    c->chunkStart = shared_twin(c->chunkStartHost);
    c->chunkColor = shared_twin(c->chunkColorHost);
    c->chunksPerColor = shared_twin(c->chunksPerColorHost);
    for (void** a : {&c->colorCounters, &c->chunkTicket, &c->invDiagColor, &c->xColor, &c->yColor, &c->lRowPtr,
                     &c->lColInd, &c->lValues, &c->uRowPtr, &c->uColInd, &c->uValues})
      *a = array();
    return c;
  }

  sparse::diagData* diag() {
    auto* d = sparse::new_record<sparse::diagData>();
    d->hostFlags = array();
    d->deviceFlags = array();
    d->diagValues = array();
    d->invDiagValues = array();
    return d;
  }

  sparse::diagPosData* positions() {
    auto* p = sparse::new_record<sparse::diagPosData>();
    p->diagPos = array();
    p->upperPos = type_ == sparse::container_usm ? nullptr : array();  // a missing array is fine
    return p;
  }

  // Every slot of a handle that holds data set with a queue. With `aliases`, the slots that a
  // symmetric matrix shares point at other records, as the analysis routines hang them.
  template <class I>
  void fill(sparse::matrix_handle* h, bool aliases) {
    ASSERT_NE(h->mainData, nullptr);
    ASSERT_NE(h->cachedContext, nullptr);
    sparse::sparseStructure* main = h->mainData;
    main->gemvData = gemv(sparse::gemv_kernel_merge_path);
    main->gemmData = gemm();
    main->matmatData = matmat();
    h->sortedData = owned_structure();
    h->sortedData->gemvData = gemv(2);  // arrays present whatever the kind says
    h->conjTransposedData = owned_structure();
    h->transposedData = aliases ? main : owned_structure();
    h->symLowerData = aliases ? main : owned_structure();
    h->symUpperData = aliases ? h->sortedData : owned_structure();
    for (auto** slot : {&h->reservedData1, &h->reservedData2, &h->trmv_lower_triangle, &h->trmv_upper_triangle,
                        &h->reservedData3, &h->reservedData4})
      *slot = owned_structure();
    h->lowerColoring = coloring<I>();
    h->upperColoring = aliases ? h->lowerColoring : coloring<I>();
    h->diagonalData = diag();
    h->diagPositions = positions();
    h->transposedDiagPositions = positions();
    h->symLowerDiagPositions = aliases ? h->diagPositions : positions();
    h->symUpperDiagPositions = aliases ? h->diagPositions : positions();
    static std::int32_t rows[2] = {0, 1}, cols[1] = {0};
    static std::int64_t rows8[2] = {0, 1}, cols8[1] = {0};
    static float vals[1] = {1.0f};
    if constexpr (sizeof(I) == 8)
      quor_sparse_s_create_csr_i8(&h->cpuHandle, 0, 1, 1, rows8, rows8 + 1, cols8, vals);
    else
      quor_sparse_s_create_csr_i4(&h->cpuHandle, 0, 1, 1, rows, rows + 1, cols, vals);
    for (int k = 0; k < 3; ++k) {
      auto* node = new sparse::hint_node;
      node->next = h->hintList;
      h->hintList = node;
    }
    h->hintHeads[0] = h->hintList;
  }

  void set_caller_workspace(void* w) { caller_workspace_ = w; }

 private:
  // A region of `block`: a pointer into it (USM) or a sub-buffer owned by the record.
  void* region(void* block, std::size_t offset, std::size_t count) {
    if (type_ == sparse::container_usm) return static_cast<std::int64_t*>(block) + offset;
    auto* parent = static_cast<sycl::buffer<std::int64_t, 1>*>(block);
    return sparse::new_buffer_container<std::int64_t>(*parent, sycl::id<1>(offset), sycl::range<1>(count));
  }
  // A device table: with buffer data the very object of its host twin.
  void* shared_twin(void* host) { return type_ == sparse::container_usm ? array() : host; }

  sycl::queue& q_;
  sparse::containerType type_;
  void* caller_workspace_ = nullptr;
};

}  // namespace qs::test
