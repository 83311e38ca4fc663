// The game's first track, "ridge", and the tile, decal and roost pictures
// that tracks share.
#include "tools/mkdata/mkdata.h"
#include "tools/trackgen/trackgen.h"

namespace {

int make_track(DataPackage* package) {
  TrackOptions options;
  TrackGround ground;
  trackgen_ground(options, &ground);
  TrackFiles files;
  trackgen_shared_files(&files);
  trackgen_track_files(options, ground, &files);
  for (const auto& [path, bytes] : files)
    if (bytes.empty() || !mkdata_write(package, path, bytes)) return 0;
  return 1;
}

}  // namespace

MKDATA_GENERATOR("track", make_track);
