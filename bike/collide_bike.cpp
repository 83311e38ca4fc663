#include "bike/collide_bike.h"

#include <algorithm>
#include <cmath>

#include "base/util/constants.h"
#include "bike/bike.h"
#include "bike/body_vec.h"
#include "bike/collide_tape.h"
#include "bike/crash.h"
#include "bike/ground_cells.h"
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
// Float rounding of the bounding spheres must never part two bikes, or a
// bike and an object, whose part tests could touch; a generous slack costs
// nothing, since the part tests decide.
constexpr float BOUNDS_SLACK = 1.0f / 64.0f;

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
// The bike's own parts that meet a foreign shape as shapes (its wheels meet
// it as tori).
const Part SHAPE_PARTS[] = {FRAME, FORK_UPPER, FORK_LOWER, SWINGARM, RIDER};

// Boxes are widened by this, far beyond the rounding of the sphere tests
// they stand in front of.
constexpr float BOX_SLACK = 1.0f / 64.0f;

// An axis-aligned world box around a part's spheres or a wheel's torus:
// parts of bikes side by side on a grid are long and thin, and their boxes
// part them where their bounding spheres overlap.
struct Box {
  Vec3 lo, hi;
};

bool boxes_apart(const Box& a, const Box& b) {
  return !(a.lo.x <= b.hi.x && b.lo.x <= a.hi.x && a.lo.y <= b.hi.y && b.lo.y <= a.hi.y &&
           a.lo.z <= b.hi.z && b.lo.z <= a.hi.z);
}

// Of an instance whose world centres are written; empty for no spheres.
Box shape_box(const Shape* shape) {
  Box box = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
  for (int k = 0; k < shape->count; k++) {
    const ShapeSphere& s = shape->spheres[k];
    float r = s.radius + BOX_SLACK;
    box.lo = {std::min(box.lo.x, s.centre[0] - r), std::min(box.lo.y, s.centre[1] - r),
              std::min(box.lo.z, s.centre[2] - r)};
    box.hi = {std::max(box.hi.x, s.centre[0] + r), std::max(box.hi.y, s.centre[1] + r),
              std::max(box.hi.z, s.centre[2] + r)};
  }
  return box;
}

// The centre circle reaches R sqrt(1 - a_k^2 / a.a) along world axis k; the
// tube adds r.
Box torus_box(const WheelContact* wheel, Vec3 centre, Vec3 axle) {
  float big_r = wheel->major_radius, reach = wheel->tube_radius + BOX_SLACK;
  float aa = dot(axle, axle);
  float a[3] = {axle.x, axle.y, axle.z}, extent[3];
  for (int k = 0; k < 3; k++) {
    float across = aa > 0.0f && std::isfinite(aa) ? 1.0f - a[k] * a[k] / aa : 1.0f;
    extent[k] = big_r * std::sqrt(std::max(0.0f, across)) + reach;
  }
  Vec3 e = {extent[0], extent[1], extent[2]};
  return {centre - e, centre + e};
}

// Every body's pose in float and the wheels' world axles, all fixed while
// the pass runs (it adds forces and joints but moves nothing); the part
// shapes whose world centres already hold these poses, with their boxes.
struct BikePoses {
  float position[BODY_COUNT][3];
  float rotation[BODY_COUNT][9];
  Vec3 axle[2];  // front, rear
  Box torus[2];
  unsigned placed;  // bit (1 << body) per part shape
  Box box[BODY_COUNT];  // of each placed part shape
  BikeBounds bounds;
};

// How far the collision geometry on each body reaches from its position.
void bike_bounds_at(const Bike* bike, const float position[BODY_COUNT][3], BikeBounds* out) {
  Vec3 centre = vec3_load(position[BODY_FRAME]);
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
  float radius = 0.0f;
  for (int k = 0; k < BODY_COUNT; k++) {
    float offset = length(vec3_load(position[k]) - centre);
    radius = std::max(radius, offset + reach[k]);
  }
  vec3_store(out->centre, centre);
  out->radius = radius + BOUNDS_SLACK;
}

void bike_poses(const Bike* bike, BikePoses* out) {
  for (int k = 0; k < BODY_COUNT; k++)
    body_pose_float(bike->bodies[k], out->position[k], out->rotation[k]);
  out->axle[0] = wheel_world_axle(&bike->front_wheel, vec3_load(out->position[BODY_FRONT_WHEEL]));
  out->axle[1] = wheel_world_axle(&bike->rear_wheel, vec3_load(out->position[BODY_REAR_WHEEL]));
  out->torus[0] = torus_box(&bike->front_wheel, vec3_load(out->position[BODY_FRONT_WHEEL]),
                            out->axle[0]);
  out->torus[1] = torus_box(&bike->rear_wheel, vec3_load(out->position[BODY_REAR_WHEEL]),
                            out->axle[1]);
  out->placed = 0;
  bike_bounds_at(bike, out->position, &out->bounds);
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

int pose_slot(const Bike* bike) {
  int slot = bike->rider_id - 1;
  return slot >= 0 && slot < RIDER_SLOTS ? slot : -1;
}

BikePoses* cached_poses(const Bike* bike, BikePoses* scratch) {
  int slot = pose_slot(bike);
  if (slot < 0) {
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

int bounds_apart(const BikeBounds& a, const BikeBounds& b) {
  Vec3 gap = vec3_load(b.centre) - vec3_load(a.centre);
  float reach = a.radius + b.radius;
  return !(dot(gap, gap) < reach * reach);
}

float speed2(dBodyID body) {
  const dReal* v = dBodyGetLinearVel(body);
  return (float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// One side of a part test: a shape at its body's pose, the bit that tells
// whether its world centres hold that pose already, and where its box goes
// (none for an object's shape).
struct Side {
  Shape* shape;
  dBodyID body;
  const float* position;
  const float* rotation;
  unsigned* placed;
  unsigned bit;
  Box* box;
};

// Writing the same pose's centres again would give the same floats, so
// each shape is written once per pass (every time with the early-outs off).
void place(const Side& side) {
  if (g_collide_early_outs && (*side.placed & side.bit)) return;
  shape_place(side.shape, side.position, side.rotation);
  *side.placed |= side.bit;
  if (side.box) *side.box = shape_box(side.shape);
}

// Whether a box test parts the two: never with the early-outs off.
bool parted(const Box* a, const Box& b) {
  return g_collide_early_outs && a && boxes_apart(*a, b);
}

int parts_against(Bike* bike, BikePoses* poses, const Side& other, int mode, int guard) {
  int guarded = guard ? COLLIDE_TEST : mode;
  int bits = 0;
  Vec3 at_other = vec3_load(other.position);
  // The bounding-sphere tests of collide_shape_wheel and collide_shape_shape.
  WheelContact* wheels[2] = {&bike->front_wheel, &bike->rear_wheel};
  const int wheel_bodies[2] = {BODY_FRONT_WHEEL, BODY_REAR_WHEEL};
  const int wheel_bits[2] = {PART_FRONT_WHEEL, PART_REAR_WHEEL};
  for (int w = 0; w < 2; w++) {
    Vec3 centre = vec3_load(poses->position[wheel_bodies[w]]);
    float reach = wheels[w]->tube_radius + wheels[w]->major_radius;
    if (!spheres_reach(at_other, other.shape->radius, centre, reach)) continue;
    place(other);
    if (parted(other.box, poses->torus[w])) continue;
    if (collide_placed_shape_wheel(other.shape, other.body, wheels[w], centre, poses->axle[w],
                                   w == 0 ? guarded : mode))
      bits |= wheel_bits[w];
  }
  for (const Part& part : SHAPE_PARTS) {
    Shape* shape = bike->*part.shape;
    if (!shape) continue;
    const float* at = poses->position[part.body];
    if (!spheres_reach(vec3_load(at), shape->radius, at_other, other.shape->radius)) continue;
    dBodyID body = bike->bodies[part.body];
    Box* box = &poses->box[part.body];
    place({shape, body, at, poses->rotation[part.body], &poses->placed, 1u << part.body, box});
    place(other);
    if (parted(other.box, *box)) continue;
    if (collide_placed_shapes(shape, body, at, other.shape, other.body, other.position,
                              part.guarded ? guarded : mode))
      bits |= part.bit;
  }
  return bits;
}

int shape_on_ground(Bike* bike, Shape* shape, int body) {
  if (!shape) return 0;
  float position[3], rotation[9];
  body_pose_float(bike->bodies[body], position, rotation);
  return collide_shape_terrain(shape, bike->bodies[body], position, rotation, g_terrain);
}

// A crash start lets go of a joint: on a pool thread it waits on the tape
// for the main thread. The ground contacts read nothing it changes after
// it; the objects' contacts, which do, are found after the tape is played.
void crash_start(Bike* bike) {
  if (!collide_tape_crash(bike)) bike_crash_start(bike);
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
      crash_start(bike);
  }
  if (parts && !bike->attempt_spoiled) bike->attempt_spoiled = 1;
  return result | parts;
}

// A robot walking back off a bike whose wheel it is hooked into passes
// through that bike: tyres pressed through each other hold fast.
namespace {
bool walking_off(const Bike* a, const Bike* b) {
  return a->robot.back_off_tick > g_tick && a->robot.back_off_from == b;
}
}  // namespace

int collide_bike_shape_parts(Bike* bike, Shape* other, dBodyID other_body,
                             const float position[3], const float rotation[9], int mode,
                             int guard) {
  if (!other) return 0;
  BikePoses poses;
  bike_poses(bike, &poses);
  unsigned placed = 0;
  return parts_against(bike, &poses, {other, other_body, position, rotation, &placed, 1, nullptr},
                       mode, guard);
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
    if (dot(v, v) > OBJECT_CRASH_SPEED2 && bike->contact_timer >= 0) crash_start(bike);
  }
  return bits;
}

int collide_bike_pair(Bike* a, Bike* b, int online) {
  if (walking_off(a, b) || walking_off(b, a)) return 0;
  BikePoses scratch_a, scratch_b;
  BikePoses* pa = cached_poses(a, &scratch_a);
  BikePoses* pb = &scratch_b;
  if (pose_slot(b) >= 0 && pose_slot(b) == pose_slot(a))
    bike_poses(b, pb);  // one slot cannot hold both
  else
    pb = cached_poses(b, &scratch_b);
  if (g_collide_early_outs && bounds_apart(pa->bounds, pb->bounds)) return 0;
  int t = g_tick;
  int mode = a->last_bike_contact_tick == t || b->last_bike_contact_tick == t ? COLLIDE_PENALTY
                                                                               : COLLIDE_JOINT;
  int sa = 0, sb = 0;
  for (int k = 0; k < 7; k++) {
    const Part& part = PAIR_PARTS[k];
    Shape* shape = a->*part.shape;
    if (!shape) continue;
    Side side = {shape, a->bodies[part.body], pa->position[part.body], pa->rotation[part.body],
                 &pa->placed, 1u << part.body, &pa->box[part.body]};
    int bits = parts_against(b, pb, side, mode, PAIR_GUARD_ONLINE[k] ? online : 0);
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

void collide_bike_pairs(Bike* const* list, int count) {
  if (count < 2) return;
  if (!g_collide_early_outs || count > RIDER_SLOTS) {
    for (int i = 0; i < count; i++)
      for (int j = i + 1; j < count; j++) collide_bike_pair(list[i], list[j], 0);
    return;
  }
  // The bounding spheres side by side, so that the pairs that are apart
  // (most of a full field) cost a comparison each, the very one
  // collide_bike_pair would make.
  BikeBounds bounds[RIDER_SLOTS];
  for (int i = 0; i < count; i++) {
    BikePoses scratch;
    bounds[i] = cached_poses(list[i], &scratch)->bounds;
  }
  for (int i = 0; i < count; i++)
    for (int j = i + 1; j < count; j++)
      if (!bounds_apart(bounds[i], bounds[j])) collide_bike_pair(list[i], list[j], 0);
}

void collide_bike_bounds(const Bike* bike, BikeBounds* out) {
  float position[BODY_COUNT][3];
  for (int k = 0; k < BODY_COUNT; k++) vec3_store(position[k], body_position(bike->bodies[k]));
  bike_bounds_at(bike, position, out);
}

int collide_bounds_reach(const BikeBounds* bounds, const float position[3], float radius) {
  if (!g_collide_early_outs) return 1;
  Vec3 gap = vec3_load(position) - vec3_load(bounds->centre);
  float reach = bounds->radius + radius;
  return dot(gap, gap) < reach * reach;
}

void collide_set_early_outs(int on) { g_collide_early_outs = on; }

int collide_remote_bike(Bike*) { return 0; }
