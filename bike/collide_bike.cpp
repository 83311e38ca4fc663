#include "bike/collide_bike.h"

#include <algorithm>
#include <cmath>

#include "base/util/constants.h"
#include "bike/bike.h"
#include "bike/crash.h"
#include "bike/rider.h"
#include "bike/shape.h"
#include "bike/sphere_contact.h"
#include "bike/vec3.h"
#include "bike/wheel_contact.h"
#include "race/race.h"
#include "world/terrain.h"

namespace {

constexpr float ARCADE_GRIP_LOSS = 0.375f;
constexpr float UPSIDE_DOWN_CRASH_SPEED2 = 25.0f;  // 5 ft/s
constexpr float OBJECT_CRASH_SPEED2 = 400.0f;      // 20 ft/s
constexpr float RAMMED_SPEED2 = 25.0f;             // 5 ft/s
constexpr float RAMMING_SPEED2 = 100.0f;           // 10 ft/s
constexpr int FRONT_PARTS = PART_FRONT_WHEEL | PART_FORK_LOWER;
// Float rounding of the bounding spheres must never part two bikes whose
// spheres overlap.
constexpr float BOUNDS_SLACK = 1e-3f;

// The parts in the order they are tested, with their bodies; guarded
// parts are only tested when a guard is given.
struct Part {
  Shape* Bike::*shape;
  int body;
  int bit;
  bool guarded;
};
const Part FRAME = {&Bike::frame_shape, BODY_FRAME, PART_FRAME, false};
const Part FORK_UPPER = {&Bike::fork_upper_shape, BODY_STEERING, PART_FORK_UPPER, true};
const Part FORK_LOWER = {&Bike::fork_lower_shape, BODY_FORK_LOWER, PART_FORK_LOWER, true};
const Part SWINGARM = {&Bike::swingarm_shape, BODY_SWINGARM, PART_SWINGARM, false};
const Part RIDER = {&Bike::rider_shape, BODY_RIDER, PART_RIDER, false};
const Part FRONT_WHEEL = {&Bike::front_wheel_shape, BODY_FRONT_WHEEL, PART_FRONT_WHEEL, true};
const Part REAR_WHEEL = {&Bike::rear_wheel_shape, BODY_REAR_WHEEL, PART_REAR_WHEEL, false};
// A's parts as foreign shapes against b when bikes meet; guarded online.
const Part PAIR_PARTS[] = {FRONT_WHEEL, REAR_WHEEL, FRAME, FORK_UPPER, FORK_LOWER, SWINGARM,
                           RIDER};
const bool PAIR_GUARD_ONLINE[] = {false, true, true, false, false, true, true};

// Every body's pose in float, with the bounding sphere of all the bike's
// collision geometry around the frame.
struct BikePoses {
  float position[BODY_COUNT][3];
  float rotation[BODY_COUNT][9];
  Vec3 centre;
  float radius;
};

void body_pose(dBodyID body, float position[3], float rotation[9]) {
  const dReal* p = dBodyGetPosition(body);
  const dReal* r = dBodyGetRotation(body);
  for (int i = 0; i < 3; i++) {
    position[i] = (float)p[i];
    for (int j = 0; j < 3; j++) rotation[3 * i + j] = (float)r[4 * i + j];
  }
}

void bike_poses(const Bike* bike, BikePoses* out) {
  for (int k = 0; k < BODY_COUNT; k++)
    body_pose(bike->bodies[k], out->position[k], out->rotation[k]);
  out->centre = vec3_load(out->position[BODY_FRAME]);
  float reach[BODY_COUNT] = {};
  for (const Part& part : PAIR_PARTS) {
    const Shape* shape = bike->*part.shape;
    if (shape) reach[part.body] = shape->radius;
  }
  const WheelContact* wheels[2] = {&bike->front_wheel, &bike->rear_wheel};
  for (const WheelContact* w : wheels) {
    int body = w == &bike->front_wheel ? BODY_FRONT_WHEEL : BODY_REAR_WHEEL;
    reach[body] = std::max(reach[body], w->major_radius + w->tube_radius);
  }
  out->radius = 0.0f;
  for (int k = 0; k < BODY_COUNT; k++) {
    float offset = length(vec3_load(out->position[k]) - out->centre);
    out->radius = std::max(out->radius, offset + reach[k]);
  }
  out->radius += BOUNDS_SLACK;
}

// Poses of each bike converted once per pass, by rider slot.
struct PoseCache {
  const Bike* bike;
  int tick;
  unsigned pass;
  BikePoses poses;
};
PoseCache g_pose_cache[RIDER_SLOTS];
unsigned g_pass = 1;
int g_pair_early_out = 1;

const BikePoses* cached_poses(const Bike* bike, BikePoses* scratch) {
  int slot = bike->rider_id - 1;
  if (slot < 0 || slot >= RIDER_SLOTS) {
    bike_poses(bike, scratch);
    return scratch;
  }
  PoseCache& entry = g_pose_cache[slot];
  if (entry.bike != bike || entry.tick != g_tick || entry.pass != g_pass) {
    entry.bike = bike;
    entry.tick = g_tick;
    entry.pass = g_pass;
    bike_poses(bike, &entry.poses);
  }
  return &entry.poses;
}

float speed2(dBodyID body) {
  const dReal* v = dBodyGetLinearVel(body);
  return (float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

int parts_against(Bike* bike, const BikePoses* poses, Shape* other, dBodyID other_body,
                  const float position[3], const float rotation[9], int mode, int guard) {
  int guarded = guard ? COLLIDE_TEST : mode;
  int bits = 0;
  if (collide_shape_wheel(other, other_body, position, rotation, &bike->front_wheel, guarded))
    bits |= PART_FRONT_WHEEL;
  if (collide_shape_wheel(other, other_body, position, rotation, &bike->rear_wheel, mode))
    bits |= PART_REAR_WHEEL;
  for (const Part& part : {FRAME, FORK_UPPER, FORK_LOWER, SWINGARM, RIDER}) {
    Shape* shape = bike->*part.shape;
    if (!shape) continue;
    if (collide_shape_shape(shape, bike->bodies[part.body], poses->position[part.body],
                            poses->rotation[part.body], other, other_body, position, rotation,
                            part.guarded ? guarded : mode))
      bits |= part.bit;
  }
  return bits;
}

int shape_on_ground(Bike* bike, Shape* shape, int body) {
  if (!shape) return 0;
  float position[3], rotation[9];
  body_pose(bike->bodies[body], position, rotation);
  return collide_shape_terrain(shape, bike->bodies[body], position, rotation, g_terrain);
}

bool may_crash(const Bike* bike) { return bike->crash_timer < 1 && bike->contact_timer >= 0; }

// The bike that ran into the other with a front part, and the one it hit.
void rammed(Bike* rammer, float rammer_speed2, Bike* hit, float hit_speed2) {
  if (hit->crash_timer >= 1 || hit_speed2 < RAMMED_SPEED2) return;
  if (rammer_speed2 >= RAMMING_SPEED2)
    rammer->contact_timer = std::max(rammer->contact_timer, CONTACT_RAMMER);
  if (hit->contact_timer <= 0) hit->contact_timer = std::min(hit->contact_timer, CONTACT_RAMMED);
}

}  // namespace

void collide_pass_start() { g_pass++; }

float collide_bike_grip(const Bike* bike) {
  if (!(bike->flags & BIKE_FLAG_ARCADE)) return 1.0f;
  float lean = bike_lean_angle(bike->bodies[BODY_FRAME]);
  return 1.0f - ARCADE_GRIP_LOSS * std::clamp(4.0f * std::fabs(lean / (float)M_PI), 0.0f, 1.0f);
}

int collide_bike_terrain(Bike* bike) {
  float grip = collide_bike_grip(bike);
  int result = collide_wheel_contact(g_terrain, &bike->front_wheel, grip);
  result |= collide_wheel_contact(g_terrain, &bike->rear_wheel, grip);
  result |= shape_on_ground(bike, bike->frame_shape, BODY_FRAME);
  int parts = shape_on_ground(bike, bike->fork_upper_shape, BODY_STEERING);
  parts |= shape_on_ground(bike, bike->fork_lower_shape, BODY_FORK_LOWER);
  parts |= shape_on_ground(bike, bike->swingarm_shape, BODY_SWINGARM);
  dBodyID rider = bike->bodies[BODY_RIDER];
  if (shape_on_ground(bike, bike->rider_shape, BODY_RIDER)) {
    parts |= PART_RIDER;
    bool head_down = dBodyGetRotation(rider)[4 + 1] < 0;
    if (head_down && speed2(rider) > UPSIDE_DOWN_CRASH_SPEED2 && may_crash(bike))
      bike_crash_start(bike);
  }
  if (parts && !bike->attempt_spoiled) bike->attempt_spoiled = 1;
  return result | parts;
}

int collide_bike_shape_parts(Bike* bike, Shape* other, dBodyID other_body,
                             const float position[3], const float rotation[9], int mode,
                             int guard) {
  if (!other) return 0;
  BikePoses poses;
  for (int k = 0; k < BODY_COUNT; k++)
    body_pose(bike->bodies[k], poses.position[k], poses.rotation[k]);
  return parts_against(bike, &poses, other, other_body, position, rotation, mode, guard);
}

int collide_bike_object(Bike* bike, Shape* shape, dBodyID body, const float position[3],
                        const float rotation[9]) {
  int bits = collide_bike_shape_parts(bike, shape, body, position, rotation, COLLIDE_JOINT, 0);
  if ((bits & PART_RIDER) && bike->crash_timer == 0) {
    const dReal* rv = dBodyGetLinearVel(bike->bodies[BODY_RIDER]);
    Vec3 v = {(float)rv[0], (float)rv[1], (float)rv[2]};
    if (body) {
      const dReal* ov = dBodyGetLinearVel(body);
      v = v - Vec3{(float)ov[0], (float)ov[1], (float)ov[2]};
    }
    if (dot(v, v) > OBJECT_CRASH_SPEED2 && bike->contact_timer >= 0) bike_crash_start(bike);
  }
  return bits;
}

int collide_bike_pair(Bike* a, Bike* b, int online) {
  BikePoses scratch_a, scratch_b;
  const BikePoses* pa = cached_poses(a, &scratch_a);
  const BikePoses* pb = cached_poses(b, &scratch_b);
  Vec3 gap = pb->centre - pa->centre;
  float reach = pa->radius + pb->radius;
  if (g_pair_early_out && !(dot(gap, gap) < reach * reach)) return 0;
  int t = g_tick;
  int mode = a->last_bike_contact_tick == t || b->last_bike_contact_tick == t ? COLLIDE_PENALTY
                                                                               : COLLIDE_JOINT;
  int sa = 0, sb = 0;
  for (int k = 0; k < 7; k++) {
    const Part& part = PAIR_PARTS[k];
    Shape* shape = a->*part.shape;
    if (!shape) continue;
    int bits = parts_against(b, pb, shape, a->bodies[part.body], pa->position[part.body],
                             pa->rotation[part.body], mode,
                             PAIR_GUARD_ONLINE[k] ? online : 0);
    if (bits) sa |= part.bit;
    sb |= bits;
  }
  if (!sb) return 0;
  float va = speed2(a->bodies[BODY_FRAME]), vb = speed2(b->bodies[BODY_FRAME]);
  if (sa & sb & FRONT_PARTS) {
    if (va >= RAMMING_SPEED2) a->contact_timer = std::max(a->contact_timer, CONTACT_HEAD_ON);
    if (vb >= RAMMING_SPEED2) b->contact_timer = std::max(b->contact_timer, CONTACT_HEAD_ON);
  } else if (sa & FRONT_PARTS) {
    rammed(a, va, b, vb);
  } else if ((sb & FRONT_PARTS) && a->crash_timer < 1) {
    rammed(b, vb, a, va);
  }
  for (Bike* bike : {a, b}) {
    bike->last_bike_contact_tick = t;
    for (int& word : bike->robot.line_ids) word = 0;
  }
  return sb;
}

void collide_set_pair_early_out(int on) { g_pair_early_out = on; }

int collide_remote_bike(Bike*) { return 0; }
