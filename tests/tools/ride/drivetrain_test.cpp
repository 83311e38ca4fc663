// Engine torque, clutch and crank, shifting and brakes.
#include "bike/drivetrain.h"

#include <cmath>

#include "bike/body_vec.h"
#include "step_fixture.h"

namespace {

// Engine speed is held in rad/s, so the cases state rpm and convert with this: 6000 rpm becomes
// about 628.3 rad/s.
constexpr float RAD_S_PER_RPM = 1 / 9.549296585513721f;

// The curve tables hold one torque every 500 rpm: 6000 rpm reads entry 12, and 6250 lies halfway
// between entries 12 and 13. Beyond the last entry, 49 at 24500 rpm, the torque stays at that
// entry's value, as the 40000 rpm case shows. Throttle blends linearly between the closed and open
// curves, so 0.5 gives their mean.
TEST_F(StepTest, EngineTorqueFollowsTheCurves) {
  const BikeModel& m = bike->model;
  const struct {
    float rpm, throttle, torque;
  } cases[] = {
      {0, 0, m.torque_closed[0]},
      {0, 1, m.torque_open[0]},
      {24500, 1, m.torque_open[49]},
      {40000, 0, m.torque_closed[49]},
      {6000, 0.5f, (m.torque_closed[12] + m.torque_open[12]) / 2},
      {6250, 1, (m.torque_open[12] + m.torque_open[13]) / 2},
  };
  for (const auto& c : cases) {
    bike->engine_speed = c.rpm * RAD_S_PER_RPM;
    bike->controls.throttle = c.throttle;
    EXPECT_NEAR(bike_engine_torque(bike), c.torque, 1e-3) << c.rpm << " " << c.throttle;
  }
}

// The front wheel is clear of the ground and the rear one on it, the state in which the cut
// applies. Its limit lies between -0.03 and -0.04 rad/s about the frame's x axis: a frame already
// pitching forward faster than that gets its torque back. With the throttle closed nothing is cut,
// so the closed curve's torque remains.
TEST_F(StepTest, WheelieCutEndsWhenTheFramePitchesForward) {
  bike_set_stop_wheelies(bike, 3);
  bike->engine_speed = 8000 * RAD_S_PER_RPM;
  bike->front_wheel.contact.depth = 0;
  bike->rear_wheel.contact.depth = 0.05f;
  Vec3 x = body_axis(bike->bodies[BODY_FRAME], 0);
  const struct {
    float throttle, pitch_rate;
    bool cut;
  } cases[] = {{1, 0, true}, {1, -0.03f, true}, {1, -0.04f, false}, {0, 0, false}};
  for (const auto& c : cases) {
    bike->controls.throttle = c.throttle;
    dBodySetAngularVel(bike->bodies[BODY_FRAME], x.x * c.pitch_rate, x.y * c.pitch_rate,
                       x.z * c.pitch_rate);
    float torque = bike_engine_torque(bike);
    if (c.cut)
      EXPECT_EQ(torque, 0) << c.pitch_rate;
    else
      EXPECT_NE(torque, 0) << c.throttle << " " << c.pitch_rate;
  }
}

// The torque the drivetrain put on the rear wheel about its axle.
float wheel_torque(Bike* bike) {
  // ODE sums the torques added to a body until the world steps, so what the drivetrain added can
  // still be read here. The wheel's local x axis is its axle.
  dBodyID wheel = bike->bodies[BODY_REAR_WHEEL];
  return dot(vec3_from(dBodyGetTorque(wheel)), body_axis(wheel, 0));
}

// At 3000 rpm the automatic clutch works one way: a crank ahead of the wheel (0.5) passes no
// torque, while one behind it (-0.5) still does, which keeps engine braking. At 8000 rpm the same
// 0.5 does pass.
TEST_F(StepTest, ClutchAndAutomaticClutch) {
  const struct {
    const char* name;
    float clutch, rpm, crank;  // crank angle ahead of the wheel
    bool passes;
  } cases[] = {
      {"clutch pulled", 0, 8000, 0.5f, false},
      {"engaged", 1, 8000, 0.5f, true},
      {"automatic clutch open, pulling", 1, 3000, 0.5f, false},
      {"automatic clutch open, braking", 1, 3000, -0.5f, true},
  };
  for (const auto& c : cases) {
    bike_reset_pose(bike);
    // Torque left over from an earlier case would add to the next reading and break the cases that
    // expect exactly 0.
    clear_accumulators();
    bike->controls.clutch = c.clutch;
    bike->controls.throttle = 1;
    bike->engine_speed = c.rpm * RAD_S_PER_RPM;
    bike->crank_angle = c.crank;
    float before = bike->engine_speed;
    bike_drivetrain_step(bike);
    if (c.passes)
      EXPECT_NE(wheel_torque(bike), 0) << c.name;
    else
      EXPECT_EQ(wheel_torque(bike), 0) << c.name;
    if (c.clutch == 0) {
      EXPECT_GT(bike->engine_speed, before) << "revs freely";
      // The starting 0.5 drops out of the expected angle. What remains is the engine's turn in one
      // tick at its new speed, divided by the gear ratio to bring it to the wheel's side.
      EXPECT_NEAR(bike->crank_angle, c.crank * 0 + bike->engine_speed * TICK_SECONDS /
                                                       bike_gear_ratio(bike, bike->gear),
                  1e-5)
          << "windup back to 0 before the engine's turn";
    }
  }
}

TEST_F(StepTest, CrankAngleStaysInRangeAndNeverHangs) {
  bike->controls.clutch = 0;
  bike->engine_speed = 1e4f;
  for (int i = 0; i < 50; i++) {
    bike_drivetrain_step(bike);
    EXPECT_LE(std::fabs(bike->crank_angle), (float)M_PI + 1e-6f);
  }
  // Taking whole turns off an infinite angle never brings it into range, so a loop that did so
  // would not end. The check is that the step returns and leaves the angle non-finite.
  bike->crank_angle = INFINITY;
  bike->engine_speed = INFINITY;
  bike_drivetrain_step(bike);  // returns
  EXPECT_FALSE(std::isfinite(bike->crank_angle));
}

TEST_F(StepTest, AutomaticShiftOnlyWhenItMay) {
  const struct {
    const char* name;
    int tick;
    float swingarm;  // turn about the pivot
    float rear_depth, slide;
    int gear, shifted;
  } cases[] = {
      {"on a quarter-second tick", 64, -0.05f, 0.05f, 0, 0, 1},
      {"between them", 65, -0.05f, 0.05f, 0, 0, 0},
      {"on an eighth-second tick only", 48, -0.05f, 0.05f, 0, 0, 0},
      {"sliding", 64, -0.05f, 0.05f, 3, 0, 0},
      {"rear in the air", 64, -0.05f, 0, 3, 0, 1},
      {"suspension extended", 64, 0, 0.05f, 0, 0, 0},
      {"top of a five-speed box", 64, -0.05f, 0.05f, 0, 4, 4},
  };
  for (const auto& c : cases) {
    bike_reset_pose(bike);  // the pivot turn is about the rest pose
    bike_set_auto_shift(bike, 1);
    compress_swingarm(bike, c.swingarm);
    if (c.swingarm != 0) {
      // Compression is a negative hinge angle. Without this check a swingarm that failed to move
      // would make the cases test the extended state instead.
      ASSERT_LT(dJointGetHingeAngle(bike->joints[JOINT_SWINGARM]), -0.01);
    }
    g_tick = c.tick;
    bike_set_gear(bike, c.gear);
    bike->rear_wheel.contact.depth = c.rear_depth;
    bike->rear_wheel.contact.velocity[0] = c.slide;
    // Wheel speed for well above the shift-up rpm in this gear.
    float w = 1.2f * bike->model.shift_up_rpm * RAD_S_PER_RPM / bike_gear_ratio(bike, c.gear);
    Vec3 x = body_axis(bike->bodies[BODY_SWINGARM], 0);
    // Forward travel is along -z, so a wheel rolling forward turns negatively about its x axis.
    dBodySetAngularVel(bike->bodies[BODY_REAR_WHEEL], -w * x.x, -w * x.y, -w * x.z);
    bike_drivetrain_step(bike);
    // Here shifted counts the gears gained, except in the top-gear row, where it is not read and
    // gear 4 must simply stay 4.
    int expected = c.gear == 4 ? 4 : c.gear + c.shifted;
    EXPECT_EQ(bike->gear, expected) << c.name;
  }
  // The top-gear row holds only while index 5 has no ratio; with a sixth speed, gear 4 would no
  // longer be the top.
  ASSERT_FALSE(bike->model.gear_ratios[5] > 0) << "the default bike has five speeds";
}

// Each antilock flag frees only its own wheel's brake, and only while that wheel slides on the
// ground: a slide of 1 holds and 3 releases. The stoppie flag frees the front brake once the rear
// wheel has no contact.
TEST_F(StepTest, BrakesReleaseOnSlidesAndStoppies) {
  bike->front_brake_torque = 250;
  bike->rear_brake_torque = 200;
  const struct {
    const char* name;
    int flags;
    float front_depth, front_slide, rear_depth, rear_slide;
    float front, rear;
  } cases[] = {
      {"both hold", BIKE_FLAG_FRONT_ANTILOCK, 0.05f, 1, 0.05f, 3, 250, 200},
      {"front slides", BIKE_FLAG_FRONT_ANTILOCK, 0.05f, 3, 0.05f, 0, 0, 200},
      {"front slides in the air", BIKE_FLAG_FRONT_ANTILOCK, 0, 3, 0.05f, 0, 250, 200},
      {"rear slides", BIKE_FLAG_REAR_ANTILOCK, 0.05f, 0, 0.05f, 3, 250, 0},
      {"stoppie", BIKE_FLAG_STOP_STOPPIES, 0.05f, 0, 0, 0, 0, 200},
  };
  for (const auto& c : cases) {
    // The whole flag byte is replaced, so no flag carries over from the case before.
    bike->flags = (uint8_t)c.flags;
    bike->controls.front_brake = bike->controls.rear_brake = 1;
    bike->front_wheel.contact.depth = c.front_depth;
    bike->front_wheel.contact.velocity[2] = c.front_slide;
    bike->rear_wheel.contact.depth = c.rear_depth;
    bike->rear_wheel.contact.velocity[2] = c.rear_slide;
    bike_drivetrain_step(bike);
    // A brake is the axle hinge's motor with a target speed of 0 and the brake torque as its
    // largest force, so a released brake reads as 0 here.
    EXPECT_EQ(dJointGetHingeParam(bike->joints[JOINT_FRONT_AXLE], dParamFMax), c.front) << c.name;
    EXPECT_EQ(dJointGetHingeParam(bike->joints[JOINT_REAR_AXLE], dParamFMax), c.rear) << c.name;
    EXPECT_EQ(dJointGetHingeParam(bike->joints[JOINT_FRONT_AXLE], dParamVel), 0);
  }
}

}  // namespace
