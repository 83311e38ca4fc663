// The low-speed assist: pivot, lift and uprighting, read from the motor
// and forces the assist left on the bodies.
#include "bike/assist.h"

#include <cmath>

#include "bike/body_vec.h"
#include "bike/rider.h"
#include "step_fixture.h"

namespace {

constexpr float PI = (float)M_PI;

// The course is a single checkpoint, so moving that one object moves the only point the pivot can
// steer for.
class AssistTest : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    // g_gates keeps pointers into this fixture, not copies. That lets stand() move the course
    // point by writing to checkpoint, and it makes the pointers good only while the test object
    // lives.
    g_gates.checkpoints = &checkpoint;
    g_gates.checkpoint_count = 1;
    g_gates.sequence = sequence;
    g_gates.first_lap_len = 1;
    g_gates.lap_len = 1;
  }
  // A stopped bike at (64, y, 64) facing -z, leaning, its rider dabbing,
  // past the first gate, the course point at (dx, dz) from it.
  void stand(float lean, float dx, float dz) {
    bike_reset_pose(bike);
    bike_rotate(bike, 0, 0, 1, lean);
    bike_translate(bike, 64, 0.5f, 64);
    bike_set_auto_dab(bike, 1);
    bike->controls.sit_dab = 1;
    bike->gates_passed = 1;
    // A depth above 0 counts as touching the ground, so the front wheel is down and the rear wheel
    // is up.
    bike->front_wheel.contact.depth = 0.05f;
    bike->rear_wheel.contact.depth = 0;
    // Read after the bike has been turned and moved, because dx and dz are measured from where the
    // frame ends up.
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    checkpoint.position[0] = (float)p[0] + dx;
    checkpoint.position[2] = (float)p[2] + dz;
    // Whatever force is read after the assist must come from the assist alone.
    clear_accumulators();
  }
  // The first angular motor on the frame, or null when it has none; the tests read null as "no
  // pivot".
  dJointID pivot_motor() {
    auto motors = joints(bike->bodies[BODY_FRAME], dJointTypeAMotor);
    return motors.empty() ? nullptr : motors[0];
  }
  // The vertical part, in the world, of the force ODE has gathered on the body. No world step runs
  // between the assist and this call, so the force is still there to read.
  float lift(int body) { return (float)dBodyGetForce(bike->bodies[body])[1]; }
  void TearDown() override {
    dJointGroupEmpty(g_contact_group);
    StepTest::TearDown();
  }
  Checkpoint checkpoint = {};
  int sequence[2] = {GATE_NO_SWITCH_POINT, 0};
};

// The lean has to lie in a band: 0.6 pivots, while 0.3 is too upright and 1.2 too flat.
TEST_F(AssistTest, PivotOnlyWhenItMay) {
  const struct {
    const char* name;
    float lean;
    void (*set)(Bike*);
    bool pivots;
  } cases[] = {
      {"leaning, past a gate", 0.6f, [](Bike*) {}, true},
      {"not dabbing", 0.6f, [](Bike* b) { b->controls.sit_dab = 0; }, false},
      {"upright", 0.3f, [](Bike*) {}, false},
      {"nearly flat", 1.2f, [](Bike*) {}, false},
      {"before the first gate", 0.6f, [](Bike* b) { b->gates_passed = 0; }, false},
      {"finished", 0.6f, [](Bike* b) { b->finished = 1; }, false},
      {"arcade", 0.6f, [](Bike* b) { bike_set_arcade(b, 1); }, false},
      {"without auto dab", 0.6f, [](Bike* b) { bike_set_auto_dab(b, 0); }, false},
      {"rolling", 0.6f, [](Bike* b) { dBodySetLinearVel(b->bodies[BODY_FRAME], 0, 0, -6); }, false},
  };
  for (const auto& c : cases) {
    // The bike faces -z, so a point at dz = 100 is straight behind it.
    stand(c.lean, 0, 100);
    // This has to follow stand(), which puts the dab, the auto dab setting and the gate count back
    // for each case.
    c.set(bike);
    bike_low_speed_assist(bike);
    EXPECT_EQ(pivot_motor() != nullptr, c.pivots) << c.name;
    // A motor left over from this case would be found by pivot_motor() in the next one.
    dJointGroupEmpty(g_contact_group);
  }
  stand(0.6f, 0, 100);
  g_gates.checkpoint_count = 0;
  bike_low_speed_assist(bike);
  EXPECT_EQ(pivot_motor(), nullptr) << "no checkpoints";
}

// The torque limit grows with the sideways distance over 25: 5 to the side gives a fifth of the
// full torque, 40 is past 25 and gives all of it, and a point behind gives all of it too. The sign
// of the rate picks the side, and a negative contact timer doubles the rate. The front wheel is
// lifted with the bike's whole weight only in the rows with full torque.
TEST_F(AssistTest, PivotTorqueLimitAndLiftByCoursePoint) {
  float full = 320 * bike->total_mass, weight = GRAVITY * bike->total_mass;
  const struct {
    const char* name;
    float dx, dz, contact_timer;
    float fmax, rate, front_lift;
  } cases[] = {
      {"behind", 0, 100, 0, full, -PI / 2, weight},
      {"straight ahead", 0, -100, 0, 0, -PI / 2, 0},
      {"ahead, a little right", 5, -100, 0, full * 5 / 25.0f, -PI / 2, 0},
      {"ahead, a little left", -5, -100, 0, full * 5 / 25.0f, PI / 2, 0},
      {"well off to the side", 40, -100, 0, full, -PI / 2, weight},
      {"just rammed", 0, 100, -10, full, -PI, weight},
  };
  for (const auto& c : cases) {
    stand(0.6f, c.dx, c.dz);
    bike->contact_timer = c.contact_timer;
    bike_low_speed_assist(bike);
    dJointID motor = pivot_motor();
    // A missing motor ends the test here, before its parameters are read through a null joint.
    ASSERT_NE(motor, nullptr) << c.name;
    EXPECT_NEAR(dJointGetAMotorParam(motor, dParamFMax), c.fmax, 1e-2 * full) << c.name;
    EXPECT_NEAR(dJointGetAMotorParam(motor, dParamVel), c.rate, 1e-6) << c.name;
    EXPECT_NEAR(lift(BODY_FRONT_WHEEL), c.front_lift, 1e-3) << c.name;
    EXPECT_EQ(lift(BODY_REAR_WHEEL), 0) << c.name << ": the rear is off the ground";
    dJointGroupEmpty(g_contact_group);
  }
}

TEST_F(AssistTest, UprightingForceFadesNearUpright) {
  g_gates.checkpoint_count = 0;  // no pivot
  const struct {
    const char* name;
    float lean, roll_rate, contact_timer, steer;
    float force;  // along the frame's x axis, 4 ft above its centre
  } cases[] = {
      {"leaning left", 0.3f, 0, 0, 0, 400},
      {"leaning right", -0.3f, 0, 0, 0, -400},
      {"half way into the fade", PI / 64, 0, 0, 1, 200},
      {"upright", 0, 0, 0, 0, 0},
      {"already righting itself", 0.3f, -0.5f, 0, 0, 0},
      {"rammed: three times the rate", 0.3f, -0.5f, -10, 0, 400},
  };
  for (const auto& c : cases) {
    stand(c.lean, 0, 0);
    bike->contact_timer = c.contact_timer;
    bike->controls.steer = c.steer;
    dBodyID frame = bike->bodies[BODY_FRAME];
    // The spin is about the frame's own z axis. With a positive lean a negative rate brings the
    // bike upright; at -0.5 that is enough to stop the push, unless the bike was just rammed.
    Vec3 z = body_axis(frame, 2) * c.roll_rate;
    dBodySetAngularVel(frame, z.x, z.y, z.z);
    bike_low_speed_assist(bike);
    // The sideways push and an eighth of it lifting, both in the world.
    Vec3 expected = body_axis(frame, 0) * c.force + Vec3{0, std::fabs(c.force) / 8, 0};
    // A push of 400 to either side comes with a lift of 50, since the lift is taken from the
    // push's size and not its sign.
    EXPECT_LT(length(vec3_from(dBodyGetForce(frame)) - expected), 1e-2f) << c.name;
  }
}

// The foot comes down at 8 a second, so one call adds one tick's share to the 0.5 it starts from.
TEST_F(AssistTest, FootComesDownWhileCrashed) {
  stand(0, 0, 0);
  bike->crash_timer = 100;
  bike->controls.foot_down = 0.5f;
  bike_low_speed_assist(bike);
  EXPECT_FLOAT_EQ(bike->controls.foot_down, 0.5f + 8 * TICK_SECONDS);
}

}  // namespace
