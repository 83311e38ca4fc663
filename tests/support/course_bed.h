// Where the bed of a generated course really lies, worked out the slow way
// for tests to hold the generator's quick answers against: the bed is the
// union of one cross-section strip per station, as wide as the bed there
// and reaching halfway to its neighbours, the first and last strips of an open path
// ending square at their station.
#pragma once

#include <algorithm>
#include <cmath>

#include "tools/trackgen/course.h"

// The signed distance from (x, z) to the bed of path: how far outside its
// nearest strip, or below 0 (how far inside the nearest side) in the bed.
// Stations farther than limit are not looked at (the answer is then at
// least about limit).
inline float test_path_bed_edge(const CoursePath& path, float x, float z, float limit) {
  int n = (int)path.stations.size();
  float best = limit;
  for (int i = 0; i < n; i++) {
    const CourseStation& s = path.stations[i];
    float reach = limit + s.width / 2 + COURSE_STEP;
    if (fabsf(x - s.x) > reach || fabsf(z - s.z) > reach) continue;
    float along = (x - s.x) * s.dx + (z - s.z) * s.dz;
    float lateral = (x - s.x) * s.dz - (z - s.z) * s.dx, across = fabsf(lateral) - s.width / 2;
    // Strips fan apart on the outside of a curve: each reaches its
    // neighbours' wherever it is looked at. The turn is taken from the
    // neighbours' headings too, since the start pad keeps a curvature of 0
    // where the funnel already bends away from it.
    const CourseStation &p = path.stations[std::max(i - 1, 0)], &q = path.stations[std::min(i + 1, n - 1)];
    float bend = fabsf(p.dx * q.dz - p.dz * q.dx) / (2 * COURSE_STEP);
    float half = COURSE_STEP / 2 * (1 + std::max(fabsf(s.curvature), bend) * fabsf(lateral)) + 0.05f;
    float back = path.closed || i > 0 ? -half : 0;
    float ahead = path.closed || i < n - 1 ? half : 0;
    float out = std::max({back - along, along - ahead, 0.0f});
    float edge = out > 0 ? hypotf(out, std::max(0.0f, across)) : across;
    best = std::min(best, edge);
  }
  return best;
}

// The same over the loop and the spur.
inline float test_course_bed_edge(const Course& course, float x, float z, float limit) {
  return std::min(test_path_bed_edge(course.loop, x, z, limit), test_path_bed_edge(course.spur, x, z, limit));
}
