// Picture files and mip chains. A picture is one malloc'd block: level 0
// (width x height pixels of depth bytes, rows top first, packed), then
// every smaller level down to 1x1, each max(1, w/2) x max(1, h/2) of the
// one before. Grey pictures and 16-bit grey samples carry no chain.
#pragma once

#include <cstddef>
#include <cstdint>

struct DataStream;

constexpr int IMAGE_MIP_MAX_ALPHA = 1;  // filtered alpha is the largest source
constexpr int IMAGE_MIP_CUSTOM = 2;     // the file carries its own levels

// Sides above this are refused by every reader, and so are pictures of
// more pixels than IMAGE_PIXELS_MAX (a 20-byte header must not make the
// game ask for gigabytes before it finds the data missing).
constexpr int IMAGE_SIDE_MAX = 32768;
constexpr size_t IMAGE_PIXELS_MAX = (size_t)1 << 27;

// 1 when both sides are 1..IMAGE_SIDE_MAX and their product at most
// IMAGE_PIXELS_MAX.
inline int image_sides_ok(long long width, long long height) {
  return width >= 1 && height >= 1 && width <= IMAGE_SIDE_MAX && height <= IMAGE_SIDE_MAX &&
         (size_t)(width * height) <= IMAGE_PIXELS_MAX;
}

// Pixel count of a whole chain, or 0 when the sides are refused.
size_t image_chain_pixels(int width, int height);
// Bytes of a whole chain (chain pixels x depth), 0 when refused.
size_t image_chain_bytes(int width, int height, int depth);
// The next level's sides.
inline int image_half(int side) { return side > 1 ? side / 2 : 1; }

void image_mip_level(uint8_t* pixels, int width, int height, int depth, int flags);
void image_mip_line(uint8_t* pixels, int length, int flags);
void image_mip_chain(uint8_t* pixels, int width, int height, int depth, int flags);
void image_mip_chain_rgb(uint8_t* pixels, int width, int height);
void image_mip_chain_rgba(uint8_t* pixels, int width, int height);

// Readers: 1 on success with a buffer the caller frees, 0 with nothing
// allocated. The magic is the first word, already read by the caller.
int image_read_ppm(const char* magic, DataStream* stream, uint8_t** pixels,
                   int* width, int* height);
int image_read_pgm(DataStream* stream, uint8_t** pixels, int* width, int* height);
int image_read_predictive(const char* magic, DataStream* stream, uint8_t** pixels,
                          int* width, int* height, int depth);
int image_read_rgb_stream(DataStream* stream, uint8_t** pixels, int* width, int* height);

// PNG by data name; depth 3 or 4, chain built (or taken from the file with
// "[mip_custom]"). The info text (text chunks, then the ".info" companion)
// is malloc'd for the caller, or null when info is null.
int image_read_png(const char* name, uint8_t** pixels, int* width, int* height,
                   int* depth, char** info);
// Any PNG as 16-bit grey samples in host (little-endian) order, no chain.
int image_read_png_gray16(const char* name, uint16_t** samples, int* width, int* height);
// RGBA for fonts: an RGBA PNG with its chain; an RGB PNG widened at level 0
// in a buffer with room for the chain (the caller builds it); else W6/W7.
int image_load_rgba(const char* name, uint8_t** pixels, int* width, int* height);

int image_write_png_gray16(const char* name, const uint16_t* samples, int width, int height);
// The same picture into a stream the caller opened and closes (a safe
// replace's); 1 when every write took.
int image_write_png_gray16_to(DataStream* stream, const uint16_t* samples, int width, int height);
// Rows are given bottom row first, as the frame buffer reads back.
int image_write_png_rgb(const char* name, const uint8_t* rgb, int width, int height);

// The prediction of channel c of pixel x in row y of a predictive picture
// with n channels per pixel, from the decoded row so far and the row above:
// 0 at the top left, the left neighbour in the top row, the pixel above in
// the left column, else left + above - above-left clamped to a byte.
inline uint8_t image_predict(const uint8_t* row, const uint8_t* above, int x, int y, int c,
                             int n) {
  if (y == 0) return x == 0 ? 0 : row[(x - 1) * n + c];
  if (x == 0) return above[c];
  int p = row[(x - 1) * n + c] + above[x * n + c] - above[(x - 1) * n + c];
  return (uint8_t)(p < 0 ? 0 : p > 255 ? 255 : p);
}

// The predictive W6 (channels 3) or W7 (channels 4) encoding of one level,
// header included: for the data tools and tests. Returns a malloc'd block.
uint8_t* image_encode_predictive(const uint8_t* pixels, int width, int height,
                                 int channels, size_t* bytes);
