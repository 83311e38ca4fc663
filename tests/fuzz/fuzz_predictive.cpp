// The predictive W6/W7 pictures, decoded into both depths.
#include <cstdlib>

#include "base/data/stream.h"
#include "base/gfx/image.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz_write("picture", data, size);
  // Each depth opens the file afresh, because reading has moved the earlier stream past the magic
  // word.
  for (int depth : {3, 4}) {
    DataStream* stream = data_open(path.c_str(), "rb");
    if (!stream) continue;
    char magic[16] = "";
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    // Fifteen characters and the terminator fill magic exactly; the decoder is handed the word
    // already read, with the stream just past it.
    if (stream_scanf(stream, "%15s", magic) == 1 &&
        image_read_predictive(magic, stream, &pixels, &width, &height, depth)) {
      fuzz_touch(pixels, image_chain_bytes(width, height, depth));
      free(pixels);
    }
    data_close(stream);
  }
  return 0;
}
