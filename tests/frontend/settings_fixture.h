// A private home folder with the data layer, the log, the settings and the
// console at their start; every case leaves them so again.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

class SettingsHome : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Home-relative files ("config" is "@config").
  void write(const std::string& leaf, const std::string& bytes);
  std::string read(const std::string& leaf);
  bool exists(const std::string& leaf);
  // The log's lines so far, without time stamps.
  std::vector<std::string> log_lines();
  // The newest message of the ring.
  std::string last_message();

  std::string root;
  std::string home;  // ends in "/"
};

// The settings file that config_write makes now.
std::string written_config();
