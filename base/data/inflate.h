// Inside the data streams: the inflate state of a compressed stream, shown
// to the stream readers so that a byte waiting in the window costs no call.
#pragma once

#include <zlib.h>

#include "base/data/stream.h"

constexpr int GZ_INPUT_BYTES = 16384;
constexpr int GZ_WINDOW_BYTES = 1024;

struct DataInflate {
  z_stream zlib;
  int zlib_started;
  int window_fill;  // inflated bytes in the window
  int window_read;  // the next of them to deliver
  unsigned char input[GZ_INPUT_BYTES];
  unsigned char window[GZ_WINDOW_BYTES];
};

// Ends inflating and frees the state.
void gz_end(DataStream* stream);

inline int gz_getc(DataStream* stream) {
  DataInflate* inflater = stream->inflater;
  if (inflater->window_read < inflater->window_fill)
    return inflater->window[inflater->window_read++];
  unsigned char byte;
  return gz_read(stream, &byte, 1) == 1 ? byte : -1;
}

// stream_getc, inlined into the readers of this module.
inline int stream_getc_inline(DataStream* stream) {
  int byte = stream->pushed_back;
  if (byte >= 0) {
    stream->pushed_back = -1;
    return byte;
  }
  if (stream->position >= stream->byte_limit) return -1;
  byte = stream->compressed ? gz_getc(stream) : getc_unlocked(stream->file);
  if (byte >= 0) stream->position++;
  return byte;
}
