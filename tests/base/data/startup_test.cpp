/*
 * Checks the start-up test for the marker archive zzzz.vak, which must match a given digest, and
 * where the log goes afterwards. Each test writes marker files into the two folders, calls
 * data_startup_check and looks at its answer, the home folder and the log. The check may be
 * repeated within a test after a file has changed.
 */
#include "base/data/startup.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/util/rmd160.h"
#include "data_fixture.h"
#include "platform/log.h"
#include "support/data_package.h"

namespace fs = std::filesystem;

namespace {

class StartupCheck : public DataFolders {
 protected:
  // A marker archive longer than the digested first MiB.
  std::string marker = vak_bytes({{"readme.txt", "marker"}}) + random_bytes(1048576 + 5000, 9);
  // The digest covers just the first 1048576 bytes; the 5000 or more after them are left out.
  std::string digest = test_hex_digest(marker.substr(0, 1048576));
};

}  // namespace

TEST_F(StartupCheck, OnlyTheFirstMebibyteCounts) {
  std::string other_tail = marker;
  other_tail.back() ^= 1;
  // Index 1048576 is the first byte beyond the digest, and 1048575 below is the last one inside
  // it, so the two changes test both sides of the limit.
  other_tail[1048576] ^= 1;
  write("package/zzzz.vak", other_tail);
  EXPECT_EQ(data_startup_check(digest.c_str()), 1);
  std::string other_head = marker;
  other_head[1048575] ^= 1;
  write("package/zzzz.vak", other_head);
  EXPECT_EQ(data_startup_check(digest.c_str()), 0);
}

TEST_F(StartupCheck, ShortMarkersAreDigestedWhole) {
  write("package/zzzz.vak", "short");
  EXPECT_EQ(data_startup_check(test_hex_digest("short").c_str()), 1);
  EXPECT_EQ(data_startup_check(test_hex_digest("shor").c_str()), 0);
}

TEST_F(StartupCheck, MarkerInTheSecondFolderLogsToTheHomeFolder) {
  write("home/Rutline/zzzz.vak", "not the marker");
  write("package/zzzz.vak", marker);
  // The wrong file in the home folder does not end the search; the matching one in the package
  // folder is still found.
  EXPECT_EQ(data_startup_check(digest.c_str()), 1);
  orba_log("after the check\n");
  std::string log = read("home/Rutline/lastlog.txt");
  EXPECT_NE(log.find("Logfile \"" + home + "lastlog.txt\" opened"), std::string::npos) << log;
  EXPECT_NE(log.find("after the check"), std::string::npos);
  // The variable is not set in this test, so the log must not mention it.
  EXPECT_EQ(log.find("ORBA_LOGFILE="), std::string::npos);
}

TEST_F(StartupCheck, LogfileVariableWinsAndHomeIsStillMade) {
  write("package/zzzz.vak", marker);
  std::string elsewhere = root + "/elsewhere.txt";
  setenv("ORBA_LOGFILE", elsewhere.c_str(), 1);
  EXPECT_EQ(data_startup_check(digest.c_str()), 1);
  unsetenv("ORBA_LOGFILE");
  // The home folder is made even though the log does not need it.
  EXPECT_TRUE(fs::is_directory(home));
  EXPECT_FALSE(fs::exists(home + "lastlog.txt"));
  EXPECT_NE(read("elsewhere.txt").find("Logfile"), std::string::npos);
}

TEST_F(StartupCheck, NoMarkerFails) {
  EXPECT_EQ(data_startup_check(digest.c_str()), 0);
  // A failed check still creates the home folder.
  EXPECT_TRUE(fs::is_directory(home));
  write("package/zzzz.vak", marker);
  // Even with the right marker in place, text that is no digest must not match.
  EXPECT_EQ(data_startup_check("not a digest"), 0);
}
