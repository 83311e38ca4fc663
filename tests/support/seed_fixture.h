// Seed lines for the tests' own tracks, from the same generator as the
// main track's: the loaded timing gates as the generator takes them, a
// flat ground of one grip, and the lines file written into a track folder
// of the test's home.
#pragma once

#include <string>

#include "bike/bike_model.h"
#include "race/autopilot/lines.h"
#include "support/files.h"
#include "tools/trackgen/seed_lines.h"
#include "world/gates.h"

// The loaded gates (g_gates) as a furnishing's gate lists.
inline Furnishing test_gates_furnishing() {
  Furnishing f;
  for (int g = 0; g < g_gates.start_gate_count; g++) {
    const StartGate& s = g_gates.start_gates[g];
    f.start_x.push_back(s.position[0]);
    f.start_z.push_back(s.position[2]);
    f.start_angle.push_back(s.angle);
  }
  for (int i = 0; i < g_gates.checkpoint_count; i++) {
    const Checkpoint& c = g_gates.checkpoints[i];
    f.checkpoints.push_back({c.position[0], c.position[1], c.position[2], c.direction[0],
                             c.direction[2], c.radius});
  }
  int first = g_gates.first_lap_len;
  f.first_lap.assign(g_gates.sequence, g_gates.sequence + first);
  f.normal_lap.assign(g_gates.sequence + first, g_gates.sequence + first + g_gates.lap_len);
  return f;
}

struct TestFlatGround {
  float height, grip;
};

inline float test_flat_height(const void* ground, float, float) {
  return ((const TestFlatGround*)ground)->height;
}
inline float test_flat_grip(const void* ground, float, float) {
  return ((const TestFlatGround*)ground)->grip;
}

// Writes the seed lines of skill for the course over the loaded gates into
// the home folder's track folder; false when the generator made none.
inline bool test_write_seed_lines(const Course& course, const std::string& folder, int skill,
                                  const TestFlatGround& flat) {
  SeedGround ground = {test_flat_height, test_flat_grip, &flat, 0, 0};
  seed_bike_stance(*g_bike_models[0], &ground.rest_height, &ground.front_reach);
  std::string text = seed_lines_text(course, test_gates_furnishing(), ground, skill);
  const char* home = getenv("XDG_DATA_HOME");
  return !text.empty() && test_write_file(std::string(home ? home : "/tmp") + "/Rutline/" + folder +
                                              "/" + g_lines_files[skill], text);
}
