// The scene's rules over plain values: what the flaggers show, which
// riders are drawn how, and which gate a rider is near. The scene applies
// them to the race's state each frame; they read nothing themselves.
#pragma once

constexpr int FIRST_PERSON_NONE = 0;     // drawn from outside
constexpr int FIRST_PERSON_RIDER = 1;    // the viewed rider, rider hidden
constexpr int FIRST_PERSON_VISIBLE = 2;  // the viewed rider, rider drawn

// The start flagger at race time t (seconds), with p the whole seconds
// before the gates show and walk_time the seconds of the walk from A to B.
// Gives the texture (0..4) and the walk fraction u in 0..1.
int flagger_start_phase(float t, float p, float walk_time, float* u);
// The lap the leader rides with gates_passed gates behind him: 0 on the
// first lap; and the lap flagger's texture for it: 0 normal, 1 half way,
// 2 last lap, 3 finished.
int flagger_lap(int gates_passed, int first_lap_len, int lap_len);
int flagger_lap_texture(int lap, int race_laps, int half_race_lap);
// The entry of the gate sequence a rider with gates_passed gates goes for,
// normal laps wrapping; -1 when the sequence has no such entry.
int gate_sequence_entry(int gates_passed, int first_lap_len, int lap_len);

// A remote rider whose newest state is this many ticks old is not shown.
int rider_state_stale(int age_ticks);
// The lowest slot with a bike driven from this computer, -1 none. has_bike
// and kinds hold count entries.
int rider_reference(const int* has_bike, const int* kinds, int count);
int rider_first_person_mode(int slot, int viewed_slot, int hide_rider);
// A ghost or replayed rider at distance from the reference rider: unseen
// within half the fade distance, opaque from it on. A fade distance at or
// below 0 keeps every rider opaque.
float rider_fade_offline(float distance, float fade_distance);
// A remote rider online, seen by the own rider: gone when his state is
// stale, and gone when he is out of the race flow while the own rider is
// in it.
float rider_fade_online(int slot, int own_slot, int state_age_ticks, int own_off_course,
                        int off_course);
