// The game's first track as the data package holds it, loaded by the game's
// loader and held against the course it was made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/util/msg.h"
#include "bike/shape.h"
#include "support/data_package.h"
#include "support/files.h"
#include "support/gl_context.h"
#include "tools/trackgen/course.h"
#include "tools/trackgen/props.h"
#include "tools/trackgen/trackgen.h"
#include "world/gates.h"
#include "world/lighting.h"
#include "world/objects.h"
#include "world/terrain.h"
#include "world/track.h"
#include "world/track_fixture.h"

namespace {

// The course is built once for the suite and shared by the tests, while every test gets a fresh
// index over it, because googletest makes a new fixture object per test. Loading is left to the
// test body, since the tests need different texture modes. Comparing the loaded track with index_
// is what ties the package to the course.
class FurnishedTrack : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so it can reach static members only; course_ is
  // therefore static and defined below the class.
  static void SetUpTestSuite() { course_build(&course_, COURSE_FIELD); }
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    msg_reset_for_test();
    course_index_build(&index_, &course_, 200);
  }
  // Frees the track and puts back both globals that load() sets, so a later test starts without a
  // track folder and in direct mode.
  void TearDown() override {
    track_free();
    g_track_dir = nullptr;
    g_setting_render_texture.current = RENDER_TEXTURE_DIRECT;
  }
  // The mode and the folder go into globals first, because track_load takes no arguments. The
  // function returns void as ASSERT_EQ requires.
  void load(int render_texture) {
    g_setting_render_texture.current = render_texture;
    g_track_dir = TRACKGEN_FOLDER;
    ASSERT_EQ(track_load(), 1);
  }
  // Goes through the collected messages and searches each line for three pieces of text, matched
  // case by case anywhere in the line. SetUp resets the messages, so call this after load().
  static void expect_no_complaint() {
    for (const std::string& line : track_messages()) {
      EXPECT_EQ(line.find("Warning"), std::string::npos) << line;
      EXPECT_EQ(line.find("Can't open"), std::string::npos) << line;
      EXPECT_EQ(line.find("missing"), std::string::npos) << line;
    }
  }
  // Signed distance from the bed's edge in the ground plane: negative on the bed, positive off it.
  // A point for which no path is found gives 1e9, so it passes the tests for lying clear of the
  // bed and fails those for lying on it.
  float edge(float x, float z) {
    CourseHit hit = course_locate(index_, x, z);
    return hit.path ? hit.edge : 1e9f;
  }
  // Takes an index into the sequence, not a checkpoint number. Entries at or above
  // GATE_NO_SWITCH_POINT carry that constant as a mark, and the remainder strips it: with a mark
  // of 100000, both 1 and 100001 give checkpoint 1.
  const Checkpoint& checkpoint(int entry) {
    return g_gates.checkpoints[g_gates.sequence[entry] % GATE_NO_SWITCH_POINT];
  }

  static Course course_;
  CourseIndex index_;
};

Course FurnishedTrack::course_;

TEST_F(FurnishedTrack, GatesFollowTheCourse) {
  load(RENDER_TEXTURE_SOFTWARE);
  expect_no_complaint();
  ASSERT_GT(g_gates.checkpoint_count, 15);
  // Each checkpoint is compared with the station the index finds for it: its centre must lie on
  // the bed and its direction must agree with the station's heading.
  for (int i = 0; i < g_gates.checkpoint_count; i++) {
    const Checkpoint& c = g_gates.checkpoints[i];
    CourseHit hit = course_locate(index_, c.position[0], c.position[2]);
    ASSERT_NE(hit.path, nullptr);
    EXPECT_LT(hit.edge, 0) << "checkpoint " << i;
    const CourseStation& s = hit.path->stations[hit.station];
    // For unit vectors the dot product is the cosine of the angle between them, so 0.95 allows
    // about 18 degrees. A checkpoint facing backwards would give a value near -1.
    EXPECT_GT(c.direction[0] * s.dx + c.direction[2] * s.dz, 0.95f) << "checkpoint " << i;
  }
  // The normal lap's checkpoints lie 100 to 250 ft apart along the loop.
  float lap = course_lap_length(course_);
  // The normal lap's entries follow the first lap's in the sequence, hence the offset. The
  // remainder pairs the last entry with the first, so the gap across the lap's end is measured as
  // well.
  for (int i = 0; i < g_gates.lap_len; i++) {
    const Checkpoint& a = checkpoint(g_gates.first_lap_len + i);
    const Checkpoint& b = checkpoint(g_gates.first_lap_len + (i + 1) % g_gates.lap_len);
    float from = course_locate(index_, a.position[0], a.position[2]).along;
    float to = course_locate(index_, b.position[0], b.position[2]).along;
    // Adding the lap length before the remainder keeps the gap positive where the loop's distance
    // starts again from zero. On a lap of 2000, from 1950 to 100 gives 150, not -1850.
    float gap = fmodf(to - from + lap, lap);
    EXPECT_TRUE(gap >= 99 && gap <= 250) << "gap " << gap << " after lap entry " << i;
  }
  // Ride the centreline: the spur, then the loop twice; the next gate of
  // the sequence is crossed when the point is within its radius and past it.
  std::vector<std::pair<float, float>> ride;
  // The order matters: the spur leads from the start into the loop, and the sequence below is
  // matched strictly in order.
  for (const CourseStation& s : course_.spur.stations) ride.push_back({s.x, s.z});
  for (int lap = 0; lap < 2; lap++)
    for (const CourseStation& s : course_.loop.stations) ride.push_back({s.x, s.z});
  // The target is one first lap plus one normal lap, which is why the ride above takes the loop
  // twice.
  int next = 0, total = g_gates.first_lap_len + g_gates.lap_len;
  for (auto [x, z] : ride) {
    if (next == total) break;
    const Checkpoint& c = checkpoint(next);
    float dx = x - c.position[0], dz = z - c.position[2];
    // At most one gate is taken per ride point, so the stations must be close enough for one to
    // fall in the forward half of the gate's circle. For a gate at the origin with direction (1,
    // 0) and radius 10, the point (3, 4) counts, and (-3, 4), still short of the gate, does not.
    if (dx * dx + dz * dz <= c.radius * c.radius && dx * c.direction[0] + dz * c.direction[2] >= 0)
      next++;
  }
  EXPECT_EQ(next, total);
  // Both laps end at the finish, and switch points come every two to four gates.
  EXPECT_EQ(g_gates.sequence[g_gates.first_lap_len - 1], g_gates.sequence[total - 1]);
  for (auto [first, count] : {std::pair{0, g_gates.first_lap_len},
                              std::pair{g_gates.first_lap_len, g_gates.lap_len}}) {
    // Starting again from -1 for each lap means that the step from the first lap's last switch
    // point to the normal lap's first is not judged.
    int last = -1, switches = 0;
    for (int i = first; i < first + count; i++) {
      // Marked entries are gates without a switch point. They are passed over but still counted in
      // the distance, because i runs over all entries of the lap.
      if (g_gates.sequence[i] >= GATE_NO_SWITCH_POINT) continue;
      if (last >= 0) {
        EXPECT_TRUE(i - last >= 2 && i - last <= 4) << i - last;
      }
      last = i;
      switches++;
    }
    EXPECT_GT(switches, 2);
  }
}

TEST_F(FurnishedTrack, StartGatesStandOnThePadFacingTheFunnel) {
  load(RENDER_TEXTURE_SOFTWARE);
  ASSERT_EQ(g_gates.start_gate_count, COURSE_GATES);
  const Checkpoint& first = checkpoint(0);
  for (int g = 0; g < g_gates.start_gate_count; g++) {
    const StartGate& gate = g_gates.start_gates[g];
    float x = gate.position[0], z = gate.position[2];
    CourseHit hit = course_locate(index_, x, z);
    // The gates must stand on the spur; a hit on the loop would mean that they block the lap.
    ASSERT_EQ(hit.path, &course_.spur);
    EXPECT_LT(hit.edge, -2);
    EXPECT_NEAR(terrain_height(g_terrain, x, z), course_.start.pad_height, 0.25f);
    // An angle of zero faces towards negative z: the formula then gives (0, -1).
    float face_x = -sinf(gate.angle), face_z = -cosf(gate.angle);  // how riders face
    // 0.999 leaves under three degrees between the riders' facing and the course's start
    // direction.
    EXPECT_GT(face_x * course_.start.dx + face_z * course_.start.dz, 0.999f);
    // Projects the way to the first checkpoint onto the facing, so the checkpoint must lie more
    // than 50 units ahead, not merely that far away.
    EXPECT_GT((first.position[0] - x) * face_x + (first.position[2] - z) * face_z, 50);
    // Start gate statues fill the front of the statue list in gate order. The loops that begin at
    // g_first_file_statue rely on this to leave them out.
    EXPECT_EQ(gate.statue, g);
  }
}

// A loaded track's start gates stand in their placed pose, the dropped
// gate: nothing of their shapes stands higher above the ground than the
// grate's bars, which the riders ride over once the gates are down.
TEST_F(FurnishedTrack, DroppedStartGatesRiseNoHigherThanTheirBars) {
  load(RENDER_TEXTURE_SOFTWARE);
  const Statue* statues = (const Statue*)g_statues.items;
  for (int g = 0; g < g_gates.start_gate_count; g++) {
    const Statue& s = statues[g_gates.start_gates[g].statue];
    ASSERT_NE(s.shape, nullptr);
    // A 3 by 3 matrix stored by rows: entries 0 to 2 give the world x of a shape point, 3 to 5 the
    // height and 6 to 8 the world z.
    const float* m = s.orientation;
    float highest = -1e9f;  // above the ground
    for (int k = 0; k < s.shape->count; k++) {
      const float* c = s.shape->source->spheres[k].centre;
      float x = s.x + m[0] * c[0] + m[1] * c[1] + m[2] * c[2];
      float y = s.y + m[3] * c[0] + m[4] * c[1] + m[5] * c[2];
      float z = s.z + m[6] * c[0] + m[7] * c[1] + m[8] * c[2];
      // The sphere's top is measured from the ground under its own centre, not under the statue's
      // origin, so sloping ground does not distort the result.
      float top = y + s.shape->source->spheres[k].radius - terrain_height(g_terrain, x, z);
      highest = std::max(highest, top);
    }
    EXPECT_LT(highest, 0.25f) << "gate " << g;
  }
}

TEST_F(FurnishedTrack, NothingButTheStartGatesLiesInTheBed) {
  load(RENDER_TEXTURE_SOFTWARE);
  const Statue* statues = (const Statue*)g_statues.items;
  for (int i = g_first_file_statue; i < g_statues.count; i++) {
    const Statue& s = statues[i];
    ASSERT_NE(s.shape, nullptr) << s.model_name;
    for (int k = 0; k < s.shape->count; k++) {  // every sphere where the statue stands
      const ShapeSphere& ball = s.shape->source->spheres[k];
      // Only x and z are worked out, since the distance to the bed is taken in plan; the matrix's
      // middle row, which gives height, is left out.
      const float* m = s.orientation;
      float x = s.x + m[0] * ball.centre[0] + m[1] * ball.centre[1] + m[2] * ball.centre[2];
      float z = s.z + m[6] * ball.centre[0] + m[7] * ball.centre[1] + m[8] * ball.centre[2];
      // The whole sphere must be clear of the bed, not just its centre: with radius 1.5, an edge
      // distance of 2 passes and one of 1 fails.
      EXPECT_GT(edge(x, z), ball.radius) << s.model_name << " " << x << " " << z;
    }
  }
  const Billboard* boards = (const Billboard*)g_billboards.items;
  // The entries below PARTICLE_POOL are not scenery and are skipped. A billboard is judged by its
  // position alone, without its width.
  for (int i = PARTICLE_POOL; i < g_billboards.count; i++)
    EXPECT_GT(edge(boards[i].x, boards[i].z), 0) << boards[i].texture_name;
  // What the issue asks for is there.
  int facing = 0, upright = 0;
  // Statues are sorted by angle values outside the range -pi to pi: 3.25 and above counts as
  // facing, -2 pi and below as upright. Both kinds must occur among the file's statues.
  for (int i = g_first_file_statue; i < g_statues.count; i++) {
    facing += statues[i].angle >= 3.25f;
    upright += statues[i].angle <= -2 * 3.14159265f;
  }
  EXPECT_GT(facing, 0);
  EXPECT_GT(upright, 0);
  EXPECT_GT(g_billboards.count - g_first_file_billboard, 200);
  EXPECT_GE(g_flaggers.count, 2);
  // An index at or past the particle pool shows that the flagger has a billboard of its own.
  EXPECT_GE(g_start_flagger.billboard, PARTICLE_POOL);
  EXPECT_GE(g_lap_flagger.billboard, PARTICLE_POOL);
}

// The scene's sky box: each face's corners in the order of the texture
// coordinates (1/128, 1/128), (1/128, 127/128), (127/128, 127/128),
// (127/128, 1/128).
const float SKY_BOX[5][4][3] = {
    {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},
    {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},
    {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},
    {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},
    {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},
};

// Where a direction meets the sky box: its face and texture coordinate.
bool sky_lookup(const float d[3], int* face, float* s, float* t) {
  for (int f = 0; f < 5; f++) {
    const float(*c)[3] = SKY_BOX[f];
    // Finds the axis across the face, the one coordinate its corners share. For the first face x
    // and y differ between corners and z is -1 throughout, so the axis is 2. The search ends
    // because each face lies flat on one side of the cube.
    int axis = 0;
    while (!(c[0][axis] == c[1][axis] && c[0][axis] == c[2][axis])) axis++;
    // Passes over faces behind the direction or parallel to it. This also rules out a zero
    // component, so the division below is defined.
    if (d[axis] * c[0][axis] <= 0) continue;
    // k stretches the direction until it touches the face's plane. Then u runs from corner 0 to
    // corner 3 and v from corner 0 to corner 1; both edges are 2 long, so dividing by 4 brings
    // them into 0 to 1. For (0, 0, -2) on the first face k is 0.5, the point is (0, 0, -1), and u
    // and v are both 0.5.
    float k = c[0][axis] / d[axis], u = 0, v = 0;
    for (int i = 0; i < 3; i++) {
      u += (d[i] * k - c[0][i]) * (c[3][i] - c[0][i]) / 4;
      v += (d[i] * k - c[0][i]) * (c[1][i] - c[0][i]) / 4;
    }
    // The hit lies on the plane but outside the face, so another face must hold it. On a shared
    // edge the earlier face in the table wins.
    if (u < 0 || u > 1 || v < 0 || v > 1) continue;
    *face = f;
    *s = 1.0f / 128 + u * 126 / 128;
    *t = 1.0f / 128 + v * 126 / 128;
    return true;
  }
  // The box has no floor, so a direction that leaves through the bottom finds no face. The output
  // values are then left unset.
  return false;
}

TEST_F(FurnishedTrack, TheSkyShowsTheSunWhereTheFlarePoints) {
  load(RENDER_TEXTURE_SOFTWARE);
  ASSERT_EQ(g_lens_flares.count, 1);
  const LensFlare& flare = *(const LensFlare*)g_lens_flares.items;
  // With this set, position is read as a direction, which is how the lookups below use it.
  EXPECT_EQ(flare.direction, 1);
  EXPECT_GE(flare.element_count, 4);
  int face;
  float s, t;
  ASSERT_TRUE(sky_lookup(flare.position, &face, &s, &t));
  // Listed in the order of SKY_BOX's faces, because sky_lookup's face number indexes both.
  const char* names[] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm", "@sky-u.ppm"};
  uint8_t* pixels;
  int w, h;
  ASSERT_EQ(tex_image_load(names[face], &pixels, &w, &h), 1);
  // Rows are stored top first and t grows downwards, so no flip is needed. As s and t reach
  // 127/128 at most, the index stays inside the picture; the factor 4 steps over RGBA texels.
  const uint8_t* p = &pixels[((int)(t * h) * w + (int)(s * w)) * 4];
  for (int c = 0; c < 3; c++) EXPECT_GT(p[c], 223) << names[face];
  // The environment picture has it too, up at the centre.
  ASSERT_EQ(tex_image_load("@sky-env.ppm", &pixels, &w, &h), 1);
  // In the environment picture the distance from the centre grows with the angle from straight up:
  // zero there, a quarter of the picture at the horizon, half at straight down. The acosf needs a
  // unit vector, and dividing by across leaves the pure compass heading.
  const float* d = flare.position;
  float polar = acosf(d[1]), across = sqrtf(d[0] * d[0] + d[2] * d[2]);
  float es = 0.5f + d[0] / across * polar / (2 * 3.14159265f);
  float et = 0.5f + d[2] / across * polar / (2 * 3.14159265f);
  p = &pixels[((int)(et * h) * w + (int)(es * w)) * 4];
  for (int c = 0; c < 3; c++) EXPECT_GT(p[c], 223);
}

TEST_F(FurnishedTrack, LoadsFreesAndLoadsAgainWithTheSameDigest) {
  load(RENDER_TEXTURE_SOFTWARE);
  // Copied out before the track is freed, because the second load writes to the same global. The
  // explicit length keeps any zero bytes inside the digest.
  std::string digest((const char*)g_track_digest, RMD160_DIGEST_BYTES);
  EXPECT_STREQ(g_track_name, TRACKGEN_FOLDER);
  track_free();
  load(RENDER_TEXTURE_SOFTWARE);
  EXPECT_EQ(std::string((const char*)g_track_digest, RMD160_DIGEST_BYTES), digest);
}

TEST_F(FurnishedTrack, WithGlEveryTextureLoads) {
  // The context must exist before the track is loaded, as textures can be made only in a current
  // context. Being a local, it is destroyed before TearDown runs.
  GlContext gl(128, 128);
  ASSERT_TRUE(gl.ok());
  gl_probe();
  load(RENDER_TEXTURE_DIRECT);
  expect_no_complaint();
  EXPECT_EQ(g_terrain->render_mode, 3);
  // Zero is OpenGL's name for no texture, so it serves as the sign of failure in the checks from
  // here on.
  for (int i = 0; i < g_terrain->tile_count; i++) EXPECT_NE(g_terrain->tiles[i].tile_texture, 0) << i;
  ASSERT_TRUE(g_terrain->has_decals);
  for (int i = 0; i < g_terrain->decals.count; i++)
    EXPECT_NE(((const Decal*)g_terrain->decals.items)[i].texture, 0) << i;
  const Billboard* boards = (const Billboard*)g_billboards.items;
  for (int i = PARTICLE_POOL; i < g_billboards.count; i++)
    EXPECT_NE(boards[i].texture, 0) << boards[i].texture_name;
  for (int texture : g_start_flagger.textures) EXPECT_NE(texture, 0);
  for (int texture : g_lap_flagger.textures) EXPECT_NE(texture, 0);
  for (int i = 0; i < g_flaggers.count; i++) {
    const Flagger& f = ((const Flagger*)g_flaggers.items)[i];
    EXPECT_NE(f.idle_texture, 0);
    EXPECT_NE(f.active_texture, 0);
  }
  const Statue* statues = (const Statue*)g_statues.items;
  // A single statue may do without these maps, so they are counted over the whole list and merely
  // some of each are required.
  int normal_maps = 0, specular_maps = 0;
  // Starts from zero, unlike the loops over file statues, so that the start gates' models and
  // textures are checked too.
  for (int i = 0; i < g_statues.count; i++) {
    EXPECT_NE(statues[i].model, nullptr) << statues[i].model_name;
    EXPECT_NE(statues[i].texture, 0) << statues[i].texture_name;
    normal_maps += statues[i].normal_map != 0;
    specular_maps += statues[i].specular_map != 0;
  }
  EXPECT_GT(normal_maps, 0);
  EXPECT_GT(specular_maps, 0);
  for (int sky : {g_lighting.sky_n, g_lighting.sky_e, g_lighting.sky_s, g_lighting.sky_w,
                  g_lighting.sky_u, g_lighting.sky_env})
    EXPECT_NE(sky, 0);
  const LensFlare& flare = *(const LensFlare*)g_lens_flares.items;
  for (int k = 0; k < flare.element_count; k++) EXPECT_NE(flare.textures[k], 0);
  EXPECT_NE(g_map_texture, 0);
}

}  // namespace

namespace {

// RGBA rows top first to the RGB bottom-first rows the PNG writer takes.
std::vector<uint8_t> bottom_up_rgb(const uint8_t* rgba, int w, int h, bool over_checks) {
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t* p = &rgba[((size_t)y * w + x) * 4];
      // Row y goes to row h - 1 - y: in a picture four rows high, the top row 0 becomes row 3.
      uint8_t* q = &rgb[((size_t)(h - 1 - y) * w + x) * 3];
      // Without checks the alpha is ignored and the colour copied as it is. With them the picture
      // is laid over squares of 8 pixels, so transparent parts can be told from painted ones: a
      // value of 200 at alpha 51 over 140 gives 40 + 112 = 152.
      float a = over_checks ? p[3] / 255.0f : 1;
      uint8_t back = ((x / 8 + y / 8) % 2) ? 90 : 140;
      for (int c = 0; c < 3; c++) q[c] = (uint8_t)(p[c] * a + back * (1 - a) + 0.5f);
    }
  return rgb;
}

// The output goes into a folder beside the binaries, made first if need be. Rows are expected top
// first, since the conversion turns them over.
void write_picture(const std::string& name, const uint8_t* rgba, int w, int h, bool checks) {
  std::string out = std::string(getenv("RUTLINE_BIN_DIR")) + "/../test-output/track/";
  test_make_folders(out);
  std::vector<uint8_t> rgb = bottom_up_rgb(rgba, w, h, checks);
  image_write_png_rgb((out + name).c_str(), rgb.data(), w, h);
}

}  // namespace

// Pictures for a person to look at: the sky faces, the environment, the
// map and the objects over the course from above.
TEST_F(FurnishedTrack, Pictures) {
  load(RENDER_TEXTURE_SOFTWARE);
  for (const char* face : {"n", "e", "s", "w", "u", "env"}) {
    uint8_t* pixels;
    int w, h;
    ASSERT_EQ(tex_image_load((std::string("@sky-") + face + ".ppm").c_str(), &pixels, &w, &h), 1);
    write_picture(std::string("sky-") + face + ".png", pixels, w, h, false);
  }
  uint8_t* map;
  int w, h;
  ASSERT_EQ(tex_image_load("@ridge/map.png", &map, &w, &h), 1);
  write_picture("map.png", map, w, h, true);
  // The map shows the bed, light, wherever the course runs, and nothing
  // farther from it than the few pixels it is drawn wider by.
  ASSERT_EQ(w, h);
  // World units per map pixel. Both the lookup and the scan below divide or multiply by it, with
  // row 0 at z = 0.
  const float map_pixel = g_terrain->world_size / w;
  auto map_at = [&](float x, float z) { return &map[((size_t)(z / map_pixel) * w + (size_t)(x / map_pixel)) * 4]; };
  for (const CoursePath* path : {&course_.loop, &course_.spur})
    for (size_t i = 0; i < path->stations.size(); i += 8) {
      // Every eighth station is sampled; the bed must be nearly opaque there and at least
      // mid-bright in red.
      const uint8_t* p = map_at(path->stations[i].x, path->stations[i].z);
      EXPECT_TRUE(p[3] >= 200 && p[0] >= 128) << "station " << i;
    }
  int drawn = 0, astray = 0;
  for (int row = 0; row < h; row++)
    for (int column = 0; column < w; column++) {
      if (!map[((size_t)row * w + column) * 4 + 3]) continue;
      drawn++;
      // Any pixel with some alpha counts as drawn and is tested at its centre, hence the half.
      // With a map pixel of 4 units, paint may reach 16 units beyond the bed.
      astray += edge((column + 0.5f) * map_pixel, (row + 0.5f) * map_pixel) > 4 * map_pixel;
    }
  // Keeps the check for astray pixels from passing on an empty map.
  EXPECT_GT(drawn, 1000);
  EXPECT_EQ(astray, 0);

  // From above: the bed, checkpoints yellow, start gates blue, statues red,
  // trees green, other billboards white, flaggers magenta.
  const int n = 1024;
  // Picture pixels per world unit, the inverse sense of map_pixel above.
  float scale = n / g_terrain->world_size;
  // Later shapes cover earlier ones, so the order of ground, bed, checkpoints, billboards and
  // statues matters: the pixel checks at the end rely on what lies on top.
  Canvas top(n, n, 0x4a6a3aff);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++)
      if (edge((x + 0.5f) / scale, (y + 0.5f) / scale) < 0) top.rect(x, y, x + 1, y + 1, 0xb08a5aff);
  for (int i = 0; i < g_gates.checkpoint_count; i++) {
    const Checkpoint& c = g_gates.checkpoints[i];
    float x = c.position[0] * scale, z = c.position[2] * scale, r = c.radius * scale;
    // Turning the direction a quarter gives the line across the gate, one radius to each side. For
    // direction (0, 1) it runs from x - r to x + r at the same z.
    top.line(x - c.direction[2] * r, z + c.direction[0] * r, x + c.direction[2] * r,
             z - c.direction[0] * r, 2, 0xf0e020ff);
    // A short stroke ahead shows the riding direction. It leaves the bed behind the gate
    // unpainted, which a check below relies on.
    top.line(x, z, x + c.direction[0] * 10, z + c.direction[2] * 10, 1.5f, 0xf0e020ff);
  }
  const Billboard* boards = (const Billboard*)g_billboards.items;
  for (int i = PARTICLE_POOL; i < g_billboards.count; i++) {
    const Billboard& b = boards[i];
    bool tree = b.texture_name && strstr(b.texture_name, "tree");
    // Billboards before the first one from the file belong to the flaggers. Trees are told apart
    // by their texture name, whose pointer is tested before the search.
    uint32_t colour = i < g_first_file_billboard ? 0xff30ffff : tree ? 0x1e5a1eff : 0xf0f0f0ff;
    float r = tree ? 0.25f * b.height * b.width_factor * scale : 1.2f;
    top.ellipse(b.x * scale, b.z * scale, fmaxf(r, 1.2f), fmaxf(r, 1.2f), colour);
  }
  const Statue* statues = (const Statue*)g_statues.items;
  for (int i = 0; i < g_statues.count; i++) {
    const Statue& s = statues[i];
    // At least one pixel each way, so small objects stay visible; a statue without a shape is
    // drawn as if its radius were 1.
    float r = fmaxf(1.0f, (s.shape ? shape_radius(s.shape) : 1) * scale);
    top.rect(s.x * scale - r, s.z * scale - r, s.x * scale + r, s.z * scale + r,
             i < g_first_file_statue ? 0x3050ffff : 0xe02020ff);
  }
  write_picture("objects.png", top.rgba.data(), n, n, false);

  // What it must show: every checkpoint drawn on the bed (yellow at its
  // middle, the bed just behind it), the start gates blue on the bed and
  // nothing else drawn over the bed.
  auto colour_at = [&](float x, float z) {
    int px = (int)(x * scale), pz = (int)(z * scale);
    if (px < 0 || pz < 0 || px >= n || pz >= n) return 0u;
    const uint8_t* p = &top.rgba[((size_t)pz * n + px) * 4];
    return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | 0xff;
  };
  for (int i = 0; i < g_gates.checkpoint_count; i++) {
    const Checkpoint& c = g_gates.checkpoints[i];
    EXPECT_EQ(colour_at(c.position[0], c.position[2]), 0xf0e020ffu) << "checkpoint " << i;
    // Four units back against the riding direction must show plain bed, so a checkpoint facing the
    // wrong way or covered by an object fails here.
    EXPECT_EQ(colour_at(c.position[0] - 4 * c.direction[0], c.position[2] - 4 * c.direction[2]), 0xb08a5affu)
        << "behind checkpoint " << i;
  }
  int gate_pixels = 0, gates_off = 0, over_bed = 0;
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      uint32_t c = colour_at((x + 0.5f) / scale, (y + 0.5f) / scale);
      bool gate = c == 0x3050ffffu;
      bool object = c == 0xe02020ffu || c == 0x1e5a1effu || c == 0xf0f0f0ffu || c == 0xff30ffffu;
      if (!gate && !object) continue;
      float e = edge((x + 0.5f) / scale, (y + 0.5f) / scale);
      gate_pixels += gate;
      gates_off += gate && e > 0;
      // Objects get 4 units of tolerance inside the edge, because markers have a minimum size and
      // trees are drawn with a spread, so they may overlap the edge while the object stands
      // outside.
      over_bed += object && e < -4;
    }
  EXPECT_GT(gate_pixels, COURSE_GATES);
  EXPECT_EQ(gates_off, 0);
  EXPECT_EQ(over_bed, 0);
}
