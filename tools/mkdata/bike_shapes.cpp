// The bike's seven collision shapes, made from the one description of the
// bike and rider at rest: each sphere in its carrying body's coordinates.
#include <cstdio>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "tools/mkdata/bike_geometry.h"
#include "tools/mkdata/mkdata.h"

namespace {

std::string shape_text(const BikeModel* model, int body) {
  std::vector<BikeSphere> spheres = bike_shape_spheres(model, body);
  BikeSurface surface = bike_shape_surface(body);
  std::string text = mkdata_format("%d\n", (int)spheres.size());
  for (const BikeSphere& s : spheres)
    text +=
        mkdata_format("%.4f %.4f %.4f %.4f %.2f %.0f %.0f\n", s.centre[0], s.centre[1], s.centre[2],
                      s.radius, surface.friction, surface.stiffness, surface.damping);
  return text;
}

bool same(const float* a, const float* b, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (a[i] != b[i]) return false;
  return true;
}

// Whether a row has every value and shape name the description reads.
bool same_geometry(const BikeModel* a, const BikeModel* b) {
  const WheelSpec *fa = &a->front_wheel_spec, *fb = &b->front_wheel_spec;
  const WheelSpec *ra = &a->rear_wheel_spec, *rb = &b->rear_wheel_spec;
  bool values =
      same(fa->pos, fb->pos, 3) && same(&fa->major_radius, &fb->major_radius, 2) &&
      same(ra->pos, rb->pos, 3) && same(&ra->major_radius, &rb->major_radius, 2) &&
      same(a->frame_pos, b->frame_pos, 3) && same(a->frame_size, b->frame_size, 3) &&
      same(a->steering_pos, b->steering_pos, 3) && same(a->swingarm_pos, b->swingarm_pos, 3) &&
      same(a->swingarm_pivot, b->swingarm_pivot, 3) &&
      same(a->fork_lower_pos, b->fork_lower_pos, 3) &&
      same(&a->fork_leg_spacing, &b->fork_leg_spacing, 1) &&
      same(&a->fork_travel, &b->fork_travel, 1) && same(&a->rear_travel, &b->rear_travel, 1) &&
      same(a->rider_pos, b->rider_pos, 3) && same(a->rider_points[0], b->rider_points[0], 27) &&
      same(a->rider_lengths, b->rider_lengths, 4);
  for (int body = 0; values && body < BODY_COUNT; body++)
    values = strcmp(bike_shape_name(a, body), bike_shape_name(b, body)) == 0;
  return values;
}

// Every row shares the positions, so the first row serves them all; a row
// that stops sharing them would need shapes of its own.
int make_bike_shapes(DataPackage* package) {
  const BikeModel* model = g_bike_models[0];
  for (int i = 1; g_bike_models[i]; i++)
    if (!same_geometry(model, g_bike_models[i])) {
      fprintf(stderr, "mkdata: bike '%s' has a geometry of its own\n", g_bike_models[i]->name);
      return 0;
    }
  for (int body = 0; body < BODY_COUNT; body++) {
    const char* name = bike_shape_name(model, body);
    if (name[0] != '@' || !mkdata_write(package, name + 1, shape_text(model, body))) return 0;
  }
  return 1;
}

}  // namespace

MKDATA_GENERATOR("bike_shapes", make_bike_shapes);
