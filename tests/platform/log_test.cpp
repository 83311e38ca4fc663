/*
 * Checks the log file, the options text, the clock and sleep, the message box and the lock.
 * Logging sets itself up at the first message, taking the file name from ORBA_LOGFILE or from that
 * message, and a null message closes the file. The fixture therefore clears the environment and
 * resets the stored state around each test, and a test sets its variables before it logs or reads
 * an option. A fake clock makes the time prefixes predictable; the clock test runs on the real
 * one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/log.h"
#include "support/files.h"

namespace {

int64_t g_fake_ms = 0;
int64_t fake_clock() { return g_fake_ms; }

class LogTest : public ::testing::Test {
 protected:
  // The variables are cleared along with the stored state, so that a setting from the surrounding
  // environment cannot choose a log file or an option.
  void SetUp() override {
    dir_ = test_temp_folder("log");
    unsetenv("ORBA_LOGFILE");
    unsetenv("ORBA_OPTIONS");
    orba_log_reset_for_test();
    orba_options_reset_for_test();
    // 3725500 ms is 3600 s + 2 * 60 s + 5.5 s, which the log prints as [1:02:05.50].
    g_fake_ms = 3725500;
    orba_time_set_hook(fake_clock);
  }
  void TearDown() override {
    // Closes the file before its folder is removed.
    orba_log(nullptr);
    orba_log_reset_for_test();
    orba_options_reset_for_test();
    // Gives the real clock back, which ClockTest relies on.
    orba_time_set_hook(nullptr);
    unsetenv("ORBA_LOGFILE");
    unsetenv("ORBA_OPTIONS");
    test_remove_folder(dir_);
  }
  std::string path(const char* name) { return dir_ + "/" + name; }
  std::string dir_;
};

// The variable wins over the first message, and with neither no file is made. A first message that
// names a file is never written as an entry, even when the variable won; an ordinary first message
// is.
TEST_F(LogTest, SetUpTable) {
  struct Case {
    bool env;            // ORBA_LOGFILE names env.txt
    bool setup_message;  // first message names msg.txt
    bool append;         // ">>" in front of the chosen path
    const char* expect_file;
  };
  const Case cases[] = {
      {true, true, false, "env.txt"},  {true, false, false, "env.txt"},
      {false, true, false, "msg.txt"}, {false, false, false, nullptr},
      {true, true, true, "env.txt"},   {false, true, true, "msg.txt"},
  };
  for (const Case& c : cases) {
    // The file is chosen once, at the first message, so each case needs a fresh start. The loop
    // calls SetUp and TearDown itself, besides the framework's own calls, and the early continue
    // has to call TearDown too.
    SetUp();
    std::string env_path = path("env.txt"), msg_path = path("msg.txt");
    std::string chosen = c.env ? env_path : msg_path;
    if (c.append) {
      // An older line in the file shows whether ">>" appends or the file is started anew.
      std::ofstream(chosen) << "old line\n";
    }
    std::string prefix = c.append ? ">>" : "";
    if (c.env) setenv("ORBA_LOGFILE", (c.env ? prefix + env_path : env_path).c_str(), 1);
    if (c.setup_message) {
      // The ">>" goes only on the path that should win, so with both set the message names msg.txt
      // without it.
      std::string message = "ORBA_LOGFILE=" + (c.env ? msg_path : prefix + msg_path);
      orba_log("%s", message.c_str());
    } else {
      orba_log("first entry\n");
    }
    orba_log("second entry\n");
    orba_log(nullptr);
    if (!c.expect_file) {
      EXPECT_NE(0, access(env_path.c_str(), F_OK));
      EXPECT_NE(0, access(msg_path.c_str(), F_OK));
      TearDown();
      continue;
    }
    std::string text = test_read_file(path(c.expect_file));
    std::string expect = c.append ? "old line\n" : "";
    // Opening writes two lines of its own before the first entry, after any old text in append
    // mode.
    expect += "[1:02:05.50] Logfile \"" + path(c.expect_file) + "\" opened\n";
    expect += "[1:02:05.50] ORBA 0.31\n";
    if (!c.setup_message) expect += "[1:02:05.50] first entry\n";
    expect += "[1:02:05.50] second entry\n";
    EXPECT_EQ(expect, text) << "env " << c.env << " msg " << c.setup_message << " append " << c.append;
    if (c.env && c.setup_message) {
      // The losing path must not even be created.
      EXPECT_NE(0, access(msg_path.c_str(), F_OK));
    }
    TearDown();
  }
}

TEST_F(LogTest, PrefixHoursAreNotWrapped) {
  setenv("ORBA_LOGFILE", path("log.txt").c_str(), 1);
  // 90000000 ms is exactly 25 hours, so the prefix must read 25 and not 1.
  g_fake_ms = 90000000;
  orba_log("late\n");
  orba_log(nullptr);
  // A closed log stays closed: the variable is still set, but this message must not open the file
  // again.
  orba_log("dropped after close\n");
  std::string text = test_read_file(path("log.txt"));
  EXPECT_NE(std::string::npos, text.find("[25:00:00.00] late\n"));
  EXPECT_EQ(std::string::npos, text.find("dropped"));
}

TEST_F(LogTest, ErrorIsLoggedAndRemembered) {
  setenv("ORBA_LOGFILE", path("log.txt").c_str(), 1);
  // The text returned before any error has been reported.
  EXPECT_STREQ("Unknown", orba_last_error());
  orba_error("no device");
  EXPECT_STREQ("no device", orba_last_error());
  orba_log(nullptr);
  // The log entry gets a prefix and a line end; the remembered text above has neither.
  EXPECT_NE(std::string::npos, test_read_file(path("log.txt")).find("] Error: no device\n"));
}

TEST_F(LogTest, LongEntryAndThreadsKeepLinesWhole) {
  setenv("ORBA_LOGFILE", path("log.txt").c_str(), 1);
  // Long enough to show entries cut by a fixed buffer; the last check looks for the full 10000
  // characters.
  std::string longline(10000, 'x');
  orba_log("%s\n", longline.c_str());
  auto writer = [](char c) {
    std::string line(200, c);
    for (int i = 0; i < 500; i++) orba_log("%s\n", line.c_str());
  };
  // Each thread writes lines of a single letter, so a line mixed from both would hold two
  // different ones.
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  orba_log(nullptr);
  std::istringstream in(test_read_file(path("log.txt")));
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    lines++;
    std::string body = line.substr(line.find("] ") + 2);
    if (body.size() == 200) {
      EXPECT_EQ(std::string(200, body[0]), body);
    }
  }
  // Two opening lines and the long entry, then 500 lines from each of the two threads.
  EXPECT_EQ(3 + 1000, lines);
  EXPECT_NE(std::string::npos, test_read_file(path("log.txt")).find(longline + "\n"));
}

// The first entry for a name counts, so dsnd is off. Text outside the brackets is skipped, and a
// value that cannot be read gives the caller's default and a log line. Numbers may start with a
// blank and end in other text, and those beyond the int range are cut to its ends.
TEST_F(LogTest, OptionsTable) {
  setenv("ORBA_LOGFILE", path("log.txt").c_str(), 1);
  setenv("ORBA_OPTIONS",
         "junk [dsnd:no][dsnd:yes] [threaded:maybe][waveout:off]"
         "[sound-rate:44100xyz][sound-channels:][sound-mixahead: -40]"
         "[dinput:on][big:99999999999][small:-99999999999]",
         1);
  EXPECT_EQ(0, orba_option_bool("dsnd", 1));
  // Asked with both defaults to show that "maybe" gives whatever the caller passed in.
  EXPECT_EQ(0, orba_option_bool("threaded", 0));
  EXPECT_EQ(1, orba_option_bool("threaded", 1));
  EXPECT_EQ(0, orba_option_bool("waveout", 1));
  EXPECT_EQ(1, orba_option_bool("dinput", 0));
  EXPECT_EQ(1, orba_option_bool("dinputsticksonly", 1));
  EXPECT_EQ(44100, orba_option_int("sound-rate", 22050));
  EXPECT_EQ(16, orba_option_int("sound-channels", 16));
  EXPECT_EQ(-40, orba_option_int("sound-mixahead", 125));
  EXPECT_EQ(2147483647, orba_option_int("big", 0));
  // Written as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(-2147483647 - 1, orba_option_int("small", 0));
  // The text is read once: a later change of the variable is not seen.
  setenv("ORBA_OPTIONS", "[dsnd:yes]", 1);
  EXPECT_EQ(0, orba_option_bool("dsnd", 1));
  orba_log(nullptr);
  std::string text = test_read_file(path("log.txt"));
  EXPECT_NE(std::string::npos, text.find("] unrecognized setting for threaded\n"));
  EXPECT_NE(std::string::npos, text.find("] unrecognized setting for sound-channels\n"));
}

TEST(ClockTest, TimeAndSleep) {
  int32_t sec = -1, usec = -1;
  EXPECT_EQ(1, orba_time_now(&sec, &usec));
  EXPECT_GE(usec, 0);
  EXPECT_LT(usec, 1000000);
  // The clock counts whole milliseconds, so the microseconds are a multiple of 1000.
  EXPECT_EQ(0, usec % 1000);

  int64_t start = orba_time_ms();
  // Zero and negative times return at once. The check below allows 1 ms because the clock may tick
  // over between its two readings.
  orba_sleep(0, 0);
  orba_sleep(-5, 0);
  orba_sleep(0, -1);
  EXPECT_LE(orba_time_ms() - start, 1);

  start = orba_time_ms();
  orba_sleep(0, 1500);
  EXPECT_GE(orba_time_ms() - start, 2);  // whole-ms clock: 1.5 ms rounds up
  start = orba_time_ms();
  orba_sleep(0, 20000);
  int64_t spent = orba_time_ms() - start;
  EXPECT_GE(spent, 20);
  // A wide upper bound, since a busy machine may wake the thread late.
  EXPECT_LT(spent, 200);
}

std::string g_box_caption, g_box_text;
int fake_box(const char* caption, const char* text) {
  // Copies the texts so that the test can compare them after the call has returned.
  g_box_caption = caption;
  g_box_text = text;
  return 1;
}

TEST(MessageBoxTest, FormatsAndCutsAt1023) {
  orba_message_box_set_hook(fake_box);
  std::string huge(3000, 'z');
  // The z's alone overrun the 1023 characters, so the blank and the 7 are cut off.
  EXPECT_EQ(1, orba_message_box("Problem", "%s %d", huge.c_str(), 7));
  EXPECT_EQ("Problem", g_box_caption);
  EXPECT_EQ(std::string(1023, 'z'), g_box_text);
  orba_message_box("Error", "Out of %s", "virtual memory");
  EXPECT_EQ("Out of virtual memory", g_box_text);
  // Takes the fake away again, so later calls in the same process do not end up in it.
  orba_message_box_set_hook(nullptr);
}

TEST(LockTest, ReentrantAndExclusive) {
  OrbaLock* lock = orba_lock_create();
  ASSERT_NE(nullptr, lock);
  // The lock counts: two takes by one thread need two releases before another thread gets in.
  EXPECT_EQ(1, orba_lock_take(lock));
  EXPECT_EQ(1, orba_lock_take(lock));  // same thread again
  int counter = 0;
  std::thread other([&] {
    orba_lock_take(lock);
    counter++;
    orba_lock_release(lock);
  });
  // Gives the other thread 20 ms to reach the lock. The counter must still be 0, as this thread
  // holds the lock twice.
  usleep(20000);
  EXPECT_EQ(0, counter);
  orba_lock_release(lock);
  orba_lock_release(lock);
  // The join comes before the final check and the destroy, so the other thread has finished with
  // both the counter and the lock.
  other.join();
  EXPECT_EQ(1, counter);
  orba_lock_destroy(lock);
}

}  // namespace
