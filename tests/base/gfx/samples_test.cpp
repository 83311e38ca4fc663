// The sample pictures of the game's data package: every format decodes to
// the same checker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/data/stream.h"
#include "base/gfx/image.h"
#include "base/gfx/texture.h"
#include "support/data_package.h"

namespace {

// Decodes the sample pictures through the readers for their formats and compares the bytes, so
// that one checker serves as reference for the rest. still() opens a name, picks the reader from
// the extension or the first word, checks size and depth and returns a copy of the pixels. The
// data package has to be in use before a name beginning with "@samples/" is opened.
class Samples : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
  }
  void TearDown() override {
    // The environment outlives the fixture, so the variable is removed by hand along with the
    // cached folders and index.
    unsetenv("QZ_HOME");
    data_folders_reset_for_test();
    data_index_reset_for_test();
  }
  // Level 0 of a still picture, read the way the texture manager does.
  std::vector<uint8_t> still(const char* name, int depth) {
    uint8_t* pixels = nullptr;
    int w = 0, h = 0, got = 0;
    std::vector<uint8_t> out;
    // If the open fails, the sizes stay 0 and the checks below report the name.
    if (DataStream* stream = data_open(name, "rb")) {
      if (strstr(name, ".png")) {
        // The PNG reader takes a name and not a stream, so this stream only showed that the file
        // opens.
        data_close(stream);
        EXPECT_TRUE(image_read_png(name, &pixels, &w, &h, &got, nullptr)) << name;
      } else if (strstr(name, ".pgm")) {
        EXPECT_TRUE(image_read_pgm(stream, &pixels, &w, &h)) << name;
        data_close(stream);
        got = 1;
      } else {
        char word[16];
        // The first word is consumed here and handed on, since the readers below continue after
        // it. Fifteen characters and the terminator fill the array.
        stream_scanf(stream, "%15s", word);
        bool ppm = word[0] == 'P';
        EXPECT_TRUE(ppm ? image_read_ppm(word, stream, &pixels, &w, &h)
                        : image_read_predictive(word, stream, &pixels, &w, &h, depth))
            << name;
        // The predictive reader is told the depth instead of reporting one.
        got = ppm ? 3 : depth;
        data_close(stream);
      }
    }
    EXPECT_EQ(w, 16) << name;
    EXPECT_EQ(h, 16) << name;
    EXPECT_EQ(got, depth) << name;
    if (pixels) out.assign(pixels, pixels + (size_t)w * h * got);
    // The reader's buffer belongs to the caller; the vector above holds its own copy.
    free(pixels);
    return out;
  }
};

TEST_F(Samples, EveryFormatHoldsTheSameChecker) {
  std::vector<uint8_t> rgb = still("@samples/checker.png", 3);
  ASSERT_EQ(rgb.size(), 16u * 16 * 3);
  for (const char* name :
       {"@samples/checker.ppm", "@samples/checker-text.ppm", "@samples/checker.w6"})
    EXPECT_EQ(still(name, 3), rgb) << name;
  std::vector<uint8_t> rgba = still("@samples/checker-rgba.png", 4);
  EXPECT_EQ(still("@samples/checker.w7", 4), rgba);
  std::vector<uint8_t> grey = still("@samples/checker.pgm", 1);
  EXPECT_EQ(still("@samples/checker-text.pgm", 1), grey);
  std::vector<uint8_t> palette = still("@samples/checker-palette.png", 4);
  // The depths differ, so one channel of each is matched with the same channel of the RGB picture:
  // green for grey, red for RGBA, blue for the palette.
  for (int i = 0; i < 256; i++) {
    EXPECT_EQ(grey[i], rgb[i * 3 + 1]);
    EXPECT_EQ(rgba[i * 4], rgb[i * 3]);
    EXPECT_EQ(palette[i * 4 + 2], rgb[i * 3 + 2]);
  }
  uint16_t* heights;
  int w, h;
  ASSERT_TRUE(image_read_png_gray16("@samples/heights.png", &heights, &w, &h));
  EXPECT_EQ(w, 33);
  // The middle of a 33 pixel row and column is 16; a height of 60000 would not fit in 8 bits.
  EXPECT_EQ(heights[16 * 33 + 16], 60000);
  EXPECT_LT(heights[0], heights[16 * 33 + 16]);
  free(heights);
}

TEST_F(Samples, FlagSequenceReadsItsFrames) {
  DataStream* stream = data_open("@samples/flag.seq", "rb");
  ASSERT_NE(stream, nullptr);
  char word[16];
  // tex_anim_read continues after this word, so it must be consumed first.
  ASSERT_EQ(stream_scanf(stream, "%15s", word), 1);
  EXPECT_STREQ(word, "ANIM1");
  TextureAnim* anim = tex_anim_read(stream);
  data_close(stream);
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->image_count, 3);
  EXPECT_EQ(anim->length, 4);
  EXPECT_EQ(anim->images[2].depth, 4);
  // Each frame is the one before moved two pixels along x.
  EXPECT_EQ(memcmp(anim->images[1].pixels, anim->images[0].pixels + 8, 4), 0);
  EXPECT_EQ(memcmp(anim->images[2].pixels, anim->images[1].pixels + 8, 4), 0);
  tex_anim_free(anim);
}

}  // namespace
