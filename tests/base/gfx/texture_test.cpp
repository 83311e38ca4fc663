// The texture manager's processor side: fitting, border colour, the
// animation steps and ANIM1 files, the image cache and its purge, and the
// graphics-off mode (no context: id 0 and no GL call).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/data/stream.h"
#include "base/gfx/image.h"
#include "base/gfx/texture.h"
#include "base/util/msg.h"
#include "gfx_fixture.h"

namespace {

// Checks the parts of the texture manager that work on plain memory and files: choosing and
// resampling sizes, picking a border colour, finishing a plate, stepping and reading animations,
// and caching decoded images. The fitting and step tests call their functions directly on tables
// of numbers. The fixture tests write small files, load them by path and look at the pixels, the
// last message and the cache count. Both ends of a fixture test reset the texture state, because
// the cache and generation are globals that would carry over into the next test.
class TextureCache : public ::testing::Test {
 protected:
  void SetUp() override {
    tex_reset_for_test();
    msg_reset_for_test();
    g_texture_detail = 0;
  }
  void TearDown() override { tex_reset_for_test(); }
};

// The encoder's block is released with free(), so its bytes are copied into the string first. The
// string is built with a length and may hold zeros.
std::string w7_frame(int width, int height, uint8_t value) {
  std::vector<uint8_t> px(width * height * 4, value);
  size_t size;
  uint8_t* bytes = image_encode_predictive(px.data(), width, height, 4, &size);
  std::string out((const char*)bytes, size);
  free(bytes);
  return out;
}

// An RGB P6 file whose pixel (x, y) is (x, y, 7).
std::string p6_file(int width, int height) {
  // Coordinates are stored as single bytes, so pictures up to 256 pixels a side keep every x and y
  // distinct.
  std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) out += {(char)x, (char)y, 7};
  return out;
}

// A level is dropped just while both sides are above 128, up to the detail number. 1024 x 256 at
// detail 3 drops once to 512 x 128 and stops there. The offset is the size of the skipped levels:
// for 512 x 512 at detail 2, (262144 + 65536) * 4 = 1310720 bytes.
TEST(TextureFit, DetailDropTable) {
  struct Case {
    int width, height, detail, want_width, want_height;
    size_t want_offset;
  } cases[] = {
      {512, 512, 2, 128, 128, (512 * 512 + 256 * 256) * 4},
      {256, 128, 2, 256, 128, 0},  // the height is not above 128
      {1024, 256, 3, 512, 128, 1024 * 256 * 4},
      {512, 512, 0, 512, 512, 0},
      {4, 1, 5, 4, 1, 0},
  };
  for (const Case& c : cases) {
    // Width and height go in as the original size and come out as the reduced one, so copies are
    // passed and the table stays intact.
    int w = c.width, h = c.height;
    size_t offset;
    tex_fit_drop(&w, &h, 4, c.detail, &offset);
    EXPECT_EQ(w, c.want_width) << c.width << "x" << c.height;
    EXPECT_EQ(h, c.want_height);
    EXPECT_EQ(offset, c.want_offset);
  }
  // A side that already is a power of two is its own answer; others go up, so 300 gives 512 and
  // never 256.
  const int sides[][2] = {{1, 1}, {2, 2}, {3, 4}, {200, 256}, {300, 512}, {513, 1024}};
  for (const auto& s : sides) EXPECT_EQ(tex_pow2_above(s[0]), s[1]);
}

TEST(TextureFit, ImageFitResamplesAndDrops) {
  // 300 x 200 becomes 512 x 256 by nearest neighbour.
  std::vector<uint8_t> src(image_chain_bytes(300, 200, 4));
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 300; x++) {
      uint8_t* p = &src[(y * 300 + x) * 4];
      p[0] = (uint8_t)x;
      p[1] = (uint8_t)y;
      // x runs to 299 and does not fit in one byte, so its high part goes into blue; red and blue
      // together name the source column.
      p[2] = (uint8_t)(x >> 8);
      p[3] = 255;
    }
  // The block comes from malloc because the fit takes it over: afterwards the test frees just the
  // pointer it got back.
  uint8_t* pixels = (uint8_t*)malloc(src.size());
  memcpy(pixels, src.data(), src.size());
  int w = 300, h = 200;
  pixels = tex_image_fit(pixels, &w, &h, 4, 0);
  ASSERT_EQ(w, 512);
  ASSERT_EQ(h, 256);
  // Row 100 of 256 comes from 100 * 200 / 256 = 78, and column 511 of 512 from 511 * 300 / 512 =
  // 299, both rounded down. Column 299 is stored as 43 in red and 1 in blue.
  const uint8_t* p = pixels + (100 * 512 + 511) * 4;  // from source (299, 78)
  EXPECT_EQ(p[0], 299 & 255);
  EXPECT_EQ(p[2], 1);
  EXPECT_EQ(p[1], 78);
  free(pixels);

  // A power of two that keeps its size is returned as it is; one that
  // drops levels is a copy of the rest of its chain.
  std::vector<uint8_t> square(image_chain_bytes(512, 512, 4));
  for (size_t i = 0; i < square.size(); i++) square[i] = (uint8_t)(i * 7 / 3);
  uint8_t* same = (uint8_t*)malloc(square.size());
  memcpy(same, square.data(), square.size());
  w = h = 512;
  EXPECT_EQ(tex_image_fit(same, &w, &h, 4, 0), same);
  // The first call left both sides at 512, so the same block can be fitted again, now at detail 2.
  // The old block is given up here, which is why just the new one is freed.
  uint8_t* dropped = tex_image_fit(same, &w, &h, 4, 2);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 128);
  // The first two levels are skipped. The bytes compared run from the 128 x 128 level to the end
  // of the chain, so the smaller levels must have been copied too.
  size_t offset = (512 * 512 + 256 * 256) * 4;
  EXPECT_EQ(memcmp(dropped, square.data() + offset, square.size() - offset), 0);
  free(dropped);
}

// Fitting to powers of two may pass the picture limit that the picture
// itself kept to: such a fit is refused, never allocated short.
TEST(TextureFit, FitBeyondTheLimitIsRefused) {
  struct Case {
    int width, height, depth, fitted_width, fitted_height;  // fitted 0: refused
  };
  // The limit applies to the fitted size and not to the given one. 8193 x 8193 would become 16384
  // x 16384, which is 2^28 pixels, and is refused at depth 3 as well as 4; 8192 x 16384 and 32768
  // x 4096 are 2^27 pixels and pass. A side of 0 is refused too.
  const Case cases[] = {
      {300, 200, 4, 512, 256},     {1, 1, 3, 1, 1},          {8192, 16384, 4, 8192, 16384},
      {8193, 8193, 4, 0, 0},       {8193, 8193, 3, 0, 0},    {16385, 4097, 4, 0, 0},
      {32768, 4096, 4, 32768, 4096}, {32768, 4097, 4, 0, 0}, {0, 5, 4, 0, 0},
  };
  for (const Case& c : cases) {
    int w = -1, h = -1;
    int ok = tex_pow2_fit(c.width, c.height, c.depth, &w, &h);
    EXPECT_EQ(c.fitted_width != 0, ok != 0) << c.width << "x" << c.height;
    // After a refusal the output sizes mean nothing to the test and are not looked at.
    if (!ok) continue;
    EXPECT_EQ(c.fitted_width, w) << c.width << "x" << c.height;
    EXPECT_EQ(c.fitted_height, h) << c.width << "x" << c.height;
  }
  // The source is null, so the refusal has to come before any pixel is read.
  EXPECT_EQ(nullptr, tex_resample(nullptr, 8193, 8193, 4, 16384, 16384));
}

TEST(TextureFit, BorderColourFromEdges) {
  // 24 of the 48 pixels lie on the edge. Two of them, at x = 3 in the top and bottom rows, have
  // green 200, so pure red wins by 22 to 2. The result is the most frequent colour and not an
  // average, which would give some green.
  const int w = 8, h = 6;
  std::vector<uint8_t> px(w * h * 3, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* p = &px[(y * w + x) * 3];
      bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      p[0] = edge ? 255 : 0;  // the inside is green and does not count
      p[1] = edge ? (x == 3 ? 200 : 0) : 255;
    }
  float rgba[4];
  tex_border_colour(px.data(), w, h, rgba);
  EXPECT_FLOAT_EQ(rgba[0], 1.0f);
  EXPECT_FLOAT_EQ(rgba[1], 0.0f);
  EXPECT_FLOAT_EQ(rgba[2], 0.0f);
  EXPECT_FLOAT_EQ(rgba[3], 0.0f);
  // A tie goes to the first bin: black before white.
  const uint8_t two[] = {255, 255, 255, 0, 0, 0};
  tex_border_colour(two, 2, 1, rgba);
  EXPECT_FLOAT_EQ(rgba[0], 0.0f);
  // Channels quantise to sevenths: 128 is bin 3.
  const uint8_t mid[] = {128, 37, 255};
  // 37 is the lowest value that reaches bin 1, as 37 * 7 / 255 is just over 1; 255 alone reaches
  // bin 7.
  tex_border_colour(mid, 1, 1, rgba);
  EXPECT_FLOAT_EQ(rgba[0], 3.0f / 7);
  EXPECT_FLOAT_EQ(rgba[1], 1.0f / 7);
  EXPECT_FLOAT_EQ(rgba[2], 1.0f);
}

TEST(TextureFit, PlateColoursAndClearsTheRim) {
  const int w = 8, h = 4;
  std::vector<uint8_t> px(image_chain_bytes(w, h, 4));
  // Just the full-size level is filled; the smaller ones start as zeros, so the 255 expected in
  // them below must be written by the call.
  for (int i = 0; i < w * h; i++) {
    px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = 255;
    px[i * 4 + 3] = 255;
  }
  px[(1 * w + 2) * 4] = 0;  // one dark red channel inside
  const uint8_t a[3] = {200, 100, 0}, b[3] = {10, 20, 250};
  tex_plate_finish(px.data(), w, h, a, b);
  const uint8_t* inside = &px[(1 * w + 3) * 4];
  // Each channel is mapped by itself: 255 gives the first colour's value and 0 the second's. The
  // pixel whose red was set to 0 therefore gets red 10.
  EXPECT_EQ(inside[0], 200);
  EXPECT_EQ(inside[1], 100);
  EXPECT_EQ(inside[2], 0);
  EXPECT_EQ(px[(1 * w + 2) * 4], 10);
  // The levels after 8 x 4 are 4 x 2, 2 x 1 and 1 x 1, where no texel has neighbours on all four
  // sides. They end up white with alpha 0.
  for (size_t i = (size_t)w * h * 4; i < px.size(); i += 4) {  // every smaller level is all rim
    EXPECT_EQ(px[i + 3], 0);
    EXPECT_EQ(px[i], 255);
  }
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[(3 * w + 5) * 4 + 3], 0);
}

TEST(TextureAnimSteps, StepTable) {
  int sequence[3] = {0, 1, 2};
  TextureAnim anim = {};
  anim.length = 3;
  anim.period = 8;
  anim.start = 100;
  anim.sequence = sequence;
  // The step is (time - start) / period: 116 gives 16 / 8 = 2. At 124 the quotient is 3, which
  // wraps to 0 when looping and stays at the last step, 2, when not. A time before the start gives
  // step 0.
  struct Case {
    int loop, time, step;
  } cases[] = {
      {1, 100, 0}, {1, 107, 0}, {1, 108, 1}, {1, 115, 1}, {1, 116, 2}, {1, 123, 2},
      {1, 124, 0}, {1, 50, 0},  {0, 116, 2}, {0, 124, 2}, {0, 9999, 2}, {0, 108, 1},
  };
  for (const Case& c : cases) {
    anim.loop = c.loop;
    EXPECT_EQ(tex_anim_step(&anim, c.time), c.step) << c.loop << " at " << c.time;
  }
}

class AnimFiles : public TextureCache {
 protected:
  // The stream is handed over with "ANIM1" already consumed, since tex_anim_read() begins at the
  // numbers after it. The result is null on failure; otherwise the caller owns it and must pass it
  // to tex_anim_free().
  TextureAnim* read(const std::string& bytes) {
    std::string path = gfx_path("anim.seq");
    gfx_write(path, bytes);
    DataStream* stream = data_open(path.c_str(), "rb");
    EXPECT_NE(stream, nullptr);
    // The scan width of 15 leaves one byte of the 16 for the terminating zero.
    char token[16] = "";
    stream_scanf(stream, "%15s", token);
    EXPECT_STREQ(token, "ANIM1");
    TextureAnim* anim = tex_anim_read(stream);
    data_close(stream);
    return anim;
  }
};

TEST_F(AnimFiles, ReadsFramesOfBothKinds) {
  PngSpec spec;
  spec.width = 2;
  spec.colour = 6;  // RGBA
  spec.rows = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string png = gfx_path("frame.png");
  gfx_write(png, png_bytes(spec));
  // One frame is stored inline and the other names a PNG file, with extra blanks round the path
  // that must not become part of it. The header means 3 steps, 2 images, period 8, looping.
  TextureAnim* anim =
      read("ANIM1 3 2 8 1\n1 0 1\n" + w7_frame(2, 1, 9) + "PNG   " + png + "  \n");
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->length, 3);
  EXPECT_EQ(anim->image_count, 2);
  EXPECT_EQ(anim->period, 8);
  EXPECT_EQ(anim->loop, 1);
  // The current image is the first entry of the sequence, 1, and not simply image 0.
  EXPECT_EQ(anim->current, 1);
  EXPECT_EQ(anim->images[0].pixels[0], 9);
  // Byte 4 is the red of the second pixel, so the PNG was read as 4 bytes a pixel.
  EXPECT_EQ(anim->images[1].pixels[4], 5);
  EXPECT_EQ(anim->images[1].depth, 4);
  tex_anim_free(anim);
}

TEST_F(AnimFiles, BrokenFilesFailWithTheirMessages) {
  PngSpec rgb;
  rgb.width = 2;
  rgb.rows = {1, 2, 3, 4, 5, 6};
  std::string png = gfx_path("rgb.png");
  gfx_write(png, png_bytes(rgb));
  std::string frame = w7_frame(2, 1, 9);
  // Frame numbers in the messages count from 0. Bad header numbers and sequence entries outside
  // the image range fail with no message at all.
  struct Case {
    std::string body;
    std::string message;  // "" when nothing is told
  } cases[] = {
      {"2 2 8 1\n0 1\n" + frame + "JPG x\n", "Error reading .seq frame 1"},
      {"1 1 8 1\n0\n", "Error reading .seq frame 0"},
      {"1 1 8 1\n0\nW7 3 3\n", "Error reading .seq frame 0"},
      {"2 2 8 1\n0 1\n" + frame + "PNG", "EOF while reading .seq"},
      {"2 2 8 1\n0 1\n" + frame + "PNG /no/such.png\n", "Can't read /no/such.png"},
      {"2 2 8 1\n0 1\n" + frame + w7_frame(1, 2, 9), "Width/height mismatch reading .seq"},
      {"2 2 8 1\n0 1\n" + frame + "PNG " + png + "\n", "Depth mismatch reading .seq"},
      {"2 2 8 1\n0 2\n" + frame + frame, ""},  // a step names no image
      {"2 2 8 1\n0 -1\n" + frame + frame, ""},
      {"2 2 0 1\n0 1\n" + frame + frame, ""},  // period below 1
      {"0 1 8 1\n" + frame, ""},
      {"1 0 8 1\n0\n", ""},
      {"1 1 8\n", ""},
      {"2000000000 1 8 1\n0\n", ""},
  };
  for (const Case& c : cases) {
    // The log is emptied each time, so an empty last message proves that this case told nothing.
    msg_reset_for_test();
    EXPECT_EQ(read("ANIM1 " + c.body), nullptr) << c.body;
    EXPECT_EQ(gfx_last_message(), c.message) << c.body;
  }
}

TEST_F(AnimFiles, EveryTruncationFails) {
  std::string body = "2 2 8 1\n0 1\n" + w7_frame(2, 1, 9) + w7_frame(2, 1, 7);
  // The cuts run from an empty body to one that lacks just its last byte. The uncut body is read
  // at the end, to show that the failures come from the cutting.
  for (size_t cut = 0; cut < body.size(); cut++)
    EXPECT_EQ(read("ANIM1 " + body.substr(0, cut)), nullptr) << cut;
  TextureAnim* whole = read("ANIM1 " + body);
  EXPECT_NE(whole, nullptr);
  tex_anim_free(whole);
}

TEST_F(TextureCache, ImageCacheLoadsEveryStillFormat) {
  std::string p6 = gfx_path("still.ppm");
  gfx_write(p6, p6_file(4, 2));
  std::string w6 = gfx_path("still.w6");
  const uint8_t rgb[] = {1, 2, 3};
  size_t size;
  uint8_t* bytes = image_encode_predictive(rgb, 1, 1, 3, &size);
  gfx_write(w6, std::string((const char*)bytes, size));
  free(bytes);
  std::string png = gfx_path("still.png");
  PngSpec spec;
  spec.rows = {4, 5, 6};
  gfx_write(png, png_bytes(spec));

  uint8_t* pixels;
  int w, h;
  ASSERT_TRUE(tex_image_load(p6.c_str(), &pixels, &w, &h));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  // Pixel (3, 1) holds its own coordinates and 7; the P6 file has no alpha, so 255 is filled in.
  const uint8_t want[] = {3, 1, 7, 255};
  EXPECT_EQ(memcmp(pixels + (1 * 4 + 3) * 4, want, 4), 0);
  EXPECT_EQ(pixels[image_chain_bytes(4, 2, 4) - 1], 255);  // the chain is there
  EXPECT_STREQ(tex_image_name(pixels), p6.c_str());
  ASSERT_TRUE(tex_image_load(w6.c_str(), &pixels, &w, &h));
  // The source has 3 bytes a pixel, yet the fourth byte exists and is opaque: cached images are
  // held as RGBA.
  EXPECT_EQ(pixels[3], 255);
  ASSERT_TRUE(tex_image_load(png.c_str(), &pixels, &w, &h));
  EXPECT_EQ(pixels[0], 4);
  EXPECT_EQ(g_image_cache.count, 3);
  EXPECT_FALSE(tex_image_load("/no/such/image.png", &pixels, &w, &h));
  EXPECT_EQ(tex_image_name(nullptr), nullptr);
}

TEST_F(TextureCache, ImageCacheCaseDetailAndPurge) {
  std::string big = gfx_path("Big.ppm");
  gfx_write(big, p6_file(256, 256));
  g_texture_detail = 1;
  uint8_t *first, *again;
  int w, h;
  ASSERT_TRUE(tex_image_load(big.c_str(), &first, &w, &h));
  EXPECT_EQ(w, 128);
  std::string lower = big;
  // "Big.ppm" is 7 characters long, so just the three letters of the name change. No such file is
  // written; the cached picture must answer.
  lower.replace(lower.size() - 7, 3, "big");
  ASSERT_TRUE(tex_image_load(lower.c_str(), &again, &w, &h));
  EXPECT_EQ(again, first);  // no second copy
  EXPECT_EQ(gfx_last_message().rfind("Warning: case mismatch on '", 0), 0u);
  EXPECT_EQ(g_image_cache.count, 1);

  std::string full = gfx_path("full.ppm");
  gfx_write(full, p6_file(256, 256));
  // The "!" keeps the full 256 although detail is still 1, and is not part of the stored name.
  ASSERT_TRUE(tex_image_load(("!" + full).c_str(), &first, &w, &h));
  EXPECT_EQ(w, 256);
  EXPECT_STREQ(tex_image_name(first), full.c_str());

  // Generation 0 stays for the run; later ones go when not used again.
  std::string shared = gfx_path("shared.ppm"), old = gfx_path("old.ppm");
  gfx_write(shared, p6_file(2, 2));
  gfx_write(old, p6_file(2, 2));
  g_texture_generation = 1;
  ASSERT_TRUE(tex_image_load(shared.c_str(), &first, &w, &h));
  ASSERT_TRUE(tex_image_load(old.c_str(), &first, &w, &h));
  g_texture_generation = 2;
  // Asking again marks the shared image as used in generation 2. The purge then removes just the
  // old one of the four entries.
  ASSERT_TRUE(tex_image_load(shared.c_str(), &first, &w, &h));
  tex_purge();
  ASSERT_EQ(g_image_cache.count, 3);
  EXPECT_EQ(tex_image_name(first), shared);
  // Nothing is loaded in generation 3, so the shared image now goes as well, while the two of
  // generation 0 stay.
  g_texture_generation = 3;
  g_debug_level = 1;
  tex_purge();
  g_debug_level = 0;
  EXPECT_EQ(gfx_last_message(), ("deleting image " + shared).substr(0, MSG_LINE_BYTES - 1));
  ASSERT_EQ(g_image_cache.count, 2);
  // The entry keeps the name it was first loaded under, not the lower-case one asked for later.
  EXPECT_STREQ(((ImageEntry**)g_image_cache.items)[0]->name, big.c_str());
}

// A picture that reads but whose fit passes the limit.
TEST_F(TextureCache, ImageWhoseFitIsTooLargeIsRefused) {
  std::string huge = gfx_huge_png("huge.png");
  uint8_t* pixels = nullptr;
  int w = 0, h = 0;
  EXPECT_FALSE(tex_image_load(huge.c_str(), &pixels, &w, &h));
  EXPECT_EQ(g_image_cache.count, 0);
}

TEST_F(TextureCache, WithoutContextNothingTouchesGl) {
  std::string p6 = gfx_path("t.ppm");
  // The file is valid and readable, so the 0 below comes from the absent context and not from a
  // failed read.
  gfx_write(p6, p6_file(2, 2));
  const uint8_t px[4 * 4] = {};
  EXPECT_EQ(tex_load(p6.c_str()), 0);
  EXPECT_EQ(tex_upload(px, 1, 1, 4), 0);
  EXPECT_EQ(tex_upload_fit(px, 1, 1, 4, 0, 0), 0);
  EXPECT_EQ(g_texture_cache.count, 0);
  EXPECT_EQ(g_texture_memory, 0);
  // Both calls must also be harmless with an empty cache and no animations.
  tex_anims_update(100);
  tex_purge();
  EXPECT_EQ(tex_name(0), nullptr);
}

}  // namespace
