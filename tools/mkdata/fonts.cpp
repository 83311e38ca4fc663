// The game's font images, rasterised from DejaVu with FreeType when the
// data is made: "@font.png" (glyphs "!" to "~" for all screen text) and
// the number-plate digits "@numbers.png" and "@numbers-condensed.png".
//
// Glyph cells are marked for the game's font reader: the top-left pixel
// holds the marker colour; each band's top row holds a marker where each
// cell starts and one more where its last cell ends (the stretch beyond is
// no cell); column 0 holds a marker at each band top, and one below the
// last band ends it, so that unused rows never stretch its cells.
//
// Every cell keeps at least CELL_MARGIN transparent columns and rows
// inside each of its edges (the marker row, cleared when the font loads,
// counts as one), so that neither linear filtering at large sizes nor the
// mip levels reach a neighbour's ink.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/mkdata/mkdata.h"

namespace {

const uint8_t MARKER[4] = {255, 0, 255, 255};
constexpr int CELL_MARGIN = 2;
const uint8_t CLEAR[4] = {255, 255, 255, 0};

struct Canvas {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;

  void resize(int w, int h) {
    width = w;
    height = h;
    rgba.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) memcpy(&rgba[i], CLEAR, 4);
  }
  uint8_t* at(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// One rendered glyph: coverage for the ink and for its outline.
struct Glyph {
  int width = 0, height = 0;  // of the coverage maps
  int left = 0, top = 0;      // bitmap offset from the pen at the baseline
  int advance = 0;            // pixels
  std::vector<uint8_t> ink, outline;
};

struct FontSpec {
  const char* file;
  int pixels;       // em size
  double squeeze;   // horizontal scale
  int outline;      // outline radius in pixels, 0 for none
  int pad;          // empty columns each side of a glyph beyond its advance
};

const char* const FONT_DIR = "/usr/share/fonts/truetype/dejavu/";

// Grows the coverage map by the radius (a disc), for the outline.
std::vector<uint8_t> dilate(const std::vector<uint8_t>& src, int w, int h, int radius) {
  std::vector<uint8_t> out(src.size(), 0);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint8_t best = 0;
      for (int dy = -radius; dy <= radius; dy++) {
        for (int dx = -radius; dx <= radius; dx++) {
          int sx = x + dx, sy = y + dy;
          if (dx * dx + dy * dy > radius * radius || sx < 0 || sy < 0 || sx >= w || sy >= h)
            continue;
          best = std::max(best, src[static_cast<size_t>(sy) * w + sx]);
        }
      }
      out[static_cast<size_t>(y) * w + x] = best;
    }
  }
  return out;
}

bool render(FT_Face face, const FontSpec& spec, unsigned char c, Glyph* g) {
  if (FT_Load_Char(face, c, FT_LOAD_RENDER)) return false;
  FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  int r = spec.outline;
  g->width = static_cast<int>(bm.width) + 2 * r;
  g->height = static_cast<int>(bm.rows) + 2 * r;
  g->left = slot->bitmap_left - r;
  g->top = slot->bitmap_top + r;
  g->advance = static_cast<int>((slot->advance.x + 32) >> 6) + 2 * r;
  g->ink.assign(static_cast<size_t>(g->width) * g->height, 0);
  for (unsigned y = 0; y < bm.rows; y++) {
    for (unsigned x = 0; x < bm.width; x++) {
      g->ink[(y + r) * g->width + x + r] = bm.buffer[y * bm.pitch + x];
    }
  }
  g->outline = r > 0 ? dilate(g->ink, g->width, g->height, r) : g->ink;
  return true;
}

// Lays the glyphs out in bands of the given width and paints them.
bool make_image(const FontSpec& spec, const char* glyphs, int width, Canvas* canvas) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return false;
  FT_Face face;
  std::string path = std::string(FONT_DIR) + spec.file;
  if (FT_New_Face(lib, path.c_str(), 0, &face)) {
    fprintf(stderr, "can't open font %s\n", path.c_str());
    FT_Done_FreeType(lib);
    return false;
  }
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(spec.pixels));
  FT_Matrix squeeze = {static_cast<FT_Fixed>(spec.squeeze * 65536.0 + 0.5), 0, 0, 0x10000};
  FT_Set_Transform(face, &squeeze, nullptr);

  std::vector<Glyph> rendered;
  int ascent = 0, descent = 0;
  bool ok = true;
  for (const char* p = glyphs; *p && ok; p++) {
    Glyph g;
    ok = render(face, spec, static_cast<unsigned char>(*p), &g);
    ascent = std::max(ascent, g.top);
    descent = std::max(descent, g.height - g.top);
    rendered.push_back(std::move(g));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (!ok) return false;

  // Cells: the advance and padding, widened where the ink would come
  // nearer an edge than the margin (an overhang, a glyph without bearings).
  std::vector<int> lead(rendered.size()), cell(rendered.size());
  for (size_t i = 0; i < rendered.size(); i++) {
    const Glyph& g = rendered[i];
    lead[i] = std::max(spec.pad, CELL_MARGIN - g.left);
    cell[i] = lead[i] + std::max(g.advance + spec.pad, g.left + g.width + CELL_MARGIN);
  }
  // The marker row, a gap, the ink, then the margin below it.
  int band_h = 1 + (CELL_MARGIN - 1) + ascent + descent + CELL_MARGIN;
  std::vector<std::pair<int, int>> place(rendered.size());
  int x = 0, bands = 1;
  std::vector<int> band_end;
  for (size_t i = 0; i < rendered.size(); i++) {
    if (x + cell[i] >= width) {  // the closing marker must fit
      band_end.push_back(x);
      x = 0;
      bands++;
    }
    place[i] = {x, (bands - 1) * band_h};
    x += cell[i];
  }
  band_end.push_back(x);
  int height = 1;
  while (height < bands * band_h + 1) height *= 2;
  canvas->resize(width, height);

  for (size_t i = 0; i < rendered.size(); i++) {
    const Glyph& g = rendered[i];
    int ox = place[i].first + lead[i] + g.left;
    int oy = place[i].second + CELL_MARGIN + ascent - g.top;
    for (int y = 0; y < g.height; y++) {
      for (int gx = 0; gx < g.width; gx++) {
        size_t k = static_cast<size_t>(y) * g.width + gx;
        int ink = g.ink[k];
        int alpha = std::max(ink, static_cast<int>(g.outline[k]));
        if (alpha == 0) continue;
        uint8_t* px = canvas->at(ox + gx, oy + y);
        // Outlined glyphs are dark ink in a light rim; plain ones white.
        uint8_t grey = spec.outline > 0 ? static_cast<uint8_t>(255 - ink) : 255;
        px[0] = px[1] = px[2] = grey;
        px[3] = static_cast<uint8_t>(alpha);
      }
    }
    memcpy(canvas->at(place[i].first, place[i].second), MARKER, 4);
  }
  for (int b = 0; b < bands; b++) {
    memcpy(canvas->at(0, b * band_h), MARKER, 4);
    memcpy(canvas->at(band_end[b], b * band_h), MARKER, 4);
  }
  memcpy(canvas->at(0, bands * band_h), MARKER, 4);
  return true;
}

std::string png_rgba(const Canvas& c) {
  return mkdata_png(c.width, c.height, MKDATA_PNG_RGBA, 8, c.rgba.data());
}

int make_fonts(DataPackage* package) {
  static const FontSpec MAIN = {"DejaVuSans-Bold.ttf", 26, 0.92, 0, 0};
  static const FontSpec DIGITS = {"DejaVuSans-Bold.ttf", 78, 1.0, 4, 1};
  static const FontSpec CONDENSED = {"DejaVuSans-Bold.ttf", 78, 0.56, 4, 1};
  char printable['~' - '!' + 2] = {};
  for (int c = '!'; c <= '~'; c++) printable[c - '!'] = static_cast<char>(c);
  struct Image {
    const char* path;
    const FontSpec* spec;
    const char* glyphs;
    int width;
  } images[] = {
      {"font.png", &MAIN, printable, 512},
      {"numbers.png", &DIGITS, "0123456789", 1024},
      {"numbers-condensed.png", &CONDENSED, "0123456789", 512},
  };
  for (const Image& image : images) {
    Canvas canvas;
    if (!make_image(*image.spec, image.glyphs, image.width, &canvas)) return 0;
    std::string png = png_rgba(canvas);
    if (png.empty() || !mkdata_write(package, image.path, png)) return 0;
  }
  return 1;
}

}  // namespace

MKDATA_GENERATOR("fonts", make_fonts);
