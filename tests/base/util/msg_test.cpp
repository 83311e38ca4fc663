#include "base/util/msg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "base/util/core.h"
#include "platform/log.h"
#include "support/files.h"

// Every allocation of this program fails while armed, as it would with
// memory exhausted.
std::atomic<bool> g_allocation_fails{false};

void* operator new(size_t size) {
  void* p = g_allocation_fails ? nullptr : malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
// The pair is malloc and free underneath, which the compiler cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
#pragma GCC diagnostic pop

namespace {

class MsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_temp_folder("msg");
    log_path_ = dir_ + "/log.txt";
    setenv("ORBA_LOGFILE", log_path_.c_str(), 1);
    orba_log_reset_for_test();
    msg_reset_for_test();
    g_clock = 0.0;
  }
  void TearDown() override {
    orba_log(nullptr);
    orba_log_reset_for_test();
    unsetenv("ORBA_LOGFILE");
    unlink(log_path_.c_str());
    rmdir(dir_.c_str());
  }
  // The log's entries without their time prefixes.
  std::string log_text() {
    std::ifstream in(log_path_);
    std::string line, text;
    while (std::getline(in, line)) {
      size_t end = line.find("] ");
      text += (end == std::string::npos ? line : line.substr(end + 2)) + "\n";
    }
    return text;
  }
  std::string dir_, log_path_;
};

TEST_F(MsgTest, LongLineIsCutInTheRingAndWholeInTheLog) {
  std::string text(200, 'x');
  text[126] = 'E';
  text[127] = 'C';
  msg_print(text.c_str());
  EXPECT_EQ(text.substr(0, 127), g_msg_ring[0]);
  std::string log = log_text();
  EXPECT_NE(std::string::npos, log.find(text + "\n"));
}

// With memory exhausted a message still reaches the log and the ring: the
// first message also opens the log.
TEST_F(MsgTest, PrintingNeedsNoMemory) {
  std::string text(3000, 'm');
  g_allocation_fails = true;
  msg_print(text.c_str());
  msg_print("short\n");
  g_allocation_fails = false;
  EXPECT_EQ(text.substr(0, 127), g_msg_ring[0]);
  EXPECT_STREQ("short\n", g_msg_ring[1]);
  std::string log = log_text();
  EXPECT_NE(std::string::npos, log.find("\n" + text + "\nshort\n")) << log.substr(0, 200);
}

TEST_F(MsgTest, NewlineIsWrittenOnceAndKeptWhenItFits) {
  msg_print("Can't open 'statues'\n");
  msg_print("no newline");
  msg_print("100%s %d %n");  // never a format
  EXPECT_STREQ("Can't open 'statues'\n", g_msg_ring[0]);
  EXPECT_STREQ("no newline", g_msg_ring[1]);
  std::string log = log_text();
  EXPECT_NE(std::string::npos, log.find("Can't open 'statues'\nno newline\n100%s %d %n\n"));
  EXPECT_EQ(std::string::npos, log.find("'statues'\n\n"));
}

TEST_F(MsgTest, RingWrapsAfterAThousandLines) {
  for (int i = 0; i < MSG_RING_LINES; i++) msg_print(("line " + std::to_string(i)).c_str());
  EXPECT_EQ(0, g_msg_head);
  EXPECT_STREQ("line 0", g_msg_ring[0]);
  EXPECT_STREQ("line 999", g_msg_ring[999]);
  msg_print("short");
  EXPECT_EQ(1, g_msg_head);
  // The old line is cleared, not overwritten in place.
  EXPECT_EQ(0, memcmp(g_msg_ring[0], "short\0\0\0", 8));
  EXPECT_STREQ("line 1", g_msg_ring[1]);
}

// After the ring wraps, g_msg_head - back goes negative: the line is
// still the one back lines before the head.
TEST_F(MsgTest, RingLinesCountBackAcrossTheWrap) {
  for (int i = 0; i < MSG_RING_LINES + 3; i++) msg_print(("line " + std::to_string(i)).c_str());
  ASSERT_EQ(3, g_msg_head);
  EXPECT_STREQ("line 1002", msg_ring_line(1));
  EXPECT_STREQ("line 1000", msg_ring_line(3));
  EXPECT_STREQ("line 999", msg_ring_line(4));
  EXPECT_STREQ("line 998", msg_ring_line(5));
  EXPECT_STREQ("line 3", msg_ring_line(MSG_RING_LINES));
}

TEST_F(MsgTest, VisibleCountAndHideTime) {
  g_clock = 10.0;
  for (int i = 1; i <= 6; i++) {
    g_clock += 0.25;
    EXPECT_EQ(i < MSG_HUD_LINES ? i : MSG_HUD_LINES, msg_print(("hello " + std::to_string(i)).c_str()));
  }
  EXPECT_EQ(MSG_HUD_LINES, g_msg_visible);
  EXPECT_DOUBLE_EQ(11.5 + 2.0, g_msg_hide_time);
}

// A line like the one before within a second, or of a network kind within
// a second of the last of that kind, is counted; the count is told with
// the newest counted line once its second is over, or before a differing
// line of the game's own. The first line of a kind and a differing line
// of the game's own always go out at once.
TEST_F(MsgTest, RepeatsAreCountedAndToldOnceASecond) {
  struct Step {
    double clock;
    int kind;  // 0 the game's own
    const char* text;
  } steps[] = {
      {10.0, 0, "Disconnected"},     {10.125, 0, "Disconnected"}, {10.25, 0, "Disconnected"},
      {10.375, 0, "Other"},          {10.5, 5, "Server is full"}, {10.625, 5, "Server is full"},
      {10.75, 7, "[a] one"},         {10.875, 7, "[a] two"},      {11.0, 7, "[a] three"},
      {11.125, 0, "Other"},          {11.25, 0, "Other"},         {11.625, 9, "first of its kind"},
      {11.875, 0, "Last"},
  };
  for (const Step& s : steps) {
    g_clock = s.clock;
    msg_print_kind(s.kind, s.text);
  }
  g_clock = 13.0;
  msg_tell_repeats();
  std::string log = log_text();
  EXPECT_EQ(log.substr(log.find("Disconnected")),
            "Disconnected\n"
            "Disconnected (1 more)\n"  // before the differing line
            "Other\n"
            "Server is full\n"
            "[a] one\n"
            "Other (1 more)\n"  // their seconds are over
            "Server is full\n"
            "first of its kind\n"
            "[a] three (1 more)\n"
            "Last\n");
  EXPECT_STREQ(msg_ring_line(2), "[a] three (1 more)\n");
}

}  // namespace
