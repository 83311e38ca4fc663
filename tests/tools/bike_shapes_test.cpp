// The bike's generated collision shapes against the description they are
// made from and against the moving parts, and a picture of both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/gfx/image.h"
#include "bike/bike.h"
#include "bike/shape.h"
#include "support/data_package.h"
#include "tools/mkdata/bike_geometry.h"

namespace {

// How far the front tyre reaches below its axle past the rest frame's
// ground line; the rest pose is raised by it so that no tyre dips below.
constexpr float FRONT_TYRE_DIP = 0.077f;

// The bodies that have a shape file of their own, both wheels and the rider included.
const int SHAPE_BODIES[] = {BODY_FRAME,      BODY_FRONT_WHEEL, BODY_REAR_WHEEL, BODY_STEERING,
                            BODY_FORK_LOWER, BODY_SWINGARM,    BODY_RIDER};

class BikeShapes : public ::testing::Test {
 protected:
  // solids is built from model, so the row must be picked first. Both are set anew for every test.
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    model = g_bike_models[0];
    solids = bike_geometry(model);
  }
  void TearDown() override { shape_reset_for_test(); }

  // A body's generated shape, each centre moved to its rest position.
  std::vector<ShapeSphere> rest_spheres(int body) {
    // Each sphere is copied before it is moved, so the loaded shape keeps its body coordinates. A
    // shape that does not load gives an empty list, which is why some tests assert that the list
    // is not empty before looping over it.
    std::vector<ShapeSphere> out;
    Shape* shape = shape_load(bike_shape_name(model, body));
    if (!shape) return out;
    float rest[3];
    bike_body_rest_position(model, body, rest);
    for (int i = 0; i < shape->count; i++) {
      ShapeSphere s = shape->spheres[i];
      for (int k = 0; k < 3; k++) s.centre[k] += rest[k];
      out.push_back(s);
    }
    return out;
  }
  // Returns the first solid with this body and part name, or null. The pointer leads into solids
  // and holds only while that vector is left unchanged.
  const BikeSolid* solid(int body, const char* part) {
    for (const BikeSolid& s : solids)
      if (s.body == body && std::string(s.part) == part) return &s;
    return nullptr;
  }

  const BikeModel* model = nullptr;
  // Described in the rest frame, so they can be compared with rest_spheres without any offset.
  std::vector<BikeSolid> solids;
};

float distance(const float* a, const float* b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

TEST_F(BikeShapes, SevenFilesLoadWithTheirSurfaces) {
  int total = 0;
  for (int body : SHAPE_BODIES) {
    SCOPED_TRACE(bike_shape_name(model, body));
    Shape* shape = shape_load(bike_shape_name(model, body));
    ASSERT_NE(shape, nullptr);
    // Seven shapes of 6 to 16 spheres could add up to anything from 42 to 112; the total below is
    // held to the narrower range of 50 to 72.
    EXPECT_GE(shape->count, 6);
    EXPECT_LE(shape->count, 16);
    total += shape->count;
    BikeSurface surface = bike_shape_surface(body);
    for (int i = 0; i < shape->count; i++) {
      EXPECT_FLOAT_EQ(shape->spheres[i].friction, surface.friction);
      EXPECT_FLOAT_EQ(shape->spheres[i].stiffness, surface.stiffness);
    }
  }
  EXPECT_GE(total, 50);
  EXPECT_LE(total, 72);
}

TEST_F(BikeShapes, PartsClearFlatGroundAtRest) {
  struct Clearance {
    int body;
    float least;  // feet; more than the suspension sags at rest
  };
  // The wheels are left out because their tyres are meant to reach the ground.
  const Clearance cases[] = {{BODY_FRAME, 0.5f},
                             {BODY_STEERING, 0.5f},
                             {BODY_SWINGARM, 0.5f},
                             {BODY_RIDER, 0.5f},
                             {BODY_FORK_LOWER, 0.25f}};
  float ground = -FRONT_TYRE_DIP;
  const WheelSpec& front = model->front_wheel_spec;
  // Ties the constant to the wheel's measurements: a change to the front wheel's position or radii
  // must be followed by a change to FRONT_TYRE_DIP.
  EXPECT_NEAR(front.pos[1] - front.major_radius - front.tube_radius, ground, 0.001f);
  for (const Clearance& c : cases) {
    SCOPED_TRACE(bike_shape_name(model, c.body));
    std::vector<ShapeSphere> spheres = rest_spheres(c.body);
    ASSERT_FALSE(spheres.empty());
    // Measures a sphere's lowest point above the lowered ground. A centre at 0.6 with radius 0.3
    // has its bottom at 0.3, which is 0.377 above ground at -0.077.
    for (const ShapeSphere& s : spheres) EXPECT_GE(s.centre[1] - s.radius - ground, c.least);
  }
}

TEST_F(BikeShapes, SeatedRiderTouchesNeitherFrameNorForkUpper) {
  for (const ShapeSphere& r : rest_spheres(BODY_RIDER))
    for (int body : {BODY_FRAME, BODY_STEERING})
      for (const ShapeSphere& s : rest_spheres(body))
        EXPECT_GT(distance(r.centre, s.centre), r.radius + s.radius)
            << bike_shape_name(model, body) << " at " << s.centre[1] << " " << s.centre[2];
}

TEST_F(BikeShapes, WheelRingsFollowTheTyre) {
  for (int body : {BODY_FRONT_WHEEL, BODY_REAR_WHEEL}) {
    const WheelSpec& spec =
        body == BODY_FRONT_WHEEL ? model->front_wheel_spec : model->rear_wheel_spec;
    std::vector<ShapeSphere> ring = rest_spheres(body);
    ASSERT_FALSE(ring.empty());
    for (size_t i = 0; i < ring.size(); i++) {
      const ShapeSphere& s = ring[i];
      // The spheres must be stored in order around the wheel, because each is compared with the
      // one after it. The remainder pairs the last with the first and closes the ring.
      const ShapeSphere& next = ring[(i + 1) % ring.size()];
      // Neighbours have to overlap, or the ring would have gaps for the ground to enter.
      EXPECT_LT(distance(s.centre, next.centre), s.radius + next.radius);
      // Beyond the torus: distance from the tube's centre circle.
      float dy = s.centre[1] - spec.pos[1], dz = s.centre[2] - spec.pos[2];
      // The inner hypot is the distance from the axle; less the major radius and joined with the
      // sideways offset, it gives the distance from the tube's centre circle. With major 0.9 and
      // tube 0.2, a sphere of radius 0.2 at 0.85 from the axle is 0.05 off the circle and stands
      // 0.05 beyond the tyre, within the 0.1 allowed.
      float off_circle =
          std::hypot(std::hypot(dy, dz) - spec.major_radius, s.centre[0] - spec.pos[0]);
      EXPECT_LE(off_circle + s.radius - spec.tube_radius, 0.1f);
    }
  }
}

TEST_F(BikeShapes, EachShapeLiesWithinItsBodysSolids) {
  for (int body : SHAPE_BODIES) {
    SCOPED_TRACE(bike_shape_name(model, body));
    float low[3], high[3];
    // The bounds enclose all solids of the body together. Only sphere centres are held to them, so
    // surfaces may stand out.
    bike_body_bounds(solids, body, low, high);
    for (const ShapeSphere& s : rest_spheres(body))
      for (int k = 0; k < 3; k++) {
        EXPECT_GE(s.centre[k], low[k]);
        EXPECT_LE(s.centre[k], high[k]);
      }
  }
}

// Lowest and highest value of dot(point, axis) over a solid.
void extent_along(const BikeSolid& s, const float axis[3], float* low, float* high) {
  auto along = [&](const float* p) { return p[0] * axis[0] + p[1] * axis[1] + p[2] * axis[2]; };
  // A box is its centre a and three half-edge vectors. Its reach along the axis is the sum of
  // their absolute projections: 0.3, -0.4 and 0 give 0.7 to each side of the centre.
  if (s.kind == SOLID_BOX) {
    float e = 0;
    for (const float* h : s.half) e += std::fabs(along(h));
    *low = along(s.a) - e;
    *high = along(s.a) + e;
    return;
  }
  float lo[3], hi[3];
  bike_solid_bounds(s, lo, hi);
  *low = 1e9f;
  *high = -1e9f;
  // Other kinds are measured by the corners of their axis-aligned bounds, which can only widen the
  // extent, so clearances judged from it err on the strict side. The three bits of corner choose
  // x, y and z: corner 5 takes high x, low y and high z.
  for (int corner = 0; corner < 8; corner++) {
    float p[3] = {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1],
                  corner & 4 ? hi[2] : lo[2]};
    *low = std::fmin(*low, along(p));
    *high = std::fmax(*high, along(p));
  }
}

TEST_F(BikeShapes, SuspensionTravelKeepsClearOfTheBodyAbove) {
  // Front: along the steering axis, measured from the steering anchor.
  float axis[3];
  for (int k = 0; k < 3; k++) axis[k] = model->steering_pos[k] - model->fork_lower_pos[k];
  float length = std::hypot(axis[0], axis[1], axis[2]);
  for (float& a : axis) a /= length;
  // Signed distance along the fork from the steering anchor: zero at the anchor, negative below
  // it.
  auto s_of = [&](const float* p) {
    float s = 0;
    for (int k = 0; k < 3; k++) s += (p[k] - model->steering_pos[k]) * axis[k];
    return s;
  };
  const WheelSpec& front = model->front_wheel_spec;
  float axle_s = s_of(front.pos);
  EXPECT_NEAR(-axle_s, 2.1f, 0.05f);
  // The tyre's highest point along the axis with the fork fully compressed. For instance, an axle
  // at -2.1 with 1.0 of travel and an outer radius of 1.15 ends at 0.05, just past the anchor.
  float tyre_top = axle_s + model->fork_travel + front.major_radius + front.tube_radius;
  EXPECT_GT(tyre_top, 0);  // the tyre reaches the anchor at full travel
  // extent_along measures from the origin, so the anchor's own projection is taken off to match
  // the scale of s_of.
  auto lowest_s = [&](const BikeSolid* s) {
    float low, high;
    extent_along(*s, axis, &low, &high);
    return low - (model->steering_pos[0] * axis[0] + model->steering_pos[1] * axis[1] +
                  model->steering_pos[2] * axis[2]);
  };
  for (auto [body, part] : {std::pair{BODY_STEERING, "bottom clamp"},
                            {BODY_STEERING, "front fender"},
                            {BODY_FRAME, "head tube"}}) {
    const BikeSolid* s = solid(body, part);
    ASSERT_NE(s, nullptr) << part;
    EXPECT_GT(lowest_s(s), tyre_top) << part;
  }
  const BikeSolid* inner = solid(BODY_FORK_LOWER, "inner fork tube");
  const BikeSolid* outer = solid(BODY_STEERING, "outer fork tube");
  ASSERT_TRUE(inner && outer);
  // The larger value is the upper end, whichever of a and b that is. At rest it must be inside the
  // outer tube, and after the full travel still below the top clamp.
  float inner_top = std::fmax(s_of(inner->a), s_of(inner->b));
  EXPECT_GT(inner_top, std::fmin(s_of(outer->a), s_of(outer->b)));  // overlap when extended
  EXPECT_LT(inner_top + model->fork_travel, lowest_s(solid(BODY_STEERING, "top clamp")));

  // Rear: the swingarm turned up by its whole travel about the pivot.
  const WheelSpec& rear = model->rear_wheel_spec;
  float dy = rear.pos[1] - model->swingarm_pivot[1], dz = rear.pos[2] - model->swingarm_pivot[2];
  float c = std::cos(model->rear_travel), sn = std::sin(model->rear_travel);
  // The height after turning about the pivot in the y-z plane. With dy -0.2, dz 2 and 0.5 radians,
  // the axle goes from -0.2 to about 0.78 relative to the pivot, a rise of 0.98, which the next
  // check accepts.
  float up_y = model->swingarm_pivot[1] + dy * c + dz * sn;
  EXPECT_NEAR(up_y - rear.pos[1], 1.0f, 0.1f);
  float tyre_top_y = up_y + rear.major_radius + rear.tube_radius;
  // Compares the lowest point of the whole part with the top of the tyre, wherever each lies along
  // the bike, so the check is stricter than true contact.
  for (const char* part : {"seat", "rear fender"}) {
    float low[3], high[3];
    bike_solid_bounds(*solid(BODY_FRAME, part), low, high);
    EXPECT_GT(low[1], tyre_top_y) << part;
  }
}

// --- The picture: side view above, top view below. ---

bool inside(const BikeSolid& s, const float p[3]) {
  // Every case works from q, the offset from the solid's point a: one end of a tube or disc, the
  // centre of the other kinds.
  float q[3], d[3];
  for (int k = 0; k < 3; k++) q[k] = p[k] - s.a[k];
  auto dot3 = [](const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  switch (s.kind) {
    case SOLID_TUBE:
    case SOLID_DISC: {
      for (int k = 0; k < 3; k++) d[k] = s.b[k] - s.a[k];
      float t = dot3(q, d) / dot3(d, d);
      if (t < 0 || t > 1) return false;
      float r[3] = {q[0] - d[0] * t, q[1] - d[1] * t, q[2] - d[2] * t};
      return dot3(r, r) <= s.radius * s.radius;
    }
    case SOLID_BOX:
      for (const float* h : s.half)
        if (std::fabs(dot3(q, h)) > dot3(h, h)) return false;
      return true;
    case SOLID_TORUS: {
      // Here b is the unit axle direction, not an end point, and radius is the tube's centre
      // circle. The fmax keeps rounding from handing sqrt a negative number when the point lies on
      // the axle.
      float along = dot3(q, s.b);
      float radial = std::sqrt(std::fmax(0.0f, dot3(q, q) - along * along)) - s.radius;
      return radial * radial + along * along <= s.tube * s.tube;
    }
    case SOLID_BALL:
      return dot3(q, q) <= s.radius * s.radius;
  }
  return false;
}

// Collects both views in one buffer. Solids go through splat, which keeps the nearest sample for
// each pixel, while circles and lines go straight to put and cover whatever is there, so they have
// to be drawn last.
struct Picture {
  static constexpr int WIDTH = 640, SIDE_HEIGHT = 500, TOP_HEIGHT = 240;
  static constexpr float SCALE = 80;  // pixels per foot
  std::vector<uint8_t> rgb = std::vector<uint8_t>(WIDTH * (SIDE_HEIGHT + TOP_HEIGHT) * 3, 235);
  // Smaller is nearer to the viewer; the large start value lets the first sample of any pixel win.
  std::vector<float> depth = std::vector<float>(WIDTH * (SIDE_HEIGHT + TOP_HEIGHT), 1e9f);

  // View 0 is the side seen from the left (x toward the viewer is
  // farther), view 1 the top; row 0 of the buffer is the picture's top.
  bool pixel(int view, const float p[3], int* column, int* row, float* d) const {
    *column = (int)std::lround(20 + p[2] * SCALE);
    if (view == 0) {
      *row = (int)std::lround(SIDE_HEIGHT - 30 - p[1] * SCALE);
      *d = p[0];
    } else {
      *row = (int)std::lround(SIDE_HEIGHT + TOP_HEIGHT / 2 + p[0] * SCALE);
      *d = -p[1];
    }
    // Each view is clipped to its own band, so a point outside one view is not placed in the
    // other.
    int top = view == 0 ? 0 : SIDE_HEIGHT,
        bottom = view == 0 ? SIDE_HEIGHT : SIDE_HEIGHT + TOP_HEIGHT;
    return *column >= 0 && *column < WIDTH && *row >= top && *row < bottom;
  }
  // Checks no bounds, so callers pass only positions that pixel or their own loops have accepted.
  void put(int column, int row, const uint8_t colour[3]) {
    for (int k = 0; k < 3; k++) rgb[(row * WIDTH + column) * 3 + k] = colour[k];
  }
  // A sample covers two by two pixels, so that samples 1.6 pixels apart
  // leave no gaps.
  void splat(const float p[3], const uint8_t colour[3], float shade) {
    uint8_t c[3];
    // Shade may exceed 1, so the value is capped before the cast: 220 at 1.25 would be 275 and
    // becomes 255.
    for (int k = 0; k < 3; k++) c[k] = (uint8_t)std::fmin(255.0f, colour[k] * shade);
    for (int view = 0; view < 2; view++) {
      int column, row;
      float d;
      if (!pixel(view, p, &column, &row, &d)) continue;
      for (int r = row; r < row + 2 && r < SIDE_HEIGHT + TOP_HEIGHT; r++)
        for (int col = column; col < column + 2 && col < WIDTH; col++) {
          if (d >= depth[r * WIDTH + col]) continue;
          depth[r * WIDTH + col] = d;
          put(col, r, c);
        }
    }
  }
  void circle(int view, const float centre[3], float radius, const uint8_t colour[3]) {
    // At 80 pixels a foot, 256 points are about 2 pixels apart on a circle of radius 1, so large
    // rings look dotted and small ones solid.
    for (int i = 0; i < 256; i++) {
      double a = 2 * M_PI * i / 256;
      float p[3] = {centre[0], centre[1], centre[2]};
      p[2] += radius * (float)std::cos(a);
      p[view == 0 ? 1 : 0] += radius * (float)std::sin(a);
      int column, row;
      float d;
      if (pixel(view, p, &column, &row, &d)) put(column, row, colour);
    }
  }
};

TEST_F(BikeShapes, PictureOfSolidsAndSpheres) {
  const uint8_t body_colour[BODY_COUNT][3] = {{200, 60, 40},  {60, 60, 60},   {60, 60, 60},
                                              {40, 110, 200}, {90, 170, 220}, {150, 150, 60},
                                              {60, 160, 80}};
  Picture picture;
  // 0.02 feet is 1.6 pixels, which the two-by-two splat covers. A larger step would need a larger
  // splat.
  const float STEP = 0.02f;
  for (const BikeSolid& s : solids) {
    float low[3], high[3];
    bike_solid_bounds(s, low, high);
    float shade = s.material == MATERIAL_RUBBER  ? 0.6f
                  : s.material == MATERIAL_METAL ? 1.25f
                                                 : 1.0f;
    for (float x = low[0]; x <= high[0]; x += STEP)
      for (float y = low[1]; y <= high[1]; y += STEP)
        for (float z = low[2]; z <= high[2]; z += STEP) {
          float p[3] = {x, y, z};
          // Samples with smaller x, nearer in the side view, come out lighter: the factor is 0.9
          // at x = -0.4 and 0.7 at 0.4.
          if (inside(s, p)) picture.splat(p, body_colour[s.body], shade * (0.8f - 0.25f * x));
        }
  }
  const uint8_t outline[3] = {0, 0, 0}, travel[3] = {255, 140, 0};
  for (int body : SHAPE_BODIES)
    for (const ShapeSphere& s : rest_spheres(body)) {
      picture.circle(0, s.centre, s.radius, outline);
      picture.circle(1, s.centre, s.radius, outline);
    }
  // The front tyre at full fork travel and the rear at full swingarm travel.
  const WheelSpec& front = model->front_wheel_spec;
  const WheelSpec& rear = model->rear_wheel_spec;
  float axis[3], length;
  for (int k = 0; k < 3; k++) axis[k] = model->steering_pos[k] - model->fork_lower_pos[k];
  length = std::hypot(axis[0], axis[1], axis[2]);
  float front_up[3], rear_up[3];
  // The axis is not normalised here, so it is divided by its length as it is used.
  for (int k = 0; k < 3; k++) front_up[k] = front.pos[k] + axis[k] / length * model->fork_travel;
  float dy = rear.pos[1] - model->swingarm_pivot[1], dz = rear.pos[2] - model->swingarm_pivot[2];
  float c = std::cos(model->rear_travel), sn = std::sin(model->rear_travel);
  // The side view places a circle by y and z alone, so x can be zero.
  rear_up[0] = 0;
  rear_up[1] = model->swingarm_pivot[1] + dy * c + dz * sn;
  rear_up[2] = model->swingarm_pivot[2] + dz * c - dy * sn;
  picture.circle(0, front_up, front.major_radius + front.tube_radius, travel);
  picture.circle(0, rear_up, rear.major_radius + rear.tube_radius, travel);
  for (int column = 0; column < Picture::WIDTH; column++) {
    // Undoes the column formula of pixel: column 100 gives z = 1. The line it draws is the ground
    // under the front tyre.
    float p[3] = {0, -FRONT_TYRE_DIP, (column - 20) / Picture::SCALE};
    int col, row;
    float d;
    if (picture.pixel(0, p, &col, &row, &d)) picture.put(col, row, outline);
  }
  // TestEnvironment sets RUTLINE_BIN_DIR before main; a std::string cannot be made from the null
  // that getenv returns for an unset variable.
  std::string folder = std::string(getenv("RUTLINE_BIN_DIR")) + "/../test-output/bike-shapes/";
  // The writer takes rows bottom first.
  std::vector<uint8_t> flipped(picture.rgb.size());
  int height = Picture::SIDE_HEIGHT + Picture::TOP_HEIGHT, stride = Picture::WIDTH * 3;
  for (int row = 0; row < height; row++)
    std::copy_n(&picture.rgb[row * stride], stride, &flipped[(height - 1 - row) * stride]);
  EXPECT_TRUE(image_write_png_rgb((folder + "side-and-top.png").c_str(), flipped.data(),
                                  Picture::WIDTH, height));
}

}  // namespace
