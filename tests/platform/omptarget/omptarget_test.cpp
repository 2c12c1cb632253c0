// The build tree's OpenMP interop runtime, reached as the sparse library reaches it: dlopen of
// libomptarget.so from a folder, dlsym of the two query functions.
#include "quor/omptarget_test.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

void* open_runtime(const std::string& dir) {
  const std::string path = dir + "/" + QUOR_OMPTARGET_LIBRARY;
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(h, nullptr) << path << ": " << dlerror();
  return h;
}

int completion_calls = 0;
void completion(omp_interop_t) { ++completion_calls; }

// Expected answer of one property: an integer, a plain pointer, or a pointer to a byte / int32.
struct answer {
  enum { integer, pointer, byte_ptr, int32_ptr } how;
  intptr_t value;
};

struct kind_case {
  const char* name;
  quor_omp_interop desc;
  std::map<int, answer> answers;  // every property not listed must be refused
};
void PrintTo(const kind_case& c, std::ostream* os) { *os << c.name; }

char cl_queue, cl_context, sycl_queue, driver, device, context, queue, list;

std::vector<kind_case> kinds() {
  auto with_call = [](quor_omp_interop d, unsigned char nowait) {
    d.nowait = nowait;
    d.completion = completion;
    return d;
  };
  const auto p = [](const void* x) { return reinterpret_cast<intptr_t>(x); };
  const answer done{answer::pointer, p(reinterpret_cast<void*>(completion))};
  return {
      {"opencl",
       with_call(quor_omp_describe_opencl(&cl_queue, &cl_context), 1),
       {{-1, {answer::integer, 3}},
        {2, {answer::byte_ptr, 1}},
        {4, done},
        {5, {answer::pointer, p(&cl_queue)}},
        {6, {answer::pointer, p(&cl_context)}},
        {8, {answer::int32_ptr, 1}}}},
      {"sycl",
       with_call(quor_omp_describe_sycl(&sycl_queue), 0),
       {{-1, {answer::integer, 4}}, {2, {answer::byte_ptr, 0}}, {4, done}, {5, {answer::pointer, p(&sycl_queue)}}}},
      {"plinth_queue",
       with_call(quor_omp_describe_plinth(&driver, &device, &context, &queue, 0), 1),
       {{-1, {answer::integer, 6}},
        {2, {answer::byte_ptr, 1}},
        {4, done},
        {5, {answer::pointer, p(&queue)}},
        {6, {answer::pointer, p(&driver)}},
        {7, {answer::pointer, p(&device)}},
        {8, {answer::int32_ptr, 2}},
        {9, {answer::pointer, p(&context)}},
        {10, {answer::integer, 0}}}},
      {"plinth_immediate_list",
       with_call(quor_omp_describe_plinth(&driver, &device, &context, &list, 7), 0),
       {{-1, {answer::integer, 6}},
        {2, {answer::byte_ptr, 0}},
        {4, done},
        {5, {answer::pointer, p(&list)}},
        {6, {answer::pointer, p(&driver)}},
        {7, {answer::pointer, p(&device)}},
        {8, {answer::int32_ptr, 2}},
        {9, {answer::pointer, p(&context)}},
        {10, {answer::integer, 1}}}},
  };
}

class Runtime : public ::testing::TestWithParam<kind_case> {
 protected:
  static void SetUpTestSuite() {
    handle = open_runtime(QS_OMPTARGET_DIR);
    ASSERT_NE(handle, nullptr);
    get_int = reinterpret_cast<quor_omp_get_interop_int_fn>(dlsym(handle, QUOR_OMP_GET_INTEROP_INT));
    get_prop = reinterpret_cast<quor_tgt_get_interop_property_fn>(dlsym(handle, QUOR_TGT_GET_INTEROP_PROPERTY));
  }
  static void TearDownTestSuite() {
    if (handle != nullptr) dlclose(handle);
    handle = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(get_int, nullptr);
    ASSERT_NE(get_prop, nullptr);
  }
  static inline void* handle = nullptr;
  static inline quor_omp_get_interop_int_fn get_int = nullptr;
  static inline quor_tgt_get_interop_property_fn get_prop = nullptr;
};

// Every property number around the known ones, through both functions: the kind's own
// properties answer through the right function with the right value; everything else fails.
TEST_P(Runtime, AnswersItsPropertiesAndRefusesTheRest) {
  const kind_case& c = GetParam();
  omp_interop_t obj = quor_omp_interop_create(&c.desc);
  ASSERT_NE(obj, nullptr);
  for (int prop = -3; prop <= 12; ++prop) {
    SCOPED_TRACE("property " + std::to_string(prop));
    const auto it = c.answers.find(prop);
    const bool is_int = it != c.answers.end() && it->second.how == answer::integer;
    const bool is_ptr = it != c.answers.end() && !is_int;

    int rc = 12345;
    const intptr_t v = get_int(obj, prop, &rc);
    if (is_int) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(v, it->second.value);
    } else {
      EXPECT_NE(rc, 0);
    }

    void* slot = &rc;  // a failed query leaves the slot alone
    const int32_t st = get_prop(obj, prop, &slot);
    if (!is_ptr) {
      EXPECT_NE(st, 0);
      EXPECT_EQ(slot, &rc);
      continue;
    }
    ASSERT_EQ(st, 0);
    switch (it->second.how) {
      case answer::byte_ptr: EXPECT_EQ(*static_cast<unsigned char*>(slot), it->second.value); break;
      case answer::int32_ptr: EXPECT_EQ(*static_cast<int32_t*>(slot), it->second.value); break;
      default: EXPECT_EQ(reinterpret_cast<intptr_t>(slot), it->second.value);
    }
  }
  // The completion function handed out is callable with the object.
  void* fn = nullptr;
  ASSERT_EQ(get_prop(obj, quor_omp_interop_completion, &fn), 0);
  const int before = completion_calls;
  reinterpret_cast<quor_omp_completion_fn>(fn)(obj);
  EXPECT_EQ(completion_calls, before + 1);
  quor_omp_interop_destroy(obj);
}

// A dropped property fails while the others still answer; a null object, a null value slot and
// a null return-code pointer are handled.
TEST_P(Runtime, DroppedPropertiesAndNullArguments) {
  const kind_case& c = GetParam();
  for (const auto& [prop, ans] : c.answers) {
    SCOPED_TRACE("dropped property " + std::to_string(prop));
    quor_omp_interop d = c.desc;
    quor_omp_drop(&d, prop);
    omp_interop_t obj = quor_omp_interop_create(&d);
    int rc = 0;
    void* slot = nullptr;
    if (ans.how == answer::integer) {
      EXPECT_EQ(get_int(obj, prop, &rc), 0);
      EXPECT_NE(rc, 0);
    } else {
      EXPECT_NE(get_prop(obj, prop, &slot), 0);
    }
    int other_rc = -1;
    get_int(obj, quor_omp_interop_fr_id, &other_rc);
    EXPECT_EQ(other_rc == 0, prop != quor_omp_interop_fr_id);
    quor_omp_interop_destroy(obj);
  }

  omp_interop_t obj = quor_omp_interop_create(&c.desc);
  EXPECT_EQ(get_int(obj, quor_omp_interop_fr_id, nullptr), c.answers.at(-1).value);
  EXPECT_NE(get_prop(obj, quor_omp_interop_native_queue, nullptr), 0);
  quor_omp_interop_destroy(obj);

  int rc = 0;
  void* slot = nullptr;
  EXPECT_EQ(get_int(nullptr, quor_omp_interop_fr_id, &rc), 0);
  EXPECT_NE(rc, 0);
  EXPECT_NE(get_prop(nullptr, quor_omp_interop_native_queue, &slot), 0);
  EXPECT_EQ(slot, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Runtime, ::testing::ValuesIn(kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

// The folders a test puts first on the search path hold a runtime of the same file name that
// lacks one of the two functions; the complete one has both.
TEST(RuntimeVariants, EachFolderExportsItsFunctions) {
  EXPECT_STREQ(QS_OMPTARGET_FILE_NAME, QUOR_OMPTARGET_LIBRARY);
  struct variant {
    const char* dir;
    bool has_int, has_prop;
  };
  for (const variant v : {variant{QS_OMPTARGET_DIR, true, true}, variant{QS_OMPTARGET_NO_INT_DIR, false, true},
                          variant{QS_OMPTARGET_NO_PROP_DIR, true, false}}) {
    SCOPED_TRACE(v.dir);
    void* h = open_runtime(v.dir);
    ASSERT_NE(h, nullptr);
    void* get_int = dlsym(h, QUOR_OMP_GET_INTEROP_INT);
    void* get_prop = dlsym(h, QUOR_TGT_GET_INTEROP_PROPERTY);
    EXPECT_EQ(get_int != nullptr, v.has_int);
    EXPECT_EQ(get_prop != nullptr, v.has_prop);
    // What the variant does export still works.
    quor_omp_interop d = quor_omp_describe_opencl(&cl_queue, &cl_context);
    omp_interop_t obj = quor_omp_interop_create(&d);
    if (get_int != nullptr) {
      int rc = -1;
      EXPECT_EQ(reinterpret_cast<quor_omp_get_interop_int_fn>(get_int)(obj, quor_omp_interop_fr_id, &rc),
                quor_omp_fr_opencl);
      EXPECT_EQ(rc, 0);
    }
    if (get_prop != nullptr) {
      void* slot = nullptr;
      EXPECT_EQ(reinterpret_cast<quor_tgt_get_interop_property_fn>(get_prop)(obj, quor_omp_interop_native_queue,
                                                                               &slot),
                0);
      EXPECT_EQ(slot, &cl_queue);
    }
    quor_omp_interop_destroy(obj);
    dlclose(h);
  }
}

}  // namespace
