// The synthesis on the built-in sets and small fixture tables: firing
// rate and pitch, the load blend, the pipe, distance, direction and
// Doppler, the ring's counts, sets and tables with their faults, and
// hostile numbers.
#include <algorithm>

#include "tests/race/sound/sound_support.h"

namespace {

// A voice on a copy of the built-in set of the class, no platform voice.
EngineVoice* plain_voice(const char* engine_class, int slot = 100) {
  // Voices live in a global array that the tests share, so the slot is freed before it is set up
  // again. A test that compares two voices passes different slots.
  EngineVoice* v = &g_engine_voices[slot];
  sound_engine_free(v);
  sound_voice_init(v, sound_builtin_set(engine_class));
  return v;
}

// Counts firings as the growth of the voice's counter. The subtraction is unsigned, so it stays
// right even if the counter wraps. The sound lands in the ring and is not played.
uint32_t firings(EngineVoice* v, float rpm, float load, int frames) {
  uint32_t before = v->counter;
  for (int f = 0; f < frames; f++) sound_engine_fill(v, rpm, load, FRAME_SAMPLES);
  return v->counter - before;
}

// A set on the built-in four-stroke table and pipe, so that the class
// default of the package is not taken.
const char* builtin_set() {
  // Written to the home folder on each call; the leading "@" in the returned name is how the sound
  // code is told to look the file up.
  write_home("builtin.braap", "soundtable default_four_stroke\npipe 5\n");
  return "@builtin.braap";
}

// The finite check has to stand beside the limit: a NaN compares false with 16 and would pass the
// second test alone.
bool ring_finite(const EngineVoice* v) {
  for (float s : v->ring)
    if (!std::isfinite(s) || std::fabs(s) > 16) return false;
  return true;
}

TEST_F(SoundTest, FiresOncePerFiringAtTheEngineSpeed) {
  struct Case {
    const char* engine_class;
    // A four-stroke fires once in two turns, so 6000 rpm gives 6000 / 120 = 50 a second; the
    // two-stroke 250 fires every turn, 6000 / 60 = 100. At 500 rpm the minimum of 1000 takes over,
    // 1000 / 120 = 8.3. With both at 0 the rate still holds at 5 a second.
    float rpm, min_rpm, per_second;
  } cases[] = {{"450f", 6000, 1000, 50}, {"250", 6000, 1000, 100}, {"450f", 500, 1000, 1000 / 120.0f},
               {"450f", 0, 0, 5}};
  for (const Case& c : cases) {
    EngineVoice* v = plain_voice(c.engine_class);
    v->set.min_rpm = c.min_rpm;
    firings(v, c.rpm, 1, 60);  // settle on the speed
    // 600 frames are ten seconds, hence the division by 10. The tolerance of 1 a second allows ten
    // firings either way in the raw count.
    EXPECT_NEAR(firings(v, c.rpm, 1, 600) / 10.0, c.per_second, 1.0) << c.engine_class << " " << c.rpm;
  }
}

TEST_F(SoundTest, MixedOutputRepeatsAtTheFiringPeriod) {
  Bike* b = bike();
  EngineVoice* v = &g_engine_voices[0];
  sound_engine_open(v, b, builtin_set());
  for (float rpm : {3000.0f, 6000.0f, 9000.0f}) {
    set_engine(b, rpm, 1);
    std::vector<uint8_t> stereo;
    // These frames are thrown away, so the recording holds only the settled speed and not the
    // glide from the one before.
    for (int f = 0; f < 30; f++) frame(b, v);
    for (int f = 0; f < 30; f++) frame(b, v, &stereo);
    float period = SOUND_RATE / (rpm * 0.5f / 60);
    // At 6000 rpm the period is 44100 / 50 = 882 samples and lags from 617 to 1146 are searched.
    // The window leaves out half and double the period, where a repeating sound could also match
    // well.
    int lag = autocorrelation_peak(channel(stereo, 0), (int)(period * 0.7f), (int)(period * 1.3f));
    EXPECT_NEAR(lag, period, period * 0.02f) << rpm;
  }
}

TEST_F(SoundTest, LoadBlendsTheColumns) {
  double level[2];
  for (int load = 0; load < 2; load++) {
    EngineVoice* v = plain_voice("450f", 100 + load);
    firings(v, 6000, (float)load, 60);
    level[load] = rms(v->ring, SOUND_RING);
    // One row: the upper-row players carry everything.
    EXPECT_EQ(v->players[0].gain, 0);
    EXPECT_EQ(v->players[2].gain, 0);
  }
  // The built-in table is four times as loud at full load as at none, and this holds the blend to
  // within one percent of that.
  EXPECT_NEAR(level[1] / level[0], 4.0, 0.04);
}

TEST_F(SoundTest, PipeTapsFromLengthSpreadAndGain) {
  EngineSoundSet set = *sound_builtin_set("450f");
  sound_set_pipe(&set, 5, 0.9182072f, -0.85f, 0, 15);
  // A tap stores 0x8000 less its delay in samples. The delay is the way down the pipe and back at
  // 1140.63 ft/s: 2 * 44100 * 5 / 1140.63 = 386.6, cut to 386.
  EXPECT_EQ(0x8000 - set.taps[0].offset, 386);
  EXPECT_EQ(0x8000 - set.taps[15].offset, 315);
  for (int t = 1; t < 16; t++) EXPECT_LE(0x8000 - set.taps[t].offset, 0x8000 - set.taps[t - 1].offset);
  // The gain given is for the whole pipe and is shared evenly: -0.85 / 16 for each of the sixteen
  // taps.
  for (const PipeTap& t : set.taps) EXPECT_FLOAT_EQ(t.gain, -0.85f / 16);
  // One tap, clamped to the last; the others keep their values.
  PipeTap fourteen = set.taps[14];
  // The last two arguments are the first and last tap to change. First 20 comes down to 15, and
  // last -3 is brought up to meet it, so only tap 15 is written.
  sound_set_pipe(&set, 2, 1, 0.5f, 20, -3);
  EXPECT_EQ(0x8000 - set.taps[15].offset, (int)(2 * 44100 * 2.0f / 1140.63f));
  EXPECT_FLOAT_EQ(set.taps[15].gain, 0.5f);
  EXPECT_EQ(set.taps[14].offset, fourteen.offset);
  EXPECT_EQ(set.taps[14].gain, fourteen.gain);
  // Here first -7 rises to 0 and only tap 0 changes; tap 1 still has its share from the first
  // call.
  sound_set_pipe(&set, 3, 1, 0.25f, -7, 0);
  EXPECT_FLOAT_EQ(set.taps[0].gain, 0.25f);
  EXPECT_FLOAT_EQ(set.taps[1].gain, -0.85f / 16);
  // Too long, negative and not a number.
  sound_set_pipe(&set, 1e6f, 1, 1, 0, 15);
  // A delay can reach back at most one sample less than the ring holds; a longer one would wrap
  // onto newer sound.
  for (const PipeTap& t : set.taps) EXPECT_EQ(t.offset, 0x8000 - (SOUND_RING - 1));
  sound_set_pipe(&set, -5, 1, 1, 0, 15);
  // A negative length counts as no delay at all.
  for (const PipeTap& t : set.taps) EXPECT_EQ(t.offset, 0x8000);
  PipeTap before = set.taps[3];
  sound_set_pipe(&set, NAN, 1, 1, 0, 15);
  EXPECT_EQ(set.taps[3].offset, before.offset);
}

// A table of one cell whose segment is a lone impulse, one firing long at
// 600 rpm on a four-stroke.
void write_impulse_set(const std::string& name, bool pipe) {
  std::vector<float> samples(8820, 0.0f);
  samples[0] = 0.5f;
  write_home("t/impulse.raw", pcm(samples));
  // The header gives rows and columns, then one rpm per row and one load per column. Each cell
  // follows as its remap entries, a -1 that ends them, the number of segments and the sample file.
  write_home("t/impulse.table", "SOUNDTABLE 1 1\n600\n0\n-1 1 @t/impulse.raw\n");
  write_home("t/" + name, std::string(pipe ? "pipe 5\n" : "") +
                              "minrpm 0\nsoundtable @t/impulse.table\n");
}

TEST_F(SoundTest, PipeEchoesAtItsTapDelays) {
  for (bool pipe : {true, false}) {
    write_impulse_set(pipe ? "piped.braap" : "silent.braap", pipe);
    EngineVoice* v = &g_engine_voices[5];
    sound_voice_open(v, "450f", pipe ? "@t/piped.braap" : "@t/silent.braap");
    ASSERT_TRUE(messages().empty());
    // The voice glides from the previous speed, so setting it to the target keeps the speed
    // constant from the first sample.
    v->previous_rpm = 600;
    int start = v->write_position;
    // Twelve frames are 8820 samples. That covers the first firing and the 630 samples compared
    // after it, while the second firing, another 8820 samples after the first, is not reached.
    for (int f = 0; f < 12; f++) sound_engine_fill(v, 600, 0, FRAME_SAMPLES);
    ASSERT_GE(v->counter, 1u);
    // The first firing comes after 4410 samples at the opening 10 Hz; its
    // segment plays from the next sample on.
    int impulse = start + 4411;
    EXPECT_FLOAT_EQ(v->ring[impulse & SOUND_RING_MASK], 0.5f);
    // With the spread used in the tap test the delays run from 315 to 386. Stopping at 630, twice
    // the shortest, keeps any echo of an echo out of the comparison. The taps add up below because
    // two of them may fall on the same sample.
    std::vector<float> expected(630, 0.0f);
    expected[0] = 0.5f;
    if (pipe)
      for (const PipeTap& t : v->set.taps) expected[0x8000 - t.offset] += 0.5f * t.gain;
    for (int d = 1; d < 630; d++)
      ASSERT_NEAR(v->ring[(impulse + d) & SOUND_RING_MASK], expected[d], 1e-6) << d << " " << pipe;
  }
}

TEST_F(SoundTest, DistanceDirectionAndDoppler) {
  SoundListen l = {};
  l.right[0] = 1;
  l.volume = 1;
  auto at = [&](float x, float z, float vx) {
    l.bike_position[0] = x;
    l.bike_position[2] = z;
    l.bike_velocity[0] = vx;
    return sound_voice_params(&l, 1);
  };
  EXPECT_EQ(at(0, 1, 0).volume, 32767);
  // Half of 32767 is 16383.5, and the fraction is dropped.
  EXPECT_EQ(at(0, 49, 0).volume, 16383);
  // So close to the camera the direction means nothing, so the pitch stays at 1 and the pan in the
  // centre, even at 300 ft/s.
  EXPECT_EQ(at(0.01f, 0.01f, 300).rate, 44100);  // d^2 below 1/1024
  EXPECT_EQ(at(0.01f, 0.01f, 300).pan, 0);
  EXPECT_GT(at(20, 0, 0).pan, 32000);  // to the camera's right
  // Coming at 100 ft/s the pitch is 1140.63 / (1140.63 - 100) = 1.0961; going away it is 1140.63 /
  // (1140.63 + 100) = 0.9194.
  EXPECT_NEAR(at(-500, 1, 100).rate / 44100.0, 1.0961, 0.001);
  EXPECT_NEAR(at(500, 1, 100).rate / 44100.0, 0.9194, 0.001);
  // Past the speed of sound the Doppler divisor turns negative, so the rate is held at an eighth.
  EXPECT_EQ(at(-500, 1, 2000).rate, (int)(44100 * 0.125f));  // faster than sound
  l.volume = 0.5f;
  EXPECT_EQ(at(0, 1, 0).volume, 16383);
  EXPECT_EQ(sound_voice_params(&l, 0).volume, 0);
  // One bad coordinate is enough: the voice falls back to its plain rate, centred and silent.
  l.bike_position[1] = NAN;
  SoundVoiceParams bad = sound_voice_params(&l, 1);
  EXPECT_EQ(bad.rate, 44100);
  EXPECT_EQ(bad.volume, 0);
  EXPECT_EQ(bad.pan, 0);
}

TEST_F(SoundTest, HeardLevelDirectionAndPitchInTheMix) {
  Bike* b = bike();
  set_engine(b, 6000, 1);
  EngineVoice* v = &g_engine_voices[0];
  sound_engine_open(v, b, builtin_set());
  float eye[3];
  memcpy(eye, g_camera.eye, sizeof eye);
  auto listen = [&](float dx, float dz, float vx) {
    // The camera moves and not the bike, so the signs turn round: dx = -20 puts the bike 20 to the
    // camera's right. Offsets are taken from the saved eye so that calls don't add up.
    g_camera.eye[0] = eye[0] + dx;
    g_camera.eye[2] = eye[2] + dz;
    dBodySetLinearVel(bike_get_frame_body(b), vx, 0, 0);
    std::vector<uint8_t> stereo;
    // A third of a second is dropped, longer than the tenth already waiting in the ring from the
    // earlier position and speed.
    for (int f = 0; f < 20; f++) frame(b, v);
    for (int f = 0; f < 30; f++) frame(b, v, &stereo);
    return stereo;
  };
  double near = rms(channel(listen(0, 1, 0), 0)), far = rms(channel(listen(0, 49, 0), 0));
  EXPECT_NEAR(far / near, 0.5, 1.0 / 15);  // the mixer has 15 steps below full
  std::vector<uint8_t> right = listen(-20, 0, 0);  // the bike is to the camera's right
  EXPECT_GT(rms(channel(right, 1)), 2 * rms(channel(right, 0)));
  // Passing at 100 ft/s: coming, then going.
  double rest = autocorrelation_peak(mono(listen(0, 1, 0)), 600, 1200);
  // At 6000 rpm the period is 882 samples at rest, about 805 coming and 960 going, all inside the
  // searched 600 to 1200. A higher pitch means a shorter lag, so the pitch ratio is rest over
  // moving.
  double coming = autocorrelation_peak(mono(listen(30, 1, 100)), 600, 1200);
  double going = autocorrelation_peak(mono(listen(-30, 1, 100)), 600, 1200);
  EXPECT_NEAR(rest / coming, 1.096, 0.011);
  EXPECT_NEAR(rest / going, 0.919, 0.0092);
}

TEST_F(SoundTest, RingStaysATenthAheadOfPlayback) {
  Bike* b = bike();
  set_engine(b, 5000, 0.5f);
  EngineVoice* v = &g_engine_voices[0];
  sound_engine_open(v, b, nullptr);
  for (int f = 0; f < 10; f++) frame(b, v);
  bool wrapped = false;
  for (int f = 0; f < 60; f++) {
    int before = v->write_position;
    // Taken before the frame, because the ring is filled up to a tenth ahead of where playback
    // stood then, before the mixer moves it on.
    int played = orba_voice_position(v->voice);
    frame(b, v);
    // The mask keeps the difference right when the write position has wrapped and is the smaller
    // of the two.
    EXPECT_EQ((v->write_position - before) & SOUND_RING_MASK, FRAME_SAMPLES);
    EXPECT_EQ(v->write_position, (played + SOUND_AHEAD) & SOUND_RING_MASK);
    wrapped |= v->write_position < before;
  }
  EXPECT_TRUE(wrapped);
  // Everything the voice holds is the ring's conversion, across the wrap.
  std::vector<uint8_t> bytes(SOUND_RING);
  sound_ring_bytes(v, 0, SOUND_RING, bytes.data());
  EXPECT_EQ(0, memcmp(bytes.data(), v->voice->data->bytes, SOUND_RING));
  // A stall of a second: the most one call writes.
  for (int f = 0; f < 60; f++) orba_audio_read_mix(g_audio);
  // The mixer ran for a second with nothing written, so the gap is far larger than one call may
  // fill and the count stops at its maximum.
  EXPECT_EQ(sound_engine_count(v, orba_voice_position(v->voice)), SOUND_MAX_COUNT);
  EXPECT_EQ(sound_engine_count(v, (v->write_position - SOUND_AHEAD) & SOUND_RING_MASK), 0);
}

TEST_F(SoundTest, NameChainWithinTheLastComponent) {
  write_home("skins/a-b/x.braap", "minrpm 1234\n");
  // The chain drops one "-" part at a time: x-red-2.png tries x-red.braap, which this longer name
  // must not satisfy, and then finds x.braap with its 1234.
  write_home("skins/a-b/x-red.braap.not", "");
  write_home("a.braap", "minrpm 999\n");
  struct Case {
    const char* name;
    const char* engine_class;
    float min_rpm;
    const char* table;
  } cases[] = {
      {"@skins/a-b/x-red-2.png", "450f", 1234, "default_four_stroke"},
      {"@skins/a-b/y-2.png", "450f", 1000, "@sounds/450f/table"},   // class default
      {"@skins/a-b/y-2.png", "zz", 1000, "default_two_stroke"},     // no default
      {"@skins/a-b/x", "450f", 1000, "@sounds/450f/table"},          // no "." at all
      {"@skins/a-b.png", "250", 1000, "@sounds/250/table"},          // "-" only in a folder
      {nullptr, "50", 1000, "@sounds/50/table"},
  };
  for (const Case& c : cases) {
    EngineVoice* v = &g_engine_voices[7];
    sound_voice_open(v, c.engine_class, c.name);
    EXPECT_FLOAT_EQ(v->set.min_rpm, c.min_rpm) << (c.name ? c.name : "none");
    EXPECT_STREQ(v->set.table->name, c.table) << (c.name ? c.name : "none");
  }
  // A name too long to handle goes to the class default without a message.
  std::string long_name = "@" + std::string(2000, 'a') + "-x.png";
  sound_voice_open(&g_engine_voices[7], "450f", long_name.c_str());
  EXPECT_STREQ(g_engine_voices[7].set.table->name, "@sounds/450f/table");
  EXPECT_TRUE(messages().empty());
}

TEST_F(SoundTest, SetLinesAndWhatTheyGive) {
  std::string hundred_and_one = "bias";
  for (int i = 0; i < 101; i++) hundred_and_one += " " + std::to_string(i);
  // The defaults are 1000 rpm, torques of -2.5 and 2.5, one bias of 0, one scale and silent taps.
  // A case differs from them only where its line was accepted. One bad number rejects the whole
  // line: "bias 1 nan 3" leaves the single 0, not the 1.
  struct Case {
    std::string text;
    float min_rpm, low, high;
    int bias_count;
    float bias0;
    int scale_count;
    float tap_gain;  // of tap 0
  } cases[] = {
      {"minrpm 800\nlowtorque -1\nhightorque 9\n", 800, -1, 9, 1, 0, 1, 0},
      {" minrpm 800\n", 1000, -2.5f, 2.5f, 1, 0, 1, 0},            // must start the line
      {"   bias 5 6\t7\n", 1000, -2.5f, 2.5f, 3, 5, 1, 0},          // may follow blanks
      {"biasx 5\nbias\n", 1000, -2.5f, 2.5f, 1, 0, 1, 0},          // a letter; empty -> [0]
      {"scale\n", 1000, -2.5f, 2.5f, 1, 0, 1, 0},
      {"minrpm 700 # the idle\n# minrpm 5\n", 700, -2.5f, 2.5f, 1, 0, 1, 0},
      {"pipe 4\n", 1000, -2.5f, 2.5f, 1, 0, 1, -0.85f / 16},
      {hundred_and_one + "\n", 1000, -2.5f, 2.5f, 100, 0, 1, 0},
      {"minrpm nan\nlowtorque inf\nbias 1 nan 3\npipe nan\n", 1000, -2.5f, 2.5f, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    // The same file is rewritten for each case, which works because a set is read afresh at each
    // open, unlike a table.
    write_home("lines.braap", c.text);
    EngineVoice* v = &g_engine_voices[3];
    sound_voice_open(v, "450f", "@lines.braap");
    const EngineSoundSet& s = v->set;
    EXPECT_FLOAT_EQ(s.min_rpm, c.min_rpm) << c.text;
    EXPECT_FLOAT_EQ(s.low_torque, c.low) << c.text;
    EXPECT_FLOAT_EQ(s.high_torque, c.high) << c.text;
    EXPECT_EQ(s.bias_count, c.bias_count) << c.text;
    EXPECT_FLOAT_EQ(s.bias[0], c.bias0) << c.text;
    EXPECT_EQ(s.scale_count, c.scale_count) << c.text;
    EXPECT_FLOAT_EQ(s.taps[0].gain, c.tap_gain) << c.text;
  }
  write_home("lines.braap", "pipe 4\n");
  sound_voice_open(&g_engine_voices[3], "450f", "@lines.braap");
  EXPECT_EQ(0x8000 - g_engine_voices[3].set.taps[0].offset, (int)(2 * 44100 * 4.0f / 1140.63f));
}

TEST_F(SoundTest, BiasAlternatesTheFiringPeriods) {
  write_home("lope.braap", "bias 100 -100\n");
  EngineVoice* v = &g_engine_voices[4];
  sound_voice_open(v, "450f", "@lope.braap");
  std::vector<float> periods;
  for (int f = 0; f < 120; f++) {
    sound_engine_fill(v, 3000, 1, FRAME_SAMPLES);
    // The first half second is skipped while the speed settles. At about 25 firings a second each
    // one spans more than two frames, so reading once a frame catches both biases.
    if (f > 30) periods.push_back(1 / v->frequency);
  }
  // The set's firing frequency swings between (3000 +- 100) / 120 Hz.
  float lo = *std::min_element(periods.begin(), periods.end());
  float hi = *std::max_element(periods.begin(), periods.end());
  EXPECT_NEAR(1 / hi, 2900 / 120.0f, 0.01f);
  EXPECT_NEAR(1 / lo, 3100 / 120.0f, 0.01f);
}

TEST_F(SoundTest, RemapEntriesWrapIntoThePeriod) {
  std::vector<float> samples(400);
  for (int i = 0; i < 400; i++) samples[i] = (float)(i / 100 + 1) / 8;  // four segments 1/8..4/8
  write_home("r/s.raw", pcm(samples));
  write_home("r/t", "SOUNDTABLE 1 1 1000 0\n -3 -1 4 @r/s.raw\n");
  write_home("r/set.braap", "soundtable @r/t\n");
  EngineVoice* v = &g_engine_voices[6];
  sound_voice_open(v, "450f", "@r/set.braap");
  ASSERT_TRUE(messages().empty());
  // Entries wrap into the number of segments: -3 + 4 = 1, the second segment, whose samples are
  // 2/8.
  EXPECT_EQ(v->set.table->cells[0].remap[0], 1);
  // The first firing comes after 4410 samples at the opening 10 Hz, so this stops with the new
  // segment chosen but none of it played. Positions count in 1/1024 of a sample, which gives 100 *
  // 1024.
  sound_engine_fill(v, 1000, 0, 4411);
  ASSERT_EQ(v->counter, 1u);
  EXPECT_EQ(v->players[3].position, 100 * 1024);  // segment 1 of 4
  EXPECT_FLOAT_EQ(v->players[3].gain, 1);
  sound_engine_fill(v, 1000, 0, 1);
  EXPECT_FLOAT_EQ(v->ring[(v->write_position - 1) & SOUND_RING_MASK], 2 / 8.0f);
}

TEST_F(SoundTest, TableFaultsKeepTheBuiltInTable) {
  write_home("f/s.raw", pcm(std::vector<float>(64, 0.25f)));
  // The pair in a message is row and column, so (0, 1) is the second cell. Faults in the header,
  // such as no rows, a huge size or a NaN, have no cell to name and give only the final line.
  struct Case {
    const char* table;
    const char* first;  // the message before "Error reading", or null
  } cases[] = {
      {"SOUNDTABLE 1 1 1000 0 -1 1 @f/missing.raw", "(0, 0) Error reading '@f/missing.raw'"},
      {"SOUNDTABLE 1 2 1000 0 1 -1 1 @f/s.raw x -1 1 @f/s.raw", "(0, 1) Bad remap entry"},
      {"SOUNDTABLE 0 2", nullptr},
      {"SOUNDTABLE 1 1 1000 0 -1 0 @f/s.raw", "(0, 0) Error reading '@f/s.raw'"},
      {"SOUNDTABLE 100000 100000 1", nullptr},
      {"SOUNDTABLE 2 1 1000 nan 0 -1 1 @f/s.raw -1 1 @f/s.raw", nullptr},
      {"SOUNDTABLE 1 1 1000 0 -1 1e30 @f/s.raw", "(0, 0) Error reading '@f/s.raw'"},
  };
  int k = 0;
  for (const Case& c : cases) {
    msg_reset_for_test();
    // A table that failed once is not read again: each case its own.
    std::string name = "f/t" + std::to_string(k++);
    write_home(name, c.table);
    write_home("f/set.braap", "soundtable @" + name + "\n");
    EngineVoice* v = &g_engine_voices[8];
    sound_voice_open(v, "450f", "@f/set.braap");
    EXPECT_STREQ(v->set.table->name, "default_four_stroke") << c.table;
    std::vector<std::string> lines = messages();
    ASSERT_EQ(lines.size(), c.first ? 2u : 1u) << c.table;
    if (c.first) {
      EXPECT_EQ(lines[0], c.first);
    }
    EXPECT_EQ(lines.back(), "Error reading '@" + name + "'");
  }
}

// A start grid of voices on a set whose table is missing: told once, every
// voice on the built-in table; another missing table is told once too.
TEST_F(SoundTest, AMissingTableIsToldOncePerTable) {
  write_home("m/one.braap", "soundtable @m/missing\n");
  write_home("m/two.braap", "soundtable @m/gone\n");
  // Even slots use one set and odd slots the other, so each missing table is asked for many times,
  // yet the messages must hold each name once, in order of first use.
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    sound_voice_open(&g_engine_voices[slot], "450f", slot % 2 ? "@m/two.braap" : "@m/one.braap");
    EXPECT_STREQ(g_engine_voices[slot].set.table->name, "default_four_stroke") << slot;
  }
  EXPECT_EQ(messages(), (std::vector<std::string>{"Error reading '@m/missing'", "Error reading '@m/gone'"}));
}

TEST_F(SoundTest, ASecondSetSharesTheLoadedTable) {
  write_home("g/s.raw", pcm(std::vector<float>(64, 0.25f)));
  write_home("g/t", "SOUNDTABLE 1 1 1000 0 -1 2 @g/s.raw\n");
  write_home("g/one.braap", "soundtable @g/t\n");
  write_home("g/two.braap", "soundtable  @g/t  \n");
  sound_voice_open(&g_engine_voices[9], "450f", "@g/one.braap");
  // With both files gone, the second set can only get its table from memory. The extra blanks
  // around its name must not make it count as a different table.
  remove(home_file("g/t").c_str());
  remove(home_file("g/s.raw").c_str());
  sound_voice_open(&g_engine_voices[10], "450f", "@g/two.braap");
  EXPECT_EQ(g_engine_voices[10].set.table, g_engine_voices[9].set.table);
  EXPECT_STREQ(g_engine_voices[10].set.table->name, "@g/t");
  EXPECT_TRUE(messages().empty());
}

TEST_F(SoundTest, HostileNumbersNeverReachTheRing) {
  write_home("h/s.raw", pcm(std::vector<float>(300, 0.9f)));
  // The speeds repeat and then fall, so blending between rows meets a gap of zero and a negative
  // one; the entries 5 and -7 lie outside the three segments.
  write_home("h/t", "SOUNDTABLE 3 2 2000 2000 1000 0 1\n"
                    "-1 3 @h/s.raw -1 3 @h/s.raw 5 -7 -1 3 @h/s.raw -1 3 @h/s.raw "
                    "-1 3 @h/s.raw -1 1 @h/s.raw\n");
  write_home("h/set.braap", "soundtable @h/t\nbias 1e30 0\npipe 1e6\n");
  write_home("h/set2.braap", "soundtable @h/t\nscale 1e30 1e30\nbias 1e30\npipe -5 1 1 20 -3\n");
  Bike* b = bike();
  const float rpms[] = {NAN, INFINITY, 1e30f, -1e30f, 0, 8000};
  for (const char* set : {"@h/set.braap", "@h/set2.braap", "@none.png"}) {
    EngineVoice* v = &g_engine_voices[0];
    sound_engine_open(v, b, set);
    for (float rpm : rpms)
      for (float torque : {NAN, 1e30f, -1e30f, 0.0f}) {
        // The load comes from a torque that may itself be NaN or huge, so both inputs of the fill
        // are bad in many of the pairs. The frame after it runs the normal path on the state this
        // leaves.
        sound_engine_fill(v, rpm, sound_engine_load(&v->set, torque), FRAME_SAMPLES);
        frame(b, v);
      }
    EXPECT_TRUE(ring_finite(v)) << set;
    // A negative position would read before the start of the samples.
    for (const SamplePlayer& p : v->players) EXPECT_GE(p.position, 0);
  }
  // A bike at NaN plays silently at pitch 1.
  dBodySetPosition(bike_get_frame_body(b), NAN, 0, 0);
  frame(b, &g_engine_voices[0]);
  EXPECT_EQ(g_engine_voices[0].voice->volume, 0);
  EXPECT_EQ(g_engine_voices[0].voice->rate, 44100);
  EXPECT_TRUE(messages().empty());
}

}  // namespace
