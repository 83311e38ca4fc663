// The robot riders: their personalities.
#pragma once

#include <cstdint>

#include "world/gates.h"

constexpr int PERSONALITY_COUNT = 5;

// How a robot picks its lines and how fast it reacts. Modes are the line
// plan modes 0..2 or 3, the testing mode.
struct Personality {
  const char* name;
  int near_mode;
  int far_mode;
  float gap_seconds;
  float reaction_min, reaction_max;  // seconds
};

// Row 0 is no robot at all; a bike whose personality index is 0 is not
// driven by the auto pilot.
extern const Personality g_personalities[PERSONALITY_COUNT];

struct Bike;

// A point ahead on the course for the bike, depth segments further on:
// where the low-speed assist turns a stopped bike.
void autopilot_course_point(const Bike* bike, int depth, float out[3]);

// One of the robot riders: his number, personality, bike and looks (each
// texture a data name, null for the model's own).
struct RobotProfile {
  const char* number;
  const char* personality;
  const char* bike;
  const char* rider_texture;
  const char* head_texture;
  const char* bike_texture;
  const char* wheel_texture;
};
constexpr int ROBOT_ROSTER_SIZE = 80;
// In the order of their numbers, 20..99; race start shuffles it.
extern const RobotProfile g_robot_roster[ROBOT_ROSTER_SIZE];

// The robot's fractional position along its follow path: the integer part
// is the first path point ahead of the frame, searching back from the
// progress index; 0 when no point is behind.
float autopilot_path_progress(const Bike* bike);

// ---- The robot's step (library race_autopilot) ----

// One robot step before the bike's own: assists, progress along the follow
// path, the next line picked and spliced on, the start sequence, then the
// drive controller or, when stuck, recovery. Nothing for personality 0.
void autopilot_step(Bike* bike);
// The same with the personality given (1..4): learners that are no robots
// ride so.
void autopilot_step_as(Bike* bike, int personality);
// The controls t seconds after the robot's reaction to the gate drop: the
// clutch let out over a quarter second on full throttle.
void autopilot_launch(Bike* bike, float t);
// The start sequence's hold: both brakes, clutch out, the start gear, a
// foot down; throttle as given (0 while crashed).
void autopilot_hold(Bike* bike, float throttle);
// Splices the line's points onto the follow path, blended in over the last
// points before it.
void autopilot_splice(Bike* bike, const LineSlot* line);
// Recovery: the slow ride back onto the path, with a pull toward it after
// 19 s without progress and a new start point after 40 s, both at the
// nearest reachable point ahead.
void autopilot_recover(Bike* bike);
// The path point from the progress index on nearest the frame in x-z that
// the bike can be taken to: on the ground and not too steep a rise above
// it; -1 none.
int autopilot_nearest_reachable(const Bike* bike);

// What a line pick weighs, per slot of the segment: the score s, the match
// m and the value that decides.
struct LinePickValues {
  float score[LINE_SLOTS];
  float match[LINE_SLOTS];
  float value[LINE_SLOTS];
};
// The pick for the robot's next segment in plan mode mode: the winning slot
// (0 when nothing exceeds 0) and, when values is not null, what each slot
// was worth.
int autopilot_pick_slot(const Bike* bike, int mode, LinePickValues* values);
// The plan mode the personality plays: its far mode once the robot leads
// by more than its gap.
int autopilot_pick_mode(const Bike* bike, int personality);
// The best total of each line of segment first over the chains of
// segments segments from it in plan mode mode: exactly the smallest entry
// of each row of lines_transition_times's table, found backward.
void autopilot_line_totals(int mode, int first, int segments, int64_t totals[LINE_SLOTS]);

// ---- The drive controller ----

// The velocity basis: e2 against the frame's velocity, e0 to its side
// (right of the way it moves), e1 up; the identity at rest.
struct AutopilotBasis {
  float e0[3], e1[3], e2[3];
};
AutopilotBasis autopilot_velocity_basis(const Bike* bike);

void autopilot_drive(Bike* bike);
// Throttle, brakes and clutch toward the target speed; in the air, the
// throttle and rear brake keep the bike level.
void autopilot_throttle(Bike* bike, float speed, float target);
// The signed radius (positive turning right) of the circle from the bike
// through the target pushed past the current circle of radius radius.
float autopilot_steer_radius(const Bike* bike, const float target[3], float radius,
                             const AutopilotBasis& basis);
// centre + e0 s + e2 t for (s0, t0), (s0, t1), (s1, t1), (s1, t0).
void autopilot_box_corners(float out[4][3], const float centre[3], const AutopilotBasis& basis,
                           float s0, float t0, float s1, float t1);
// The target speed behind another bike: closing in no faster than the
// robot could brake, and no faster than the other rides once near.
float autopilot_choose_speed(Bike* bike, float radius, const AutopilotBasis& basis,
                             float speed, float target, const Bike* other);
// The slot of the rider ahead whose footprint box meets the robot's, -1
// none. early_out 0 tests every bike's box (the plain pass).
int autopilot_rider_ahead(const Bike* bike, const AutopilotBasis& basis, float speed,
                          int early_out);
// The rider-ahead passes of one tick's robots: between begin and end every
// bike's box is made once, from where the world step left the frames, and
// nothing may move a frame body. Outside them each pass makes its own.
void autopilot_footprints_begin();
void autopilot_footprints_end();
// Around one tick's robot steps: the footprints above, and the best totals
// of the line picks shared by robots that pick the same segment in the
// same mode until a gate crossing changes the lines (at the start every
// robot picks the first segment).
void autopilot_tick_begin();
void autopilot_tick_end();
