// The rule for data names from outside: demo headers and peers.
#include <gtest/gtest.h>

#include <string>

#include "base/data/stream.h"

namespace {

TEST(DataNames, OutsideNamesTable) {
  std::string long_name = "@" + std::string(126, 'a');  // 127 bytes
  struct Case {
    const char* name;
    int safe;
  } cases[] = {
      {"@crf450-blue-2011.png", 1}, {"@skins/crf450-blue.png", 1}, {long_name.c_str(), 1},
      {nullptr, 0},                 {"", 0},                        {"crf450.png", 0},
      {"@/etc/passwd", 0},          {"@../x.png", 0},               {"@skins/../../x", 0},
      {"@a\\b.png", 0},             {"@a\tb.png", 0},               {"@a\x7f.png", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(data_name_is_safe(c.name, 128), c.safe) << (c.name ? c.name : "null");
  EXPECT_EQ(data_name_is_safe((long_name + "b").c_str(), 128), 0);  // no room for the terminator
}

}  // namespace
