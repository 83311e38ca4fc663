// "lighting": the sun, the skies, the lens flares and the fog. The sun
// must come out a unit vector whatever the file says.
#include <cmath>

#include "base/gfx/texture.h"
#include "fuzz/fuzz_support.h"
#include "world/lighting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz_write("lighting", data, size);
  lighting_read(path.c_str());
  const float* sun = g_lighting.sun_vector;
  float length = sqrtf(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  if (!(std::fabs(length - 1) < 1e-3f)) abort();
  fuzz_touch((const uint8_t*)g_lens_flares.items, (size_t)g_lens_flares.count * sizeof(LensFlare));
  lighting_free();
  tex_reset_for_test();
  return 0;
}
