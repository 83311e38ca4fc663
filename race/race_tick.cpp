// The simulation tick: riders driven from outside positioned, the
// program's own collisions (fastest bike first), roost, the one world step,
// erosion, each rider's own step and gate crossing, particles, the start
// gates, the clock.
#include <chrono>
#include <cmath>

#include <ode/ode.h>

#include "base/util/core.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "bike/bike_state.h"
#include "bike/bike_step.h"
#include "bike/collide_bike.h"
#include "bike/physics.h"
#include "race/autopilot/autopilot.h"
#include "race/demo.h"
#include "race/gate_step.h"
#include "race/net/history.h"
#include "race/net/net.h"
#include "race/race.h"
#include "race/timing.h"
#include "world/contact/statue_collide.h"
#include "world/gates.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/riders/erosion.h"
#include "world/riders/roost.h"

RaceTickTimes g_race_times;
int g_race_timing = 0;

namespace {

constexpr int STALE_STATE_EXTRAPOLATION = 64;
constexpr float GATE_FALL_PER_TICK = 8 * TICK_SECONDS;  // down in 1/8 s
constexpr float GATE_RAISED_ANGLE = 0.5890486f;         // 3 pi / 16
constexpr float GATES_MOVE_SECONDS = 10;
constexpr int FALSE_START_TICKS = static_cast<int>(15 / TICK_SECONDS);
constexpr int STANDINGS_EVERY = 511;  // online: every 512 ticks

double clock_now() {
  return g_race_timing ? std::chrono::duration<double>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count()
                       : 0;
}

float frame_speed(const Bike* bike) {
  const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
  float x = (float)v[0], y = (float)v[1], z = (float)v[2];
  return std::sqrt(x * x + y * y + z * z);
}

int compare_speed(const void* a, const void* b) {
  return race_compare_speed(*static_cast<Bike* const*>(a), *static_cast<Bike* const*>(b));
}

bool online() { return g_net_socket != -1; }

Bike* own_bike() {
  int own = g_net_own_slot;
  return own >= 0 && own < RIDER_SLOTS ? g_bikes[own] : nullptr;
}

bool state_fresh(int slot) {
  return (float)(g_tick - g_net_state_tick[slot]) * TICK_SECONDS < 1;
}

// Step 2: remote riders carried on from their newest state.
void position_remote_riders() {
  if (!online()) return;
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    Bike* bike = g_bikes[slot];
    if (!bike || g_rider_kind[slot] != RIDER_REMOTE) continue;
    // A spectator sees the race about a second late, blended from the
    // received frames.
    if (g_net_grid_pos == RIDER_SLOTS) {
      uint8_t state[BIKE_STATE_BYTES];
      net_history_frame(slot, state, g_tick - NET_REPLAY_DELAY);
      bikestate_apply(bike, state, 5, 1);
      continue;
    }
    int k = g_tick - g_net_state_tick[slot];
    if (k > 0) bike_extrapolate(bike, k < STALE_STATE_EXTRAPOLATION ? k : STALE_STATE_EXTRAPOLATION);
  }
}

void sort_fastest_first(Bike** list, int count) {
  heap_sort(list, (size_t)count, sizeof list[0], compare_speed);
}

// Step 3 offline: every bike driven here against the world, then the
// pairs fastest first. Replayed riders get no contacts.
void collide_offline() {
  Bike* list[RIDER_SLOTS];
  int count = 0;
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    Bike* bike = g_bikes[slot];
    if (!bike || g_rider_kind[slot] == RIDER_REMOTE) continue;
    list[count++] = bike;
  }
  statue_collide_bikes(list, count);
  double pairs = clock_now();
  sort_fastest_first(list, count);
  collide_bike_pairs(list, count);
  g_race_times.pair_pass += clock_now() - pairs;
}

// Step 3 online: only the own bike gets contacts; it meets the remote
// riders whose states are fresh, unless one of the two is out of the race
// flow and the other is not, and nobody in warm-up.
void collide_online() {
  Bike* own = own_bike();
  int own_off = own ? race_rider_off_course(own) : 0;
  Bike* list[RIDER_SLOTS];
  int count = 0;
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    Bike* bike = g_bikes[slot];
    if (!bike || g_rider_kind[slot] != RIDER_REMOTE) continue;
    if (!own || (state_fresh(slot) && (own_off || !race_rider_off_course(bike))))
      list[count++] = bike;
  }
  if (!own) return;
  statue_collide(own);
  if (g_net_grid_pos == RIDER_SLOTS) return;
  double pairs = clock_now();
  sort_fastest_first(list, count);
  for (int i = 0; i < count; i++) collide_bike_pair(own, list[i], 1);
  g_race_times.pair_pass += clock_now() - pairs;
}

// Step 4: the rider who emits first moves on by one every tick, so that
// no rider always comes last when the particle pool runs short.
void emit_roost() {
  int slots[RIDER_SLOTS], n = 0;
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if (g_bikes[slot]) slots[n++] = slot;
  for (int k = 0; k < n; k++) {
    int slot = slots[(int)(((long long)g_tick + k) % n)];
    roost_emit(g_bikes[slot], g_rider_kind[slot] != RIDER_REMOTE);
  }
}

// Step 5: the world step; online, remote riders keep the server's
// velocities through it.
void world_step() {
  bool keep = online();
  for (int slot = 0; keep && slot < RIDER_SLOTS; slot++)
    if (g_bikes[slot] && g_rider_kind[slot] == RIDER_REMOTE) bike_save_velocities(g_bikes[slot]);
  dWorldStep(g_world, TICK_SECONDS);
  dJointGroupEmpty(g_contact_group);
  for (int slot = 0; keep && slot < RIDER_SLOTS; slot++)
    if (g_bikes[slot] && g_rider_kind[slot] == RIDER_REMOTE)
      bike_restore_velocities(g_bikes[slot]);
}

// The online false-start rule: a rider who moves 3 ft before the drop is
// held until 15 s after it.
void false_start_rule(Bike* bike) {
  if (g_false_start_ticks <= 0 && g_tick <= g_start_tick) {
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    float dx = (float)p[0] - g_start_spot[0], dy = (float)p[1] - g_start_spot[1],
          dz = (float)p[2] - g_start_spot[2];
    if (dx * dx + dy * dy + dz * dz >= 9) {
      g_false_start_ticks = FALSE_START_TICKS + (g_start_tick - g_tick);
      msg_print("15 second false start penalty");
    }
  }
  if (g_false_start_ticks > 0) {
    g_false_start_ticks--;
    bike_set_front_brake(bike, 1);
    bike_set_rear_brake(bike, 1);
    bike_set_back_up(bike, 0);
    bike_set_clutch(bike, 0);
    bike_set_throttle(bike, 0);
    bike_set_sit_dab(bike, 1);
  }
}

// Step 7: each rider's own step, then his gates.
void step_riders(double* bike_time, double* robot_time, double* bookkeeping) {
  bool net = online();
  // The robots' passes share the bikes' boxes: the bike steps add forces
  // and joints only, so the frames stay where the world step left them.
  autopilot_tick_begin();
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    Bike* bike = g_bikes[slot];
    if (!bike) continue;
    int kind = g_rider_kind[slot];
    if (kind == RIDER_ROBOT) {
      double robot = clock_now();
      autopilot_step(bike);
      *robot_time += clock_now() - robot;
    }
    if (net && kind == RIDER_REMOTE) bike_disable_bodies(bike);
    if (net && kind == RIDER_LOCAL) false_start_rule(bike);
    double start = clock_now();
    bike_step(bike, kind != RIDER_REMOTE);
    double stepped = clock_now();
    if (!net || kind == RIDER_LOCAL) lap_gate_step(bike);
    *bike_time += stepped - start;
    *bookkeeping += clock_now() - stepped;
  }
  autopilot_tick_end();
}

void multiply(const float a[9], const float b[9], float out[9]) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      out[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
}

// Step 9: the start gates, raised until the drop, fall over 1/8 s; a gate
// a bike touches in the tick of the drop waits for that tick. It waits no
// longer: a bike held against the plate at full throttle touches it in
// every tick, and the plate sinks away from its wheel as it falls.
void move_start_gates() {
  if ((float)g_tick * TICK_SECONDS > (float)g_start_tick * TICK_SECONDS + GATES_MOVE_SECONDS)
    return;
  Statue* statues = static_cast<Statue*>(g_statues.items);
  for (int g = 0; g < g_gates.start_gate_count; g++) {
    int index = g_gates.start_gates[g].statue;
    float& lift = g_start_gate_lift[g];
    if (index < 0 || index >= g_statues.count || lift <= 0) continue;
    Statue& statue = statues[index];
    bool held = g_tick == g_start_tick + 1 && statue.last_contact_tick == g_tick;
    if (g_tick > g_start_tick && !held) {
      lift -= GATE_FALL_PER_TICK;
      if (lift < 0) lift = 0;
    }
    float placed[9], tilt[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    statue_placement_matrix(placed, statue.x, statue.z, statue.angle);
    float t = lift * GATE_RAISED_ANGLE, c = std::cos(t), s = std::sin(t);
    tilt[4] = c, tilt[5] = s, tilt[7] = -s, tilt[8] = c;
    multiply(placed, tilt, statue.orientation);
  }
}

}  // namespace

int race_compare_speed(const Bike* a, const Bike* b) {
  float sa = frame_speed(a), sb = frame_speed(b);
  return sa > sb ? -1 : (sb > sa ? 1 : 0);
}

void race_tick() {
  int player_lap = g_time_trial && g_bikes[0] ? lap_number(g_bikes[0]) : 0;
  int ghost_lap = g_time_trial && g_bikes[1] ? lap_number(g_bikes[1]) : 0;
  double start = clock_now();
  position_remote_riders();
  collide_pass_start();
  if (online())
    collide_online();
  else
    collide_offline();
  double collided = clock_now();
  emit_roost();
  double roosted = clock_now();
  world_step();
  double stepped = clock_now();
  if (g_erode_amount > 0)
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
      if (g_bikes[slot] && g_rider_kind[slot] != RIDER_REMOTE) erosion_step(g_bikes[slot]);
  double bike_time = 0, robot_time = 0, bookkeeping = 0;
  step_riders(&bike_time, &robot_time, &bookkeeping);
  double particles = clock_now();
  particle_update();
  double gates = clock_now();
  move_start_gates();
  g_tick += 1;
  if (online() && (g_tick & STANDINGS_EVERY) == STANDINGS_EVERY) race_update_standings();
  if (online())
    demo_record_network_tick();
  else
    demo_record_frames();
  demo_play_frames();
  if (g_time_trial) demo_time_trial_lap(player_lap, ghost_lap);
  if (!g_race_timing) return;
  double end = clock_now();
  g_race_times.collisions += collided - start;
  g_race_times.particles += (roosted - collided) + (gates - particles);
  g_race_times.world_step += stepped - roosted;
  g_race_times.bike_step += bike_time;
  g_race_times.autopilot += robot_time;
  g_race_times.bookkeeping += bookkeeping + (end - gates);
  g_race_times.whole += end - start;
  g_race_times.ticks++;
}
