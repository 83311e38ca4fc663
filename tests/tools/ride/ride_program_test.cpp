// The ride program as a new user runs it: a script by name on the main
// track, a trace and its picture in the output folder, and with --frames
// the ride seen from the chase camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/gfx/image.h"
#include "support/files.h"

namespace {

// The first start gates of the track's "timing_gates" file: x, z and the
// angle (riders face -(sin a, cos a)).
struct GateSpot {
  float x, z, angle;
};
std::vector<GateSpot> track_start_gates(const std::string& folder) {
  std::istringstream in(test_read_file(folder + "/timing_gates"));
  std::string line;
  std::vector<GateSpot> gates;
  if (!std::getline(in, line) || line != "startinggate:") return gates;
  while (std::getline(in, line)) {
    float x, y, z, a;
    if (sscanf(line.c_str(), " [%f %f %f] %f", &x, &y, &z, &a) != 4) break;
    gates.push_back({x, z, a});
  }
  return gates;
}

TEST(RideProgram, WritesATraceAndItsPicture) {
  std::string out = test_temp_folder("ride-out");
  ASSERT_NE(out, "");
  std::string command = std::string("QZ_HOME=") + getenv("RUTLINE_DATA_DIR") + " " +
                        getenv("RUTLINE_BIN_DIR") + "/ride --script accelerate --seconds 2 " +
                        "--bikes 2 --out " + out + " > " + out + "/stdout.txt 2>&1";
  ASSERT_EQ(system(command.c_str()), 0) << test_read_file(out + "/stdout.txt");
  std::istringstream csv(test_read_file(out + "/trace.csv"));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  EXPECT_EQ(line.rfind("tick,slot,x,y,z,heading,speed_mph,lean,gear,rpm", 0), 0u) << line;
  // The bikes start on the track's own start gates, as a race puts them:
  // slot n at gate n, facing the gate's way.
  std::vector<GateSpot> gates =
      track_start_gates(std::string(getenv("RUTLINE_DATA_DIR")) + "/ridge");
  ASSERT_GE(gates.size(), 2u);
  int rows[2] = {0, 0};
  while (std::getline(csv, line)) {
    int tick, slot;
    float x, y, z, heading;
    ASSERT_EQ(sscanf(line.c_str(), "%d,%d,%f,%f,%f,%f,", &tick, &slot, &x, &y, &z, &heading), 6)
        << line;
    ASSERT_TRUE(slot == 0 || slot == 1) << line;
    if (rows[slot]++ > 0) continue;
    const GateSpot& gate = gates[slot];
    EXPECT_LT(std::hypot(x - gate.x, z - gate.z), 5.0f) << line;
    EXPECT_NEAR(std::remainder(heading + gate.angle, 2 * (float)M_PI), 0, 0.01f) << line;
  }
  EXPECT_EQ(rows[0], 256);
  EXPECT_EQ(rows[1], 256);
  uint8_t* pixels = nullptr;
  int width = 0, height = 0, depth = 0;
  ASSERT_TRUE(image_read_png((out + "/trace.png").c_str(), &pixels, &width, &height, &depth,
                             nullptr));
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 1100);
  free(pixels);
  test_remove_folder(out);
}

// A turn at speed: a picture every eighth tick from tick 0 to the last,
// each a readable PNG of the asked size showing a scene (many colours,
// not a cleared window), left in test-output/ride/frames for people.
TEST(RideProgram, WritesEveryEighthTickFromTheChaseCamera) {
  std::string out = std::filesystem::absolute("test-output/ride/frames").string();
  std::filesystem::remove_all(out);
  test_make_folders(out + "/");
  std::string command = std::string("QZ_HOME=") + getenv("RUTLINE_DATA_DIR") + " " +
                        getenv("RUTLINE_BIN_DIR") + "/ride --script turn-right --speed 30 " +
                        "--seconds 1.5 --frames --size 320x240 --out " + out + " > " + out +
                        "/stdout.txt 2>&1";
  ASSERT_EQ(system(command.c_str()), 0) << test_read_file(out + "/stdout.txt");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("frame-", 0) == 0) names.insert(name);
  }
  std::set<std::string> expected;
  for (int tick = 0; tick <= 192; tick += 8) {
    char name[32];
    snprintf(name, sizeof name, "frame-%05d.png", tick);
    expected.insert(name);
  }
  EXPECT_EQ(names, expected);
  for (const std::string& name : expected) {
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, depth = 0;
    ASSERT_TRUE(image_read_png((out + "/" + name).c_str(), &pixels, &width, &height, &depth,
                               nullptr))
        << name;
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    std::set<int> colours;
    for (int i = 0; i < width * height; i++) {
      const uint8_t* p = pixels + (size_t)i * depth;
      colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
    }
    EXPECT_GT(colours.size(), 200u) << name;
    free(pixels);
  }
  EXPECT_NE(test_read_file(out + "/stdout.txt").find("25 frames"), std::string::npos);
}

// 16-bit stereo samples of a WAV file the program wrote, after checking
// its header says so at 44100 Hz.
std::vector<int16_t> wav_samples(const std::string& bytes) {
  std::vector<int16_t> samples;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") || bytes.compare(8, 8, "WAVEfmt ")) return samples;
  uint32_t rate, data;
  memcpy(&rate, bytes.data() + 24, 4);
  memcpy(&data, bytes.data() + 40, 4);
  if (rate != 44100 || bytes[22] != 2 || bytes[34] != 16 || data != bytes.size() - 44) return samples;
  samples.resize(data / 2);
  memcpy(samples.data(), bytes.data() + 44, data);
  return samples;
}

TEST(RideProgram, RecordsTheEnginesFromTheChaseCameraOrAFixedPoint) {
  std::string out = test_temp_folder("ride-sound");
  ASSERT_NE(out, "");
  // The fixed point stands 30 ft beside the first start gate.
  std::istringstream gates(test_read_file(std::string(getenv("RUTLINE_DATA_DIR")) + "/ridge/timing_gates"));
  std::string line;
  float x = 0, y = 0, z = 0;
  std::getline(gates, line);
  std::getline(gates, line);
  ASSERT_EQ(sscanf(line.c_str(), " [%f %f %f]", &x, &y, &z), 3) << line;
  char beside[96];
  snprintf(beside, sizeof beside, " --listener %g,%g,%g", x + 30, y + 5, z);
  for (const char* listener : {"", (const char*)beside}) {
    std::string command = std::string("QZ_HOME=") + getenv("RUTLINE_DATA_DIR") + " " +
                          getenv("RUTLINE_BIN_DIR") + "/ride --script accelerate --seconds 2 " +
                          "--bikes 2 --out " + out + " --sound " + out + "/ride.wav" + listener +
                          " > " + out + "/stdout.txt 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << test_read_file(out + "/stdout.txt");
    std::vector<int16_t> samples = wav_samples(test_read_file(out + "/ride.wav"));
    // 60 frames a second of 735 stereo samples, and the first.
    EXPECT_EQ(samples.size(), 2u * 735 * 121) << listener;
    double energy = 0;
    for (int16_t s : samples) energy += (double)s * s;
    EXPECT_GT(std::sqrt(energy / (double)(samples.size() + 1)), 30) << listener;  // heard
  }
  std::string bad = std::string("QZ_HOME=") + getenv("RUTLINE_DATA_DIR") + " " +
                    getenv("RUTLINE_BIN_DIR") + "/ride --seconds 1 --out " + out + " --sound " +
                    out + "/x.wav --listener 1,nan,2 > " + out + "/stdout.txt 2>&1";
  EXPECT_NE(system(bad.c_str()), 0);
}

TEST(RideProgram, RefusesAnUnknownScript) {
  std::string out = test_temp_folder("ride-bad");
  ASSERT_NE(out, "");
  std::string command = std::string("QZ_HOME=") + getenv("RUTLINE_DATA_DIR") + " " +
                        getenv("RUTLINE_BIN_DIR") + "/ride --script no-such-script --out " + out +
                        " > " + out + "/stdout.txt 2>&1";
  EXPECT_NE(system(command.c_str()), 0);
  EXPECT_NE(test_read_file(out + "/stdout.txt").find("no script 'no-such-script'"),
            std::string::npos);
}

}  // namespace
