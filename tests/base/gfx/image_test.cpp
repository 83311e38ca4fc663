/*
 * Runs the picture readers and writers on small files built in the test folder, and compares
 * pixels with values worked out by hand or by a second route. A picture comes back as one
 * malloc'ed buffer holding level 0 followed by its smaller levels, so many checks index past width
 * * height * depth to look at a later level. Stream formats go through read_file, PNG files
 * through png_file and a path. Refused input must give 0 and, where the tests look, leave the
 * pixel pointer null.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/data/stream.h"
#include "base/gfx/image.h"
#include "base/util/msg.h"
#include "gfx_fixture.h"
#include "support/file_cuts.h"

namespace {

// Receives what a reader allocates and frees it when the case ends, also when an ASSERT leaves
// early. The null defaults let a failed read be destroyed harmlessly and let tests see that
// nothing was handed out. It must not be copied, since both copies would free the same buffers.
struct Picture {
  uint8_t* pixels = nullptr;
  int width = 0, height = 0, depth = 0;
  char* info = nullptr;
  ~Picture() {
    free(pixels);
    free(info);
  }
};

// Reads a file of text or bytes through the given stream reader.
template <typename Reader>
int read_file(const std::string& bytes, Reader reader) {
  // Each call overwrites the same file, so only one stream can be in use at a time. The stream is
  // closed before the caller looks at the result, so a reader's pixels have to stand on their own.
  std::string path = gfx_path("stream.bin");
  gfx_write(path, bytes);
  DataStream* stream = data_open(path.c_str(), "rb");
  EXPECT_NE(stream, nullptr);
  int ok = reader(stream);
  data_close(stream);
  return ok;
}

int read_rgb(const std::string& bytes, Picture* p) {
  // The stream reader reports no depth; it is 3 by definition here.
  p->depth = 3;
  return read_file(bytes, [&](DataStream* s) {
    return image_read_rgb_stream(s, &p->pixels, &p->width, &p->height);
  });
}

std::string png_file(const std::string& leaf, const PngSpec& spec) {
  std::string path = gfx_path(leaf);
  gfx_write(path, png_bytes(spec));
  return path;
}

TEST(ImageMip, FiveByThreeChainSizes) {
  // 5x3 halves to 2x1 and then 1x1, sides rounding down but not below 1: 15 + 2 + 1 = 18 pixels,
  // times 3 bytes is 54.
  EXPECT_EQ(image_chain_bytes(5, 3, 3), 54u);
  EXPECT_EQ(image_chain_pixels(1, 1), 1u);
  EXPECT_EQ(image_chain_pixels(4, 1), 7u);
  // A chain size of 0 is the refusal value, given for an empty side as well as for one that is too
  // long.
  EXPECT_EQ(image_chain_pixels(0, 5), 0u);
  EXPECT_EQ(image_chain_pixels(IMAGE_SIDE_MAX + 1, 1), 0u);
  // Each side allowed, but too many pixels for any real picture.
  EXPECT_EQ(image_chain_pixels(IMAGE_SIDE_MAX, IMAGE_SIDE_MAX), 0u);
  // 16384 x 16384 is 268435456 pixels and refused, while the 4096-high picture in the next check
  // must still pass: the pixel count has its own limit besides the side limit.
  EXPECT_EQ(image_chain_pixels(16384, 16384), 0u);
  EXPECT_GT(image_chain_pixels(IMAGE_SIDE_MAX, 4096), 0u);
  std::vector<uint8_t> buf(54, 0);
  // Columns 0..4 with red 10, 20, 30, 40, 50 in rows 0 and 1; row 2 dropped.
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++) buf[(y * 5 + x) * 3] = (uint8_t)(10 * (x + 1) + (y == 2 ? 100 : 0));
  // Level 1 starts at byte 15 * 3 = 45 and level 2 at 17 * 3 = 51. The odd column 4 is left out
  // like row 2: the second block is the mean of 30, 40, 30, 40, which is 35, and the last level is
  // (15 + 35) / 2 = 25.
  image_mip_chain_rgb(buf.data(), 5, 3);
  EXPECT_EQ(buf[45], 15);  // level 1, 2x1: mean of 10, 20, 10, 20
  EXPECT_EQ(buf[48], 35);
  EXPECT_EQ(buf[51], 25);  // level 2, 1x1: mean of the pair
}

// Colour is averaged by alpha so that clear pixels do not bleed into the edge of a shape. Alpha
// itself is a plain mean rounded down, 255 / 4 = 63, unless the flag asks for the block's maximum.
// With all four alphas 0 the weights would sum to 0, so that block needs the plain mean: 101 / 4 =
// 25.
TEST(ImageMip, AlphaWeightedBlocks) {
  struct Case {
    uint8_t a[4];
    uint8_t red[4];
    int flags;
    int want_alpha, want_red;
  } cases[] = {
      {{0, 0, 0, 255}, {0, 0, 0, 200}, 0, 63, 200},
      {{0, 0, 0, 255}, {0, 0, 0, 200}, IMAGE_MIP_MAX_ALPHA, 255, 200},
      {{0, 0, 0, 0}, {10, 20, 30, 41}, 0, 0, 25},           // all clear: plain mean
      {{255, 255, 255, 255}, {10, 20, 30, 41}, 0, 255, 25},  // all opaque: plain mean
      {{100, 50, 0, 0}, {90, 30, 250, 250}, 0, 37, 70},      // (9000 + 1500) / 150
  };
  for (const Case& c : cases) {
    // Four pixels of level 0 and one of level 1, which therefore starts at byte 16 with its alpha
    // at 19.
    uint8_t px[(4 + 1) * 4] = {};
    for (int i = 0; i < 4; i++) {
      px[i * 4] = c.red[i];
      px[i * 4 + 3] = c.a[i];
    }
    image_mip_chain(px, 2, 2, 4, c.flags);
    EXPECT_EQ(px[19], c.want_alpha);
    EXPECT_EQ(px[16], c.want_red);
  }
  // A line of four: pairs, weighted unless both are clear or opaque.
  uint8_t line[7 * 4] = {100, 0, 0, 255, 0, 0, 0, 0, 8, 0, 0, 255, 4, 0, 0, 255};
  // Levels of 4, 2 and 1 pixels start at bytes 0, 16 and 24. The first pair keeps red 100 because
  // its other pixel is clear, and gets alpha 255 / 2 = 127; the second is opaque, so (8 + 4) / 2 =
  // 6.
  image_mip_chain(line, 4, 1, 4, 0);
  EXPECT_EQ(line[16], 100);
  EXPECT_EQ(line[19], 127);
  EXPECT_EQ(line[20], 6);
  EXPECT_EQ(line[23], 255);
  EXPECT_EQ(line[24], 37);  // (100 * 127 + 6 * 255) / 382
  EXPECT_EQ(line[27], 191);
}

TEST(ImagePnm, P3ScalesByMaximumWithComments) {
  // Comments are allowed between header fields and among the samples. The head gives three of the
  // six samples, so each case below supplies the rest.
  const std::string head = "P3\n# made by hand\n2 # width\n# height next\n1\n15\n15 7 0  # red\n";
  Picture early;
  EXPECT_FALSE(read_rgb(head + "16 -3", &early));  // the data ends before the last sample
  Picture garbage;
  ASSERT_TRUE(read_rgb(head + "16 -3 x", &garbage));  // a sample that does not read is -1
  EXPECT_EQ(garbage.pixels[5], 0);
  // Each unreadable sample takes its byte: a picture whose samples end
  // long before its declared size is cut, refused before that size is made.
  for (const char* cut : {"P3 4096 4096 255\n9 x 7", "P3 5552 5126 1\nx", "P3 32768 4096 1 x"}) {
    Picture stuck;
    EXPECT_FALSE(read_rgb(cut, &stuck)) << cut;
  }
  Picture q;
  ASSERT_TRUE(read_rgb(head + "16 -3 1\n", &q));
  EXPECT_EQ(q.width, 2);
  EXPECT_EQ(q.height, 1);
  // Samples scale by 255 / 15: 7 becomes 119 and 1 becomes 17. The negative sample clamps to 0.
  const uint8_t want[] = {255, 119, 0, 255, 0, 17};  // 16 clamps to the maximum
  EXPECT_EQ(memcmp(q.pixels, want, 6), 0);
  EXPECT_EQ(q.pixels[6], (255 + 255) / 2);  // the 1x1 level
}

// Sizes must be positive and within the limits, the maximum must lie in 1..255, and the body must
// be complete. The 2147483647 square is there because its pixel count does not fit in 32 bits.
TEST(ImagePnm, RawHeadersAndBodies) {
  struct Case {
    std::string bytes;
    int ok;
  } cases[] = {
      {"P6 2 1 255\n" + std::string("\x01\x02\x03\x04\x05\x06", 6), 1},
      {"P6 2 1 255\n" + std::string("\x01\x02\x03\x04\x05", 5), 0},  // ends early
      {"P6 0 1 255\n", 0},
      {"P6 -2 1 255\n", 0},
      {"P6 40000 1 255\n", 0},
      {"P6 32768 32768 255\n", 0},
      {"P6 2 1 0\n", 0},
      {"P6 2 1 256\n", 0},
      {"P6 2 1\n", 0},
      {"P6 2147483647 2147483647 255\n", 0},
      {"P6", 0},
      {"", 0},
      {"W6 3", 0},
      {"W7 2 2\n" + std::string(15, '\0'), 0},  // one byte short
      {"Q6 1 1 255\n...", 0},
  };
  for (const Case& c : cases) {
    Picture p;
    EXPECT_EQ(read_rgb(c.bytes, &p), c.ok) << c.bytes;
    // Pixels are handed out exactly when the read succeeds, so a caller has nothing to free after
    // a refusal.
    EXPECT_EQ(p.pixels == nullptr, c.ok == 0);
  }
  Picture scaled;
  // With a maximum of 100, 0x32 is 50 and gives 50 * 255 / 100 = 127, rounded down; 0x64 is the
  // maximum itself and gives 255.
  ASSERT_TRUE(read_rgb("P6 1 1 100 " + std::string("\x32\x64\xff", 3), &scaled));
  EXPECT_EQ(scaled.pixels[0], 127);
  EXPECT_EQ(scaled.pixels[1], 255);
  EXPECT_EQ(scaled.pixels[2], 255);  // above the maximum: clamped
}

TEST(ImagePnm, GreyMaps) {
  Picture p;
  // The first sample, 0x0a, is also a newline. Only one white-space byte may be taken after the
  // maximum; skipping more would swallow the sample and leave the body short.
  ASSERT_TRUE(read_file("P5\n3 1\n255\n\x0a\x14\x1e", [&](DataStream* s) {
    return image_read_pgm(s, &p.pixels, &p.width, &p.height);
  }));
  EXPECT_EQ(p.pixels[2], 30);
  Picture q;
  // The text form scales too: with a maximum of 3, sample 1 becomes 85. Pixels are one byte each,
  // so the index is the pixel number.
  ASSERT_TRUE(read_file("P2 # grey\n2 1 3\n3 1\n", [&](DataStream* s) {
    return image_read_pgm(s, &q.pixels, &q.width, &q.height);
  }));
  EXPECT_EQ(q.pixels[0], 255);
  EXPECT_EQ(q.pixels[1], 85);
  Picture r;
  // A colour map is refused by the grey reader rather than converted.
  EXPECT_FALSE(read_file("P6 1 1 255\n...", [&](DataStream* s) {
    return image_read_pgm(s, &r.pixels, &r.width, &r.height);
  }));
}

// Encodes random pixels with 3 and 4 channels and reads each file back at both depths, so adding
// and dropping alpha are covered along with the exact round trip. The odd sides leave a last row
// and column outside the even blocks.
TEST(ImagePredictive, RoundTripSeventeenByNine) {
  const int w = 17, h = 9;
  std::vector<uint8_t> rgba = gfx_random(w * h * 4, 7);
  for (int channels : {3, 4}) {
    std::vector<uint8_t> level(w * h * channels);
    for (int i = 0; i < w * h; i++) memcpy(&level[i * channels], &rgba[i * 4], channels);
    size_t size;
    uint8_t* file = image_encode_predictive(level.data(), w, h, channels, &size);
    std::string bytes((const char*)file, size);
    free(file);
    for (int depth : {3, 4}) {
      Picture p;
      std::string magic = bytes.substr(0, 2);
      // The reader expects the magic word to be consumed already and passed in, so the lambda
      // takes it off the stream first.
      ASSERT_TRUE(read_file(bytes, [&](DataStream* s) {
        char word[16];
        stream_scanf(s, "%15s", word);
        return image_read_predictive(word, s, &p.pixels, &p.width, &p.height, depth);
      }));
      ASSERT_EQ(p.width, w);
      ASSERT_EQ(p.height, h);
      // The expected picture is brought to the asked depth before its levels are made: missing
      // alpha becomes 255, and dropped alpha must not weight the smaller levels.
      std::vector<uint8_t> want(image_chain_bytes(w, h, depth));
      for (int i = 0; i < w * h; i++)
        for (int c = 0; c < depth; c++)
          want[i * depth + c] = c < channels ? level[i * channels + c] : 255;
      image_mip_chain(want.data(), w, h, depth, 0);
      EXPECT_EQ(memcmp(p.pixels, want.data(), want.size()), 0) << magic << " at depth " << depth;
    }
  }
  // A single W7 pixel is stored as its own values.
  Picture one;
  ASSERT_TRUE(read_file("W7\n# one\n1 1\n\x0a\x14\x1e\x28", [&](DataStream* s) {
    // Skips the two magic characters without storing them. The first pixel byte is again a newline
    // value, so the header read must stop right after one.
    stream_scanf(s, "%*2c");
    return image_read_predictive("W7", s, &one.pixels, &one.width, &one.height, 4);
  }));
  const uint8_t want[] = {10, 20, 30, 40};
  EXPECT_EQ(memcmp(one.pixels, want, 4), 0);
}

TEST(ImagePng, ColourTypesExpand) {
  PngSpec rgb;
  rgb.width = 2;
  rgb.rows = {1, 2, 3, 4, 5, 6};
  PngSpec rgba;
  rgba.colour = PNG_COLOR_TYPE_RGBA;
  rgba.rows = {9, 8, 7, 6};
  PngSpec palette;
  palette.width = 3;
  palette.colour = PNG_COLOR_TYPE_PALETTE;
  palette.bits = 4;
  // Three entries but only one alpha: entries beyond the alpha list are opaque, so only the first
  // pixel gets 128. The indices 0, 1, 2 are packed two to a byte, the last half byte being
  // padding.
  palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  palette.trns = {128};
  palette.rows = {0x01, 0x20};
  PngSpec grey2;
  grey2.width = 4;
  grey2.colour = PNG_COLOR_TYPE_GRAY;
  grey2.bits = 2;
  // Two-bit samples spread over the full range by a factor of 85, so 3 becomes 255.
  grey2.rows = {0x1b};  // samples 0, 1, 2, 3
  PngSpec deep;
  deep.colour = PNG_COLOR_TYPE_RGB;
  deep.bits = 16;
  // Each 16-bit sample keeps its high byte: 0x1234 becomes 0x12.
  deep.rows = {0x12, 0x34, 0xab, 0xcd, 0xff, 0x00};
  PngSpec laced = rgb;
  laced.interlace = 1;
  struct Case {
    const char* leaf;
    const PngSpec* spec;
    int depth;
    std::vector<uint8_t> level0;
  } cases[] = {
      {"rgb.png", &rgb, 3, {1, 2, 3, 4, 5, 6}},
      {"rgba.png", &rgba, 4, {9, 8, 7, 6}},
      {"palette.png", &palette, 4, {255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 255}},
      {"grey2.png", &grey2, 3, {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
      {"deep.png", &deep, 3, {0x12, 0xab, 0xff}},
      {"laced.png", &laced, 3, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    Picture p;
    std::string path = png_file(c.leaf, *c.spec);
    ASSERT_TRUE(image_read_png(path.c_str(), &p.pixels, &p.width, &p.height, &p.depth, &p.info))
        << c.leaf;
    EXPECT_EQ(p.depth, c.depth) << c.leaf;
    EXPECT_EQ(p.width, c.spec->width);
    // Only level 0 is compared; the buffer goes on with the smaller levels.
    EXPECT_EQ(std::vector<uint8_t>(p.pixels, p.pixels + c.level0.size()), c.level0) << c.leaf;
    EXPECT_EQ(p.info, nullptr);
  }
}

TEST(ImagePng, InfoTextFromChunksAndCompanion) {
  PngSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.colour = PNG_COLOR_TYPE_RGBA;
  spec.rows = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 255};
  // The word is split between a text chunk before the image data and one after it. It is whole
  // only once the file has been read to its end, so the flag has to be looked up after that and
  // before the levels are made. The companion file's text is joined on last, with no separator.
  spec.text_before = "[mip_max";
  spec.text_after = "_alpha]";
  std::string path = png_file("info.png", spec);
  gfx_write(path + ".info", "[compress]\n");
  Picture p;
  ASSERT_TRUE(image_read_png(path.c_str(), &p.pixels, &p.width, &p.height, &p.depth, &p.info));
  EXPECT_STREQ(p.info, "[mip_max_alpha][compress]\n");
  // Level 1 starts at byte 16. Without the flag its alpha would be 255 / 4 = 63.
  EXPECT_EQ(p.pixels[16 + 3], 255);  // the maximum alpha flag took effect
  EXPECT_EQ(p.pixels[16], 200);
}

TEST(ImagePng, CustomLevels) {
  // 8 x 12: each pixel's red is its x, green its y.
  PngSpec spec;
  spec.width = 8;
  spec.height = 12;
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 8; x++) spec.rows.insert(spec.rows.end(), {(uint8_t)x, (uint8_t)y, 0});
  // With this word the picture is 3/2 as high as its level 0, here 12 rows for 8. The lower 4 rows
  // hold the smaller levels side by side: 4x4 at (0, 8), 2x2 at (4, 8) and 1x1 at (4, 10). Since
  // each pixel stores its own position, the checks show where it was taken from.
  spec.text_before = "[mip_custom]";
  std::string path = png_file("custom.png", spec);
  Picture p;
  ASSERT_TRUE(image_read_png(path.c_str(), &p.pixels, &p.width, &p.height, &p.depth, &p.info));
  ASSERT_EQ(p.width, 8);
  ASSERT_EQ(p.height, 8);
  const uint8_t* level1 = p.pixels + 64 * 3;
  const uint8_t* level2 = level1 + 16 * 3;
  const uint8_t* level3 = level2 + 4 * 3;
  EXPECT_EQ(level1[0], 0);
  EXPECT_EQ(level1[1], 8);
  EXPECT_EQ(level1[15 * 3], 3);
  EXPECT_EQ(level1[15 * 3 + 1], 11);
  EXPECT_EQ(level2[0], 4);
  EXPECT_EQ(level2[1], 8);
  EXPECT_EQ(level3[0], 4);
  EXPECT_EQ(level3[1], 10);

  struct Bad {
    int width, height;
  } bad[] = {{8, 10}, {1, 24}};  // not a multiple of 3; a level beside the picture
  for (const Bad& b : bad) {
    PngSpec odd = spec;
    odd.width = b.width;
    odd.height = b.height;
    // One value throughout, so any filtered level is 40 as well and the last byte of the chain
    // shows that it was filled.
    odd.rows.assign(b.width * b.height * 3, 40);
    std::string odd_path = png_file("custom-bad.png", odd);
    Picture q;
    ASSERT_TRUE(image_read_png(odd_path.c_str(), &q.pixels, &q.width, &q.height, &q.depth,
                               &q.info));
    EXPECT_EQ(q.height, b.height);
    EXPECT_EQ(gfx_last_message().rfind("Warning: Invalid height for custom MIP map in '", 0), 0u);
    // Clears the ring so that the next bad size has to produce its own warning.
    msg_reset_for_test();
    EXPECT_EQ(q.pixels[image_chain_bytes(b.width, b.height, 3) - 1], 40);  // filtered chain
  }
}

TEST(ImagePng, Gray16AndScreenshots) {
  // 1 and 256 are each other's byte swap, so a mix-up of byte order on either side would show.
  std::vector<uint16_t> heights = {0, 1, 256, 65535, 4660, 300};
  std::string path = gfx_path("heights.png");
  ASSERT_TRUE(image_write_png_gray16(path.c_str(), heights.data(), 3, 2));
  uint16_t* back = nullptr;
  int w, h;
  ASSERT_TRUE(image_read_png_gray16(path.c_str(), &back, &w, &h));
  EXPECT_EQ(std::vector<uint16_t>(back, back + 6), heights);
  free(back);

  PngSpec palette;
  palette.width = 2;
  palette.colour = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {10, 10, 10, 200, 200, 200};
  // Entry 0 is fully clear, yet its grey still comes back: transparency does not change a height.
  // Eight-bit values widen by 257, so 200 becomes 51400 and 255 would reach 65535.
  palette.trns = {0};
  palette.rows = {1, 0};
  std::string palette_path = png_file("grey-palette.png", palette);
  ASSERT_TRUE(image_read_png_gray16(palette_path.c_str(), &back, &w, &h));
  EXPECT_EQ(back[0], 200 * 257);
  EXPECT_EQ(back[1], 10 * 257);
  free(back);

  // Rows given bottom first come out top first.
  const uint8_t shot[] = {1, 1, 1, 2, 2, 2, 9, 9, 9, 8, 8, 8};
  std::string shot_path = gfx_path("shot.png");
  ASSERT_TRUE(image_write_png_rgb(shot_path.c_str(), shot, 2, 2));
  Picture p;
  // A caller that does not want the info text may pass null for it.
  ASSERT_TRUE(image_read_png(shot_path.c_str(), &p.pixels, &p.width, &p.height, &p.depth, nullptr));
  EXPECT_EQ(p.pixels[0], 9);
  // Byte 9 is the second pixel of the lower row, which was the second pixel of the first row
  // given.
  EXPECT_EQ(p.pixels[9], 2);
  EXPECT_FALSE(image_write_png_rgb("/proc/no/such/shot.png", shot, 2, 2));
}

// A disk that fills at the picture's first write or at its flush:
// the picture is no whole file, and the writer says so.
TEST(ImagePng, AFullDiskFailsThePicture) {
  std::vector<uint8_t> noise(96 * 96 * 3);
  for (size_t i = 0; i < noise.size(); i++) noise[i] = (uint8_t)(i * 2654435761u >> 13);
  const std::string path = gfx_path("full.png");
  // Standard output is buffered, so an error may surface only at the flush; a writer that checked
  // its writes alone would report success.
  for (const char* call : {"fwrite", "fflush"}) {
    SCOPED_TRACE(call);
    file_cuts_arm(FILE_CUT_FAIL, path, 0, call);
    int written = image_write_png_rgb(path.c_str(), noise.data(), 96, 96);
    // A count above 0 proves the armed failure was reached.
    EXPECT_GT(file_cuts_disarm(), 0);
    EXPECT_EQ(written, 0);
  }
  // The same picture and path succeed once disarmed, so the earlier failures came from the cut.
  EXPECT_EQ(image_write_png_rgb(path.c_str(), noise.data(), 96, 96), 1);
}

TEST(ImagePng, HostileFilesFail) {
  PngSpec spec;
  spec.width = 4;
  spec.height = 4;
  spec.rows = gfx_random(48, 3);
  std::string good = png_bytes(spec);
  std::string corrupt = good;
  corrupt[40] ^= 0x55;  // inside the image data: its checksum no longer matches
  std::string huge = good;
  huge[16] = 0x00;  // IHDR width 0x00009C40 = 40000
  huge[17] = 0x00;
  huge[18] = 0x9c;
  huge[19] = 0x40;
  // Signature and header, then a text chunk that declares 2 GiB and ends.
  std::string greedy = good.substr(0, 33) + std::string("\x7f\xff\xff\xfftEXt", 8);
  const std::string files[] = {good.substr(0, good.size() / 2), corrupt, huge, "\x89PNG\r\n",
                               "P6 1 1 255\n...", greedy};
  // On Linux ru_maxrss is the process's peak in kilobytes and does not go down, so the growth over
  // the loop is what counts. The limit is 256 MiB, far below the declared 2 GiB.
  rusage before;
  getrusage(RUSAGE_SELF, &before);
  for (const std::string& bytes : files) {
    std::string path = gfx_path("hostile.png");
    gfx_write(path, bytes);
    Picture p;
    EXPECT_FALSE(image_read_png(path.c_str(), &p.pixels, &p.width, &p.height, &p.depth, &p.info));
    uint16_t* samples = nullptr;
    EXPECT_FALSE(image_read_png_gray16(path.c_str(), &samples, &p.width, &p.height));
    // The grey reader must leave the pointer null on failure, as nothing here frees it.
    EXPECT_EQ(samples, nullptr);
  }
  rusage after;
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kB at the peak for a 41-byte file";
  Picture none;
  EXPECT_FALSE(image_read_png("/no/such/file.png", &none.pixels, &none.width, &none.height,
                              &none.depth, &none.info));
}

// Every cut of a file short of its end fails the read and leaves nothing
// allocated (the sanitizer build watches for reads past the data).
TEST(ImageFiles, EveryTruncationFails) {
  std::vector<uint8_t> rgba = gfx_random(5 * 3 * 4, 11);
  size_t size;
  uint8_t* w7 = image_encode_predictive(rgba.data(), 5, 3, 4, &size);
  std::string predictive((const char*)w7, size);
  free(w7);
  // 5 * 3 pixels of 3 bytes make the 45-byte body.
  std::string raw = "P6\n# c\n5 3\n255\n" + std::string((const char*)rgba.data(), 45);
  PngSpec spec;
  spec.width = 5;
  spec.height = 3;
  spec.rows.assign(rgba.begin(), rgba.begin() + 45);
  // Text after the image data makes some cuts fall where the pixels are already complete. These
  // must fail too, so the reader has to reach the end of the file before it reports success.
  spec.text_after = "[mip_max_alpha]";
  std::string png = png_bytes(spec);
  for (const std::string* file : {&predictive, &raw}) {
    for (size_t cut = 0; cut < file->size(); cut++) {
      Picture p;
      EXPECT_FALSE(read_rgb(file->substr(0, cut), &p)) << cut;
      EXPECT_EQ(p.pixels, nullptr);
    }
    // The uncut file reads, so the failures above are due to the cut alone.
    Picture whole;
    EXPECT_TRUE(read_rgb(*file, &whole));
  }
  std::string path = gfx_path("cut.png");
  for (size_t cut = 0; cut < png.size(); cut++) {
    gfx_write(path, png.substr(0, cut));
    Picture p;
    EXPECT_FALSE(image_read_png(path.c_str(), &p.pixels, &p.width, &p.height, &p.depth, &p.info))
        << cut;
    uint16_t* samples = nullptr;
    EXPECT_FALSE(image_read_png_gray16(path.c_str(), &samples, &p.width, &p.height)) << cut;
  }
}

TEST(ImageLoadRgba, WidensRgbAndFallsBackToPredictive) {
  PngSpec spec;
  spec.rows = {5, 6, 7};
  std::string path = png_file("widen.png", spec);
  Picture p;
  ASSERT_TRUE(image_load_rgba(path.c_str(), &p.pixels, &p.width, &p.height));
  const uint8_t want[] = {5, 6, 7, 255};
  EXPECT_EQ(memcmp(p.pixels, want, 4), 0);

  const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
  size_t size;
  // The second file is no PNG, yet the same call loads it, and its missing alpha is filled with
  // 255 as well.
  uint8_t* file = image_encode_predictive(rgb, 2, 1, 3, &size);
  std::string w6 = gfx_path("font.w6");
  gfx_write(w6, std::string((const char*)file, size));
  free(file);
  Picture q;
  ASSERT_TRUE(image_load_rgba(w6.c_str(), &q.pixels, &q.width, &q.height));
  const uint8_t want_w6[] = {1, 2, 3, 255, 4, 5, 6, 255};
  EXPECT_EQ(memcmp(q.pixels, want_w6, 8), 0);
}

}  // namespace
