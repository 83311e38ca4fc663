// The two-bone solver on its own: the pose code and the data tools that
// describe the rider at rest share it.
#include <cmath>

#include "bike/rider.h"
#include "bike/rider_math.h"

namespace {

// A unit vector across u: u crossed with the axis it is least aligned with.
V3 perpendicular(V3 u) {
  float ax = fabsf(u.x), ay = fabsf(u.y), az = fabsf(u.z);
  V3 axis = ax <= ay && ax <= az ? V3{1, 0, 0} : ay <= az ? V3{0, 1, 0} : V3{0, 0, 1};
  return unit_or(cross(u, axis), V3{0, 0, 1});
}

}  // namespace

void rider_solve_two_bone(float joint[3], const float root[3], float a, const float target[3],
                          float b, const float pole[3]) {
  V3 origin = load3(root);
  V3 d = load3(target) - origin;
  float f = length(d);
  V3 u = f > 0 ? d * (1.0f / f) : V3{1, 0, 0};
  if (f >= 0.95f * (a + b)) f = 0.95f * (a + b);
  // Nearer than |a - b| the triangle cannot close: the joint folds onto
  // the line at its bone's length instead of running off toward infinity.
  float rest = a * a + f * f - b * b;
  float g = f > 0 ? rest / (2 * f) : (rest > 0 ? a : rest < 0 ? -a : 0);
  g = fminf(fmaxf(g, -a), a);
  V3 p = load3(pole) - origin;
  p = p - u * dot(p, u);
  float pl = length(p);
  p = pl > 0 ? p * (1.0f / pl) : perpendicular(u);
  float h = sqrtf(fmaxf(0.0f, a * a - g * g));
  store3(joint, origin + u * g + p * h);
}
