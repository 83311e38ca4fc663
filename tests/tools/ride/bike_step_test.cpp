// The bike step's parts, each on a bike set in a known state; what the
// step made is read back from the bodies and joints.
#include "bike/bike_step.h"

#include <cmath>

#include "bike/body_vec.h"
#include "bike/rider.h"
#include "step_fixture.h"

namespace {

constexpr float PI = (float)M_PI;

// The timer moves by one a tick toward zero from either side and stops there: -0.5 becomes 0 and
// does not cross over to 0.5.
TEST_F(StepTest, ContactTimerDecaysTowardZero) {
  const struct {
    float before, after;
  } cases[] = {{300, 299}, {-0.5f, 0}, {-700, -699}, {1, 0}};
  for (const auto& c : cases) {
    bike->contact_timer = c.before;
    bike_step(bike, 1);
    EXPECT_FLOAT_EQ(bike->contact_timer, c.after) << c.before;
  }
}

TEST_F(StepTest, NetworkRiderGetsOnlyItsAccumulatorsCleared) {
  bike->contact_timer = 300;
  // Every body gets a force and a torque that are not zero, so the zeros read below show that the
  // step cleared them.
  for (dBodyID body : bike->bodies) dBodyAddForce(body, 1, 2, 3), dBodyAddTorque(body, 4, 5, 6);
  int joints_before = dBodyGetNumJoints(bike->bodies[BODY_RIDER]);
  bike_step(bike, 0);
  for (dBodyID body : bike->bodies) {
    const dReal* f = dBodyGetForce(body);
    const dReal* t = dBodyGetTorque(body);
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(f[k], 0);
      EXPECT_EQ(t[k], 0);
    }
  }
  // With 0 as its second argument the step leaves the timer alone, where a 1 would have made it
  // 299, and adds no joint to the rider.
  EXPECT_EQ(bike->contact_timer, 300);
  EXPECT_EQ(dBodyGetNumJoints(bike->bodies[BODY_RIDER]), joints_before);
  EXPECT_EQ(bike->rider_vel_history[g_tick & 3][0], 0);
}

// At tick 256 a standing bike is not spoiled yet; at 384 it is, unless it moves at 6. The step is
// called with 0 here, so this check does not depend on that argument being 1.
TEST_F(StepTest, SlowStartSpoilsAfterTwoSeconds) {
  const struct {
    int tick;
    float speed;
    int spoiled;
  } cases[] = {{3 * 128, 0, 1}, {3 * 128, 6, 0}, {2 * 128, 0, 0}};
  for (const auto& c : cases) {
    bike->attempt_spoiled = 0;
    g_tick = c.tick;
    set_all_velocities(0, 0, -c.speed);
    bike_step(bike, 0);
    EXPECT_EQ(bike->attempt_spoiled, c.spoiled) << c.tick << " " << c.speed;
  }
}

// Compression is negative x. With a preload of 1 the spring is pressed by 1 - x, so at half of a
// travel of 1 it pushes with 1.5 times its rate.
TEST_F(StepTest, ForkForceFadesInAndAirGrowsTowardTheGap) {
  // Copied now because the test later sets the bike's own spring to 0 to leave the air alone.
  float travel = bike->model.fork_travel, spring = bike->fork_spring;
  // Fully extended: no force whatever the preload.
  bike->fork_preload = 1;
  EXPECT_EQ(bike_fork_force(bike, 0, 0), 0);
  // With the air gap wide open the spring alone: faded to half at 1/64 of
  // the travel, whole from 1/32 on.
  bike->fork_oil_level = 1e7f;
  const struct {
    float x, share;
  } cases[] = {{-travel / 64, 0.5f}, {-travel / 32, 1}, {-travel / 2, 1}};
  for (const auto& c : cases)
    EXPECT_NEAR(bike_fork_force(bike, c.x, 0), c.share * (1 - c.x) * spring, 1e-2f * spring) << c.x;
  // Air alone: nearly nothing at little compression, without bound near
  // the gap.
  bike->fork_spring = 0;
  bike->fork_oil_level = 0.25f;
  EXPECT_LT(bike_fork_force(bike, -travel / 32, 0), 5);
  bike->fork_oil_level = 1e-4f;
  EXPECT_GT(bike_fork_force(bike, -travel, 0), 1e5f);
}

// Both legs compressed halfway, with round values for the springs and the
// damping: rebound damping slows an extending leg, compression damping a
// compressing one, and a fast rebound holds (target 0) instead of pulling.
TEST_F(StepTest, SuspensionMotorsPushOutOrHold) {
  // Each leg's force is its spring force less the damping times the rate. The fork's spring gives
  // 50: extending at 0.5 takes off 32 * 0.5 and leaves 34, compressing at 0.5 adds 60 * 0.5 and
  // gives 80. At 2 the damping is 64, more than the spring, so the motor holds with the 14 left
  // over. The shock goes the same way from 40: 25, 85 and 20.
  dJointID fork = bike->joints[JOINT_FORK], shock = bike->joints[JOINT_SWINGARM];
  float rt = bike->model.rear_travel;
  EXPECT_EQ(bike_shock_torque(bike, 0, 0), 0);  // fully extended carries nothing
  bike_reset_pose(bike);
  compress_swingarm(bike, -rt / 2);
  // The fork compressed by moving the frame, steering, rider and rear end down.
  float travel = bike->model.fork_travel;
  // The expected forces are worked out for a travel of 1, where half compressed means x = -0.5.
  ASSERT_EQ(travel, 1);
  // The axis points up the leg, from the fork's lower end to the steering head, and is made one
  // unit long so that distances and rates along it can be used as they are.
  Vec3 axis = body_vector_to_world(bike->bodies[BODY_FRAME],
                                   vec3_load(bike->model.steering_pos) -
                                       vec3_load(bike->model.fork_lower_pos));
  axis = axis * (1 / length(axis));
  // These bodies move as one, so the swingarm keeps the angle it was just given. The front wheel
  // stays where it is, and that is what shortens the fork.
  const int SPRUNG[] = {BODY_FRAME, BODY_STEERING, BODY_RIDER, BODY_SWINGARM, BODY_REAR_WHEEL};
  for (int b : SPRUNG) {
    const dReal* p = dBodyGetPosition(bike->bodies[b]);
    Vec3 d = axis * (-travel / 2);
    dBodySetPosition(bike->bodies[b], p[0] + d.x, p[1] + d.y, p[2] + d.z);
  }
  // Both joints read negative when compressed. If the setup missed either value, the table below
  // would not apply.
  ASSERT_NEAR(dJointGetSliderPosition(fork), -0.5, 1e-4);
  ASSERT_NEAR(dJointGetHingeAngle(shock), -rt / 2, 1e-5);
  // Fork: spring 100 from x = -0.5, no preload, the air gap wide open.
  bike->fork_spring = 100;
  bike->fork_preload = 0;
  bike->fork_oil_level = 1e7f;
  bike->fork_rebound = 32;
  bike->fork_compression = 60;
  // Shock: leverage 0.5 to 1.05 over its travel gives leverage 1 and stroke
  // 0.375 at u = 1/2; with preload 0.025 the spring pushes 40.
  bike->model.shock_leverage[0] = 0.5f;
  bike->model.shock_leverage[1] = 0.5f + rt;
  bike->shock_spring = 100;
  bike->shock_preload = 0.025f;
  bike->shock_rebound = 30;
  bike->shock_compression = 90;
  const struct {
    float rate;  // positive extending: along the fork's axis, or about the pivot
    float fork_vel, fork_force, shock_vel, shock_torque;
  } cases[] = {
      {0, 100, 50, 100, 40},
      {0.5f, 100, 34, 100, 25},
      {-0.5f, 100, 80, 100, 85},
      {2, 0, 14, 0, 20},
  };
  dBodyID swingarm = bike->bodies[BODY_SWINGARM];
  // ODE measures a hinge from its first body relative to its second, so the sign depends on the
  // order in which the two were attached. This factor makes a positive rate extend the shock in
  // either order.
  float turn = dJointGetBody(shock, 0) == swingarm ? 1.0f : -1.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    for (int b : SPRUNG) {
      dBodySetLinearVel(bike->bodies[b], axis.x * c.rate, axis.y * c.rate, axis.z * c.rate);
      dBodySetAngularVel(bike->bodies[b], 0, 0, 0);
    }
    dVector3 hinge;
    dJointGetHingeAxis(shock, hinge);
    // ODE takes a hinge's rate from the angular velocities alone, so the linear velocities set
    // above need not follow the turn about the pivot.
    for (int b : {BODY_SWINGARM, BODY_REAR_WHEEL})
      dBodySetAngularVel(bike->bodies[b], turn * c.rate * hinge[0], turn * c.rate * hinge[1],
                         turn * c.rate * hinge[2]);
    ASSERT_NEAR(dJointGetSliderPositionRate(fork), c.rate, 1e-5);
    ASSERT_NEAR(dJointGetHingeAngleRate(shock), c.rate, 1e-5);
    bike_suspension_step(bike);
    // An ODE motor uses at most FMax to reach Vel. A target of 100 is far above the leg's rate, so
    // the motor pushes with all of FMax and the limit acts as the leg's force.
    EXPECT_EQ(dJointGetSliderParam(fork, dParamVel), c.fork_vel);
    EXPECT_NEAR(dJointGetSliderParam(fork, dParamFMax), c.fork_force, 0.02);
    EXPECT_EQ(dJointGetHingeParam(shock, dParamVel), c.shock_vel);
    EXPECT_NEAR(dJointGetHingeParam(shock, dParamFMax), c.shock_torque, 0.02);
  }
}

// An error below 1/32 gives no command. For a target of 0.1 the rest is 8 * (0.1 - 0.03125) =
// 0.55, less 1/2400 and halved, about 0.275. A target of 1 would go far beyond the limit and is
// held at 2/3.
TEST_F(StepTest, SteerServoDeadBandsAndLimits) {
  const struct {
    float target, command;
  } cases[] = {{0.01f, 0},
               {0.1f, (8 * (0.1f - 1.0f / 32) - 1.0f / 2400) / 2},
               {-0.1f, -(8 * (0.1f - 1.0f / 32) - 1.0f / 2400) / 2},
               {1, 2.0f / 3},
               {-1, -2.0f / 3}};
  for (const auto& c : cases) EXPECT_NEAR(bike_steer_servo(bike, c.target), c.command, 1e-6) << c.target;
}

// Up to the full-lock speed of 10 the bars turn by PI/4, and from 50 on only by the restricted
// angle. A speed of 20 must fall strictly between the two.
TEST_F(StepTest, LockLimitBetweenTheLockSpeeds) {
  bike_set_full_lock_speed(bike, 10);
  bike_set_restricted_lock_speed(bike, 50);
  float restricted = bike->restricted_lock_angle;
  const struct {
    float speed, lock;
  } cases[] = {{0, PI / 4}, {10, PI / 4}, {50, restricted}, {80, restricted}};
  for (const auto& c : cases) EXPECT_NEAR(bike_lock_angle(bike, c.speed), c.lock, 1e-6) << c.speed;
  float mid = bike_lock_angle(bike, 20);
  EXPECT_GT(mid, restricted);
  EXPECT_LT(mid, PI / 4);
  // A restricted speed below the full-lock speed restricts from one above.
  bike_set_restricted_lock_speed(bike, 5);
  // The full-lock speed is still 10, so one above it is 11.
  EXPECT_NEAR(bike_lock_angle(bike, 11), restricted, 1e-6);
}

// With a limit of 0.2, b is 1.125 * 0.2 + 0.015 = 0.24. Up to the limit both bounds stay as they
// were. From b on the bound on one side has crossed zero to a quarter of the other: 100 to 400 for
// positive slip, -400 to -100 for negative slip.
TEST_F(StepTest, SlipLimitTurnsTheBoundAround) {
  float lim = 0.2f, b = 1.125f * lim + 0.015f;
  const struct {
    float slip, fmin, fmax;
  } cases[] = {{0.1f, -400, 400},   {0.2f, -400, 400}, {b, 100, 400},
               {0.5f, 100, 400},    {-b, -400, -100},     {-0.1f, -400, 400}};
  for (const auto& c : cases) {
    // The call changes the bounds in place, so each case starts from new ones.
    float fmin = -400, fmax = 400;
    bike_slip_bounds(c.slip, lim, &fmin, &fmax);
    EXPECT_NEAR(fmin, c.fmin, 0.5f) << c.slip;
    EXPECT_NEAR(fmax, c.fmax, 0.5f) << c.slip;
  }
}

// The front wheel rolling forward on the ground at 2 rad/s.
void roll_front(Bike* bike) {
  bike->front_wheel.contact.depth = 0.05f;
  Vec3 x = body_axis(bike->bodies[BODY_FRAME], 0);
  // Turning about -x carries the top of the wheel toward -z, the way the bike faces. The axis
  // comes from the frame, so this also holds for a leaning bike.
  dBodySetAngularVel(bike->bodies[BODY_FRONT_WHEEL], -2 * x.x, -2 * x.y, -2 * x.z);
}

TEST_F(StepTest, LandingDampingSetInTheAirAndRelaxesRolling) {
  bike->front_wheel.contact.depth = 0;
  // The step in the air comes first because it sets the damping to its full factor, and the
  // rolling steps count down from there.
  bike_steering_step(bike);
  EXPECT_EQ(bike->landing_damping, bike->landing_damping_factor);
  roll_front(bike);
  bike_steering_step(bike);
  float step = (bike->landing_damping_factor - 1) * TICK_SECONDS / bike->landing_damping_falloff;
  EXPECT_FLOAT_EQ(bike->landing_damping, bike->landing_damping_factor - step);
  // However many steps follow, the damping stops at exactly 1.
  for (int i = 0; i < 64; i++) bike_steering_step(bike);
  EXPECT_EQ(bike->landing_damping, 1);
  // Put above 1 so that the change can be seen. A falloff of 0 drops the damping to 1 in a single
  // step, where the formula above would divide by zero.
  bike->landing_damping = 2;
  bike_set_landing_damping_falloff(bike, 0);
  bike_steering_step(bike);
  EXPECT_EQ(bike->landing_damping, 1);
}

// The torque about the steering axis that the step put on the front wheel.
float steer_torque(Bike* bike) {
  Vec3 axis = vec3_load(bike->model.steering_pos) - vec3_load(bike->model.fork_lower_pos);
  axis = body_vector_to_world(bike->bodies[BODY_FRAME], axis * (1 / length(axis)));
  // Only the part of the torque along the steering axis counts. It is read from what ODE has
  // gathered on the wheel, so callers clear that before the step.
  return dot(vec3_from(dBodyGetTorque(bike->bodies[BODY_FRONT_WHEEL])), axis);
}

// A lean of 0.5 makes r = 100. The timer then shapes the torque: 150 at 0, 143.75 at 100, nothing
// at 192 and -150 at 256, so above 192 it acts the other way.
TEST_F(StepTest, LevelingShapedByTheContactTimer) {
  bike_reset_pose(bike);
  bike_rotate(bike, 0, 0, 1, 0.5f);
  bike_translate(bike, 64, 1, 64);
  bike_set_leveling(bike, 200);
  float theta = bike_lean_angle(bike->bodies[BODY_FRAME]);
  ASSERT_NEAR(theta, 0.5f, 1e-3);
  float r = 200 * theta;
  const struct {
    float timer, torque;
  } cases[] = {{256, -1.5f * r}, {192, 0}, {100, 1.5f * 200 * 92 / 192.0f}, {0, 1.5f * r}};
  for (const auto& c : cases) {
    clear_accumulators();
    roll_front(bike);
    bike->landing_damping = 1;
    bike->contact_timer = c.timer;
    bike_steering_step(bike);
    EXPECT_NEAR(steer_torque(bike), c.torque, 0.05f) << c.timer;
  }
}

TEST_F(StepTest, RiderSpringsStiffenBeyondTheirRange) {
  bike->model.rider_mass = 75.0f / 16;  // rider scale 1
  float zs = bike->rider_zspring, ys = bike->rider_yspring, yd = bike->rider_ydamping;
  const struct {
    float dy, dz;
    float z_kp, z_kd, y_kp, y_kd;
  } cases[] = {
      {0, 0.1f, 0.1f * 100 + zs * 600, 0, ys * 400, yd * 100},
      {0, 0.75f, 2500, 2500, ys * 400, yd * 100},
      {0, -0.76f, 2500, 2500, ys * 400, yd * 100},
      // Sitting (sit/dab 0) the forward spring aims at half of dy behind.
      {0.51f, 0, 0.255f * 100 + zs * 600, 0, 2500, 2500},
      {-0.76f, 0, 0.38f * 100 + zs * 600, 0, 2500, 2500},
  };
  for (const auto& c : cases) {
    RiderSprings s = bike_rider_springs(bike, c.dy, c.dz);
    EXPECT_NEAR(s.z_kp, c.z_kp, 1e-3) << c.dy << " " << c.dz;
    EXPECT_EQ(s.z_kd, c.z_kd);
    EXPECT_NEAR(s.y_kp, c.y_kp, 1e-3);
    EXPECT_NEAR(s.y_kd, c.y_kd, 1e-3);
  }
  // Every constant scales with the rider's mass.
  RiderSprings heavy = bike_rider_springs(bike, 0, 0.1f);
  bike->model.rider_mass = 75.0f / 8;
  RiderSprings twice = bike_rider_springs(bike, 0, 0.1f);
  EXPECT_FLOAT_EQ(twice.z_kp, 2 * heavy.z_kp);
  EXPECT_FLOAT_EQ(twice.y_kd, 2 * heavy.y_kd);
}

TEST_F(StepTest, RiderSpringsAreTwoFrictionlessContacts) {
  bike_rider_springs_step(bike);
  auto springs =
      joints(bike->bodies[BODY_RIDER], dJointTypeContact, bike->bodies[BODY_FRAME]);
  EXPECT_EQ(springs.size(), 2u);
  // The rider has to be the first body, because the direction of an ODE contact is defined by the
  // order of its bodies.
  for (dJointID j : springs) EXPECT_EQ(dJointGetBody(j, 0), bike->bodies[BODY_RIDER]);
  // Without damping the spring is all ERP.
  dContact contact;
  // ODE's usual conversion is ERP = h * kp / (h * kp + kd) for a step of h, so a kd of 0 gives
  // exactly 1.
  ASSERT_EQ(bike_spring_contact(&contact, {0, 0, 0}, {0, 0, 1}, 0.1f, 300, 0), 1);
  EXPECT_EQ(contact.surface.soft_erp, 1);
  EXPECT_EQ(contact.surface.mode, dContactSoftERP | dContactSoftCFM);
  EXPECT_EQ(contact.surface.mu, 0);
}

// The velocity of the frame's angular motor about the vertical, or NaN
// when the step made none.
float vertical_motor_velocity(Bike* bike) {
  for (dJointID j : StepTest::joints(bike->bodies[BODY_FRAME], dJointTypeAMotor)) {
    dVector3 axis;
    dJointGetAMotorAxis(j, 0, axis);
    // The axis is compared exactly, so a motor about any tilted axis of the frame is passed over.
    if (axis[1] == 1) return (float)dJointGetAMotorParam(j, dParamVel);
  }
  // NaN fails EXPECT_NEAR even when 0 is expected, so a missing motor cannot pass for a masked
  // pulse.
  return NAN;
}

// All three ticks are 64 into their window of 128, where the pulse is close to its peak and s is
// nearly 1, so only the mask tells them apart. Tick 192 lies in the window from 128 to 255, the
// one that holds the start tick 200, and is masked; 320 lies in the next and is not.
TEST_F(StepTest, BackUpPulseMaskedBeforeTheFirstWindow) {
  g_start_tick = 200;  // first window after the drop: tick 256
  const struct {
    int tick;
    bool masked;
  } cases[] = {{64, false}, {192, true}, {320, false}};
  for (const auto& c : cases) {
    g_tick = c.tick;
    bike_set_back_up(bike, 1);
    bike_set_steer(bike, 1);
    bike_step(bike, 1);
    float s = (1 - std::cos((float)(c.tick & 127) * 2 * PI / 127)) / 2;
    EXPECT_NEAR(vertical_motor_velocity(bike), c.masked ? 0 : -s * PI / 2, 1e-4) << c.tick;
    // Otherwise the next case could read the motor made in this one.
    dJointGroupEmpty(g_contact_group);
  }
}

// Full steer asks for a lean of PI/4 to its side. The roll rate is 1.25 until the lean is within
// 1/16 of that, then shrinks with the distance: 0.03 away it is 1.25 * 0.03 * 16 = 0.6.
TEST_F(StepTest, ArcadeRollsTowardTheSteeredLean) {
  bike_set_arcade(bike, 1);
  bike_set_roll_damping(bike, 60);
  const struct {
    float steer, lean, rate;
  } cases[] = {{1, 0, -1.25f}, {-1, 0, 1.25f}, {1, -PI / 4 + 0.03f, -1.25f * 0.03f * 16}};
  for (const auto& c : cases) {
    bike_reset_pose(bike);
    bike_rotate(bike, 0, 0, 1, c.lean);
    bike_translate(bike, 64, 2, 64);
    bike->controls.steer = c.steer;
    bike_steering_step(bike);
    auto motors = joints(bike->bodies[BODY_FRAME], dJointTypeAMotor);
    ASSERT_EQ(motors.size(), 1u);
    EXPECT_NEAR(dJointGetAMotorParam(motors[0], dParamVel), c.rate, 2e-3) << c.steer << c.lean;
    dJointGroupEmpty(g_contact_group);
  }
}

TEST_F(StepTest, PushTowardVelocityIsHorizontalAndRamps) {
  dBodyID frame = bike->bodies[BODY_FRAME];
  const struct {
    float speed, force;
  } cases[] = {{0.15f, 0}, {0.75f, 400}, {3, 1000}};
  for (const auto& c : cases) {
    clear_accumulators();
    dBodySetLinearVel(frame, c.speed, -c.speed, 0);
    float l = std::sqrt(2.0f) * c.speed;
    bike_push_toward_velocity(frame, 1000, {0, 0, 0});
    const dReal* f = dBodyGetForce(frame);
    float expected = l < 0.25f ? 0 : 1000 * clampf((l - 0.25f) * 0.8f, 0, 1) / std::sqrt(2.0f);
    EXPECT_NEAR(f[0], -expected, 1e-2) << c.speed;
    // The frame is also falling, but the vertical share of the push is dropped.
    EXPECT_EQ(f[1], 0);
  }
}

// The frame gets the opposite of both sides of the feedback together: 10 and 5 give -15.
TEST_F(StepTest, ReactionBalanceWaitsForEveryJoint) {
  bike->joint_feedback[JOINT_FORK].f1[1] = 10;
  bike->joint_feedback[JOINT_FORK].f2[1] = 5;
  clear_accumulators();
  bike_apply_rider_reaction(bike);
  EXPECT_NEAR(dBodyGetForce(bike->bodies[BODY_FRAME])[1], -15, 1e-6);
  clear_accumulators();
  // Once the rider's joint is detached the frame gets nothing, although the fork's feedback still
  // holds its values.
  dJointAttach(bike->joints[JOINT_RIDER], nullptr, nullptr);
  bike_apply_rider_reaction(bike);
  EXPECT_EQ(dBodyGetForce(bike->bodies[BODY_FRAME])[1], 0);
}

}  // namespace
