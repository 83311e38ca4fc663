#include "ride_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "base/util/constants.h"
#include "bike/bike.h"
#include "bike/collide_bike.h"
#include "bike/shape.h"
#include "bike/sphere_contact.h"
#include "support/bike_parts.h"
#include "race/race.h"
#include "tools/ride/ride.h"
#include "world/terrain.h"

namespace {

// The deepest part sphere in the ground, as a share of its radius. The
// wheels' ring shapes are for bikes meeting only; the tyres are tori.
float deepest_sphere(Bike* b) {
  float worst = 0;
  for (int k : {0, 1, 2, 3, 6}) {
    const Shape* s = test_place_bike_part(b, k);
    for (int i = 0; i < s->count; i++) {
      Vec3 point, normal;
      float depth;
      if (collide_sphere_terrain(g_terrain, vec3_load(s->spheres[i].centre),
                                 s->spheres[i].radius, &point, &normal, &depth))
        worst = std::max(worst, depth / s->spheres[i].radius);
    }
  }
  return worst;
}

// The deepest overlap of any sphere pair of two bikes, as a share of the
// smaller sphere's radius.
float worst_overlap(Bike* a, Bike* b) {
  float worst = 0;
  for (int i = 0; i < TEST_BIKE_PARTS; i++)
    for (int j = 0; j < TEST_BIKE_PARTS; j++) {
      const Shape* sa = test_place_bike_part(a, i);
      const Shape* sb = test_place_bike_part(b, j);
      for (int m = 0; m < sa->count; m++)
        for (int n = 0; n < sb->count; n++) {
          const ShapeSphere &x = sa->spheres[m], &y = sb->spheres[n];
          float overlap = x.radius + y.radius - length(vec3_load(y.centre) - vec3_load(x.centre));
          worst = std::max(worst, overlap / std::min(x.radius, y.radius));
        }
    }
  return worst;
}

}  // namespace

void ride_roll(Bike* bike, float v) {
  const dReal* r = dBodyGetRotation(bike->bodies[BODY_FRAME]);
  float fx = (float)-r[2], fz = (float)-r[10];
  for (dBodyID body : bike->bodies) dBodySetLinearVel(body, fx * v, 0, fz * v);
  for (const WheelContact* w : {&bike->front_wheel, &bike->rear_wheel}) {
    float spin = -v / (w->major_radius + w->tube_radius);
    dBodySetAngularVel(w->body, r[0] * spin, r[4] * spin, r[8] * spin);
  }
}

double ride_kinetic_energy(const Bike* bike) {
  double e = 0;
  for (dBodyID body : bike->bodies) {
    dMass m;
    dBodyGetMass(body, &m);
    const dReal* v = dBodyGetLinearVel(body);
    const dReal* w = dBodyGetAngularVel(body);
    dVector3 local;
    dBodyVectorFromWorld(body, w[0], w[1], w[2], local);
    double spin = 0;
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) spin += local[i] * m.I[4 * i + j] * local[j];
    e += 0.5 * m.mass * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) + 0.5 * spin;
  }
  return e;
}

void ride_drop_and_settle(Bike* b, float height) {
  bike_translate(b, 0, height, 0);
  // The rider holds both brakes with a foot down, so that a sloping pad
  // does not roll the bike away.
  const RideEvent hold[] = {{0, -1, RIDE_FRONT_BRAKE, 1},
                            {0, -1, RIDE_REAR_BRAKE, 1},
                            {0, -1, RIDE_SIT_DAB, 1}};
  ride_set_script(hold, 3);
  double impact = -1;
  int impact_tick = -1;
  float deepest = 0;
  for (int tick = 0; impact_tick < 0 || tick <= impact_tick + 5 * TICK_RATE; tick++) {
    ASSERT_LT(tick, 7 * TICK_RATE) << "never landed";
    ASSERT_EQ(ride_tick(), 1) << "tick " << tick;
    for (const WheelContact* w : {&b->front_wheel, &b->rear_wheel})
      ASSERT_LE(w->contact.depth, w->tube_radius) << "tick " << tick;
    deepest = std::max(deepest, deepest_sphere(b));
    ASSERT_LE(deepest, 1.0f) << "tick " << tick;
    if (impact_tick < 0 && (b->front_wheel.contact.depth > 0 || b->rear_wheel.contact.depth > 0))
      impact = ride_kinetic_energy(b), impact_tick = tick;
  }
  double left = ride_kinetic_energy(b);
  printf("drop: impact at tick %d with %.1f ft lbf, %.4f left 5 s later, deepest sphere %.2f\n",
         impact_tick, impact, left, deepest);
  EXPECT_LT(left, 0.01 * impact);
}

void ride_head_on(Bike* a, Bike* b, float speed) {
  ride_roll(a, speed);
  ride_roll(b, speed);
  int met = 0;
  float worst = 0, timer_a = 0, timer_b = 0;
  for (int tick = 0; tick < 2 * TICK_RATE; tick++) {
    ASSERT_EQ(ride_tick(), 1) << "tick " << tick;
    // The pass of this tick marks the bikes that met.
    if (!met && a->last_bike_contact_tick == g_tick - 1) met = tick;
    // The hit sets the timers; each bike step then takes one off.
    timer_a = std::max(timer_a, a->contact_timer);
    timer_b = std::max(timer_b, b->contact_timer);
    worst = std::max(worst, worst_overlap(a, b));
  }
  printf("head-on: met at tick %d, deepest overlap %.2f of the smaller radius\n", met, worst);
  EXPECT_GT(met, 0);
  EXPECT_LE(worst, 1.0f);
  EXPECT_EQ(timer_a, CONTACT_HEAD_ON - 1);
  EXPECT_EQ(timer_b, CONTACT_HEAD_ON - 1);
  EXPECT_LT(a->contact_timer, CONTACT_HEAD_ON - 1);
}
