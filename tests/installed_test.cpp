// The installed tree: cmake --install into a temporary prefix, then what a
// user of the library does there: the C example built with pkg-config and
// run (the library found through its RPATH), a CMake project that finds the
// package, the static library linked, the Python example and the Python
// tests run with PYTHONPATH pointing into the prefix.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "support/test_files.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

RunResult shell(const std::string& command, const std::string& cwd = std::string()) {
  return run_program("/bin/sh", {"-c", command}, cwd);
}

class InstalledTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    prefix_ = dir_->file("prefix");
    const RunResult r = run_program(CMAKE_EXE, {"--install", TARN_BUILD_DIR, "--prefix", prefix_});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The Python site directory, wherever the interpreter's scheme puts it.
    const RunResult site = shell("cd '" + prefix_ + "' && dirname $(find . -path '*/tarn/__init__.py' | head -1)");
    site_ = prefix_ + "/" + lines_of(site.out).at(0) + "/..";
    const std::string list = dir_->file("words.txt");
    write_file(list, Bytes{'d', 'o', 'g', '\n', 'L', 'o', 'n', 'd', 'o', 'n', '\n', 'c', 'a', 't', '\n'});
    const RunResult made = run_program(prefix_ + "/bin/tarn",
                                       {"create", "--language", "1", "--input", list, dir_->file("en.dic")});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string env() {
    return "export PKG_CONFIG_PATH='" + prefix_ + "/lib/pkgconfig' PYTHONPATH='" + site_ + "'; ";
  }
  static TempDir* dir_;
  static std::string prefix_;
  static std::string site_;
};

TempDir* InstalledTree::dir_ = nullptr;
std::string InstalledTree::prefix_;
std::string InstalledTree::site_;

TEST_F(InstalledTree, HoldsHeadersLibrariesPackageFilesAndManPage) {
  for (const char* f : {"include/tarn/tarn.h", "lib/libtarn.so", "lib/libtarn.so.1", "lib/libtarn.so.1.0.0",
                        "lib/libtarn.a", "lib/pkgconfig/tarn.pc", "lib/cmake/tarn/tarnConfig.cmake",
                        "lib/cmake/tarn/tarnConfigVersion.cmake", "lib/cmake/tarn/tarnTargets.cmake",
                        "share/man/man3/libtarn.3", "bin/tarn", "bin/tarnconv"}) {
    EXPECT_TRUE(exists(prefix_ + "/" + f)) << f;
  }
  EXPECT_TRUE(exists(site_ + "/tarn/__init__.py"));
  const RunResult pc = shell(env() + "pkg-config --modversion tarn");
  EXPECT_EQ(pc.out, "1.0.0\n") << pc.err;
}

TEST_F(InstalledTree, TheCExampleBuildsWithPkgConfigAndRuns) {
  const std::string exe = dir_->file("lookup");
  const RunResult built = shell(env() + "cc -Wall -Werror '" TARN_SOURCE_DIR "/examples/lookup.c' -o '" + exe +
                                "' $(pkg-config --cflags --libs tarn) -Wl,-rpath,$(pkg-config --variable=libdir tarn)");
  ASSERT_EQ(built.status, 0) << built.err;
  const RunResult ran = run_program(exe, {dir_->file("en.dic"), "DOG", "dgo"});
  EXPECT_EQ(ran.status, 1) << ran.err;  // one word not found
  EXPECT_EQ(ran.out,
            "libtarn 1.0.0: revision 5, language 1, 3 words, 1 levels\n"
            "DOG: found (as dog)\n"
            "dgo: not found; dog\n");
  // The library it runs with is the prefix's, found through the RPATH.
  const RunResult ldd = run_program("/usr/bin/ldd", {exe});
  EXPECT_NE(ldd.out.find("libtarn.so.1 => " + prefix_ + "/"), std::string::npos) << ldd.out;
}

TEST_F(InstalledTree, TheStaticLibraryAndTheCMakePackageLink) {
  const std::string exe = dir_->file("lookup-static");
  const RunResult built = shell(env() + "cc '" TARN_SOURCE_DIR "/examples/lookup.c' -o '" + exe +
                                "' $(pkg-config --cflags tarn) '" + prefix_ + "/lib/libtarn.a' -lutf8proc -lstdc++");
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(run_program(exe, {dir_->file("en.dic"), "cat"}).out.find("cat: found (as cat)") != std::string::npos,
            true);
  const std::string project = dir_->file("consumer");
  const std::string lists =
      "cmake_minimum_required(VERSION 3.20)\nproject(consumer C)\nfind_package(tarn 1 REQUIRED)\n"
      "add_executable(lookup " TARN_SOURCE_DIR "/examples/lookup.c)\ntarget_link_libraries(lookup PRIVATE tarn::tarn)\n";
  ASSERT_EQ(shell("mkdir -p '" + project + "'").status, 0);
  write_file(project + "/CMakeLists.txt", Bytes(lists.begin(), lists.end()));
  const RunResult configured = run_program(
      CMAKE_EXE, {"-S", project, "-B", project + "/build", "-DCMAKE_PREFIX_PATH=" + prefix_});
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  const RunResult made = run_program(CMAKE_EXE, {"--build", project + "/build"});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  EXPECT_NE(run_program(project + "/build/lookup", {dir_->file("en.dic"), "LONDON"}).out.find("LONDON: found (as London)"),
            std::string::npos);
}

TEST_F(InstalledTree, ThePythonExampleAndTestsRunFromThePrefix) {
  const RunResult ran =
      shell(env() + "'" PYTHON_EXE "' '" TARN_SOURCE_DIR "/examples/lookup.py' '" + dir_->file("en.dic") + "' Dog dgo");
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_EQ(ran.out,
            "tarn 1.0.0: revision 5, language 1, 3 words\n"
            "Dog: found (as dog)\n"
            "dgo: not found; dog\n");
  const RunResult tests = shell(env() + "export TARN_EXE='" + prefix_ + "/bin/tarn'; '" PYTHON_EXE
                                "' -m unittest discover -s '" TARN_SOURCE_DIR "/python/tests'");
  EXPECT_EQ(tests.status, 0) << tests.err;
}

}  // namespace
