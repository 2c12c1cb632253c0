// Ids of nd_range kernels, the sub-group mapping and the choice of the sub-group size.
#include <array>
#include <string>

#include "nd_test_util.hpp"

namespace {

namespace tessal = sycl::ext::tessal;

struct item_record {
  std::array<std::size_t, 3> global, local, group;
  std::size_t global_linear, local_linear, group_linear;
  std::uint32_t sg_id, sg_lane, sg_range, sg_max, sg_count;
};

template <int D>
sycl::range<D> make_range(std::array<std::size_t, 3> v) {
  if constexpr (D == 1) return sycl::range<1>(v[0]);
  else if constexpr (D == 2) return sycl::range<2>(v[0], v[1]);
  else return sycl::range<3>(v[0], v[1], v[2]);
}

// Every item records what it sees; the host checks it against the definitions: row-major linear
// ids (last dimension fastest), sub-groups of consecutive local linear ids, the last one partial.
template <int D>
void check_ids(std::array<std::size_t, 3> global, std::array<std::size_t, 3> local, std::size_t sg) {
  sycl::queue q{nd_test::gpu({.max_wg = 1024, .sub_groups = {8, 16, 32}, .default_sg = sg})};
  const auto gr = make_range<D>(global), lr = make_range<D>(local);
  const std::size_t n = gr.size();
  auto* rec = sycl::malloc_shared<item_record>(n, q);
  q.parallel_for(sycl::nd_range<D>(gr, lr), [=](sycl::nd_item<D> it) {
     const std::size_t l = it.get_global_linear_id();
     item_record r{};
     for (int d = 0; d < D; ++d) {
       r.global[d] = it.get_global_id(d);
       r.local[d] = it.get_local_id(d);
       r.group[d] = it.get_group(d);
     }
     r.global_linear = l;
     r.local_linear = it.get_local_linear_id();
     r.group_linear = it.get_group_linear_id();
     const sycl::sub_group s = it.get_sub_group();
     r.sg_id = s.get_group_linear_id();
     r.sg_lane = s.get_local_linear_id();
     r.sg_range = s.get_local_linear_range();
     r.sg_max = s.get_max_local_range()[0];
     r.sg_count = s.get_group_linear_range();
     rec[l] = r;
   }).wait_and_throw();

  const std::size_t wg = lr.size(), sgs = (wg + sg - 1) / sg;
  std::array<std::size_t, 3> groups{1, 1, 1};
  for (int d = 0; d < D; ++d) groups[d] = global[d] / local[d];
  for (std::size_t l = 0; l < n; ++l) {
    std::array<std::size_t, 3> gid{0, 0, 0};
    std::size_t rest = l;
    for (int d = D - 1; d >= 0; --d) gid[d] = rest % global[d], rest /= global[d];
    std::size_t lin = 0, grp = 0;
    for (int d = 0; d < D; ++d) {
      lin = lin * local[d] + gid[d] % local[d];
      grp = grp * groups[d] + gid[d] / local[d];
    }
    const item_record& r = rec[l];
    SCOPED_TRACE("global linear id " + std::to_string(l));
    for (int d = 0; d < D; ++d) {
      ASSERT_EQ(r.global[d], gid[d]);
      ASSERT_EQ(r.local[d], gid[d] % local[d]);
      ASSERT_EQ(r.group[d], gid[d] / local[d]);
    }
    ASSERT_EQ(r.global_linear, l);
    ASSERT_EQ(r.local_linear, lin);
    ASSERT_EQ(r.group_linear, grp);
    ASSERT_EQ(r.sg_id, lin / sg);
    ASSERT_EQ(r.sg_lane, lin % sg);
    ASSERT_EQ(r.sg_range, std::min(sg, wg - lin / sg * sg));
    ASSERT_EQ(r.sg_max, sg);
    ASSERT_EQ(r.sg_count, sgs);
  }
  sycl::free(rec, q);
}

TEST(NdItem, Ids1D) { check_ids<1>({96, 1, 1}, {24, 1, 1}, 16); }
TEST(NdItem, Ids2DPartialSubGroups) { check_ids<2>({12, 30}, {4, 10}, 8); }
TEST(NdItem, Ids3D) { check_ids<3>({4, 6, 16}, {2, 3, 8}, 16); }

// With local range {B, S} and sub-group size S, sub-group b is row b and lane L is column L.
TEST(NdItem, SubGroupOfLocalRowsIn2D) {
  for (std::size_t S : {8u, 16u, 32u}) {
    SCOPED_TRACE(S);
    sycl::queue q{nd_test::gpu({.default_sg = S})};
    const std::size_t B = 4, G = 3;
    auto* bad = sycl::malloc_shared<int>(1, q);
    *bad = 0;
    q.parallel_for(sycl::nd_range<2>({B * G, S * 2}, {B, S}), [=](sycl::nd_item<2> it) {
       const sycl::sub_group s = it.get_sub_group();
       if (s.get_group_linear_id() != it.get_local_id(0) || s.get_local_linear_id() != it.get_local_id(1) ||
           s.get_local_linear_range() != S)
         sycl::atomic_ref<int, sycl::memory_order::relaxed, sycl::memory_scope::device>(*bad)++;
     }).wait_and_throw();
    EXPECT_EQ(*bad, 0);
    sycl::free(bad, q);
  }
}

TEST(NdItem, GroupAndRangeQueries) {
  sycl::queue q{nd_test::gpu()};
  auto* out = sycl::malloc_shared<std::size_t>(16, q);
  q.parallel_for(sycl::nd_range<2>({8, 12}, {4, 6}, sycl::id<2>(100, 200)), [=](sycl::nd_item<2> it) {
     if (it.get_group_linear_id() != 3 || it.get_local_linear_id() != 7) return;
     const sycl::group<2> g = it.get_group();
     std::size_t k = 0;
     out[k++] = it.get_global_id(0);
     out[k++] = it.get_global_id(1);
     out[k++] = it.get_offset()[1];
     out[k++] = it.get_global_linear_id();
     out[k++] = g.get_group_id(0);
     out[k++] = g.get_group_id(1);
     out[k++] = g.get_local_id()[1];
     out[k++] = g.get_local_linear_range();
     out[k++] = g.get_group_linear_range();
     out[k++] = g.get_group_range(1);
     out[k++] = it.get_nd_range().get_group_range()[1];
     out[k++] = g.leader();
   }).wait_and_throw();
  // Group 3 of a 2 x 2 grid is (1, 1); local linear id 7 of a 4 x 6 group is (1, 1).
  const std::size_t expect[] = {100 + 5, 200 + 7, 200, 5 * 12 + 7, 1, 1, 1, 24, 4, 2, 2, 0};
  for (std::size_t k = 0; k < std::size(expect); ++k) EXPECT_EQ(out[k], expect[k]) << "query " << k;
  sycl::free(out, q);
}

// Required sub-group sizes: a lambda named by a trait specialisation, a function object with the
// member macro; the launch log records the size used.
class sg32_kernel;
struct sg8_functor {
  std::uint32_t* out;
  TESSAL_KERNEL_SUB_GROUP_SIZE(8) void operator()(sycl::nd_item<1> it) const {
    out[it.get_global_linear_id()] = it.get_sub_group().get_max_local_range()[0];
  }
};

}  // namespace

TESSAL_REQD_SUB_GROUP_SIZE(sg32_kernel, 32);

namespace {

TEST(NdItem, RequiredSubGroupSize) {
  sycl::queue q{nd_test::gpu({.default_sg = 16})};
  auto* out = sycl::malloc_shared<std::uint32_t>(64, q);
  tessal::launch_log log;
  q.parallel_for(sycl::nd_range<1>(64, 64), [=](sycl::nd_item<1> it) {
     out[it.get_global_linear_id()] = it.get_sub_group().get_max_local_range()[0];
   }).wait_and_throw();
  EXPECT_EQ(out[0], 16u);
  q.parallel_for<sg32_kernel>(sycl::nd_range<1>(64, 64), [=](sycl::nd_item<1> it) [[sycl::reqd_sub_group_size(32)]] {
     out[it.get_global_linear_id()] = it.get_sub_group().get_max_local_range()[0];
   }).wait_and_throw();
  EXPECT_EQ(out[63], 32u);
  q.parallel_for(sycl::nd_range<1>(64, 64), sg8_functor{out}).wait_and_throw();
  EXPECT_EQ(out[5], 8u);

  const auto k = log.kernels();
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[0].sub_group_size, 16u);
  EXPECT_EQ(k[1].sub_group_size, 32u);
  EXPECT_NE(k[1].kernel_name.find("sg32_kernel"), std::string::npos) << k[1].kernel_name;
  EXPECT_EQ(k[2].sub_group_size, 8u);
  EXPECT_EQ(k[2].local[0], 64u);
  EXPECT_EQ(k[2].dims, 1);

  // A size the device does not list is refused at submission.
  sycl::queue q16{nd_test::gpu({.sub_groups = {16, 32}, .default_sg = 16})};
  rt_test::expect_errc(sycl::errc::kernel_not_supported,
                       [&] { q16.parallel_for(sycl::nd_range<1>(64, 64), sg8_functor{out}); });
  sycl::free(out, q);
}

}  // namespace
