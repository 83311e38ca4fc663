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
//
// Screen glyphs are light ink in a dark rim, so that text of any colour
// keeps an edge against bright sky and boxes as well as against grass. The
// cells are those of the plain glyphs, so that every advance and every
// layout stays as it was: the ink is drawn narrower, centred where the
// plain glyph stood, and the rim lives in the side bearings and the
// margins, out to the cell's edges (a neighbour's rim that filtering
// carries in is dark beside dark). Closed counters are filled with the
// rim: at ten pixels a line a light ring on dark reads, a light hole
// does not.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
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
  // Light ink in a dark rim (rim 0 for none): the ink's em size, its
  // horizontal scale and how far its baseline stands below the plain
  // glyphs', the rim's radius in pixels and its opacity.
  int ink_pixels;
  double ink_squeeze;
  int ink_drop;
  double rim;
  int rim_alpha;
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

// Renders every glyph of the list at the given horizontal scale. With
// room given (rows above and below the baseline, 0 for any), a glyph that
// would reach beyond it is drawn again squat until it fits.
bool render_all(FT_Face face, const FontSpec& spec, const char* glyphs, double squeeze, int up,
                int down, std::vector<Glyph>* out) {
  for (const char* p = glyphs; *p; p++) {
    Glyph g;
    for (double tall = 1.0;; tall -= 0.02) {
      FT_Matrix m = {static_cast<FT_Fixed>(squeeze * 65536.0 + 0.5), 0, 0,
                     static_cast<FT_Fixed>(tall * 65536.0 + 0.5)};
      FT_Set_Transform(face, &m, nullptr);
      g = Glyph();
      if (!render(face, spec, static_cast<unsigned char>(*p), &g)) return false;
      bool fits = up == 0 || (g.top <= up && g.height - g.top <= down);
      if (fits || tall < 0.5) break;
    }
    out->push_back(std::move(g));
  }
  return true;
}

// Coverage of one cell, row by row.
struct Cover {
  int width, height;
  std::vector<uint8_t> v;
  uint8_t at(int x, int y) const { return v[static_cast<size_t>(y) * width + x]; }
};

// The pixels of a cell that no path of unlit pixels joins to its border:
// the closed counters of "o", "e", "8".
std::vector<uint8_t> closed_counters(const Cover& c) {
  std::vector<uint8_t> open(c.v.size(), 0);
  std::vector<int> stack;
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++)
      if (x == 0 || y == 0 || x == c.width - 1 || y == c.height - 1) stack.push_back(y * c.width + x);
  while (!stack.empty()) {
    int i = stack.back();
    stack.pop_back();
    if (open[i] || c.v[i] >= 128) continue;
    open[i] = 1;
    int x = i % c.width, y = i / c.width;
    if (x > 0) stack.push_back(i - 1);
    if (x + 1 < c.width) stack.push_back(i + 1);
    if (y > 0) stack.push_back(i - c.width);
    if (y + 1 < c.height) stack.push_back(i + c.width);
  }
  std::vector<uint8_t> closed(c.v.size());
  for (size_t i = 0; i < c.v.size(); i++) closed[i] = !open[i] && c.v[i] < 128;
  return closed;
}

// The rim's coverage at each pixel: the ink within the radius, fading
// over the last pixel, so that the rim's edge is smooth; all of a closed
// counter.
std::vector<float> rim_cover(const Cover& c, const std::vector<uint8_t>& closed, double rim) {
  std::vector<float> out(c.v.size(), 1.0f);
  int reach = static_cast<int>(std::ceil(rim + 0.5));
  for (int y = 0; y < c.height; y++) {
    for (int x = 0; x < c.width; x++) {
      size_t k = static_cast<size_t>(y) * c.width + x;
      if (closed[k]) continue;
      double best = 0;
      for (int dy = -reach; dy <= reach; dy++) {
        for (int dx = -reach; dx <= reach; dx++) {
          int sx = x + dx, sy = y + dy;
          if (sx < 0 || sy < 0 || sx >= c.width || sy >= c.height) continue;
          double near = std::clamp(rim + 0.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
          best = std::max(best, near * c.at(sx, sy) / 255.0);
        }
      }
      out[k] = static_cast<float>(best);
    }
  }
  return out;
}

// Paints one glyph's ink, or its ink in its rim, into its cell.
void paint_cell(const FontSpec& spec, const Glyph& g, int ox, int oy, int cx, int cy, int cw,
                int ch, Canvas* canvas) {
  if (spec.rim <= 0) {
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
    return;
  }
  Cover c{cw, ch, std::vector<uint8_t>(static_cast<size_t>(cw) * ch, 0)};
  for (int y = 0; y < g.height; y++)
    for (int gx = 0; gx < g.width; gx++) {
      int x = ox + gx - cx, yy = oy + y - cy;
      if (x >= 0 && yy >= 0 && x < cw && yy < ch) c.v[static_cast<size_t>(yy) * cw + x] = g.ink[static_cast<size_t>(y) * g.width + gx];
    }
  std::vector<float> rim = rim_cover(c, closed_counters(c), spec.rim);
  for (int y = 0; y < ch; y++) {
    for (int x = 0; x < cw; x++) {
      size_t k = static_cast<size_t>(y) * cw + x;
      // The ink over its rim.
      double ink = c.v[k] / 255.0, under = rim[k] * spec.rim_alpha / 255.0;
      double alpha = ink + under * (1 - ink);
      if (alpha <= 0) continue;
      uint8_t* px = canvas->at(cx + x, cy + y);
      px[0] = px[1] = px[2] = static_cast<uint8_t>(std::lround(255 * ink / alpha));
      px[3] = static_cast<uint8_t>(std::lround(255 * alpha));
    }
  }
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
  // The plain glyphs give the cells; a rimmed font's ink is rendered apart,
  // within the rows the plain glyphs take.
  std::vector<Glyph> rendered, inked;
  bool ok = render_all(face, spec, glyphs, spec.squeeze, 0, 0, &rendered);
  int ascent = 0, descent = 0;
  for (const Glyph& g : rendered) {
    ascent = std::max(ascent, g.top);
    descent = std::max(descent, g.height - g.top);
  }
  if (ok && spec.rim > 0) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(spec.ink_pixels));
    ok = render_all(face, spec, glyphs, spec.ink_squeeze, ascent + spec.ink_drop,
                    descent - spec.ink_drop, &inked);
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
    if (spec.rim > 0) {  // the narrower ink centred where the plain glyph stood
      const Glyph& n = inked[i];
      ox += static_cast<int>(std::lround((g.width - n.width) / 2.0));
      oy += g.top - n.top + spec.ink_drop;
      paint_cell(spec, n, ox, oy, place[i].first, place[i].second, cell[i], band_h, canvas);
    } else {
      paint_cell(spec, g, ox, oy, place[i].first, place[i].second, cell[i], band_h, canvas);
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
  // The screen font's ink is narrower than its cells by about twice the
  // rim, and taller: its figures and capitals fill more of the line, which
  // the descenders' and brackets' room left them (those few are squat).
  static const FontSpec MAIN = {"DejaVuSans-Bold.ttf", 26, 0.92, 0, 0, 30, 0.73, 1, 3.0, 255};
  static const FontSpec DIGITS = {"DejaVuSans-Bold.ttf", 78, 1.0, 4, 1, 0, 1.0, 0, 0, 0};
  static const FontSpec CONDENSED = {"DejaVuSans-Bold.ttf", 78, 0.56, 4, 1, 0, 1.0, 0, 0, 0};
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
