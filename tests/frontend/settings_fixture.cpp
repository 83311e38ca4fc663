/*
 * Gives each settings test a temporary folder tree and points the environment at it, so that
 * settings files, package data and the log resolve inside it. The same reset of module state and
 * globals runs before and after a case, so nothing carries over through them.
 */
#include "settings_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/ui/settings.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "frontend/config.h"
#include "frontend/console.h"
#include "platform/log.h"
#include "race/net/net.h"
#include "race/race.h"
#include "support/files.h"

namespace {

void reset_all() {
  data_folders_reset_for_test();
  data_index_reset_for_test();
  orba_log_reset_for_test();
  settings_reset_for_test();
  console_reset_for_test();
  msg_reset_for_test();
  g_clock = 0;
  g_tick = 0;
  g_view_slot = 0;
  g_force_reload = 0;
  g_rider_info_dirty = 0;
  g_keys = MenuKeys{};
}

}  // namespace

void SettingsHome::SetUp() {
  root = test_temp_folder("settings");
  // An empty root would turn the paths below into /home/Rutline/ and /package/; the assert leaves
  // SetUp before either is made.
  ASSERT_NE(root, "");
  home = root + "/home/Rutline/";
  test_make_folders(home);
  test_make_folders(root + "/package/");
  setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
  setenv("QZ_HOME", (root + "/package").c_str(), 1);
  setenv("ORBA_LOGFILE", (root + "/log.txt").c_str(), 1);
  reset_all();
}

void SettingsHome::TearDown() {
  orba_log(nullptr);
  reset_all();
  unsetenv("ORBA_LOGFILE");
  test_remove_folder(root);
}

void SettingsHome::write(const std::string& leaf, const std::string& bytes) {
  test_write_file(home + leaf, bytes);
}

std::string SettingsHome::read(const std::string& leaf) { return test_read_file(home + leaf); }

bool SettingsHome::exists(const std::string& leaf) {
  return std::filesystem::exists(home + leaf);
}

std::vector<std::string> SettingsHome::log_lines() { return test_log_lines(root + "/log.txt"); }

// The head is one past the newest line. Adding MSG_RING_LINES before the modulo keeps the index
// from going negative: head 0 gives the last slot.
std::string SettingsHome::last_message() {
  return g_msg_ring[(g_msg_head + MSG_RING_LINES - 1) % MSG_RING_LINES];
}

// Needs XDG_DATA_HOME set, as SetUp does; a failed write gives an empty string.
std::string written_config() {
  if (!config_write()) return "";
  const char* home = getenv("XDG_DATA_HOME");
  return test_read_file(std::string(home) + "/Rutline/config");
}
