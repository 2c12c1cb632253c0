// Binding of the device-description library: from this library's directory, else from the
// default search path, else a computation_error.
#include "frame/sibling_library.hpp"
#include "library_test.hpp"

#include <tessal/quor/sparse.hpp>

#include <dlfcn.h>
#include <sys/wait.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
namespace sparse = tessal::quor::sparse;

namespace {

TEST(SiblingLibrary, AnswersForTheQueuesDevice) {
  for (sycl::queue q : {qs::test::gpu_queue(), qs::test::cpu_queue()}) {
    const auto& d = sycl::ext::tessal::get_description(q.get_device());
    int status = 0;
    EXPECT_EQ(sparse::sibling::get_architecture(&status, &q), q.get_device().is_gpu() ? d.architecture : 0);
    EXPECT_EQ(status, 0);
    EXPECT_GE(sparse::sibling::get_eu_count(&q), 1);
    if (q.get_device().is_gpu()) {
      EXPECT_EQ(sparse::sibling::get_eu_count(&q), d.eu_count);
      EXPECT_EQ(sparse::sibling::get_tile_count(&q), d.tile_count);
    }
  }
  // Bound from the directory of the library's own file.
  void* from_own_dir = dlopen(QS_TEST_LIB_DIR "/libquor_sycl_blas.so", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(from_own_dir, nullptr);
  if (from_own_dir != nullptr) dlclose(from_own_dir);
}

TEST(SiblingLibrary, PathKeepsToTheMakersLibrariesAndThePathLimit) {
  EXPECT_EQ(sparse::sibling_library_path("/opt/lib/", "libquor_sycl_blas.so"), "/opt/lib/libquor_sycl_blas.so");
  EXPECT_EQ(sparse::sibling_library_path("/opt/lib/", "quor_x.so"), "/opt/lib/quor_x.so");
  for (const char* other : {"libQuor_sycl_blas.so", "libquor.so", "libqu", "libOpenCL.so", "quo", ""})
    EXPECT_FALSE(sparse::sibling_library_path("/opt/lib/", other)) << other;
  const std::string name = "libquor_sycl_blas.so";
  const std::string fits(PATH_MAX - 1 - name.size(), 'd');
  EXPECT_TRUE(sparse::sibling_library_path(fits, name));
  EXPECT_FALSE(sparse::sibling_library_path(fits + "d", name));  // skipped, never cut
}

// Runs the probe on a copy of the library placed alone in a fresh directory.
class SiblingLibraryCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qs_sibling_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(fs::canonical(QS_TEST_LIBRARY_FILE), dir_ / "libquor_sparse_sycl.so");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Exit status and output of the probe, with LD_LIBRARY_PATH set to `search` (or unset).
  std::pair<int, std::string> probe(const std::string& search) {
    const std::string env = search.empty() ? "env -u LD_LIBRARY_PATH " : "env LD_LIBRARY_PATH=" + search + " ";
    const std::string command = env + QS_TEST_PROBE + " " + (dir_ / "libquor_sparse_sycl.so").string() + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char chunk[512];
    while (p != nullptr && fgets(chunk, sizeof chunk, p) != nullptr) out += chunk;
    const int status = p != nullptr ? pclose(p) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
  }

  fs::path dir_;
};

TEST_F(SiblingLibraryCopy, FoundNowhereRaisesInternalError) {
  const auto [status, out] = probe("");
  EXPECT_EQ(status, 3) << out;
  EXPECT_NE(out.find("tessal::quor::sparse: computation error: internal error"), std::string::npos) << out;
}

TEST_F(SiblingLibraryCopy, FoundOnTheDefaultPath) {
  const auto [status, out] = probe(QS_TEST_LIB_DIR);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("from=" QS_TEST_LIB_DIR "/libquor_sycl_blas.so"), std::string::npos) << out;
}

TEST_F(SiblingLibraryCopy, OwnDirectoryComesBeforeTheDefaultPath) {
  fs::copy_file(fs::path(QS_TEST_LIB_DIR) / "libquor_sycl_blas.so", dir_ / "libquor_sycl_blas.so");
  const auto [status, out] = probe(QS_TEST_LIB_DIR);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("from=" + (dir_ / "libquor_sycl_blas.so").string()), std::string::npos) << out;
  const int arch = sycl::ext::tessal::get_description(sycl::device(sycl::gpu_selector_v)).architecture;
  EXPECT_NE(out.find("arch=" + std::to_string(arch) + " "), std::string::npos) << out;
}

}  // namespace
