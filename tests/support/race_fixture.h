// The race field: a small flat track for whole races in tests, written
// into the test's own home folder (never the game's data folder). Its
// course is a Course like the main track's: a closed oval loop of about
// 160 x 90 ft with a detour out to one checkpoint and back, and a spur from
// the start pad through a funnel onto the loop. Its "timing_gates" come
// from that description: 8 start gates across the pad, a first lap of the
// two funnel checkpoints and then the loop's, a normal lap of the loop's
// six checkpoints, switch points on both laps.
//
//   race_field_write("field");                  // "@field" in the home
//   RaceSetup setup = race_field_setup(kinds, 2);
//   race_start(&setup);                         // track setting: "field"
#pragma once

#include <string>

#include "tools/trackgen/course.h"

// n = 7 at 1 ft spacing: a field of 256 ft.
constexpr int RACE_FIELD_SIZE_LOG2 = 7;
constexpr int RACE_FIELD_START_GATES = 8;
constexpr int RACE_FIELD_FUNNEL_CHECKPOINTS = 2;
constexpr int RACE_FIELD_LAP_CHECKPOINTS = 6;
// The checkpoint (index into the file's list) at the end of the detour:
// riding straight on past the detour's mouth cuts it by several seconds.
constexpr int RACE_FIELD_DETOUR_CHECKPOINT = RACE_FIELD_FUNNEL_CHECKPOINTS + 2;

// The field's course, deterministic; its start holds the 8 gates used.
void race_field_course(Course* course);
// The "timing_gates" text of the course.
std::string race_field_gates_text(const Course& course);
// Writes the track folder (flat ground, tiles, "timing_gates", "desc")
// into the home folder's data folder, and rebuilds the track list so that
// race start finds it; returns "@" + folder.
std::string race_field_write(const char* folder);
// Points the "track" setting at the folder (after the list was built); 0
// when it is not in the list.
int race_field_select(const char* folder);
