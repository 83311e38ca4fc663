// The robot riders: their personalities.
#pragma once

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

// The robot's fractional position along its follow path: the integer part
// is the first path point ahead of the frame, searching back from the
// progress index; 0 when no point is behind.
float autopilot_path_progress(const Bike* bike);
