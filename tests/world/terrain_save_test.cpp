// Saving the ground headless (render mode 1) and loading it back, and
// saves that fail part-way.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/gfx/texture.h"
#include "base/util/msg.h"
#include "support/files.h"
#include "support/track_fixture.h"
#include "tools/mkdata/kit/kit.h"
#include "world/terrain.h"

namespace {

// Writes a small track into the test home's fixture folder, loads it into the shared g_terrain,
// and checks terrain_save through the files on disk and a second load. The fixture class spoils
// two members first, a decal without a picture and an all-white shading file, so the round trip
// covers them too. The failure tests put folders where files should go, deform the ground, then
// compare the old bytes and the newest line of the message ring.
std::string folder() { return test_home_data_folder() + "fixture/"; }

// The newest line sits just below g_msg_head; the test for 0 keeps an empty ring from being read
// at index -1.
std::string last_line() { return g_msg_head > 0 ? g_msg_ring[g_msg_head - 1] : ""; }

// A fixture with plain members, loaded.
class TerrainSave : public ::testing::Test {
 protected:
  void SetUp() override {
    TrackOptions options = test_track_options();
    // Uncompressed, so that decals can be read and extended as text below.
    options.gzip = 0;
    options.shading_x2 = 0;
    test_remove_folder(folder());
    test_write_track(options, &ground_);
    // One decal whose picture is missing.
    std::string decals = test_read_file(folder() + "decals");
    test_write_file(folder() + "decals", decals + "[100 200] 0.5 10 2 @decals/missing.png\n");
    // Every shading byte 255: it loads as 127.
    test_write_file(folder() + "shading.ppm",
                    mkdata_format("P6\n257 257\n255\n") + std::string(257 * 257 * 3, '\xff'));
    // Emptied before the load, so messages and textures of an earlier test don't carry over.
    msg_reset_for_test();
    tex_reset_for_test();
    ASSERT_EQ(terrain_load(g_terrain, "@fixture", 1), 1);
    g_track_dir = "fixture";
  }
  void TearDown() override { terrain_free(g_terrain); }
  TrackGround ground_;
};

TEST_F(TerrainSave, LoadSaveLoadKeepsTheGround) {
  // Copies, because terrain_free comes before the comparison.
  std::vector<float> heights(g_terrain->heights, g_terrain->heights + 257 * 257);
  std::vector<uint8_t> map(g_terrain->tile_map, g_terrain->tile_map + 128 * 128);
  int decals = g_terrain->decals.count;
  std::vector<std::string> names;
  for (int i = 0; i < decals; i++) names.push_back(((Decal*)g_terrain->decals.items)[i].name);
  EXPECT_EQ(names.back(), "@decals/missing.png");
  // One step of a 16-bit height: the span cut into 65535 parts. A reloaded height may be off by
  // about one step.
  float quantum = (g_terrain->max_height - g_terrain->min_height) / 65535;
  ASSERT_EQ(terrain_save(g_terrain), 1);
  // The header "P6\n257 257\n255\n" is 3 + 8 + 4 = 15 bytes, so this is the first pixel. 127 in
  // memory is written doubled here, 254, and as it is to shadingx2.ppm.
  EXPECT_EQ(test_read_file(folder() + "shading.ppm").substr(15, 3), "\xfe\xfe\xfe");
  EXPECT_EQ(test_read_file(folder() + "shadingx2.ppm").substr(15, 3), "\x7f\x7f\x7f");
  EXPECT_FALSE(std::ifstream(folder() + "terrain.hf.new").good());
  terrain_free(g_terrain);
  ASSERT_EQ(terrain_load(g_terrain, "@fixture", 1), 1);
  for (int k = 0; k < 257 * 257; k++) ASSERT_NEAR(g_terrain->heights[k], heights[k], quantum * 1.01f) << k;
  for (int k = 0; k < 257 * 257 * 3; k++) ASSERT_EQ(g_terrain->shading[k], 127);
  EXPECT_EQ(0, memcmp(g_terrain->tile_map, map.data(), map.size()));
  ASSERT_EQ(g_terrain->decals.count, decals);
  for (int i = 0; i < decals; i++) EXPECT_EQ(((Decal*)g_terrain->decals.items)[i].name, names[i]);
}

TEST_F(TerrainSave, AFlatFieldSaves) {
  // The span becomes 0, so a height step is 0 too; the heights must still come back exactly, not
  // as a division by zero.
  for (int k = 0; k < 257 * 257; k++) g_terrain->heights[k] = 12.5f;
  ASSERT_EQ(terrain_save(g_terrain), 1);
  terrain_free(g_terrain);
  ASSERT_EQ(terrain_load(g_terrain, "@fixture", 1), 1);
  EXPECT_EQ(g_terrain->min_height, 12.5f);
  EXPECT_EQ(g_terrain->max_height, 12.5f);
  for (int k = 0; k < 257 * 257; k++) ASSERT_EQ(g_terrain->heights[k], 12.5f);
}

// A folder in the place of one of the files: nothing is replaced, the
// player is told which file, and no temporary file stays.
TEST_F(TerrainSave, AFolderInTheWayFailsBeforeAnythingIsReplaced) {
  for (const char* name : {"terrain.png", "tilemap", "decals"}) {
    SCOPED_TRACE(name);
    std::string hf = test_read_file(folder() + "terrain.hf");
    std::string png = test_read_file(folder() + "terrain.png");
    remove((folder() + name).c_str());
    ASSERT_EQ(mkdir((folder() + name).c_str(), 0755), 0);
    // Changes the heights, so a terrain.hf replaced by mistake would differ from the copy in hf.
    terrain_deform(g_terrain, 1000, 1000, 100, 20);
    EXPECT_EQ(terrain_save(g_terrain), 0);
    // Told by the group replace, which checks every target first.
    EXPECT_EQ(last_line(), std::string("Can't save 'fixture/") + name + "': Is a directory\n");
    EXPECT_TRUE(test_read_file(folder() + "terrain.hf") == hf);
    // In the first pass terrain.png is itself the folder, so there are no bytes to compare.
    if (std::string(name) != "terrain.png") {
      EXPECT_TRUE(test_read_file(folder() + "terrain.png") == png);
    }
    EXPECT_FALSE(std::ifstream(folder() + "terrain.hf.new").good());
    rmdir((folder() + name).c_str());
    // With the folder gone the same save works, and it puts the removed file back for the next
    // pass.
    ASSERT_EQ(terrain_save(g_terrain), 1);
  }
}

TEST_F(TerrainSave, ATemporaryFileThatCannotBeWritten) {
  // Blocks the temporary name, not the target; the message still names terrain.png without ".new".
  ASSERT_EQ(mkdir((folder() + "terrain.png.new").c_str(), 0755), 0);
  std::string hf = test_read_file(folder() + "terrain.hf");
  terrain_deform(g_terrain, 1000, 1000, 100, 20);
  EXPECT_EQ(terrain_save(g_terrain), 0);
  EXPECT_EQ(last_line(), "Can't save 'fixture/terrain.png': Is a directory\n");
  EXPECT_TRUE(test_read_file(folder() + "terrain.hf") == hf);
}

}  // namespace
