// Picture files for the graphics tests, written by our own encoders into a
// private folder, and a way to catch what the player is told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A path in the test program's private folder (created on first use).
std::string gfx_path(const std::string& leaf);
void gfx_write(const std::string& path, const std::string& bytes);

struct PngSpec {
  int width = 1, height = 1;
  int colour = 2;  // libpng colour type
  int bits = 8;
  std::vector<uint8_t> rows;  // packed rows as the file stores them (16-bit big-endian)
  std::vector<uint8_t> palette;  // rgb triples
  std::vector<uint8_t> trns;     // palette alphas
  std::string text_before, text_after;
  int interlace = 0;
};
std::string png_bytes(const PngSpec& spec);
// A picture that reads, every sample there, but whose power-of-two fit
// (16384 x 16384) passes the picture limit: 8193 x 8193 grey as a PNG of
// a few hundred kilobytes, at gfx_path(leaf).
std::string gfx_huge_png(const std::string& leaf);

// Deterministic pseudo-random bytes.
std::vector<uint8_t> gfx_random(size_t n, unsigned seed);

// The newest line in the message ring ("" when empty).
std::string gfx_last_message();

#include <gtest/gtest.h>

#include <memory>

class GlContext;

// A current OpenGL context (offscreen, width x height), the log in a file
// of the test's own, and the driver probed.
class GlTest : public ::testing::Test {
 protected:
  GlTest();
  ~GlTest() override;
  void SetUp() override;
  void TearDown() override;
  // The log so far, time stamps included.
  std::string log_text();
  void open_context(int width, int height);

  std::unique_ptr<GlContext> gl;
  std::string log_path;
};
