// gzip streams: the header the program parses itself, then raw inflate,
// read through every reader a text or picture parser uses, mixed.
#include "base/data/stream.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz_write("stream.gz", data, size);
  path.resize(path.size() - 3);  // opened by its plain name, found as ".gz"
  DataStream* stream = data_open(path.c_str(), "rb");
  if (!stream) return 0;
  char buffer[512];
  for (int op = 0, idle = 0; op < 100000 && idle < 8; op++) {
    bool got = false;
    switch (op % 6) {
      case 0: got = stream_getc(stream) >= 0; break;
      case 1: got = stream_peekc(stream) >= 0; break;
      case 2: got = stream_gets(stream, buffer, 1 + op % (int)sizeof buffer) != nullptr; break;
      case 3: got = stream_read(stream, buffer, (size_t)(op * 7) % sizeof buffer) > 0; break;
      case 4: stream_skip_comments(stream); break;
      case 5: got = stream_seek(stream, op) != 0 || stream_getc(stream) >= 0; break;
    }
    idle = got ? 0 : idle + 1;
  }
  data_close(stream);
  return 0;
}
