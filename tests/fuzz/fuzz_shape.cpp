// ".shp" collision shapes: read, copied, and put against the small
// track's ground on a loose body for a few physics steps. Every shape
// that loads must leave the body finite, and quickly.
#include <cmath>

#include "bike/physics.h"
#include "bike/shape.h"
#include "bike/sphere_contact.h"
#include "fuzz/fuzz_track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz_track_loaded(), physics_create() || (abort(), false));
  (void)ready;
  fuzz_write("home/Rutline/fuzz.shp", data, size);
  Shape* shape = shape_instance("@fuzz.shp");
  if (shape) {
    fuzz_touch((const uint8_t*)shape->spheres, (size_t)shape->count * sizeof(ShapeSphere));
    dBodyID body = dBodyCreate(g_world);
    dMass mass;
    dMassSetSphereTotal(&mass, 1.0, 0.5);
    dBodySetMass(body, &mass);
    const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int step = 0; step < 4; step++) {
      dBodySetPosition(body, 128, 40 - 12 * step, 128);
      const float at[3] = {128, 40.0f - 12 * step, 128};
      collide_shape_terrain(shape, body, at, rotation, g_terrain);
      dWorldStep(g_world, 1.0 / 128);
      dJointGroupEmpty(g_contact_group);
    }
    const dReal* p = dBodyGetPosition(body);
    for (int k = 0; k < 3; k++)
      if (!std::isfinite(p[k])) abort();
    dBodyDestroy(body);
    free(shape);
  }
  shape_reset_for_test();
  return 0;
}
