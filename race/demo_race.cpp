// Demos in the running race: skipping and rewinding a playback, and the
// time trial's lap change, where the lap just ridden may become the ghost.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/data/stream.h"
#include "bike/bike.h"
#include "race/demo.h"
#include "race/gate_step.h"
#include "race/race.h"
#include "race/sound/sound.h"
#include "race/timing.h"
#include "world/gates.h"
#include "world/riders/roost.h"

namespace {

int only_played_riders() {
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if (g_bikes[slot] && g_rider_kind[slot] != RIDER_REMOTE) return 0;
  return 1;
}

// Positions the playback at offset; an offset past the end of the file
// positions at its end, so that the next reads come up short.
int position_at(int64_t offset) {
  DataStream* stream = g_demo_play;
  if (offset < stream->byte_limit) return stream_seek(stream, offset);
  if (!stream_seek(stream, stream->byte_limit - 1)) return 0;
  stream_getc(stream);
  return 1;
}

// Forgets every crossing after tick.
void roll_back_gates(int tick) {
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    Bike* bike = g_bikes[slot];
    if (!bike) continue;
    while (bike->gates_passed > 0) {
      int last = bike_get_gate_tick(bike, bike->gates_passed - 1);
      if (last >= 0 && last <= tick) break;
      lap_truncate(bike, bike->gates_passed - 1);
    }
  }
}

// The ticks of the lap that ends at the bike's crossing F + L - 1 from F - 1,
// or 0 when a crossing of it is missing.
int first_lap_ticks(const Bike* bike) {
  int first = g_gates.first_lap_len, lap = g_gates.lap_len;
  if (first < 1) return 0;
  for (int i = first - 1; i <= first + lap - 1; i++)
    if (bike_get_gate_tick(bike, i) < 0) return 0;
  return bike_get_gate_tick(bike, first + lap - 1) - bike_get_gate_tick(bike, first - 1);
}

void free_ghosts() {
  for (int slot = 1; slot < RIDER_SLOTS; slot++) {
    sound_engine_free(&g_engine_voices[slot]);
    if (g_bikes[slot]) bike_destroy(g_bikes[slot]);
    g_bikes[slot] = nullptr;
    g_rider_kind[slot] = RIDER_REMOTE;
  }
}

int fast_lap_exists() {
  char* path = demo_track_file("fastlap.qzdemo");
  DataStream* stream = path ? data_open(path, "rb") : nullptr;
  free(path);
  if (stream) data_close(stream);
  return stream != nullptr;
}

// The ghosts of the fast lap, standing where its riders were at the lap
// line, their crossings cut back to the lap's start.
void make_ghosts(int crossings) {
  int count = g_demo_rider_count < RIDER_SLOTS - 1 ? g_demo_rider_count : RIDER_SLOTS - 1;
  for (int i = 0; i < count; i++) {
    const DemoRider* r = &g_demo_riders[i];
    Bike* ghost = bike_create(race_bike_alias(r->model), i + 2, r->number, r->rider_texture,
                              r->head_texture, r->bike_texture, r->wheel_texture);
    if (!ghost) continue;
    g_bikes[i + 1] = ghost;
    g_rider_kind[i + 1] = RIDER_REMOTE;
    sound_engine_open(&g_engine_voices[i + 1], ghost, nullptr);
    bike_disable_bodies(ghost);
    lap_truncate(ghost, crossings);
  }
}

}  // namespace

void demo_seek(float seconds) {
  if (!g_demo_play || g_demo_record || !only_played_riders()) return;
  if (g_accurate_skip && seconds > 0) {
    double target = std::trunc((double)g_tick + seconds / TICK_SECONDS);
    if (target > INT_MAX) target = INT_MAX;
    int saved = g_roost_frequency;
    g_roost_frequency = 0;
    while (g_tick < (int)target) race_tick();
    g_roost_frequency = saved;
    return;
  }
  double t = std::trunc((double)g_tick + seconds / TICK_SECONDS - 2);
  if (!(t >= 0)) t = 0;
  if (t > INT_MAX - 2) t = INT_MAX - 2;
  // 64 bits: an hour of 160 riders is some 2.9 GB of frames.
  int64_t frame_size = demo_frame_size(g_demo_version);
  int64_t offset = g_demo_data_offset + (int64_t)t * g_demo_rider_count * frame_size;
  if (!position_at(offset)) return;
  int tick = (int)t + 2;
  if (tick < g_tick) {
    roll_back_gates(tick);
    g_results_final = 0;
    race_update_standings();
  }
  g_tick = tick;
  // Frames t and t + 1, so that the bikes have velocities.
  demo_play_frames();
  demo_play_frames();
}

void demo_time_trial_lap(int player_lap, int ghost_lap) {
  Bike* ghost = g_bikes[1];
  if (ghost && lap_number(ghost) != ghost_lap) {
    int lap = first_lap_ticks(ghost);
    if (lap > 0 && (lap < g_tt_best_lap || g_tt_best_lap == 0)) g_tt_best_lap = lap;
  }
  Bike* player = g_bikes[0];
  if (!player || lap_number(player) == player_lap) return;
  int passed = player->gates_passed;
  int ghost_passed = ghost ? ghost->gates_passed : -1;
  // The lap just ridden is complete in "lastlap.qzdemo" once its
  // recording stops.
  demo_play_close();
  // A lap whose recording failed (told) is never kept: the old fast lap
  // stays.
  int recorded = demo_record_stop();
  free_ghosts();
  if (g_gates.checkpoint_count <= 0) return;
  int exists = fast_lap_exists();
  int lap = first_lap_ticks(player);
  if (lap > 0 && (lap < g_tt_best_lap || g_tt_best_lap == 0)) g_tt_best_lap = lap;
  g_tt_last_lap = lap;
  // Only a completed lap makes a ghost: the first crossing after a start
  // or an aborted attempt has no time, and its recording is no lap. Gates,
  // not times, decide: the player beat the ghost when he passed more gates
  // in the same ticks.
  if (recorded && lap > 0 && (!exists || (ghost_passed < passed && passed >= 0)))
    demo_keep_fast_lap();
  demo_play_open();
  demo_record_start();
  int crossings = g_gates.first_lap_len - 1 > 0 ? g_gates.first_lap_len - 1 : 0;
  make_ghosts(crossings);
  // Counting the finish line the player stands on again at once makes
  // every timed lap a flying lap.
  lap_truncate(player, crossings);
  lap_gate_step(player);
  race_update_standings();
}
