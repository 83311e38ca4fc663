#include "base/util/msg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
      {10.75, 7, "Can't find one"},  {10.875, 7, "Can't find two"}, {11.0, 7, "Can't find three"},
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
            "Disconnected (2 more lines like this)\n"  // before the differing line
            "Other\n"
            "Server is full\n"
            "Can't find one\n"
            "Other (2 more lines like this)\n"  // their seconds are over
            "Server is full\n"  // one counted is told as itself
            "first of its kind\n"
            "2 more lines of this kind, the last: Can't find three\n"
            "Last\n");
  EXPECT_STREQ(msg_ring_line(2), "2 more lines of this kind, the last: Can't find three\n");
}

// Chat: four people writing at once, 3 lines a second each, are all told;
// a repeat, and a sender beyond 5 lines a second, are counted and told as
// what they are, a second later; a sender beyond the table's room shares
// the limit of "other players".
TEST_F(MsgTest, EveryLineAPersonCouldSendIsTold) {
  const char* senders[] = {"b", "c here", "d", "e"};
  for (int line = 0; line < 20; line++)
    for (int who = 0; who < 4; who++) {
      g_clock = 10.0 + line / 3.0 + who * 0.01;
      msg_tell_repeats();
      std::string text = std::string(senders[who]) + ": line " + std::to_string(line);
      msg_print_from(senders[who], text.c_str());
    }
  std::string log = log_text();
  for (int line = 0; line < 20; line++)
    for (const char* who : senders)
      EXPECT_NE(log.find(std::string(who) + ": line " + std::to_string(line) + "\n"),
                std::string::npos)
          << who << " " << line;
  EXPECT_EQ(log.find("not shown"), std::string::npos);
  EXPECT_EQ(log.find("like this"), std::string::npos);

  msg_reset_for_test();
  unlink(log_path_.c_str());
  orba_log(nullptr);
  orba_log_reset_for_test();
  // A repeat within the second, a flood of 12 lines in a second, and a
  // line of another sender in between, told at once.
  g_clock = 20.0;
  msg_print_from("x", "x: go");
  g_clock = 20.1;
  msg_print_from("x", "x: go");
  g_clock = 20.2;
  msg_print_from("x", "x: go");
  for (int i = 0; i < 12; i++) {
    g_clock = 21.5 + i * 0.05;
    msg_print_from("f", ("f: spam " + std::to_string(i)).c_str());
  }
  g_clock = 22.1;
  msg_print_from("y", "y: hi");
  g_clock = 23.5;
  msg_tell_repeats();
  // Seventeen more senders at once: the last, and one more, share the
  // room of the others beyond the table, 5 lines a second in all.
  for (int i = 0; i < 17; i++) {
    std::string who = "p" + std::to_string(i);
    msg_print_from(who.c_str(), (who + ": hello").c_str());
  }
  for (int i = 0; i < 6; i++) msg_print_from("q", ("q: more " + std::to_string(i)).c_str());
  g_clock = 25.0;
  msg_tell_repeats();
  log = log_text();
  EXPECT_NE(log.find("x: go\nx: go (2 more lines like this)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("f: spam 4\ny: hi\n7 lines from f not shown\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("f: spam 5"), std::string::npos) << log;
  EXPECT_NE(log.find("p16: hello\n"), std::string::npos) << log;
  EXPECT_NE(log.find("q: more 3\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("q: more 4"), std::string::npos) << log;
  EXPECT_NE(log.find("2 lines from other players not shown\n"), std::string::npos) << log;
}

// Whatever reaches the log through it, the log holds printable ASCII and
// its line ends only: a terminal reading it takes no command from it.
TEST_F(MsgTest, TheLogHoldsPrintableAsciiOnly) {
  orba_log("raw \x1b]0;T\x07 \x9b" "2J \xc3\x9d \xe2\x80\xae end\n");
  std::ifstream in(log_path_);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("raw ?]0;T? ?2J ?? ??? end\n"), std::string::npos) << text;
  for (char c : text) EXPECT_TRUE(orba_text_printable((unsigned char)c) || c == '\n') << (int)c;
}

}  // namespace
