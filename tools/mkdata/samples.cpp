// Small sample pictures in every format the game reads, for tests and for
// trying textures out: "@samples/..." PNG (RGB, RGBA, palette with
// transparency, 16-bit heights), PPM (P6, P3), PGM (P5, P2), the predictive
// W6 and W7 formats and an ANIM1 sequence of W7 and PNG frames.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/image.h"
#include "tools/mkdata/mkdata.h"

namespace {

const int SIDE = 16;

// A checker of 4x4 cells in four colours; alpha runs from clear to opaque
// along x.
std::vector<uint8_t> checker(int channels) {
  static const uint8_t COLOURS[4][3] = {
      {200, 40, 40}, {40, 160, 60}, {50, 70, 210}, {230, 220, 90}};
  std::vector<uint8_t> px(SIDE * SIDE * channels);
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++) {
      const uint8_t* c = COLOURS[(x / 4 + y / 4 * 2) % 4];
      uint8_t* p = &px[(y * SIDE + x) * channels];
      for (int k = 0; k < 3 && k < channels; k++) p[k] = c[k];
      if (channels == 4) p[3] = (uint8_t)(x * 17);
    }
  return px;
}

// A PNG of packed rows (16-bit samples big-endian); empty on failure.
std::string png(int width, int height, int colour, int bits, const std::vector<uint8_t>& rows,
                const std::vector<uint8_t>& palette = {}, const std::vector<uint8_t>& trns = {}) {
  MkdataPngExtras extras;
  extras.palette = palette;
  extras.trns = trns;
  return mkdata_png(width, height, colour, bits, rows.data(), extras);
}

std::string predictive(const std::vector<uint8_t>& px, int width, int height, int channels) {
  size_t size;
  uint8_t* bytes = image_encode_predictive(px.data(), width, height, channels, &size);
  std::string out((const char*)bytes, size);
  free(bytes);
  return out;
}

std::string pnm_header(const char* magic) {
  return mkdata_format("%s\n# Rutline sample\n%d %d\n255\n", magic, SIDE, SIDE);
}

int make_samples(DataPackage* package) {
  std::vector<uint8_t> rgb = checker(3), rgba = checker(4);
  std::string p3 = mkdata_format("P3\n# Rutline sample\n%d %d\n255\n", SIDE, SIDE);
  for (size_t i = 0; i < rgb.size(); i++)
    p3 += mkdata_format("%d%c", rgb[i], i % (SIDE * 3) == SIDE * 3 - 1 ? '\n' : ' ');
  std::vector<uint8_t> grey(SIDE * SIDE), indices(SIDE * SIDE);
  std::string p2 = mkdata_format("P2\n# Rutline sample\n%d %d\n255\n", SIDE, SIDE);
  for (int i = 0; i < SIDE * SIDE; i++) {
    grey[i] = rgb[i * 3 + 1];
    indices[i] = (uint8_t)((i % SIDE / 4 + i / SIDE / 4 * 2) % 4);
    p2 += mkdata_format("%d%c", grey[i], i % SIDE == SIDE - 1 ? '\n' : ' ');
  }
  const std::vector<uint8_t> palette = {200, 40, 40, 40, 160, 60, 50, 70, 210, 230, 220, 90};
  // Heights: a smooth hill, big-endian 16-bit samples.
  const int hills = 33;
  std::vector<uint8_t> heights;
  for (int y = 0; y < hills; y++)
    for (int x = 0; x < hills; x++) {
      int dx = x - 16, dy = y - 16, h = 60000 - (dx * dx + dy * dy) * 100;
      heights.push_back((uint8_t)(h >> 8));
      heights.push_back((uint8_t)h);
    }
  // Three frames of a waving flag: the checker shifted along x.
  std::string sequence = "ANIM1 4 3 8 1\n0 1 2 1\n";
  std::string third;
  for (int frame = 0; frame < 3; frame++) {
    std::vector<uint8_t> px(rgba.size());
    for (int y = 0; y < SIDE; y++)
      for (int x = 0; x < SIDE; x++)
        for (int k = 0; k < 4; k++)
          px[(y * SIDE + x) * 4 + k] = rgba[(y * SIDE + (x + frame * 2) % SIDE) * 4 + k];
    if (frame < 2) {
      sequence += predictive(px, SIDE, SIDE, 4);
    } else {
      third = png(SIDE, SIDE, MKDATA_PNG_RGBA, 8, px);
      sequence += "PNG @samples/flag-2.png\n";
    }
  }
  std::string files[][2] = {
      {"samples/checker.png", png(SIDE, SIDE, MKDATA_PNG_RGB, 8, rgb)},
      {"samples/checker-rgba.png", png(SIDE, SIDE, MKDATA_PNG_RGBA, 8, rgba)},
      {"samples/checker-palette.png",
       png(SIDE, SIDE, MKDATA_PNG_PALETTE, 8, indices, palette, {255, 128, 255, 0})},
      {"samples/heights.png", png(hills, hills, MKDATA_PNG_GREY, 16, heights)},
      {"samples/checker.ppm",
       pnm_header("P6") + std::string(rgb.begin(), rgb.end())},
      {"samples/checker-text.ppm", p3},
      {"samples/checker.pgm", pnm_header("P5") + std::string(grey.begin(), grey.end())},
      {"samples/checker-text.pgm", p2},
      {"samples/checker.w6", predictive(rgb, SIDE, SIDE, 3)},
      {"samples/checker.w7", predictive(rgba, SIDE, SIDE, 4)},
      {"samples/flag-2.png", third},
      {"samples/flag.seq", sequence},
  };
  for (const auto& file : files)
    if (file[1].empty() || !mkdata_write(package, file[0], file[1])) return 0;
  return 1;
}

}  // namespace

MKDATA_GENERATOR("samples", make_samples);
