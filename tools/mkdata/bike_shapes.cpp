// The bike's seven collision shapes, made from the one description of the
// bike and rider at rest: each sphere in its carrying body's coordinates.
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

// Every row shares the positions, so the first row serves them all.
int make_bike_shapes(DataPackage* package) {
  const BikeModel* model = g_bike_models[0];
  for (int body = 0; body < BODY_COUNT; body++) {
    const char* name = bike_shape_name(model, body);
    if (name[0] != '@' || !mkdata_write(package, name + 1, shape_text(model, body))) return 0;
  }
  return 1;
}

}  // namespace

MKDATA_GENERATOR("bike_shapes", make_bike_shapes);
