// Race timing over the bikes' gate histories: gates passed, laps and lap
// times, the learned-line segment, the running order's comparison, the
// section averages and the track-cutting penalty, and who is out of the
// race flow. These only read (the library race_timing, which the scene's
// rider passes link); race_update_standings, which writes the running
// order and the results, is the race library's.
#pragma once

struct Bike;
struct StandingsEntry;

// Out of the race flow: a rider whose next gate is overdue by scale times
// the leader's time for it plus bias seconds. Server commands change them;
// a disconnect puts the defaults back.
constexpr float OFF_COURSE_SCALE = 1.5f;
constexpr float OFF_COURSE_BIAS = 10.0f;
extern float g_off_course_scale;
extern float g_off_course_bias;

// Gates passed: the index of the next crossing expected.
int lap_gates_passed(const Bike* bike);
// Stores the tick of crossing index, the history grown with -1 (missed)
// entries as needed; a negative index is ignored.
void lap_set_gate_tick(Bike* bike, int index, int tick);
// Back to index gates passed: the history cut there, finished cleared when
// that goes back, the spoiled attempt forgotten.
void lap_truncate(Bike* bike, int index);
// Completed laps; 0 without timing gates.
int lap_number(const Bike* bike);
// Laps completed after this many crossings (a lap of no gates counts only
// the first).
int lap_count_of_gates(int gates);
// Gates passed within the lap being ridden (1-based once past the first
// lap); 0 without timing gates.
int lap_gate_in_lap(const Bike* bike);
// Seconds of lap k (1-based; -1 the last completed lap); lap 1 counts from
// the gate drop. 0 for a lap not completed or with a missed end.
float lap_time(const Bike* bike, int lap);
// The learned-line segment after n crossings: switch points among them.
int lap_segment_index(int n);
// The sequence entry of crossing index n (its switch-point mark kept), -1
// when the track has no such entry.
int lap_sequence_entry(int n);
// The crossing index that ends lap k (k >= 1).
int lap_end_crossing(int k);

// More gates first, then the earlier last crossing, then the lower slot.
int race_compare_standings(const StandingsEntry* a, const StandingsEntry* b);
// The other riders' typical ticks from crossing a to crossing b; 60 s when
// nobody rode it cleanly.
int race_average_section_time(int a, int b);
// While on, each section's average is taken once and then remembered (a
// later lap's section stands for the same section of every lap): for the
// final results, which ask for the same sections of many riders while no
// history changes. Turning it off forgets them.
void race_section_memo(int on);
// Ticks added for the gates a rider missed: for each run of misses, the
// others' time over it plus a second, less his own where that is more.
int race_track_cutting_penalty(const Bike* bike);
// 1 when the rider is out of the race flow: finished, or long overdue at
// his next gate against a rider ahead.
int race_rider_off_course(const Bike* bike);

// ---- In the race library ----

// The running order from the gate histories; a timed race fixes its half
// distance and length; once every rider is done, the final results with
// their penalties and "@results.txt".
void race_update_standings();
// Writes "@results.txt" from g_results; 0 when it cannot be opened.
int race_write_results();
