// The robots' lines for "ridge", one file per skill: the seed, laid from
// the track's course and timing gates over its generated ground, then
// learned by racing on it. Named to run after the track, whose files the
// learning run reads.
#include "bike/bike_model.h"
#include "tools/mkdata/learn_lines.h"
#include "tools/mkdata/main_track.h"
#include "tools/mkdata/mkdata.h"
#include "tools/trackgen/furnish.h"
#include "tools/trackgen/seed_lines.h"
#include "tools/trackgen/trackgen.h"

namespace {

int make_seed_lines(DataPackage* package) {
  TrackOptions options;
  const TrackGround& ground = mkdata_main_ground();
  Furnishing gates;
  furnish_layout(ground.course, &gates);
  float rest, reach;
  seed_bike_stance(*g_bike_models[0], &rest, &reach);  // the default bike
  SeedGround seed = seed_ground_of(ground, rest, reach);
  std::string texts[SKILL_COUNT];
  for (int skill = 0; skill < SKILL_COUNT; skill++) {
    texts[skill] = seed_lines_text(ground.course, gates, seed, skill);
    if (texts[skill].empty()) return 0;
  }
  return mkdata_ship_lines(package, options.folder, texts);
}

}  // namespace

MKDATA_GENERATOR("track_lines", make_seed_lines);
