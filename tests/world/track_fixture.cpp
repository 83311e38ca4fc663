/*
 * Writes small track files under the test's home folder, reads them back, and builds ground data
 * in memory. The file helpers start from track_home(), so a test names its files relative to it.
 * TestGround works without files: it points the global terrain at heights it owns and clears those
 * fields when destroyed, so it must outlive every use of that ground.
 */
#include "world/track_fixture.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/util/msg.h"
#include "support/files.h"
#include "tools/mkdata/kit/kit.h"
#include "world/terrain.h"

std::string track_home() {
  const char* home = getenv("XDG_DATA_HOME");
  return std::string(home ? home : "/tmp") + "/Rutline/";
}

void track_write(const std::string& path, const std::string& bytes) {
  test_write_file(track_home() + path, bytes);
}

std::string track_read(const std::string& path) { return test_read_file(track_home() + path); }

std::string track_gunzip(const std::string& bytes) {
  z_stream z = {};
  // 31 is a 15-bit window plus 16, which makes zlib expect a gzip wrapper and nothing else.
  inflateInit2(&z, 31);
  z.next_in = (Bytef*)bytes.data();
  z.avail_in = (uInt)bytes.size();
  std::string out;
  char block[65536];
  int status = Z_OK;
  // Any status but Z_OK ends the loop: the end of the stream, or an error such as cut-off input,
  // which leaves the bytes inflated so far.
  while (status == Z_OK) {
    z.next_out = (Bytef*)block;
    z.avail_out = sizeof block;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(block, sizeof block - z.avail_out);
  }
  inflateEnd(&z);
  return out;
}

void track_write_ground(const std::string& dir, bool gzip, bool tileinfo) {
  const int n = 7, samples = 2 * (1 << n) + 1;
  std::string hf = "7 1.0 0.0 25.6\n:";
  for (int z = 0; z < samples; z++) {
    for (int x = 0; x < samples; x++) {
      // Spreads the 16-bit range over 256 steps, low byte first: x = 1 gives 256, x = 256 gives
      // 65535.
      int v = (int)(x * 65535.0 / 256.0 + 0.5);
      hf += (char)(v & 255);
      hf += (char)(v >> 8);
    }
  }
  track_write(dir + (gzip ? "/terrain.hf.gz" : "/terrain.hf"), gzip ? mkdata_gzip(hf) : hf);
  std::string shading = "P6\n257 257\n255\n" + std::string((size_t)samples * samples * 3, '\x80');
  track_write(dir + "/shading.ppm", shading);
  if (tileinfo) {
    track_write(dir + "/tileinfo", "texture @dirt.png\nfriction 1 1\naddtile\n");
  } else {
    track_write(dir + "/texturelist", "dirt.png\n");
  }
  std::string tiles((size_t)1 << (2 * n), '\0');
  tiles[17] = 1;  // beyond the tile count: read as the last tile
  track_write(dir + "/tilemap", tiles);
}

std::string track_shape(float radius) {
  char text[128];
  snprintf(text, sizeof text, "1\n0 0 0 %g 1 25000 2500\n", radius);
  return text;
}

std::vector<std::string> track_messages() {
  std::vector<std::string> lines;
  // Starts at the head, where the oldest line sits, and wraps round; empty slots are skipped.
  for (int i = 0; i < MSG_RING_LINES; i++) {
    const char* line = g_msg_ring[(g_msg_head + i) % MSG_RING_LINES];
    if (*line) lines.push_back(line);
  }
  return lines;
}

TestGround::TestGround(float ax, float az, float spacing) {
  const int samples = 65;
  heights_.resize((size_t)samples * samples);
  for (int z = 0; z < samples; z++)
    for (int x = 0; x < samples; x++) heights_[x + samples * z] = spacing * (ax * x + az * z);
  g_terrain->heights = heights_.data();
  g_terrain->samples = samples;
  g_terrain->spacing = spacing;
  // Must agree with samples: 2 * 2^5 + 1 = 65.
  g_terrain->size_log2 = 5;
  g_terrain->world_size = 64 * spacing;
}

TestGround::~TestGround() {
  g_terrain->heights = nullptr;
  g_terrain->samples = 0;
  g_terrain->spacing = 0;
  g_terrain->size_log2 = 0;
  g_terrain->world_size = 0;
}
