// Race start: the old race thrown away, the track made sure of, a bike per
// occupied start slot with its rider's identity on the start grid, the
// clock, the laps and the running order; and the time trial's restart for
// its next flying lap.
#include <cmath>
#include <cstdio>
#include <cstring>

#include <ode/ode.h>

#include "base/gfx/model.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "base/util/random.h"
#include "bike/bike.h"
#include "bike/collide_bike.h"
#include "bike/physics.h"
#include "platform/log.h"
#include "race/autopilot/autopilot.h"
#include "race/autopilot/lines.h"
#include "race/bike_setup.h"
#include "race/net/net.h"
#include "race/demo.h"
#include "race/race.h"
#include "race/series.h"
#include "race/sound/sound.h"
#include "race/timing.h"
#include "world/camera.h"
#include "world/gates.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

constexpr float ROW_SPACING = 10.0f;
constexpr float FIRST_ROW = 0.0625f;  // in rows: 0.625 ft behind the gate
constexpr float NO_GATE_SPACING = 5.0f;
constexpr float RAISE_STEP = 0.25f;
constexpr int RAISE_TRIES = 4096;
constexpr float PARKED_SPACING = 25.0f;
constexpr float FREE_CAMERA_HEIGHT = 5.0f;
constexpr int TIME_TRIAL_START_TICK = static_cast<int>(300 / TICK_SECONDS);

// Who rides a slot: the names bike_create takes.
struct Identity {
  int kind;  // RiderKind
  const char* bike;
  const char* number;
  const char* rider_texture;
  const char* head_texture;
  const char* bike_texture;
  const char* wheel_texture;
  const char* personality;  // robots only
};

// The shuffled roster and how many robots have been dealt from it.
struct RobotDeal {
  int order[ROBOT_ROSTER_SIZE];
  int dealt;
  int demo_riders;  // recorded riders of a played demo placed so far
};

void loading(const char* message) { scene_loading_step(message); }

void shuffle(RobotDeal* deal) {
  for (int i = 0; i < ROBOT_ROSTER_SIZE; i++) deal->order[i] = i;
  mt_seed((uint32_t)g_tick);
  for (int i = ROBOT_ROSTER_SIZE - 1; i >= 1; i--) {
    int j = (int)((mt_next() >> 16) % (uint32_t)i);
    int swap = deal->order[i];
    deal->order[i] = deal->order[j];
    deal->order[j] = swap;
  }
  deal->dealt = 0;
}

// Swaps the first row from the end down to k + 1 that matches into k.
template <typename Match>
void bring_forward(RobotDeal* deal, int k, Match match) {
  for (int i = ROBOT_ROSTER_SIZE - 1; i > k; i--)
    if (match(g_robot_roster[deal->order[i]])) {
      int swap = deal->order[k];
      deal->order[k] = deal->order[i];
      deal->order[i] = swap;
      return;
    }
}

// The next robot's roster row for a slot kind. Past the 80th robot the
// shuffled rows are dealt again in the same way.
const RobotProfile& deal_robot(RobotDeal* deal, int kind) {
  if (deal->dealt == ROBOT_ROSTER_SIZE)
    orba_log("The robot roster repeats from robot %d on\n", ROBOT_ROSTER_SIZE + 1);
  int k = deal->dealt % ROBOT_ROSTER_SIZE;
  if (kind == SLOT_ROBOT_TWO_STROKE || kind == SLOT_ROBOT_FOUR_STROKE) {
    const char* part = kind == SLOT_ROBOT_TWO_STROKE ? "125" : "250";
    bring_forward(deal, k, [part](const RobotProfile& r) { return strstr(r.bike, part); });
  } else if (kind >= SLOT_SERIES_ROBOT) {
    char number[16];
    snprintf(number, sizeof number, "%d", kind - SLOT_SERIES_ROBOT);
    bring_forward(deal, k, [&number](const RobotProfile& r) { return !strcmp(r.number, number); });
  }
  return g_robot_roster[deal->order[k]];
}

bool is_robot_kind(int kind) {
  return kind == SLOT_ROBOT || kind == SLOT_ROBOT_TWO_STROKE || kind == SLOT_ROBOT_FOUR_STROKE ||
         kind >= SLOT_SERIES_ROBOT;
}

Identity net_identity(int slot, int kind) {
  const NetRider& r = g_net_riders[slot];
  return {kind, r.bike, r.number, r.rider_texture, r.head_texture, r.bike_texture, r.wheel_texture,
          nullptr};
}

Identity player_identity() {
  const UiChoice& bike = g_setting_bike;
  const char* model = bike.current >= 0 && bike.current < bike.count ? bike.options[bike.current]
                                                                     : nullptr;
  return {RIDER_LOCAL,
          model,
          g_setting_number.text,
          settings_texture_name(&g_rider_textures, g_setting_rider_texture.current),
          settings_texture_name(&g_head_textures, g_setting_head_texture.current),
          settings_texture_name(&g_bike_textures, g_setting_bike_texture.current),
          settings_texture_name(&g_wheel_textures, g_setting_wheel_texture.current),
          nullptr};
}

// The slot's rider, or kind -1 for a slot that stays empty.
Identity identity(int slot, int kind, bool network, RobotDeal* deal) {
  if (kind == SLOT_HUMAN)
    return network ? net_identity(slot, RIDER_LOCAL) : player_identity();
  if (is_robot_kind(kind)) {
    const RobotProfile& r = deal_robot(deal, kind);
    return {RIDER_ROBOT,     r.bike,          r.number,        r.rider_texture,
            r.head_texture,  r.bike_texture,  r.wheel_texture, r.personality};
  }
  if (kind == SLOT_NETWORK) return net_identity(slot, RIDER_REMOTE);
  if (g_demo_play && deal->demo_riders < g_demo_rider_count) {
    const DemoRider& r = g_demo_riders[deal->demo_riders++];
    return {RIDER_REMOTE,   r.model,         r.number,         r.rider_texture,
            r.head_texture, r.bike_texture,  r.wheel_texture,  nullptr};
  }
  return {-1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// The height sample at the grid node nearest below the spot.
float node_height(float x, float z) {
  const Terrain* t = g_terrain;
  float top = (float)(t->samples - 1);
  float i = std::fmin(std::fmax(x / t->spacing, 0.0f), top);
  float j = std::fmin(std::fmax(z / t->spacing, 0.0f), top);
  return t->heights[(int)i + t->samples * (int)j];
}

void free_slot(int slot) {
  sound_engine_free(&g_engine_voices[slot]);
  bike_destroy(g_bikes[slot]);
  g_bikes[slot] = nullptr;
  g_rider_kind[slot] = RIDER_REMOTE;
}

// Step 6: the track this race needs, loaded when it is not; 0 when it
// cannot be.
int make_track_ready(bool network, bool playback) {
  const char* folder = nullptr;
  if (playback && demo_play_open())
    folder = g_demo_track;
  else if (network)
    folder = g_net_track_name;
  else if (g_track_dirs && g_setting_track.current >= 0 &&
           g_setting_track.current < g_setting_track.count)
    folder = g_track_dirs[g_setting_track.current];
  bool loaded = g_track_dir && g_terrain->heights;
  bool reload = !loaded || !folder || strcmp(folder, g_track_dir) != 0 ||
                (network && g_terrain->modified) || g_force_reload;
  if (reload) {
    g_force_reload = 0;
    if (loaded) track_free();
    g_texture_generation++;
    g_model_generation++;
    g_texture_memory = 0;
    // Its own copy: the track list may be built again while it is loaded.
    g_track_dir = folder ? strutil_intern(folder) : nullptr;
    if (!track_load()) return 0;
  }
  if (network) g_terrain->edit_lock = 1;
  return 1;
}

// Step 7: the private lineup; the viewed slot follows the first rider.
void build_lineup(const RaceSetup* setup, int* kinds) {
  if (!setup->slot_kinds) {
    g_tt_best_lap = g_tt_last_lap = 0;
    for (int s = 0; s < RIDER_SLOTS; s++) kinds[s] = SLOT_EMPTY;
    kinds[0] = SLOT_HUMAN;
    g_tick = TIME_TRIAL_START_TICK;
  } else {
    memcpy(kinds, setup->slot_kinds, sizeof(int) * RIDER_SLOTS);
  }
  int j = 0;
  while (j < RIDER_SLOTS && kinds[j] == SLOT_EMPTY) j++;
  bool playing = g_demo_play != nullptr;
  if (!playing) {
    if (j == RIDER_SLOTS)
      kinds[0] = SLOT_ROBOT;
    else
      g_view_slot = j;
  } else {
    g_view_slot = j < RIDER_SLOTS ? j : 0;
  }
  bool human = false;
  for (int s = 0; s < RIDER_SLOTS; s++) {
    if (kinds[s] != SLOT_HUMAN) continue;
    if (human) {
      kinds[s] = SLOT_EMPTY;
    } else {
      human = true;
      g_view_slot = s;
    }
  }
}

// Step 10: one slot's bike, made and placed.
void create_slot(int slot, int kind, bool network, RobotDeal* deal) {
  g_rider_kind[slot] = RIDER_REMOTE;
  float x, z, angle;
  if (network && kind == SLOT_HUMAN)
    race_grid_spot(g_net_grid_pos == RIDER_SLOTS ? 0 : g_net_grid_pos, &x, &z, &angle);
  else if (network)
    x = PARKED_SPACING * (float)slot + PARKED_SPACING, z = PARKED_SPACING, angle = 0;
  else
    race_grid_spot(slot, &x, &z, &angle);
  Identity who = identity(slot, kind, network, deal);
  if (who.kind < 0) return;
  char number[BIKE_NUMBER_BYTES];
  snprintf(number, sizeof number, "%s", who.number ? who.number : "");
  Bike* bike = bike_create(race_bike_alias(who.bike), slot + 1, number, who.rider_texture,
                           who.head_texture, who.bike_texture, who.wheel_texture);
  if (!bike) return;
  g_bikes[slot] = bike;
  g_rider_kind[slot] = who.kind;
  sound_engine_open(&g_engine_voices[slot], bike, nullptr);
  race_place_bike(bike, x, z, angle);
  if (who.kind == RIDER_LOCAL) {
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    for (int k = 0; k < 3; k++) g_start_spot[k] = (float)p[k];
    g_false_start_ticks = 0;
  }
  if (who.kind == RIDER_REMOTE)
    bike_disable_bodies(bike);
  else
    bike_enable_bodies(bike);
  if (who.kind == RIDER_ROBOT) {
    bike_set_autopilot_personality(bike, g_practice ? "tester" : who.personality);
    deal->dealt++;
  }
}

// The free camera above the viewed bike; without one, above the first
// start gate or the field's centre.
void place_free_camera() {
  int v = g_view_slot;
  const Bike* bike = v >= 0 && v < RIDER_SLOTS ? g_bikes[v] : nullptr;
  if (bike) {
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    for (int k = 0; k < 3; k++) g_free_cam_pos[k] = (float)p[k];
    g_free_cam_pos[1] += FREE_CAMERA_HEIGHT;
    return;
  }
  float x = g_terrain->world_size / 2, z = x;
  if (g_gates.start_gate_count > 0) {
    x = g_gates.start_gates[0].position[0];
    z = g_gates.start_gates[0].position[2];
  }
  g_free_cam_pos[0] = x;
  g_free_cam_pos[1] = terrain_height(g_terrain, x, z) + FREE_CAMERA_HEIGHT;
  g_free_cam_pos[2] = z;
}

}  // namespace

const char* const g_bike_aliases[BIKE_ALIAS_COUNT][2] = {{"crf250", "crf250(2008)"},
                                                         {"kx250f", "kx250f(2008)"},
                                                         {"rmz250", "rmz250(2008)"},
                                                         {"yz250f", "yz250f(2008)"}};

const char* race_bike_alias(const char* name) {
  if (!name) return name;
  for (const auto& alias : g_bike_aliases)
    if (!strcmp(name, alias[0])) return alias[1];
  return name;
}

void race_grid_spot(int n, float* x, float* z, float* angle) {
  int gates = g_gates.start_gate_count;
  if (gates <= 0) {
    float w = g_terrain->world_size;
    *x = (float)n * NO_GATE_SPACING + w / 2, *z = w / 2, *angle = 0;
    return;
  }
  const StartGate& gate = g_gates.start_gates[n % gates];
  float row = (float)(n / gates) + FIRST_ROW;
  *angle = gate.angle;
  *x = gate.position[0] + std::sin(gate.angle) * row * ROW_SPACING;
  *z = gate.position[2] + std::cos(gate.angle) * row * ROW_SPACING;
}

int race_place_bike(Bike* bike, float x, float z, float angle) {
  float y = node_height(x, z);
  int free = 0;
  // Bounded: on a field of huge heights, or where float steps of 0.25 ft
  // no longer change y, the search would run for ever.
  for (int tries = 0; tries < RAISE_TRIES && !free; tries++, y += RAISE_STEP) {
    bike_reset_pose(bike);
    bike_rotate(bike, 0, 1, 0, angle);
    bike_translate(bike, x, y, z);
    free = !collide_bike_terrain(bike);
  }
  if (!free) orba_log("No free place for bike %d at %.1f %.1f\n", bike->rider_id - 1, x, z);
  // The raise loop's contacts must not act in the first step.
  dJointGroupEmpty(g_contact_group);
  return free;
}

void race_start(const RaceSetup* setup) {
  g_race_starts++;
  series_record_result();
  loading("Resetting...");
  RobotDeal deal = {};
  shuffle(&deal);
  loading("Remembering lines...");
  if (g_track_dir) {
    // Into the old track's folder, before another track is loaded.
    if (g_lines_loaded >= 0 && g_lines_loaded < LINE_SKILLS) lines_write(g_lines_files[g_lines_loaded]);
    lines_empty_all();
  }
  demo_play_close();
  demo_record_stop();
  loading("Cleaning up...");
  orba_log("Deallocating bikes\n");
  for (int slot = 0; slot < RIDER_SLOTS; slot++) free_slot(slot);
  g_standings_count = 0;
  orba_log("Finished deallocating bikes\n");

  bool network = setup->slot_kinds && setup->slot_kinds == g_net_slot_kind;
  g_tick = 0;
  g_time_limit = setup->time_limit;
  g_lap_count = setup->laps;
  g_prestart_ticks = (int)(5 / TICK_SECONDS);
  float r = (float)(mt_next() & 0x7fffffffu) * (1.0f / 2147483648.0f);
  g_start_tick = network ? g_server_gate_delay : (int)((13 + 2 * r) / TICK_SECONDS);
  g_time_trial = !setup->slot_kinds;
  if (!make_track_ready(network, setup->playback)) {
    // No race on a track that did not load: the demo it was to play goes
    // now, not at the next start.
    demo_play_close();
    return;
  }

  int kinds[RIDER_SLOTS];
  build_lineup(setup, kinds);
  const int skill = setup->skill;
  g_lines_loaded = skill >= 0 && skill < LINE_SKILLS ? skill : -1;
  if (g_lines_loaded >= 0) lines_read(g_lines_files[g_lines_loaded]);
  loading("Analyzing lines...");
  lines_prune();
  lines_plan_all();
  loading("Loading bikes...");
  for (int slot = 0; slot < RIDER_SLOTS; slot++) create_slot(slot, kinds[slot], network, &deal);
  if (setup->record) demo_record_start();
  particles_reset();
  lines_reset_picks();
  msg_printf("%d MB texture memory used\n", g_texture_memory >> 20);
  tex_purge();
  model_purge();
  if (g_time_limit == 0) {
    g_half_race_lap = (g_lap_count + 1) / 2;
    g_race_laps = g_lap_count;
  } else {
    g_half_race_lap = g_race_laps = UNLIMITED_LAPS;
  }
  for (float& lift : g_start_gate_lift) lift = 1.0f;
  if (g_time_trial) race_time_trial_restart();
  if (network)
    demo_record_network_tick();
  else
    demo_record_frames();
  demo_play_frames();
  g_results_final = 0;
  race_update_standings();
  int v = g_view_slot;
  if ((v < 0 || v >= RIDER_SLOTS || !g_bikes[v]) && g_standings_count > 0)
    g_view_slot = g_standings[0].slot;
  dJointGroupEmpty(g_contact_group);
  v = g_view_slot;
  if (v >= 0 && v < RIDER_SLOTS && g_rider_kind[v] == RIDER_LOCAL && g_bikes[v]) {
    BikeSetup setup;
    race_setup_from_settings(&setup);
    bike_apply_setup(g_bikes[v], &setup);
  }
  place_free_camera();
}

void race_time_trial_restart() {
  demo_play_close();
  demo_record_stop();
  for (int slot = 1; slot < RIDER_SLOTS; slot++) free_slot(slot);
  Bike* player = g_bikes[0];
  if (!player || g_gates.checkpoint_count <= 0) return;
  int e = g_gates.first_lap_len - 2;
  if (e < 0) e = 0;
  int entry = lap_sequence_entry(e);
  if (entry >= GATE_NO_SWITCH_POINT) entry -= GATE_NO_SWITCH_POINT;
  if (entry >= 0 && entry < g_gates.checkpoint_count) {
    const Checkpoint& c = g_gates.checkpoints[entry];
    float angle = std::atan2(-c.direction[0], -c.direction[2]);
    race_place_bike(player, c.position[0], c.position[2], angle);
  }
  dJointGroupEmpty(g_contact_group);
  lap_truncate(player, e);
  g_tt_last_lap = 0;
  race_update_standings();
}
