#include "world/contact/statue_collide.h"

#include "base/util/constants.h"
#include "bike/bike.h"
#include "bike/collide_bike.h"
#include "bike/collide_tape.h"
#include "bike/physics.h"
#include "bike/pool.h"
#include "bike/shape.h"
#include "race/race.h"
#include "world/objects.h"

namespace {

// Statues within this reach of the frame body are collided.
constexpr float STATUE_REACH = 6.0f;
const float IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// One tape per place in the list, kept with their room from tick to tick.
ContactTape g_tapes[RIDER_SLOTS];

void ground_job(void* context, int index) {
  Bike* const* bikes = static_cast<Bike* const*>(context);
  collide_tape_record(&g_tapes[index]);
  collide_bike_terrain(bikes[index]);
  collide_tape_record(nullptr);
}

// On the main thread, bike by bike in list order, while later bikes' ground
// contacts are still being found.
void play_and_meet_statues(void* context, int index) {
  Bike* const* bikes = static_cast<Bike* const*>(context);
  collide_tape_play(&g_tapes[index]);
  statue_collide_objects(bikes[index]);
}

}  // namespace

int statue_collide_objects(Bike* bike) {
  int touched = 0;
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

int statue_collide(Bike* bike) {
  int touched = collide_bike_terrain(bike);
  return statue_collide_objects(bike) | touched;
}

int statue_collide_bikes(Bike* const* bikes, int count) {
  int threads = physics_pass_threads();
  if (threads <= 1 || count < 2 || count > RIDER_SLOTS) {
    for (int i = 0; i < count; i++) statue_collide(bikes[i]);
    return 1;
  }
  pool_run(count, ground_job, const_cast<Bike**>(bikes), play_and_meet_statues);
  return threads;
}
