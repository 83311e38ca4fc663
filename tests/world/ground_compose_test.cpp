// The processor compositor, exact on small grounds, and its 16-bit spans.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/gfx/image.h"
#include "base/util/random.h"
#include "world/ground_compose.h"
#include "world/ground_fixture.h"
#include "world/terrain.h"

namespace {

std::vector<uint8_t> solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> rgba((size_t)width * height * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = a;
  return rgba;
}

// The composed picture is RGB, three bytes a texel, unlike the RGBA sources. The pointer leads
// into scratch, which the next composition overwrites.
const uint8_t* texel(const Terrain* t, int x, int y) {
  return t->scratch + ((size_t)y * t->texture_size + x) * 3;
}

// Every test runs twice, with the flag off for the portable spans and on for the 16-bit ones. The
// portable form must match exactly, while the other gets a small tolerance. The flag is global, so
// TearDown clears it.
class Compose : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { g_have_mmx = GetParam(); }
  void TearDown() override { g_have_mmx = 0; }
};

TEST_P(Compose, UniformTilesKeepTheirColours) {
  GroundFixture ground(7, 1, 64);
  Terrain* t = ground.terrain();
  ground.set_tile_colour(0, 200, 100, 50);
  ground.set_tile_colour(1, 10, 21, 255);
  // A checkerboard on a map 128 cells wide: i & 127 is the column and i >> 7 the row. Cell 129 is
  // column 1, row 1, whose sum is even, so it gets tile 0.
  for (int i = 0; i < 128 * 128; i++) t->tile_map[i] = (uint8_t)(((i & 127) + (i >> 7)) & 1);
  for (int shade : {128, 64}) {
    ground.fill_shading((uint8_t)shade);
    ground_compose_software(t, 0, 0, 4);  // 16 texels per cell
    int wrong = 0;
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++) {
        bool odd = ((x / 16) + (y / 16)) & 1;
        const int want[3] = {odd ? 10 : 200, odd ? 21 : 100, odd ? 255 : 50};
        // A shading of 128 leaves a colour as it is and 64 halves it, cut down to a whole number:
        // 21 becomes 10.
        for (int c = 0; c < 3; c++)
          wrong += std::abs(texel(t, x, y)[c] - want[c] * shade / 128) > (g_have_mmx ? 2 : 0);
      }
    EXPECT_EQ(wrong, 0) << "shading " << shade;
  }
}

TEST_P(Compose, TheTileMarginNeverShows) {
  GroundFixture ground(7, 1, 64);
  Terrain* t = ground.terrain();
  std::vector<uint8_t> art = solid(64, 64, 0, 180, 0, 255);
  // Paints a red border four texels wide around a green tile. Filtering that reached into the
  // border would bring red into the picture or darken the green.
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++)
      if (x < 4 || y < 4 || x >= 60 || y >= 60) art[(y * 64 + x) * 4] = 255, art[(y * 64 + x) * 4 + 1] = 0;
  ground.set_tile(0, art, 64, 64);
  for (int size : {1, 2, 4}) {  // magnified, one to one, minified
    ground_compose_software(t, 10, 20, size);
    int red = 0;
    for (int i = 0; i < 64 * 64; i++)
      red += t->scratch[i * 3] != 0 || std::abs(t->scratch[i * 3 + 1] - 180) > (g_have_mmx ? 2 : 0);
    EXPECT_EQ(red, 0) << size << " cells";
  }
}

TEST_P(Compose, DecalAlphaBlendsByTheIntegerRule) {
  for (int alpha : {0, 255, 128, 37}) {
    GroundFixture ground(7, 1, 64);
    Terrain* t = ground.terrain();
    ground.set_tile_colour(0, 40, 90, 250);
    // The decal is centred on (1, 1), and the picture has 32 texels per unit, so texel (32, 32)
    // lies well inside it whatever the rotation.
    ground.add_decal(solid(4, 4, 220, 10, 128, (uint8_t)alpha), 4, 4, 1, 1, 0.3f, 4, 1);
    ground_compose_software(t, 0, 0, 1);
    const uint8_t* p = texel(t, 32, 32);
    const int ground_colour[3] = {40, 90, 250}, decal_colour[3] = {220, 10, 128};
    for (int c = 0; c < 3; c++) {
      // One division at the end, rounding down. For alpha 128 in the first channel, (220 * 128 +
      // 40 * 127) / 255 gives 130.
      int want = (decal_colour[c] * alpha + ground_colour[c] * (255 - alpha)) / 255;
      EXPECT_NEAR(p[c], want, g_have_mmx ? 2 : 0) << "alpha " << alpha << " channel " << c;
    }
  }
}

TEST_P(Compose, MagnifiedDecalRampsMinifiedIsNearest) {
  GroundFixture ground(7, 1, 64);
  Terrain* t = ground.terrain();
  ground.set_tile_colour(0, 0, 0, 0);
  std::vector<uint8_t> two = solid(2, 2, 0, 0, 0, 255);
  two[4] = two[5] = two[6] = two[12] = two[13] = two[14] = 255;  // right column white
  ground.add_decal(two, 2, 2, 1, 1, 0, 2, 1);  // covers texture (0, 0) exactly
  ground_compose_software(t, 0, 0, 1);
  // The two decal texels have their centres near columns 16 and 48. Between them the value must
  // climb without a step back, about a quarter at column 24 and half at 32; outside them it must
  // hold at black and white.
  for (int x = 1; x < 64; x++) EXPECT_GE(texel(t, x, 20)[0], texel(t, x - 1, 20)[0]) << x;
  EXPECT_EQ(texel(t, 10, 20)[0], 0);
  EXPECT_NEAR(texel(t, 32, 20)[0], 128, 6);
  EXPECT_GE(texel(t, 60, 20)[0], 253);
  EXPECT_GT(texel(t, 24, 20)[0], 30);
  EXPECT_LT(texel(t, 24, 20)[0], 100);

  // 64 decal texels over 8 picture texels: level 3 of its chain, texel for
  // texel, without blending.
  GroundFixture fine(7, 1, 64);
  Terrain* u = fine.terrain();
  mt_seed(5);
  std::vector<uint8_t> noise(64 * 64 * 4);
  // Every fourth byte is alpha and stays at 255, so the ground's colour cannot mix in and the
  // texels can be compared directly.
  for (size_t i = 0; i < noise.size(); i++) noise[i] = (i & 3) == 3 ? 255 : (uint8_t)mt_next();
  // At 32 texels per unit a size of 0.25 is 8 texels, centred on (24, 40), so the decal covers
  // columns 20 to 27 and rows 36 to 43.
  fine.add_decal(noise, 64, 64, 24.0f / 32, 40.0f / 32, 0, 0.25f, 1);
  ground_compose_software(u, 0, 0, 1);
  std::vector<uint8_t> chain(image_chain_bytes(64, 64, 4));
  memcpy(chain.data(), noise.data(), noise.size());
  image_mip_chain_rgba(chain.data(), 64, 64);
  // The levels lie one after another, largest first, so level 3 starts after 4096 + 1024 + 256 =
  // 5376 texels.
  const uint8_t* level3 = chain.data() + (64 * 64 + 32 * 32 + 16 * 16) * 4;
  int wrong = 0;
  for (int j = 0; j < 8; j++)
    for (int i = 0; i < 8; i++)
      for (int c = 0; c < 3; c++)
        wrong += std::abs(texel(u, 20 + i, 36 + j)[c] - level3[(j * 8 + i) * 4 + c]) >
                 (g_have_mmx ? 1 : 0);
  EXPECT_EQ(wrong, 0);
}

TEST_P(Compose, DecalAcrossTheEdgeIsClipped) {
  GroundFixture ground(7, 1, 64);
  Terrain* t = ground.terrain();
  ground.set_tile_colour(0, 0, 0, 0);
  // Centred at x = 2, the border between the first two pictures, and turned so that its outline
  // crosses the border at a slant.
  ground.add_decal(solid(8, 8, 255, 255, 255, 255), 8, 8, 2.0f, 1.0f, 0.7f, 1.5f, 2);
  std::vector<uint8_t> left, right;
  ground_compose_software(t, 0, 0, 1);
  // Copied because both compositions write to the same scratch buffer.
  left.assign(t->scratch, t->scratch + 64 * 64 * 3);
  ground_compose_software(t, 1, 0, 1);
  right.assign(t->scratch, t->scratch + 64 * 64 * 3);
  // Both sides of the shared edge are painted, in the same rows.
  int rows_left = 0, rows_right = 0, disagree = 0;
  for (int y = 0; y < 64; y++) {
    // These are neighbouring columns, not the same one, so the slanted outline may shift by a row
    // at each end; hence the two rows allowed below.
    bool l = left[(y * 64 + 63) * 3] > 128, r = right[(y * 64 + 0) * 3] > 128;
    rows_left += l, rows_right += r, disagree += l != r;
  }
  EXPECT_GT(rows_left, 10);
  EXPECT_GT(rows_right, 10);
  EXPECT_LE(disagree, 2);
}

// Rows and columns whose centres lie on the quad count as inside: rows
// from the top edge to the bottom edge, both included; columns from just
// right of the left edge.
TEST_P(Compose, QuadRowsOnItsEdgesArePainted) {
  const int SIZE = 8;
  std::vector<uint8_t> dest(SIZE * SIZE * 3, 0);
  std::vector<uint8_t> white = solid(1, 1, 255, 255, 255, 255);
  // The row centres 0.5 and 2.5 fall exactly on the top and bottom edges, so rows 0, 1 and 2 are
  // painted. Column centres 0.5 to 3.5 lie inside, which gives columns 0 to 3.
  const GroundPoint corners[4] = {{0.0f, 0.5f}, {4.0f, 0.5f}, {4.0f, 2.5f}, {0.0f, 2.5f}};
  ground_raster_quad(dest.data(), SIZE, white.data(), 1, 1, corners, {0.0f, 0.5f}, 1, 0, 0, 1);
  for (int y = 0; y < SIZE; y++)
    for (int x = 0; x < SIZE; x++)
      EXPECT_EQ(dest[(y * SIZE + x) * 3], y <= 2 && x < 4 ? 255 : 0) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Spans, Compose, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Sixteen" : "Portable"; });

// The 16-bit forms scale products by 257 * 257 / 65536 and keep finer
// fractions, so near full scale they come out a little higher; on random
// texels, alphas and shading they stay within 2 but for about one in a
// hundred, and never beyond 5.
TEST(GroundSpans, SixteenBitFormsAgreeWithThePortableOnes) {
  // A fixed seed gives the same inputs on every run, so a failure can be repeated.
  mt_seed(11);
  const int W = 16, H = 16, N = 64;
  std::vector<uint8_t> source(W * H * 4), shading(33 * 33 * 3);
  int worst[3] = {0, 0, 0}, far[3] = {0, 0, 0}, total = 0;
  for (int round = 0; round < 300; round++) {
    for (uint8_t& b : source) b = (uint8_t)mt_next();
    // Values run up to 191, on both sides of 128, so the shading darkens some texels and brightens
    // others.
    for (uint8_t& b : shading) b = (uint8_t)(mt_next() % 192);
    uint8_t base[N * 3], a[N * 3], b[N * 3];
    for (uint8_t& v : base) v = (uint8_t)mt_next();
    // Positions are 16.16 fixed point. Spans start from -2 to just under 14 texels in a source 16
    // wide and step by up to 1.5 either way, so many run off an edge and test what happens there.
    int u = (int)(mt_next() % (W << 16)) - (2 << 16), v = (int)(mt_next() % (H << 16)) - (2 << 16);
    int du = (int)(mt_next() % 0x30000) - 0x18000, dv = (int)(mt_next() % 0x30000) - 0x18000;
    for (int kind = 0; kind < 3; kind++) {
      // Both forms start from the same bytes, because a span can depend on what is already there
      // or leave some of it untouched.
      memcpy(a, base, sizeof a);
      memcpy(b, base, sizeof b);
      if (kind == 0) {
        ground_span_nearest(a, N, source.data(), W, H, u, v, du, dv);
        ground_span_nearest16(b, N, source.data(), W, H, u, v, du, dv);
      } else if (kind == 1) {
        ground_span_bilinear(a, N, source.data(), W, H, u, v, du, dv);
        ground_span_bilinear16(b, N, source.data(), W, H, u, v, du, dv);
      } else {
        int x = (int)(mt_next() % (40 << 16)) - (4 << 16), z = (int)(mt_next() % (40 << 16));
        // du / 4 lies within 0x6000 of zero, so adding 0x8000 keeps the step positive, between
        // 0.125 and 0.875 of a cell.
        ground_span_shade(a, N, shading.data(), 33, x, z, du / 4 + 0x8000);
        ground_span_shade16(b, N, shading.data(), 33, x, z, du / 4 + 0x8000);
      }
      for (int i = 0; i < N * 3; i++) {
        int d = std::abs(a[i] - b[i]);
        worst[kind] = d > worst[kind] ? d : worst[kind];
        far[kind] += d > 2;
      }
    }
    // Counted once a round, since each kind compares its own 192 bytes. Over 300 rounds that is
    // 57600 a kind, so at most 1152 bytes of each may differ by more than 2.
    total += N * 3;
  }
  for (int kind = 0; kind < 3; kind++) {
    EXPECT_LE(worst[kind], 5) << kind;
    EXPECT_LE(far[kind] * 50, total) << kind;
  }
}

}  // namespace
