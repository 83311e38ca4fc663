// ANIM1 ".seq" animations: the header, the sequence and the frames, W7
// data in the stream or PNG frames named by data name (the generated data
// is the package folder, so "@samples/..." names resolve).
#include <cstring>

#include "base/data/stream.h"
#include "base/gfx/texture.h"
#include "base/util/msg.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz_write("animation.seq", data, size);
  DataStream* stream = data_open(path.c_str(), "rb");
  if (!stream) return 0;
  char token[16] = "";
  if (stream_scanf(stream, "%15s", token) == 1 && strcmp(token, "ANIM1") == 0) {
    if (TextureAnim* anim = tex_anim_read(stream)) tex_anim_free(anim);
  }
  data_close(stream);
  msg_reset_for_test();
  return 0;
}
