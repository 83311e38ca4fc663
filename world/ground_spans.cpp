// The processor compositor's pixel loops: nearest and bilinear texel spans
// blended into an RGB row, the shading multiply, and the quad rasteriser
// that feeds the first two. Each span exists in two arithmetics: the
// portable one (8-bit weights, integer division) and a 16-bit fixed-point
// one (bytes widened to b*257, high halves of products, saturating sums),
// written with SSE2 on x86-64 and as plain integers elsewhere.
#include <cmath>
#include <cstdint>

#include "world/ground_compose.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// Chooses the arithmetic in ground_raster_quad: nonzero takes the 16-bit spans. The two round
// differently: source 200 over 199 at alpha 200 gives 199 portable and 200 here.
int g_have_mmx = 0;

// Reads bit 23 of EDX from CPUID leaf 1, the MMX feature flag, and gives 0 where that leaf cannot
// be read. The result has to be stored in g_have_mmx to take effect.
int ground_detect_mmx() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  return (d >> 23) & 1;
#else
  return 0;
#endif
}

namespace {

inline int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Integer blend of one sampled texel into an RGB pixel.
inline void blend_portable(uint8_t* d, const int* s, int a) {
  // Both shortcuts equal what the formula gives at those ends. Between them, source 200 over 100
  // at alpha 128 gives (25600 + 12700) / 255 = 150.
  if (a == 255) {
    d[0] = (uint8_t)s[0];
    d[1] = (uint8_t)s[1];
    d[2] = (uint8_t)s[2];
  } else if (a != 0) {
    for (int c = 0; c < 3; c++) d[c] = (uint8_t)((s[c] * a + d[c] * (255 - a)) / 255);
  }
}

}  // namespace

void ground_span_nearest(uint8_t* dest, int count, const uint8_t* source, int width,
                         int height, int u, int v, int du, int dv) {
  for (int k = 0; k < count; k++, dest += 3, u += du, v += dv) {
    // Positions are 16.16 texels, so the shift floors them and the clamp repeats the border texel
    // outside the source.
    const uint8_t* t = source + ((size_t)clampi(v >> 16, 0, height - 1) * width +
                                 clampi(u >> 16, 0, width - 1)) * 4;
    int s[3] = {t[0], t[1], t[2]};
    blend_portable(dest, s, t[3]);
  }
}

void ground_span_bilinear(uint8_t* dest, int count, const uint8_t* source, int width,
                          int height, int u, int v, int du, int dv) {
  // 24.8 positions kept where the texel pair and the row pair both exist.
  int umax = width > 1 ? (width - 1) * 256 - 1 : 0;
  // A height of 4 gives 767, which is row 2 with fraction 255, so the lower row of the pair is at
  // most row 3, the last.
  int vmax = height > 1 ? (height - 1) * 256 - 1 : 0;
  // A source one texel wide or high has no second texel: step 0 reads the same one again.
  int xstep = width > 1 ? 4 : 0, ystep = height > 1 ? width * 4 : 0;
  for (int k = 0; k < count; k++, dest += 3, u += du, v += dv) {
    // Texel centres lie at .5, so half a texel comes off first: position 1.5 becomes 1.0 and gives
    // texel 1 unmixed.
    int uu = clampi((u - 0x8000) >> 8, 0, umax), vv = clampi((v - 0x8000) >> 8, 0, vmax);
    int fx = uu & 255, fy = vv & 255;
    const uint8_t* t = source + ((size_t)(vv >> 8) * width + (uu >> 8)) * 4;
    // The weights add up to 65536, so the shift by 16 below brings each channel back to 0..255.
    int w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy,
        w11 = fx * fy;
    int s[4];
    for (int c = 0; c < 4; c++)
      s[c] = (t[c] * w00 + t[xstep + c] * w10 + t[ystep + c] * w01 +
              t[ystep + xstep + c] * w11) >> 16;
    blend_portable(dest, s, s[3]);
  }
}

// Samples sit on whole positions here, so no half is taken off. z holds for the whole row; x
// advances by dx per pixel.
void ground_span_shade(uint8_t* dest, int count, const uint8_t* shading, int samples, int x,
                       int z, int dx) {
  // The last cell starts at samples - 2, because each lookup also reads the next column and row;
  // samples must be at least 2. The fraction stops just short of the last sample.
  int limit = ((samples - 2) << 16) | 0xff00;
  int zz = clampi(z, 0, limit);
  int fz = (zz >> 8) & 255;
  const uint8_t* row = shading + (size_t)(zz >> 16) * samples * 3;
  size_t next = (size_t)samples * 3;
  for (int k = 0; k < count; k++, dest += 3, x += dx) {
    int xx = clampi(x, 0, limit);
    int fx = (xx >> 8) & 255;
    const uint8_t* s = row + (size_t)(xx >> 16) * 3;
    uint32_t w00 = (256 - fx) * (256 - fz), w10 = fx * (256 - fz), w01 = (256 - fx) * fz,
             w11 = fx * fz;
    for (int c = 0; c < 3; c++) {
      uint32_t sum = s[c] * w00 + s[3 + c] * w10 + s[next + c] * w01 + s[next + 3 + c] * w11;
      // The weights carry 16 bits and 128 stands for 1.0, another 7, hence 23. The largest
      // product, 255 * 255 * 65536, still fits 32 unsigned bits; brighter shading can pass 255 and
      // is cut.
      uint32_t out = (dest[c] * sum) >> 23;
      dest[c] = (uint8_t)(out > 255 ? 255 : out);
    }
  }
}

// The 16-bit forms. Each pixel's channels sit in four 16-bit lanes.
#if defined(__SSE2__)
namespace {

// Pairing each byte with itself maps 0..255 onto 0..65535 exactly, so 255 becomes 65535, the
// nearest the high-half products have to 1.0.
inline __m128i widen(uint32_t bytes) {
  __m128i b = _mm_cvtsi32_si128((int)bytes);
  return _mm_unpacklo_epi8(b, b);  // b*257 in each lane
}
// Byte loads need no alignment and read nothing past the third byte, which matters at the end of a
// buffer; lane 3 becomes 0.
inline uint32_t load3(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16; }
inline uint32_t load4(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}
inline void store3(uint8_t* p, __m128i lanes) {
  // The pack reads lanes as signed 16-bit and saturates to 0..255, so callers shift down first; a
  // lane above 32767 would come out as 0.
  uint32_t v = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes));
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
}
inline __m128i broadcast(int value) { return _mm_set1_epi16((short)value); }
inline __m128i lane3(__m128i v) { return _mm_shufflelo_epi16(v, 0xff); }

// Source (alpha in lane 3, 16-bit scale) over the RGB pixel.
inline void blend16(uint8_t* d, __m128i s) {
  __m128i a = lane3(s);
  // Flipping all bits gives 65535 - a. At a = 65535 the high half loses 1 at most, and the shift
  // by 8 hides it: byte 200 goes 51400, 51399, 200.
  __m128i ia = _mm_xor_si128(a, _mm_set1_epi16(-1));
  __m128i r = _mm_adds_epu16(_mm_mulhi_epu16(s, a), _mm_mulhi_epu16(widen(load3(d)), ia));
  store3(d, _mm_srli_epi16(r, 8));
}

}  // namespace

void ground_span_nearest16(uint8_t* dest, int count, const uint8_t* source, int width,
                           int height, int u, int v, int du, int dv) {
  for (int k = 0; k < count; k++, dest += 3, u += du, v += dv) {
    const uint8_t* t = source + ((size_t)clampi(v >> 16, 0, height - 1) * width +
                                 clampi(u >> 16, 0, width - 1)) * 4;
    blend16(dest, widen(load4(t)));
  }
}

void ground_span_bilinear16(uint8_t* dest, int count, const uint8_t* source, int width,
                            int height, int u, int v, int du, int dv) {
  int umax = width > 1 ? ((width - 1) << 16) - 1 : 0;
  int vmax = height > 1 ? ((height - 1) << 16) - 1 : 0;
  int xstep = width > 1 ? 4 : 0, ystep = height > 1 ? width * 4 : 0;
  const __m128i ones = _mm_set1_epi16(-1);
  for (int k = 0; k < count; k++, dest += 3, u += du, v += dv) {
    int uu = clampi(u - 0x8000, 0, umax), vv = clampi(v - 0x8000, 0, vmax);
    const uint8_t* t = source + ((size_t)(vv >> 16) * width + (uu >> 16)) * 4;
    __m128i fx = broadcast(uu & 0xffff), fy = broadcast(vv & 0xffff);
    __m128i ifx = _mm_xor_si128(fx, ones), ify = _mm_xor_si128(fy, ones);
    // Blends along the row first, then between the rows, with each step truncating. Alpha takes
    // the same path in lane 3 and reaches blend16 as the weight.
    __m128i top = _mm_adds_epu16(_mm_mulhi_epu16(widen(load4(t)), ifx),
                                 _mm_mulhi_epu16(widen(load4(t + xstep)), fx));
    __m128i bottom = _mm_adds_epu16(_mm_mulhi_epu16(widen(load4(t + ystep)), ifx),
                                    _mm_mulhi_epu16(widen(load4(t + ystep + xstep)), fx));
    blend16(dest, _mm_adds_epu16(_mm_mulhi_epu16(top, ify), _mm_mulhi_epu16(bottom, fy)));
  }
}

void ground_span_shade16(uint8_t* dest, int count, const uint8_t* shading, int samples,
                         int x, int z, int dx) {
  int limit = ((samples - 2) << 16) | 0xff00;
  int zz = clampi(z, 0, limit);
  const uint8_t* row = shading + (size_t)(zz >> 16) * samples * 3;
  size_t next = (size_t)samples * 3;
  const __m128i ones = _mm_set1_epi16(-1);
  __m128i fz = broadcast(zz & 0xffff), ifz = _mm_xor_si128(fz, ones);
  for (int k = 0; k < count; k++, dest += 3, x += dx) {
    int xx = clampi(x, 0, limit);
    const uint8_t* s = row + (size_t)(xx >> 16) * 3;
    __m128i fx = broadcast(xx & 0xffff), ifx = _mm_xor_si128(fx, ones);
    __m128i top = _mm_adds_epu16(_mm_mulhi_epu16(widen(load3(s)), ifx),
                                 _mm_mulhi_epu16(widen(load3(s + 3)), fx));
    __m128i bottom = _mm_adds_epu16(_mm_mulhi_epu16(widen(load3(s + next)), ifx),
                                    _mm_mulhi_epu16(widen(load3(s + next + 3)), fx));
    __m128i shade = _mm_adds_epu16(_mm_mulhi_epu16(top, ifz), _mm_mulhi_epu16(bottom, fz));
    // 128 stands for 1.0: the product's high half shifted by 7, saturated.
    store3(dest, _mm_srli_epi16(_mm_mulhi_epu16(widen(load3(dest)), shade), 7));
  }
}

#else  // The same 16-bit arithmetic in plain integers.
namespace {

inline int wide(int b) { return b * 257; }
// Unsigned, because 65535 * 65535 does not fit a signed int.
inline int mulhi(int a, int b) { return (int)(((uint32_t)a * (uint32_t)b) >> 16); }
inline int adds(int a, int b) { return a + b > 65535 ? 65535 : a + b; }

inline void blend16(uint8_t* d, const int* s) {
  int a = s[3], ia = 65535 - a;
  for (int c = 0; c < 3; c++) d[c] = (uint8_t)(adds(mulhi(s[c], a), mulhi(wide(d[c]), ia)) >> 8);
}

}  // namespace

void ground_span_nearest16(uint8_t* dest, int count, const uint8_t* source, int width,
                           int height, int u, int v, int du, int dv) {
  for (int k = 0; k < count; k++, dest += 3, u += du, v += dv) {
    const uint8_t* t = source + ((size_t)clampi(v >> 16, 0, height - 1) * width +
                                 clampi(u >> 16, 0, width - 1)) * 4;
    int s[4] = {wide(t[0]), wide(t[1]), wide(t[2]), wide(t[3])};
    blend16(dest, s);
  }
}

void ground_span_bilinear16(uint8_t* dest, int count, const uint8_t* source, int width,
                            int height, int u, int v, int du, int dv) {
  int umax = width > 1 ? ((width - 1) << 16) - 1 : 0;
  int vmax = height > 1 ? ((height - 1) << 16) - 1 : 0;
  int xstep = width > 1 ? 4 : 0, ystep = height > 1 ? width * 4 : 0;
  for (int k = 0; k < count; k++, dest += 3, u += du, v += dv) {
    int uu = clampi(u - 0x8000, 0, umax), vv = clampi(v - 0x8000, 0, vmax);
    const uint8_t* t = source + ((size_t)(vv >> 16) * width + (uu >> 16)) * 4;
    int fx = uu & 0xffff, fy = vv & 0xffff;
    int s[4];
    for (int c = 0; c < 4; c++) {
      int top = adds(mulhi(wide(t[c]), 65535 - fx), mulhi(wide(t[xstep + c]), fx));
      int bottom =
          adds(mulhi(wide(t[ystep + c]), 65535 - fx), mulhi(wide(t[ystep + xstep + c]), fx));
      s[c] = adds(mulhi(top, 65535 - fy), mulhi(bottom, fy));
    }
    blend16(dest, s);
  }
}

void ground_span_shade16(uint8_t* dest, int count, const uint8_t* shading, int samples,
                         int x, int z, int dx) {
  int limit = ((samples - 2) << 16) | 0xff00;
  int zz = clampi(z, 0, limit);
  int fz = zz & 0xffff;
  const uint8_t* row = shading + (size_t)(zz >> 16) * samples * 3;
  size_t next = (size_t)samples * 3;
  for (int k = 0; k < count; k++, dest += 3, x += dx) {
    int xx = clampi(x, 0, limit);
    int fx = xx & 0xffff;
    const uint8_t* s = row + (size_t)(xx >> 16) * 3;
    for (int c = 0; c < 3; c++) {
      int top = adds(mulhi(wide(s[c]), 65535 - fx), mulhi(wide(s[3 + c]), fx));
      int bottom = adds(mulhi(wide(s[next + c]), 65535 - fx), mulhi(wide(s[next + 3 + c]), fx));
      int out = mulhi(wide(dest[c]), adds(mulhi(top, 65535 - fz), mulhi(bottom, fz))) >> 7;
      // This limit does the work of the saturating pack in the SSE2 form: shading 255 on byte 255
      // gives 511 before the cut.
      dest[c] = (uint8_t)(out > 255 ? 255 : out);
    }
  }
}
#endif

namespace {

// 16.16 of a float, kept inside the int range.
inline int fixed(float value) {
  float f = value * 65536.0f;
  // The negated test catches NaN as well, which would be undefined to convert. The bounds leave
  // room for the half texel the bilinear spans subtract.
  if (!(f > -2.0e9f)) return -2000000000;
  if (f > 2.0e9f) return 2000000000;
  return (int)f;
}

// floor(value - 0.5) for a pixel edge, limited to -1..size before conversion.
inline int pixel_floor(float value, int size) {
  // Gives the last pixel whose centre is at or before value: 3.5 gives 3, 3.4 gives 2. NaN ends up
  // at -1.
  float f = floorf(value - 0.5f);
  if (!(f >= -1.0f)) return -1;
  if (f > (float)size) return size;
  return (int)f;
}

// x of the edge a-b at height y (a above b); a flat edge gives a's x.
inline float edge_x(GroundPoint a, GroundPoint b, float y) {
  if (b.y == a.y) return a.x;
  return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
}

}  // namespace

// Fills the quad row by row with one span routine for all rows. The corners are expected in ring
// order, beginning with the one of least y and with the greatest y in corners[2]; they are not
// sorted here. Source position (0, 0) lies at origin, and the du and dv steps are texels per
// pixel.
void ground_raster_quad(uint8_t* dest, int size, const uint8_t* source, int width, int height,
                        const GroundPoint corners[4], GroundPoint origin, float du_dx,
                        float dv_dx, float du_dz, float dv_dz) {
  GroundPoint top = corners[0], side1 = corners[1], bottom = corners[2], side2 = corners[3];
  // A row whose centre lies on the top edge is inside, like one on the bottom.
  float first = ceilf(top.y - 0.5f);
  int row0 = !(first >= 0.0f) ? 0 : first > (float)size ? size : (int)first;
  int row1 = pixel_floor(bottom.y, size);
  if (row1 > size - 1) row1 = size - 1;
  // Nearest is used only when a pixel step covers at least one texel along both axes; if either is
  // magnified, bilinear is used.
  bool minified = du_dx * du_dx + dv_dx * dv_dx >= 1.0f && du_dz * du_dz + dv_dz * dv_dz >= 1.0f;
  GroundSpan span = minified ? (g_have_mmx ? ground_span_nearest16 : ground_span_nearest)
                             : (g_have_mmx ? ground_span_bilinear16 : ground_span_bilinear);
  for (int row = row0; row <= row1; row++) {
    float y = (float)row + 0.5f;
    // At a side's own height both its edges meet there, unless the upper
    // one is flat: then the lower one gives the side's x.
    float xa = y < side1.y ? edge_x(top, side1, y) : edge_x(side1, bottom, y);
    float xb = y < side2.y ? edge_x(top, side2, y) : edge_x(side2, bottom, y);
    if (xa > xb) {
      float t = xa;
      xa = xb;
      xb = t;
    }
    // The left end is exclusive and the right end inclusive, so a centre exactly on an edge shared
    // by two quads goes to the left one alone. With the edge at 2.5, one stops at pixel 2 and the
    // other starts at 3.
    int col0 = pixel_floor(xa, size) + 1, col1 = pixel_floor(xb, size);
    if (col0 < 0) col0 = 0;
    if (col1 > size - 1) col1 = size - 1;
    if (col1 < col0) continue;
    // Taken afresh at the first pixel's centre in each row, so stepping errors do not carry over
    // from row to row.
    float px = (float)col0 + 0.5f - origin.x, py = y - origin.y;
    span(dest + ((size_t)row * size + col0) * 3, col1 - col0 + 1, source, width, height,
         fixed(px * du_dx + py * du_dz), fixed(px * dv_dx + py * dv_dz), fixed(du_dx),
         fixed(dv_dx));
  }
}
