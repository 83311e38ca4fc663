// Demo files played against the race field (written and loaded once, as
// "fixture", the track the kept seeds name): demo_play_open through race
// start's playback, then a few hundred ticks with seeks back and forth;
// every body must stay finite.
#include <cstdlib>
#include <string>

#include "bike/bike.h"
#include "fuzz/fuzz_support.h"
#include "race/demo.h"
#include "race/race.h"
#include "support/race_fixture.h"
#include "tools/ride/ride.h"

static void prepare() {
  fuzz_folder();
  if (!ride_world_create()) abort();
  race_field_write("fixture");
  race_field_select("fixture");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = (prepare(), true);
  (void)once;
  fuzz_write("home/Rutline/fuzz.qzdemo", data, size);
  if (ride_play_start("@fuzz.qzdemo")) {
    for (int t = 0; t < 300; t++) {
      race_tick();
      if (t == 100) demo_seek(-0.5f);
      if (t == 150) demo_seek(1.5f);
      if (t == 200) demo_seek(-100);
    }
    if (!ride_bikes_finite()) abort();
  }
  ride_stop();
  g_tick = 0;
  return 0;
}
