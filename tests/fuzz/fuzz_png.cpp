// PNG pictures through libpng as the game reads them: RGB or RGBA with the
// info text and the custom levels, 16-bit grey for heights, RGBA for fonts.
#include <cstdlib>

#include "base/gfx/image.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> png = fuzz_png_checksums(data, size);
  std::string path = fuzz_write("picture.png", png.data(), png.size());
  uint8_t* pixels = nullptr;
  char* info = nullptr;
  int width = 0, height = 0, depth = 0;
  if (image_read_png(path.c_str(), &pixels, &width, &height, &depth, &info)) {
    fuzz_touch(pixels, image_chain_bytes(width, height, depth));
    if (info) fuzz_touch((const uint8_t*)info, strlen(info) + 1);
    free(pixels);
    free(info);
  }
  uint16_t* samples = nullptr;
  if (image_read_png_gray16(path.c_str(), &samples, &width, &height)) {
    fuzz_touch((const uint8_t*)samples, (size_t)width * height * 2);
    free(samples);
  }
  if (image_load_rgba(path.c_str(), &pixels, &width, &height)) {
    fuzz_touch(pixels, image_chain_bytes(width, height, 4));
    free(pixels);
  }
  return 0;
}
