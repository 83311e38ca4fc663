// When a crash starts, how it runs and how the rider comes back.
#include "bike/crash.h"

#include <cmath>

#include "bike/bike_step.h"
#include "bike/body_vec.h"
#include "bike/rider.h"
#include "step_fixture.h"

namespace {

// There are two ways into a crash: the rider's speed against the frame, with the limit between 30
// and 32, and the change of the rider's own velocity over four ticks, where 43 is enough and 1 is
// not. The thrown rows give the history the same velocity, so that only the first can act. Neither
// counts while a crash is running or the contact timer is not zero.
TEST_F(StepTest, CrashStartsOnlyWhenThrownOrJolted) {
  const struct {
    const char* name;
    float rider[3];    // rider velocity; every other body moves at 0
    float history[3];  // the rider's velocity four ticks ago
    int crash_timer;
    float contact_timer;
    int crashed;
  } cases[] = {
      {"30 ft/s off the frame stays on", {30, 0, 0}, {30, 0, 0}, 0, 0, 0},
      {"32 ft/s off the frame is thrown", {32, 0, 0}, {32, 0, 0}, 0, 0, 1},
      {"a hard landing", {0, 0, 0}, {0, -43, 0}, 0, 0, 1},
      {"free fall", {0, -20, 0}, {0, -19, 0}, 0, 0, 0},
      {"already crashed", {32, 0, 0}, {0, -43, 0}, 100, 0, 0},
      {"just hit by a bike", {32, 0, 0}, {0, -43, 0}, 0, -1, 0},
  };
  for (const auto& c : cases) {
    bike_reset_pose(bike);
    bike->crash_timer = c.crash_timer;
    bike->contact_timer = c.contact_timer;
    dBodyID rider = bike->bodies[BODY_RIDER];
    // Free fall moves the frame with the rider; only the differences count.
    float frame_vy = c.rider[1];
    for (dBodyID body : bike->bodies) dBodySetLinearVel(body, 0, frame_vy, 0);
    dBodySetLinearVel(rider, c.rider[0], c.rider[1], c.rider[2]);
    // The history is a ring of four indexed by tick, so the slot for the current tick still holds
    // the velocity from four ticks ago.
    for (int k = 0; k < 3; k++) bike->rider_vel_history[g_tick & 3][k] = c.history[k];
    bike_detect_crash(bike);
    // When no crash starts the timer must keep its value; the rider who has already crashed stays
    // at 100 and does not start over.
    EXPECT_EQ(bike->crash_timer, c.crashed ? CRASH_STEPS : c.crash_timer) << c.name;
    if (c.crashed) {
      // A crash takes the rider off the bike by detaching the joint, which then has no bodies.
      EXPECT_EQ(dJointGetBody(bike->joints[JOINT_RIDER], 0), nullptr) << c.name;
    }
  }
}

// The rider moved away from the bike and given a speed.
void displace_rider(Bike* bike, float up, float speed) {
  dBodyID rider = bike->bodies[BODY_RIDER];
  const dReal* p = dBodyGetPosition(rider);
  dBodySetPosition(rider, p[0], p[1] + up, p[2]);
  dBodySetLinearVel(rider, speed, 0, 0);
}

TEST_F(StepTest, CrashCourseHoldsPullsAndGuides) {
  dBodyID rider = bike->bodies[BODY_RIDER], frame = bike->bodies[BODY_FRAME];
  bike_crash_start(bike);
  displace_rider(bike, 12, 3);
  bike_crash_course(bike);
  EXPECT_EQ(bike->crash_timer, CRASH_STEPS) << "held while tumbling";
  EXPECT_EQ(joints(rider, dJointTypeContact, bike->bodies[BODY_STEERING]).size(), 3u)
      << "arms and hip";
  EXPECT_EQ(joints(rider, dJointTypeContact, frame).size(), 0u) << "no pull yet";
  // Emptied so that the counts after the next call are that call's own joints.
  dJointGroupEmpty(g_contact_group);

  // The rider is still 12 above the bike and only slower, so it is the speed that lets the timer
  // start counting.
  dBodySetLinearVel(rider, 1, 0, 0);
  bike_crash_course(bike);
  EXPECT_EQ(bike->crash_timer, CRASH_STEPS - 1);
  EXPECT_EQ(joints(rider, dJointTypeContact, frame).size(), 3u) << "pull after the first slow tick";
  dJointGroupEmpty(g_contact_group);
}

// The timer counts down before it is compared, so 321 becomes 320 and guides nothing, while 320
// becomes 319 and does. A lean of 0.3 moves the right foot, -0.3 the left.
TEST_F(StepTest, FeetGuidedFrom319OnTheLeanedSide) {
  const struct {
    int timer;
    float lean;
    bool left, right;
  } cases[] = {{321, 0.3f, false, false}, {320, 0.3f, false, true}, {320, -0.3f, true, false}};
  for (const auto& c : cases) {
    bike_reset_pose(bike);
    bike_rotate(bike, 0, 0, 1, c.lean);
    bike_translate(bike, 64, 2, 64);
    bike_crash_start(bike);
    bike->crash_timer = c.timer;
    // 7 is a mark: a foot whose velocity still holds it was not guided.
    for (float* v : {bike->left_foot_vel, bike->right_foot_vel}) v[0] = v[1] = v[2] = 7;
    // Moving the feet down by 2 gives the guide a distance to cover.
    bike->left_foot[1] -= 2;
    bike->right_foot[1] -= 2;
    bike_crash_course(bike);
    EXPECT_EQ(bike->crash_timer, c.timer - 1);
    EXPECT_EQ(bike->left_foot_vel[0] != 7, c.left) << c.timer << " " << c.lean;
    EXPECT_EQ(bike->right_foot_vel[0] != 7, c.right) << c.timer << " " << c.lean;
    float* v = c.left ? bike->left_foot_vel : bike->right_foot_vel;
    if (c.left || c.right) {
      // The guided foot moves at a speed of 4, whatever the direction.
      EXPECT_NEAR(length(vec3_load(v)), 4, 1e-4);
    }
    dJointGroupEmpty(g_contact_group);
  }
}

TEST_F(StepTest, ReseatedRiderSitsWithTheFramesTurnAndNoOldFeedback) {
  // The turn matters: a rider reseated without the frame's rotation would fail the comparison
  // below.
  bike_rotate(bike, 0, 1, 0, 1);
  bike_translate(bike, 64, 3, 64);
  bike_crash_start(bike);
  // With one step left, a single call ends the crash and puts the rider back.
  bike->crash_timer = 1;
  displace_rider(bike, 3, 0);
  // Values left from before the crash, which reseating has to clear.
  bike->joint_feedback[JOINT_RIDER].f1[1] = 900;
  bike->joint_feedback[JOINT_RIDER].t2[0] = 90;
  bike_crash_course(bike);
  EXPECT_EQ(bike->crash_timer, 0);
  dBodyID rider = bike->bodies[BODY_RIDER], frame = bike->bodies[BODY_FRAME];
  EXPECT_EQ(dJointGetBody(bike->joints[JOINT_RIDER], 0), rider);
  EXPECT_EQ(dJointGetBody(bike->joints[JOINT_RIDER], 1), frame);
  // The seat's offset from the frame is kept in the frame's own axes, so it is carried into the
  // world through the turned and moved frame.
  Vec3 seat = body_point(frame, vec3_load(bike->model.rider_pos) - vec3_load(bike->model.frame_pos));
  EXPECT_LT(length(body_position(rider) - seat), 1e-4f);
  // ODE stores a rotation as three rows of four numbers, hence 12.
  for (int k = 0; k < 12; k++) EXPECT_NEAR(dBodyGetRotation(rider)[k], dBodyGetRotation(frame)[k], 1e-9);
  const dJointFeedback& fb = bike->joint_feedback[JOINT_RIDER];
  // The two planted values lie on different axes, 900 on y and 90 on x, so they cannot cancel in
  // these sums.
  for (int k = 0; k < 3; k++) EXPECT_EQ(fb.f1[k] + fb.f2[k] + fb.t1[k] + fb.t2[k], 0);
}

}  // namespace
