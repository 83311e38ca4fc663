#include "world/contact/statue_collide.h"

#include "bike/bike.h"
#include "bike/collide_bike.h"
#include "bike/shape.h"
#include "race/race.h"
#include "world/objects.h"

namespace {

// Statues within this reach of the frame body are collided.
constexpr float STATUE_REACH = 6.0f;
const float IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

int statue_collide(Bike* bike) {
  int touched = collide_bike_terrain(bike);
  const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
  // The grid's cells are wide: most statues it names (a whole start gate
  // line) are out of the bike's reach.
  BikeBounds bounds;
  collide_bike_bounds(bike, &bounds);
  const int* indices;
  int count = statue_grid_query((float)p[0], (float)p[2], STATUE_REACH, &indices);
  Statue* statues = (Statue*)g_statues.items;
  for (int k = 0; k < count; k++) {
    Statue* statue = &statues[indices[k]];
    if (!statue->shape) continue;
    float position[3] = {statue->x, statue->y, statue->z};
    if (!collide_bounds_reach(&bounds, position, shape_radius(statue->shape))) continue;
    // Camera-facing statues turn with the view, not in the world.
    const float* rotation = statue->facing_distance != 0.0f ? IDENTITY : statue->orientation;
    if (collide_bike_object(bike, statue->shape, nullptr, position, rotation)) {
      statue->last_contact_tick = g_tick;
      touched = 1;
    }
  }
  return touched;
}
