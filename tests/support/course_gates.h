// The first track's start gates taken from its course description, for
// tests and benchmarks that ride the main track before its timing gates
// file names them.
#pragma once

#include <cmath>

#include "tools/trackgen/course.h"
#include "world/gates.h"

// Fills g_gates' start gates from the course's pad (heading down the
// funnel); the course is built for the main track's field.
inline void test_course_start_gates(Course* course) {
  course_build(course, COURSE_FIELD);
  const CourseStart& s = course->start;
  g_gates.start_gate_count = COURSE_GATES;
  for (int g = 0; g < COURSE_GATES; g++) {
    StartGate& gate = g_gates.start_gates[g];
    gate.position[0] = s.gate_x[g];
    gate.position[1] = 0;
    gate.position[2] = s.gate_z[g];
    gate.angle = std::atan2(-s.dx, -s.dz);  // riders face -(sin a, cos a)
    gate.statue = -1;
  }
}
