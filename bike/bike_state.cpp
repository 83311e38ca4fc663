// The state frame and the remote bike's moves between frames.
#include "bike/bike_state.h"

#include <cmath>
#include <cstring>

#include "base/util/constants.h"
#include "bike/bike.h"
#include "bike/rider.h"
#include "race/race.h"
#include "world/terrain.h"

namespace {

const double PI = 3.14159265358979323846;

// floor((v - lo) / (hi - lo) x (2^bits - 1)) with v clamped to the range;
// an empty range (no terrain yet) stores 0.
uint32_t quantise(double v, double lo, double hi, int bits) {
  // The largest code that fits, 65535 for 16 bits. The shift needs bits to be below 32.
  uint32_t top = (1u << bits) - 1;
  if (!(hi > lo)) return 0;
  double t = (v - lo) / (hi - lo);
  if (!(t > 0)) t = 0;  // NaN too
  if (t > 1) t = 1;
  // Rounding down means a decoded value is at most one step below the original. With 16 bits over
  // -1 to 1, zero becomes 32767 and decodes to about -0.000015.
  return (uint32_t)floor(t * top);
}

// Both ends of the range decode exactly: code 0 gives lo and the top code gives hi.
double dequantise(uint32_t q, double lo, double hi, int bits) {
  return lo + (hi - lo) * q / (double)((1u << bits) - 1);
}

// Writes the lowest byte first whatever the machine's own byte order, so 0x123456 in three bytes
// becomes 56 34 12. get reads the same order.
void put(uint8_t* out, uint32_t value, int bytes) {
  for (int k = 0; k < bytes; k++) out[k] = (uint8_t)(value >> (8 * k));
}

uint32_t get(const uint8_t* in, int bytes) {
  uint32_t value = 0;
  for (int k = 0; k < bytes; k++) value |= (uint32_t)in[k] << (8 * k);
  return value;
}

// The range of the position fields: the ground as the track loaded it, so
// that erosion during a race cannot shift the heights of later frames.
void frame_range(float* extent, float* base) {
  *extent = g_terrain->world_size;
  *base = g_terrain->loaded_min_height;
}

// The low three bits hold the gear, or 7 for a crashed rider, in which case the high four bits
// hold the crash timer. Otherwise bit 3 says a foot is down and the high bits hold the throttle.
uint8_t status_byte(const Bike* bike) {
  if (bike->crash_timer >= 1) {
    // Squeezes timers 1 to 128 into 0 to 15, with longer ones stopping at 15. A timer of 60 gives
    // 885 / 127 = 6, which bikestate_apply turns back into 51.
    int t = (bike->crash_timer * 15 - 15) / 127;
    return (uint8_t)(7 | (t < 15 ? t : 15) << 4);
  }
  // Stops at 6 because 7 in these bits marks a crash.
  int gear = bike->gear < 0 ? 0 : bike->gear > 6 ? 6 : bike->gear;
  // Truncates to sixteenths of the byte's range: a throttle of 0.5 is sent as 7 and arrives as 7 /
  // 15, about 0.47.
  int throttle = (int)fminf(fmaxf(bike->controls.throttle * 15, 0.0f), 15.0f);
  return (uint8_t)(gear | (bike->controls.foot_down > 0 ? 8 : 0) | throttle << 4);
}

// out = a b for rotations in ODE's rows of four.
void multiply(dMatrix3 out, const dMatrix3 a, const dMatrix3 b) {
  // The product is built in a local matrix so that out may be the same array as a or b.
  dMatrix3 r = {};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j];
  memcpy(out, r, sizeof r);
}

// The body rotation times the turn about a body axis.
void turned(dMatrix3 out, const dMatrix3 base, double ax, double ay, double az, double angle) {
  // The turn is multiplied on the right, so its axis is in the body's own coordinates. The axis
  // needn't have unit length, because ODE normalises it.
  dMatrix3 turn;
  dRFromAxisAndAngle(turn, ax, ay, az, angle);
  multiply(out, base, turn);
}

// p + R l: a point given in a body's coordinates, through a pose.
void world_point(dVector3 out, const dReal* p, const dMatrix3 r, double x, double y, double z) {
  for (int i = 0; i < 3; i++) out[i] = p[i] + r[i * 4] * x + r[i * 4 + 1] * y + r[i * 4 + 2] * z;
}

void place(dBodyID body, const dVector3 p, const dMatrix3 r) {
  dBodySetPosition(body, p[0], p[1], p[2]);
  dBodySetRotation(body, r);
}

// A decoded quaternion made unit; one that decodes to nothing is the
// identity rather than NaN.
void read_quaternion(const uint8_t* in, dReal q[4]) {
  double n = 0;
  for (int k = 0; k < 4; k++) {
    q[k] = dequantise(get(in + 2 * k, 2), -1, 1, 16);
    n += q[k] * q[k];
  }
  // Rounding leaves the decoded length slightly off 1, so the components are scaled back before
  // they are used as a rotation.
  n = sqrt(n);
  for (int k = 0; k < 4; k++) q[k] = n > 0 ? q[k] / n : (k == 0);
}

// The point is in world coordinates, and the result includes the body's spin as well as its linear
// motion.
void point_velocity(dBodyID body, const float at[3], float out[3]) {
  dVector3 v;
  dBodyGetPointVel(body, at[0], at[1], at[2], v);
  for (int k = 0; k < 3; k++) out[k] = (float)v[k];
}

// The first crashed frame: the free feet start where the drawn feet are,
// moving with the rider.
void start_crash_feet(Bike* bike) {
  // Runs after place_bodies, so the feet come from the new pose. The velocities are still the ones
  // from before this frame, because bikestate_apply sets new ones last.
  dBodyID body = bike->bodies[BODY_RIDER];
  RiderBody rider;
  rider_body_read(body, &rider);
  rider_foot_positions(bike, &rider, bike->left_foot, nullptr, bike->right_foot, nullptr);
  point_velocity(body, bike->left_foot, bike->left_foot_vel);
  point_velocity(body, bike->right_foot, bike->right_foot_vel);
}

// The first riding frame after a crash: the joint takes its frame from the
// rider on the seat, then the rider goes back where the frame put him.
void end_crash(Bike* bike) {
  dBodyID rider = bike->bodies[BODY_RIDER];
  // ODE's getters return pointers into the body itself, so the pose has to be copied out before
  // bike_rider_attach can change it.
  dVector3 position;
  dQuaternion q;
  memcpy(position, dBodyGetPosition(rider), sizeof(dReal) * 3);
  memcpy(q, dBodyGetQuaternion(rider), sizeof q);
  bike_rider_attach(bike);
  dBodySetPosition(rider, position[0], position[1], position[2]);
  dBodySetQuaternion(rider, q);
}

int riding_gear(const Bike* bike, int status) {
  // The sender allows gears up to 6, but gear_ratios ends at index 5, hence the limit before the
  // table is read.
  int gear = status & 7;
  if (gear > 5) gear = 5;
  while (gear > 0 && !(bike->model.gear_ratios[gear] > 0)) gear--;
  return gear;
}

// The frame body's pose, then the joints' children in the order each
// depends on its parent.
void place_bodies(Bike* bike, const uint8_t* f, int version) {
  const BikeModel& m = bike->model;
  float extent, base;
  frame_range(&extent, &base);
  dBodyID frame = bike->bodies[BODY_FRAME];
  // Three bytes per coordinate keep the step small: over an extent of 4096 it is about 0.00024.
  // Height uses the same span as the ground plane, starting at the loaded minimum height.
  dBodySetPosition(frame, dequantise(get(f, 3), 0, extent, 24),
                   dequantise(get(f + 3, 3), base, base + extent, 24),
                   dequantise(get(f + 6, 3), 0, extent, 24));
  dReal q[4];
  read_quaternion(f + 9, q);
  dBodySetQuaternion(frame, q);
  dMatrix3 fr;
  // The matrix is made from the quaternion the body now holds, so the parts placed below agree
  // with the frame body.
  bikestate_quat_to_matrix(dBodyGetQuaternion(frame), fr);
  const dReal* fp = dBodyGetPosition(frame);
  // Model positions share one rest frame. Subtracting the frame's rest position turns them into
  // offsets that world_point can rotate with the frame.
  const float* o = m.frame_pos;

  dVector3 p;
  dMatrix3 sr;
  // Maps the byte to -45 to 45 degrees. No code is exactly straight ahead: 127 and 128 decode to
  // about -0.18 and 0.18 degrees.
  double steer = f[17] / 255.0 * (PI / 2) - PI / 4;
  turned(sr, fr, m.steering_pos[0] - m.fork_lower_pos[0], m.steering_pos[1] - m.fork_lower_pos[1],
         m.steering_pos[2] - m.fork_lower_pos[2], steer);
  // The steering body sits at its hinge anchor, so turning the bars changes its rotation but not
  // its position. That is why the frame's matrix is used here, not sr.
  world_point(p, fp, fr, m.steering_pos[0] - o[0], m.steering_pos[1] - o[1],
              m.steering_pos[2] - o[2]);
  place(bike->bodies[BODY_STEERING], p, sr);
  dVector3 steering_p = {p[0], p[1], p[2], 0};

  // Byte 255 is angle 0 and byte 0 is minus the full rear travel.
  double theta = f[18] / 255.0 * m.rear_travel - m.rear_travel;
  dMatrix3 arm_turn, ar;
  dRFromAxisAndAngle(arm_turn, 1, 0, 0, theta);
  dReal off[3];
  // The arm's centre swings about the pivot, so the offset from the pivot is turned first, and the
  // pivot's own place is added before going to world coordinates.
  for (int i = 0; i < 3; i++) off[i] = m.swingarm_pos[i] - m.swingarm_pivot[i];
  dReal turned_off[3];
  for (int i = 0; i < 3; i++)
    turned_off[i] = arm_turn[i * 4] * off[0] + arm_turn[i * 4 + 1] * off[1] +
                    arm_turn[i * 4 + 2] * off[2];
  multiply(ar, fr, arm_turn);
  world_point(p, fp, fr, m.swingarm_pivot[0] + turned_off[0] - o[0],
              m.swingarm_pivot[1] + turned_off[1] - o[1], m.swingarm_pivot[2] + turned_off[2] - o[2]);
  place(bike->bodies[BODY_SWINGARM], p, ar);
  dVector3 arm_p = {p[0], p[1], p[2], 0};

  // Slider position from minus the full fork travel, at byte 0, up to 0 at byte 255.
  double s = f[19] / 255.0 * m.fork_travel - m.fork_travel;
  double leg[3], leg_length = 0;
  for (int i = 0; i < 3; i++) {
    leg[i] = m.fork_lower_pos[i] - m.steering_pos[i];
    leg_length += leg[i] * leg[i];
  }
  leg_length = sqrt(leg_length);
  // Stretches or shortens the steering-to-fork vector along its own direction. For a vector 2 long
  // and s of -0.5, k is -0.25 and the fork lower sits 1.5 away. The test avoids dividing by zero
  // when the two rest points coincide.
  double k = leg_length > 0 ? s / leg_length : 0;
  world_point(p, steering_p, sr, leg[0] * (1 + k), leg[1] * (1 + k), leg[2] * (1 + k));
  place(bike->bodies[BODY_FORK_LOWER], p, sr);
  dVector3 lower_p = {p[0], p[1], p[2], 0};

  dBodyID rider = bike->bodies[BODY_RIDER];
  // Version 4 has a single byte for the rider: a position along the slide axis, with the rider
  // sharing the frame's rotation. The other layout carries a free offset and a rotation, so it can
  // also show a rider away from the seat.
  if (version == 4) {
    const float* axis = m.rider_slide_axis;
    double al = sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    double t = m.rider_slide_min + (m.rider_slide_max - m.rider_slide_min) * f[20] / 255.0;
    // Divides by the axis length so that t is a distance even if the model's axis isn't a unit
    // vector.
    double u = al > 0 ? t / al : 0;
    world_point(p, fp, fr, m.rider_pos[0] + axis[0] * u - o[0], m.rider_pos[1] + axis[1] * u - o[1],
                m.rider_pos[2] + axis[2] * u - o[2]);
    place(rider, p, fr);
  } else {
    // The offset is along world axes, not the frame's, and was clamped to 16 on each axis when
    // sent. A rider farther away than that is drawn at the limit.
    dBodySetPosition(rider, fp[0] + dequantise(get(f + 20, 2), -16, 16, 16),
                     fp[1] + dequantise(get(f + 22, 2), -16, 16, 16),
                     fp[2] + dequantise(get(f + 24, 2), -16, 16, 16));
    read_quaternion(f + 26, q);
    dBodySetQuaternion(rider, q);
  }

  const uint8_t* axles = f + (version == 4 ? 21 : 34);
  const WheelSpec* front = &m.front_wheel_spec;
  const WheelSpec* rear = &m.rear_wheel_spec;
  dMatrix3 wr;
  // The wheel spins about its parent's negative x axis. Its hub is placed with the parent's
  // matrix, sr, because the spin doesn't move the hub.
  turned(wr, sr, -1, 0, 0, axles[0] / 255.0 * (2 * PI) - PI);
  world_point(p, lower_p, sr, front->pos[0] - m.fork_lower_pos[0],
              front->pos[1] - m.fork_lower_pos[1], front->pos[2] - m.fork_lower_pos[2]);
  place(bike->bodies[BODY_FRONT_WHEEL], p, wr);
  turned(wr, ar, -1, 0, 0, axles[1] / 255.0 * (2 * PI) - PI);
  world_point(p, arm_p, ar, rear->pos[0] - m.swingarm_pos[0], rear->pos[1] - m.swingarm_pos[1],
              rear->pos[2] - m.swingarm_pos[2]);
  place(bike->bodies[BODY_REAR_WHEEL], p, wr);
}

}  // namespace

// The quaternion is w first and must already be unit length, since nothing here normalises it. The
// result uses ODE's rows of four with a zero fourth column.
void bikestate_quat_to_matrix(const dReal q[4], dMatrix3 out) {
  double w = q[0], x = q[1], y = q[2], z = q[3];
  dMatrix3 r = {1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y, 0,
                2 * x * y + 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * w * x, 0,
                2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x, 1 - 2 * x * x - 2 * y * y, 0};
  memcpy(out, r, sizeof r);
}

// Writes 39 bytes in the layout that place_bodies and bikestate_apply read for version 5, so the
// offsets, ranges and bit counts must change on both sides together.
void bikestate_encode(const Bike* bike, uint8_t out[BIKE_STATE_BYTES]) {
  const BikeModel& m = bike->model;
  float extent, base;
  frame_range(&extent, &base);
  const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
  put(out, quantise(p[0], 0, extent, 24), 3);
  put(out + 3, quantise(p[1], base, base + extent, 24), 3);
  put(out + 6, quantise(p[2], 0, extent, 24), 3);
  const dReal* q = dBodyGetQuaternion(bike->bodies[BODY_FRAME]);
  for (int k = 0; k < 4; k++) put(out + 9 + 2 * k, quantise(q[k], -1, 1, 16), 2);
  out[17] = (uint8_t)quantise(dJointGetHingeAngle(bike->joints[JOINT_STEERING]), -PI / 4, PI / 4, 8);
  // Bit 0 is forced to 1, so this byte is sent odd. The reader uses all eight bits, and the change
  // moves the angle by at most 1/255 of the travel.
  out[18] = (uint8_t)(quantise(dJointGetHingeAngle(bike->joints[JOINT_SWINGARM]), -m.rear_travel,
                               0, 8) | 1);
  // Bit 0 of byte 19 would carry the per-build identification; this build
  // sends none.
  out[19] = (uint8_t)(quantise(dJointGetSliderPosition(bike->joints[JOINT_FORK]), -m.fork_travel,
                               0, 8) & ~1u);
  const dReal* r = dBodyGetPosition(bike->bodies[BODY_RIDER]);
  for (int k = 0; k < 3; k++) put(out + 20 + 2 * k, quantise(r[k] - p[k], -16, 16, 16), 2);
  q = dBodyGetQuaternion(bike->bodies[BODY_RIDER]);
  for (int k = 0; k < 4; k++) put(out + 26 + 2 * k, quantise(q[k], -1, 1, 16), 2);
  out[34] = (uint8_t)quantise(dJointGetHingeAngle(bike->joints[JOINT_FRONT_AXLE]), -PI, PI, 8);
  out[35] = (uint8_t)quantise(dJointGetHingeAngle(bike->joints[JOINT_REAR_AXLE]), -PI, PI, 8);
  out[36] = status_byte(bike);
  // Radians per second become rpm over a range of 0 to 32768, about half an rpm per step. A speed
  // of 6000 rpm is sent as 11999 and read back as about 5999.6.
  put(out + 37, quantise(bike->engine_speed * 60 / (2 * PI), 0, 32768, 16), 2);
}

void bikestate_apply(Bike* bike, const uint8_t* f, int version, int steps) {
  // Any version other than 4 is read with the version 5 layout.
  if (version != 4) version = 5;
  // The rotations must be saved before place_bodies overwrites them, because the angular
  // velocities at the end compare old with new.
  dQuaternion old_q[BODY_COUNT];
  for (int i = 0; i < BODY_COUNT; i++)
    memcpy(old_q[i], dBodyGetQuaternion(bike->bodies[i]), sizeof old_q[i]);
  place_bodies(bike, f, version);

  int status = f[version == 4 ? 23 : 36];
  int foot_flag;
  if ((status & 7) == 7) {
    // The timer still holds the state before this frame, so the feet are started only on the
    // change from riding to crashed.
    if (bike->crash_timer == 0) start_crash_feet(bike);
    // A joint attached to no bodies constrains nothing, which leaves the rider free of the frame.
    dJointAttach(bike->joints[JOINT_RIDER], nullptr, nullptr);
    bike->controls.throttle = 0;
    // The added 1 keeps the timer above 0 even when the high bits are 0; otherwise the next frame
    // would take the bike for a riding one.
    bike->crash_timer = (status >> 4) * 127 / 15 + 1;
    foot_flag = 1;
  } else {
    // Has to read the old timer, so it comes before the reset to 0.
    if (bike->crash_timer > 0) end_crash(bike);
    bike->crash_timer = 0;
    bike->gear = riding_gear(bike, status);
    bike->controls.throttle = fminf(fmaxf((status >> 4) / 15.0f, 0.0f), 1.0f);
    foot_flag = status & 8;
  }
  RiderBody rider;
  rider_body_read(bike->bodies[BODY_RIDER], &rider);
  rider_feet_step(bike, &rider);
  // Rises by 8 per second of ticks, once for each applied frame, however many steps that frame
  // spans, and stops at 1.
  if (foot_flag) bike->controls.foot_down = fminf(1.0f, bike->controls.foot_down + 8 * TICK_SECONDS);
  uint32_t rpm = get(f + (version == 4 ? 24 : 37), 2);
  bike->engine_speed = (float)(rpm / 65535.0 * 32768 * 2 * PI / 60);

  for (int i = 0; i < BODY_COUNT; i++) {
    dBodyID body = bike->bodies[i];
    const dReal* p = dBodyGetPosition(body);
    // At tick 0 or with no steps elapsed, the velocities are left alone and the position is merely
    // recorded.
    if (steps > 0 && g_tick > 0) {
      double dt = steps * (double)TICK_SECONDS;
      dBodySetLinearVel(body, (p[0] - bike->prev_pos[i][0]) / dt, (p[1] - bike->prev_pos[i][1]) / dt,
                        (p[2] - bike->prev_pos[i][2]) / dt);
      dReal w[3];
      bikestate_angular_velocity(w, old_q[i], dBodyGetQuaternion(body));
      // The function returns the rate as if the whole turn took one tick, so it is spread over the
      // steps here.
      dBodySetAngularVel(body, w[0] / steps, w[1] / steps, w[2] / steps);
    }
    // Updated after the velocity is taken from the old value. bike_extrapolate starts from these
    // positions too.
    for (int k = 0; k < 3; k++) bike->prev_pos[i][k] = (float)p[k];
  }
}

// Finds the rotation axis from how the body's three axes moved, then measures the angle one of
// them swept about it. The result is for a turn made in one tick and takes the shorter way round:
// a 200 degree turn reads as 160 degrees the other way.
void bikestate_angular_velocity(dReal out[3], const dReal old_q[4], const dReal new_q[4]) {
  dMatrix3 a, b;
  bikestate_quat_to_matrix(old_q, a);
  bikestate_quat_to_matrix(new_q, b);
  double ax[3][3], d[3][3];
  for (int i = 0; i < 3; i++)
    for (int r = 0; r < 3; r++) {
      // Column i of a rotation matrix is body axis i in world coordinates, and d holds its change.
      ax[i][r] = a[r * 4 + i];
      d[i][r] = b[r * 4 + i] - a[r * 4 + i];
    }
  auto cross = [](const double* u, const double* v, double* w) {
    w[0] = u[1] * v[2] - u[2] * v[1];
    w[1] = u[2] * v[0] - u[0] * v[2];
    w[2] = u[0] * v[1] - u[1] * v[0];
  };
  auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
  double c[3][3];
  // A change made by a rotation is perpendicular to the rotation axis, so the cross product of two
  // changes lies along it. The longest of the three is used, as it suffers least from rounding and
  // from a body axis that barely moved.
  cross(d[0], d[1], c[0]);
  cross(d[1], d[2], c[1]);
  cross(d[2], d[0], c[2]);
  int best = -1;
  double best_length = 0;
  for (int i = 0; i < 3; i++) {
    double l = dot(c[i], c[i]);
    if (l > best_length) best = i, best_length = l;
  }
  out[0] = out[1] = out[2] = 0;
  // No nonzero product means no measurable turn, and the result stays zero.
  if (best < 0) return;
  double* n = c[best];
  const double* di = d[best];
  // n isn't unit length yet, so dividing by its squared length gives the right multiple to
  // subtract. This has to happen before n is normalised below.
  double along = dot(ax[best], n) / best_length;
  double a1[3], b1[3];
  for (int k = 0; k < 3; k++) {
    a1[k] = ax[best][k] - n[k] * along;
    b1[k] = a1[k] + di[k];
  }
  double nl = sqrt(best_length), turn[3];
  for (int k = 0; k < 3; k++) n[k] /= nl;
  cross(n, a1, turn);
  // acos gives no direction. n x a1 points where a positive turn would carry the axis, so an
  // opposing change makes the rate negative.
  double sign = dot(turn, di) < 0 ? -1 : 1;
  double la = sqrt(dot(a1, a1)), lb = sqrt(dot(b1, b1));
  if (!(la > 0 && lb > 0)) return;
  // Rounding can push the quotient just past 1, where acos would return NaN.
  double cosine = fmin(fmax(dot(a1, b1) / (la * lb), -1.0), 1.0);
  double rate = acos(cosine) / TICK_SECONDS * sign;
  for (int k = 0; k < 3; k++) out[k] = n[k] * rate;
}

// Starts from the last frame's positions, not the current ones, so steps counts from that frame
// and repeated calls don't accumulate. Rotations are left as they are.
void bike_extrapolate(Bike* bike, int steps) {
  dBodyID frame = bike->bodies[BODY_FRAME];
  const dReal* v = dBodyGetLinearVel(frame);
  double d[3];
  for (int k = 0; k < 3; k++) d[k] = v[k] * steps * (double)TICK_SECONDS;
  dVector3 down;
  // Tests a point one major radius from the rear hub along the frame's own down direction, so it
  // leans with the bike.
  dBodyVectorToWorld(frame, 0, -bike->model.rear_wheel_spec.major_radius, 0, down);
  const float* rear = bike->prev_pos[BODY_REAR_WHEEL];
  double px = rear[0] + d[0] + down[0], py = rear[1] + d[1] + down[1], pz = rear[2] + d[2] + down[2];
  double ground = terrain_height(g_terrain, (float)px, (float)pz);
  // The lift goes into the shared displacement, so all bodies rise together and keep their
  // spacing. A point at 9.6 over ground at 10 raises the bike by 0.4.
  if (ground > py) d[1] += ground - py;
  for (int i = 0; i < BODY_COUNT; i++) {
    const float* p = bike->prev_pos[i];
    dBodySetPosition(bike->bodies[i], p[0] + d[0], p[1] + d[1], p[2] + d[2]);
  }
}

void bike_save_velocities(Bike* bike) {
  for (int i = 0; i < BODY_COUNT; i++) {
    const dReal* l = dBodyGetLinearVel(bike->bodies[i]);
    const dReal* a = dBodyGetAngularVel(bike->bodies[i]);
    for (int k = 0; k < 3; k++) {
      bike->saved_lvel[i][k] = (float)l[k];
      bike->saved_avel[i][k] = (float)a[k];
    }
  }
}

// Writes back the last values stored by bike_save_velocities, which must therefore have been
// called before.
void bike_restore_velocities(Bike* bike) {
  for (int i = 0; i < BODY_COUNT; i++) {
    const float* l = bike->saved_lvel[i];
    const float* a = bike->saved_avel[i];
    dBodySetLinearVel(bike->bodies[i], l[0], l[1], l[2]);
    dBodySetAngularVel(bike->bodies[i], a[0], a[1], a[2]);
  }
}

// The pose holds seven floats per body, a position and then a quaternion with w first, followed by
// throttle at 49 and rpm at 50.
void bike_pose_apply(Bike* bike, const float pose[BIKE_POSE_FLOATS]) {
  for (int i = 0; i < BODY_COUNT; i++) {
    dBodyID body = bike->bodies[i];
    const float* p = pose + 7 * i;
    dReal q[4] = {p[3], p[4], p[5], p[6]};
    // Velocities come from the difference between the current and the new pose over one tick, so
    // they must be computed before the pose is overwritten below.
    if (g_tick > 0) {
      const dReal* now = dBodyGetPosition(body);
      dBodySetLinearVel(body, (p[0] - now[0]) / TICK_SECONDS, (p[1] - now[1]) / TICK_SECONDS,
                        (p[2] - now[2]) / TICK_SECONDS);
      dReal w[3];
      bikestate_angular_velocity(w, dBodyGetQuaternion(body), q);
      dBodySetAngularVel(body, w[0], w[1], w[2]);
    }
    dBodySetPosition(body, p[0], p[1], p[2]);
    dBodySetQuaternion(body, q);
  }
  bike->controls.throttle = bike->crash_timer > 0 ? 0 : fminf(fmaxf(pose[49], 0.0f), 1.0f);
  // Revolutions per minute to radians per second: 6000 becomes about 628.
  bike->engine_speed = pose[50] * 2 * (float)PI / 60;
}
