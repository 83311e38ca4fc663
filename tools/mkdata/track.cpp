// The game's first track, "ridge", and the tile, decal and roost pictures
// that tracks share.
#include "tools/mkdata/main_track.h"
#include "tools/mkdata/mkdata.h"
#include "tools/trackgen/trackgen.h"

const TrackGround& mkdata_main_ground() {
  static TrackGround ground;
  static bool made = false;
  if (!made) trackgen_ground(TrackOptions(), &ground);
  made = true;
  return ground;
}

namespace {

int make_track(DataPackage* package) {
  TrackOptions options;
  const TrackGround& ground = mkdata_main_ground();
  TrackFiles files;
  trackgen_shared_files(&files);
  trackgen_track_files(options, ground, &files);
  for (const auto& [path, bytes] : files)
    if (bytes.empty() || !mkdata_write(package, path, bytes)) return 0;
  return 1;
}

}  // namespace

MKDATA_GENERATOR("track", make_track);
