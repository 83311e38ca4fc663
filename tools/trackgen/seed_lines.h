// The robots' first lines for a generated track, laid from its course and
// its timing gates as riders would leave them: lanes through every segment
// between two switch points (the centreline and one to each side), lines
// from grid spots across the start pad into the funnel, a point every 0.25 s
// of riding at a speed the turns, the grip and the jumps allow, and the
// times that speed gives. Nothing in them has been tested by a robot.
#pragma once

#include <cmath>
#include <string>

#include "bike/bike_model.h"
#include "tools/trackgen/course.h"
#include "tools/trackgen/furnish.h"

// Over rhythm rollers (and whoops ridden slowly) the wheels stay on the
// ground while the pull over a crest, v^2 times its curvature, stays under
// gravity: for the bumps' height h and spacing s, v = s / (2 pi) x
// sqrt(2 g / h). Faster, every crest throws the bike into the next face.
inline float seed_bump_speed(const CourseFeature& bumps) {
  return bumps.spacing / (2 * 3.14159265f) * std::sqrt(2 * 32 / bumps.height);
}

// Whoops are skimmed from the speed at which a wheel thrown off a crest
// meets the next before it could fall to the troughs, v = s x sqrt(g / 2h):
// the bike then rides level over the tops, the suspension taking the rest.
// The lines ride whoops at the lane's own speed where that reaches it.
inline float seed_skim_speed(const CourseFeature& whoops) {
  return whoops.spacing * std::sqrt(32 / (2 * whoops.height));
}

// What the lines stand on: the ground's height and grip at a point, the
// frame body's height over the ground and how far its front wheel reaches
// ahead of it (the wheel takes the gates).
struct SeedGround {
  float (*height)(const void* context, float x, float z);
  float (*grip)(const void* context, float x, float z);  // the tile's first friction
  const void* context;
  float rest_height;
  float front_reach;
};

// Speed scales of the three skills, and the mean wait before the gates drop.
constexpr float SEED_SKILL_SPEED[3] = {0.8f, 0.9f, 1.0f};
constexpr float SEED_START_WAIT = 14.0f;
// Lines from this many grid spots across the pad begin the first segment:
// one from every gate, since riders from neighbouring gates that shared a
// line ran into each other as they closed in on it after the drop.
constexpr int SEED_GRID_LINES = COURSE_GATES;

// How a bike stands: its frame body over the ground, its front axle ahead
// of the frame.
inline void seed_bike_stance(const BikeModel& bike, float* rest_height, float* front_reach) {
  const WheelSpec& rear = bike.rear_wheel_spec;
  *rest_height = bike.frame_pos[1] - (rear.pos[1] - rear.major_radius - rear.tube_radius);
  float reach = bike.frame_pos[2] - bike.front_wheel_spec.pos[2];
  *front_reach = reach < 0 ? -reach : reach;
}

// The ground of a generated track, as the loader reads it back.
SeedGround seed_ground_of(const TrackGround& ground, float rest_height, float front_reach);
// The lines file of one skill (0..2): "ct03", the segments of the first
// lap and then of the normal lap, the records in the lines file format.
// Empty when the gates do not fit the course.
std::string seed_lines_text(const Course& course, const Furnishing& gates, const SeedGround& ground,
                            int skill);
