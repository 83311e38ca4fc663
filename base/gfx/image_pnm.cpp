// PPM, PGM and the predictive W6/W7 format.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data/stream.h"
#include "base/gfx/image.h"
#include "base/util/core.h"
#include "base/util/msg.h"

// One header number, after blank space and "#" comment lines.
static int read_header_number(DataStream* stream, int* value) {
  stream_skip_comments(stream);
  return stream_scanf(stream, "%d", value) == 1;
}

// Width, height and, when wanted, the maximum sample value, checked.
static int read_header(DataStream* stream, int* width, int* height, int* maximum,
                       int byte_samples) {
  if (!read_header_number(stream, width) || !read_header_number(stream, height)) return 0;
  if (!image_sides_ok(*width, *height)) return 0;
  if (!maximum) return 1;
  if (!read_header_number(stream, maximum) || *maximum < 1) return 0;
  return !(byte_samples && *maximum > 255);
}

static uint8_t scale_sample(long long value, int maximum) {
  if (value < 0) value = 0;
  if (value > maximum) value = maximum;
  return (uint8_t)(value * 255 / maximum);
}

// Raw samples of a PPM or PGM body after one separator; data that ends
// early fails.
static int read_raw_samples(DataStream* stream, uint8_t* out, size_t count, int maximum) {
  stream_getc(stream);
  if (stream_read(stream, out, count) != count) return 0;
  if (maximum != 255)
    for (size_t i = 0; i < count; i++) out[i] = scale_sample(out[i], maximum);
  return 1;
}

// Decimal samples, each taking at least one byte of the data: a number,
// or a byte that is no number, which counts as -1 and is passed. Data
// that ends first fails. They go into a buffer that grows with what the
// data holds, so a short file that declares a huge picture is refused as
// cut before its size is ever allocated. Null on failure, else count
// samples (the caller frees).
static uint8_t* read_text_samples(DataStream* stream, size_t count, int maximum) {
  // A plain file too short for one byte a sample is cut: told at once.
  int64_t left = stream_bytes_left(stream);
  if (left >= 0 && (uint64_t)left < count) return nullptr;
  size_t room = count < 65536 ? count : 65536;
  uint8_t* out = (uint8_t*)mem_alloc_or_die(room);
  for (size_t i = 0; i < count; i++) {
    if (i == room) {
      room = room > count / 2 ? count : room * 2;
      uint8_t* grown = (uint8_t*)realloc(out, room);
      if (!grown) fatal_out_of_memory();
      out = grown;
    }
    int value = -1;
    stream_skip_comments(stream);
    int64_t position = stream->position;
    int held = stream->pushed_back;
    int got = stream_scanf(stream, "%d", &value);
    // Stuck on a byte that is no number: it is passed, or every later
    // read would stop there too.
    bool stuck = got == 0 && stream->position == position && stream->pushed_back == held;
    if (got < 0 || (stuck && stream_getc(stream) < 0)) {
      free(out);
      return nullptr;
    }
    out[i] = scale_sample(got == 0 ? -1 : value, maximum);
  }
  return out;
}

int image_read_ppm(const char* magic, DataStream* stream, uint8_t** pixels, int* width,
                   int* height) {
  int raw = strcmp(magic, "P6") == 0;
  if (!raw && strcmp(magic, "P3") != 0) return 0;
  int w, h, maximum;
  if (!read_header(stream, &w, &h, &maximum, raw)) return 0;
  size_t count = (size_t)w * h * 3;
  uint8_t* text = raw ? nullptr : read_text_samples(stream, count, maximum);
  if (!raw && !text) return 0;
  uint8_t* buffer = (uint8_t*)mem_alloc_or_die(image_chain_bytes(w, h, 3));
  if (text) {
    memcpy(buffer, text, count);
    free(text);
  } else if (!read_raw_samples(stream, buffer, count, maximum)) {
    free(buffer);
    return 0;
  }
  image_mip_chain_rgb(buffer, w, h);
  *pixels = buffer;
  *width = w;
  *height = h;
  return 1;
}

int image_read_pgm(DataStream* stream, uint8_t** pixels, int* width, int* height) {
  char magic[16] = "";
  if (stream_scanf(stream, "%15s", magic) != 1) return 0;
  int raw = strcmp(magic, "P5") == 0;
  if (!raw && strcmp(magic, "P2") != 0) return 0;
  int w, h, maximum;
  if (!read_header(stream, &w, &h, &maximum, raw)) return 0;
  size_t count = (size_t)w * h;
  uint8_t* buffer = raw ? (uint8_t*)mem_alloc_or_die(count) : read_text_samples(stream, count, maximum);
  if (!buffer) return 0;
  if (raw && !read_raw_samples(stream, buffer, count, maximum)) {
    free(buffer);
    return 0;
  }
  *pixels = buffer;
  *width = w;
  *height = h;
  return 1;
}

int image_read_predictive(const char* magic, DataStream* stream, uint8_t** pixels,
                          int* width, int* height, int depth) {
  int n = strcmp(magic, "W7") == 0 ? 4 : strcmp(magic, "W6") == 0 ? 3 : 0;
  if (!n || (depth != 3 && depth != 4)) return 0;
  int w, h;
  if (!read_header(stream, &w, &h, nullptr, 0)) return 0;
  stream_getc(stream);
  size_t row_bytes = (size_t)w * n;
  uint8_t* buffer = (uint8_t*)mem_alloc_or_die(image_chain_bytes(w, h, depth));
  // Two rows of every channel in the file: predictions use decoded values,
  // also of a channel that is not kept.
  uint8_t* rows = (uint8_t*)mem_alloc_or_die(row_bytes * 2);
  uint8_t* above = rows;
  uint8_t* row = rows + row_bytes;
  for (int y = 0; y < h; y++) {
    if (stream_read(stream, row, row_bytes) != row_bytes) {
      free(rows);
      free(buffer);
      return 0;
    }
    for (int x = 0; x < w; x++)
      for (int c = 0; c < n; c++) {
        uint8_t* v = &row[x * n + c];
        *v = (uint8_t)(*v + image_predict(row, above, x, y, c, n));
      }
    uint8_t* out = buffer + (size_t)y * w * depth;
    for (int x = 0; x < w; x++)
      for (int c = 0; c < depth; c++) out[x * depth + c] = c < n ? row[x * n + c] : 255;
    uint8_t* swap = above;
    above = row;
    row = swap;
  }
  free(rows);
  image_mip_chain(buffer, w, h, depth, 0);
  *pixels = buffer;
  *width = w;
  *height = h;
  return 1;
}

int image_read_rgb_stream(DataStream* stream, uint8_t** pixels, int* width, int* height) {
  char word[16] = "";
  if (stream_scanf(stream, "%15s", word) != 1) return 0;
  if (strcmp(word, "P3") == 0 || strcmp(word, "P6") == 0)
    return image_read_ppm(word, stream, pixels, width, height);
  if (strcmp(word, "W6") == 0 || strcmp(word, "W7") == 0)
    return image_read_predictive(word, stream, pixels, width, height, 3);
  return 0;
}
