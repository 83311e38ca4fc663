/*
 * Turns in-memory data into formatted text, gzip streams, hexadecimal digests and PNG images, each
 * returned whole as a string. PNG writing is split in two: the outer function works out the row
 * stride, prepares the text entries and owns the output buffer, while an inner one drives libpng,
 * whose write callback grows that buffer. A libpng error jumps back into the inner function, and
 * the caller then gets an empty string.
 */
#include "tools/mkdata/kit/kit.h"

#include <locale.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/util/rmd160.h"

namespace {

constexpr int GZIP_LEVEL = 9;
constexpr int PNG_LEVEL = 9;

// Plain C state only: libpng's error jump must not cross a destructor.
struct PngOut {
  char* data;
  size_t size;
};

// Called by libpng for each run of output; the first call reallocates a null pointer, which acts
// as malloc. If growing fails, out->data still holds the old block, which mkdata_png frees after
// the error jump.
void append(png_structp png, png_bytep data, size_t length) {
  PngOut* out = (PngOut*)png_get_io_ptr(png);
  char* grown = (char*)realloc(out->data, out->size + length);
  if (!grown) png_error(png, "out of memory");
  memcpy(grown + out->size, data, length);
  out->data = grown;
  out->size += length;
}

int png_into(PngOut* out, int width, int height, int colour, int bits, const uint8_t* rows,
             size_t stride, const MkdataPngExtras& extras, png_text* texts) {
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = p ? png_create_info_struct(p) : nullptr;
  // A later libpng error returns here with a nonzero value. p and info are set before setjmp and
  // not changed between it and the jump, so they can still be destroyed.
  if (!info || setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return 0;
  }
  png_set_write_fn(p, out, append, nullptr);
  png_set_compression_level(p, PNG_LEVEL);
  png_set_IHDR(p, info, width, height, bits, colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!extras.palette.empty())
    png_set_PLTE(p, info, (png_colorp)extras.palette.data(), (int)extras.palette.size() / 3);
  if (!extras.trns.empty())
    png_set_tRNS(p, info, (png_bytep)extras.trns.data(), (int)extras.trns.size(), nullptr);
  if (!extras.texts.empty()) png_set_text(p, info, texts, (int)extras.texts.size());
  png_write_info(p, info);
  for (int y = 0; y < height; y++) png_write_row(p, rows + stride * y);
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return 1;
}

}  // namespace

std::string mkdata_format(const char* format, ...) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  locale_t old = uselocale(c_locale);
  va_list args, copy;
  va_start(args, format);
  // Measuring uses up an argument list, so the copy goes to that pass and the original to the
  // writing one.
  va_copy(copy, args);
  int length = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? (size_t)length : 0, '\0');
  // The extra byte lets the terminator land on the string's own; a negative length from a format
  // error yields empty text.
  if (length > 0) vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  uselocale(old);
  return text;
}

std::string mkdata_gzip(const std::string& bytes) {
  // Magic, deflate, no flags, no time stamp, "maximum compression", Unix.
  std::string out = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 2, 3};
  z_stream zlib = {};
  // Negative window bits ask for raw deflate without zlib's wrapper, since the gzip header and
  // trailer are written by hand here.
  deflateInit2(&zlib, GZIP_LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // Sized for the worst case, so a single deflate call with Z_FINISH can complete.
  std::string packed(deflateBound(&zlib, bytes.size()), '\0');
  zlib.next_in = (Bytef*)bytes.data();
  zlib.avail_in = (uInt)bytes.size();
  zlib.next_out = (Bytef*)packed.data();
  zlib.avail_out = (uInt)packed.size();
  deflate(&zlib, Z_FINISH);
  packed.resize(zlib.total_out);
  deflateEnd(&zlib);
  out += packed;
  uint32_t crc = (uint32_t)crc32(0, (const Bytef*)bytes.data(), (uInt)bytes.size());
  uint32_t size = (uint32_t)bytes.size();
  // The trailer stores both words low byte first: a size of 300 becomes 2c 01 00 00.
  for (uint32_t word : {crc, size})
    for (int i = 0; i < 4; i++) out += (char)(word >> (8 * i));
  return out;
}

std::string mkdata_digest_hex(const std::string& bytes) {
  Rmd160Context context;
  rmd160_init(&context);
  rmd160_update(&context, bytes.data(), bytes.size());
  rmd160_final(&context);
  std::string hex;
  for (uint8_t byte : context.digest) hex += mkdata_format("%02x", byte);
  return hex;
}

std::string mkdata_png(int width, int height, int colour, int bits, const uint8_t* rows,
                       const MkdataPngExtras& extras) {
  int channels = colour == MKDATA_PNG_RGB ? 3 : colour == MKDATA_PNG_RGBA ? 4 : colour == 4 ? 2 : 1;
  // Rounds a row up to whole bytes: 5 palette pixels at 4 bits are 20 bits, (20 + 7) / 8 = 3
  // bytes.
  size_t stride = ((size_t)width * channels * bits + 7) / 8;
  std::vector<png_text> texts(extras.texts.size());
  for (size_t i = 0; i < texts.size(); i++) {
    texts[i] = {};
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    // Key and text point into extras, which has to stay unchanged until png_into returns.
    texts[i].key = (png_charp)extras.texts[i].first.c_str();
    texts[i].text = (png_charp)extras.texts[i].second.c_str();
    texts[i].text_length = extras.texts[i].second.size();
  }
  PngOut out = {nullptr, 0};
  int ok = png_into(&out, width, height, colour, bits, rows, stride, extras, texts.data());
  std::string bytes = ok ? std::string(out.data, out.size) : std::string();
  free(out.data);
  return bytes;
}
