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
