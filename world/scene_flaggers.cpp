// The flaggers: the start flagger counting down and walking off, the lap
// flagger showing the leader's lap, and the gate flaggers waving at
// checkpoints a rider in trouble is heading for.
#include <cmath>

#include "base/gfx/texture.h"
#include "base/util/constants.h"
#include "race/race.h"
#include "world/gates.h"
#include "world/objects.h"
#include "world/scene.h"
#include "world/scene_rules.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

// Null for an index outside the list; the callers then leave that flagger alone.
Billboard* billboard_at(int index) {
  if (index < 0 || index >= g_billboards.count) return nullptr;
  return static_cast<Billboard*>(g_billboards.items) + index;
}

// An animated texture starts over when it comes back into view.
void switch_texture(Billboard* b, int texture) {
  // Without this return, an animation would restart on each tick and never get past its beginning.
  if (b->texture == texture) return;
  tex_anim_pause(b->texture);
  tex_anim_start(texture, g_tick);
  b->texture = texture;
}

void start_flagger() {
  const StartFlagger& f = g_start_flagger;
  Billboard* b = billboard_at(f.billboard);
  if (!b) return;
  float t = g_tick * TICK_SECONDS;
  // Cut to whole seconds: a prestart of 3.5 seconds counts as 3.
  float p = std::floor(g_prestart_ticks * TICK_SECONDS);
  float u;
  // Returns an index into f.textures and sets u, the share of the walk done: 0 stands at
  // walk_start, 1 at walk_end.
  int texture = flagger_start_phase(t, p, f.walk_time, &u);
  b->x = f.walk_start[0] + (f.walk_end[0] - f.walk_start[0]) * u;
  b->y = f.walk_start[1] + (f.walk_end[1] - f.walk_start[1]) * u;
  b->z = f.walk_start[2] + (f.walk_end[2] - f.walk_start[2]) * u;
  // Walk heights are relative to the ground. This needs the new x and z, and y was set afresh
  // above, so the terrain height does not pile up over the ticks.
  b->y += terrain_height(g_terrain, b->x, b->z);
  switch_texture(b, f.textures[texture]);
}

void lap_flagger() {
  Billboard* b = billboard_at(g_lap_flagger.billboard);
  if (!b) return;
  // Before the first standings the leader has passed no gate.
  int gates = g_standings_count > 0 ? g_standings[0].gates_passed : 0;
  int lap = flagger_lap(gates, g_gates.first_lap_len, g_gates.lap_len);
  switch_texture(b, g_lap_flagger.textures[flagger_lap_texture(lap, g_race_laps,
                                                               g_half_race_lap)]);
}

}  // namespace

int scene_has_gate_sequence() { return g_gates.first_lap_len + g_gates.lap_len != 0; }

void flaggers_start_and_lap() {
  start_flagger();
  lap_flagger();
}

void rider_near_clear() {
  for (int i = 0; i < g_gates.checkpoint_count; i++) g_gates.checkpoints[i].rider_near = 0;
}

void rider_near_mark(int gates_passed) {
  int k = gate_sequence_entry(gates_passed, g_gates.first_lap_len, g_gates.lap_len);
  // A position outside the sequence marks nothing.
  if (k < 0 || k >= g_gates.first_lap_len + g_gates.lap_len) return;
  int c = g_gates.sequence[k];
  // An entry may carry GATE_NO_SWITCH_POINT on top of its checkpoint: that constant plus 3 still
  // means checkpoint 3.
  if (c >= GATE_NO_SWITCH_POINT) c -= GATE_NO_SWITCH_POINT;
  if (c >= 0 && c < g_gates.checkpoint_count) g_gates.checkpoints[c].rider_near = 1;
}

void flaggers_gates() {
  const Flagger* flaggers = static_cast<const Flagger*>(g_flaggers.items);
  for (int i = 0; i < g_flaggers.count; i++) {
    const Flagger& f = flaggers[i];
    Billboard* b = billboard_at(f.billboard);
    if (!b) continue;
    int active = 0;
    // One marked checkpoint is enough to make the flagger active; entries outside the checkpoint
    // list are passed over.
    for (int c : f.checkpoints)
      if (c >= 0 && c < g_gates.checkpoint_count && g_gates.checkpoints[c].rider_near) active = 1;
    // Set directly, not through switch_texture, so no animation is paused or restarted here.
    b->texture = active ? f.active_texture : f.idle_texture;
  }
}
