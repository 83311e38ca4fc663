// The track loader, which starts the editor on each track when it runs:
// above the editor, in a library of its own, so that the world below
// never calls upward.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/data/stream.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/util/msg.h"
#include "bike/shape.h"
#include "editor/editor.h"
#include "platform/log.h"
#include "world/camera.h"
#include "world/gates.h"
#include "world/lighting.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

constexpr int PATH_BYTES = 1024;

// "@" + g_track_dir + "/" + file.
const char* track_file(const char* file) {
  static char path[PATH_BYTES];
  snprintf(path, sizeof path, "@%s/%s", g_track_dir, file);
  return path;
}

// Each distinct shape file once, in statue order; false when one is past
// the data layer's size limit.
bool digest_shapes(Rmd160Context* context) {
  const Statue* statues = (const Statue*)g_statues.items;
  for (int i = 0; i < g_statues.count; i++) {
    if (!statues[i].shape) continue;
    const char* name = shape_name(statues[i].shape);
    bool seen = false;
    for (int j = 0; j < i && !seen; j++)
      seen = statues[j].shape && strcmp(shape_name(statues[j].shape), name) == 0;
    if (!seen && !track_digest_file(context, name)) return false;
  }
  return true;
}

const char* long_name(const char* folder) {
  for (int i = 0; i < g_setting_track.count; i++)
    if (g_track_dirs && g_track_dirs[i] && strcmp(g_track_dirs[i], folder) == 0)
      return g_setting_track.options[i];
  return folder;
}

void log_texture_memory(const char* when) {
  if (g_debug_level >= 1)
    orba_log("%lu bytes texture memory used after %s\n", (unsigned long)g_texture_memory, when);
}

void free_lists() {
  objects_free();
  grow_array_free(&g_flaggers);
}

// The load's end when it fails: nothing stays allocated.
int track_load_fail(bool terrain_loaded) {
  if (terrain_loaded) {
    gate_free();
    lighting_free();
    terrain_free(g_terrain);
  }
  free_lists();
  g_track_name = nullptr;
  g_track_dir = nullptr;
  return 0;
}

}  // namespace

int track_load() {
  if (!g_track_dir) return 0;
  g_track_name = long_name(g_track_dir);
  Rmd160Context digest;
  rmd160_init(&digest);
  objects_create();
  flaggers_reset();
  scene_loading_step("Loading track...");
  char track_path[PATH_BYTES];
  snprintf(track_path, sizeof track_path, "@%s", g_track_dir);
  // A save killed part-way is finished or undone before anything is read:
  // the track is read whole, old or new, or not at all.
  if (!data_replace_recover(track_path)) {
    if (data_replace_busy()) {
      msg_print("Can't load the track: another program is saving it");
    } else {
      msg_print("Can't load the track: an interrupted save could not be finished");
      if (data_replace_unsettled()[0]) msg_print(data_replace_unsettled());
    }
    return track_load_fail(false);
  }

  // A file past the data layer's limit would be read only in part, by
  // the digest and the readers alike: it fails the load.
  for (const char* file : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo"})
    if (!track_digest_file(&digest, track_file(file))) return track_load_fail(false);
  if (g_debug_level >= 1) orba_log("Loading '%s'\n", track_path);
  if (!terrain_load(g_terrain, track_path, g_setting_render_texture.current + 1))
    return track_load_fail(false);
  log_texture_memory("hf creation");

  if (!track_digest_file(&digest, track_file("timing_gates"))) return track_load_fail(true);
  gate_file_read(track_file("timing_gates"));
  particles_bind();
  flaggers_read(track_file("flaggers"));
  log_texture_memory("flagger creation");
  g_first_file_statue = g_statues.count;
  g_first_file_billboard = g_billboards.count;
  billboards_read(track_file("billboards"));
  log_texture_memory("billboard creation");
  if (!track_digest_file(&digest, track_file("statues"))) return track_load_fail(true);
  statues_read(track_file("statues"));
  log_texture_memory("statue creation");
  lighting_read(track_file("lighting"));
  g_map_texture = tex_load(track_file("map.png"));
  statue_grid_rebuild();
  if (g_editor_enabled) editor_start(g_window, g_terrain);
  if (!digest_shapes(&digest)) return track_load_fail(true);
  rmd160_final(&digest);
  memcpy(g_track_digest, digest.digest, sizeof g_track_digest);
  return 1;
}

void track_free() {
  orba_log("Deallocating track\n");
  if (g_editor_enabled) editor_free();
  gate_free();
  free_lists();
  lighting_free();
  terrain_free(g_terrain);
  g_map_texture = 0;
  orba_log("Finished deallocating track\n");
}
