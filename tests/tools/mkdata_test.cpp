// mkdata makes the same bytes on every run and replaces only its own data.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/files.h"

namespace fs = std::filesystem;

namespace {

// Every file below folder, by relative path.
std::map<std::string, std::string> tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(folder))
    if (item.is_regular_file())
      files[fs::relative(item.path(), folder).string()] = test_read_file(item.path());
  return files;
}

class Mkdata : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test_temp_folder("mkdata");
  }
  void TearDown() override { fs::remove_all(root); }

  // The lines the build learned are taken as they are (learning them again
  // takes minutes; the learning's own test shows that it repeats).
  int run(const std::string& out, const std::string& header, const char* locale = "C") {
    const fs::path learned = fs::path(RUTLINE_TEST_LINES_DIR) / "learned";
    std::string lines = " --lines '" + (root / "lines").string() + "'";
    if (fs::exists(learned / "lines_novice")) lines += " --learned '" + learned.string() + "'";
    std::string command = "LC_ALL=" + std::string(locale) + " '" + getenv("RUTLINE_BIN_DIR") +
                          "/mkdata' '" + out + "' '" + header + "'" + lines + " 2>/dev/null";
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path root;
};

}  // namespace

TEST_F(Mkdata, SameBytesEveryRun) {
  ASSERT_EQ(run(root / "a", root / "a.h"), 0);
  ASSERT_EQ(run(root / "b", root / "b.h", "de_DE.UTF-8"), 0);
  auto first = tree(root / "a");
  EXPECT_EQ(first, tree(root / "b"));
  EXPECT_EQ(test_read_file(root / "a.h"), test_read_file(root / "b.h"));
  EXPECT_EQ(first.count("zzzz.vak"), 1u);
  // The build's own data came out the same.
  EXPECT_EQ(first, tree(getenv("RUTLINE_DATA_DIR")));
  // Running again over its own output replaces it, also when two builds
  // run it at once, an earlier run died before it cleared the old data and
  // make took the marker away after that run failed.
  fs::remove(root / "a" / "zzzz.vak");
  fs::create_directories(root / "a.mkdata-old");
  std::ofstream(root / "a.mkdata-old" / "stale.txt") << "stale";
  int second = -1;
  std::thread other([&] { second = run(root / "a", root / "a.h"); });
  EXPECT_EQ(run(root / "a", root / "a.h"), 0);
  other.join();
  EXPECT_EQ(second, 0);
  EXPECT_EQ(first, tree(root / "a"));
  EXPECT_FALSE(fs::exists(root / "a.mkdata-new"));
  EXPECT_FALSE(fs::exists(root / "a.mkdata-old"));
}

TEST_F(Mkdata, NeverReplacesAFolderItDidNotMake) {
  fs::create_directories(root / "mine");
  std::ofstream(root / "mine" / "precious.txt") << "keep";
  EXPECT_NE(run(root / "mine", root / "mine.h"), 0);
  EXPECT_EQ(test_read_file(root / "mine" / "precious.txt"), "keep");
  EXPECT_FALSE(fs::exists(root / "mine.h"));
}
