#include <gtest/gtest.h>

#include <cmath>

#include "bike/sphere_contact.h"
#include "support/case_name.h"

namespace {

// The plane y = x / 2 over the ground triangle (0, 0), (0, 4), (4, 0).
const Vec3 TRI[3] = {{0, 0, 0}, {0, 0, 4}, {4, 2, 0}};
const Vec3 N = Vec3{-1, 2, 0} * (1.0f / std::sqrt(5.0f));
constexpr float RHO = 0.5f;

struct SphereCase {
  const char* name;
  Vec3 centre;
  float depth;
  Vec3 normal;  // unused when depth is 0
};

const Vec3 ON_FACE = {1, 0.5f, 1};
const Vec3 VERTEX_DIR = Vec3{-1, 0.2f, -1} * (1.0f / std::sqrt(2.04f));
const Vec3 EDGE_DIR = Vec3{0, 0, -1};  // beyond edge T2 -> T0 (z = 0)

const SphereCase CASES[] = {
    {"centre over the face", ON_FACE + N * 0.2f, RHO - 0.2f, N},
    {"beyond a vertex", TRI[0] + VERTEX_DIR * 0.3f, RHO - 0.3f, VERTEX_DIR},
    {"beyond an edge", Vec3{2, 1, 0} + EDGE_DIR * 0.4f, RHO - 0.4f, EDGE_DIR},
    {"far above the face", ON_FACE + N * 0.7f, RHO - 0.7f, N},
    // More than a radius below: within the vertical prism it is pushed up.
    {"deep below, inside the prism", Vec3{1, -1.5f, 1}, RHO + 2.0f / std::sqrt(5.0f) * 2.0f,
     {0, 1, 0}},
    // Inside the edges along the slanted normal, outside the vertical prism.
    {"deep below, outside the prism", Vec3{2.5f, 1.25f, 1} - N * 2.0f, 0.0f, {}},
};

class SphereTriangle : public testing::TestWithParam<SphereCase> {};

TEST_P(SphereTriangle, Contact) {
  const SphereCase& k = GetParam();
  Vec3 point, normal;
  float depth = collide_sphere_triangle(&point, &normal, k.centre, RHO, TRI);
  if (k.depth == 0.0f) {
    EXPECT_EQ(depth, 0.0f);
    return;
  }
  EXPECT_NEAR(depth, k.depth, 1e-5f);
  EXPECT_NEAR(normal.x, k.normal.x, 1e-5f);
  EXPECT_NEAR(normal.y, k.normal.y, 1e-5f);
  EXPECT_NEAR(normal.z, k.normal.z, 1e-5f);
  Vec3 want = k.centre - k.normal * RHO;
  EXPECT_NEAR(point.x, want.x, 1e-5f);
  EXPECT_NEAR(point.y, want.y, 1e-5f);
  EXPECT_NEAR(point.z, want.z, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, SphereTriangle, testing::ValuesIn(CASES),
                         CaseName());

}  // namespace
