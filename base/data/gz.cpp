/*
 * Reads a gzip file as a stream of inflated bytes. Compressed bytes go from the file through
 * refill into the input buffer, inflate turns them into window bytes, and gz_read copies those to
 * the caller. gz_begin must come first, with the file standing at the gzip header; it leaves the
 * state attached to the stream even when it fails, so gz_end is needed either way.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "base/data/inflate.h"

namespace {

constexpr int GZ_FLAG_HEADER_CRC = 2;
constexpr int GZ_FLAG_EXTRA = 4;
constexpr int GZ_FLAG_NAME = 8;
constexpr int GZ_FLAG_COMMENT = 16;

// Up to GZ_INPUT_BYTES more compressed bytes, never past the stream's own.
size_t refill(DataStream* stream) {
  int64_t left = stream->compressed_limit - stream->compressed_read;
  size_t want = left < GZ_INPUT_BYTES ? (size_t)left : GZ_INPUT_BYTES;
  if (want == 0) return 0;
  size_t got = fread(stream->inflater->input, 1, want, stream->file);
  stream->compressed_read += (int64_t)got;
  return got;
}

// The length of the gzip header at the start of bytes, or -1 when it is
// not one this reader takes. The header must lie within these bytes.
long header_length(const unsigned char* bytes, size_t count) {
  if (count < 4 || bytes[0] != 0x1f || bytes[1] != 0x8b || bytes[2] != 8 || bytes[3] >= 32)
    return -1;
  int flags = bytes[3];
  // Clamped to count, and each later step stays within it, so gz_begin can subtract the result
  // from count without wrapping.
  size_t at = count < 10 ? count : 10;
  if (flags & GZ_FLAG_EXTRA) {
    if (at + 2 > count) return -1;
    // Low byte first: 0x05 0x01 means 5 + 256 = 261 extra bytes.
    size_t extra = bytes[at] | (size_t)bytes[at + 1] << 8;
    at += 2;
    if (extra > count - at) return -1;
    at += extra;
  }
  // gzip stores the name before the comment, each ended by a zero byte, so the order of this list
  // matters.
  for (int flag : {GZ_FLAG_NAME, GZ_FLAG_COMMENT}) {
    if (!(flags & flag)) continue;
    while (at < count && bytes[at] != 0) at++;
    if (at < count) at++;
  }
  if (flags & GZ_FLAG_HEADER_CRC) {
    if (at + 2 > count) return -1;
    at += 2;
  }
  return (long)at;
}

}  // namespace

int gz_begin(DataStream* stream) {
  gz_end(stream);
  // Zeroed memory gives zlib the null allocator fields that inflateInit2 reads, and leaves the
  // window empty.
  DataInflate* inflater = (DataInflate*)calloc(1, sizeof(DataInflate));
  if (!inflater) return 0;
  stream->inflater = inflater;
  stream->compressed = 1;
  // Until now byte_limit counted compressed bytes; it must be saved here before it becomes the
  // limit on inflated ones.
  stream->compressed_limit = stream->byte_limit;
  stream->compressed_read = 0;
  stream->byte_limit = g_data_byte_limit;
  stream->cut = 0;
  stream->end = 0;
  size_t count = refill(stream);
  long header = header_length(inflater->input, count);
  if (header < 0) return 0;
  inflater->zlib.next_in = inflater->input + header;
  inflater->zlib.avail_in = (uInt)(count - (size_t)header);
  // Negative window bits select raw deflate, as the gzip header is already skipped; zlib therefore
  // does not check the gzip trailer.
  if (inflateInit2(&inflater->zlib, -15) != Z_OK) return 0;
  inflater->zlib_started = 1;
  return 1;
}

// Inflates into the window's free space until it is full or the data ends.
static void fill_window(DataStream* stream) {
  DataInflate* inflater = stream->inflater;
  z_stream* zlib = &inflater->zlib;
  zlib->next_out = inflater->window + inflater->window_fill;
  zlib->avail_out = (uInt)(GZ_WINDOW_BYTES - inflater->window_fill);
  while (zlib->avail_out > 0) {
    if (zlib->avail_in == 0) {
      size_t got = refill(stream);
      // Cut-off data ends the stream instead of waiting for more.
      if (got == 0) {
        stream->end = 1;
        break;
      }
      zlib->next_in = inflater->input;
      zlib->avail_in = (uInt)got;
    }
    int result = inflate(zlib, Z_NO_FLUSH);
    // The normal end of the deflate data and an error both stop here; bytes inflated before that
    // still count in window_fill.
    if (result != Z_OK) {
      stream->end = 1;
      break;
    }
  }
  inflater->window_fill = GZ_WINDOW_BYTES - (int)zlib->avail_out;
}

size_t gz_read(DataStream* stream, void* buffer, size_t count) {
  DataInflate* inflater = stream->inflater;
  if (!inflater) return 0;
  unsigned char* out = (unsigned char*)buffer;
  size_t delivered = 0;
  for (;;) {
    size_t waiting = (size_t)(inflater->window_fill - inflater->window_read);
    size_t take = waiting < count - delivered ? waiting : count - delivered;
    memcpy(out + delivered, inflater->window + inflater->window_read, take);
    inflater->window_read += (int)take;
    delivered += take;
    // Tested after the copy, so the last window is delivered even once end is set. From an empty
    // window, a read of 1500 takes 1024, refills, takes 476 and leaves the rest for the next call.
    if (delivered == count || stream->end || !inflater->zlib_started) return delivered;
    if (inflater->window_read == GZ_WINDOW_BYTES) {
      inflater->window_fill = 0;
      inflater->window_read = 0;
    }
    fill_window(stream);
  }
}

void gz_end(DataStream* stream) {
  DataInflate* inflater = stream->inflater;
  if (!inflater) return;
  if (inflater->zlib_started) inflateEnd(&inflater->zlib);
  free(inflater);
  stream->inflater = nullptr;
}
