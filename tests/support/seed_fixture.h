// Seed lines for the tests' own tracks, from the same generator as the
// main track's: the loaded timing gates as the generator takes them, a
// flat ground of one grip, and the lines file written into a track folder
// of the test's home.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// The records of a lines file's text, per segment, each record its
// header line and point lines; empty when the text is not one.
inline std::vector<std::vector<std::string>> test_lines_records(const std::string& text) {
  std::vector<std::string> rows;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    rows.push_back(text.substr(at, end + 1 - at));
    at = end + 1;
  }
  std::vector<std::vector<std::string>> segments;
  int count = 0;
  if (rows.empty() || sscanf(rows[0].c_str(), "ct03 %d", &count) != 1) return {};
  size_t r = 1;
  for (int s = 0; s < count && r < rows.size(); s++) {
    int records = atoi(rows[r++].c_str());
    segments.emplace_back();
    for (int k = 0; k < records && r < rows.size(); k++) {
      int points = atoi(rows[r].c_str());
      std::string record;
      for (int i = 0; i <= points && r < rows.size(); i++) record += rows[r++];
      segments.back().push_back(record);
    }
  }
  return segments;
}

// The x and z of a record's first and last points.
inline bool test_record_ends(const std::string& record, float* x0, float* z0, float* x1, float* z1) {
  size_t first = record.find('[');
  size_t last = record.rfind('[');
  float y;
  return first != std::string::npos &&
         sscanf(record.c_str() + first, "[%f %f %f]", x0, &y, z0) == 3 &&
         sscanf(record.c_str() + last, "[%f %f %f]", x1, &y, z1) == 3;
}

// Of two lines from one grid spot, the one that ends nearer its start: the
// one that keeps closer to straight ahead.
inline const std::string& test_straighter_record(const std::string& a, const std::string& b) {
  float ax0, az0, ax1, az1, bx0, bz0, bx1, bz1;
  if (!test_record_ends(a, &ax0, &az0, &ax1, &az1) || !test_record_ends(b, &bx0, &bz0, &bx1, &bz1)) return a;
  return std::hypot(bx1 - bx0, bz1 - bz0) < std::hypot(ax1 - ax0, az1 - az0) ? b : a;
}

// Writes the seed lines of skill for the course over the loaded gates into
// the home folder's track folder; false when the generator made none.
// With the generator's lanes go those of the same course at half its
// width, between them: five lanes past the grid, and from each grid spot
// the straighter of its two lines, so that robots leaving the gates abreast
// each keep a lane of their own (bikes riding side by side never see each
// other).
inline bool test_write_seed_lines(const Course& course, const std::string& folder, int skill,
                                  const TestFlatGround& flat) {
  SeedGround ground = {test_flat_height, test_flat_grip, &flat, 0, 0};
  seed_bike_stance(*g_bike_models[0], &ground.rest_height, &ground.front_reach);
  std::vector<std::vector<std::string>> lanes =
      test_lines_records(seed_lines_text(course, test_gates_furnishing(), ground, skill));
  Course narrow = course;
  for (CoursePath* path : {&narrow.loop, &narrow.spur})
    for (CourseStation& s : path->stations) s.width /= 2;
  std::vector<std::vector<std::string>> between =
      test_lines_records(seed_lines_text(narrow, test_gates_furnishing(), ground, skill));
  if (lanes.empty() || between.size() != lanes.size()) return false;
  std::string text = "ct03 " + std::to_string(lanes.size()) + "\n";
  for (size_t s = 0; s < lanes.size(); s++) {
    std::vector<std::string> records = lanes[s];
    // From the grid into every lane; past it side by side across the bed,
    // the narrow course's centreline being the same.
    if (s == 0 && between[s].size() == records.size())
      for (size_t k = 0; k < records.size(); k++) records[k] = test_straighter_record(records[k], between[s][k]);
    else if (records.size() == 3 && between[s].size() == 3)
      records = {lanes[s][0], between[s][0], lanes[s][1], between[s][2], lanes[s][2]};
    text += std::to_string(records.size()) + "\n";
    for (const std::string& r : records) text += r;
  }
  const char* home = getenv("XDG_DATA_HOME");
  return test_write_file(std::string(home ? home : "/tmp") + "/Rutline/" + folder + "/" + g_lines_files[skill], text);
}
