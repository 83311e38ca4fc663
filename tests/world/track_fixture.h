// Small tracks for the track-world tests, written by hand into the test's
// own home folder (data folder 0), and a hand-made ground for the tests
// that only need heights.
#pragma once

#include <string>
#include <vector>

// The home data folder, ending in "/".
std::string track_home();
// Writes home + "/" + path.
void track_write(const std::string& path, const std::string& bytes);
std::string track_read(const std::string& path);
// Inflates a gzip file, as the data tool writes them.
std::string track_gunzip(const std::string& bytes);
// The ground files of a 257 x 257 field of 1 ft spacing rising 0.1 ft per
// foot along x: "terrain.hf" (".gz" when asked), "shading.ppm",
// "texturelist" or "tileinfo", "tilemap".
void track_write_ground(const std::string& dir, bool gzip, bool tileinfo);
// A shape file of one sphere of that radius at the origin.
std::string track_shape(float radius);
// The newest lines of the message ring, oldest first.
std::vector<std::string> track_messages();

// g_terrain as a plane h = ax x + az z over 65 x 65 samples of 1 ft, for
// tests of placement and binning; put back empty at the end.
class TestGround {
 public:
  TestGround(float ax, float az, float spacing = 1.0f);
  ~TestGround();
  TestGround(const TestGround&) = delete;
  TestGround& operator=(const TestGround&) = delete;

 private:
  std::vector<float> heights_;
};
