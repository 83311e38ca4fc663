// Data names that reach the game from outside (a server's track folder, a
// demo's texture names): the rule that admits them, then a read of what an
// admitted name opens.
#include "base/data/stream.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_folder();
  std::string name = fuzz_text(data, size);
  if (!data_name_is_safe(name.c_str(), 256)) return 0;
  if (DataStream* stream = data_open(name.c_str(), "rb")) {
    char buffer[256];
    stream_read(stream, buffer, sizeof buffer);
    data_close(stream);
  }
  return 0;
}
