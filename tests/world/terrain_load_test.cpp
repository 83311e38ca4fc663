// Loading the ground headless: one table over generated n = 7 fixtures in
// their variants, each tampered with as its case needs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/gfx/texture.h"
#include "base/util/msg.h"
#include "support/files.h"
#include "support/track_fixture.h"
#include "tools/mkdata/kit/kit.h"
#include "world/terrain.h"

namespace {

// Drives terrain_load through the table CASES without a GL context. For a row, the Case test sets
// the track options, writes a fresh track, lets the row tamper with its files, resets the messages
// and loads. It then compares the whole message list in order, so one extra line fails a row, and
// checks either the loaded ground or that g_terrain was left empty. The rows share one folder and
// g_terrain, which is why the folder is removed first and the terrain freed last.
std::vector<std::string> told() {
  std::vector<std::string> lines;
  for (int i = 0; i < g_msg_head; i++) lines.push_back(g_msg_ring[i]);
  return lines;
}

// Where "@fixture" lives on disk; the trailing slash lets callers append a bare member name.
std::string folder() { return test_home_data_folder() + "fixture/"; }

// Writes a plain member. Where a gzipped one of the same name stays beside it, the rows expect the
// plain one to be read.
void put(const char* name, const std::string& bytes) { test_write_file(folder() + name, bytes); }

// Removes both forms, since the gzip option decides which one was written; failing to remove an
// absent file is harmless.
void drop(const char* name) {
  remove((folder() + name).c_str());
  remove((folder() + name + ".gz").c_str());
}

// Builds a binary PNM whose samples all have one value: P6 takes 3 channels, P5 takes 1. Sizes are
// free, so rows can make pictures that don't fit the field.
std::string pnm(const char* magic, int width, int height, int channels, int value) {
  return mkdata_format("%s\n%d %d\n255\n", magic, width, height) +
         std::string((size_t)width * height * channels, (char)value);
}

// Where this line stands in a row's list shows how far the load got: header errors and short
// inline samples stop it before the mode is told, while shading, picture and tile errors come
// after it.
const char* const MODE_LINE = "Terrain texture rendering with TexSubImage";
const char* const BAD_HEADER[] = {"Bad height field parameters", "Error reading heights"};
const char* const NO_PICTURE[] = {"Can't read 'terrain.png'", "Error reading heights"};
const char* const SHORT_HEIGHTS = "Heights end early in 'terrain.hf'";

// options runs before the track is written and edit after it. lines is the complete expected
// output, and check runs only when result is 1, so failing rows leave it null.
struct LoadCase {
  const char* what;
  void (*options)(TrackOptions*);
  void (*edit)();
  int result;
  std::vector<std::string> lines;
  void (*check)(const Terrain* t, const TrackGround& g);
};

// Heights are compared exactly, without a tolerance. The sample count is asserted first because
// the loops index the terrain by the generated ground's sizes.
void same_ground(const Terrain* t, const TrackGround& g) {
  ASSERT_EQ(t->samples, g.samples);
  EXPECT_EQ(t->min_height, g.min_height);
  EXPECT_EQ(t->max_height, g.max_height);
  for (size_t k = 0; k < g.heights.size(); k++) ASSERT_EQ(t->heights[k], g.heights[k]) << k;
  EXPECT_EQ(0, memcmp(t->shading, g.shading.data(), g.shading.size()));
  for (size_t k = 0; k < g.shadows.size(); k++) ASSERT_EQ(t->shadows[k], g.shadows[k]) << k;
  EXPECT_EQ(0, memcmp(t->tile_map, g.tile_map.data(), g.tile_map.size()));
  EXPECT_EQ(t->tile_count, trackgen_tile_count());
}

// The Case test calls options and edit without a null test, so rows with nothing to change need
// these no-ops.
void nothing(TrackOptions*) {}
void keep() {}

void header(const char* text) { put("terrain.hf", text); }

// A header holds n, spacing, minimum and maximum height; a colon after them announces inline
// samples. n gives 2^(n+1) + 1 samples per side, so 7 means 257 and 12 means 8193, and values
// outside 7 to 12 are refused. Overflow counts as a bad header too: 256 steps of 1e37 make
// 2.56e39, beyond a float's range of about 3.4e38.
const LoadCase CASES[] = {
    {"terrain.png", nothing, keep, 1, {MODE_LINE}, same_ground},
    {"inline samples", [](TrackOptions* o) { o->inline_samples = 1; }, keep, 1, {MODE_LINE}, same_ground},
    {"plain members", [](TrackOptions* o) { o->gzip = 0; }, keep, 1, {MODE_LINE}, same_ground},
    {"shading.ppm and texturelist",
     [](TrackOptions* o) { o->shading_x2 = 0, o->tileinfo = 0; }, keep, 1, {MODE_LINE},
     [](const Terrain* t, const TrackGround& g) {
       // Values from shading.ppm are capped at 127, so 200 becomes 127 and 90 stays 90;
       // shadingx2.ppm is taken as it is.
       for (size_t k = 0; k < g.shading.size(); k++) ASSERT_EQ(t->shading[k], g.shading[k] > 127 ? 127 : g.shading[k]);
       EXPECT_EQ(t->tile_count, trackgen_tile_count());
     }},
    // A file cut short of its samples is refused before the field is built.
    {"inline samples ending early",
     [](TrackOptions* o) { o->inline_samples = 1, o->gzip = 0; },
     [] {
       // This needs the plain member, hence gzip = 0 above: the file is read back and loses its
       // last 1001 bytes.
       std::string hf = test_read_file(folder() + "terrain.hf");
       put("terrain.hf", hf.substr(0, hf.size() - 1001));
     },
     0, {SHORT_HEIGHTS, BAD_HEADER[1]}, nullptr},
    {"the largest field without samples", nothing, [] { header("12 1 0 1 :"); }, 0,
     {SHORT_HEIGHTS, BAD_HEADER[1]}, nullptr},
    {"gzipped samples ending early", nothing,
     [] {
       // Both forms go, or the intact header could be read instead. The new one promises 257 x 257
       // = 66049 samples and holds 100 bytes.
       drop("terrain.hf");
       put("terrain.hf.gz", mkdata_gzip("7 1 0 1 :" + std::string(100, '\1')));
     },
     0, {SHORT_HEIGHTS, BAD_HEADER[1]}, nullptr},
    {"a smaller terrain.png repeats its edge", nothing,
     [] {
       // 2 x 3 samples, big-endian: 0, 65535 / 1000, 2000 / 3000, 4000.
       const uint8_t rows[] = {0, 0, 255, 255, 3, 232, 7, 208, 11, 184, 15, 160};
       put("terrain.png", mkdata_png(2, 3, MKDATA_PNG_GREY, 16, rows));
     },
     1, {MODE_LINE},
     [](const Terrain* t, const TrackGround&) {
       // The comparisons below are exact, so this has to round just as the loader does; reordering
       // the factors could change the last bit.
       auto h = [&](int v) { return t->min_height + (t->max_height - t->min_height) * (float)v * (1.0f / 65535.0f); };
       int U = t->samples;
       EXPECT_EQ(t->heights[0], h(0));
       EXPECT_EQ(t->heights[1], h(65535));
       // Columns past the picture's second repeat it, so the row's end still reads 65535.
       EXPECT_EQ(t->heights[U - 1], h(65535));
       EXPECT_EQ(t->heights[U], h(1000));
       // Column 5 of the last row lies beyond the picture both ways and takes its bottom right
       // sample.
       EXPECT_EQ(t->heights[(size_t)U * (U - 1) + 5], h(4000));
     }},
    // A picture that cannot be read is no flat ground: the load fails.
    {"no terrain.png", nothing, [] { drop("terrain.png"); }, 0, {MODE_LINE, NO_PICTURE[0], NO_PICTURE[1]}, nullptr},
    {"terrain.png cut short", [](TrackOptions* o) { o->gzip = 0; },
     [] { put("terrain.png", test_read_file(folder() + "terrain.png").substr(0, 3000)); }, 0,
     {MODE_LINE, NO_PICTURE[0], NO_PICTURE[1]}, nullptr},
    {"three numbers", nothing, [] { header("7 8 1\n"); }, 0, {BAD_HEADER[0], BAD_HEADER[1]}, nullptr},
    {"n 6", nothing, [] { header("6 8 0 10\n"); }, 0, {BAD_HEADER[0], BAD_HEADER[1]}, nullptr},
    {"n 13", nothing, [] { header("13 8 0 10\n"); }, 0, {BAD_HEADER[0], BAD_HEADER[1]}, nullptr},
    {"spacing 0", nothing, [] { header("7 0 0 10\n"); }, 0, {BAD_HEADER[0], BAD_HEADER[1]}, nullptr},
    {"spacing not finite", nothing, [] { header("7 inf 0 10\n"); }, 0, {BAD_HEADER[0], BAD_HEADER[1]}, nullptr},
    {"min above max", nothing, [] { header("7 8 10 0\n"); }, 0, {BAD_HEADER[0], BAD_HEADER[1]}, nullptr},
    // Sizes and heights that overflow are no field.
    {"world size overflows", nothing, [] { header("7 1e37 -2 38\n"); }, 0, {BAD_HEADER[0], BAD_HEADER[1]}, nullptr},
    {"heights overflow", nothing, [] { header("7 1 8 3e38\n"); }, 0, {BAD_HEADER[0], BAD_HEADER[1]}, nullptr},
    {"height range overflows", nothing, [] { header("7 1 -3e38 3e38\n"); }, 0, {BAD_HEADER[0], BAD_HEADER[1]}, nullptr},
    {"shadingx2.ppm wins", nothing, [] { put("shading.ppm", pnm("P6", 257, 257, 3, 200)); }, 1,
     {MODE_LINE}, same_ground},
    {"shading.ppm of 255", [](TrackOptions* o) { o->shading_x2 = 0; },
     [] { put("shading.ppm", pnm("P6", 257, 257, 3, 255)); }, 1, {MODE_LINE},
     [](const Terrain* t, const TrackGround&) {
       for (int k = 0; k < 257 * 257 * 3; k++) ASSERT_EQ(t->shading[k], 127);
     }},
    // Refused on its shading before its field of 8193 x 8193 is built.
    {"the largest field from a missing picture", nothing,
     [] {
       header("12 1 0 1\n");
       // The picture is missing as well, yet the shading is the sole complaint, which shows that
       // it is checked first.
       drop("terrain.png");
     },
     0, {MODE_LINE, "Bad shading dimensions (257x257)"}, nullptr},
    {"bad shading size", nothing, [] { put("shadingx2.ppm", pnm("P6", 5, 4, 3, 100)); }, 0,
     {MODE_LINE, "Bad shading dimensions (5x4)"}, nullptr},
    {"no shading", nothing, [] { drop("shadingx2.ppm"); }, 0,
     {MODE_LINE, "Can't open '@fixture/shading.ppm'"}, nullptr},
    {"bad shadow size", nothing, [] { put("shadows.pgm", pnm("P5", 3, 3, 1, 0)); }, 0,
     {MODE_LINE, "Bad shadow dimensions (3x3)"}, nullptr},
    {"no tile map", nothing, [] { drop("tilemap"); }, 0, {MODE_LINE, "Can't open '@fixture/tilemap'"}, nullptr},
    {"a tile byte above the count", nothing,
     [] {
       std::string map(128 * 128, '\0');
       // 255 lies past the last tile and is clamped to tile_count - 1, while 7 is a valid index
       // and stays.
       map[0] = (char)255;
       map[1] = 7;
       put("tilemap", map);
     },
     1, {MODE_LINE},
     [](const Terrain* t, const TrackGround&) {
       EXPECT_EQ(t->tile_map[0], t->tile_count - 1);
       EXPECT_EQ(t->tile_map[1], 7);
     }},
    {"a short tile map", nothing, [] { put("tilemap", std::string(10, '\3')); }, 1,
     {MODE_LINE, "The tile map ends early: the rest shows the first tile"},
     [](const Terrain* t, const TrackGround&) {
       // The ten bytes given fill entries 0 to 9; the rest must be 0, not leftovers.
       EXPECT_EQ(t->tile_map[9], 3);
       for (int k = 10; k < 128 * 128; k++) ASSERT_EQ(t->tile_map[k], 0);
     }},
    {"tileinfo without addtile", nothing, [] { put("tileinfo", "texture @ground/loam.png\n"); }, 0,
     {MODE_LINE, "No ground tiles: the track's tile list is empty"}, nullptr},
    {"empty texturelist", [](TrackOptions* o) { o->tileinfo = 0; }, [] { put("texturelist", ""); }, 0,
     {MODE_LINE, "No ground tiles: the track's tile list is empty"}, nullptr},
    {"no decals", [](TrackOptions* o) { o->decals = 0; }, keep, 1, {MODE_LINE},
     [](const Terrain* t, const TrackGround&) {
       EXPECT_EQ(t->has_decals, 0);
       EXPECT_EQ(t->decals.items, nullptr);
     }},
    {"decal records", nothing,
     [] {
       // Traced through: @a.png is kept, the next three are skipped for their sizes, @b.png is
       // kept, and the nan stops reading before @after.png. That leaves two.
       put("decals",
           "[10 20] 0.5 4 2 @a.png\n[10 20] 0.5 0 2 @zero-size.png\n[10 20] 0.5 4 -1 @bad-aspect.png\n"
           "[10 20] 0.5 3000 1 @too-big.png\n[30 40] 0 4 1 @b.png\n[1 nan] 0 4 1 @c.png\n"
           "[50 60] 0 4 1 @after.png\n");
     },
     1, {MODE_LINE},
     [](const Terrain* t, const TrackGround&) {
       // A record that is not finite ends the list; bad sizes are skipped,
       // and decals whose picture is missing are kept by name.
       ASSERT_EQ(t->decals.count, 2);
       const Decal* d = (const Decal*)t->decals.items;
       EXPECT_STREQ(d[0].name, "@a.png");
       EXPECT_EQ(d[0].image, nullptr);
       EXPECT_FLOAT_EQ(d[0].sin_angle, sinf(0.5f));
       EXPECT_STREQ(d[1].name, "@b.png");
       EXPECT_EQ(d[1].x, 30);
     }},
    {"decals", nothing, keep, 1, {MODE_LINE},
     [](const Terrain* t, const TrackGround&) {
       EXPECT_EQ(t->has_decals, 1);
       EXPECT_GT(t->decals.count, 5);
     }},
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.what; }

class TerrainLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(TerrainLoad, Case) {
  const LoadCase& c = GetParam();
  TrackOptions options = test_track_options();
  c.options(&options);
  TrackGround ground;
  // Files a former row added, such as an extra shading.ppm, would otherwise leak into this one.
  test_remove_folder(folder());
  test_write_track(options, &ground);
  // Has to follow the writing, which would overwrite the edits, and precede the message reset, so
  // that told() holds just the load's own lines.
  c.edit();
  msg_reset_for_test();
  tex_reset_for_test();
  ASSERT_EQ(terrain_load(g_terrain, "@fixture", 1), c.result);
  EXPECT_EQ(told(), c.lines);
  if (c.result) {
    EXPECT_EQ(g_terrain->render_mode, 1);
    EXPECT_EQ(g_terrain->size_log2, 7);
    // 257 samples make 256 steps, 8 apart. Rows that succeed leave terrain.hf's header values
    // alone, so this holds for them all.
    EXPECT_EQ(g_terrain->world_size, 2048.0f);
    if (c.check) c.check(g_terrain, ground);
  } else {
    // A failed load must leave nothing behind, even when it had already announced its mode.
    EXPECT_EQ(g_terrain->heights, nullptr);
    EXPECT_EQ(g_terrain->render_mode, 0);
  }
  // Runs after failed loads too, so freeing an empty terrain has to work.
  terrain_free(g_terrain);
  EXPECT_EQ(g_terrain->heights, nullptr);
}

// gtest accepts only letters, digits and underscores here, so "n 13" becomes "n_13". Names must
// also be unique, so two rows may not differ in punctuation alone.
std::string case_name(const ::testing::TestParamInfo<LoadCase>& info) {
  std::string name;
  // The cast matters because isalnum is undefined for negative char values.
  for (const char* p = info.param.what; *p; p++) name += isalnum((unsigned char)*p) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TerrainLoad, ::testing::ValuesIn(CASES), case_name);

}  // namespace
