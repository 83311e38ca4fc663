// PNG through libpng over data streams. libpng reports errors by a long
// jump back into the function that set it up, so those functions hold no
// object with a destructor, and every local changed after the jump point
// is volatile.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data/stream.h"
#include "base/gfx/image.h"
#include "base/util/core.h"
#include "base/util/msg.h"

void image_png_read_cb(png_structp png, png_bytep data, size_t length) {
  DataStream* stream = (DataStream*)png_get_io_ptr(png);
  if (stream_read(stream, data, length) != length) png_error(png, "unexpected end of data");
}

void image_png_write_cb(png_structp png, png_bytep data, size_t length) {
  DataStream* stream = (DataStream*)png_get_io_ptr(png);
  if (stream_write(stream, data, length) != length) png_error(png, "write failed");
}

void image_png_flush_cb(png_structp png) {
  if (!stream_flush((DataStream*)png_get_io_ptr(png))) png_error(png, "flush failed");
}

// Errors go back through the jump without printing; warnings are dropped.
static void png_quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void png_quiet_warning(png_structp, png_const_charp) {}

enum { PNG_AS_RGB, PNG_AS_GRAY16 };

struct PngPicture {
  uint8_t* pixels;
  int width, height, depth;
  char* text;  // text chunks joined, or null
};

static char* join_text(png_structp png, png_infop info) {
  png_textp chunks;
  int count = 0;
  png_get_text(png, info, &chunks, &count);
  size_t total = 0;
  for (int i = 0; i < count; i++) total += chunks[i].text ? strlen(chunks[i].text) : 0;
  if (count == 0) return nullptr;
  char* text = (char*)mem_alloc_or_die(total + 1);
  text[0] = 0;
  size_t at = 0;
  for (int i = 0; i < count; i++) {
    if (!chunks[i].text) continue;
    size_t n = strlen(chunks[i].text);
    memcpy(text + at, chunks[i].text, n);
    at += n;
  }
  text[at] = 0;
  return text;
}

// Sets the transformations for the wanted form; returns the depth in bytes
// per pixel the rows will have (3 or 4, or 1 or 2 for grey).
static int png_setup(png_structp png, png_infop info, int mode) {
  int colour = png_get_color_type(png, info);
  int bits = png_get_bit_depth(png, info);
  int trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && bits < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (mode == PNG_AS_GRAY16) {
    if (colour & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    if ((colour & PNG_COLOR_MASK_ALPHA) || trns) png_set_strip_alpha(png);
    if (bits == 16) png_set_swap(png);
  } else {
    if (trns) png_set_tRNS_to_alpha(png);
    if (bits == 16) png_set_strip_16(png);
    if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (mode == PNG_AS_GRAY16) return bits == 16 ? 2 : 1;
  return (colour & PNG_COLOR_MASK_ALPHA) || trns ? 4 : 3;
}

// Decodes a whole PNG from the stream into level 0 of a buffer with room
// for the chain (RGB/RGBA) or for 16-bit samples (grey).
static int png_decode(DataStream* stream, int mode, PngPicture* out) {
  png_byte signature[8];
  if (stream_read(stream, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) return 0;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
  if (!png) return 0;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return 0;
  }
  uint8_t* volatile buffer = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    free(buffer);
    free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
  }
  // libpng only warns about much that is wrong, and goes on: a text chunk
  // that declares 2 GiB is then allocated and zeroed. Whatever it finds
  // wrong fails the file, and its own size limits are the pictures'.
  png_set_benign_errors(png, 0);
  png_set_user_limits(png, IMAGE_SIDE_MAX, IMAGE_SIDE_MAX);
  png_set_read_fn(png, stream, image_png_read_cb);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (!image_sides_ok(w, h)) png_error(png, "size");
  int depth = png_setup(png, info, mode);
  if (png_get_rowbytes(png, info) != (size_t)w * depth) png_error(png, "row layout");
  size_t bytes = mode == PNG_AS_GRAY16 ? (size_t)w * h * 2 : image_chain_bytes(w, h, depth);
  buffer = (uint8_t*)mem_alloc_or_die(bytes);
  rows = (png_bytep*)mem_alloc_or_die(sizeof(png_bytep) * h);
  for (png_uint_32 y = 0; y < h; y++) rows[y] = buffer + (size_t)y * w * depth;
  png_read_image(png, rows);
  png_read_end(png, info);
  out->text = join_text(png, info);
  free(rows);
  png_destroy_read_struct(&png, &info, nullptr);
  out->pixels = buffer;
  out->width = (int)w;
  out->height = (int)h;
  out->depth = depth;
  return 1;
}

static int png_decode_name(const char* name, int mode, PngPicture* out) {
  DataStream* stream = data_open(name, "rb");
  if (!stream) return 0;
  int ok = png_decode(stream, mode, out);
  data_close(stream);
  return ok;
}

// The info text: the text chunks, then the whole ".info" companion file.
static char* with_companion(const char* name, char* text) {
  size_t length = strlen(name);
  char* companion = (char*)mem_alloc_or_die(length + 6);
  memcpy(companion, name, length);
  memcpy(companion + length, ".info", 6);
  DataStream* stream = data_open(companion, "rb");
  free(companion);
  if (!stream) return text;
  size_t used = text ? strlen(text) : 0, room = used + 4096;
  char* joined = (char*)mem_alloc_or_die(room + 1);
  if (text) memcpy(joined, text, used);
  free(text);
  for (;;) {
    if (room - used < 4096) {
      room *= 2;
      char* grown = (char*)realloc(joined, room + 1);
      if (!grown) fatal_out_of_memory();
      joined = grown;
    }
    size_t got = stream_read(stream, joined + used, 4096);
    if (got == 0) break;
    used += got;
  }
  data_close(stream);
  joined[used] = 0;
  return joined;
}

static void warn_custom_mip(const char* name) {
  char text[1024];
  snprintf(text, sizeof text, "Warning: Invalid height for custom MIP map in '%.950s'", name);
  msg_print(text);
}

// A picture that holds its own levels: level 0 on top, level 1 under it at
// the left, each further level beside the previous or under it, as room
// allows. Returns the new chain, or null when the layout does not fit.
static uint8_t* custom_chain(const uint8_t* picture, int width, int height, int depth) {
  if (height % 3 != 0) return nullptr;
  int lw = width, lh = height / 3 * 2;
  if (lh < 1) return nullptr;
  uint8_t* chain = (uint8_t*)mem_alloc_or_die(image_chain_bytes(lw, lh, depth));
  uint8_t* dst = chain;
  int x = 0, y = 0;
  for (;;) {
    if (x + lw > width || y + lh > height) {
      free(chain);
      return nullptr;
    }
    for (int row = 0; row < lh; row++) {
      memcpy(dst, picture + ((size_t)(y + row) * width + x) * depth, (size_t)lw * depth);
      dst += (size_t)lw * depth;
    }
    if (lw == 1 && lh == 1) return chain;
    if (y + lh < height) {
      y += lh;
    } else {
      x += lw;
    }
    lw = image_half(lw);
    lh = image_half(lh);
  }
}

int image_read_png(const char* name, uint8_t** pixels, int* width, int* height, int* depth,
                   char** info) {
  PngPicture picture;
  if (!png_decode_name(name, PNG_AS_RGB, &picture)) return 0;
  char* text = with_companion(name, picture.text);
  int flags = 0;
  if (text && strstr(text, "[mip_max_alpha]")) flags |= IMAGE_MIP_MAX_ALPHA;
  if (text && strstr(text, "[mip_custom]")) flags |= IMAGE_MIP_CUSTOM;
  int w = picture.width, h = picture.height, d = picture.depth;
  uint8_t* result = picture.pixels;
  if (flags & IMAGE_MIP_CUSTOM) {
    uint8_t* chain = custom_chain(picture.pixels, w, h, d);
    if (chain) {
      free(picture.pixels);
      result = chain;
      h = h / 3 * 2;
    } else {
      warn_custom_mip(name);
      image_mip_chain(result, w, h, d, flags);
    }
  } else {
    image_mip_chain(result, w, h, d, flags);
  }
  *pixels = result;
  *width = w;
  *height = h;
  *depth = d;
  if (info)
    *info = text;
  else
    free(text);
  return 1;
}

int image_read_png_gray16(const char* name, uint16_t** samples, int* width, int* height) {
  PngPicture picture;
  if (!png_decode_name(name, PNG_AS_GRAY16, &picture)) return 0;
  free(picture.text);
  size_t count = (size_t)picture.width * picture.height;
  uint16_t* out = (uint16_t*)picture.pixels;
  if (picture.depth == 1)  // widen from the end so no byte is overwritten early
    for (size_t i = count; i-- > 0;) out[i] = (uint16_t)(picture.pixels[i] * 257);
  *samples = out;
  *width = picture.width;
  *height = picture.height;
  return 1;
}

int image_load_rgba(const char* name, uint8_t** pixels, int* width, int* height) {
  uint8_t* picture;
  int w, h, depth;
  if (image_read_png(name, &picture, &w, &h, &depth, nullptr)) {
    if (depth == 3) {
      uint8_t* rgba = (uint8_t*)mem_alloc_or_die(image_chain_bytes(w, h, 4));
      for (size_t i = 0, n = (size_t)w * h; i < n; i++) {
        memcpy(rgba + i * 4, picture + i * 3, 3);
        rgba[i * 4 + 3] = 255;
      }
      free(picture);
      picture = rgba;
    }
    *pixels = picture;
    *width = w;
    *height = h;
    return 1;
  }
  DataStream* stream = data_open(name, "rb");
  if (!stream) return 0;
  char word[16] = "";
  int ok = stream_scanf(stream, "%15s", word) == 1 &&
           (strcmp(word, "W6") == 0 || strcmp(word, "W7") == 0) &&
           image_read_predictive(word, stream, pixels, width, height, 4);
  data_close(stream);
  return ok;
}

// Writes rows through libpng into an open stream; row y of the file is
// rows + y * stride. 1 when libpng ended the picture and every write took.
static int png_write_rows(DataStream* stream, const uint8_t* first, ptrdiff_t stride, int width,
                          int height, int bits, int colour) {
  if (!image_sides_ok(width, height)) return 0;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return 0;
  }
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    free(rows);
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, stream, image_png_write_cb, image_png_flush_cb);
  png_set_IHDR(png, info, width, height, bits, colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (bits == 16) png_set_swap(png);
  rows = (png_bytep*)mem_alloc_or_die(sizeof(png_bytep) * height);
  for (int y = 0; y < height; y++) rows[y] = (png_bytep)(first + stride * y);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  free(rows);
  png_destroy_write_struct(&png, &info);
  return 1;
}

// The picture as a file of its own: a failed write, flush or close of the
// file fails it.
static int png_write(const char* name, const uint8_t* first, ptrdiff_t stride, int width,
                     int height, int bits, int colour) {
  if (!image_sides_ok(width, height)) return 0;
  DataStream* stream = data_open(name, "wb");
  if (!stream) return 0;
  int good = png_write_rows(stream, first, stride, width, height, bits, colour);
  return data_close_written(stream) && good;
}

int image_write_png_gray16_to(DataStream* stream, const uint16_t* samples, int width,
                              int height) {
  return png_write_rows(stream, (const uint8_t*)samples, (ptrdiff_t)width * 2, width, height, 16,
                        PNG_COLOR_TYPE_GRAY);
}

int image_write_png_gray16(const char* name, const uint16_t* samples, int width, int height) {
  return png_write(name, (const uint8_t*)samples, (ptrdiff_t)width * 2, width, height, 16,
                   PNG_COLOR_TYPE_GRAY);
}

int image_write_png_rgb(const char* name, const uint8_t* rgb, int width, int height) {
  if (width < 1 || height < 1) return 0;
  ptrdiff_t stride = (ptrdiff_t)width * 3;
  return png_write(name, rgb + stride * (height - 1), -stride, width, height, 8,
                   PNG_COLOR_TYPE_RGB);
}
