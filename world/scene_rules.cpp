/*
 * Maps plain race values to flagger textures, lap and gate numbers, and rider opacity, keeping no
 * state between calls. The lap counted by flagger_lap is what flagger_lap_texture expects, and
 * rider_fade_online relies on rider_state_stale for its age limit.
 */
#include "world/scene_rules.h"

#include <algorithm>
#include <cmath>

#include "base/util/constants.h"
#include "race/race.h"

int flagger_start_phase(float t, float p, float walk_time, float* u) {
  // A walk that takes no time, or no sensible time, is instant: the
  // flagger is at B the moment the walk would start.
  float walk = walk_time > 0.0f && std::isfinite(walk_time) ? walk_time : 0.0f;
  if (walk > 0.0f)
    *u = std::clamp((t - (p + 1.0f)) / walk, 0.0f, 1.0f);
  else
    *u = t < p + 1.0f ? 0.0f : 1.0f;
  // With p = 5 and walk = 2 the texture changes at 5.1, 5.4, 6 and 8 seconds; a zero walk skips 3.
  if (t < p + 0.1f) return 0;
  if (t < p + 0.4f) return 1;
  if (t < p + 1.0f) return 2;
  if (t < p + 1.0f + walk) return 3;
  return 4;
}

int flagger_lap(int gates_passed, int first_lap_len, int lap_len) {
  // The lap turns one gate early: with lengths 10 and 8, 9 gates passed give lap 1 and 17 give lap
  // 2.
  int n = gates_passed + 1;
  if (n < first_lap_len) return 0;
  if (lap_len <= 0) return 1;  // a track of one lap only
  return (n - first_lap_len) / lap_len + 1;
}

int flagger_lap_texture(int lap, int race_laps, int half_race_lap) {
  // Order matters: in a two-lap race with half_race_lap 1, lap 1 shows 2, not 1.
  if (lap >= race_laps) return 3;
  if (lap == race_laps - 1) return 2;
  if (lap == half_race_lap) return 1;
  return 0;
}

int gate_sequence_entry(int gates_passed, int first_lap_len, int lap_len) {
  int k = gates_passed;
  if (k < 0) return -1;
  if (k < first_lap_len) return k;
  if (lap_len <= 0) return -1;
  return first_lap_len + (k - first_lap_len) % lap_len;
}

int rider_state_stale(int age_ticks) { return age_ticks * TICK_SECONDS >= 1.0f; }

int rider_reference(const int* has_bike, const int* kinds, int count) {
  for (int slot = 0; slot < count; slot++)
    if (has_bike[slot] && kinds[slot] == RIDER_LOCAL) return slot;
  return -1;
}

int rider_first_person_mode(int slot, int viewed_slot, int hide_rider) {
  if (slot != viewed_slot) return FIRST_PERSON_NONE;
  return hide_rider ? FIRST_PERSON_RIDER : FIRST_PERSON_VISIBLE;
}

float rider_fade_offline(float distance, float fade_distance) {
  // The negated test also catches NaN.
  if (!(fade_distance > 0.0f)) return 1.0f;
  float half = fade_distance / 2.0f;
  return std::clamp((distance - half) / (fade_distance - half), 0.0f, 1.0f);
}

float rider_fade_online(int slot, int own_slot, int state_age_ticks, int own_off_course,
                        int off_course) {
  // The own rider is exempt from the age test.
  if (slot != own_slot && rider_state_stale(state_age_ticks)) return 0.0f;
  if (!own_off_course && off_course) return 0.0f;
  return 1.0f;
}
