// The race field: a small flat track for whole races in tests, written
// into the test's own home folder (never the game's data folder). Its
// course is a Course like the main track's: a closed oval loop of 160 x 120
// ft whose bottom side bows out to one checkpoint, and a spur from the
// start pad through a funnel onto the loop. Its "timing_gates" come from
// that description: 8 start gates across the pad, a first lap of two
// checkpoints down the start straight and then the loop's, a normal lap
// of the loop's six checkpoints, switch points on both laps. The start
// gates' statues come from the data package (test_use_data_package first).
//
//   race_field_write("field");          // "@field", in the track list
//   race_field_select("field");         // the "track" setting
//   race_start(&setup);
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/data/index.h"
#include "base/ui/settings.h"
#include "base/util/core.h"
#include "support/files.h"
#include "support/track_fixture.h"
#include "tools/mkdata/kit/kit.h"
#include "tools/trackgen/course.h"
#include "world/gates.h"
#include "world/terrain.h"
#include "world/track_list.h"

// n = 7 at 1 ft spacing: a field of 256 ft.
constexpr int RACE_FIELD_SIZE_LOG2 = 7;
constexpr float RACE_FIELD_SIDE = 256.0f;
constexpr int RACE_FIELD_START_GATES = 8;
constexpr int RACE_FIELD_FUNNEL_CHECKPOINTS = 2;
constexpr int RACE_FIELD_LAP_CHECKPOINTS = 6;
constexpr float RACE_FIELD_WIDTH = 32.0f;       // the bed
constexpr float RACE_FIELD_SPEED = 25.0f;       // design speed, ft/s
constexpr float RACE_FIELD_GATE_RADIUS = 15.0f;
// Start gates wider apart than the 4 ft within which a robot at its gate
// takes any line's start for its own, so that each leaves on the line from
// its own gate; the fourth gate on the middle of the pad.
constexpr float RACE_FIELD_GATE_GAP = 5.0f;
// The checkpoint (index into the file's list) at the tip of the detour,
// the bottom side's bow: riding the chord across the bow cuts it.
constexpr int RACE_FIELD_DETOUR_CHECKPOINT = RACE_FIELD_FUNNEL_CHECKPOINTS + 3;

namespace race_field {

constexpr float CX0 = 93, CX1 = 163, CZ = 110, R = 45;  // the oval's two turn centres
constexpr float BOW = 30;  // how far the bottom side bows out past the turns
constexpr float PAD_X = 12, GATE_X = 25, JOIN_Z = 65;

inline CourseStation station(float x, float z, float dx, float dz, float width) {
  float n = std::sqrt(dx * dx + dz * dz);
  return {0, x, z, dx / n, dz / n, 0, width, RACE_FIELD_SPEED, 0, 0};
}

// Stations one foot apart along a polyline of fine points; distances and
// curvature from the points.
inline void resample(const std::vector<std::pair<float, float>>& pts, float width, bool closed,
                     CoursePath* path) {
  path->stations.clear();
  path->closed = closed;
  float along = 0, next = 0;
  for (size_t i = 0; i + 1 < pts.size(); i++) {
    float x0 = pts[i].first, z0 = pts[i].second, x1 = pts[i + 1].first, z1 = pts[i + 1].second;
    float step = std::hypot(x1 - x0, z1 - z0);
    while (step > 0 && next <= along + step) {
      float t = (next - along) / step;
      CourseStation s = station(x0 + (x1 - x0) * t, z0 + (z1 - z0) * t, x1 - x0, z1 - z0, width);
      s.distance = next;
      path->stations.push_back(s);
      next += COURSE_STEP;
    }
    along += step;
  }
  std::vector<CourseStation>& st = path->stations;
  for (size_t i = 0; i < st.size(); i++) {
    const CourseStation& a = st[i == 0 ? (closed ? st.size() - 1 : 0) : i - 1];
    const CourseStation& b = st[i + 1 < st.size() ? i + 1 : (closed ? 0 : i)];
    // Positive turning left, whose side of travel is (dz, -dx).
    st[i].curvature = -(a.dx * b.dz - a.dz * b.dx) / (2 * COURSE_STEP);
  }
}

// The bottom side's bow: the circle it runs on, which holds both turns'
// circles and touches each.
inline void bow_circle(float* cz, float* radius) {
  const float half = (CX1 - CX0) / 2;
  const float u = (half * half - BOW * BOW) / (2 * BOW);  // the turns' centres below its centre
  *cz = CZ - u;
  *radius = CZ + R + BOW - *cz;
}

// The angle on the turns' circles (and the bow's) where the bow meets them.
inline float bow_meet() {
  float cz, radius;
  bow_circle(&cz, &radius);
  return std::atan2(CZ - cz, (CX1 - CX0) / 2);
}

// The loop from the join (the oval's top-left point, heading +x): top
// straight, right turn, the bottom side bowed out on one wide arc, left
// turn. It turns one way only, never tighter than the turns, so every
// stretch can be ridden at the field's speed and no part of it comes back
// near an earlier part.
inline std::vector<std::pair<float, float>> loop_points() {
  std::vector<std::pair<float, float>> p;
  const float PI = (float)M_PI;
  auto arc = [&p](float cx, float cz, float r, float from, float to) {
    for (float a = from; a < to; a += 0.25f / r) p.push_back({cx + r * std::cos(a), cz + r * std::sin(a)});
  };
  float cz, radius;
  bow_circle(&cz, &radius);
  const float meet = bow_meet();
  for (float x = CX0; x < CX1; x += 0.25f) p.push_back({x, CZ - R});
  arc(CX1, CZ, R, -PI / 2, meet);
  arc((CX0 + CX1) / 2, cz, radius, meet, PI - meet);
  arc(CX0, CZ, R, PI - meet, 3 * PI / 2);
  p.push_back({CX0, CZ - R});
  return p;
}

}  // namespace race_field

// The field's course, the same every time; its start holds the 8 gates
// used, repeated over the other 32 places.
inline void race_field_course(Course* course) {
  using namespace race_field;
  *course = Course();
  course->field = RACE_FIELD_SIDE;
  resample(loop_points(), RACE_FIELD_WIDTH, true, &course->loop);
  // The spur: the pad, 48 ft wide, then the funnel narrowing to the bed.
  std::vector<std::pair<float, float>> spur = {{PAD_X, JOIN_Z}, {CX0, JOIN_Z}};
  resample(spur, RACE_FIELD_WIDTH, false, &course->spur);
  for (CourseStation& s : course->spur.stations) {
    float x = s.x;
    s.width = x < 35 ? 48 : (x < 70 ? 48 - (x - 35) * ((48 - RACE_FIELD_WIDTH) / 35) : RACE_FIELD_WIDTH);
  }
  course->spur.features.push_back({COURSE_START_PAD, 0, 23, 0, 0, {}});
  course->spur.features.push_back({COURSE_FUNNEL, 23, 58, 0, 0, {}});
  CourseStart& start = course->start;
  for (int g = 0; g < COURSE_GATES; g++) {
    int k = g % RACE_FIELD_START_GATES;
    start.gate_x[g] = GATE_X;
    start.gate_z[g] = JOIN_Z - RACE_FIELD_GATE_GAP * (RACE_FIELD_START_GATES / 2 - 1) + RACE_FIELD_GATE_GAP * k;
  }
  start.dx = 1, start.dz = 0;
  start.pad_height = 0;
  start.join = 0;
  course->hill_x = (CX0 + CX1) / 2, course->hill_z = CZ;
}

struct RaceFieldCheckpoint {
  float x, z, dx, dz;
};

// The checkpoints in file order: the start straight's two, then the
// loop's six in the order of travel, the last one the finish line.
inline std::vector<RaceFieldCheckpoint> race_field_checkpoints(const Course& course) {
  using namespace race_field;
  std::vector<RaceFieldCheckpoint> c;
  // Far enough down the straight that a rider leaving an outer gate has
  // done with the launch, which runs straight ahead, and that the lines from
  // the grid have come straight into their lanes before the first switch
  // point (a robot picks its next line by where the circle through its
  // path's end leads).
  for (float x : {110.0f, 135.0f}) c.push_back({x, JOIN_Z, 1, 0});
  // Loop stations at distances along the loop (the detour's tip is the
  // bow's furthest point out).
  float lap = course.loop.stations.back().distance + COURSE_STEP;
  auto at = [&](float d) {
    const CourseStation& s = course_station_at(course.loop, d);
    c.push_back({s.x, s.z, s.dx, s.dz});
  };
  const std::vector<CourseStation>& st = course.loop.stations;
  float top = CX1 - CX0, turn = (float)M_PI * R;
  float cz, radius;
  bow_circle(&cz, &radius);
  float bow = top + R * ((float)M_PI / 2 + bow_meet());  // where the bow begins
  at(top * 0.85f);            // the top straight, past the start straight's two
  at(top + turn / 2);         // the far turn
  at(bow + 0.35f * radius * ((float)M_PI / 2 - bow_meet()));  // the bow, before the detour's tip
  float tip = 0, deepest = 0;  // the detour's tip
  for (const CourseStation& s : st)
    if (s.z > deepest) deepest = s.z, tip = s.distance;
  at(tip);
  at(lap - turn / 2);         // the near turn's outermost point
  at(lap - turn / 4);         // the finish, on the way up to the join
  return c;
}

inline std::string race_field_gates_text(const Course& course) {
  std::string t = "startinggate:\n";
  float angle = std::atan2(-course.start.dx, -course.start.dz);  // riders face -(sin a, cos a)
  for (int g = 0; g < RACE_FIELD_START_GATES; g++)
    t += mkdata_format("[%f %f %f] %f\n", course.start.gate_x[g], 0.0f, course.start.gate_z[g], angle);
  t += "checkpoints:\n";
  for (const RaceFieldCheckpoint& c : race_field_checkpoints(course))
    t += mkdata_format("%f [%f %f %f] [%f %f %f]\n", RACE_FIELD_GATE_RADIUS, c.x, 0.0f, c.z, c.dx,
                       0.0f, c.dz);
  // Switch points: the second funnel gate, the gate before the detour and
  // the finish on the first lap; the gate before the detour and the finish
  // on the others.
  const int N = GATE_NO_SWITCH_POINT;
  t += mkdata_format("firstlap:\n0 1 %d %d 4 %d %d 7\n", 2 + N, 3 + N, 5 + N, 6 + N);
  t += mkdata_format("normallap:\n%d %d 4 %d %d 7\n", 2 + N, 3 + N, 5 + N, 6 + N);
  return t;
}

// The flat ground of the field: every sample at height 0, one firm tile.
inline std::string race_field_ground_text() {
  const int samples = 2 * (1 << RACE_FIELD_SIZE_LOG2) + 1;
  std::string hf = mkdata_format("%d 1.0 0.0 1.0\n:", RACE_FIELD_SIZE_LOG2);
  hf.append((size_t)samples * samples * 2, '\0');
  return hf;
}

// Writes the track folder into the home folder's data folder and builds
// the track list afresh, so that race start finds it; returns "@" + folder.
inline std::string race_field_write(const char* folder) {
  Course course;
  race_field_course(&course);
  const int samples = 2 * (1 << RACE_FIELD_SIZE_LOG2) + 1;
  std::string dir = test_home_data_folder() + folder;
  test_write_file(dir + "/terrain.hf", race_field_ground_text());
  test_write_file(dir + "/shading.ppm",
                  mkdata_format("P6\n%d %d\n255\n", samples, samples) +
                      std::string((size_t)samples * samples * 3, '\x80'));
  test_write_file(dir + "/tileinfo", "texture @ground/loam.png\nfriction 1 1\naddtile\n");
  test_write_file(dir + "/tilemap", std::string((size_t)1 << (2 * RACE_FIELD_SIZE_LOG2), '\0'));
  test_write_file(dir + "/timing_gates", race_field_gates_text(course));
  test_write_file(dir + "/desc", std::string("Race Field ") + folder + "\n");
  data_index_reset_for_test();
  track_list_build();
  return std::string("@") + folder;
}

// Points the "track" setting at the folder; false when it is not listed.
inline bool race_field_select(const char* folder) {
  int i = track_list_find(folder);
  if (i < 0) return false;
  g_setting_track.current = i;
  return true;
}

// Race start takes a ground made by hand in g_terrain (with g_gates set by
// hand) as the loaded track "folder": the track list names that folder
// alone and g_track_dir is it, so race start keeps it, as it keeps any
// track that is loaded already.
inline void race_field_adopt_ground(const char* folder) {
  track_list_free();
  g_track_dirs = (char**)mem_alloc_or_die(sizeof(char*));
  g_track_dirs[0] = (char*)mem_alloc_or_die(strlen(folder) + 1);
  strcpy(g_track_dirs[0], folder);
  g_setting_track.options = (const char**)mem_alloc_or_die(sizeof(char*));
  g_setting_track.options[0] = strutil_intern(folder);
  g_setting_track.count = 1;
  g_setting_track.current = 0;
  g_track_dir = strutil_intern(folder);
}

// The list emptied and no track loaded, as before race_field_adopt_ground.
inline void race_field_release_ground() {
  track_list_free();
  g_track_dir = nullptr;
}
