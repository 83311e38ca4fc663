// The loaded track's names, its digest of files and the flaggers.
#include "world/track.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/data/stream.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/util/msg.h"
#include "bike/shape.h"
#include "platform/log.h"
#include "world/camera.h"
#include "world/gates.h"
#include "world/lighting.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/terrain.h"

// Reads a track's flaggers file into the shared globals and feeds track files to a running digest.
// flaggers_read resets the old state, then parses one start flagger, one lap flagger and gate
// flaggers until a record fails to parse. Each reader checks its whole record before adding
// billboards or loading textures, so a bad record leaves nothing half made. The gate checkpoints
// must already be loaded, because checkpoint numbers are clamped against their count.
const char* g_track_name;
uint8_t g_track_digest[RMD160_DIGEST_BYTES];
StartFlagger g_start_flagger = {-1, {0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f};
LapFlagger g_lap_flagger = {-1, {0, 0, 0, 0}};
GrowArray g_flaggers;
int g_map_texture;

namespace {

// Must stay one more than the width in read_names' "%1023s", which leaves room for the terminating
// zero.
constexpr int PATH_BYTES = 1024;
constexpr int DIGEST_BLOCK = 1024;

}  // namespace

void flaggers_reset() {
  grow_array_free(&g_flaggers);
  grow_array_init(&g_flaggers, sizeof(Flagger));
  g_start_flagger = {-1, {0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f};
  g_lap_flagger = {-1, {0, 0, 0, 0}};
}

namespace {

bool finite_all(const float* values, int count) {
  for (int i = 0; i < count; i++)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// count names into names[count][1024]; false when one is missing.
bool read_names(DataStream* stream, char (*names)[PATH_BYTES], int count) {
  for (int i = 0; i < count; i++)
    if (stream_scanf(stream, " %1023s ", names[i]) != 1) return false;
  return true;
}

bool read_start_flagger(DataStream* stream) {
  float v[9];
  char names[START_FLAGGER_TEXTURES][PATH_BYTES];
  // Order in v: 0-2 walk start, 3-5 walk end, 6 and 7 the billboard's two size arguments, 8 the
  // walk time.
  if (stream_scanf(stream, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &v[0], &v[1], &v[2], &v[3],
                   &v[4], &v[5], &v[6], &v[7], &v[8]) != 9 ||
      !finite_all(v, 9) || !read_names(stream, names, START_FLAGGER_TEXTURES))
    return false;
  StartFlagger& f = g_start_flagger;
  memcpy(f.walk_start, v, 3 * sizeof(float));
  memcpy(f.walk_end, v + 3, 3 * sizeof(float));
  f.walk_time = v[8];
  // The billboard begins at the walk's start, showing the first of the five textures.
  f.billboard = billboard_add(v[0], v[1], v[2], v[6], v[7], names[0]);
  for (int i = 0; i < START_FLAGGER_TEXTURES; i++) f.textures[i] = tex_load(names[i]);
  return true;
}

bool read_lap_flagger(DataStream* stream) {
  float v[5];
  char names[LAP_FLAGGER_TEXTURES][PATH_BYTES];
  if (stream_scanf(stream, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5 ||
      !finite_all(v, 5) || !read_names(stream, names, LAP_FLAGGER_TEXTURES))
    return false;
  g_lap_flagger.billboard = billboard_add(v[0], v[1], v[2], v[3], v[4], names[0]);
  for (int i = 0; i < LAP_FLAGGER_TEXTURES; i++) g_lap_flagger.textures[i] = tex_load(names[i]);
  return true;
}

bool read_gate_flagger(DataStream* stream) {
  float v[5];
  int gates[FLAGGER_CHECKPOINTS];
  char names[2][PATH_BYTES];
  if (stream_scanf(stream, " [ %f %f %f ] %f %f %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4],
                   &gates[0], &gates[1], &gates[2], &gates[3]) != 9 ||
      !finite_all(v, 5) || !read_names(stream, names, 2))
    return false;
  Flagger flagger;
  // With no checkpoints this is -1, so every entry below becomes -1, meaning none.
  int last = g_gates.checkpoint_count - 1;
  for (int i = 0; i < FLAGGER_CHECKPOINTS; i++) {
    // Clamps to -1..last: with 10 checkpoints, 12 becomes 9 and -7 becomes -1.
    int c = gates[i] < -1 ? -1 : gates[i];
    flagger.checkpoints[i] = c > last ? last : c;
  }
  flagger.billboard = billboard_add(v[0], v[1], v[2], v[3], v[4], names[0]);
  flagger.idle_texture = tex_load(names[0]);
  flagger.active_texture = tex_load(names[1]);
  grow_array_push(&g_flaggers, &flagger);
  return true;
}

}  // namespace

int track_digest_file(Rmd160Context* context, const char* name) {
  DataStream* stream = data_open(name, "rb");
  if (!stream) return 1;
  uint8_t block[DIGEST_BLOCK];
  while (size_t got = stream_read(stream, block, sizeof block)) rmd160_update(context, block, got);
  // Ask before data_close, while the stream still exists. The bytes read so far are already in the
  // digest, so on 0 the caller's context holds a partial file.
  int whole = !stream_past_limit(stream);
  data_close(stream);
  if (!whole) msg_printf("'%.900s' is larger than any track file can be\n", name);
  return whole;
}

void flaggers_read(const char* path) {
  // Comes before the open, so a track without the file doesn't keep the previous track's flaggers.
  flaggers_reset();
  DataStream* stream = data_open(path, "rb");
  if (!stream) return;
  // The records have no tags, only this order. If the lap record fails, the start flagger stays
  // but no gate flaggers are read.
  if (read_start_flagger(stream) && read_lap_flagger(stream))
    while (read_gate_flagger(stream)) {
    }
  data_close(stream);
}

