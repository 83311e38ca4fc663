// A private log file and fresh once-per-run state for tests that open
// windows; the log's lines can be checked in order.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/orba.h"
#include "support/files.h"

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_temp_folder("window");
    log_ = dir_ + "/log.txt";
    setenv("ORBA_LOGFILE", log_.c_str(), 1);
    unsetenv("ORBA_OPTIONS");
    reset();
  }
  void TearDown() override {
    orba_log(nullptr);
    unsetenv("ORBA_LOGFILE");
    unsetenv("ORBA_OPTIONS");
    reset();
    test_remove_folder(dir_);
  }
  static void reset() {
    orba_log_reset_for_test();
    orba_options_reset_for_test();
    orba_window_reset_for_test();
    orba_aliases_reset_for_test();
    orba_test_joystick_detach_all();
  }
  void set_options(const char* options) {
    setenv("ORBA_OPTIONS", options, 1);
    orba_options_reset_for_test();
  }
  // Whether the wanted lines appear in this order (each as a line start).
  bool in_order(const std::vector<std::string>& want) {
    std::vector<std::string> lines = test_log_lines(log_);
    size_t at = 0;
    for (const std::string& w : want) {
      while (at < lines.size() && lines[at].rfind(w, 0) != 0) at++;
      if (at == lines.size()) {
        ADD_FAILURE() << "missing in order: " << w;
        return false;
      }
      at++;
    }
    return true;
  }
  bool logged(const std::string& start) {
    for (const std::string& line : test_log_lines(log_))
      if (line.rfind(start, 0) == 0) return true;
    return false;
  }
  std::string dir_, log_;
};
