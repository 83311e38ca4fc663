#include "world/contact/statue_collide.h"

#include <vector>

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

// The statues the bike's bounds reach, in the grid's ascending order. It
// reads the statues' places and sizes, which nothing changes during the
// pass, so bikes search side by side.
void statues_in_reach(const Bike* bike, std::vector<int>* out) {
  out->clear();
  const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
  // The grid's cells are wide: most statues it names (a whole start gate
  // line) are out of the bike's reach.
  BikeBounds bounds;
  collide_bike_bounds(bike, &bounds);
  const int* indices;
  int count = statue_grid_query((float)p[0], (float)p[2], STATUE_REACH, &indices);
  const Statue* statues = (const Statue*)g_statues.items;
  for (int k = 0; k < count; k++) {
    const Statue* statue = &statues[indices[k]];
    if (!statue->shape) continue;
    float position[3] = {statue->x, statue->y, statue->z};
    if (collide_bounds_reach(&bounds, position, shape_radius(statue->shape)))
      out->push_back(indices[k]);
  }
}

// Meeting a statue writes its shape's world centres and its contact tick,
// which every bike near it shares: one bike at a time.
int meet_statues(Bike* bike, const std::vector<int>& reached) {
  int touched = 0;
  Statue* statues = (Statue*)g_statues.items;
  for (int index : reached) {
    Statue* statue = &statues[index];
    float position[3] = {statue->x, statue->y, statue->z};
    // Camera-facing statues turn with the view, not in the world.
    const float* rotation = statue->facing_distance != 0.0f ? IDENTITY : statue->orientation;
    if (collide_bike_object(bike, statue->shape, nullptr, position, rotation)) {
      statue->last_contact_tick = g_tick;
      touched = 1;
    }
  }
  return touched;
}

// Per place in the list, kept with their room from tick to tick: the
// bike's taped ground effects and the statues it reaches. A cache line
// each, so that a thread filling one does not take its neighbours' lines
// from the threads filling or playing them.
struct alignas(64) Found {
  ContactTape tape;
  std::vector<int> statues;
};
Found g_found[RIDER_SLOTS];
std::vector<int> g_reached;  // of the calling thread's own pass

// On any thread: touches only the bike's own state and its place.
void find_job(void* context, int index) {
  Bike* bike = static_cast<Bike* const*>(context)[index];
  Found& found = g_found[index];
  collide_tape_record(&found.tape);
  collide_bike_terrain(bike);
  collide_tape_record(nullptr);
  statues_in_reach(bike, &found.statues);
}

// On the calling thread, bike by bike in list order, while later bikes'
// contacts are still being found.
void make_job(void* context, int index) {
  Bike* bike = static_cast<Bike* const*>(context)[index];
  collide_tape_play(&g_found[index].tape);
  meet_statues(bike, g_found[index].statues);
}

}  // namespace

int statue_collide(Bike* bike) {
  int touched = collide_bike_terrain(bike);
  statues_in_reach(bike, &g_reached);
  return meet_statues(bike, g_reached) | touched;
}

int statue_collide_bikes(Bike* const* bikes, int count) {
  int threads = physics_pass_threads();
  if (threads <= 1 || count < 2 || count > RIDER_SLOTS) {
    for (int i = 0; i < count; i++) statue_collide(bikes[i]);
    return 1;
  }
  pool_run(count, find_job, const_cast<Bike**>(bikes), make_job);
  return threads;
}
