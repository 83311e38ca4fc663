// ".wm" models of every form (WM1, WM2 with its skeleton, the legacy form),
// headless, so no display lists are made.
#include "base/gfx/model.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz_write("model.wm", data, size);
  if (Model* model = model_read(path.c_str())) {
    for (const Mesh* mesh = model; mesh; mesh = mesh->next) {
      fuzz_touch((const uint8_t*)mesh->positions, sizeof(float) * 3 * mesh->vertex_count);
      fuzz_touch((const uint8_t*)mesh->triangles, sizeof(int) * 3 * mesh->triangle_count);
    }
    model_lod_chain_free(model);
  }
  return 0;
}
