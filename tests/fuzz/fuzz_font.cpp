// The font images' marker parsing, with the glyph cells then measured and
// painted into a number plate. A PNG input is loaded as the game loads a
// font; any other input is a small picture of its own: width and height
// (one byte each, plus one), the glyph list (one byte), then one byte per
// pixel, 0 the marker colour, 1 nearly the marker, any other b the grey
// (b, b, b, b). The top-left pixel is always the marker.
#include <cstdlib>
#include <cstring>

#include "base/gfx/image.h"
#include "base/gfx/text.h"
#include "fuzz/fuzz_support.h"

namespace {

// Every printable character: one list, written on two lines.
const char PRINTABLE[] =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~";
const char* const GLYPH_LISTS[] = {
    PRINTABLE, "0123456789", "-", "", "0123456789-0123456789-0123456789"};
constexpr int LISTS = sizeof GLYPH_LISTS / sizeof GLYPH_LISTS[0];
const uint8_t MARKER[4] = {255, 0, 255, 255};
const uint8_t NEAR[4] = {255, 0, 255, 254};

void own_picture(Font* font, const uint8_t* data, size_t size) {
  if (size < 3) return;
  int width = data[0] + 1, height = data[1] + 1;
  const char* glyphs = GLYPH_LISTS[data[2] % LISTS];
  data += 3;
  size -= 3;
  uint8_t* pixels = (uint8_t*)malloc(image_chain_bytes(width, height, 4));
  for (size_t i = 0; i < (size_t)width * height; i++) {
    uint8_t b = i < size ? data[i] : 128;
    if (i == 0) b = 0;
    const uint8_t grey[4] = {b, b, b, b};
    memcpy(pixels + i * 4, b == 0 ? MARKER : b == 1 ? NEAR : grey, 4);
  }
  font_reset(font);
  font_read_cells(font, pixels, width, height, glyphs);
  image_mip_chain_rgba(pixels, width, height);
  font->pixels = pixels;
  font->width = width;
  font->height = height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Font* font = &g_font_digits;
  if (size >= 8 && data[0] == 0x89) {
    std::vector<uint8_t> png = fuzz_png_checksums(data, size);
    std::string path = fuzz_write("font.png", png.data(), png.size());
    font_load(font, path.c_str(), GLYPH_LISTS[size % LISTS]);
  } else {
    own_picture(font, data, size);
  }
  g_font_main = *font;
  volatile float width = text_width("0123\t45-67 89\nAb{}~");
  (void)width;
  g_font_main.pixels = nullptr;
  for (int plate : {64, 8}) {
    std::vector<uint8_t> image((size_t)plate * plate * 4, 0);
    text_into_image(image.data(), plate, plate, 1, 1, 1, 1, "8");
    text_into_image(image.data(), plate, plate / 2, 1, 0.5f, 1, 1, "190");
  }
  font_reset(font);
  font_reset(&g_font_main);
  return 0;
}
