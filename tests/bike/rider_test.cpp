// The rider's skeleton and feet: the limb solver, the pose at rest, the
// feet on pegs, dabbing, crashed and held within reach, the head, the lean.
#include "bike/rider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "bike/physics.h"
#include "support/flat_ground.h"
#include "world/terrain.h"

namespace {

float distance(const float* a, const float* b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

bool finite3(const float* v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

struct TwoBoneCase {
  const char* what;
  float target[3];
  float pole[3];
};

const float A = 0.9f, B = 1.15f;

TEST(RiderTwoBone, JointKeepsItsBonesWherever) {
  const float root[3] = {1, 2, 3};
  const TwoBoneCase cases[] = {
      {"reachable", {2.2f, 2.5f, 3.0f}, {1, 0, 3.3f}},  {"beyond reach", {4.5f, 2, 3}, {1, 0, 3}},
      {"nearer than a - b", {1.1f, 2, 3}, {1, 0, 3}},   {"at the root", {1, 2, 3}, {1, 0, 3}},
      {"pole on the line", {2.2f, 2, 3}, {3.0f, 2, 3}},
  };
  for (const TwoBoneCase& c : cases) {
    SCOPED_TRACE(c.what);
    float joint[3];
    rider_solve_two_bone(joint, root, A, c.target, B, c.pole);
    ASSERT_TRUE(finite3(joint));
    EXPECT_NEAR(distance(joint, root), A, 1e-5f);
    float reach = distance(c.target, root);
    if (reach >= std::fabs(A - B) && reach < 0.95f * (A + B)) {
      EXPECT_NEAR(distance(joint, c.target), B, 1e-5f);
    }
  }
  // Beyond reach the joint is where a target on the line at 0.95 of the
  // limb would put it.
  float far[3] = {4.5f, 2, 3}, near[3] = {1 + 0.95f * (A + B), 2, 3}, pole[3] = {1, 0, 3};
  float j1[3], j2[3];
  rider_solve_two_bone(j1, root, A, far, B, pole);
  rider_solve_two_bone(j2, root, A, near, B, pole);
  EXPECT_NEAR(distance(j1, j2), 0, 1e-6f);
  EXPECT_NEAR(distance(j1, near), B, 1e-5f);
  EXPECT_LT(j1[1], root[1]);  // bent toward the pole below
  float reachable[3] = {2.2f, 2.5f, 3.0f}, j3[3];
  rider_solve_two_bone(j3, root, A, reachable, B, pole);
  EXPECT_LT(j3[1], 2.2f);
}

// A bike of the first row at rest on flat ground at GROUND.
class RiderPoseTest : public ::testing::Test {
 protected:
  // Near enough below the hips for a crashed foot to land within reach.
  static constexpr float GROUND = 1.0f;
  void SetUp() override {
    ASSERT_TRUE(physics_create());
    ground.lay(GROUND);
    bike = bike_create("crf450(2011)", 1, "7", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike, nullptr);
    read_rider();
  }
  void TearDown() override {
    if (bike) bike_destroy(bike);
    ground.lift();
    physics_destroy();
  }
  void read_rider() { rider_body_read(bike->bodies[BODY_RIDER], &rider); }
  // A point of the model in the world at rest (identity rotations).
  void rest_point(int which, const float* body_pos, float out[3]) {
    for (int k = 0; k < 3; k++) out[k] = body_pos[k] + bike->model.rider_points[which][k];
  }
  void hip(int which, float out[3]) { rest_point(which, bike->model.rider_pos, out); }

  FlatGround ground;
  Bike* bike = nullptr;
  RiderBody rider;
};

void expect_orthonormal(const float frame[3][3]) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      float d = frame[i][0] * frame[j][0] + frame[i][1] * frame[j][1] + frame[i][2] * frame[j][2];
      EXPECT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-5f);
    }
}

TEST_F(RiderPoseTest, AtRestLimbsKeepTheirLengths) {
  RiderPose pose;
  rider_pose_arms(bike, &rider, &pose);
  rider_pose_legs(bike, &rider, &pose);
  rider_pose_torso(bike, &rider, &pose);
  const BikeModel& m = bike->model;
  const float* lengths = m.rider_lengths;
  for (int side = 0; side < 2; side++) {
    SCOPED_TRACE(side ? "right" : "left");
    float shoulder[3], grip[3], hip_point[3], peg[3];
    rest_point(RIDER_LEFT_SHOULDER + side, m.rider_pos, shoulder);
    rest_point(RIDER_LEFT_GRIP + side, m.steering_pos, grip);
    rest_point(RIDER_LEFT_HIP + side, m.rider_pos, hip_point);
    rest_point(RIDER_LEFT_PEG + side, m.frame_pos, peg);
    const float* elbow = pose.origins[BONE_LEFT_FOREARM + side];
    const float* knee = pose.origins[BONE_LEFT_SHIN + side];
    EXPECT_NEAR(distance(elbow, shoulder), lengths[RIDER_UPPER_ARM], 1e-5f);
    EXPECT_NEAR(distance(elbow, grip), lengths[RIDER_FOREARM], 1e-5f);
    EXPECT_NEAR(distance(knee, hip_point), lengths[RIDER_THIGH], 1e-5f);
    EXPECT_NEAR(distance(knee, peg), lengths[RIDER_SHIN], 1e-5f);
    // Elbows outside the shoulders, knees ahead of the hips.
    EXPECT_GT(std::fabs(elbow[0]), std::fabs(shoulder[0]));
    EXPECT_LT(knee[2], hip_point[2]);
  }
  for (int bone = 0; bone < BONE_COUNT; bone++) {
    SCOPED_TRACE(bone);
    expect_orthonormal(pose.frames[bone]);
  }
  // Arm bones run along e0 from their origin toward the body.
  float shoulder[3];
  rest_point(RIDER_LEFT_SHOULDER, m.rider_pos, shoulder);
  const float* e0 = pose.frames[BONE_LEFT_UPPER_ARM][0];
  const float* origin = pose.origins[BONE_LEFT_UPPER_ARM];
  EXPECT_NEAR(distance(origin, shoulder), 0, 1e-6f);
  const float* elbow = pose.origins[BONE_LEFT_FOREARM];
  float along = 0;
  for (int k = 0; k < 3; k++) along += (shoulder[k] - elbow[k]) * e0[k];
  EXPECT_NEAR(along, lengths[RIDER_UPPER_ARM], 1e-5f);
}

TEST_F(RiderPoseTest, RightElbowDropsAsTheThrottleOpens) {
  RiderPose closed, open;
  rider_pose_arms(bike, &rider, &closed);
  bike->controls.throttle = 1;
  rider_pose_arms(bike, &rider, &open);
  EXPECT_LT(open.origins[BONE_RIGHT_FOREARM][1], closed.origins[BONE_RIGHT_FOREARM][1]);
  EXPECT_FLOAT_EQ(open.origins[BONE_LEFT_FOREARM][1], closed.origins[BONE_LEFT_FOREARM][1]);
}

TEST_F(RiderPoseTest, FeetOnPegsDabAndCrashBlend) {
  const BikeModel& m = bike->model;
  float peg_l[3], peg_r[3], left[3], right[3], wl = -1, wr = -1;
  rest_point(RIDER_LEFT_PEG, m.frame_pos, peg_l);
  rest_point(RIDER_RIGHT_PEG, m.frame_pos, peg_r);
  rider_foot_positions(bike, &rider, left, &wl, right, &wr);
  EXPECT_EQ(distance(left, peg_l), 0);
  EXPECT_EQ(distance(right, peg_r), 0);
  EXPECT_EQ(wl, 0);
  EXPECT_EQ(wr, 0);

  // Standing still upright with the foot down: both feet on the ground.
  bike->controls.foot_down = 1;
  rider_foot_positions(bike, &rider, left, &wl, right, &wr);
  EXPECT_FLOAT_EQ(left[1], GROUND + 0.125f);
  EXPECT_FLOAT_EQ(right[1], GROUND + 0.125f);
  EXPECT_EQ(wl, 1);
  EXPECT_EQ(wr, 1);

  // A crash: at its start the drawn feet are the simulated ones; from 64
  // steps left they are 1/128 of the way from the spread pegs to them.
  bike->controls.foot_down = 0;
  const float sim_l[3] = {-3, 0.5f, 2}, sim_r[3] = {3, 0.7f, 6};
  for (int k = 0; k < 3; k++) {
    bike->left_foot[k] = sim_l[k];
    bike->right_foot[k] = sim_r[k];
  }
  bike->crash_timer = 512;
  rider_foot_positions(bike, &rider, left, &wl, right, &wr);
  EXPECT_NEAR(distance(left, sim_l), 0, 1e-6f);
  EXPECT_NEAR(distance(right, sim_r), 0, 1e-6f);
  EXPECT_EQ(wl, 1);
  bike->crash_timer = 64;
  rider_foot_positions(bike, &rider, left, &wl, right, &wr);
  // s = 0.5: out 0, up 1 x 1.75, back 2/3.
  float spread[3] = {peg_l[0], peg_l[1] + 1.75f, peg_l[2] + 2.0f / 3.0f};
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(left[k], spread[k] + (sim_l[k] - spread[k]) / 128, 1e-5f) << k;
}

TEST_F(RiderPoseTest, CrashedFeetLandAndStayInReach) {
  bike->crash_timer = 300;
  float hip_l[3];
  hip(RIDER_LEFT_HIP, hip_l);
  // Left foot under the ground, falling; right foot 4 ft out from its hip.
  const float under[3] = {hip_l[0], GROUND - 1, hip_l[2]};
  float hip_r[3];
  hip(RIDER_RIGHT_HIP, hip_r);
  const float away[3] = {hip_r[0] + 3.7f, hip_r[1] - 1.52f, hip_r[2]};
  for (int k = 0; k < 3; k++) {
    bike->left_foot[k] = under[k];
    bike->right_foot[k] = away[k];
    bike->left_foot_vel[k] = k == 1 ? -5.0f : 0.0f;
    bike->right_foot_vel[k] = 0;
  }
  rider_feet_step(bike, &rider);
  EXPECT_FLOAT_EQ(bike->left_foot[1], GROUND + 0.25f);
  for (float v : bike->left_foot_vel) EXPECT_EQ(v, 0);
  float reach = bike->model.rider_lengths[RIDER_THIGH] + bike->model.rider_lengths[RIDER_SHIN];
  EXPECT_NEAR(reach, 3.029f, 1e-6f);
  EXPECT_NEAR(distance(bike->right_foot, hip_r), reach, 1e-4f);
  // Its velocity along the leg is the still rider's: none.
  float along = 0;
  for (int k = 0; k < 3; k++) along += bike->right_foot_vel[k] * (bike->right_foot[k] - hip_r[k]);
  EXPECT_NEAR(along, 0, 1e-5f);

  // A foot raised toward the hips is held a foot below them.
  for (int k = 0; k < 3; k++) {
    bike->left_foot[k] = hip_l[k] + (k == 0 ? -0.5f : 0.0f);
    bike->left_foot_vel[k] = 0;
  }
  rider_feet_step(bike, &rider);
  EXPECT_NEAR(bike->left_foot[1], hip_l[1] - 1, 1e-5f);
}

TEST_F(RiderPoseTest, FootDownFadesEachStep) {
  bike->controls.foot_down = 0.05f;
  rider_feet_step(bike, &rider);
  EXPECT_FLOAT_EQ(bike->controls.foot_down, 0.05f - 4.0f / 128);
  rider_feet_step(bike, &rider);
  EXPECT_EQ(bike->controls.foot_down, 0);
}

TEST_F(RiderPoseTest, KeepWithinReachLeavesTheCentreAlone) {
  float centre[3] = {1, 2, 3}, point[3] = {1, 2, 3}, velocity[3] = {4, 5, 6};
  rider_keep_within_reach(&rider, centre, 0, point, velocity);
  EXPECT_EQ(distance(point, centre), 0);
  EXPECT_EQ(velocity[1], 5);
}

void expect_rotation(const float r[9]) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      float d = r[i] * r[j] + r[3 + i] * r[3 + j] + r[6 + i] * r[6 + j];  // columns
      EXPECT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-5f);
    }
}

TEST_F(RiderPoseTest, HeadLooksAheadAndSurvivesLyingStill) {
  float position[3], rotation[9];
  rider.velocity[2] = -30;  // riding forward at 30 ft/s
  bikedraw_head_orientation(bike, &rider, position, rotation);
  float head[3];
  hip(RIDER_HEAD, head);
  EXPECT_NEAR(distance(position, head), 0, 1e-6f);
  expect_rotation(rotation);
  EXPECT_GT(rotation[8], 0.5f);  // the head's back axis points back: it looks ahead

  // On his back and still: the look vector has no length.
  dMatrix3 back = {-1, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0};
  memcpy(rider.rotation, back, sizeof back);
  rider.velocity[2] = 0;
  bikedraw_head_orientation(bike, &rider, position, rotation);
  for (float v : rotation) EXPECT_TRUE(std::isfinite(v));
  expect_rotation(rotation);
}

struct LeanCase {
  const char* what;
  float yaw, roll, pitch;  // radians about y, then the bike's z, then x
  float lean;
};

TEST_F(RiderPoseTest, LeanAngle) {
  const LeanCase cases[] = {
      {"upright", 0, 0, 0, 0},
      {"leaning left", 0, 0.3f, 0, 0.3f},
      {"leaning right, turned", 1.0f, -0.5f, 0, -0.5f},
      {"pointing straight up", 0, 0, (float)M_PI / 2, 0},
      {"pointing straight down", 0, 0, -(float)M_PI / 2, 0},
  };
  dBodyID body = dBodyCreate(g_world);
  for (const LeanCase& c : cases) {
    SCOPED_TRACE(c.what);
    dMatrix3 yaw, roll, pitch, yr, r;
    dRFromAxisAndAngle(yaw, 0, 1, 0, c.yaw);
    dRFromAxisAndAngle(roll, 0, 0, 1, c.roll);
    dRFromAxisAndAngle(pitch, 1, 0, 0, c.pitch);
    dMultiply0_333(yr, yaw, roll);
    dMultiply0_333(r, yr, pitch);
    dBodySetRotation(body, r);
    float lean = bike_lean_angle(body);
    EXPECT_TRUE(std::isfinite(lean));
    EXPECT_NEAR(lean, c.lean, 1e-5f);
  }
  dBodyDestroy(body);
}

}  // namespace
