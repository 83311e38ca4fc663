// ride --race --connect: a network race. The server starts the race; the
// own bike is then chased round the gates as in offline races. Each tick
// runs net_service and then, once the server's clock is known, the race
// tick, with g_clock advanced by the tick and paced by the wall clock. It
// can send a chat line, force a gate crossing and leave at given times,
// and says once a second what it sees of the other riders, and when the
// results become final.
#include "tools/ride/program/net.h"

#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/util/core.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "race/net/client.h"
#include "race/race.h"
#include "race/timing.h"
#include "tools/ride/ride.h"
#include "world/terrain.h"

namespace {

double wall_now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

void sleep_until(double when) {
  double wait = when - wall_now();
  if (wait <= 0) return;
  timespec t = {(time_t)wait, (long)((wait - (double)(time_t)wait) * 1e9)};
  nanosleep(&t, nullptr);
}

Bike* own_bike() {
  int own = g_net_own_slot;
  return own >= 0 && own < RIDER_SLOTS ? g_bikes[own] : nullptr;
}

// A crossing of the next gate, now.
void force_gate() {
  Bike* bike = own_bike();
  if (!bike) return;
  int passed = lap_gates_passed(bike);
  lap_set_gate_tick(bike, passed, g_tick);
  lap_truncate(bike, passed + 1);
  printf("ride: forced gate %d at tick %d\n", passed, g_tick);
}

// Once a second: every remote rider, fresh or silent, with his gates.
void tell_riders(double seconds, bool* silent) {
  printf("ride: net %.1f s state %d tick %d server %d\n", seconds, g_net_state, g_tick,
         g_server_tick);
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    Bike* bike = g_bikes[slot];
    if (!bike || g_rider_kind[slot] != RIDER_REMOTE || g_net_socket < 0) continue;
    bool stale = (float)(g_tick - g_net_state_tick[slot]) * TICK_SECONDS >= 1;
    if (stale && !silent[slot]) printf("ride: rider in slot %d silent at tick %d\n", slot, g_tick);
    silent[slot] = stale;
    printf("ride: remote %d number %s gates %d %s\n", slot, bike_get_number(bike),
           lap_gates_passed(bike), stale ? "silent" : "fresh");
  }
  fflush(stdout);
}

}  // namespace

int ride_connect_race(const RideConnect& c) {
  g_net_connect_host = c.host;
  if (c.password) g_net_password = strdup(c.password);
  int ticks = (int)(c.seconds * TICK_RATE);
  int chat_tick = c.chat ? (int)(c.chat_at * TICK_RATE) : -1;
  int gate_tick = c.gate_at > 0 ? (int)(c.gate_at * TICK_RATE) : -1;
  int leave_tick = c.leave_at > 0 ? (int)(c.leave_at * TICK_RATE) : -1;
  bool chased = false, joined = false, final_told = false;
  bool silent[RIDER_SLOTS] = {};
  double start = wall_now();
  for (int k = 0; k < ticks; k++) {
    g_clock += TICK_SECONDS;
    if (k == chat_tick) net_queue_reliable(NET_INNER_TEXT, c.chat, strlen(c.chat));
    if (k == gate_tick) force_gate();
    if (k == leave_tick) {
      printf("ride: leaving at %.1f s\n", k * TICK_SECONDS);
      net_drop_connection();
    }
    net_service();
    msg_tell_repeats();
    Bike* own = own_bike();
    if (own && !chased) {
      ride_trace_begin();
      RideChaser chaser;
      chaser.speed = 22.0f + 3.0f * (float)(g_net_own_slot % 3);
      ride_set_chaser(g_net_own_slot, &chaser);
      chased = true;
      joined = true;
      printf("ride: racing in slot %d from grid %d\n", g_net_own_slot, g_net_grid_pos);
    }
    if (g_net_socket >= 0 && g_server_tick > 0 && g_track_dir) ride_tick();
    if (k % TICK_RATE == 0) tell_riders(k * TICK_SECONDS, silent);
    if (joined && g_results_final && !final_told) {
      final_told = true;
      printf("ride: results final at %.1f s, tick %d\n", k * TICK_SECONDS, g_tick);
    }
    sleep_until(start + (k + 1) * (double)TICK_SECONDS);
  }
  net_drop_connection();
  free(g_net_password);
  g_net_password = nullptr;
  return joined;
}
