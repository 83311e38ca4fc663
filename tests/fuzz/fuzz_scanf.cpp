// stream_scanf over the formats the game reads with: the first byte picks
// a format, the rest is the text, read with it again and again.
#include <cstring>

#include "base/data/stream.h"
#include "fuzz/fuzz_support.h"

namespace {

const char* const FORMATS[] = {
    "%15s", "%d", "%f", "M%d", "%d %d", "%d %d %d %d", "%d %1023s", "%d ", " ",
    " #%*[^\n]%n", "%f %f %f %f %f %d %d", "%f %f %f %f %f %f %f %f", " %1023s ",
    " [ %f %f %f ] ", " [ %f %f %f ] %f %f ", "%f %f %f %f", "ct03 %d ", "SOUNDTABLE %d %d",
    " %d ", "%f,%f,%f", "%d.%d", "%dx%d", "%255[^\n]%n", "%c%3c", "%x %X %o %i",
    "%lf %Lf %qf", "%hd %ld %lld", "%*d %*f %*s %*[a-z]", "%5[^]x-z]", "%% %n%d", "%3d%2f",
};
constexpr int FORMAT_COUNT = sizeof FORMATS / sizeof FORMATS[0];

// Room for every conversion a format may hold, each with the largest type.
struct Slots {
  alignas(16) char bytes[12][1024];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* format = FORMATS[data[0] % FORMAT_COUNT];
  std::string path = fuzz_write("text", data + 1, size - 1);
  DataStream* stream = data_open(path.c_str(), "rb");
  if (!stream) return 0;
  static Slots slots;
  char(*s)[1024] = slots.bytes;
  for (int call = 0; call < 10000; call++) {
    int64_t before = stream->position;
    int got = stream_scanf(stream, format, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7],
                           s[8], s[9], s[10], s[11]);
    if (got <= 0 && stream->position == before) break;
    if (got < 0) break;
  }
  data_close(stream);
  return 0;
}
