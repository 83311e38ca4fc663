// The 33 built-in rows: values shared by every row, by engine class and by
// row, with the closed-throttle curves built from their class's rule.
#include "bike/bike_model.h"

#include <cstring>

#include "base/util/msg.h"

namespace {

using Curve = float[TORQUE_POINTS];

// Picks the rule closed_point() uses from point 4 on; points 0 to 3 are the same for every kind.
// CLOSED_FIFTY has no table of its own: it is the two-stroke curve at half strength.
enum ClosedCurve { CLOSED_FOUR_STROKE, CLOSED_TWO_STROKE, CLOSED_FIFTY };

// Values that rows of one class share. The constants below fill it by position, so moving or
// inserting a float member would shift numbers into the wrong fields without a compile error. Only
// inertia and max_rpm can be replaced by a single row; a different spring, mass or shift point
// needs another class.
struct EngineClass {
  const char* name;
  float frame_mass, fork_mass, swingarm_mass;
  // The two ends of the adjustment range, not the springs of two legs: element 0 applies at
  // setting 0 and element 1 at setting 1, with range_at() blending between them. shock_spring
  // works the same way.
  float fork_spring[2];
  float fork_rebound;
  float shock_spring[2];
  float shock_rebound;
  float inertia;
  float coupling[2];
  // A row that overrides max_rpm keeps both shift points of its class. The rm125 row, for example,
  // runs to 13750 but still has 9400 and 12000 here.
  float shift_down_rpm, shift_up_rpm, max_rpm;
  float rider_mass;
  // Selects the closed-throttle rule, so those curves need no table per row, unlike the open ones.
  ClosedCurve closed;
};

// Also serves the 350sxf row, which replaces the inertia with 0.0068359375 and keeps the rest,
// including the 12000 limit.
constexpr EngineClass CLASS_450F = {"450f", 4.735f, 0.703125f, 0.5025f, {376.3026f, 913.8778f},
                                    32, {2486.2852f, 5174.161f}, 650, 0.008850098f, {7500, 0.75f},
                                    6000, 10500, 12000, 5.46875f, CLOSED_FOUR_STROKE};
// The lowest speed limit of the five classes, which is why the open curves of its rows reach 0 at
// point 21 while those of the 450f rows reach it at point 24.
constexpr EngineClass CLASS_250 = {"250", 4.365625f, 0.75375f, 0.589375f, {322.5451f, 860.1203f},
                                   30, {2083.1038f, 4770.9795f}, 600, 0.0068359375f, {7500, 0.75f},
                                   6000, 9000, 10500, 5.46875f, CLOSED_TWO_STROKE};
// Same inertia as the 125 class but the four-stroke closed curve, so engine braking is stronger
// through the middle of the range: at point 10 it is -4 against -2.25.
constexpr EngineClass CLASS_250F = {"250f", 4.24f, 0.703125f, 0.504375f, {335.9845f, 873.5597f},
                                    30, {2217.4976f, 4905.3735f}, 600, 0.0048828125f, {7500, 0.75f},
                                    8000, 12500, 13250, 4.6875f, CLOSED_FOUR_STROKE};
// Shares its speeds with the 50 class. A row whose curve runs further has to bring its own
// max_rpm, as rm125 does.
constexpr EngineClass CLASS_125 = {"125", 3.65375f, 0.7396875f, 0.541875f, {322.5451f, 860.1203f},
                                   30, {1814.3163f, 4502.192f}, 600, 0.0048828125f, {7500, 0.75f},
                                   9400, 12000, 12750, 4.6875f, CLOSED_TWO_STROKE};
// Fork and swingarm masses, the shock and the speeds equal those of the 125 class. What differs is
// the frame mass, the fork springs, a much smaller inertia, its own coupling pair and the halved
// closed curve.
constexpr EngineClass CLASS_50 = {"50", 3.34125f, 0.7396875f, 0.541875f, {309.10574f, 846.6809f},
                                  30, {1814.3163f, 4502.192f}, 600, 0.0011935764f, {1200, 1},
                                  9400, 12000, 12750, 4.6875f, CLOSED_FIFTY};

// The two-stroke closed curve from point 4 to point 22; beyond it both
// stroke kinds fall by 1 every second point to -23.
constexpr float TWO_STROKE_KNEE[] = {-1,    -1.2f, -1.4f, -1.6f, -1.8f, -2, -2.25f,
                                     -2.5f, -2.75f, -3,   -3.33f, -3.67f, -4, -5,
                                     -6,    -7,    -8,    -9,    -10};

// One point of the closed-throttle curve, worked out at compile time. Points 0 to 3 are 2, 2, 1,
// 0, so the engine still pushes at the lowest speeds and drags from point 4 on. At point 10 a
// four-stroke gives -(8 / 2) = -4, a two-stroke knee entry 6 = -2.25, and the fifty half of that,
// -1.125. The index must not be negative.
constexpr float closed_point(ClosedCurve kind, int i) {
  constexpr float HEAD[] = {2, 2, 1, 0};
  // These points are returned before the halving below, so the fifty gets the full 2, 2, 1, 0 as
  // well.
  if (i < 4) return HEAD[i];
  // The division is done on integers before the cast, which makes the steps two points wide:
  // points 4 and 5 give -1, points 6 and 7 give -2. Dividing as floats would turn the steps into a
  // ramp.
  if (kind == CLOSED_FOUR_STROKE) return -(float)((i - 2) / 2);
  // The test keeps the knee index within its 19 entries, 0 to 18. The join is level: point 22
  // takes the last entry, -10, and point 23 gives -(11 - 1) = -10, the same as the four-stroke
  // rule there. Changing the table's length means changing both the 4 and the 23.
  float two = i < 23 ? TWO_STROKE_KNEE[i - 4] : -(float)(i / 2 - 1);
  return kind == CLOSED_FIFTY ? two * 0.5f : two;
}

// Full-throttle curves, one per engine; each flat at idle, one peak between
// the class's shift points, 0 at its top speed and negative beyond.
constexpr Curve OPEN_CRF450 = {
    5, 5, 5, 5, 5, 8, 11, 14.1f, 22.2f, 22.5f, 28.1f, 32.7f, 33.5f, 34.6f, 34, 33.2f, 32.2f,
    31.1f, 29.3f, 27.3f, 26.2f, 24.7f, 22, 20, 0, -10, -11, -12, -13, -14, -15, -16, -17, -18,
    -19, -20, -21, -22, -23, -24, -25, -26, -27, -28, -29, -30, -31, -32, -33, -34};
// Peaks at 35.2 on point 14 and drops from 21.1 on point 23 straight to 0 on point 24. That step
// and the negative tail after it hold the engine back past its limit.
constexpr Curve OPEN_KX450F = {
    5, 5, 5, 5, 5, 8.3f, 12.1f, 16.3f, 19.7f, 24.3f, 28.2f, 31.4f, 33.2f, 34.7f, 35.2f, 34.8f, 34,
    33, 31.4f, 29.6f, 27.8f, 26, 23.8f, 21.1f, 0, -10.5f, -11.5f, -12.5f, -13.5f, -14.5f, -15.5f,
    -16.5f, -17.5f, -18.5f, -19.5f, -20.5f, -21.5f, -22.5f, -23.5f, -24.5f, -25.5f, -26.5f, -27.5f,
    -28.5f, -29.5f, -30.5f, -31.5f, -32.5f, -33.5f, -34.5f};
constexpr Curve OPEN_RMZ450 = {
    5, 5, 5, 5, 8.7f, 13.2f, 16.3f, 20.9f, 24.6f, 28.3f, 30.2f, 32.2f, 33.3f, 33.8f, 33.3f, 32.7f,
    31.4f, 30, 28.3f, 27.1f, 25.2f, 23.3f, 20.7f, 18.9f, 0, -9.8f, -10.8f, -11.8f, -12.8f, -13.8f,
    -14.8f, -15.8f, -16.8f, -17.8f, -18.8f, -19.8f, -20.8f, -21.8f, -22.8f, -23.8f, -24.8f, -25.8f,
    -26.8f, -27.8f, -28.8f, -29.8f, -30.8f, -31.8f, -32.8f, -33.8f};
constexpr Curve OPEN_YZ450F = {
    5, 5, 5, 5, 5, 7.1f, 9.5f, 13.4f, 17.5f, 22.1f, 24.9f, 28.3f, 30.9f, 33.4f, 34.5f, 34.9f, 34.6f,
    33.7f, 32.5f, 30.7f, 29.3f, 27.1f, 24.9f, 21.6f, 0, -10.2f, -11.2f, -12.2f, -13.2f, -14.2f,
    -15.2f, -16.2f, -17.2f, -18.2f, -19.2f, -20.2f, -21.2f, -22.2f, -23.2f, -24.2f, -25.2f, -26.2f,
    -27.2f, -28.2f, -29.2f, -30.2f, -31.2f, -32.2f, -33.2f, -34.2f};
constexpr Curve OPEN_SXF450 = {
    5, 5, 5, 5, 7.7f, 11.1f, 15.7f, 20.1f, 23.6f, 26.7f, 29.8f, 32.7f, 34.4f, 35.5f, 35.8f, 35.4f,
    34.4f, 33.1f, 31.8f, 30.2f, 28.3f, 25.7f, 23.5f, 21.1f, 0, -10.6f, -11.6f, -12.6f, -13.6f,
    -14.6f, -15.6f, -16.6f, -17.6f, -18.6f, -19.6f, -20.6f, -21.6f, -22.6f, -23.6f, -24.6f, -25.6f,
    -26.6f, -27.6f, -28.6f, -29.6f, -30.6f, -31.6f, -32.6f, -33.6f, -34.6f};
// Used with the 450f class, so it reaches 0 at point 24 like the other curves there, but its peak
// of 31.4 comes late, at point 18. Its tail falls by 0.9 a point instead of 1.
constexpr Curve OPEN_SXF350 = {
    5, 5, 5, 5, 5, 5.8f, 7.9f, 10.2f, 12.9f, 14.9f, 17.9f, 20.7f, 23.6f, 25.5f, 27.4f, 29.1f, 30.5f,
    31.2f, 31.4f, 30.2f, 28.5f, 26.5f, 24.6f, 22, 0, -9, -9.9f, -10.8f, -11.7f, -12.6f, -13.5f,
    -14.4f, -15.3f, -16.2f, -17.1f, -18, -18.9f, -19.8f, -20.7f, -21.6f, -22.5f, -23.4f, -24.3f,
    -25.2f, -26.1f, -27, -27.9f, -28.8f, -29.7f, -30.6f};
// Zero falls on point 21, three points before the 450f curves, in line with the lower 10500 limit
// of the 250 class. The limit and the zero point are stored separately, so a change to one needs a
// matching change to the other.
constexpr Curve OPEN_SX250 = {
    5, 5, 5, 5, 5, 5.76f, 7.34f, 9.93f, 11.94f, 15.31f, 18.45f, 22.29f, 24.49f, 26.94f, 28.61f,
    30.06f, 30.4f, 29.09f, 26.34f, 24.08f, 20.06f, 0, -9, -9.9f, -10.8f, -11.7f, -12.6f, -13.5f,
    -14.4f, -15.3f, -16.2f, -17.1f, -18, -18.9f, -19.8f, -20.7f, -21.6f, -22.5f, -23.4f, -24.3f,
    -25.2f, -26.1f, -27, -27.9f, -28.8f, -29.7f, -30.6f, -31.5f, -32.4f, -33.3f};
constexpr Curve OPEN_CR250 = {
    5, 5, 5, 5, 5, 5.97f, 8.14f, 10.3f, 13.39f, 16.76f, 20.74f, 23.35f, 25.86f, 27.65f, 29.21f,
    29.6f, 28.3f, 26.87f, 24.52f, 21.94f, 18.35f, 0, -8.8f, -9.7f, -10.6f, -11.5f, -12.4f, -13.3f,
    -14.2f, -15.1f, -16, -16.9f, -17.8f, -18.7f, -19.6f, -20.5f, -21.4f, -22.3f, -23.2f, -24.1f,
    -25, -25.9f, -26.8f, -27.7f, -28.6f, -29.5f, -30.4f, -31.3f, -32.2f, -33.1f};
constexpr Curve OPEN_KX250 = {
    5, 5, 5, 5, 5.99f, 7.83f, 9.95f, 13.12f, 16.52f, 19.63f, 22.11f, 24.66f, 27.12f, 28.87f, 29.8f,
    30.1f, 29.23f, 27.68f, 25.29f, 22.19f, 19.26f, 0, -8.9f, -9.8f, -10.7f, -11.6f, -12.5f, -13.4f,
    -14.3f, -15.2f, -16.1f, -17, -17.9f, -18.8f, -19.7f, -20.6f, -21.5f, -22.4f, -23.3f, -24.2f,
    -25.1f, -26, -26.9f, -27.8f, -28.7f, -29.6f, -30.5f, -31.4f, -32.3f, -33.2f};
constexpr Curve OPEN_RM250 = {
    5, 5, 5, 5, 5, 5.53f, 6.51f, 8.83f, 11.41f, 14.75f, 17.05f, 20.18f, 22.96f, 25.84f, 27.35f,
    28.44f, 28.8f, 28.06f, 25.82f, 23.01f, 19.3f, 0, -8.5f, -9.4f, -10.3f, -11.2f, -12.1f, -13,
    -13.9f, -14.8f, -15.7f, -16.6f, -17.5f, -18.4f, -19.3f, -20.2f, -21.1f, -22, -22.9f, -23.8f,
    -24.7f, -25.6f, -26.5f, -27.4f, -28.3f, -29.2f, -30.1f, -31, -31.9f, -32.8f};
constexpr Curve OPEN_YZ250 = {
    5, 5, 5, 5, 5.6f, 7.56f, 10.03f, 13.5f, 15.9f, 19.22f, 22.12f, 25.67f, 27.62f, 29.39f, 30.32f,
    30.8f, 29.66f, 27.81f, 24.9f, 22.76f, 19.4f, 0, -9.1f, -10, -10.9f, -11.8f, -12.7f, -13.6f,
    -14.5f, -15.4f, -16.3f, -17.2f, -18.1f, -19, -19.9f, -20.8f, -21.7f, -22.6f, -23.5f, -24.4f,
    -25.3f, -26.2f, -27.1f, -28, -28.9f, -29.8f, -30.7f, -31.6f, -32.5f, -33.4f};
// In the 250f class the zero moves out to point 27 and the tail is shallower, falling by 0.6 a
// point from -6.4. The peak here is 21.4; the later tables for the same bike name peak at 20.9 and
// 20.3.
constexpr Curve OPEN_CRF250_2009 = {
    5, 5, 5, 5, 5, 5.61f, 6.72f, 8.13f, 9.32f, 10.66f, 12.1f, 13.87f, 15.2f, 16.46f, 17.51f,
    18.82f, 19.74f, 20.5f, 20.91f, 21.29f, 21.4f, 20.85f, 19.69f, 18.64f, 17.19f, 15.6f, 13.27f, 0,
    -6.4f, -7, -7.6f, -8.2f, -8.8f, -9.4f, -10, -10.6f, -11.2f, -11.8f, -12.4f, -13, -13.6f,
    -14.2f, -14.8f, -15.4f, -16, -16.6f, -17.2f, -17.8f, -18.4f, -19};
constexpr Curve OPEN_KX250F_2009 = {
    5, 5, 5, 5, 5, 5.55f, 6.44f, 7.57f, 8.55f, 9.98f, 11.52f, 13.11f, 14.32f, 15.61f, 17.01f,
    18.37f, 19.37f, 20.15f, 20.88f, 21.46f, 21.81f, 21.9f, 21.26f, 20.07f, 18.69f, 16.66f, 14.02f,
    0, -6.6f, -7.2f, -7.8f, -8.4f, -9, -9.6f, -10.2f, -10.8f, -11.4f, -12, -12.6f, -13.2f, -13.8f,
    -14.4f, -15, -15.6f, -16.2f, -16.8f, -17.4f, -18, -18.6f, -19.2f};
constexpr Curve OPEN_RMZ250_2009 = {
    5, 5, 5, 5, 5.73f, 6.93f, 7.8f, 9.22f, 10.55f, 12.21f, 13.26f, 14.57f, 15.72f, 17.15f, 18.06f,
    18.94f, 19.59f, 20.33f, 20.76f, 21.03f, 21.1f, 20.46f, 19.69f, 18.25f, 16.64f, 14.48f, 12.87f,
    0, -6.3f, -6.9f, -7.5f, -8.1f, -8.7f, -9.3f, -9.9f, -10.5f, -11.1f, -11.7f, -12.3f, -12.9f,
    -13.5f, -14.1f, -14.7f, -15.3f, -15.9f, -16.5f, -17.1f, -17.7f, -18.3f, -18.9f};
constexpr Curve OPEN_YZ250F_2009 = {
    5, 5, 5, 5, 5, 5.54f, 6.19f, 7.3f, 8.51f, 10.18f, 11.34f, 12.76f, 14.02f, 15.77f, 16.94f,
    18.15f, 18.97f, 20.08f, 20.78f, 21.35f, 21.58f, 21.7f, 21.16f, 19.76f, 18.1f, 15.54f, 13.67f, 0,
    -6.5f, -7.1f, -7.7f, -8.3f, -8.9f, -9.5f, -10.1f, -10.7f, -11.3f, -11.9f, -12.5f, -13.1f, -13.7f,
    -14.3f, -14.9f, -15.5f, -16.1f, -16.7f, -17.3f, -17.9f, -18.5f, -19.1f};
constexpr Curve OPEN_CRF250_2008 = {
    5, 5, 5, 5, 5, 5.56f, 6.45f, 7.72f, 9.25f, 10.61f, 11.89f, 13.22f, 14.85f, 16.18f, 17.33f,
    18.19f, 19.22f, 19.98f, 20.54f, 20.78f, 20.9f, 20.37f, 19.31f, 17.7f, 16.23f, 14.53f, 12.75f, 0,
    -6.3f, -6.9f, -7.5f, -8.1f, -8.7f, -9.3f, -9.9f, -10.5f, -11.1f, -11.7f, -12.3f, -12.9f, -13.5f,
    -14.1f, -14.7f, -15.3f, -15.9f, -16.5f, -17.1f, -17.7f, -18.3f, -18.9f};
constexpr Curve OPEN_KX250F_2008 = {
    5, 5, 5, 5, 5, 5.35f, 6.28f, 7.37f, 8.72f, 9.74f, 11.13f, 12.58f, 14.21f, 15.38f, 16.54f,
    17.68f, 18.88f, 19.75f, 20.37f, 20.84f, 21.18f, 21.3f, 20.63f, 19.29f, 17.46f, 15.76f, 13.42f,
    0, -6.4f, -7, -7.6f, -8.2f, -8.8f, -9.4f, -10, -10.6f, -11.2f, -11.8f, -12.4f, -13, -13.6f,
    -14.2f, -14.8f, -15.4f, -16, -16.6f, -17.2f, -17.8f, -18.4f, -19};
constexpr Curve OPEN_RMZ250_2008 = {
    5, 5, 5, 5, 5.78f, 6.79f, 8.19f, 9.12f, 10.47f, 11.69f, 13.33f, 14.37f, 15.55f, 16.49f, 17.74f,
    18.55f, 19.29f, 19.74f, 20.25f, 20.51f, 20.6f, 20.06f, 18.88f, 17.92f, 16.36f, 14.73f, 12.36f,
    0, -6.2f, -6.8f, -7.4f, -8, -8.6f, -9.2f, -9.8f, -10.4f, -11, -11.6f, -12.2f, -12.8f, -13.4f,
    -14, -14.6f, -15.2f, -15.8f, -16.4f, -17, -17.6f, -18.2f, -18.8f};
constexpr Curve OPEN_YZ250F_2008 = {
    5, 5, 5, 5, 5, 5.47f, 6.44f, 7.31f, 8.46f, 9.68f, 11.38f, 12.63f, 13.98f, 15.07f, 16.63f,
    17.74f, 18.81f, 19.45f, 20.27f, 20.77f, 21.13f, 21.2f, 20.36f, 19.35f, 17.71f, 15.94f, 13.14f,
    0, -6.4f, -7, -7.6f, -8.2f, -8.8f, -9.4f, -10, -10.6f, -11.2f, -11.8f, -12.4f, -13, -13.6f,
    -14.2f, -14.8f, -15.4f, -16, -16.6f, -17.2f, -17.8f, -18.4f, -19};
// The 125 tails fall by 0.45 a point, and this curve reaches 0 at point 26.
constexpr Curve OPEN_CR125 = {
    5, 5, 5, 5, 5, 5.114f, 5.423f, 5.848f, 6.537f, 7.476f, 8.471f, 9.386f, 10.339f, 11.531f,
    12.65f, 13.593f, 14.268f, 14.989f, 15.533f, 15.882f, 15.966f, 15.264f, 14.18f, 12.724f,
    10.693f, 8.781f, 0, -4.8f, -5.25f, -5.7f, -6.15f, -6.6f, -7.05f, -7.5f, -7.95f, -8.4f, -8.85f,
    -9.3f, -9.75f, -10.2f, -10.65f, -11.1f, -11.55f, -12, -12.45f, -12.9f, -13.35f, -13.8f,
    -14.25f, -14.7f};
constexpr Curve OPEN_KX125 = {
    5, 5, 5, 5, 5, 5.086f, 5.27f, 5.727f, 6.327f, 7.22f, 7.923f, 8.877f, 9.876f, 11.182f, 12.151f,
    13.095f, 13.924f, 14.882f, 15.568f, 16.033f, 16.289f, 16.4f, 15.77f, 14.205f, 12.179f, 9.512f,
    0, -4.9f, -5.35f, -5.8f, -6.25f, -6.7f, -7.15f, -7.6f, -8.05f, -8.5f, -8.95f, -9.4f, -9.85f,
    -10.3f, -10.75f, -11.2f, -11.65f, -12.1f, -12.55f, -13, -13.45f, -13.9f, -14.35f, -14.8f};
// Pulls two points longer than the other 125 curves, reaching 0 at point 28 instead of 26. Its row
// therefore raises max_rpm to 13750; with the class's 12750 the top of this curve would lie above
// the limit.
constexpr Curve OPEN_RM125 = {
    5, 5, 5, 5, 5, 5.039f, 5.232f, 5.55f, 6.151f, 6.65f, 7.399f, 8.141f, 9.331f, 10.208f, 11.216f,
    11.984f, 13.135f, 13.968f, 14.758f, 15.204f, 15.714f, 15.994f, 16.1f, 15.446f, 14.364f,
    12.531f, 11.143f, 9.177f, 0, -4.8f, -5.25f, -5.7f, -6.15f, -6.6f, -7.05f, -7.5f, -7.95f, -8.4f,
    -8.85f, -9.3f, -9.75f, -10.2f, -10.65f, -11.1f, -11.55f, -12, -12.45f, -12.9f, -13.35f, -13.8f};
constexpr Curve OPEN_YZ125 = {
    5, 5, 5, 5, 5.084f, 5.352f, 5.87f, 6.408f, 7.087f, 7.834f, 8.967f, 9.938f, 10.956f, 11.758f,
    12.927f, 13.872f, 14.796f, 15.33f, 15.979f, 16.413f, 16.732f, 16.8f, 15.773f, 13.639f, 11.774f,
    9.408f, 0, -5, -5.45f, -5.9f, -6.35f, -6.8f, -7.25f, -7.7f, -8.15f, -8.6f, -9.05f, -9.5f,
    -9.95f, -10.4f, -10.85f, -11.3f, -11.75f, -12.2f, -12.65f, -13.1f, -13.55f, -14, -14.45f,
    -14.9f};
constexpr Curve OPEN_SX125 = {
    5, 5, 5, 5, 5, 5.059f, 5.266f, 5.64f, 6.052f, 6.681f, 7.522f, 8.525f, 9.414f, 10.309f,
    11.383f, 12.54f, 13.551f, 14.297f, 15.047f, 15.722f, 16.261f, 16.509f, 16.6f, 15.126f, 12.655f,
    9.96f, 0, -5, -5.45f, -5.9f, -6.35f, -6.8f, -7.25f, -7.7f, -8.15f, -8.6f, -9.05f, -9.5f, -9.95f,
    -10.4f, -10.85f, -11.3f, -11.75f, -12.2f, -12.65f, -13.1f, -13.55f, -14, -14.45f, -14.9f};
constexpr Curve OPEN_CRF250_2007 = {
    5, 5, 5, 5, 5, 5.59f, 6.74f, 7.61f, 8.93f, 10.21f, 11.93f, 13.1f, 14.39f, 15.49f, 16.9f,
    17.88f, 18.72f, 19.29f, 19.87f, 20.19f, 20.3f, 19.65f, 18.86f, 17.55f, 16.03f, 13.89f, 12.18f,
    0, -6.1f, -6.7f, -7.3f, -7.9f, -8.5f, -9.1f, -9.7f, -10.3f, -10.9f, -11.5f, -12.1f, -12.7f,
    -13.3f, -13.9f, -14.5f, -15.1f, -15.7f, -16.3f, -16.9f, -17.5f, -18.1f, -18.7f};
constexpr Curve OPEN_KX250F_2007 = {
    5, 5, 5, 5, 5, 5.59f, 6.29f, 7.4f, 8.56f, 10.3f, 11.55f, 12.99f, 14.13f, 15.82f, 17.01f,
    18.18f, 18.87f, 19.77f, 20.33f, 20.72f, 20.8f, 20.45f, 19.52f, 18.4f, 16.44f, 14.91f, 12.9f, 0,
    -6.2f, -6.8f, -7.4f, -8, -8.6f, -9.2f, -9.8f, -10.4f, -11, -11.6f, -12.2f, -12.8f, -13.4f, -14,
    -14.6f, -15.2f, -15.8f, -16.4f, -17, -17.6f, -18.2f, -18.8f};
constexpr Curve OPEN_RMZ250_2007 = {
    5, 5, 5, 5, 5.64f, 6.51f, 7.61f, 9.04f, 10.3f, 11.49f, 12.56f, 13.97f, 15.18f, 16.28f, 17.03f,
    17.96f, 18.7f, 19.35f, 19.66f, 19.92f, 20, 19.46f, 18.48f, 16.81f, 15.25f, 13.46f, 11.8f, 0,
    -6, -6.6f, -7.2f, -7.8f, -8.4f, -9, -9.6f, -10.2f, -10.8f, -11.4f, -12, -12.6f, -13.2f, -13.8f,
    -14.4f, -15, -15.6f, -16.2f, -16.8f, -17.4f, -18, -18.6f};
// Two rows point at this curve, yz250f(2007) and yz250f_se(2006), so an edit changes both bikes.
constexpr Curve OPEN_YZ250F_2007 = {
    5, 5, 5, 5, 5, 5.34f, 6.17f, 7.23f, 8.58f, 9.64f, 10.89f, 12.24f, 13.82f, 15.06f, 16.14f,
    17.19f, 18.32f, 19.23f, 19.83f, 20.27f, 20.58f, 20.7f, 19.96f, 18.5f, 16.55f, 14.73f, 12.63f, 0,
    -6.2f, -6.8f, -7.4f, -8, -8.6f, -9.2f, -9.8f, -10.4f, -11, -11.6f, -12.2f, -12.8f, -13.4f, -14,
    -14.6f, -15.2f, -15.8f, -16.4f, -17, -17.6f, -18.2f, -18.8f};
// Stays at 1 for the first ten points and peaks at only 4.1 on point 21. All four rows of the 50
// class share it, so they cannot be tuned apart without giving one of them its own table.
constexpr Curve OPEN_RS50 = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.068f, 1.234f, 1.562f, 1.826f, 2.203f, 2.552f, 3.049f,
    3.376f, 3.682f, 3.871f, 4.05f, 4.1f, 3.847f, 3.317f, 2.888f, 2.296f, 0, -1.2f, -1.32f, -1.44f,
    -1.56f, -1.68f, -1.8f, -1.92f, -2.04f, -2.16f, -2.28f, -2.4f, -2.52f, -2.64f, -2.76f, -2.88f,
    -3, -3.12f, -3.24f, -3.36f, -3.48f, -3.6f, -3.72f, -3.84f};

// The rider model's bone rest points, shared by every row.
constexpr float RIDER_BIND_POINTS[9][3] = {
    {-1.456f, 0.875f, 0.01f}, {1.456f, 0.875f, 0.01f},  {-0.556f, 0.875f, 0.01f},
    {0.556f, 0.875f, 0.01f},  {-0.269f, -2.208f, 0.01f}, {0.269f, -2.208f, 0.01f},
    {-0.269f, -0.88f, 0.01f}, {0.269f, -0.88f, 0.01f},   {0, -0.88f, 0.01f}};

// Left points of the skeleton; the right ones mirror them in x.
constexpr float HEAD_POINT[3] = {0, 0.8084f, -0.9434f};
// Left is negative x throughout these points. make_model() derives the right side by changing only
// the sign of x, here to 0.556, so an uneven pose cannot be expressed with them.
constexpr float LEFT_SHOULDER[3] = {-0.556f, 0.5804f, -0.6545f};
constexpr float LEFT_HIP[3] = {-0.269f, -0.5709f, 0.6706f};
constexpr float LEFT_GRIP[3] = {-1.097f, 1.145f, 0.753f};
constexpr float LEFT_PEG[3] = {-0.6f, -0.557f, 0.584f};

// The seven names a row builds from its prefix, in table order.
struct RowNames {
  // The members are filled by position in ROW_NAMES, and all have the same type, so a changed
  // order here without the same change in the macro would compile and give parts the wrong files.
  const char* frame_model;
  const char* bike_texture;
  const char* fork_upper_model;
  const char* fork_lower_model;
  const char* swingarm_model;
  const char* side_plates_model;
  const char* front_plate_model;
};
// A macro and not a function because the names are made by joining adjacent string literals at
// compile time: "crf450" gives "@crf450_frame.wm". P must therefore be a literal, never a
// variable. The results have static lifetime, so the models can keep the bare pointers.
#define ROW_NAMES(P, TEXTURE)                                                              \
  RowNames {                                                                             \
    "@" P "_frame.wm", TEXTURE, "@" P "_fork_upper.wm", "@" P "_fork_lower.wm",            \
        "@" P "_swingarm.wm", "@" P "_side_plates.wm", "@" P "_front_plate.wm"            \
  }
// The usual case, where the texture carries the same prefix as the models. The yz250f_se row calls
// ROW_NAMES directly to put its own texture on the yz250f parts.
#define PREFIX_NAMES(P) ROW_NAMES(P, "@" P ".png")

// What one table line states; make_model() merges it with the engine class. A Row lasts only for
// the call that expands it, so the pointers it holds must refer to static data, as the class
// constants, curves and literals do.
struct Row {
  const char* name;
  const EngineClass* engine;
  RowNames names;
  float primary_ratio;
  float countershaft_teeth, rear_sprocket_teeth;
  // A row may list fewer ratios than GEAR_COUNT. The language fills the rest with 0, which
  // make_model() then turns into -1.
  float gears[GEAR_COUNT];
  // Must point to at least TORQUE_POINTS values; the pointer carries no length. The values are
  // copied into the model, so rows sharing a curve still end up with separate arrays.
  const float* torque_open;
  float inertia;  // 0: the class's
  float max_rpm;  // 0: the class's
};

// Writes exactly three floats, so the target must have room for them. Being constexpr lets
// make_model() fill array members, which cannot be assigned from a brace list, at compile time.
constexpr void copy3(float* to, float x, float y, float z) {
  to[0] = x;
  to[1] = y;
  to[2] = z;
}

// The mirror factor touches x alone: 1 copies the point and -1 reflects it across the plane x = 0.
constexpr void copy3(float* to, const float* from, float mirror = 1) {
  copy3(to, from[0] * mirror, from[1], from[2]);
}

// Expands one row into a complete model by laying down the values common to all bikes, then the
// class's, then the row's own. It runs at compile time for the table below, so each step has to
// remain a constant expression. The row's engine pointer must not be null, as it is read first.
constexpr BikeModel make_model(const Row& row) {
  const EngineClass& c = *row.engine;
  // The braces matter: members not assigned below, such as the lower ends of the two preload
  // ranges, still get a defined initial value. Without them those members would be indeterminate
  // and the result could not be a constant.
  BikeModel m{};
  m.name = row.name;
  m.engine_class = c.name;
  // Both wheels and the positions and sizes that follow are the same for every bike, so a change
  // to one of them here moves that part on all 33 rows.
  m.front_wheel_spec = {{0, 1.09f, 1.11f}, 0.8333333f, 0.33333334f, 0.40625f, 0.5f, 0.15625f};
  m.rear_wheel_spec = {{0, 1.04f, 6}, 0.75f, 0.33333334f, 0.46875f, 0.5f, 0.3125f};
  copy3(m.frame_pos, 0, 1.98f, 3.6f);
  m.frame_mass = c.frame_mass;
  copy3(m.frame_size, 0.8333333f, 1.6666666f, 1.6666666f);
  copy3(m.steering_pos, 0, 2.9f, 2.16f);
  copy3(m.swingarm_pos, 0, 1.34f, 4.99f);
  copy3(m.swingarm_pivot, 0, 1.58f, 4.17f);
  copy3(m.fork_lower_pos, 0, 1.77f, 1.59f);
  m.fork_leg_spacing = 0.8333333f;
  m.fork_length = 3;
  m.fork_mass = c.fork_mass;
  m.fork_spring_range[0] = c.fork_spring[0];
  m.fork_spring_range[1] = c.fork_spring[1];
  m.fork_preload_range[1] = 0.083333336f;
  // This range runs downward: setting 0 gives the larger value and setting 1 the smaller. Code
  // that reads it must interpolate from element 0 and not assume it is the minimum.
  m.fork_oil_range[0] = 0.41666666f;
  m.fork_oil_range[1] = 0.25f;
  m.fork_compression = 60;
  m.fork_rebound = c.fork_rebound;
  m.fork_travel = 1;
  m.swingarm_mass = c.swingarm_mass;
  m.shock_spring_range[0] = c.shock_spring[0];
  m.shock_spring_range[1] = c.shock_spring[1];
  m.shock_preload_range[1] = 0.0275f;
  m.shock_compression = 800;
  m.shock_rebound = c.shock_rebound;
  m.rear_travel = 0.55f;
  m.shock_leverage[0] = m.shock_leverage[1] = 0.61538464f;
  m.primary_ratio = row.primary_ratio;
  m.countershaft_teeth = row.countershaft_teeth;
  m.rear_sprocket_teeth = row.rear_sprocket_teeth;
  // Gears the row left out arrive as 0 and are stored as -1, so an absent gear is never a zero
  // ratio. The crf450 row lists five, so its sixth entry becomes -1, while kx125 fills six.
  for (int i = 0; i < GEAR_COUNT; i++) m.gear_ratios[i] = row.gears[i] != 0 ? row.gears[i] : -1;
  // Zero means "not given", so a row cannot ask for an inertia of exactly 0. The 350sxf row is the
  // one that supplies a value, 0.0068359375 in place of 0.008850098; the limit below follows the
  // same rule.
  m.engine_inertia = row.inertia != 0 ? row.inertia : c.inertia;
  m.crank_coupling[0] = c.coupling[0];
  m.crank_coupling[1] = c.coupling[1];
  // Both curves are filled over the same index, so point i means the same engine speed in each and
  // the two can be compared or blended point by point.
  for (int i = 0; i < TORQUE_POINTS; i++) {
    m.torque_closed[i] = closed_point(c.closed, i);
    m.torque_open[i] = row.torque_open[i];
  }
  m.shift_down_rpm = c.shift_down_rpm;
  m.shift_up_rpm = c.shift_up_rpm;
  m.max_rpm = row.max_rpm != 0 ? row.max_rpm : c.max_rpm;
  copy3(m.rider_slide_axis, 0, 0.083333336f, 0.083333336f);
  copy3(m.rider_pos, 0, 4.5f, 4.12f);
  m.rider_slide_min = -0.6666667f;
  m.rider_slide_max = 0.5f;
  m.rider_mass = c.rider_mass;
  // Models and plates follow the row's prefix, while the frame, fork and swingarm shapes are
  // generic files. Bikes that look different thus share the same shape files.
  m.frame_model_name = row.names.frame_model;
  m.frame_shape_name = "@generic_frame.shp";
  m.bike_texture_name = row.names.bike_texture;
  m.fork_upper_model_name = row.names.fork_upper_model;
  m.fork_upper_shape_name = "@generic_fork_upper.shp";
  m.fork_lower_model_name = row.names.fork_lower_model;
  m.fork_lower_shape_name = "@generic_fork_lower.shp";
  m.swingarm_model_name = row.names.swingarm_model;
  m.swingarm_shape_name = "@generic_swingarm.shp";
  m.front_wheel_model_name = "@front_wheel.wm";
  m.front_wheel_shape_name = "@front_wheel.shp";
  m.rear_wheel_model_name = "@rear_wheel.wm";
  m.rear_wheel_shape_name = "@rear_wheel.shp";
  m.wheel_texture_name = "@wheels.png";
  m.head_model_name = "@rider_head.wm";
  m.head_texture_name = "@rider_head.png";
  m.rider_model_name = "@rider_body.wm";
  m.rider_fp_model_name = "@rider_body_fp.wm";
  m.rider_shape_name = "@generic_rider.shp";
  m.rider_texture_name = "@rider_body.png";
  m.side_plates_model_name = row.names.side_plates_model;
  m.front_plate_model_name = row.names.front_plate_model;
  m.rider_plate_model_name = "@rider_plate.wm";
  copy3(m.rider_points[RIDER_HEAD], HEAD_POINT);
  // The order of this list has to match the order of the joints in the rider point enumeration:
  // shoulder, hip, grip, peg.
  const float* left[] = {LEFT_SHOULDER, LEFT_HIP, LEFT_GRIP, LEFT_PEG};
  // Relies on the enumeration alternating left and right, so that each joint pair lies two entries
  // after the one before. With k = 1 the left hip goes to RIDER_LEFT_SHOULDER + 2 and its mirror
  // image to RIDER_RIGHT_SHOULDER + 2. Reordering those constants would send points to the wrong
  // joints without an error.
  for (int k = 0; k < 4; k++) {
    copy3(m.rider_points[RIDER_LEFT_SHOULDER + 2 * k], left[k]);
    copy3(m.rider_points[RIDER_RIGHT_SHOULDER + 2 * k], left[k], -1);
  }
  m.rider_lengths[RIDER_UPPER_ARM] = 0.9f;
  m.rider_lengths[RIDER_FOREARM] = 1.15f;
  m.rider_lengths[RIDER_THIGH] = 1.328f;
  m.rider_lengths[RIDER_SHIN] = 1.701f;
  // Stored as a pointer, not copied, so all models refer to the one static array.
  m.rider_bind_points = RIDER_BIND_POINTS;
  return m;
}

// Gear sets shared by several rows.
#define GEARS_CRF250 {2.142857f, 1.75f, 1.45f, 1.2272727f, 1.0416666f}
// A macro because it has to expand to a brace list: an array member such as Row::gears cannot be
// initialized from another array.
#define GEARS_KX250F {2.142857f, 1.7857143f, 1.4444444f, 1.2f, 1.0526316f}
#define GEARS_RMZ250 {2.1538463f, 1.7647059f, 1.4705882f, 1.2380953f, 1.0909091f}
// The 50 class rows are the only users, and this is the one shared set with six ratios, so none of
// its first six gears becomes -1.
#define GEARS_RS50 {3.090909f, 2, 1.5f, 1.2f, 1.0454545f, 0.95652175f}

// Built completely at compile time. Order matters as well as content, since fallback lookups take
// the first name that fits: the first with "125" is cr125 and the first with "250f" is
// kx250f(2009). A new row needs a higher BIKE_MODEL_COUNT and its own entry in g_bike_models.
constexpr BikeModel ROWS[BIKE_MODEL_COUNT] = {
    make_model({"crf450(2011)", &CLASS_450F, PREFIX_NAMES("crf450"), 2.7391305f, 13, 48,
                {1.8f, 1.4705882f, 1.2352941f, 1.05f, 0.90909094f}, OPEN_CRF450, 0, 0}),
    make_model({"kx450f(2011)", &CLASS_450F, PREFIX_NAMES("kx450f"), 2.7272727f, 13, 50,
                {1.75f, 1.4117647f, 1.1875f, 1, 0.875f}, OPEN_KX450F, 0, 0}),
    make_model({"rmz450(2011)", &CLASS_450F, PREFIX_NAMES("rmz450"), 2.625f, 13, 50,
                {1.8f, 1.4705882f, 1.2352941f, 1.05f, 0.90909094f}, OPEN_RMZ450, 0, 0}),
    make_model({"yz450f(2011)", &CLASS_450F, PREFIX_NAMES("yz450f"), 2.652174f, 13, 48,
                {1.9285715f, 1.5333333f, 1.2777778f, 1.0909091f, 0.95238096f}, OPEN_YZ450F, 0, 0}),
    make_model({"450sxf(2011)", &CLASS_450F, PREFIX_NAMES("450sxf"), 2.5517242f, 14, 52,
                {2.125f, 1.6315789f, 1.3f, 1.0869565f, 0.9230769f}, OPEN_SXF450, 0, 0}),
    make_model({"350sxf(2011)", &CLASS_450F, PREFIX_NAMES("350sxf"), 3.0416667f, 14, 50,
                {2, 1.625f, 1.3333334f, 1.1428572f, 0.95454544f}, OPEN_SXF350, 0.0068359375f, 0}),
    make_model({"250sx(2012)", &CLASS_250, PREFIX_NAMES("250sx"), 2.7692308f, 13, 48,
                {2, 1.6f, 1.3333334f, 1.1428572f, 0.95454544f}, OPEN_SX250, 0, 0}),
    make_model({"cr250(2007)", &CLASS_250, PREFIX_NAMES("cr250"), 3, 13, 49,
                {1.8f, 1.4705882f, 1.2105263f, 1, 0.8695652f}, OPEN_CR250, 0, 0}),
    make_model({"kx250(2006)", &CLASS_250, PREFIX_NAMES("kx250"), 3, 13, 51,
                {1.8f, 1.4375f, 1.1764706f, 1, 0.8695652f}, OPEN_KX250, 0, 0}),
    make_model({"rm250(2008)", &CLASS_250, PREFIX_NAMES("rm250"), 3, 13, 50,
                {1.8f, 1.4705882f, 1.2105263f, 1, 0.8695652f}, OPEN_RM250, 0, 0}),
    make_model({"yz250(2012)", &CLASS_250, PREFIX_NAMES("yz250"), 3, 14, 50,
                {1.9285715f, 1.5333333f, 1.2777778f, 1.0909091f, 0.95238096f}, OPEN_YZ250, 0, 0}),
    make_model({"crf250(2009)", &CLASS_250F, PREFIX_NAMES("crf250"), 3.1666667f, 13, 51,
                GEARS_CRF250, OPEN_CRF250_2009, 0, 0}),
    make_model({"kx250f(2009)", &CLASS_250F, PREFIX_NAMES("kx250f"), 3.35f, 13, 48, GEARS_KX250F,
                OPEN_KX250F_2009, 0, 0}),
    make_model({"rmz250(2009)", &CLASS_250F, PREFIX_NAMES("rmz250"), 3.2105262f, 13, 48,
                GEARS_RMZ250, OPEN_RMZ250_2009, 0, 0}),
    make_model({"yz250f(2009)", &CLASS_250F, PREFIX_NAMES("yz250f"), 3.3529413f, 13, 48,
                GEARS_CRF250, OPEN_YZ250F_2009, 0, 0}),
    make_model({"crf250(2008)", &CLASS_250F, PREFIX_NAMES("crf250"), 3.1666667f, 13, 51,
                GEARS_CRF250, OPEN_CRF250_2008, 0, 0}),
    make_model({"kx250f(2008)", &CLASS_250F, PREFIX_NAMES("kx250f"), 3.35f, 13, 48, GEARS_KX250F,
                OPEN_KX250F_2008, 0, 0}),
    make_model({"rmz250(2008)", &CLASS_250F, PREFIX_NAMES("rmz250"), 3.2105262f, 13, 48,
                GEARS_RMZ250, OPEN_RMZ250_2008, 0, 0}),
    make_model({"yz250f(2008)", &CLASS_250F, PREFIX_NAMES("yz250f"), 3.3529413f, 13, 48,
                GEARS_CRF250, OPEN_YZ250F_2008, 0, 0}),
    make_model({"cr125", &CLASS_125, PREFIX_NAMES("cr125"), 3.15f, 13, 52,
                {2.357143f, 1.8666667f, 1.5789474f, 1.2941177f, 1.1333333f}, OPEN_CR125, 0, 0}),
    make_model({"kx125", &CLASS_125, PREFIX_NAMES("kx125"), 3.2f, 13, 51,
                {2.3846154f, 1.8571428f, 1.5294118f, 1.2941177f, 1.125f, 1}, OPEN_KX125, 0, 0}),
    make_model({"rm125", &CLASS_125, PREFIX_NAMES("rm125"), 3.368421f, 12, 50,
                {2.0714285f, 1.6875f, 1.4444444f, 1.2f, 1.0526316f, 0.95}, OPEN_RM125, 0, 13750}),
    make_model({"yz125", &CLASS_125, PREFIX_NAMES("yz125"), 3.368421f, 13, 48,
                {2.3846154f, 1.9333333f, 1.5882353f, 1.3529412f, 1.2f, 1.0952381f}, OPEN_YZ125, 0,
                0}),
    make_model({"125sx", &CLASS_125, PREFIX_NAMES("125sx"), 3.0434783f, 13, 50,
                {2.4615386f, 2, 1.6470588f, 1.4f, 1.2105263f, 1.0909091f}, OPEN_SX125, 0, 0}),
    make_model({"crf250(2007)", &CLASS_250F, PREFIX_NAMES("crf250"), 3.1666667f, 13, 51,
                GEARS_CRF250, OPEN_CRF250_2007, 0, 0}),
    make_model({"kx250f(2007)", &CLASS_250F, PREFIX_NAMES("kx250f"), 3.35f, 13, 48, GEARS_KX250F,
                OPEN_KX250F_2007, 0, 0}),
    make_model({"rmz250(2007)", &CLASS_250F, PREFIX_NAMES("rmz250"), 3.2105262f, 13, 48,
                GEARS_RMZ250, OPEN_RMZ250_2007, 0, 0}),
    make_model({"yz250f(2007)", &CLASS_250F, PREFIX_NAMES("yz250f"), 3.3529413f, 13, 48,
                GEARS_CRF250, OPEN_YZ250F_2007, 0, 0}),
    make_model({"yz250f_se(2006)", &CLASS_250F, ROW_NAMES("yz250f", "@yz250f_se.png"), 3.3529413f,
                13, 48, GEARS_CRF250, OPEN_YZ250F_2007, 0, 0}),
    make_model({"rs50cr", &CLASS_50, PREFIX_NAMES("cr125"), 3.7142856f, 12, 55, GEARS_RS50,
                OPEN_RS50, 0, 0}),
    make_model({"rs50kx", &CLASS_50, PREFIX_NAMES("kx125"), 3.7142856f, 12, 55, GEARS_RS50,
                OPEN_RS50, 0, 0}),
    make_model({"rs50rm", &CLASS_50, PREFIX_NAMES("rm125"), 3.7142856f, 12, 55, GEARS_RS50,
                OPEN_RS50, 0, 13750}),
    make_model({"rs50yz", &CLASS_50, PREFIX_NAMES("yz125"), 3.7142856f, 12, 55, GEARS_RS50,
                OPEN_RS50, 0, 0}),
};

// Limits a setting to 0 through 1. A NaN fails both comparisons and comes back unchanged.
float clamp01(float x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

// Maps a setting to a value between the two ends, and works for falling ranges too: with ends
// 0.41666666 and 0.25, a setting of 0.5 gives about 0.3333. Settings outside 0 to 1 give the
// nearer end, never a value beyond it.
float range_at(const float* range, float x) { return range[0] + clamp01(x) * (range[1] - range[0]); }

}  // namespace

// The extra last element is the null that ends the searches below, which use no count. The entries
// are listed by hand: if BIKE_MODEL_COUNT grew without a new entry here, the array would be padded
// with another null and the added row would never be found.
const BikeModel* const g_bike_models[BIKE_MODEL_COUNT + 1] = {
    &ROWS[0],  &ROWS[1],  &ROWS[2],  &ROWS[3],  &ROWS[4],  &ROWS[5],  &ROWS[6],
    &ROWS[7],  &ROWS[8],  &ROWS[9],  &ROWS[10], &ROWS[11], &ROWS[12], &ROWS[13],
    &ROWS[14], &ROWS[15], &ROWS[16], &ROWS[17], &ROWS[18], &ROWS[19], &ROWS[20],
    &ROWS[21], &ROWS[22], &ROWS[23], &ROWS[24], &ROWS[25], &ROWS[26], &ROWS[27],
    &ROWS[28], &ROWS[29], &ROWS[30], &ROWS[31], &ROWS[32], nullptr};

// Finds a row by its exact name, case and year included: "crf250" finds nothing, while
// "crf250(2009)" does. Returns null for a null or unknown name, and the first match if two rows
// had the same name. The result points into the static table and must not be freed.
const BikeModel* bike_model_find(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; g_bike_models[i]; i++)
    if (strcmp(g_bike_models[i]->name, name) == 0) return g_bike_models[i];
  return nullptr;
}

// Returns the first row, in table order, whose name contains the text, or null. The text must not
// be null. An empty text would match the first row, because strstr() finds it in any string.
static const BikeModel* first_containing(const char* part) {
  for (int i = 0; g_bike_models[i]; i++)
    if (strstr(g_bike_models[i]->name, part)) return g_bike_models[i];
  return nullptr;
}

// Picks a model for any name and never returns null. A name the table lacks falls back by class:
// "xx125" gets cr125 since it contains "125", and everything else gets kx250f(2009), even a name
// with "450" in it. Each fallback is reported with a message, an exact match is not.
const BikeModel* bike_model_for_bike(const char* name) {
  if (const BikeModel* exact = bike_model_find(name)) return exact;
  // Has to come before strstr() and the message, which both need a real string. A null name then
  // takes the same path as an unknown one.
  if (!name) name = "";
  const BikeModel* chosen = strstr(name, "125") ? first_containing("125") : nullptr;
  if (!chosen) chosen = first_containing("250f");
  // Keeps the promise of a non-null result even if the table were edited so that no name contained
  // "250f".
  if (!chosen) chosen = g_bike_models[0];
  // The precision limits each name to 20 characters in the message, however long the requested one
  // is.
  msg_printf("bike info for '%.20s' not found using '%.20s' instead", name, chosen->name);
  return chosen;
}

// Converts a setting to the figure shown for the fork spring. For the 450f class, setting 0 gives
// 376.3026 * 0.000744082, about 0.28, and setting 1 about 0.68. The factor is half the one used
// for the shock, so the two are not interchangeable.
float bike_model_fork_spring_display(const BikeModel* model, float x) {
  return range_at(model->fork_spring_range, x) * 0.0007440819724087572f;
}

// The upper end, 0.083333336, comes out as about 25.4 and is the same for every bike.
float bike_model_fork_preload_display(const BikeModel* model, float x) {
  return range_at(model->fork_preload_range, x) * 304.8f;
}

// The shown figure falls as the setting rises, from about 127 at 0 to about 76.2 at 1, because the
// range itself is stored high to low.
float bike_model_fork_oil_display(const BikeModel* model, float x) {
  return range_at(model->fork_oil_range, x) * 304.8f;
}

// For the 450f class this runs from about 3.7 at setting 0 to about 7.7 at setting 1.
float bike_model_shock_spring_display(const BikeModel* model, float x) {
  return range_at(model->shock_spring_range, x) * 0.0014881639448175144f;
}

// Setting 1 gives 0.0275 * 304.8, about 8.38, so the shock's preload scale ends well below the
// fork's.
float bike_model_shock_preload_display(const BikeModel* model, float x) {
  return range_at(model->shock_preload_range, x) * 304.8f;
}

float bike_model_countershaft_teeth(const BikeModel* model) { return model->countershaft_teeth; }

float bike_model_rear_sprocket_teeth(const BikeModel* model) { return model->rear_sprocket_teeth; }
