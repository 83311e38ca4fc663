// PPM and PGM pictures, raw and text, through the readers the texture
// manager and the terrain use.
#include <cstdlib>

#include "base/data/stream.h"
#include "base/gfx/image.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz_write("picture", data, size);
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  if (DataStream* stream = data_open(path.c_str(), "rb")) {
    if (image_read_rgb_stream(stream, &pixels, &width, &height)) {
      fuzz_touch(pixels, image_chain_bytes(width, height, 3));
      free(pixels);
    }
    data_close(stream);
  }
  if (DataStream* stream = data_open(path.c_str(), "rb")) {
    if (image_read_pgm(stream, &pixels, &width, &height)) {
      fuzz_touch(pixels, (size_t)width * height);
      free(pixels);
    }
    data_close(stream);
  }
  return 0;
}
