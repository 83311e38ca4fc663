// The robots' first lines for "ridge", one file per skill, laid from the
// track's course and timing gates over its generated ground. Named to run
// after the track, whose files a learning run reads.
#include "bike/bike_model.h"
#include "tools/mkdata/main_track.h"
#include "tools/mkdata/mkdata.h"
#include "tools/trackgen/furnish.h"
#include "tools/trackgen/seed_lines.h"
#include "tools/trackgen/trackgen.h"

namespace {

const char* const SKILL_FILES[3] = {"lines_novice", "lines_amateur", "lines_expert"};

int make_seed_lines(DataPackage* package) {
  TrackOptions options;
  const TrackGround& ground = mkdata_main_ground();
  Furnishing gates;
  furnish_layout(ground.course, &gates);
  float rest, reach;
  seed_bike_stance(*g_bike_models[0], &rest, &reach);  // the default bike
  SeedGround seed = seed_ground_of(ground, rest, reach);
  for (int skill = 0; skill < 3; skill++) {
    std::string text = seed_lines_text(ground.course, gates, seed, skill);
    if (text.empty() ||
        !mkdata_write(package, std::string(options.folder) + "/" + SKILL_FILES[skill], text))
      return 0;
  }
  return 1;
}

}  // namespace

MKDATA_GENERATOR("track_lines", make_seed_lines);
