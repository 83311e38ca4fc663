// The texture manager's own sniffing of a picture file by its first word,
// headless: the processor-image cache with its power-of-two fit and
// detail drop, at full and at reduced detail.
#include "base/gfx/image.h"
#include "base/gfx/texture.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file = fuzz_png_checksums(data, size);
  std::string path = fuzz_write("picture", file.data(), file.size());
  g_texture_detail = 1;
  for (std::string name : {path, "!" + path}) {
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    if (tex_image_load(name.c_str(), &pixels, &width, &height))
      fuzz_touch(pixels, image_chain_bytes(width, height, 4));
  }
  tex_reset_for_test();
  return 0;
}
