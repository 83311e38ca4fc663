/*
 * Supplies graphics tests with input files, pseudo-random bytes and an OpenGL context. PNG files
 * are encoded in memory by png_bytes, placed through gfx_path and stored by gfx_write. GlTest
 * wraps each case: SetUp points the log at the case's own folder, clears message and texture state
 * and opens a context, and TearDown undoes this in an order that GL dictates.
 */
#include "gfx_fixture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/util/msg.h"
#include "support/files.h"

std::string gfx_path(const std::string& leaf) {
  // One folder per test case: ctest runs the cases of a program at once.
  const char* home = getenv("XDG_DATA_HOME");
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string folder = std::string(home ? home : "/tmp") + "/gfx-files";
  // mkdir makes one level at a time, so parents come first; its result is ignored because the
  // folders usually exist already.
  mkdir(home ? home : "/tmp", 0755);
  mkdir(folder.c_str(), 0755);
  if (test) {
    folder += "/" + std::string(test->test_suite_name()) + "." + test->name();
    mkdir(folder.c_str(), 0755);
  }
  return folder + "/" + leaf;
}

void gfx_write(const std::string& path, const std::string& bytes) {
  if (!test_write_file(path, bytes)) abort();
}

std::string gfx_huge_png(const std::string& leaf) {
  PngSpec spec;
  spec.width = spec.height = 8193;
  spec.colour = PNG_COLOR_TYPE_GRAY;
  // One byte per grey pixel, 8193 * 8193 = 67,125,249 in all, from which png_bytes derives a
  // stride of 8193.
  spec.rows.assign((size_t)spec.width * spec.height, 0);
  std::string path = gfx_path(leaf);
  gfx_write(path, png_bytes(spec));
  return path;
}

static void append(png_structp png, png_bytep data, size_t length) {
  ((std::string*)png_get_io_ptr(png))->append((const char*)data, length);
}

static void add_text(png_structp png, png_infop info, const std::string& text) {
  if (text.empty()) return;
  png_text chunk = {};
  chunk.compression = PNG_TEXT_COMPRESSION_NONE;
  chunk.key = (png_charp) "Comment";
  chunk.text = (png_charp)text.c_str();
  chunk.text_length = text.size();
  png_set_text(png, info, &chunk, 1);
}

std::string png_bytes(const PngSpec& spec) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, append, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bits, spec.colour,
               spec.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty())
    png_set_PLTE(png, info, (png_colorp)spec.palette.data(), (int)spec.palette.size() / 3);
  if (!spec.trns.empty())
    png_set_tRNS(png, info, spec.trns.data(), (int)spec.trns.size(), nullptr);
  // Text set before png_write_info lands ahead of the image data; text_after, set once the rows
  // are written, is left for png_write_end to put behind them.
  add_text(png, info, spec.text_before);
  png_write_info(png, info);
  // The row length comes from the buffer, so rows must hold spec.height equally long rows, packed
  // as the colour type and bit depth require.
  size_t stride = spec.rows.size() / spec.height;
  std::vector<png_bytep> rows(spec.height);
  for (int y = 0; y < spec.height; y++) rows[y] = (png_bytep)spec.rows.data() + stride * y;
  png_write_image(png, rows.data());
  add_text(png, info, spec.text_after);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> gfx_random(size_t n, unsigned seed) {
  std::vector<uint8_t> out(n);
  // The + 1 lets seed 0 start from 1, since xorshift never leaves zero; its first byte is then 32.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = (uint8_t)(x >> 8);
  }
  return out;
}

std::string gfx_last_message() {
  // Adding MSG_RING_LINES before subtracting keeps the index in range: head 0 gives the last slot.
  return g_msg_ring[(g_msg_head + MSG_RING_LINES - 1) % MSG_RING_LINES];
}

#include <fstream>
#include <sstream>

#include "base/gfx/glcaps.h"
#include "base/gfx/shaders.h"
#include "base/gfx/texture.h"
#include "platform/log.h"
#include "support/gl_context.h"

GlTest::GlTest() = default;
GlTest::~GlTest() = default;

void GlTest::SetUp() {
  log_path = gfx_path("log.txt");
  setenv("ORBA_LOGFILE", log_path.c_str(), 1);
  orba_log_reset_for_test();
  msg_reset_for_test();
  tex_reset_for_test();
  open_context(64, 64);
}

void GlTest::open_context(int width, int height) {
  // Destroys the old context before the new one is created; assignment alone would do it
  // afterwards.
  gl.reset();
  gl = std::make_unique<GlContext>(width, height);
  ASSERT_TRUE(gl->ok());
  gl_probe();
}

void GlTest::TearDown() {
  // GL objects can only be deleted while their context is current, so programs and textures go
  // before gl.reset.
  shader_programs_delete();
  tex_purge();
  tex_reset_for_test();
  gl.reset();
  gl_probe();  // back to no context
  orba_log(nullptr);
  unsetenv("ORBA_LOGFILE");
  orba_log_reset_for_test();
}

std::string GlTest::log_text() {
  return test_read_file(log_path);
}
