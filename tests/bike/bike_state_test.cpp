// The bike state frame: the status byte's cases, the round trip of a posed
// bike through ODE's joint readings, velocities from two frames, the old
// 26-byte frame, crash entry and exit, the heights' fixed range, and the
// remote bike's moves between frames.
#include "bike/bike_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "bike/physics.h"
#include "bike/rider.h"
#include "race/race.h"
#include "support/flat_ground.h"
#include "world/terrain.h"

namespace {

const float GROUND = 1.0f;
// The height equals GROUND, so the bikes are placed level with the terrain that SetUp lays.
const float PLACE[3] = {600, GROUND, 700};

double distance(const dReal* a, const float* b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Reads a little-endian field of up to four bytes: 0x34 then 0x12 gives 0x1234. Each byte is
// widened to 32 bits before its shift, so the top byte cannot run into a sign bit.
uint32_t field(const uint8_t* f, int at, int bytes) {
  uint32_t v = 0;
  for (int k = 0; k < bytes; k++) v |= (uint32_t)f[at + k] << (8 * k);
  return v;
}

// The world point of a rest-frame point on a bike that was only turned
// about y and translated: through the frame body's pose.
void frame_point(const Bike* bike, const float* rest, dVector3 out) {
  // Rest points are in the model's coordinates while ODE wants offsets from the body's own origin,
  // so the frame's rest position is taken off first.
  const float* f = bike->model.frame_pos;
  dBodyGetRelPointPos(bike->bodies[BODY_FRAME], rest[0] - f[0], rest[1] - f[1], rest[2] - f[2], out);
}

// Turns the given bodies about a world line, as a joint would.
void turn_bodies(Bike* bike, std::initializer_list<int> bodies, const dVector3 centre,
                 const dVector3 axis, double angle) {
  dMatrix3 turn;
  dRFromAxisAndAngle(turn, axis[0], axis[1], axis[2], angle);
  for (int i : bodies) {
    dBodyID body = bike->bodies[i];
    const dReal* p = dBodyGetPosition(body);
    const dReal* r = dBodyGetRotation(body);
    // ODE hands out pointers into the body itself, so the new position and rotation are worked out
    // in full in np and nr before either is set.
    dReal d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]}, np[3];
    dMatrix3 nr = {};
    for (int a = 0; a < 3; a++) {
      // A dMatrix3 is three rows of four numbers with the last column as padding, hence the stride
      // of 4. The turn multiplies from the left because its axis is given in world coordinates.
      np[a] = centre[a] + turn[a * 4] * d[0] + turn[a * 4 + 1] * d[1] + turn[a * 4 + 2] * d[2];
      for (int b = 0; b < 3; b++)
        nr[a * 4 + b] = turn[a * 4] * r[b] + turn[a * 4 + 1] * r[4 + b] + turn[a * 4 + 2] * r[8 + b];
    }
    dBodySetPosition(body, np[0], np[1], np[2]);
    dBodySetRotation(body, nr);
  }
}

// Shifts bodies without turning them. Given only some of the bodies it changes what the joints
// between them read; given all of them it leaves those readings alone.
void move_bodies(Bike* bike, std::initializer_list<int> bodies, const dReal* by) {
  for (int i : bodies) {
    const dReal* p = dBodyGetPosition(bike->bodies[i]);
    dBodySetPosition(bike->bodies[i], p[0] + by[0], p[1] + by[1], p[2] + by[2]);
  }
}

// Holds two like bikes on flat ground: most cases encode a frame from one and apply it to the
// other, then compare the two through ODE's poses.
class BikeStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(physics_create());
    ground.lay(GROUND);
    // A known height range, set before any frame is encoded, which the deformation case later
    // pushes past its lower end.
    g_terrain->min_height = -8;
    g_terrain->max_height = 40;
    g_terrain->edit_lock = 0;
    g_tick = 0;
    bike = make_bike();
    other = make_bike();
  }
  void TearDown() override {
    // The bikes' bodies and joints live in the physics world, so they go before it does.
    bike_destroy(bike);
    bike_destroy(other);
    ground.lift();
    g_tick = 0;
    physics_destroy();
  }
  Bike* make_bike() {
    Bike* b = bike_create("crf450(2011)", 1, "7", nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(b, nullptr);
    bike_rotate(b, 0, 1, 0, 0.4f);
    bike_translate(b, PLACE[0], PLACE[1], PLACE[2]);
    return b;
  }
  // Steering turned by 0.3, fork in by 0.25 ft, swingarm up by 0.12 rad,
  // rider moved and turned, wheels turned.
  void pose(Bike* b) {
    // Moves the bodies by hand, without stepping the world, each joint in turn from the frame
    // outward. A part further out is carried along with the one it hangs on, so the front wheel is
    // in both the steering and the fork moves.
    const BikeModel& m = b->model;
    dVector3 c, low, axis;
    frame_point(b, m.steering_pos, c);
    frame_point(b, m.fork_lower_pos, low);
    // The steering axis runs from the lower fork up to the steering head. That direction decides
    // the sign of the steering reading.
    for (int k = 0; k < 3; k++) axis[k] = c[k] - low[k];
    turn_bodies(b, {BODY_STEERING, BODY_FORK_LOWER, BODY_FRONT_WHEEL}, c, axis, STEER);
    // Taken from the steering body after its turn. The vector points down the fork, and FORK is
    // negative, so scaling it to that length pushes the lower fork and wheel up.
    dVector3 down;
    dBodyVectorToWorld(b->bodies[BODY_STEERING], m.fork_lower_pos[0] - m.steering_pos[0],
                       m.fork_lower_pos[1] - m.steering_pos[1],
                       m.fork_lower_pos[2] - m.steering_pos[2], down);
    double l = std::sqrt(down[0] * down[0] + down[1] * down[1] + down[2] * down[2]);
    for (int k = 0; k < 3; k++) down[k] *= FORK / l;
    move_bodies(b, {BODY_FORK_LOWER, BODY_FRONT_WHEEL}, down);
    dVector3 pivot, x;
    frame_point(b, m.swingarm_pivot, pivot);
    dBodyVectorToWorld(b->bodies[BODY_FRAME], 1, 0, 0, x);
    turn_bodies(b, {BODY_SWINGARM, BODY_REAR_WHEEL}, pivot, x, ARM);
    const dReal* fw = dBodyGetPosition(b->bodies[BODY_FRONT_WHEEL]);
    dVector3 centre = {fw[0], fw[1], fw[2]}, minus_x = {-x[0], -x[1], -x[2]};
    turn_bodies(b, {BODY_FRONT_WHEEL}, centre, minus_x, FRONT);
    // Read only now, after the swingarm has carried the wheel to its new place, and copied,
    // because the pointer follows the body as it moves.
    const dReal* rw = dBodyGetPosition(b->bodies[BODY_REAR_WHEEL]);
    dVector3 rear = {rw[0], rw[1], rw[2]};
    turn_bodies(b, {BODY_REAR_WHEEL}, rear, minus_x, REAR);
    const dReal shift[3] = {0.2, 0.15, -0.3};
    move_bodies(b, {BODY_RIDER}, shift);
    const dReal* rp = dBodyGetPosition(b->bodies[BODY_RIDER]);
    dVector3 rc = {rp[0], rp[1], rp[2]}, up = {0.2, 1, 0};
    turn_bodies(b, {BODY_RIDER}, rc, up, 0.15);
    b->gear = 2;
    b->controls.throttle = 0.6f;
    // Engine speed is kept in radians per second: 9000 rpm is about 942.
    b->engine_speed = 9000 * 2 * (float)M_PI / 60;
  }
  // Fork and swingarm travel run from minus the full travel up to 0 at rest, so both values are
  // negative. The wheel angles stay within -pi to pi, the range their bytes cover.
  static constexpr double STEER = 0.3, FORK = -0.25, ARM = -0.12, FRONT = 1.1, REAR = -2.0;
  FlatGround ground;
  Bike* bike = nullptr;
  Bike* other = nullptr;
};

// One row gives the sender's state, the status byte it must produce, and what the receiver must
// hold afterwards. gear_after is not checked for rows that end in a crash.
struct StatusCase {
  const char* what;
  int gear;
  float throttle, foot_down;
  int crash_timer;
  uint8_t status;
  int gear_after;
  float throttle_after;
  int crash_after;
};

TEST_F(BikeStateTest, StatusByteEncodesAndDecodes) {
  // The low three bits hold the gear, bit 3 the foot and the high four bits the throttle in
  // fifteenths. For the first row, 0.5 * 15 is cut to 7 and 8 + 3 is 0xB, giving 0x7B, which reads
  // back as 7/15. Low bits of 7 mean a crash, and the high bits then carry the timer: 15 reads
  // back as 128, 0 as 1.
  const StatusCase cases[] = {
      {"gear 3, half throttle, foot down", 3, 0.5f, 0.5f, 0, 0x7B, 3, 7.0f / 15, 0},
      {"crash just started", 1, 0.5f, 0, 512, 0xF7, 0, 0, 128},
      {"crash ending", 1, 0.5f, 0, 1, 0x07, 0, 0, 1},
      {"a sixth gear the model lacks", 5, 1.0f, 0, 0, 0xF5, 4, 1, 0},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    bike->gear = c.gear;
    bike->controls.throttle = c.throttle;
    bike->controls.foot_down = c.foot_down;
    bike->crash_timer = c.crash_timer;
    uint8_t f[BIKE_STATE_BYTES];
    bikestate_encode(bike, f);
    EXPECT_EQ(f[36], c.status);
    // A new receiver for each row, so that a crash or a lowered foot from one row cannot carry
    // over into the next.
    Bike* fresh = make_bike();
    float foot_before = fresh->controls.foot_down;
    bikestate_apply(fresh, f, 5, 0);
    EXPECT_EQ(fresh->crash_timer, c.crash_after);
    if (c.crash_after == 0) {
      EXPECT_EQ(fresh->gear, c.gear_after);
    }
    EXPECT_FLOAT_EQ(fresh->controls.throttle, c.throttle_after);
    // A crash brings the foot down too, even though the foot bit is clear in 0xF7 and 0x07.
    if (c.foot_down > 0 || c.crash_after > 0) {
      EXPECT_GT(fresh->controls.foot_down, foot_before);
    }
    bike_destroy(fresh);
  }
}

TEST_F(BikeStateTest, EngineSpeedClampsAtTheTopOfItsRange) {
  // 40000 rpm is beyond what two bytes hold. It must stick at 0xFFFF, not wrap to a low speed, and
  // full scale reads back as about 32768 rpm, so one step is about half an rpm.
  bike->engine_speed = 40000 * 2 * (float)M_PI / 60;
  uint8_t f[BIKE_STATE_BYTES];
  bikestate_encode(bike, f);
  EXPECT_EQ(field(f, 37, 2), 0xFFFFu);
  bikestate_apply(other, f, 5, 0);
  EXPECT_NEAR(other->engine_speed * 60 / (2 * M_PI), 32768, 0.1);
}

TEST_F(BikeStateTest, PosedBikeRoundTripsThroughTheJointReadings) {
  pose(bike);
  uint8_t a[BIKE_STATE_BYTES], b[BIKE_STATE_BYTES];
  bikestate_encode(bike, a);
  const BikeModel& m = bike->model;
  // Each joint byte reads the angle or travel it was posed with: a wrong
  // sign lands at the far side of the range.
  struct Byte {
    const char* what;
    int at;
    double value, lo, hi;
  } bytes[] = {
      {"steering", 17, STEER, -M_PI / 4, M_PI / 4},
      {"swingarm", 18, ARM, -m.rear_travel, 0},
      {"fork", 19, FORK, -m.fork_travel, 0},
      {"front axle", 34, FRONT, -M_PI, M_PI},
      {"rear axle", 35, REAR, -M_PI, M_PI},
  };
  for (const Byte& c : bytes) {
    SCOPED_TRACE(c.what);
    // Maps the range onto 0 to 255 and rounds down. Steering of 0.3 gives (0.3 + 0.785) / 1.571 *
    // 255, so 176; with the sign wrong it would be 78, far outside the tolerance.
    double expected = std::floor((c.value - c.lo) / (c.hi - c.lo) * 255);
    // The lowest bit is masked off on both sides, so the results are even and a tolerance of 2
    // allows one step of difference.
    EXPECT_NEAR(a[c.at] & ~1, (int)expected & ~1, 2);
  }
  // The lowest bits of these two bytes are markers and not part of the travel: set in byte 18,
  // clear in byte 19.
  EXPECT_EQ(a[18] & 1, 1);
  EXPECT_EQ(a[19] & 1, 0);

  // The receiver is still in its unposed state, so agreement on every body has to come from the
  // frame's bytes.
  bikestate_apply(other, a, 5, 0);
  for (int i = 0; i < BODY_COUNT; i++) {
    SCOPED_TRACE(i);
    float p[3];
    const dReal* q = dBodyGetPosition(bike->bodies[i]);
    for (int k = 0; k < 3; k++) p[k] = (float)q[k];
    EXPECT_LT(distance(dBodyGetPosition(other->bodies[i]), p), 0.02);
  }
  bikestate_encode(other, b);
  // The field widths in frame order. Comparing whole fields matters: 0x00FF and 0x0100 are one
  // step apart, yet both of their bytes differ.
  const int widths[] = {3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 2};
  int at = 0;
  for (int w : widths) {
    SCOPED_TRACE(at);
    // Bytes 18 and 19 step by two: a value one below its marker bit's
    // neighbour loses that bit again on the second encoding.
    bool marked = at == 18 || at == 19;
    int mask = marked ? ~1 : ~0;
    EXPECT_LE(std::abs((int)(field(a, at, w) & mask) - (int)(field(b, at, w) & mask)), marked ? 2 : 1);
    at += w;
  }
  // The widths must add up to the whole frame, 39 bytes, so a change of layout that misses this
  // table fails here.
  EXPECT_EQ(at, BIKE_STATE_BYTES);
}

TEST_F(BikeStateTest, VelocitiesComeFromTwoFramesStepsApart) {
  g_tick = 10;
  uint8_t f[BIKE_STATE_BYTES];
  bikestate_encode(bike, f);
  // The first frame only gives the receiver a position to measure from; the velocities checked
  // below come from the second.
  bikestate_apply(other, f, 5, 1);
  const int k = 4;
  const dReal d[3] = {1.5, 0.25, -2.0};
  // All seven bodies move by the same amount, so the joint readings stay put and every body must
  // show the same velocity.
  move_bodies(bike, {0, 1, 2, 3, 4, 5, 6}, d);
  bikestate_encode(bike, f);
  bikestate_apply(other, f, 5, k);
  for (int i = 0; i < BODY_COUNT; i++) {
    const dReal* v = dBodyGetLinearVel(other->bodies[i]);
    // The distance is divided by the time of k steps, not of one. With steps of 1/128 s, 1.5 ft
    // over 4 steps is 48 ft/s.
    for (int a = 0; a < 3; a++) EXPECT_NEAR(v[a], d[a] / (k * TICK_SECONDS), 0.05) << i;
  }
}

// Needs no bike or physics world, only two quaternions one step apart.
TEST(BikeStateAngular, KnownTurnsGiveTheirRate) {
  struct Turn {
    const char* what;
    double axis[3];
    double angle;
  } turns[] = {
      {"x", {1, 0, 0}, 0.01}, {"y", {0, 1, 0}, -0.02},  {"z", {0, 0, 1}, 0.015},
      {"skew", {1, 2, -1}, 0.03}, {"none", {0, 1, 0}, 0},
  };
  // Starting from a skewed orientation tells world axes from body axes; from the identity the two
  // would agree and a mix-up would pass.
  dQuaternion start;
  dQFromAxisAndAngle(start, 0.3, -0.5, 0.8, 0.9);
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.what);
    dQuaternion turn, end;
    dQFromAxisAndAngle(turn, t.axis[0], t.axis[1], t.axis[2], t.angle);
    // The turn goes on the left, so it is about world axes, and the expected rate is along the
    // same axis. The skew axis has length 2.449, so its x part is 0.03 / 2.449, or 0.01225 rad per
    // step.
    dQMultiply0(end, turn, start);
    dReal w[3];
    bikestate_angular_velocity(w, start, end);
    double l = std::sqrt(t.axis[0] * t.axis[0] + t.axis[1] * t.axis[1] + t.axis[2] * t.axis[2]);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(w[k], t.axis[k] / l * t.angle / TICK_SECONDS, 1e-3);
  }
}

TEST_F(BikeStateTest, VersionFourFramePutsTheRiderOnTheSlideAxis) {
  uint8_t v5[BIKE_STATE_BYTES], v4[BIKE_STATE_V4_BYTES];
  bikestate_encode(bike, v5);
  // The older frame shares its first 20 bytes with the newer one. After them come a single byte
  // for the rider's slide, the two axle bytes, the status and the engine speed, 26 in all.
  memcpy(v4, v5, 20);
  v4[20] = 191;
  v4[21] = v5[34];
  v4[22] = v5[35];
  v4[23] = 0x32;
  v4[24] = v4[25] = 0;
  bikestate_apply(other, v4, 4, 0);
  const BikeModel& m = other->model;
  // The slide byte runs linearly from the axis's minimum to its maximum: 191 / 255 is about 0.75
  // of the way.
  double t = m.rider_slide_min + (m.rider_slide_max - m.rider_slide_min) * 191 / 255.0;
  double al = std::hypot(m.rider_slide_axis[0], m.rider_slide_axis[1], m.rider_slide_axis[2]);
  float rest[3];
  // The axis is divided by its length, so t is a true distance from the rider's rest position
  // whatever the length of the stored vector.
  for (int k = 0; k < 3; k++) rest[k] = m.rider_pos[k] + (float)(t * m.rider_slide_axis[k] / al);
  dVector3 expected;
  frame_point(other, rest, expected);
  float e[3] = {(float)expected[0], (float)expected[1], (float)expected[2]};
  EXPECT_LT(distance(dBodyGetPosition(other->bodies[BODY_RIDER]), e), 1e-4);
  const dReal* rr = dBodyGetRotation(other->bodies[BODY_RIDER]);
  const dReal* fr = dBodyGetRotation(other->bodies[BODY_FRAME]);
  // One slide byte carries no orientation, so the rider must take on the frame's rotation exactly.
  for (int k = 0; k < 12; k++) EXPECT_NEAR(rr[k], fr[k], 1e-6);
  EXPECT_EQ(other->gear, 2);
}

TEST_F(BikeStateTest, CrashEntryDetachesAndExitAttachesWhereTheRiderLies) {
  uint8_t f[BIKE_STATE_BYTES];
  bikestate_encode(bike, f);
  // Overwrites only the status byte, so the rest of the frame still describes an ordinary riding
  // pose.
  f[36] = 0xF7;
  RiderBody rider;
  // The feet are worked out before the frame is applied, since they must start the crash where the
  // attached rider had them.
  rider_body_read(other->bodies[BODY_RIDER], &rider);
  float left[3], right[3];
  rider_foot_positions(other, &rider, left, nullptr, right, nullptr);
  bikestate_apply(other, f, 5, 0);
  // A joint with no body at index 0 no longer holds the rider; the check after the second frame
  // expects him there again.
  EXPECT_EQ(dJointGetBody(other->joints[JOINT_RIDER], 0), nullptr);
  EXPECT_EQ(other->crash_timer, 128);
  EXPECT_NEAR(std::hypot(other->left_foot[0] - left[0], other->left_foot[1] - left[1],
                         other->left_foot[2] - left[2]), 0, 0.01);
  EXPECT_NEAR(std::hypot(other->right_foot[0] - right[0], other->right_foot[1] - right[1],
                         other->right_foot[2] - right[2]), 0, 0.01);

  // The rider lies 3 ft to the side; the first riding frame keeps him there.
  const dReal aside[3] = {3, -0.5, 1};
  move_bodies(bike, {BODY_RIDER}, aside);
  // The sender itself never crashed, so encoding it again writes a riding status, which ends the
  // receiver's crash.
  bikestate_encode(bike, f);
  bikestate_apply(other, f, 5, 0);
  EXPECT_EQ(other->crash_timer, 0);
  EXPECT_EQ(dJointGetBody(other->joints[JOINT_RIDER], 0), other->bodies[BODY_RIDER]);
  float lies[3];
  const dReal* p = dBodyGetPosition(bike->bodies[BODY_RIDER]);
  for (int k = 0; k < 3; k++) lies[k] = (float)p[k];
  EXPECT_LT(distance(dBodyGetPosition(other->bodies[BODY_RIDER]), lies), 0.01);
}

TEST_F(BikeStateTest, HeightBytesKeepTheLoadedRange) {
  uint8_t before[BIKE_STATE_BYTES], after[BIKE_STATE_BYTES];
  bikestate_encode(bike, before);
  terrain_deform(g_terrain, 0, 0, 1200, -30);
  // Without a lower minimum the comparison below would prove nothing.
  ASSERT_LT(g_terrain->min_height, -8);
  bikestate_encode(bike, after);
  // The bike has not moved, so its height must pack to the same bytes. If the live minimum set the
  // scale, a height of 4 would go from 0.25 of the range -8 to 40 to 0.4 of -20 to 40.
  EXPECT_EQ(field(before, 3, 3), field(after, 3, 3));
  EXPECT_EQ(after[19] & 1, 0);
}

TEST_F(BikeStateTest, ExtrapolationMovesAheadAndLiftsOverRisingGround) {
  for (int i = 0; i < BODY_COUNT; i++) {
    const dReal* p = dBodyGetPosition(bike->bodies[i]);
    for (int k = 0; k < 3; k++) bike->prev_pos[i][k] = (float)p[k];
  }
  // Only the frame is given a velocity, yet every body must move by it, so the bike travels as one
  // piece.
  dBodySetLinearVel(bike->bodies[BODY_FRAME], 0, 0, -30);
  bike_extrapolate(bike, 8);
  for (int i = 0; i < BODY_COUNT; i++) {
    const dReal* p = dBodyGetPosition(bike->bodies[i]);
    // 30 ft/s over 8 steps of 1/128 s is 1.875 ft, measured from prev_pos.
    EXPECT_NEAR(p[2] - bike->prev_pos[i][2], -1.875, 1e-4);
    EXPECT_NEAR(p[1] - bike->prev_pos[i][1], 0, 1e-4);
  }
  // Ground rising 0.2 ft per foot toward -z: the rear tyre's lowest point
  // must follow it.
  ground.heights[0] = ground.heights[1] = GROUND + 200;
  ground.heights[2] = ground.heights[3] = GROUND;
  bike_extrapolate(bike, 8);
  const float* rear = bike->prev_pos[BODY_REAR_WHEEL];
  const dReal* p = dBodyGetPosition(bike->bodies[BODY_REAR_WHEEL]);
  float radius = bike->model.rear_wheel_spec.major_radius;
  // From here on ground is this height and hides the fixture's member of the same name.
  float ground = terrain_height(g_terrain, (float)p[0], (float)p[2]);
  EXPECT_GT(p[1] - rear[1], 0.3);
  EXPECT_NEAR(p[1] - radius, ground, 0.01);
}

TEST_F(BikeStateTest, VelocitiesAndPoseRoundTrip) {
  for (int i = 0; i < BODY_COUNT; i++) {
    // Each body gets its own values, so mixed-up bodies show. Whole numbers and halves are exact
    // in floating point, which allows the exact comparisons below.
    dBodySetLinearVel(bike->bodies[i], i, -i, 2 * i);
    dBodySetAngularVel(bike->bodies[i], 0.5 * i, 1, -i);
  }
  bike_save_velocities(bike);
  for (int i = 0; i < BODY_COUNT; i++) {
    dBodySetLinearVel(bike->bodies[i], 0, 0, 0);
    dBodySetAngularVel(bike->bodies[i], 0, 0, 0);
  }
  bike_restore_velocities(bike);
  for (int i = 0; i < BODY_COUNT; i++) {
    EXPECT_EQ(dBodyGetLinearVel(bike->bodies[i])[2], 2 * i);
    EXPECT_EQ(dBodyGetAngularVel(bike->bodies[i])[0], 0.5 * i);
  }
  pose(bike);
  float a[BIKE_POSE_FLOATS], b[BIKE_POSE_FLOATS];
  bike_pose_snapshot(bike, a);
  // Unlike the state frame, the snapshot holds floats and not packed bytes, hence the far tighter
  // tolerance.
  bike_pose_apply(other, a);
  bike_pose_snapshot(other, b);
  for (int k = 0; k < BIKE_POSE_FLOATS; k++) EXPECT_NEAR(a[k], b[k], 1e-5) << k;
}

TEST_F(BikeStateTest, SameTickAgainKeepsVelocities) {
  g_tick = 3;
  dBodySetLinearVel(other->bodies[BODY_FRAME], 4, 5, 6);
  uint8_t f[BIKE_STATE_BYTES];
  bikestate_encode(bike, f);
  // Zero steps leave no time to divide a distance by, so the velocity set above must come through
  // unchanged.
  bikestate_apply(other, f, 5, 0);
  EXPECT_EQ(dBodyGetLinearVel(other->bodies[BODY_FRAME])[1], 5);
}

}  // namespace
