// The undo ring of heights and shading, the save of the track's files as
// one group, and the objects that follow a changed ground.
#include <cmath>
#include <cstring>

#include "base/data/stream.h"
#include "base/util/msg.h"
#include "editor/editor_internal.h"
#include "world/gates.h"
#include "world/ground_textures.h"
#include "world/objects.h"
#include "world/terrain.h"

void editor_undo_snapshot() {
  EditorState& e = g_editor;
  if (!e.changed || !e.terrain) return;
  e.changed = 0;
  const Terrain* t = e.terrain;
  size_t count = (size_t)t->samples * t->samples;
  memcpy(e.undo.heights[e.undo.next], t->heights, count * sizeof(float));
  memcpy(e.undo.shading[e.undo.next], t->shading, count * 3);
  // The newest snapshot's heights are the reference: no third copy.
  e.reference = e.undo.heights[e.undo.next];
  e.undo.next = (e.undo.next + 1) % EDITOR_UNDO_LEVELS;
  if (e.undo.levels < EDITOR_UNDO_LEVELS) e.undo.levels++;
}

void editor_undo() {
  EditorState& e = g_editor;
  editor_status("OK");
  editor_undo_snapshot();
  if (e.undo.levels < 2) {
    editor_status("No more undo levels!");
    return;
  }
  e.undo.levels--;
  e.undo.next = (e.undo.next + 7) % EDITOR_UNDO_LEVELS;
  int slot = (e.undo.next + 7) % EDITOR_UNDO_LEVELS;
  Terrain* t = e.terrain;
  size_t count = (size_t)t->samples * t->samples;
  e.reference = e.undo.heights[slot];
  memcpy(t->heights, e.undo.heights[slot], count * sizeof(float));
  memcpy(t->shading, e.undo.shading[slot], count * 3);
  e.changed = 0;
  t->height_version++;
  ground_mark_dirty(t, 0, 0, t->samples, t->samples);
  editor_objects_follow(0, 0, t->samples - 1, t->samples - 1);
  editor_status("Undo!");
}

// The track's writers and "edinfo" as one group: no old file is replaced
// until all are written, so a failed save leaves the gradients as old as
// the ground they belong to.
int editor_save() {
  data_replace_group_begin();
  int good = billboards_write();
  good = gate_file_write() && good;
  good = terrain_save(g_editor.terrain) && good;
  good = statues_write() && good;
  good = editor_edinfo_write() && good;
  good = data_replace_group_end(good) && good;
  if (!good && data_replace_busy()) {
    msg_print("Save failed: another program is saving this track");
    editor_status("Save failed: another program is saving this track");
  } else {
    editor_status(good ? "Saved!" : "Save failed!");
  }
  return good;
}

void editor_objects_follow(int x0, int z0, int x1, int z1) {
  const Terrain* t = g_editor.terrain;
  float s = t->spacing;
  auto inside = [&](float x, float z) {
    return x >= x0 * s && x <= x1 * s && z >= z0 * s && z <= z1 * s;
  };
  Statue* statues = (Statue*)g_statues.items;
  for (int i = 0; i < g_statues.count; i++)
    if (inside(statues[i].x, statues[i].z)) statue_reseat(&statues[i]);
  Billboard* boards = (Billboard*)g_billboards.items;
  for (int i = PARTICLE_POOL; i < g_billboards.count; i++)
    if (inside(boards[i].x, boards[i].z))
      boards[i].y = terrain_height(t, boards[i].x, boards[i].z) + boards[i].y_offset;
}
