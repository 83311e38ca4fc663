// Erosion scenarios on a flat field: a Bike record with bare bodies and
// wheel contacts filled by hand, their joint feedback set as the physics
// step would have left it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "riders_fixture.h"
#include "world/riders/erosion.h"

namespace {

constexpr float A = 1.0f / 128;  // the dip's depth per tick at --erode 1

class Erosion : public RidersTest {
 protected:
  void SetUp() override {
    RidersTest::SetUp();
    for (const char* v : VARIABLES) unsetenv(v);
    erosion_reset_for_test();
    g_erode_amount = 1;
    frame_at(20, 20);
  }
  void TearDown() override {
    for (const char* v : VARIABLES) unsetenv(v);
    erosion_reset_for_test();
    g_erode_amount = 0;
    RidersTest::TearDown();
  }

  void frame_at(float x, float z) { dBodySetPosition(bike_->bodies[BODY_FRAME], x, 0, z); }
  // Both wheels touch at (x, z) pushed by (fx, fz); the rear only when
  // rear is false.
  void contact(float x, float z, float fx, float fz, bool both = true) {
    for (WheelContact* w : {&bike_->front_wheel, &bike_->rear_wheel}) {
      ContactRecord& c = w->contact;
      c = ContactRecord{};
      c.point[0] = x, c.point[2] = z;
      c.depth = 0.1f;
      c.feedback.f1[0] = fx, c.feedback.f1[2] = fz;
    }
    if (!both) bike_->front_wheel.contact.depth = 0;
  }
  int queued() const {
    return (bike_->erosion_write - bike_->erosion_read + EROSION_RING) % EROSION_RING;
  }
  float h(int x, int z) const { return heights_[x + g_terrain->samples * z]; }
  bool flat() const {
    for (float v : heights_)
      if (v != 0.0f) return false;
    return true;
  }

  static constexpr const char* VARIABLES[5] = {"QZ_ERODE_LOWER", "QZ_ERODE_UPPER",
                                               "QZ_ERODE_DISPLACEMENT", "QZ_ERODE_RADIUS",
                                               "QZ_ERODE_MAX_SLOPE"};
};

// The height a dip at (cx, cz) and a mound at (mx, mz) of radius r leave at
// sample (x, z).
float expected(int x, int z, float cx, float cz, float mx, float mz, float r) {
  auto w = [r](float d) {
    float q = d / r;
    return d > r ? 0.0f : 2 * q * q * q - 3 * q * q + 1;
  };
  return -A * w(std::hypot(x - cx, z - cz)) + A * w(std::hypot(x - mx, z - mz));
}

TEST_F(Erosion, StandingStillQueuesTwoATickUntilTheRingIsFull) {
  contact(21, 20, 500, 0);
  for (int tick = 1; tick <= 511; tick++) erosion_step(bike_);
  EXPECT_EQ(queued(), 1022);
  erosion_step(bike_);  // the 512th tick: one more fits
  EXPECT_EQ(queued(), 1023);
  erosion_step(bike_);
  EXPECT_EQ(queued(), 1023);
  EXPECT_TRUE(flat());
}

struct Mound {
  float force;   // along +x
  float offset;  // feet from the dip to the mound, against the force
};

TEST_F(Erosion, MovingAwayDigsTheOldestFirstWithItsMoundAgainstTheForce) {
  setenv("QZ_ERODE_RADIUS", "1.5", 1);  // dip and mound apart
  const Mound mounds[] = {{150, 4}, {200, 8}, {1000, 8}, {-150, -4}};
  for (const Mound& m : mounds) {
    SCOPED_TRACE(m.force);
    std::fill(heights_.begin(), heights_.end(), 0.0f);
    erosion_reset_for_test();
    frame_at(60, 60);
    contact(30, 30, m.force, 0, false);
    erosion_step(bike_);
    EXPECT_EQ(queued(), 0);
    float mx = 30 - m.offset;
    for (int x = 20; x <= 40; x++)
      for (int z = 27; z <= 33; z++) EXPECT_NEAR(h(x, z), expected(x, z, 30, 30, mx, 30, 1.5f), 1e-7);
    EXPECT_FLOAT_EQ(h(30, 30), -A);
    EXPECT_FLOAT_EQ(h(static_cast<int>(mx), 30), A);
  }
}

TEST_F(Erosion, OldestFirstAndHeldBackWhileTheBikeIsNear) {
  contact(30, 30, 300, 0, false);
  frame_at(30, 35);  // within 10 ft: waits
  erosion_step(bike_);
  contact(50, 50, 300, 0, false);
  erosion_step(bike_);  // the far entry waits behind the near one
  EXPECT_EQ(queued(), 2);
  EXPECT_TRUE(flat());
  frame_at(40, 20);
  contact(0, 0, 0, 0, false);
  bike_->rear_wheel.contact.depth = 0;
  erosion_step(bike_);
  EXPECT_EQ(queued(), 0);
  EXPECT_NEAR(h(30, 30), expected(30, 30, 30, 30, 22, 30, 8), 1e-7);
  EXPECT_LT(h(50, 50), 0.0f);
}

TEST_F(Erosion, WeakForcesSteepRisesAndLockedGroundChangeNothing) {
  struct Row {
    const char* name;
    float fx;
    float rise;  // of the ground per foot toward -x
    int edit_lock;
  };
  const Row rows[] = {
      {"below lower", 99, 0, 0},
      {"zero force", 0, 0, 0},
      {"force not a number", NAN, 0, 0},
      {"steep rise", 300, 0.3f, 0},
      {"edit lock", 300, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    int samples = g_terrain->samples;
    for (int z = 0; z < samples; z++)
      for (int x = 0; x < samples; x++) heights_[x + samples * z] = r.rise * (samples - x);
    std::vector<float> before = heights_;
    g_terrain->edit_lock = r.edit_lock;
    frame_at(100, 100);
    contact(40, 40, r.fx, 0, false);
    erosion_step(bike_);
    EXPECT_EQ(queued(), 0);  // consumed
    EXPECT_EQ(heights_, before);
    g_terrain->edit_lock = 0;
  }
}

TEST_F(Erosion, EnvironmentIsReadOnceAndOnlyWhereSafe) {
  struct Row {
    const char* name;
    std::vector<std::pair<const char*, const char*>> values;
    float force;
    float offset;  // expected mound offset, -1 when nothing is dug
  };
  const Row rows[] = {
      {"defaults", {}, 150, 4},
      {"band moved", {{"QZ_ERODE_LOWER", "50"}, {"QZ_ERODE_UPPER", "150"}}, 100, 4},
      {"displacement", {{"QZ_ERODE_DISPLACEMENT", "2"}}, 150, 1},
      {"not numbers", {{"QZ_ERODE_LOWER", "soft"}, {"QZ_ERODE_DISPLACEMENT", "x"}}, 150, 4},
      {"not finite", {{"QZ_ERODE_DISPLACEMENT", "inf"}, {"QZ_ERODE_UPPER", "nan"}}, 150, 4},
      // Each limit counts alone; a band with no width digs at full
      // displacement from its lower limit on.
      {"lower alone", {{"QZ_ERODE_LOWER", "300"}}, 250, -1},
      {"lower alone, above it", {{"QZ_ERODE_LOWER", "300"}}, 400, 8},
      {"upper alone", {{"QZ_ERODE_UPPER", "300"}}, 200, 4},
      {"equal band", {{"QZ_ERODE_LOWER", "120"}, {"QZ_ERODE_UPPER", "120"}}, 150, 8},
      {"negative displacement", {{"QZ_ERODE_DISPLACEMENT", "-8"}}, 150, 4},
      {"radius outside the field", {{"QZ_ERODE_RADIUS", "0"}}, 150, 4},
      {"huge radius", {{"QZ_ERODE_RADIUS", "1e9"}}, 150, 4},
      // A band down to 0: a zero force is still dropped, not divided by.
      {"lower at 0", {{"QZ_ERODE_LOWER", "-10"}, {"QZ_ERODE_UPPER", "90"}}, 0, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::fill(heights_.begin(), heights_.end(), 0.0f);
    erosion_reset_for_test();
    for (const auto& [name, value] : r.values) setenv(name, value, 1);
    frame_at(100, 100);
    contact(60, 60, r.force, 0, false);
    erosion_step(bike_);
    for (const auto& [name, value] : r.values) unsetenv(name);
    if (r.offset < 0) {
      EXPECT_TRUE(flat());
      continue;
    }
    // The dip at the contact, the mound's centre where the offset says.
    float mx = 60 - r.offset;
    EXPECT_NEAR(h(60, 60), expected(60, 60, 60, 60, mx, 60, 8), 1e-7);
    EXPECT_NEAR(h(static_cast<int>(mx), 60), expected(static_cast<int>(mx), 60, 60, 60, mx, 60, 8),
                1e-7);
    for (float v : heights_) EXPECT_TRUE(std::isfinite(v));
  }
  // Once read, the variables are not read again.
  erosion_reset_for_test();
  frame_at(100, 100);
  contact(60, 60, 150, 0, false);
  erosion_step(bike_);
  std::fill(heights_.begin(), heights_.end(), 0.0f);
  setenv("QZ_ERODE_DISPLACEMENT", "2", 1);
  contact(60, 60, 150, 0, false);
  erosion_step(bike_);
  EXPECT_NEAR(h(56, 60), expected(56, 60, 60, 60, 56, 60, 8), 1e-7);
}

}  // namespace
