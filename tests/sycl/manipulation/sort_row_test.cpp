// The per-row sort on the host: row lengths around the small-list and quicksort boundaries, key
// patterns that stress the pivot and the partition, values moving with their keys, the index-only
// form agreeing with the form with values, and the merge exchange for a full stack.
#include "library_test.hpp"
#include "manipulation/sort_row.hpp"

#include <algorithm>
#include <numeric>
#include <random>

namespace kernels = tessal::quor::sparse::gpu::kernels;

namespace {

enum class pattern { shuffled, duplicates, sorted, reversed, all_equal, negative };

template <class I>
std::vector<I> keys_of(pattern p, std::size_t n, std::uint64_t seed) {
  std::vector<I> k(n);
  std::iota(k.begin(), k.end(), I(3));
  std::mt19937_64 rng(seed);
  switch (p) {
    case pattern::shuffled:
      std::shuffle(k.begin(), k.end(), rng);
      break;
    case pattern::duplicates:
      for (auto& x : k) x = static_cast<I>(rng() % (n / 3 + 1));
      break;
    case pattern::sorted:
      break;
    case pattern::reversed:
      std::reverse(k.begin(), k.end());
      break;
    case pattern::all_equal:
      std::fill(k.begin(), k.end(), I(5));
      break;
    case pattern::negative:
      for (auto& x : k) x = static_cast<I>(static_cast<std::int64_t>(rng() % 2001) - 1000);
      break;
  }
  return k;
}

// A value naming the entry's input position, in any value type.
template <class T>
T tag(std::size_t position) {
  return T(static_cast<float>(position));
}
template <class T>
std::size_t position_of(const T& v) {
  return static_cast<std::size_t>(std::real(v));
}

// Keys ascending and every value still beside the key it came with.
template <class T, class I>
void expect_sorted_pairs(const std::vector<I>& in, const std::vector<I>& keys, const std::vector<T>& vals) {
  ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  std::vector<bool> seen(in.size(), false);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::size_t from = position_of(vals[k]);
    ASSERT_LT(from, in.size());
    EXPECT_FALSE(seen[from]) << "value of position " << from << " twice";
    seen[from] = true;
    EXPECT_EQ(keys[k], in[from]) << "at " << k;
  }
}

template <class P>
class RowSort : public ::testing::Test {};
TYPED_TEST_SUITE(RowSort, qs::test::value_index_types);

TYPED_TEST(RowSort, LengthsAndPatterns) {
  using T = typename TypeParam::value;
  using I = typename TypeParam::index;
  for (std::size_t n : {0, 1, 2, 3, 4, 5, 15, 16, 17, 18, 33, 300, 1000}) {
    for (pattern p : {pattern::shuffled, pattern::duplicates, pattern::sorted, pattern::reversed, pattern::all_equal,
                      pattern::negative}) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " pattern " << int(p));
      const std::vector<I> in = keys_of<I>(p, n, 17 + n);
      std::vector<I> keys = in;
      std::vector<T> vals(n);
      for (std::size_t k = 0; k < n; ++k) vals[k] = tag<T>(k);
      kernels::quicksort_nonrecursive(static_cast<I>(n), keys.data(), vals.data());
      expect_sorted_pairs(in, keys, vals);
      if (p == pattern::sorted || p == pattern::all_equal) {
        // Nothing to do: not one entry moves, values included.
        for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(position_of(vals[k]), k);
      }
      std::vector<I> alone = in;
      kernels::quicksort_nonrecursive(static_cast<I>(n), alone.data());
      EXPECT_EQ(alone, keys);
    }
  }
}

// The fixed sequences and the insertion sort: which of equal keys comes first.
TYPED_TEST(RowSort, EqualKeysInShortRows) {
  using T = typename TypeParam::value;
  using I = typename TypeParam::index;
  {
    std::vector<I> k{2, 2, 1};
    std::vector<T> v{tag<T>(0), tag<T>(1), tag<T>(2)};
    kernels::quicksort_nonrecursive(I(3), k.data(), v.data());
    EXPECT_EQ(k, (std::vector<I>{1, 2, 2}));
    EXPECT_EQ(v, (std::vector<T>{tag<T>(2), tag<T>(1), tag<T>(0)}));
  }
  {
    std::vector<I> k{4, 4};
    std::vector<T> v{tag<T>(0), tag<T>(1)};
    kernels::quicksort_nonrecursive(I(2), k.data(), v.data());
    EXPECT_EQ(v, (std::vector<T>{tag<T>(0), tag<T>(1)}));
  }
  for (std::size_t n : {5, 9, 16}) {
    std::vector<I> k(n);
    std::vector<T> v(n);
    for (std::size_t i = 0; i < n; ++i) {
      k[i] = static_cast<I>((n - i) % 3);
      v[i] = tag<T>(i);
    }
    kernels::quicksort_nonrecursive(static_cast<I>(n), k.data(), v.data());
    for (std::size_t i = 1; i < n; ++i) {
      if (k[i - 1] == k[i]) {
        EXPECT_LT(position_of(v[i - 1]), position_of(v[i])) << "n " << n;
      }
    }
  }
  std::vector<I> negative_length{3, 1};
  kernels::quicksort_nonrecursive(I(-4), negative_length.data());
  EXPECT_EQ(negative_length, (std::vector<I>{3, 1}));
}

TYPED_TEST(RowSort, MergeExchangeAnyLength) {
  using T = typename TypeParam::value;
  using I = typename TypeParam::index;
  std::mt19937_64 rng(5);
  for (I m = 2; m < 80; ++m) {
    std::vector<I> in(static_cast<std::size_t>(m));
    for (auto& x : in) x = static_cast<I>(rng() % 40) - 20;
    std::vector<I> keys = in;
    std::vector<T> vals(in.size());
    for (std::size_t k = 0; k < in.size(); ++k) vals[k] = tag<T>(k);
    namespace d = kernels::sort_detail;
    d::merge_exchange(m, d::slice<I, T>{keys.data(), vals.data()});
    expect_sorted_pairs(in, keys, vals);
  }
}

// A row long enough to fill the stack of 16 ranges. Sorted keys split evenly: the right part is
// stored and the sort goes on with the left one, so after 16 stored parts the 17th part set aside
// goes to the merge exchange. That part is scrambled here (all but its last key, which keeps the
// pivot choice of its level), so the row only ends sorted if the merge exchange sorted it.
TYPED_TEST(RowSort, FullStackGoesToMergeExchange) {
  using T = typename TypeParam::value;
  using I = typename TypeParam::index;
  const std::int64_t n = 2'600'000;
  std::int64_t hi = n, mid = 0;
  for (int level = 0; level <= 16; ++level) {
    mid = (hi - 1) / 2;
    if (level < 16) hi = mid;
  }
  const std::int64_t lo = mid + 1;  // the part [lo, hi) meets the full stack
  ASSERT_GE(hi - lo, 17);
  std::vector<I> in(static_cast<std::size_t>(n));
  std::iota(in.begin(), in.end(), I(0));
  std::reverse(in.begin() + lo, in.begin() + hi - 1);
  std::vector<I> keys = in;
  std::vector<T> vals(in.size());
  for (std::size_t k = 0; k < in.size(); ++k) vals[k] = tag<T>(k);
  kernels::quicksort_nonrecursive(static_cast<I>(n), keys.data(), vals.data());
  expect_sorted_pairs(in, keys, vals);
}

}  // namespace
