// The built-in model table: lookups and the creation fallback, gear sets,
// workshop units, and the rules every torque curve follows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/util/msg.h"
#include "bike/bike_model.h"

namespace {

// g_msg_head is the slot after the newest line. Adding MSG_RING_LINES before taking one away keeps
// the index from going negative: head 0 gives the last slot. After a reset the result is an empty
// string.
std::string newest_message() {
  return g_msg_ring[(g_msg_head + MSG_RING_LINES - 1) % MSG_RING_LINES];
}

// Rows count from 1, so 0 is free to mean null or not in the table. It compares addresses, so a
// copy of a model has no row, and it needs the null that ends the table.
int row_of(const BikeModel* model) {
  for (int i = 0; g_bike_models[i]; i++)
    if (g_bike_models[i] == model) return i + 1;
  return 0;
}

TEST(BikeModel, TableHoldsEveryRowThenNull) {
  // ASSERT and not EXPECT, because later tests read through these pointers without a check.
  for (int i = 0; i < BIKE_MODEL_COUNT; i++) ASSERT_NE(g_bike_models[i], nullptr) << i;
  EXPECT_EQ(g_bike_models[BIKE_MODEL_COUNT], nullptr);
}

TEST(BikeModel, LookupsAndCreationFallback) {
  struct Case {
    // The first three names match a row exactly; the last two do not, and must be replaced by the
    // row given.
    const char* asked;
    int row;
    // It also decides what bike_model_find should return: with a message the plain lookup must
    // find nothing, and only bike_model_for_bike gives the row.
    const char* message;  // null: no fallback told
  } cases[] = {
      {"crf450(2011)", 1, nullptr},
      {"cr125", 20, nullptr},
      {"yz250f_se(2006)", 29, nullptr},
      {"cr125x", 20, "bike info for 'cr125x' not found using 'cr125' instead"},
      {"yz450", 13, "bike info for 'yz450' not found using 'kx250f(2009)' instead"},
  };
  for (const Case& c : cases) {
    // Without the reset, an exact name would still see the message of the case before it.
    msg_reset_for_test();
    const BikeModel* found = bike_model_find(c.asked);
    EXPECT_EQ(row_of(found), c.message ? 0 : c.row) << c.asked;
    EXPECT_EQ(row_of(bike_model_for_bike(c.asked)), c.row) << c.asked;
    EXPECT_EQ(newest_message(), c.message ? c.message : "") << c.asked;
  }
}

// A gear that does not exist is stored as -1, so counting positive ratios from the front gives the
// number of gears.
TEST(BikeModel, FiveSpeedRowsLackTheSixthGear) {
  struct Case {
    int row, gears;
  } cases[] = {{1, 5}, {20, 5}, {21, 6}, {24, 6}, {29, 5}, {30, 6}};
  for (const Case& c : cases) {
    // The cases use row numbers from 1, the table counts from 0.
    const BikeModel* m = g_bike_models[c.row - 1];
    int usable = 0;
    while (usable < GEAR_COUNT && m->gear_ratios[usable] > 0) usable++;
    EXPECT_EQ(usable, c.gears) << m->name;
    if (c.gears == 5) {
      EXPECT_EQ(m->gear_ratios[5], -1) << m->name;
    }
  }
}

TEST(BikeModel, WorkshopUnits) {
  const BikeModel* m = g_bike_models[0];
  EXPECT_NEAR(bike_model_fork_spring_display(m, 0.5f), 0.4800, 0.0005);
  // A setting above 1 is treated as 1.
  EXPECT_FLOAT_EQ(bike_model_fork_spring_display(m, 7), bike_model_fork_spring_display(m, 1));
  // 5/12 ft times 304.8 mm is 127, so the display is in millimetres.
  EXPECT_NEAR(bike_model_fork_oil_display(m, 0), 127, 0.01);  // 5/12 ft
  EXPECT_NEAR(bike_model_shock_preload_display(m, 1), 8.382, 0.001);
  EXPECT_EQ(bike_model_countershaft_teeth(g_bike_models[21]), 12);
  EXPECT_EQ(bike_model_rear_sprocket_teeth(g_bike_models[21]), 50);
}

// The closed-throttle curve of each class, from its rule.
float expected_closed(const char* engine_class, int i) {
  // Covers points 0 to 22; from point 23 on a formula takes over.
  static const float TWO_STROKE[] = {2,     2,     1,     0,  -1, -1.2f, -1.4f, -1.6f,
                                     -1.8f, -2,    -2.25f, -2.5f, -2.75f, -3, -3.33f, -3.67f,
                                     -4,    -5,    -6,    -7, -8, -9,    -10};
  bool four = !strcmp(engine_class, "450f") || !strcmp(engine_class, "250f");
  // Four-strokes share the first four points and then drop by 1 every second point through integer
  // division: points 4 and 5 give -1, point 49 gives -(47 / 2) = -23.
  if (four) return i < 4 ? TWO_STROKE[i] : -(float)((i - 2) / 2);
  // Point 23 gives -(11 - 1) = -10, the same as point 22 in the list, and point 24 gives -11.
  float two = i < 23 ? TWO_STROKE[i] : -(float)(i / 2 - 1);
  // The 50 class halves the two-stroke curve from point 4 on, so point 49 goes from -23 to -11.5.
  return !strcmp(engine_class, "50") && i >= 4 ? two / 2 : two;
}

TEST(BikeModel, ClosedCurvesFollowTheirClass) {
  for (int r = 0; r < BIKE_MODEL_COUNT; r++) {
    const BikeModel* m = g_bike_models[r];
    for (int i = 0; i < TORQUE_POINTS; i++)
      ASSERT_FLOAT_EQ(m->torque_closed[i], expected_closed(m->engine_class, i)) << m->name << i;
  }
  // These fixed numbers check the rule itself, which the loop above takes from expected_closed.
  EXPECT_EQ(g_bike_models[0]->torque_closed[4], -1);
  EXPECT_EQ(g_bike_models[0]->torque_closed[49], -23);
  EXPECT_FLOAT_EQ(g_bike_models[19]->torque_closed[14], -3.33f);
  EXPECT_EQ(g_bike_models[19]->torque_closed[23], -10);
  EXPECT_EQ(g_bike_models[19]->torque_closed[24], -11);
  EXPECT_FLOAT_EQ(g_bike_models[29]->torque_closed[49], -11.5f);
}

// Flat at idle, one strict rise and fall, a single 0 at the first point at
// or above the top speed, the peak between the shift points.
void check_open_curve(const BikeModel* m, float zero_rpm) {
  // Points lie 500 rpm apart, so index times 500 is the engine speed.
  const float* t = m->torque_open;
  bool fifty = !strcmp(m->engine_class, "50");
  float idle = fifty ? 1 : 5;
  // Exact comparison works because the idle values 1 and 5 have exact floats.
  int flat = 0;
  while (flat < TORQUE_POINTS && t[flat] == idle) flat++;
  if (fifty) {
    EXPECT_EQ(flat, 10) << m->name;
  } else {
    EXPECT_TRUE(flat == 4 || flat == 5) << m->name << " flat " << flat;
  }
  // Climbs from the first point off idle while the curve rises. In row 1 it goes from point 5 to
  // point 13, or 6500 rpm.
  int peak = flat;
  while (peak + 1 < TORQUE_POINTS && t[peak + 1] > t[peak]) peak++;
  EXPECT_GT(t[flat], idle) << m->name;
  // The fall goes on below zero to the last point, so any second rise or level stretch fails here.
  for (int i = peak + 1; i < TORQUE_POINTS; i++) ASSERT_LT(t[i], t[i - 1]) << m->name << " " << i;
  int zero = (int)(zero_rpm / 500);
  EXPECT_EQ(t[zero], 0) << m->name;
  // An exact 0 may stand only at the zero point; after it the curve is negative.
  int zeros = 0;
  for (int i = 0; i < TORQUE_POINTS; i++) zeros += t[i] == 0;
  EXPECT_EQ(zeros, 1) << m->name;
  EXPECT_GE(peak * 500, m->shift_down_rpm) << m->name;
  EXPECT_LE(peak * 500, m->shift_up_rpm) << m->name;
}

TEST(BikeModel, OpenCurvesFollowTheRuleAndTheirSharing) {
  for (int r = 0; r < BIKE_MODEL_COUNT; r++) {
    const BikeModel* m = g_bike_models[r];
    bool fifty = !strcmp(m->engine_class, "50");
    // The shared small-engine curve ends where the 125s do.
    float top = fifty ? 12750 : m->max_rpm;
    // Rounds up to the next 500 unless already on one: 12750 / 500 is 25.5, which gives 26 * 500 =
    // 13000.
    float zero_rpm = top / 500 == (int)(top / 500) ? top : ((int)(top / 500) + 1) * 500.0f;
    check_open_curve(m, zero_rpm);
  }
  // Takes row numbers from 1 and compares the curves bit for bit.
  auto same = [](int a, int b) {
    return !memcmp(g_bike_models[a - 1]->torque_open, g_bike_models[b - 1]->torque_open,
                   sizeof(float) * TORQUE_POINTS);
  };
  EXPECT_TRUE(same(29, 28));
  EXPECT_TRUE(same(30, 31) && same(30, 32) && same(30, 33));
  // Rows 1 to 28 and the shared curve are all different.
  for (int a = 1; a <= 30; a++)
    for (int b = a + 1; b <= 30; b++)
      if (a != 29 && b != 29) {
        // Row 29 is left out because it shares the curve of row 28, and rows 31 to 33 because they
        // share that of row 30.
        EXPECT_FALSE(same(a, b)) << a << " " << b;
      }

  const float ROW1[TORQUE_POINTS] = {
      5,  5,   5,    5,    5,  8,    11,   14.1f, 22.2f, 22.5f, 28.1f, 32.7f, 33.5f,
      34.6f, 34, 33.2f, 32.2f, 31.1f, 29.3f, 27.3f, 26.2f, 24.7f, 22, 20, 0, -10, -11,
      -12, -13, -14, -15, -16, -17, -18, -19, -20, -21, -22, -23, -24, -25, -26, -27,
      -28, -29, -30, -31, -32, -33, -34};
  // Exact equality holds the table to these literals, with no rounding allowed.
  for (int i = 0; i < TORQUE_POINTS; i++) EXPECT_EQ(g_bike_models[0]->torque_open[i], ROW1[i]);
  EXPECT_FLOAT_EQ(g_bike_models[19]->torque_open[20], 15.966f);
}

}  // namespace
