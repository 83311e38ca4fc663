#include "bike/torus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include "support/case_name.h"

namespace {

constexpr float BIG_R = 1.0f, SMALL_R = 0.3f;

// A triangle whose (T1 - T0) x (T2 - T0) points up, as the ground's do.
struct Tri {
  Vec3 v[3];
};
Tri up_tri(Vec3 a, Vec3 b, Vec3 c) {
  if (cross(b - a, c - a).y < 0.0f) std::swap(b, c);
  return {{a, b, c}};
}
// A large flat triangle at height y around (x, z).
Tri flat(float x, float z, float y = 0.0f) {
  return up_tri({x - 20, y, z - 20}, {x + 40, y, z - 20}, {x - 20, y, z + 40});
}

struct DepthCase {
  const char* name;
  float tolerance;      // of normal and point
  Tri tri;
  Vec3 c, a;
  float depth;          // expected, within 1e-5
  Vec3 normal;          // expected direction (normalised before comparing)
  bool check_point;
  Vec3 point;
  bool quick_is_zero;   // the quick form leaves this case to the fallback
};

Vec3 unit(Vec3 v) { return v * (1.0f / length(v)); }

// A slope rising 0.5 ft per foot along x, through the origin.
Tri slope() { return up_tri({-20, -10, -20}, {20, 10, -20}, {-20, -10, 20}); }

const DepthCase DEPTH_CASES[] = {
    {"upright pressed 0.1 ft into flat ground", 1e-4f, flat(0, 0), {0, BIG_R + SMALL_R - 0.1f, 0},
     {1, 0, 0}, 0.1f, {0, 1, 0}, true, {0, -0.1f, 0}, false},
    {"crossing: centre 0.5 ft above the plane", 1e-4f, flat(0, 0), {0, 0.5f, 0}, {1, 0, 0},
     0.5f + SMALL_R, {0, 1, 0}, true, {0, -0.5f - SMALL_R, 0}, false},
    {"sunk below a slope within its prism", 1e-4f, slope(), {2, -4, -3}, {1, 0, 0}, 2 * BIG_R,
     {0, 1, 0}, true, {2, -5, -3}, false},
    {"sunk, tilted axle", 1e-4f, slope(), {-3, -5, 1}, unit({1, 1, 0.3f}), 2 * BIG_R, {0, 1, 0},
     false, {}, false},
    // The wheel plane x = 0 crosses the plane y = 0 outside the triangle,
    // whose near edge z = 0.5 pierces the wheel plane inside the circle.
    {"piercing edge", 1e-4f, up_tri({-1, 0, 0.5f}, {1, 0, 0.5f}, {0.3f, 0, 2}), {0, 0.5f, 0},
     {1, 0, 0}, SMALL_R - TORUS_EPSILON, {0, 0, 0}, false, {}, false},
    {"piercing edge reaching deeper in", 1e-4f, up_tri({-1, 0, 0.1f}, {1, 0, 0.1f}, {0.3f, 0, 2}),
     {0, 0.5f, 0}, {1, 0, 0}, SMALL_R - TORUS_EPSILON, {0, 0, 0}, false, {}, false},
    // Axle exactly vertical, as float rounding leaves it far from the origin.
    {"lying flat, axle vertical", 1e-4f, flat(1000, 1000), {1000, 0.1f, 1000}, {0, 1, 0},
     SMALL_R - 0.1f, {0, 1, 0}, true, {1000 + BIG_R, -0.2f, 1000}, false},
    // The tube just beyond a triangle's edge x = 0: only the nearest-feature
    // search finds the contact, at the edge point under the wheel.
    {"tube beyond an edge (fallback)", 2e-3f, up_tri({0, 0, -5}, {-10, 0, -5}, {0, 0, 5}),
     {0.15f, BIG_R + 0.1f, 0}, {0, 0, 1},
     SMALL_R - (std::sqrt(0.15f * 0.15f + 1.1f * 1.1f) - BIG_R), {0.15f, 1.1f, 0}, true,
     {0, 0, 0}, true},
};

class TorusDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(TorusDepth, DepthNormalAndPoint) {
  const DepthCase& k = GetParam();
  Vec3 point, normal;
  float depth = torus_triangle_depth(&point, &normal, k.c, k.a, BIG_R, SMALL_R, k.tri.v);
  EXPECT_NEAR(depth, k.depth, 1e-5f);
  ASSERT_TRUE(vec3_finite(normal) && vec3_finite(point));
  if (length(k.normal) > 0.0f) {
    Vec3 got = unit(normal), want = unit(k.normal);
    EXPECT_NEAR(got.x, want.x, k.tolerance);
    EXPECT_NEAR(got.y, want.y, k.tolerance);
    EXPECT_NEAR(got.z, want.z, k.tolerance);
  }
  if (k.check_point) {
    EXPECT_NEAR(point.x, k.point.x, k.tolerance);
    EXPECT_NEAR(point.y, k.point.y, k.tolerance);
    EXPECT_NEAR(point.z, k.point.z, k.tolerance);
  }
  Vec3 qp, qn;
  float quick = torus_triangle_depth_quick(&qp, &qn, k.c, k.a, BIG_R, SMALL_R, k.tri.v);
  if (k.quick_is_zero)
    EXPECT_EQ(quick, 0.0f);
  else
    EXPECT_EQ(quick, depth);
}

INSTANTIATE_TEST_SUITE_P(Cases, TorusDepth, testing::ValuesIn(DEPTH_CASES),
                         CaseName());

TEST(CircleClosestPoint, OnTheAxisTakesTheFirstTrialThatLeavesIt) {
  Vec3 c = {5, 1, -2};
  Vec3 on_x = circle_closest_point(c, {1, 0, 0}, 2.0f, {9, 1, -2});
  EXPECT_EQ(on_x.x, 5.0f);  // (R, 0, 0) lies on this axis; (0, R, 0) leaves it
  EXPECT_EQ(on_x.y, 3.0f);
  EXPECT_EQ(on_x.z, -2.0f);
  // A zero axis leaves no direction at all: the trials stop.
  Vec3 none = circle_closest_point(c, {0, 0, 0}, 2.0f, c);
  EXPECT_FALSE(vec3_finite(none));
}

TEST(TorusKernels, DistanceAlongAxisAndLinePlane) {
  EXPECT_FLOAT_EQ(distance_along_axis({0, 0, 0}, {0, 2, 0}, {3, -4, 1}), 4.0f);
  Vec3 x;
  EXPECT_EQ(line_plane_intersect({1, 2, 3}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, &x), 0);
  EXPECT_EQ(x.y, 2.0f);
  EXPECT_EQ(line_plane_intersect({1, 2, 3}, {0, -2, 0}, {0, 0, 0}, {0, 1, 0}, &x), 1);
  EXPECT_EQ(x.y, 0.0f);
  EXPECT_EQ(x.x, 1.0f);
}

// Reference distance, in double: each edge sampled finely against the
// centre circle, each vertex against the wheel's disc.
struct D3 {
  double x, y, z;
};
D3 d3(Vec3 v) { return {v.x, v.y, v.z}; }
double ddot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 dsub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

double ref_circle_distance(D3 p, D3 c, D3 a, double big_r) {
  D3 d = dsub(p, c);
  double along = ddot(d, a) / sqrt(ddot(a, a));
  double radial = sqrt(std::max(0.0, ddot(d, d) - along * along));
  return sqrt((radial - big_r) * (radial - big_r) + along * along);
}

double ref_disc_distance(D3 p, D3 c, D3 a, double big_r) {
  D3 d = dsub(p, c);
  double along = ddot(d, a) / sqrt(ddot(a, a));
  double radial = sqrt(std::max(0.0, ddot(d, d) - along * along));
  double out = std::max(0.0, radial - big_r);
  return sqrt(out * out + along * along);
}

constexpr int EDGE_SAMPLES = 4000;

double reference_nearest(const Tri& t, Vec3 c, Vec3 a, double* sampling_error) {
  double best = 1e30;
  *sampling_error = 0.0;
  for (int i = 0; i < 3; i++) {
    D3 p0 = d3(t.v[i]), e = dsub(d3(t.v[(i + 1) % 3]), p0);
    *sampling_error = std::max(*sampling_error, sqrt(ddot(e, e)) / (2.0 * EDGE_SAMPLES));
    for (int s = 0; s <= EDGE_SAMPLES; s++) {
      D3 p = {p0.x + e.x * s / EDGE_SAMPLES, p0.y + e.y * s / EDGE_SAMPLES,
              p0.z + e.z * s / EDGE_SAMPLES};
      best = std::min(best, ref_circle_distance(p, d3(c), d3(a), BIG_R));
    }
  }
  for (int j = 0; j < 3; j++)
    best = std::min(best, ref_disc_distance(d3(t.v[j]), d3(c), d3(a), BIG_R));
  return best;
}

TEST(TorusNearest, AgreesWithBruteForce) {
  std::mt19937 rng(20261218);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  const int poses = 3000;
  int close = 0;
  double worst = 0.0;
  for (int n = 0; n < poses;) {
    Tri t = up_tri({u(rng) * 2, u(rng) * 0.5f, u(rng) * 2}, {2 + u(rng) * 2, u(rng), u(rng) * 2},
                   {u(rng) * 2, u(rng), 2 + u(rng) * 2});
    Vec3 c = {u(rng) * 2.5f, u(rng) * 1.5f, u(rng) * 2.5f};
    Vec3 a = {u(rng), u(rng), u(rng)};
    if (length(a) < 0.1f) a = {1, 0, 0};
    a = unit(a);
    Vec3 point, normal;
    Vec3 tn = cross(t.v[1] - t.v[0], t.v[2] - t.v[0]);
    double got = torus_triangle_nearest(&point, &normal, c, a, BIG_R, SMALL_R, t.v, tn);
    double err;
    double ref = reference_nearest(t, c, a, &err);
    if (ref > 2 * SMALL_R) continue;  // only poses near the triangle
    n++;
    ASSERT_GE(got, ref - err - 1e-5) << "pose " << n;
    ASSERT_TRUE(vec3_finite(point) && vec3_finite(normal)) << "pose " << n;
    if (got - ref <= 1e-3) close++;
    worst = std::max(worst, got - ref);
  }
  printf("torus_triangle_nearest: %d of %d poses within 1e-3 ft, worst miss %.6f ft\n", close,
         poses, worst);
  EXPECT_GE(close, poses * 99 / 100);
}

}  // namespace
