// The DirectSound-style voice mixer without a device: levels, cursors,
// loops, gains and writes, mixed by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_driver.h"

namespace {

// The tests call through the driver's own function table, and none of them goes through
// orba_audio_open.
const OrbaAudioDriver& ds = g_orba_dsound_driver;

// Levels are hundredths of a decibel: 0x4000 gives 2000 * log10(16384 / 32767) = -602, and 32
// gives -6020.6 with the fraction cut off, not rounded. Inputs outside 0 to 0x7FFF are held at the
// ends, and the loop checks that a larger input never gives a lower level.
TEST(DsLevel, TableAndApply) {
  EXPECT_EQ(0, orba_ds_level(0x7FFF));
  EXPECT_EQ(-602, orba_ds_level(0x4000));
  EXPECT_EQ(-10000, orba_ds_level(0));
  EXPECT_EQ(-6020, orba_ds_level(32));
  EXPECT_EQ(-10000, orba_ds_level(-1));
  EXPECT_EQ(0, orba_ds_level(0x8000));
  int last = -10000;
  for (int a = 0; a <= 0x7FFF; a++) {
    int level = orba_ds_level(a);
    ASSERT_GE(level, last) << a;
    last = level;
  }
  struct Case {
    int volume, pan, ds_volume, ds_pan;
  };
  // Centre pan takes 603 off full volume, about half the amplitude, while a hard pan leaves the
  // volume at 0 and moves the pan to its end.
  const Case cases[] = {{0x7FFF, 0, -603, 0},
                        {0x7FFF, -0x7FFF, 0, -10000},
                        {0x7FFF, 0x7FFF, 0, 10000},
                        {0, 0, -10000, 0},
                        {0, -0x7FFF, -10000, -10000}};
  for (const Case& c : cases) {
    // No case expects 1, so an output left unwritten fails.
    int v = 1, p = 1;
    orba_ds_apply_values(c.volume, c.pan, &v, &p);
    EXPECT_EQ(c.ds_volume, v) << c.volume << " " << c.pan;
    EXPECT_EQ(c.ds_pan, p) << c.volume << " " << c.pan;
  }
}

class DsStandIn : public ::testing::Test {
 protected:
  void SetUp() override { audio_ = orba_ds_open_stand_in(44100); }
  // Voices go before the device that made them, in order of creation, so a source is freed ahead
  // of its clone.
  void TearDown() override {
    for (OrbaVoice* v : voices_) ds.voice_free(v);
    ds.close(audio_);
  }
  // Records the voice for TearDown. ManyVoicesSumExactly also relies on the order of voices_,
  // pairing it with its models by index.
  OrbaVoice* voice(const std::vector<uint8_t>& bytes, int rate = 0) {
    OrbaVoice* v = ds.voice_create(audio_, (int)bytes.size(), bytes.data(), rate);
    if (v) voices_.push_back(v);
    return v;
  }
  // Mixes n frames; returns the interleaved output.
  std::vector<int16_t> mix(int n) {
    std::vector<int16_t> out(2 * (size_t)n);
    orba_ds_mix(audio_, out.data(), n);
    return out;
  }
  OrbaAudio* audio_ = nullptr;
  std::vector<OrbaVoice*> voices_;
};

// Output runs at 44100 frames a second, so 1000 frames move the cursor 500 bytes at 22050 Hz and
// 750 at 33075 Hz, which gives 500, 1250 and 1750 in turn.
TEST_F(DsStandIn, CursorFollowsFrequency) {
  OrbaVoice* v = voice(std::vector<uint8_t>(100000, 128));
  ds.voice_set_loop(v, 1);
  ds.voice_play(v);
  mix(1000);
  EXPECT_EQ(500, ds.voice_position(v)) << "rate 0 plays at 22050 Hz";
  EXPECT_EQ(1, ds.voice_set_rate(v, 33075));
  mix(1000);
  EXPECT_EQ(1250, ds.voice_position(v));
  EXPECT_EQ(1, ds.voice_set_rate(v, 0));
  mix(1000);
  EXPECT_EQ(1750, ds.voice_position(v)) << "0 restores the made rate";

  // Frequencies beyond the buffer's range are held at its ends.
  OrbaVoice* high = voice(std::vector<uint8_t>(100000, 128));
  OrbaVoice* top = voice(std::vector<uint8_t>(100000, 128));
  OrbaVoice* low = voice(std::vector<uint8_t>(100000, 128));
  OrbaVoice* bottom = voice(std::vector<uint8_t>(100000, 128));
  ds.voice_set_rate(high, 5000000);
  ds.voice_set_rate(top, 1000000);
  ds.voice_set_rate(low, -5);
  ds.voice_set_rate(bottom, 100);
  for (OrbaVoice* x : {high, top, low, bottom}) ds.voice_play(x);
  // 441 frames last 10 ms, in which 1000000 Hz covers 10000 bytes. After the next mix 4410 frames
  // have passed, and 100 Hz covers 10 bytes in that time.
  mix(441);
  EXPECT_EQ(ds.voice_position(top), ds.voice_position(high));
  EXPECT_NEAR(10000, ds.voice_position(top), 1);
  mix(3969);
  EXPECT_EQ(ds.voice_position(bottom), ds.voice_position(low));
  EXPECT_NEAR(10, ds.voice_position(bottom), 1);

  // A voice made at a given rate has no frequency control.
  OrbaVoice* fixed = voice(std::vector<uint8_t>(1000, 128), 11025);
  EXPECT_EQ(0, ds.voice_set_rate(fixed, 44100));
  ds.voice_play(fixed);
  mix(1000);
  EXPECT_EQ(250, ds.voice_position(fixed));
}

// The two voices are panned to opposite sides so that each can be read alone: the looping one on
// the left, the one-shot on the right. After 2500 frames over 1000 bytes the loop has wrapped
// twice and stands at 500, while the one-shot has gone back to 0.
TEST_F(DsStandIn, LoopWrapAndOneShotEnd) {
  std::vector<uint8_t> d(1000, 255);
  OrbaVoice* loop = voice(d, 44100);
  OrbaVoice* once = voice(d, 44100);
  ds.voice_set_loop(loop, 1);
  ds.voice_set_pan(once, 0x7FFF);
  ds.voice_set_pan(loop, -0x7FFF);
  ds.voice_play(loop);
  ds.voice_play(once);
  std::vector<int16_t> out = mix(2500);
  EXPECT_EQ(500, ds.voice_position(loop));
  EXPECT_EQ(0, ds.voice_position(once));
  // Byte 255 is 127 above the middle value 128, and an 8-bit step is 256 output steps, so an
  // undamped side reads 32512.
  EXPECT_EQ(127 * 256, out[2 * 999 + 1]);
  EXPECT_EQ(0, out[2 * 1000 + 1]) << "the one-shot voice ended";
  EXPECT_EQ(127 * 256, out[2 * 2499]);
  // Stop keeps the cursor; play starts over.
  ds.voice_stop(loop);
  mix(100);
  EXPECT_EQ(500, ds.voice_position(loop));
  ds.voice_play(loop);
  EXPECT_EQ(0, ds.voice_position(loop));
}

TEST_F(DsStandIn, GainsFromDecibels) {
  OrbaVoice* v = voice(std::vector<uint8_t>(1000, 255), 44100);
  ds.voice_set_loop(v, 1);
  ds.voice_play(v);
  std::vector<int16_t> out = mix(10);
  // -603 is a factor of 10^(-0.3015), so 32512 becomes about 16238 on both sides.
  int centred = (int)lround(127 * 256 * pow(10.0, -603 / 2000.0));
  EXPECT_NEAR(centred, out[0], 2);
  EXPECT_NEAR(centred, out[1], 2);
  ds.voice_set_pan(v, -0x7FFF);
  out = mix(1);
  EXPECT_EQ(127 * 256, out[0]) << "volume and pan apply at once";
  EXPECT_EQ(0, out[1]);
  ds.voice_set_volume(v, 0);
  out = mix(1);
  EXPECT_EQ(0, out[0]);
  ds.voice_set_pan(v, 0x4000);
  ds.voice_set_volume(v, 0x7FFF);
  int volume = 0, pan = 0;
  orba_ds_apply_values(0x7FFF, 0x4000, &volume, &pan);
  out = mix(1);
  // A positive pan leans right: it is taken off the left side only, and the right keeps the volume
  // alone.
  EXPECT_NEAR(127 * 256 * pow(10.0, (volume - pan) / 2000.0), out[0], 2);
  EXPECT_NEAR(127 * 256 * pow(10.0, volume / 2000.0), out[1], 2);
  // No channel limit: many loud voices add up and clamp.
  for (int k = 0; k < 40; k++) ds.voice_play(voice(std::vector<uint8_t>(100, 255), 44100));
  out = mix(1);
  EXPECT_EQ(32767, out[1]);
}

// Many voices at once, heard and silent, looping and one-shot, odd in
// number and more than one group: the output is the plain sum, frame by
// frame, of every voice's byte times its gain.
TEST_F(DsStandIn, ManyVoicesSumExactly) {
  // A second, plain mixer to compare with. The cursor and step are 32.32 fixed point: the upper
  // half is the byte index, the lower half the fraction kept between frames.
  struct Model {
    std::vector<uint8_t> bytes;
    uint64_t cursor, step;
    bool loop, playing;
    int gain_left, gain_right;
  };
  // Gains are whole numbers with 16384 as 1.0, and -10000 or less is complete silence. The
  // rounding matters, because the comparison below is exact.
  auto gain = [](int db) { return db <= -10000 ? 0 : (int)lround(16384 * pow(10.0, db / 2000.0)); };
  std::vector<Model> models;
  for (int k = 0; k < 301; k++) {
    std::vector<uint8_t> d(30 + (k * 7919) % 3000);
    for (size_t j = 0; j < d.size(); j++) d[j] = (uint8_t)((j * (k + 3) * 37 + k) % 256);
    OrbaVoice* v = voice(d);
    // The whole range, up to many source bytes per output frame.
    int frequency = 100 + (k * 104729) % 999900;
    int volume = k % 7 == 0 ? 0 : (k * 3001) % 0x8000;
    int pan = (k * 977) % 65535 - 32767;
    ds.voice_set_loop(v, k % 4 != 1);
    ds.voice_set_rate(v, frequency);
    ds.voice_set_volume(v, volume);
    ds.voice_set_pan(v, pan);
    ds.voice_play(v);
    int db_volume = 0, db_pan = 0;
    orba_ds_apply_values(volume, pan, &db_volume, &db_pan);
    models.push_back({d, 0, ((uint64_t)frequency << 32) / 44100, k % 4 != 1, true,
                      gain(db_volume - (db_pan > 0 ? db_pan : 0)),
                      gain(db_volume + (db_pan < 0 ? db_pan : 0))});
  }
  // Uneven frame counts, with the models kept from one mix to the next, show that splitting the
  // output changes nothing.
  for (int n : {1, 1023, 1500, 7}) {
    std::vector<int16_t> out = mix(n);
    for (int i = 0; i < n; i++) {
      int64_t left = 0, right = 0;
      for (Model& m : models) {
        if (!m.playing) continue;
        int sample = m.bytes[m.cursor >> 32] - 128;
        left += sample * m.gain_left;
        right += sample * m.gain_right;
        m.cursor += m.step;
        if (m.cursor >= (uint64_t)m.bytes.size() << 32) {
          // The modulo keeps the overshoot on a loop, fraction included; a one-shot stops and
          // rewinds to 0.
          m.playing = m.loop;
          m.cursor = m.loop ? m.cursor % ((uint64_t)m.bytes.size() << 32) : 0;
        }
      }
      // 16384 * 256 / 65536 is 64, hence the shift by 6: 127 * 16384 >> 6 is 32512. It is applied
      // once, to the sum, since shifting voice by voice would drop low bits each time.
      left = std::clamp<int64_t>(left >> 6, -32768, 32767);
      right = std::clamp<int64_t>(right >> 6, -32768, 32767);
      ASSERT_EQ(left, out[2 * i]) << n << " frame " << i;
      ASSERT_EQ(right, out[2 * i + 1]) << n << " frame " << i;
    }
  }
  for (size_t k = 0; k < models.size(); k++)
    EXPECT_EQ((int)(models[k].cursor >> 32), ds.voice_position(voices_[k])) << k;
}

// The write goes into the buffer the voice and its clones play.
TEST_F(DsStandIn, WriteAcrossTheEnd) {
  OrbaVoice* v = voice(std::vector<uint8_t>(32, 128), 44100);
  OrbaVoice* clone = ds.voice_clone(v);
  ASSERT_TRUE(clone);
  voices_.push_back(clone);
  std::vector<uint8_t> ten(10, 255);
  // Ten bytes from offset 24 of 32 fill 24 to 31, then wrap to 0 and 1. At 44100 Hz frame k plays
  // byte k, so the clone's output shows exactly which bytes changed.
  EXPECT_EQ(1, ds.voice_write(v, 10, ten.data(), 24));
  ds.voice_set_pan(clone, -0x7FFF);
  ds.voice_play(clone);
  std::vector<int16_t> out = mix(32);
  for (int k = 0; k < 32; k++) {
    bool written = k < 2 || k >= 24;
    EXPECT_EQ(written ? 127 * 256 : 0, out[2 * k]) << k;
  }
  EXPECT_EQ(1, ds.voice_write(v, 4, ten.data(), -2));  // bytes 30, 31, 0, 1
  // An empty buffer and a null one are both refused with null.
  EXPECT_EQ(nullptr, ds.voice_create(audio_, 0, ten.data(), 0));
  EXPECT_EQ(nullptr, ds.voice_create(audio_, 5, nullptr, 0));
}

}  // namespace
