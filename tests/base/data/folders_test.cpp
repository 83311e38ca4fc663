/*
 * Checks how data paths are joined, how parent folders are made and which folders are searched in
 * which order. The folder list is remembered after its first use, so a test that changes an
 * environment variable must call data_folders_reset_for_test before it asks again. The last test
 * swaps PATH to watch which program is started and with what argument.
 */
#include "base/data/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "data_fixture.h"

namespace fs = std::filesystem;

TEST(DataPathJoin, TurnsBackslashesAndCollapsesRuns) {
  struct Case {
    const char *a, *b, *want;
  } cases[] = {
      {"/x/", "/y", "/x/y"},
      {"C:\\data\\", "tracks\\abc", "C:/data/tracks/abc"},
      {"a//", "//b///c", "a/b/c"},
      {"", "", ""},
      {"a", "", "a"},
      {"\\\\", "", "/"},
  };
  for (const Case& c : cases) {
    // The joined path belongs to the caller, who frees it.
    char* joined = data_path_join(c.a, c.b);
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, c.want) << c.a << " + " << c.b;
    free(joined);
  }
  EXPECT_EQ(data_path_join(nullptr, "b"), nullptr);
  EXPECT_EQ(data_path_join("a", nullptr), nullptr);
}

TEST_F(DataFolders, MakeParentFoldersStopsBeforeTheLastPart) {
  // The doubled slash counts as one, and "c.txt" is left out because no slash follows it; "/d/e/"
  // below ends in one, so there "e" is made too.
  data_make_parent_folders((root + "/a//b/c.txt").c_str());
  EXPECT_TRUE(fs::is_directory(root + "/a/b"));
  EXPECT_FALSE(fs::exists(root + "/a/b/c.txt"));
  data_make_parent_folders((root + "/d/e/").c_str());
  EXPECT_TRUE(fs::is_directory(root + "/d/e"));
  // The 1100-byte part makes the path too long. Nothing at all may be created then, not even the
  // short "long" folder before it.
  std::string deep = root + "/long/" + std::string(1100, 'x') + "/f";
  data_make_parent_folders(deep.c_str());
  EXPECT_FALSE(fs::exists(root + "/long"));
}

TEST_F(DataFolders, HomeFirstThenQzHome) {
  EXPECT_EQ(data_folder_count(), 2);
  EXPECT_EQ(std::string(data_folder(0)), home);
  EXPECT_EQ(std::string(data_folder(1)), package);
  EXPECT_EQ(data_folder(2), nullptr);
  EXPECT_EQ(data_folder(-1), nullptr);
}

TEST_F(DataFolders, WithoutQzHomeTheProgramsFolderIsSearched) {
  unsetenv("QZ_HOME");
  data_folders_reset_for_test();
  // The link /proc/self/exe names the running test program, whose folder takes the place of
  // QZ_HOME.
  std::string exe = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(std::string(data_folder(1)), exe);
  // An empty QZ_HOME would make "/" a data folder.
  setenv("QZ_HOME", "", 1);
  data_folders_reset_for_test();
  EXPECT_EQ(std::string(data_folder(1)), exe);
}

TEST_F(DataFolders, HomeFallsBackToDotLocalShare) {
  unsetenv("XDG_DATA_HOME");
  const char* saved = getenv("HOME");
  // The value is copied because the later setenv may invalidate the pointer from getenv.
  std::string saved_home = saved ? saved : "";
  setenv("HOME", (root + "/user").c_str(), 1);
  data_folders_reset_for_test();
  EXPECT_EQ(std::string(data_folder(0)), root + "/user/.local/share/Rutline/");
  // Without any home the package folder becomes folder 0.
  unsetenv("HOME");
  data_folders_reset_for_test();
  EXPECT_EQ(std::string(data_folder(0)), package);
  EXPECT_EQ(data_folder(1), nullptr);
  setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(DataFolders, OpenHomeFolderStartsXdgOpenWithTheFolder) {
  // A stand-in xdg-open that records its arguments.
  std::string bin = root + "/bin";
  fs::create_directories(bin);
  std::string record = root + "/args.txt";
  {
    // The inner block closes the script before it is started; while still open for writing it
    // could be incomplete, or refused by exec.
    std::ofstream script(bin + "/xdg-open");
    script << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << record << "'\n";
  }
  chmod((bin + "/xdg-open").c_str(), 0755);
  std::string saved_path = getenv("PATH");
  // PATH holds just this folder, so a real xdg-open cannot be started. The script gets by with the
  // shell's own printf.
  setenv("PATH", bin.c_str(), 1);
  int opened = data_open_home_folder();
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(fs::is_directory(home));
  // The script ends each argument with "|", so this shows exactly one argument, without the final
  // slash. It is read straight after the call, so the script must have finished by the time the
  // call returns.
  EXPECT_EQ(read("args.txt"), root + "/home/Rutline|");
}
