/*
 * Checks the software mixer sample by sample, on buffers the fixture owns. A voice is made from
 * unsigned 8-bit data, started with play, and advanced one block at a time by orba_mix, which sums
 * the voices into the left and right buffers and then writes the clamped output. Starts, restarts
 * and level changes wait until the wave crosses the middle value 128, and for that reason many
 * tests expect a number of silent or old samples first. Positions and outputs are worked out by
 * hand from that wait and from the bytes read per sample.
 */
#include "platform/mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A mixer over its own buffers; voices made through it are freed at the end.
class MixerTest : public ::testing::Test {
 protected:
  // The mixer keeps state outside the OrbaMixer object, so it is reset before each test.
  void SetUp() override { orba_mixer_reset_for_test(); }
  void TearDown() override {
    // Frees whatever is still listed, so a test that frees voices itself must clear voices_ to
    // avoid a second free.
    for (OrbaVoice* v : voices_) orba_mixer_voice_free(v);
  }

  // Four bytes per sample are enough for the largest format, 16-bit stereo. m_ points into the
  // vectors, so it is filled in after they have their size, and again on every call. A mono mixer
  // gets no right buffer.
  void make(int rate, int block, bool stereo, bool bits16 = false, int limit = 16) {
    left_.assign(block, 0);
    right_.assign(block, 0);
    out_.assign((size_t)block * 4, 0);
    m_ = OrbaMixer{out_.data(), left_.data(), stereo ? right_.data() : nullptr,
                   limit,       stereo,       rate,
                   block,       bits16};
  }
  // A rate of 0 takes the data as it is, without converting it. A refused voice comes back as null
  // and is not listed for freeing.
  OrbaVoice* voice(const std::vector<uint8_t>& bytes, int rate = 0) {
    OrbaVoice* v = orba_mixer_voice_create(&m_, (int)bytes.size(), bytes.data(), rate);
    if (v) voices_.push_back(v);
    return v;
  }
  uint8_t out8(int i) const { return out_[i]; }
  // Reads the output as 16-bit samples. In stereo, left and right alternate, so sample i has its
  // left value at 2 * i and its right one at 2 * i + 1.
  int16_t out16(int i) const { return ((const int16_t*)out_.data())[i]; }

  OrbaMixer m_{};
  std::vector<int> left_, right_;
  std::vector<uint8_t> out_;
  std::vector<OrbaVoice*> voices_;
};

// A looping square wave: half high bytes, half low bytes.
std::vector<uint8_t> square(int period, int length, uint8_t high, uint8_t low) {
  std::vector<uint8_t> d(length);
  // The high half comes first, so with a period of 16 the first crossing is at byte 8.
  for (int k = 0; k < length; k++) d[k] = (k % period) < period / 2 ? high : low;
  return d;
}

// First byte below 128, then high: the first crossing comes after one sample.
std::vector<uint8_t> quick_crossing(int length, uint8_t high = 200) {
  std::vector<uint8_t> d(length, high);
  d[0] = 100;
  return d;
}

// The size of a value is the distance from 128 less one, times the level, over 32, with the
// fraction cut off. Byte 255 at level 31 gives 126 * 31 / 32 = 122 and byte 0 gives -(127 * 31 /
// 32) = -123, so the two ends differ by one. 127, 128 and 129 are silent at all 32 levels.
TEST(MixerTable, Values) {
  EXPECT_EQ(59, orba_mixer_table_value(15, 255));
  for (int level = 0; level < 32; level++) {
    EXPECT_EQ(0, orba_mixer_table_value(level, 128)) << level;
    EXPECT_EQ(0, orba_mixer_table_value(level, 129)) << level;
    EXPECT_EQ(0, orba_mixer_table_value(level, 127)) << level;
    EXPECT_EQ(-(127 * level / 32), orba_mixer_table_value(level, 0)) << level;
  }
  EXPECT_EQ(-59, orba_mixer_table_value(15, 1));
  EXPECT_EQ(122, orba_mixer_table_value(31, 255));
  EXPECT_EQ(0, orba_mixer_table_value(0, 255));
}

// Volume is held to 0..0x7FFF and pan to -0x8000..0x7FFF. Full volume gives 15 on both sides in
// the middle and 31 on one side at the ends. A mono mixer ignores pan and puts the full 31 on the
// left.
TEST_F(MixerTest, LevelsFromVolumeAndPan) {
  struct Case {
    bool stereo;
    int volume, pan, left, right;
  };
  const Case cases[] = {
      {true, 0x7FFF, 0, 15, 15},       {true, 0x7FFF, -0x8000, 31, 0},
      {true, 0x7FFF, 0x7FFF, 0, 31},   {true, 0, 0, 0, 0},
      {true, 99999, -99999, 31, 0},    {true, -5, 0, 0, 0},
      {false, 0x7FFF, 0x4000, 31, 0},  {false, 0x7FFF, 0x7FFF, 31, 0},
  };
  for (const Case& c : cases) {
    make(22050, 16, c.stereo);
    OrbaVoice* v = voice({128, 128});
    ASSERT_TRUE(v);
    // A new voice starts at level 15 even on a mono mixer, and setting pan or volume brings it to
    // 31. The mono tests below that expect 31 call set_pan(v, 0) for that reason.
    EXPECT_EQ(15, v->left.target_level);
    EXPECT_EQ(1, orba_mixer_voice_set_pan(v, c.pan));
    EXPECT_EQ(1, orba_mixer_voice_set_volume(v, c.volume));
    EXPECT_EQ(c.left, v->left.target_level) << c.volume << " " << c.pan;
    EXPECT_EQ(c.right, v->right.target_level) << c.volume << " " << c.pan;
  }
}

// Ten voices at level 10 on both sides and a limit of 16: the eight found
// first (the eight played last) sound, the other two only advance.
TEST_F(MixerTest, ChannelLimitLoudestFirst) {
  make(8000, 64, true);
  // Finds the lowest volume that gives level 10 on both sides, which is 20481: 0x7FFF * 20481 >>
  // 26 is 10, and with 20480 it is still 9.
  int volume = 0;
  while ((((uint32_t)0x7FFF * (uint32_t)volume) >> 26) < 10) volume++;
  for (int k = 0; k < 10; k++) {
    // The two voices played first are the louder waves. If the limit let one of them through, the
    // sums below would not be eight times the quieter wave.
    uint8_t amplitude = k < 2 ? 100 : 50;
    OrbaVoice* v = voice(square(16, 512, 128 + amplitude, 128 - amplitude));
    orba_mixer_voice_set_loop(v, 1);
    orba_mixer_voice_set_volume(v, volume);
    ASSERT_EQ(10, v->left.target_level);
    ASSERT_EQ(10, v->right.target_level);
    orba_mixer_voice_play(v);
  }
  orba_mix(&m_);  // every voice restarts at its first crossing
  // Eight samples pass before the crossing and 56 are then read from byte 0, so the second block
  // sounds from its first sample on.
  int64_t position = voices_[0]->left.position;
  orba_mix(&m_);
  std::vector<uint8_t> wave = square(16, 512, 178, 78);
  for (int i = 0; i < 64; i++) {
    // Each sounding voice uses one channel per side, so 16 channels carry 8 voices.
    int expect = 8 * orba_mixer_table_value(10, wave[(position + i) % 512]);
    ASSERT_EQ(expect, left_[i]) << i;
    ASSERT_EQ(expect, right_[i]) << i;
  }
  for (OrbaVoice* v : voices_) {
    // The two voices over the limit must move on by 64 bytes as well, so that they are in step if
    // they get a channel later.
    EXPECT_EQ(position + 64, orba_mixer_voice_position(v));
    EXPECT_EQ(v->left.position, v->right.position);
  }
}

// Lowering the volume mid half-wave keeps the old level up to the next
// crossing; a restart mid-wave does the same and then starts from byte 0.
TEST_F(MixerTest, LevelChangesAndRestartsWaitForCrossing) {
  make(8000, 60, false);
  std::vector<uint8_t> wave = square(16, 64, 228, 28);
  OrbaVoice* v = voice(wave);
  orba_mixer_voice_set_pan(v, 0);
  orba_mixer_voice_set_loop(v, 1);
  orba_mixer_voice_play(v);
  orba_mix(&m_);
  for (int i = 0; i < 8; i++) ASSERT_EQ(0, left_[i]) << "silent until the first crossing";
  // The wave falls at byte 8, and only then does the voice start, from byte 0.
  for (int i = 8; i < 60; i++) ASSERT_EQ(orba_mixer_table_value(31, wave[i - 8]), left_[i]);
  ASSERT_EQ(52, orba_mixer_voice_position(v));  // 4 bytes into a high half-wave

  orba_mixer_voice_set_volume(v, 0x3FFF);  // level 15
  ASSERT_EQ(15, v->left.target_level);
  orba_mix(&m_);
  for (int i = 0; i < 60; i++) {
    // The block starts at byte 52, and the high half-wave from 48 to 55 has four bytes left. They
    // keep level 31, and the new level 15 begins at the crossing.
    int level = i < 4 ? 31 : 15;
    ASSERT_EQ(orba_mixer_table_value(level, wave[(52 + i) % 64]), left_[i]) << i;
  }
  int64_t at = orba_mixer_voice_position(v);  // 112 mod 64 = 48: high half-wave
  ASSERT_EQ(48, at);
  orba_mixer_voice_set_volume(v, 0x7FFF);
  orba_mixer_voice_play(v);
  EXPECT_EQ(0, orba_mixer_voice_position(v)) << "restart pending";
  orba_mix(&m_);
  for (int i = 0; i < 60; i++) {
    // The old sound plays bytes 48 to 55 at its old level 15 up to the crossing. Then the restart
    // and the new level 31 take effect together, from byte 0.
    int expect = i < 8 ? orba_mixer_table_value(15, wave[48 + i])
                       : orba_mixer_table_value(31, wave[(i - 8) % 64]);
    ASSERT_EQ(expect, left_[i]) << i;
  }
}

// Sample 0 is the wait for the crossing, so byte n of the data is heard at sample n + 1 and the 20
// bytes end with sample 20. A loop goes straight on with byte 0 at sample 21; a one-shot voice
// leaves the mixer's list and the rest of the block is silence, which is 128 in 8-bit output.
TEST_F(MixerTest, LoopingAndNonLoopingEnds) {
  for (int loop = 0; loop < 2; loop++) {
    make(8000, 64, true);
    std::vector<uint8_t> d = quick_crossing(20, 255);
    d[10] = 100;
    OrbaVoice* v = voice(d);
    orba_mixer_voice_set_loop(v, loop);
    orba_mixer_voice_play(v);
    orba_mix(&m_);
    EXPECT_EQ(128, out8(0));
    for (int i = 1; i <= 20; i++) ASSERT_EQ(128 + orba_mixer_table_value(15, d[i - 1]), out8(2 * i)) << i;
    if (loop) {
      EXPECT_TRUE(v->linked);
      // 63 samples were read after the wait, which is three full rounds of 20 and 3 bytes more.
      EXPECT_EQ(63 % 20, orba_mixer_voice_position(v));
      EXPECT_EQ(out8(2 * 1), out8(2 * 21));
      EXPECT_EQ(out8(2 * 2 + 1), out8(2 * 22 + 1));
    } else {
      EXPECT_FALSE(v->linked);
      EXPECT_EQ(0, orba_mixer_voice_position(v));
      for (int i = 21; i < 64; i++) ASSERT_EQ(128, out8(2 * i)) << i;
      orba_mix(&m_);
      for (int i = 0; i < 128; i++) ASSERT_EQ(128, out8(i)) << i;
      orba_mixer_voice_play(v);  // an ended voice plays again
      orba_mix(&m_);
      // Sample 2 holds byte 1, which is 255: 128 + 59 = 187.
      EXPECT_EQ(187, out8(2 * 2));
    }
    // Freed here because the next round sets the mixer up again; the list is cleared so that
    // TearDown does not free the voice twice.
    orba_mixer_voice_free(v);
    voices_.clear();
  }
}

// Restarting a one-shot voice just before its end must not lose the restart.
TEST_F(MixerTest, RestartNearTheEndStillPlays) {
  make(8000, 16, false);
  // Constant data has no crossing, so a start or restart waits until all 40 bytes have gone by.
  // After three blocks of 16 the voice is heard but only about 8 bytes in, and the two blocks
  // after the restart take it to the end of its data. There the waiting restart must keep the
  // voice linked, where a one-shot would otherwise be dropped.
  std::vector<uint8_t> d(40, 255);
  OrbaVoice* v = voice(d);
  orba_mixer_voice_play(v);
  orba_mix(&m_);  // constant data: the wait lasts to the data end
  orba_mix(&m_);
  orba_mix(&m_);
  ASSERT_TRUE(v->linked);
  orba_mixer_voice_play(v);
  orba_mix(&m_);
  orba_mix(&m_);
  EXPECT_TRUE(v->linked);
  EXPECT_EQ(128 + orba_mixer_table_value(15, 255), out8(15));
}

// The data is converted when the voice is made, not during mixing. From 11025 to 22050 each byte
// is doubled, so 22050 bytes become 44100 and the voice's rate is then the mixer's own.
TEST_F(MixerTest, ResamplesOnceToTheOutputRate) {
  make(22050, 16, true);
  std::vector<uint8_t> src(22050);
  // Neighbouring bytes differ, so a shifted or skipped byte would show.
  for (size_t k = 0; k < src.size(); k++) src[k] = (uint8_t)(k * 7);
  OrbaVoice* v = voice(src, 11025);
  ASSERT_TRUE(v);
  ASSERT_EQ(44100, v->data->length);
  for (int k = 0; k < 22050; k++) {
    ASSERT_EQ(src[k], v->data->bytes[2 * k]);
    ASSERT_EQ(src[k], v->data->bytes[2 * k + 1]);
  }
  EXPECT_EQ(22050, v->rate);
  OrbaVoice* same = voice(src, 0);
  ASSERT_TRUE(same);
  EXPECT_EQ(22050, same->data->length);
}

TEST_F(MixerTest, RefusesEmptyData) {
  make(8000, 16, true);
  uint8_t one = 200;
  EXPECT_EQ(nullptr, orba_mixer_voice_create(&m_, 0, &one, 0));
  EXPECT_EQ(nullptr, orba_mixer_voice_create(&m_, 1, nullptr, 0));
  // At the output rate of 8000 this byte would shrink to 8000 / 44100 of a byte, which leaves
  // nothing to play.
  EXPECT_EQ(nullptr, orba_mixer_voice_create(&m_, 1, &one, 44100));  // < 1 byte
  EXPECT_EQ(nullptr, orba_mixer_voice_create(&m_, -3, &one, 0));
}

// The clone takes over the settings and points to the same data, whose reference count goes up to
// 2. A write through one voice is therefore heard in the other as well. The playing state is not
// copied: the original is linked when it is cloned, the clone is not.
TEST_F(MixerTest, CloneSharesDataAndStartsStopped) {
  make(8000, 16, true);
  OrbaVoice* v = voice({1, 2, 3, 4});
  orba_mixer_voice_set_volume(v, 1000);
  orba_mixer_voice_set_pan(v, -300);
  orba_mixer_voice_set_loop(v, 1);
  orba_mixer_voice_set_rate(v, 12345);
  orba_mixer_voice_play(v);
  OrbaVoice* c = orba_mixer_voice_clone(v);
  ASSERT_TRUE(c);
  // The clone needs its own free, like any other voice.
  voices_.push_back(c);
  EXPECT_EQ(v->data, c->data);
  EXPECT_EQ(2, v->data->refs);
  EXPECT_FALSE(c->linked);
  EXPECT_EQ(v->volume, c->volume);
  EXPECT_EQ(v->pan, c->pan);
  EXPECT_EQ(v->rate, c->rate);
  EXPECT_TRUE(c->loop);
  EXPECT_EQ(v->left.target_level, c->left.target_level);
  // A rate of zero or less would stall or run backwards: it becomes 1.
  orba_mixer_voice_set_rate(c, 0);
  EXPECT_EQ(1, c->rate);
  orba_mixer_voice_set_rate(c, -300);
  EXPECT_EQ(1, c->rate);
  orba_mixer_voice_play(c);
  orba_mix(&m_);
  EXPECT_GE(orba_mixer_voice_position(c), 0);
}

// The write treats the data as a ring, with any offset sign.
TEST_F(MixerTest, RingWrites) {
  struct Case {
    int n, offset;
  };
  const Case cases[] = {{10, 24}, {10, -4}, {10, -36}, {40, 0}, {40, 5},
                        {32, 3},  {1, 31},  {5, 0},    {70, -1}};
  make(8000, 16, true);
  for (const Case& c : cases) {
    OrbaVoice* v = voice(std::vector<uint8_t>(32, 128));
    std::vector<uint8_t> bytes(c.n), expect(32, 128);
    for (int k = 0; k < c.n; k++) bytes[k] = (uint8_t)(k + 1);
    // In C++ the remainder of a negative number is negative, so 32 is added before the second one:
    // -4 becomes 28. When more than 32 bytes are written, later ones replace earlier ones: with 40
    // at offset 0, places 0 to 7 end up holding 33 to 40.
    for (int k = 0; k < c.n; k++) expect[((c.offset + k) % 32 + 32) % 32] = bytes[k];
    EXPECT_EQ(1, orba_mixer_voice_write(v, c.n, bytes.data(), c.offset));
    EXPECT_EQ(expect, std::vector<uint8_t>(v->data->bytes, v->data->bytes + 32))
        << c.n << " at " << c.offset;
  }
  OrbaVoice* v = voice(std::vector<uint8_t>(32, 128));
  std::vector<uint8_t> ten(10, 9);
  // Checked with fixed places instead of the formula above: ten bytes from 24 fill 24 to 31 and
  // then 0 and 1, and the neighbours 2 and 23 stay as they were.
  orba_mixer_voice_write(v, 10, ten.data(), 24);
  EXPECT_EQ(9, v->data->bytes[31]);
  EXPECT_EQ(9, v->data->bytes[1]);
  EXPECT_EQ(128, v->data->bytes[2]);
  EXPECT_EQ(128, v->data->bytes[23]);
}

// Steps of 2 and 1.5 bytes per output sample, heard and silent.
TEST_F(MixerTest, ExactPositions) {
  struct Case {
    int rate, volume;
    int after_one, after_two;
  };
  // One sample waits for the crossing, then 63 from byte 0, then 64 more;
  // a silent voice drops its fraction at the end of each block.
  const Case cases[] = {{16000, 0x7FFF, 126, 254},
                        {12000, 0x7FFF, 94, 190},
                        {16000, 0, 126, 254},
                        {12000, 0, 94, 190},
                        {8000, 0x7FFF, 63, 127},
                        {10000, 0x7FFF, 78, 158}};
  for (const Case& c : cases) {
    make(8000, 64, true);
    OrbaVoice* v = voice(quick_crossing(1000));
    orba_mixer_voice_set_rate(v, c.rate);
    orba_mixer_voice_set_volume(v, c.volume);
    orba_mixer_voice_play(v);
    orba_mix(&m_);
    EXPECT_EQ(c.after_one, orba_mixer_voice_position(v)) << c.rate << " " << c.volume;
    orba_mix(&m_);
    EXPECT_EQ(c.after_two, orba_mixer_voice_position(v)) << c.rate << " " << c.volume;
    orba_mixer_voice_free(v);
    voices_.clear();
  }
  make(8000, 8, false);
  std::vector<uint8_t> ramp(100);
  // Byte 0 is low and the rest are high, so the crossing comes after one sample; the rise lets a
  // wrongly read byte show in the output.
  for (int k = 0; k < 100; k++) ramp[k] = (uint8_t)(k < 1 ? 0 : 129 + k);
  OrbaVoice* v = voice(ramp);
  orba_mixer_voice_set_pan(v, 0);
  orba_mixer_voice_set_rate(v, 12000);
  orba_mixer_voice_play(v);
  orba_mix(&m_);
  // After the one waiting sample: bytes 0, 1, 3, 4, 6, 7, 9.
  const int read[] = {0, 1, 3, 4, 6, 7, 9};
  for (int i = 1; i < 8; i++)
    EXPECT_EQ(orba_mixer_table_value(31, ramp[read[i - 1]]) + 128, out8(i)) << i;
}

TEST_F(MixerTest, OutputFormatsClamp) {
  for (int bits16 = 0; bits16 < 2; bits16++) {
    for (uint8_t byte : {255, 0}) {
      make(8000, 32, false, bits16);
      // Three voices at level 31 give 3 * 122 = 366 or 3 * -123 = -369, well past what a sample
      // can hold.
      for (int k = 0; k < 3; k++) {
        std::vector<uint8_t> d(64, byte);
        d[0] = byte == 255 ? 0 : 255;  // crossing right after the first sample
        OrbaVoice* v = voice(d);
        orba_mixer_voice_set_pan(v, 0);
        orba_mixer_voice_set_loop(v, 1);
        orba_mixer_voice_play(v);
      }
      orba_mix(&m_);
      int sum = 3 * orba_mixer_table_value(31, byte);
      // The sum buffer keeps the full value; only the written output is clamped.
      ASSERT_EQ(sum, left_[5]);
      // 16-bit samples end at 127 * 256 on both sides, while 8-bit ones use the whole range from 0
      // to 255.
      if (bits16)
        EXPECT_EQ(byte == 255 ? 127 * 256 : -127 * 256, out16(5));
      else
        EXPECT_EQ(byte == 255 ? 255 : 0, out8(5));
      // The voices loop, so they must go before the next round or they would be mixed into it too.
      for (OrbaVoice* v : voices_) orba_mixer_voice_free(v);
      voices_.clear();
    }
  }
  make(8000, 4, true, true);
  orba_mix(&m_);
  // With no voice playing, 16-bit silence is 0, not the 128 of the 8-bit format.
  for (int i = 0; i < 8; i++) EXPECT_EQ(0, out16(i));
}

}  // namespace
