// Where a robot stands on its follow path, from the frame's place and
// heading alone.
#include "bike/bike.h"
#include "bike/body_vec.h"
#include "race/autopilot/autopilot.h"
#include "world/gates.h"

// Scans back from the point before progress_index to the nearest index lying behind the frame
// along its heading; 0 means none does.
float autopilot_path_progress(const Bike* bike) {
  const LinePoint* path = (const LinePoint*)bike->robot_path.items;
  const int count = bike->robot_path.count, k = bike->robot.progress_index;
  if (!path || count <= 0 || k <= 0) return 0;
  const Vec3 p = body_position(bike->bodies[BODY_FRAME]);
  const Vec3 z = body_axis(bike->bodies[BODY_FRAME], 2);
  auto ahead = [&](int i) {
    return (path[i].x - p.x) * -z.x + (path[i].y - p.y) * -z.y + (path[i].z - p.z) * -z.z;
  };
  const int start = k - 1 < count ? k - 1 : count - 1;
  float d_next = ahead(start);
  if (d_next < 0) return start == k - 1 ? (float)k : (float)count;
  for (int i = start - 1; i >= 0; i--) {
    float d = ahead(i);
    if (d < 0) {
      // With point 4 at -2 ft and point 5 at 6 ft, t is 2 / 8 and the result 5.25.
      float t = -d / (d_next - d);
      t = t < 0 ? 0 : t > 1 ? 1 : t;
      return (float)(i + 1) + t;
    }
    d_next = d;
  }
  return 0;
}
