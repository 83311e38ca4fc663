// Demo files: the header read by demo_play_open, then the recorded riders
// made as race start makes them (remote bikes on a flat ground) and a few
// hundred ticks of frames applied to them; every body must stay finite.
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/ui/settings.h"
#include "bike/bike.h"
#include "bike/physics.h"
#include "fuzz/fuzz_support.h"
#include "race/demo.h"
#include "race/race.h"
#include "world/terrain.h"

static char* g_fuzz_tracks[2] = {const_cast<char*>("fixture"), const_cast<char*>("ridge")};
static float g_heights[4] = {1, 1, 1, 1};

static void prepare() {
  fuzz_folder();
  g_track_dirs = g_fuzz_tracks;
  g_setting_track.count = 2;
  g_terrain->heights = g_heights;
  g_terrain->samples = 2;
  g_terrain->spacing = 1000;
  g_terrain->world_size = 2000;
  g_terrain->loaded_min_height = -8;
  if (!physics_create()) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = (prepare(), true);
  (void)once;
  fuzz_write("home/Rutline/fuzz.qzdemo", data, size);
  g_demo_path = "@fuzz.qzdemo";
  if (!demo_play_open()) return 0;
  // At most a few bikes: the reader is what is being tried, not ODE.
  int riders = g_demo_rider_count < 4 ? g_demo_rider_count : 4;
  for (int i = 0; i < riders; i++) {
    const DemoRider* r = &g_demo_riders[i];
    g_bikes[i] = bike_create(r->model, i + 1, r->number, r->rider_texture, r->head_texture,
                             r->bike_texture, r->wheel_texture);
    bike_disable_bodies(g_bikes[i]);
  }
  for (g_tick = 0; g_tick < 300; g_tick++) demo_play_frames();
  for (int i = 0; i < riders; i++) {
    for (dBodyID body : g_bikes[i]->bodies) {
      const dReal* p = dBodyGetPosition(body);
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) abort();
    }
    bike_destroy(g_bikes[i]);
    g_bikes[i] = nullptr;
  }
  demo_play_close();
  g_tick = 0;
  return 0;
}
