/*
 * Drives the audio layer through its public calls, with SDL's dummy and disk drivers in place of
 * real sound hardware. Much of the behaviour shows up only in the log, so the fixture gives each
 * case a fresh log file and the tests search its lines. Options and environment have to be set
 * before audio is opened, and one driver at most is current, so it must be closed before another
 * open can succeed. The playback and stall cases run in real time, so their limits are ranges
 * rather than exact values.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio_driver.h"
#include "platform/log.h"
#include "support/files.h"

namespace {

// Each case gets its own log file and options; audio is closed afterwards.
class AudioTest : public ::testing::Test {
 protected:
  // The environment is set before the two resets, so that what is read after them is this case's
  // log path and an empty set of options.
  void SetUp() override {
    dir_ = test_temp_folder("audio");
    log_ = dir_ + "/log.txt";
    setenv("ORBA_LOGFILE", log_.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("ORBA_OPTIONS");
    orba_log_reset_for_test();
    orba_options_reset_for_test();
  }
  void TearDown() override {
    // A test that closed its audio has no current driver left, so nothing is closed twice even
    // though audio_ still holds the old handle.
    if (orba_audio_current_driver()) orba_audio_close(audio_);
    orba_log(nullptr);
    orba_log_reset_for_test();
    orba_options_reset_for_test();
    unsetenv("ORBA_LOGFILE");
    unsetenv("ORBA_OPTIONS");
    unsetenv("SDL_DISKAUDIOFILE");
    // Some cases choose another SDL driver, so the dummy one is put back for whatever runs next.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    test_remove_folder(dir_);
  }
  // Replaces the whole option text rather than adding to it. It has to come before the open it is
  // meant for.
  void options(const char* text) {
    setenv("ORBA_OPTIONS", text, 1);
    orba_options_reset_for_test();
  }
  std::vector<std::string> lines() { return test_log_lines(log_); }
  // Matches a whole line, where find() matches only its start. Both fetch the lines anew on each
  // call, so they see what the audio thread has logged meanwhile.
  bool logged(const std::string& line) {
    for (const std::string& l : lines())
      if (l == line) return true;
    return false;
  }
  // Index of the first line starting with text at or after from, or -1.
  int find(const std::string& text, int from = 0) {
    std::vector<std::string> all = lines();
    for (int i = from; i < (int)all.size(); i++)
      if (all[i].compare(0, text.size(), text) == 0) return i;
    return -1;
  }

  std::string dir_, log_;
  OrbaAudio* audio_ = nullptr;
};

// Close waits at most one short wait of the audio thread (15 ms) and the
// device's own close; the limit leaves room for a busy test machine while
// staying far below the one-second stall timeout that a missed stop flag
// would cost.
const int64_t CLOSE_LIMIT_MS = 400;

TEST_F(AudioTest, WaveoutOpenAndCloseSequence) {
  options("[dsnd:no]");
  audio_ = orba_audio_open(nullptr);
  ASSERT_TRUE(audio_);
  EXPECT_EQ(&g_orba_waveout_driver, orba_audio_current_driver());
  // A refused open must leave the running driver as it is, which the next line checks.
  EXPECT_EQ(nullptr, orba_audio_open(nullptr)) << "a driver is already current";
  EXPECT_EQ(&g_orba_waveout_driver, orba_audio_current_driver());
  EXPECT_EQ(1, orba_audio_update(audio_));
  EXPECT_EQ(nullptr, orba_audio_read_mix(audio_));
  // Lets the audio thread run before the close, which is then timed against a thread at work.
  orba_sleep(0, 30000);
  int64_t start = orba_time_ms();
  EXPECT_EQ(1, orba_audio_close(audio_));
  EXPECT_LT(orba_time_ms() - start, CLOSE_LIMIT_MS);
  EXPECT_EQ(0, orba_audio_close(audio_));
  int at = 0;
  for (const char* text :
       {"Opening waveOut audio...", "Found a ", "Waveout rate: 22050", "Waveout channels: 16",
        "Waveout mixahead: 125", "Audio opened!", "Closing audio", "Audio thread end"}) {
    // Each search starts one line past the last hit, so the texts must appear in this order and
    // not merely be present. The thread's begin line is checked apart, only against its end line.
    int next = find(text, at);
    ASSERT_GE(next, 0) << text;
    at = next + 1;
  }
  int begin = find("Audio thread begin");
  EXPECT_GE(begin, 0);
  EXPECT_LT(begin, find("Audio thread end"));
}

// The mix-ahead is held between 15 and 500, so 1000 becomes 500 while 0 and -40 become 15. A rate
// that isn't accepted falls back to 22050.
TEST_F(AudioTest, WaveoutSettings) {
  struct Case {
    const char* options;
    const char* lines[3];
  };
  const Case cases[] = {
      {"[dsnd:no][sound-mixahead:1000]", {"Waveout mixahead: 500"}},
      {"[dsnd:no][sound-mixahead:0]", {"Waveout mixahead: 15"}},
      {"[dsnd:no][sound-mixahead:-40]", {"Waveout mixahead: 15"}},
      {"[dsnd:no][sound-rate:5000]",
       {"unrecognized setting for sound-rate", "Waveout rate: 22050"}},
      {"[dsnd:no][sound-rate:900000]", {"Waveout rate: 22050"}},
      {"[dsnd:no][sound-rate:44100][sound-channels:8]",
       {"Waveout rate: 44100", "Waveout channels: 8"}},
  };
  for (const Case& c : cases) {
    options(c.options);
    audio_ = orba_audio_open(nullptr);
    ASSERT_TRUE(audio_) << c.options;
    EXPECT_EQ(1, orba_audio_close(audio_));
    for (const char* line : c.lines) {
      // Cases with fewer than three expected lines leave the remaining pointers null.
      if (!line) continue;
      EXPECT_TRUE(logged(line)) << c.options << ": " << line;
    }
    // Starts a new log for each case; otherwise "Waveout rate: 22050" from an earlier round could
    // satisfy a later one. The closing SetUp pairs with the TearDown that the framework itself
    // runs at the end.
    TearDown();
    SetUp();
  }
}

TEST_F(AudioTest, OpenOrder) {
  audio_ = orba_audio_open(nullptr);
  ASSERT_TRUE(audio_);
  EXPECT_EQ(&g_orba_dsound_driver, orba_audio_current_driver());
  // The waveOut-style driver isn't tried once the DirectSound-style one has opened.
  EXPECT_EQ(-1, find("Opening waveOut audio..."));
  EXPECT_EQ(1, orba_audio_close(audio_));

  // With both drivers switched off there is nothing left to open, and no driver becomes current.
  options("[dsnd:no][waveout:no]");
  EXPECT_EQ(nullptr, orba_audio_open(nullptr));
  EXPECT_EQ(nullptr, orba_audio_current_driver());

  // No sound device at all: the DirectSound-style driver fails quietly, the
  // waveOut-style driver tells why, and the game runs silent.
  options("[dsnd:yes]");
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(nullptr, orba_audio_open(nullptr));
  EXPECT_TRUE(logged("No audio device"));
  EXPECT_EQ(nullptr, orba_audio_current_driver());
}

// Nothing has been opened and each handle is null, so the calls must return 0 or null, and the
// free must simply return.
TEST_F(AudioTest, CallsWithoutAudioDoNothing) {
  uint8_t byte = 200;
  EXPECT_EQ(0, orba_audio_close(nullptr));
  EXPECT_EQ(0, orba_audio_update(nullptr));
  EXPECT_EQ(nullptr, orba_audio_read_mix(nullptr));
  EXPECT_EQ(nullptr, orba_voice_create(nullptr, 1, &byte, 0));
  OrbaVoice* none = nullptr;
  EXPECT_EQ(nullptr, orba_voice_clone(none));
  orba_voice_free(none);
  EXPECT_EQ(0, orba_voice_play(none));
  EXPECT_EQ(0, orba_voice_stop(none));
  EXPECT_EQ(0, orba_voice_set_rate(none, 1000));
  EXPECT_EQ(0, orba_voice_set_volume(none, 1000));
  EXPECT_EQ(0, orba_voice_set_pan(none, 1000));
  EXPECT_EQ(0, orba_voice_set_loop(none, 1));
  EXPECT_EQ(0, orba_voice_position(none));
  EXPECT_EQ(0, orba_voice_write(none, 1, &byte, 0));
}

// The thread keeps the mix-ahead queued, never more.
TEST_F(AudioTest, WaveoutQueueStaysWithinMixahead) {
  options("[dsnd:no]");
  audio_ = orba_audio_open(nullptr);
  ASSERT_TRUE(audio_);
  int most = 0;
  // Samples the queue 150 times, 2 ms apart. The upper bound catches a thread that queues too
  // much, the lower one a thread that never fills the queue.
  for (int k = 0; k < 150; k++) {
    int queued = orba_waveout_queued_fragments_for_test();
    if (queued > most) most = queued;
    orba_sleep(0, 2000);
  }
  EXPECT_LE(most, 8 + 1);
  EXPECT_GE(most, 7);
}

// A device that takes nothing is cleared after about a second, and close
// still returns at once.
TEST_F(AudioTest, WaveoutTimeoutOnStalledDevice) {
  options("[dsnd:no][sound-mixahead:60]");
  audio_ = orba_audio_open(nullptr);
  ASSERT_TRUE(audio_);
  orba_waveout_pause_for_test(1);
  int64_t start = orba_time_ms();
  // Stops at the log line or after 1800 ms, so a timeout that never comes fails the test instead
  // of hanging it.
  while (find("Audio thread: Timeout on fragment ") < 0 && orba_time_ms() - start < 1800)
    orba_sleep(0, 20000);
  int64_t waited = orba_time_ms() - start;
  EXPECT_GE(find("Audio thread: Timeout on fragment "), 0);
  // The lower limit rejects a timeout that fires too early on a device that is merely slow.
  EXPECT_GE(waited, 900);
  start = orba_time_ms();
  EXPECT_EQ(1, orba_audio_close(audio_));
  EXPECT_LT(orba_time_ms() - start, CLOSE_LIMIT_MS);
}

// A failing device is told once, then only counted.
TEST_F(AudioTest, WaveoutWriteErrorsAreToldOnce) {
  options("[dsnd:no]");
  audio_ = orba_audio_open(nullptr);
  ASSERT_TRUE(audio_);
  orba_waveout_fail_writes_for_test(1);
  orba_sleep(0, 200000);
  orba_waveout_fail_writes_for_test(0);
  EXPECT_EQ(1, orba_audio_close(audio_));
  int told = 0;
  for (const std::string& line : lines()) told += line == "Audio thread: Write error";
  EXPECT_EQ(1, told);
  // The first line with this prefix is the error message and the next one carries the count, which
  // atoi reads after the prefix. The begin and end lines have no colon and so don't match.
  int at = find("Audio thread: ");
  ASSERT_GE(at, 0);
  int counted = find("Audio thread: ", at + 1);
  ASSERT_GE(counted, 0);
  int errors = atoi(lines()[counted].c_str() + strlen("Audio thread: "));
  EXPECT_GT(errors, 3);
  // 40 errors in 200 ms would be one every 5 ms, so a thread that retries without waiting goes
  // over the limit.
  EXPECT_LT(errors, 40) << "a fragment's wait between failed writes";
}

// Byte 255 at full volume and centre pan is level 15 on both sides: 128 + 59.
TEST_F(AudioTest, WaveoutWritesMixToTheDevice) {
  std::string wav = dir_ + "/out.raw";
  // SDL's disk driver writes the played bytes to the named file. Both variables must be set before
  // the open.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", wav.c_str(), 1);
  options("[dsnd:no]");
  audio_ = orba_audio_open(nullptr);
  ASSERT_TRUE(audio_);
  std::vector<uint8_t> loud(2205, 255);
  OrbaVoice* v = orba_voice_create(audio_, (int)loud.size(), loud.data(), 0);
  ASSERT_TRUE(v);
  EXPECT_EQ(1, orba_voice_set_loop(v, 1));
  EXPECT_EQ(1, orba_voice_play(v));
  orba_sleep(0, 250000);
  orba_voice_free(v);
  EXPECT_EQ(1, orba_audio_close(audio_));
  // Read only after the close, when the device has finished with the file.
  std::string raw = test_read_file(wav);
  ASSERT_EQ(0u, raw.size() % 2);
  size_t sounding = 0;
  for (size_t i = 0; i < raw.size(); i += 2) {
    uint8_t l = (uint8_t)raw[i], r = (uint8_t)raw[i + 1];
    // Silence before the voice starts and after it is freed is skipped. The count of sounding
    // frames then keeps an entirely silent file from passing.
    if (l == 128 && r == 128) continue;
    ASSERT_EQ(187, l) << i;
    ASSERT_EQ(187, r) << i;
    sounding++;
  }
  EXPECT_GT(sounding, 1000u);
}

TEST_F(AudioTest, ReadbackBlocks) {
  audio_ = orba_audio_open_readback(nullptr, 88320, 690);
  ASSERT_TRUE(audio_);
  EXPECT_EQ(&g_orba_readback_driver, orba_audio_current_driver());
  // While the readback driver is current, both kinds of open are refused.
  EXPECT_EQ(nullptr, orba_audio_open_readback(nullptr, 88320, 690));
  EXPECT_EQ(nullptr, orba_audio_open(nullptr));
  const uint8_t* block = orba_audio_read_mix(audio_);
  ASSERT_TRUE(block);
  // 690 stereo frames are 1380 bytes, and with no voice playing each one is the unsigned 8-bit
  // middle value.
  for (int i = 0; i < 1380; i++) ASSERT_EQ(128, block[i]) << i;

  std::vector<uint8_t> wave(4000);
  // A square wave of 20 bytes at 200 and 20 at 60, which never rests at 128, so nearly all left
  // samples should move.
  for (size_t k = 0; k < wave.size(); k++) wave[k] = (k / 20) % 2 ? 60 : 200;
  OrbaVoice* v = orba_voice_create(audio_, (int)wave.size(), wave.data(), 0);
  ASSERT_TRUE(v);
  orba_voice_set_loop(v, 1);
  orba_voice_set_pan(v, -0x8000);
  orba_voice_play(v);
  int left_moved = 0;
  for (int b = 0; b < 3; b++) {
    block = orba_audio_read_mix(audio_);
    for (int i = 0; i < 690; i++) {
      ASSERT_EQ(128, block[2 * i + 1]) << "right, frame " << i;
      left_moved += block[2 * i] != 128;
    }
  }
  // Three blocks hold 2070 frames; 1500 leaves room for some that stay at 128.
  EXPECT_GT(left_moved, 1500);
  EXPECT_GT(orba_voice_position(v), 0);
  orba_voice_free(v);
  EXPECT_TRUE(logged("Opening readback audio..."));
  EXPECT_TRUE(logged("Audio opened!"));
  EXPECT_EQ(1, orba_audio_close(audio_));
  EXPECT_EQ(nullptr, orba_audio_read_mix(audio_));
  // Audio is closed by now, so this open is refused for its block of 0 frames and not because a
  // driver is current.
  EXPECT_EQ(nullptr, orba_audio_open_readback(nullptr, 88320, 0));
}

// The DirectSound-style device plays voices on its own.
TEST_F(AudioTest, DsoundDeviceAdvancesVoices) {
  audio_ = orba_audio_open(nullptr);
  ASSERT_TRUE(audio_);
  ASSERT_EQ(&g_orba_dsound_driver, orba_audio_current_driver());
  // 44100 bytes last two seconds at the default 22050 Hz. The voice doesn't loop, and an ended one
  // goes back to position 0, so it must outlast the one-second wait below.
  std::vector<uint8_t> wave(44100, 200);
  OrbaVoice* v = orba_voice_create(audio_, (int)wave.size(), wave.data(), 0);
  ASSERT_TRUE(v);
  OrbaVoice* c = orba_voice_clone(v);
  ASSERT_TRUE(c);
  EXPECT_EQ(1, orba_voice_play(v));
  int64_t start = orba_time_ms();
  while (orba_voice_position(v) == 0 && orba_time_ms() - start < 1000) orba_sleep(0, 5000);
  EXPECT_GT(orba_voice_position(v), 0);
  // The clone has its own cursor, which playing the source doesn't move.
  EXPECT_EQ(0, orba_voice_position(c));
  orba_voice_free(c);
  orba_voice_free(v);
}

}  // namespace
