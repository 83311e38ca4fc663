/*
 * Turns the rider's physics body into what is drawn: bone frames for arms, legs and torso, and a
 * head rotation. rider_body_read takes a snapshot of the rider, while the steering and frame
 * bodies are read live from ODE, so the snapshot has to come from the same moment between steps.
 * After a crash rider_feet_step moves two loose feet stored in the Bike; rider_foot_positions
 * blends them with the pegs and the ground, and rider_pose_legs bends the legs to reach the
 * result.
 */
#include "bike/rider.h"

#include <cmath>
#include <cstring>

#include "base/util/constants.h"
#include "bike/bike.h"
#include "bike/rider_math.h"
#include "world/terrain.h"

namespace {

// A NaN fails both tests and comes back unchanged.
float clampf(float x, float low, float high) { return x < low ? low : x > high ? high : x; }

// Body points and vectors to the world as the physics library computes
// them (rotation row times the vector, then the position).
V3 rider_vector(const RiderBody* body, float x, float y, float z) {
  // ODE pads each matrix row to four values, so the rows start at 0, 4 and 8, and body axis k is
  // the column r[k], r[4 + k], r[8 + k].
  const dReal* r = body->rotation;
  return {(float)(r[0] * x + r[1] * y + r[2] * z), (float)(r[4] * x + r[5] * y + r[6] * z),
          (float)(r[8] * x + r[9] * y + r[10] * z)};
}

V3 rider_point(const RiderBody* body, float x, float y, float z) {
  const dReal* r = body->rotation;
  const dReal* p = body->position;
  return {(float)((r[0] * x + r[1] * y + r[2] * z) + p[0]),
          (float)((r[4] * x + r[5] * y + r[6] * z) + p[1]),
          (float)((r[8] * x + r[9] * y + r[10] * z) + p[2])};
}

V3 rider_point(const RiderBody* body, const float* p) {
  return rider_point(body, p[0], p[1], p[2]);
}

V3 rider_axis(const RiderBody* body, int k) {
  const dReal* r = body->rotation;
  return {(float)r[k], (float)r[4 + k], (float)r[8 + k]};
}

// The rider body's velocity at a world point: linear plus angular x offset.
V3 rider_point_velocity(const RiderBody* body, V3 point) {
  const dReal* w = body->angular_velocity;
  dReal p[3] = {point.x - body->position[0], point.y - body->position[1],
                point.z - body->position[2]};
  return {(float)(body->velocity[0] + (w[1] * p[2] - w[2] * p[1])),
          (float)(body->velocity[1] + (w[2] * p[0] - w[0] * p[2])),
          (float)(body->velocity[2] + (w[0] * p[1] - w[1] * p[0]))};
}

V3 body_point(dBodyID body, float x, float y, float z) {
  dVector3 out;
  dBodyGetRelPointPos(body, x, y, z, out);
  return {(float)out[0], (float)out[1], (float)out[2]};
}

V3 body_point(dBodyID body, const float* p) { return body_point(body, p[0], p[1], p[2]); }

V3 body_axis(dBodyID body, int k) {
  const dReal* r = dBodyGetRotation(body);
  return {(float)r[k], (float)r[4 + k], (float)r[8 + k]};
}

void store_frame(RiderPose* pose, int bone, V3 origin, V3 e0, V3 e1, V3 e2) {
  store3(pose->origins[bone], origin);
  store3(pose->frames[bone][0], e0);
  store3(pose->frames[bone][1], e1);
  store3(pose->frames[bone][2], e2);
}

const float* point(const Bike* bike, int which) { return bike->model.rider_points[which]; }

float ground(float x, float z) { return terrain_height(g_terrain, x, z); }

// A point held to a sphere or a plane takes the body's velocity along n.
void take_body_velocity(const RiderBody* rider, V3 n, V3 at, float velocity[3]) {
  V3 v = load3(velocity);
  V3 body = rider_point_velocity(rider, at);
  // Swaps only the part of the velocity along n, which must be a unit vector; the sliding part
  // stays. With n = (0, 1, 0), a velocity of (3, -5, 0) and a body moving up at 2, the result is
  // (3, 2, 0).
  store3(velocity, v + n * (dot(body, n) - dot(v, n)));
}

}  // namespace

// Copies the values because ODE's getters return pointers into the live body, which the next step
// overwrites.
void rider_body_read(dBodyID body, RiderBody* out) {
  memcpy(out->position, dBodyGetPosition(body), sizeof out->position);
  memcpy(out->rotation, dBodyGetRotation(body), sizeof out->rotation);
  memcpy(out->velocity, dBodyGetLinearVel(body), sizeof out->velocity);
  memcpy(out->angular_velocity, dBodyGetAngularVel(body), sizeof out->angular_velocity);
}

void rider_pose_arms(const Bike* bike, const RiderBody* rider, RiderPose* pose) {
  const float* shoulder_l = point(bike, RIDER_LEFT_SHOULDER);
  const float* shoulder_r = point(bike, RIDER_RIGHT_SHOULDER);
  const float* hip_l = point(bike, RIDER_LEFT_HIP);
  dBodyID steering = bike->bodies[BODY_STEERING];
  float upper = bike->model.rider_lengths[RIDER_UPPER_ARM];
  float fore = bike->model.rider_lengths[RIDER_FOREARM];

  V3 sl = rider_point(rider, shoulder_l), sr = rider_point(rider, shoulder_r);
  V3 gl = body_point(steering, point(bike, RIDER_LEFT_GRIP));
  V3 gr = body_point(steering, point(bike, RIDER_RIGHT_GRIP));
  V3 t = rider_vector(rider, 0, shoulder_l[1] - hip_l[1], shoulder_l[2] - hip_l[2]);
  V3 g = gr - gl;
  // How much higher the right shoulder is than the left. Only the arm on the lower side gets the
  // extra elbow drop: at s = 0.4 the left pole starts 1.6 below its shoulder instead of 1, and the
  // right one is unaffected.
  float s = (sr - sl).y;

  V3 pole_l = rider_point(rider, shoulder_l[0] - 0.5f,
                          shoulder_l[1] - (fmaxf(0.0f, s) * 1.5f + 1.0f), shoulder_l[2] + 2.0f) -
              g;
  V3 el = two_bone(sl, upper, gl, fore, pole_l);
  // The right elbow drops as the throttle opens.
  float throttle = bike->controls.throttle;
  V3 pole_r = rider_point(rider, shoulder_r[0] + 0.5f,
                          shoulder_r[1] - (throttle * 0.125f + fmaxf(0.0f, -s) * 1.5f + 0.9f),
                          shoulder_r[2] + 2.0f) +
              g;
  V3 er = two_bone(sr, upper, gr, fore, pole_r);

  V3 x = rider_axis(rider, 0), y = rider_axis(rider, 1), z = rider_axis(rider, 2);
  // The left forearm's e0 runs from grip to elbow, the right one's from elbow to grip. The grip
  // line is negated for the left arm to match, so with both forearms pointing forward both e1 axes
  // point up. The rider's own axes stand in where a direction has no length.
  V3 e0 = unit_or(el - gl, x);
  V3 e1 = unit_or(cross(gl - gr, e0), y);
  store_frame(pose, BONE_LEFT_FOREARM, el, e0, e1, cross(e0, e1));
  e0 = unit_or(gr - er, x);
  e1 = unit_or(cross(g, e0), y);
  store_frame(pose, BONE_RIGHT_FOREARM, er, e0, e1, cross(e0, e1));
  e0 = unit_or(sl - el, x);
  // t runs from hip to shoulder, so e2 is square to both the upper arm and the torso; e1 then
  // follows from e2 and e0.
  V3 e2 = unit_or(cross(e0, t), z);
  store_frame(pose, BONE_LEFT_UPPER_ARM, sl, e0, cross(e2, e0), e2);
  e0 = unit_or(er - sr, x);
  e2 = unit_or(cross(e0, t), z);
  store_frame(pose, BONE_RIGHT_UPPER_ARM, sr, e0, cross(e2, e0), e2);
}

void rider_pose_legs(const Bike* bike, const RiderBody* rider, RiderPose* pose) {
  const float* hip_l = point(bike, RIDER_LEFT_HIP);
  const float* hip_r = point(bike, RIDER_RIGHT_HIP);
  float thigh = bike->model.rider_lengths[RIDER_THIGH];
  float shin = bike->model.rider_lengths[RIDER_SHIN];
  V3 hl = rider_point(rider, hip_l), hr = rider_point(rider, hip_r);
  V3 d = hr - hl;
  float foot_l[3], foot_r[3], wl, wr;
  rider_foot_positions(bike, rider, foot_l, &wl, foot_r, &wr);
  V3 fl = load3(foot_l), fr = load3(foot_r);
  // The poles lie 2 ahead of the hips (forward is minus z) and 0.5 outward, which makes the knees
  // bend forward and slightly apart.
  V3 kl =
      two_bone(hl, thigh, fl, shin, rider_point(rider, hip_l[0] - 0.5f, hip_l[1], hip_l[2] - 2.0f));
  V3 kr =
      two_bone(hr, thigh, fr, shin, rider_point(rider, hip_r[0] + 0.5f, hip_r[1], hip_r[2] - 2.0f));

  V3 y = rider_axis(rider, 1), z = rider_axis(rider, 2);
  struct Leg {
    V3 hip, knee, foot;
    float weight;
    int thigh_bone, shin_bone;
  };
  const Leg legs[2] = {{hl, kl, fl, wl, BONE_LEFT_THIGH, BONE_LEFT_SHIN},
                       {hr, kr, fr, wr, BONE_RIGHT_THIGH, BONE_RIGHT_SHIN}};
  for (const Leg& leg : legs) {
    V3 e1 = unit_or(leg.hip - leg.knee, y);
    V3 e2 = unit_or(cross(d, e1), z);
    store_frame(pose, leg.thigh_bone, leg.hip, cross(e1, e2), e1, e2);
    // A foot off its peg turns the shin toward the plane of the bent leg.
    V3 n = cross(leg.hip - leg.knee, leg.foot - leg.knee);
    // In a nearly straight leg the cross product almost vanishes and gives no usable plane, so the
    // hip line d serves alone. Otherwise weight 0 keeps d and weight 1 takes n.
    V3 guide = dot(n, n) >= 0.001f ? d + (n - d) * leg.weight : d;
    e1 = unit_or(leg.knee - leg.foot, y);
    e2 = unit_or(cross(guide, e1), z);
    store_frame(pose, leg.shin_bone, leg.knee, cross(e1, e2), e1, e2);
  }
}

void rider_pose_torso(const Bike* bike, const RiderBody* rider, RiderPose* pose) {
  const float* shoulder_l = point(bike, RIDER_LEFT_SHOULDER);
  const float* hip_l = point(bike, RIDER_LEFT_HIP);
  // Both points have x = 0, so the spine direction is already square to e0 and the cross product
  // completes the frame without further correction.
  V3 a = rider_point(rider, 0, shoulder_l[1], shoulder_l[2]);
  V3 b = rider_point(rider, 0, hip_l[1], hip_l[2]);
  V3 e0 = rider_axis(rider, 0);
  V3 e1 = unit_or(a - b, rider_axis(rider, 1));
  store_frame(pose, BONE_TORSO, b, e0, e1, cross(e0, e1));
}

void rider_foot_positions(const Bike* bike, const RiderBody* rider, float left[3],
                          float* left_weight, float right[3], float* right_weight) {
  dBodyID frame = bike->bodies[BODY_FRAME];
  const float* peg_l = point(bike, RIDER_LEFT_PEG);
  const float* peg_r = point(bike, RIDER_RIGHT_PEG);
  int timer = bike->crash_timer;
  // A crashed rider's feet leave the pegs: out, up and back.
  float out = 0, up = 0, back = 0;
  if (timer > 0) {
    // The three shares fade at different rates. Timer 128 gives out 0.5, up 1.75, back 1; timer 64
    // gives out 0, up still 1.75, back 0.67; below 64 up shrinks as well.
    float s = clampf((float)timer, 1, 128) / 128;
    out = clampf(2 * (s - 0.5f), 0, 1) * 0.5f;
    up = clampf(2 * s, 0, 1) * 1.75f;
    back = clampf(s * 4.0f / 3.0f, 0, 1);
  }
  V3 pl = body_point(frame, peg_l[0] - out, peg_l[1] + up, peg_l[2] + back);
  V3 pr = body_point(frame, peg_r[0] + out, peg_r[1] + up, peg_r[2] + back);
  V3 fl = pl, fr = pr;
  float wl = 0, wr = 0;

  float foot_down = bike->controls.foot_down;
  // From 128 upward the simulated feet replace the result entirely further down, so the ground
  // need not be looked up.
  if (foot_down != 0 && timer < 128) {
    V3 fwd = body_axis(frame, 2) * -1.0f;
    const dReal* v = dBodyGetLinearVel(frame);
    float speed = (float)(v[0] * fwd.x + v[1] * fwd.y + v[2] * fwd.z);
    float k = clampf(speed / 15.0f, 0, 1);
    float lean = bike_lean_angle(frame);
    float a = clampf(fabsf(lean) * 4.0f / (float)M_PI, 0, 1);
    // Shifts the foot along the heading, in proportion to the lean up to 45 degrees. At full lean
    // it lands 0.625 behind at a standstill, level at speed 3, and 2.5 ahead from speed 15.
    V3 o = fwd * ((k * 1.25f - 0.25f) * a * 2.5f);
    float free_share = 1 - foot_down;
    V3 hl = rider_point(rider, point(bike, RIDER_LEFT_HIP));
    V3 hr = rider_point(rider, point(bike, RIDER_RIGHT_HIP));
    V3 d = hr - hl;
    // Positive lean is to the left. Within 0.1 of upright both feet go down, beyond that only the
    // one on the low side.
    if (lean > -0.1f) {
      // Upright, the foot lands half a hip width outside the hip; from 45 degrees of lean it is
      // level with the hip.
      V3 base = hl + d * (0.5f * a - 0.5f) + o;
      V3 target = {base.x, ground(base.x, base.z) + 0.125f, base.z};
      // With lean 0 and foot_down 0.25 this is 1 - 1 * 0.75 = 0.25: the foot is a quarter of the
      // way from peg to ground.
      wl = 1 - clampf((lean + 0.5f) * 2.5f, 0, 1) * free_share;
      fl = pl + (target - pl) * wl;
    }
    if (lean < 0.1f) {
      V3 base = hr + d * (0.5f - 0.5f * a) + o;
      V3 target = {base.x, ground(base.x, base.z) + 0.125f, base.z};
      wr = 1 - clampf((0.5f - lean) * 2.5f, 0, 1) * free_share;
      fr = pr + (target - pr) * wr;
    }
  }

  // Early in a crash the drawn feet are the simulated ones.
  if (timer > 0) {
    // Timer 128 or more gives 1, 96 gives 0.5, and from 64 down only 1/128 is left, so the feet
    // glide back to the computed place.
    float t = clampf(2.0f * timer - 128, 1, 128) / 128;
    fl = fl + (load3(bike->left_foot) - fl) * t;
    fr = fr + (load3(bike->right_foot) - fr) * t;
    // Full weight makes rider_pose_legs turn the shins into the plane of the bent leg.
    wl = wr = 1;
  }
  store3(left, fl);
  store3(right, fr);
  if (left_weight) *left_weight = wl;
  if (right_weight) *right_weight = wr;
}

void bikedraw_head_orientation(const Bike* bike, const RiderBody* rider, float position[3],
                               float rotation[9]) {
  store3(position, rider_point(rider, point(bike, RIDER_HEAD)));
  V3 x = rider_axis(rider, 0), y = rider_axis(rider, 1), z = rider_axis(rider, 2);
  V3 v = {(float)rider->velocity[0], (float)rider->velocity[1], (float)rider->velocity[2]};
  // z points backward, so this drops the backward part of the motion: a rider sliding backward
  // does not turn his head round.
  if (dot(v, z) >= 0) v = v - z * dot(v, z);
  V3 d = z - v;
  float dl = length(d);
  // Slow motion barely counts: near rest dl is about 1 and v is scaled by 1/32. At dl = 32 both
  // forms agree, so the head does not jump there.
  V3 look = dl < 32 ? z - v * (dl / 32) : d;
  float h = sqrtf(look.x * look.x + look.z * look.z);
  // look points backward, so a positive y tips the face down. The slope y / h falls from about 0.6
  // when h is small to 0.25 from h = 60 on; at h = 30 it is 12.75 / 30 = 0.425.
  look.y = fmaxf(0.0f, (60 - h) * h * 0.0058333334f) + h * 0.25f;
  // A rider lying still on his back has nothing to look along.
  V3 w = unit_or(look, z);

  // 0.5547002 is 1 / sqrt(1.5 * 1.5 + 1), which makes a and b unit vectors; a leans forward from
  // the rider's up axis, b backward.
  V3 a = (y * 1.5f - z) * 0.5547002f;
  V3 b = (y * 1.5f + z) * 0.5547002f;
  V3 up = {0, 1, 0};
  V3 u = length(up - a) > 0.5f ? a + unit_or(up - a, y) * 0.5f : up;
  // Triples the part of w along a, limits the result to 0.75 around b, then cuts that part back to
  // a third. Without the limit the two steps cancel; with it, the head's freedom is three times
  // narrower along a than across it. Both steps need a to be a unit vector.
  V3 c = w + a * (2 * dot(w, a));
  if (length(c - b) > 0.75f) c = b + unit_or(c - b, z) * 0.75f;
  c = c - a * ((2.0f / 3.0f) * dot(c, a));
  V3 side = cross(u, c);
  V3 columns[3] = {unit_or(side, x), unit_or(cross(c, side), y), unit_or(c, z)};
  for (int row = 0; row < 3; row++)
    for (int k = 0; k < 3; k++) {
      const V3& column = columns[k];
      rotation[3 * row + k] = row == 0 ? column.x : row == 1 ? column.y : column.z;
    }
}

void rider_feet_step(Bike* bike, const RiderBody* rider) {
  BikeControls& controls = bike->controls;
  // Runs whether or not the rider has crashed: a foot_down of 1 fades to 0 in a quarter of a
  // second unless it is set again.
  controls.foot_down = fmaxf(0.0f, controls.foot_down - 4 * TICK_SECONDS);
  if (bike->crash_timer <= 0) return;
  float* feet[2] = {bike->left_foot, bike->right_foot};
  float* velocities[2] = {bike->left_foot_vel, bike->right_foot_vel};
  for (int i = 0; i < 2; i++)
    for (int k = 0; k < 3; k++) feet[i][k] += velocities[i][k] * TICK_SECONDS;

  V3 hips[2] = {rider_point(rider, point(bike, RIDER_LEFT_HIP)),
                rider_point(rider, point(bike, RIDER_RIGHT_HIP))};
  float reach = bike->model.rider_lengths[RIDER_THIGH] + bike->model.rider_lengths[RIDER_SHIN];
  // The plane lies 1 below the left hip and its normal points down the body, so "above" means
  // toward the feet. A foot only 0.4 below the hip is pushed 0.6 further down.
  V3 down = rider_vector(rider, 0, -1, 0);
  float plane[3], normal[3], centre[3];
  store3(plane, hips[0] + down);
  store3(normal, down);
  for (int i = 0; i < 2; i++) {
    float* foot = feet[i];
    float* velocity = velocities[i];
    velocity[1] -= GRAVITY * TICK_SECONDS;
    float floor = ground(foot[0], foot[2]) + 0.25f;
    if (foot[1] < floor) {
      foot[1] = floor;
      velocity[0] = velocity[1] = velocity[2] = 0;
    }
    for (int k = 0; k < 3; k++) velocity[k] *= 0.9375f;
    store3(centre, hips[i]);
    // The limits run after gravity and the floor, and the plane comes last, so it holds at the end
    // of the tick even if it moves the foot off the other two. The next tick applies them all
    // again.
    rider_keep_within_reach(rider, centre, reach, foot, velocity);
    rider_keep_above_plane(rider, plane, normal, foot, velocity);
  }
}

void rider_keep_within_reach(const RiderBody* rider, const float centre[3], float length_limit,
                             float point_io[3], float velocity[3]) {
  V3 c = load3(centre);
  V3 d = load3(point_io) - c;
  float distance = length(d);
  // A point exactly at the centre has no direction to push along, and normalising it would divide
  // by zero.
  if (distance <= length_limit || distance == 0) return;
  V3 n = d * (1.0f / distance);
  V3 at = c + n * length_limit;
  store3(point_io, at);
  take_body_velocity(rider, n, at, velocity);
}

void rider_keep_above_plane(const RiderBody* rider, const float plane_point[3],
                            const float normal[3], float point_io[3], float velocity[3]) {
  V3 n = load3(normal);
  // Signed distance along the normal, which has to be a unit vector for the correction below to
  // land on the plane.
  float s = dot(load3(point_io) - load3(plane_point), n);
  if (s >= 0) return;
  V3 at = load3(point_io) - n * s;
  store3(point_io, at);
  take_body_velocity(rider, n, at, velocity);
}

float bike_lean_angle(dBodyID body) {
  const dReal* r = dBodyGetRotation(body);
  // u . s with u the body's y axis, f its forward direction (minus its z
  // axis) and s the horizontal unit vector to the right of the heading.
  dReal ux = r[1], uz = r[9];
  dReal fx = -r[2], fz = -r[10];
  dReal horizontal = sqrt(fx * fx + fz * fz);
  // Pointing straight up or down leaves no heading to lean from.
  if (horizontal == 0) return 0.0f;
  dReal side = (ux * -fz + uz * fx) / horizontal;
  // Rounding can carry the value just past 1, where acos would return NaN.
  if (side > 1) side = 1;
  if (side < -1) side = -1;
  // Upright gives 0 and a lean to the right is negative: 30 degrees right has side 0.5, so pi/3 -
  // pi/2 is about -0.52.
  return (float)(acos(side) - M_PI / 2);
}
