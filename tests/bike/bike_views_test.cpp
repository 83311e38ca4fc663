// Pictures of bikes at rest for people to look at (test-output/bike-views/):
// one bike of each engine class (a "50" row among them), the special
// edition and a roster alternate, on a flat grey ground at the tyres'
// lowest point, from the left, right, front and rear three-quarters, the
// top, the rider's own eyes in both first-person modes and straight behind
// (the rider plate); the first bike also without shaders; close-ups of a
// grip and a peg and the lower detail levels; and two poses set through
// the state frame (full compression at full lock, a crashed rider beside
// his bike). The machine checks only what it can: a sane share of each
// picture is bike, left and right cover about the same, and a second draw
// gives the same pixels.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/gfx/model.h"
#include "base/gfx/model_draw.h"
#include "base/gfx/shaders.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "bike/bike.h"
#include "bike/bike_draw.h"
#include "bike/bike_state.h"
#include "bike/bike_step.h"
#include "bike/collide_bike.h"
#include "bike/physics.h"
#include "bike/rider.h"
#include "bike/shape.h"
#include "race/race.h"
#include "support/flat_ground.h"
#include "support/data_package.h"
#include "support/files.h"
#include "support/gl_context.h"
#include "world/camera.h"
#include "world/lighting.h"
#include "world/scene.h"
#include "world/terrain.h"

namespace {

constexpr int W = 640, H = 480;
constexpr float FOV = 75;
const float PLACE[3] = {600, 0, 700};
const float SKY[3] = {0.62f, 0.74f, 0.88f};

std::string out_dir() {
  std::string dir = std::string(RUTLINE_TEST_BIN_DIR) + "/../test-output/bike-views/";
  test_make_folders(dir);
  return dir;
}

struct View {
  const char* name;
  float eye[3];     // from the bike's middle
  float target[3];  // likewise
  int mode;         // view mode; -1: the rider's own eyes
};

// Rows of a look-at rotation: columns right, up, back.
void look_at(const float* eye, const float* target, float* rotation) {
  float back[3], up[3] = {0, 1, 0}, right[3];
  float l = 0;
  for (int k = 0; k < 3; k++) {
    back[k] = eye[k] - target[k];
    l += back[k] * back[k];
  }
  l = sqrtf(l);
  for (float& b : back) b /= l;
  if (fabsf(back[1]) > 0.99f) up[1] = 0, up[2] = -1;
  right[0] = up[1] * back[2] - up[2] * back[1];
  right[1] = up[2] * back[0] - up[0] * back[2];
  right[2] = up[0] * back[1] - up[1] * back[0];
  l = sqrtf(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
  for (float& r : right) r /= l;
  up[0] = back[1] * right[2] - back[2] * right[1];
  up[1] = back[2] * right[0] - back[0] * right[2];
  up[2] = back[0] * right[1] - back[1] * right[0];
  for (int k = 0; k < 3; k++) {
    rotation[k * 3] = right[k];
    rotation[k * 3 + 1] = up[k];
    rotation[k * 3 + 2] = back[k];
  }
}

class BikeViews : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.ok());
    ASSERT_TRUE(test_use_data_package());
    gl_probe();
    fonts_load();  // the plates' digits
    shader_programs_build();
    g_window_width = W;
    g_window_height = H;
    ASSERT_TRUE(physics_create());
    ground.lay(0);
    lighting_read("@ridge/lighting");
  }
  void TearDown() override {
    for (Bike* b : bikes) bike_destroy(b);
    ground.lift();
    lighting_free();
    physics_destroy();
    model_reset_for_test();
    shape_reset_for_test();
    // The next case has a new context: its texture names mean nothing there.
    tex_reset_for_test();
  }
  Bike* make(const char* row, const char* number, const char* rider = nullptr,
             const char* head = nullptr, const char* bike_texture = nullptr,
             const char* wheels = nullptr) {
    Bike* b = bike_create(row, 1, number, rider, head, bike_texture, wheels);
    EXPECT_NE(b, nullptr);
    if (!b) return nullptr;
    bikes.push_back(b);
    bike_translate(b, PLACE[0], PLACE[1], PLACE[2]);
    settle(b);
    return b;
  }
  // The tyres' lowest point onto the ground at y 0.
  void settle(Bike* b) {
    float low = 1e9f;
    for (int w : {BODY_FRONT_WHEEL, BODY_REAR_WHEEL}) {
      const WheelSpec& s = w == BODY_FRONT_WHEEL ? b->model.front_wheel_spec : b->model.rear_wheel_spec;
      low = fminf(low, (float)dBodyGetPosition(b->bodies[w])[1] - s.major_radius - s.tube_radius);
    }
    bike_translate(b, 0, -low, 0);
    for (int i = 0; i < BODY_COUNT; i++) {
      const dReal* p = dBodyGetPosition(b->bodies[i]);
      for (int k = 0; k < 3; k++) b->prev_pos[i][k] = (float)p[k];
    }
  }
  // The picture of one view; returns the pixels.
  std::vector<uint8_t> shot(Bike* b, const View& v, bool draw_bike = true) {
    const dReal* f = dBodyGetPosition(b->bodies[BODY_FRAME]);
    float middle[3] = {(float)f[0], (float)f[1] + 0.3f, (float)f[2] + 0.3f};
    float eye[3], target[3], rotation[9];
    int mode = v.mode;
    float fov = FOV;
    if (mode >= 1) {
      // The rider's own view as a player sets it up: looking down a little
      // over the bars, the built-in field of view.
      Camera c;
      double angle = g_setting_first_person_angle.value;
      g_setting_first_person_angle.value = eye_angle;
      float origin[3];
      bike_rider_view_origin(b, origin);
      camera_first_person(b->bodies[BODY_RIDER], origin, &c);
      g_setting_first_person_angle.value = angle;
      fov = (float)g_setting_fov.value;
      memcpy(eye, c.eye, sizeof eye);
      memcpy(rotation, c.rotation, sizeof rotation);
    } else {
      for (int k = 0; k < 3; k++) {
        eye[k] = middle[k] + v.eye[k];
        target[k] = middle[k] + v.target[k];
      }
      look_at(eye, target, rotation);
      mode = 0;
    }
    glClearColor(SKY[0], SKY[1], SKY[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_view_setup(eye, rotation, fov);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3f(0.5f, 0.5f, 0.5f);
    glBegin(GL_QUADS);
    glVertex3f(PLACE[0] - 60, 0, PLACE[2] - 60);
    glVertex3f(PLACE[0] - 60, 0, PLACE[2] + 60);
    glVertex3f(PLACE[0] + 60, 0, PLACE[2] + 60);
    glVertex3f(PLACE[0] + 60, 0, PLACE[2] - 60);
    glEnd();
    glColor3f(1, 1, 1);
    if (draw_bike) bikedraw_draw(b, mode, eye);
    std::vector<uint8_t> rgb((size_t)W * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;  // bottom row first, as the PNG writer takes it
  }
  // Held still as at the start gate, the clutch out and the throttle shut:
  // the dab assist brakes and seats the rider.
  void stand(Bike* b, float seconds) {
    // The flat ground as one tile of plain grip for the wheels; the
    // ground's lift puts the terrain back.
    g_terrain->size_log2 = 0;
    g_terrain->tile_map = &tile;
    g_terrain->tile_count = 1;
    g_terrain->tiles[0].friction[0] = {1.0f, 1.0f};
    g_terrain->tiles[0].roll_resist[0] = {0.0f, 0.0f, 1.0f};
    bike_set_auto_dab(b, 1);
    bike_set_clutch(b, 1);
    for (int tick = 0; tick < (int)(seconds * TICK_RATE); tick++, g_tick++) {
      collide_pass_start();
      collide_bike_terrain(b);
      dWorldStep(g_world, TICK_SECONDS);
      dJointGroupEmpty(g_contact_group);
      bike_step(b, 1);
    }
    g_tick = 0;
  }
  // The share of pixels the bike changed, in the picture's bottom rows
  // (all of them by default).
  float coverage(Bike* b, const View& v, const std::vector<uint8_t>& with, int rows = H) {
    std::vector<uint8_t> without = shot(b, v, false);
    int changed = 0;
    for (size_t i = 0; i < (size_t)W * rows * 3; i += 3)
      changed += memcmp(&with[i], &without[i], 3) != 0;
    return (float)changed / (float)(W * rows);
  }
  uint8_t tile = 0;
  GlContext gl{W, H};
  double eye_angle = 25;  // the rider's view's look down, degrees
  FlatGround ground;
  std::vector<Bike*> bikes;
};

const View VIEWS[] = {
    {"left", {-8.5f, 1, 0}, {0, 0, 0}, 0},    {"right", {8.5f, 1, 0}, {0, 0, 0}, 0},
    {"front34", {-5, 2.5f, -6}, {0, 0, 0}, 0}, {"rear34", {5, 2.5f, 6.5f}, {0, 0, 0}, 0},
    {"top", {0, 10, 0.01f}, {0, 0, 0}, 0},    {"eye-mode1", {}, {}, 1},
    {"eye-mode2", {}, {}, 2},         {"rear", {0, 2.5f, 7}, {0, 0.5f, 0}, 0},
};

// Half-size copies of a bike's pictures side by side, four to a row, so
// that a person sees one bike at a glance.
struct Sheet {
  static constexpr int COLUMNS = 4, ROWS = 2;
  static constexpr int SW = W / 2 * COLUMNS, SH = H / 2 * ROWS;
  std::vector<uint8_t> rgb = std::vector<uint8_t>((size_t)SW * SH * 3, 0);
  int next = 0;
  void add(const std::vector<uint8_t>& picture) {
    int cx = next % COLUMNS, cy = ROWS - 1 - next / COLUMNS;  // bottom row first
    next++;
    if (cy < 0) return;
    int w = W / 2, h = H / 2;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const uint8_t* from = &picture[((size_t)(2 * y) * W + 2 * x) * 3];
        memcpy(&rgb[((size_t)(cy * h + y) * SW + cx * w + x) * 3], from, 3);
      }
  }
};

struct Row {
  const char* file;
  const char* row;
  const char* textures[4];  // rider, head, bike, wheels
  bool both_pipelines;
};

TEST_F(BikeViews, EveryViewOfEachKind) {
  const Row rows[] = {
      {"crf450", "crf450(2011)", {}, true},
      {"cr125", "cr125", {}, false},
      {"cr250", "cr250(2007)", {}, false},  // a 250 two-stroke, plates coloured by its texture's tags
      {"rs50cr", "rs50cr", {}, false},
      {"yz250f_se", "yz250f_se(2006)", {}, false},
      {"kx125-alt", "kx125", {"@rider_body-alt2.png", "@rider_head-alt1.png", "@kx125-alt1.png",
                              "@wheels-alt1.png"}, false},
  };
  std::string dir = out_dir();
  int shaders = g_gl.fragment_shader;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    Bike* b = make(r.row, "38", r.textures[0], r.textures[1], r.textures[2], r.textures[3]);
    ASSERT_NE(b, nullptr);
    for (int pipeline = 0; pipeline < (r.both_pipelines ? 2 : 1); pipeline++) {
      g_gl.fragment_shader = pipeline == 0 ? shaders : 0;
      float sides[2] = {0, 0};
      Sheet sheet;
      for (const View& v : VIEWS) {
        SCOPED_TRACE(v.name);
        std::vector<uint8_t> picture = shot(b, v);
        sheet.add(picture);
        std::string name = dir + r.file + "-" + v.name + (pipeline ? "-fixed" : "") + ".png";
        EXPECT_TRUE(image_write_png_rgb(name.c_str(), picture.data(), W, H));
        float share = coverage(b, v, picture);
        if (v.mode == 0) {
          EXPECT_GT(share, 0.04f);
          EXPECT_LT(share, 0.6f);
        } else {
          EXPECT_GT(share, 0.01f);  // bars, tank and front wheel from the saddle
        }
        if (!strcmp(v.name, "left")) sides[0] = share;
        if (!strcmp(v.name, "right")) sides[1] = share;
      }
      EXPECT_NEAR(sides[0] / sides[1], 1, 0.15f);
      std::string name = dir + "sheet-" + r.file + (pipeline ? "-fixed" : "") + ".png";
      EXPECT_TRUE(image_write_png_rgb(name.c_str(), sheet.rgb.data(), Sheet::SW, Sheet::SH));
    }
    g_gl.fragment_shader = shaders;
  }
  // Two draws, the same pixels.
  EXPECT_TRUE(shot(bikes[0], VIEWS[2]) == shot(bikes[0], VIEWS[2]));
}

// The rider's view as a fresh home folder has it (level, the built-in
// field of view), his arms hidden and shown: the bars, a modest pad and
// the plate's top edge along the bottom of the picture, nothing of the
// bike above its middle and the ground ahead clear over most of its lower
// half, for a bike of each class, as placed and after standing still for
// a while as at the start gate, seated by the dab assist. The pad, the
// black between the grips at the bottom, keeps under 0.8% of the picture
// (its long pad took 1.7%, a block of 225 x 85 pixels at 1024x768; a view
// carried down and forward with the seated rider 1.8%).
TEST_F(BikeViews, RiderViewLeavesTheGroundAhead) {
  const char* const rows[] = {"crf450(2011)", "kx250f(2009)", "250sx(2012)", "cr125", "rs50kx"};
  // Of the lower half, without and with the arms, as placed and standing,
  // where the rider has settled into the springs and the bars lie across
  // the bottom of the view as they do riding.
  const float most[2][2] = {{0.12f, 0.15f}, {0.24f, 0.27f}};
  std::string dir = out_dir();
  eye_angle = g_setting_first_person_angle.value;
  for (const char* row : rows) {
    Bike* b = make(row, "38");
    ASSERT_NE(b, nullptr);
    for (int view = 0; view < 4; view++) {
      int arms = view & 1;
      bool standing = view >= 2;
      if (view == 2) stand(b, 3);
      const View& v = VIEWS[5 + arms];
      SCOPED_TRACE(std::string(row) + " " + v.name + (standing ? " standing" : ""));
      std::vector<uint8_t> picture = shot(b, v);
      std::string name = dir + "ahead-" + b->model.engine_class + "-" + v.name + (standing ? "-standing" : "") +
                         ".png";
      EXPECT_TRUE(image_write_png_rgb(name.c_str(), picture.data(), W, H));
      float lower = coverage(b, v, picture, H / 2);
      EXPECT_GT(lower, 0.01f);  // the bars are there
      EXPECT_LT(lower, most[standing][arms]);
      EXPECT_FLOAT_EQ(coverage(b, v, picture), lower / 2);  // nothing of it above the middle
      int pad = 0;
      for (int y = 0; y < H / 4; y++)  // bottom row first
        for (int x = W * 3 / 10; x < W * 7 / 10; x++) {
          const uint8_t* c = &picture[((size_t)y * W + x) * 3];
          pad += c[0] < 60 && c[1] < 60 && c[2] < 60;
        }
      printf("%s %s%s: pad %d pixels\n", row, v.name, standing ? " standing" : "", pad);
      EXPECT_LT(pad, 0.008f * W * H);
    }
  }
}

// Close to the left grip and the left peg, where a glove off the bar or a
// boot beside its peg shows at once; and the variants of lower detail.
TEST_F(BikeViews, CloseUpsAndDetailLevels) {
  std::string dir = out_dir();
  Bike* b = make("crf450(2011)", "38");
  const dReal* f = dBodyGetPosition(b->bodies[BODY_FRAME]);
  struct Close {
    const char* name;
    int body, point;
    float from[3];
  } closes[] = {{"grip", BODY_STEERING, RIDER_LEFT_GRIP, {-1.6f, 0.6f, -1.2f}},
                {"peg", BODY_FRAME, RIDER_LEFT_PEG, {-2.2f, 0.4f, -0.6f}},
                {"helmet", BODY_RIDER, RIDER_HEAD, {-0.9f, 0.1f, -1.6f}}};
  for (const Close& c : closes) {
    const float* p = b->model.rider_points[c.point];
    dVector3 at;
    dBodyGetRelPointPos(b->bodies[c.body], p[0], p[1], p[2], at);
    // Offsets from the middle shot() aims at.
    float to[3] = {(float)(at[0] - f[0]), (float)(at[1] - f[1]) - 0.3f, (float)(at[2] - f[2]) - 0.3f};
    View v = {c.name, {to[0] + c.from[0], to[1] + c.from[1], to[2] + c.from[2]}, {to[0], to[1], to[2]}, 0};
    std::vector<uint8_t> picture = shot(b, v);
    EXPECT_TRUE(image_write_png_rgb((dir + "closeup-" + c.name + ".png").c_str(), picture.data(), W, H));
    EXPECT_GT(coverage(b, v, picture), 0.2f);
  }
  // The frame, wheels and rider at their "_lod6" and "_lod7" variants, as
  // if seen from ten and twenty times as far.
  float scale = g_lod_scale;
  for (int k : {6, 7}) {
    g_lod_scale = k == 6 ? 10.0f : 20.0f;
    std::vector<uint8_t> picture = shot(b, VIEWS[2]);
    std::string name = dir + "crf450-front34-lod" + std::to_string(k) + ".png";
    EXPECT_TRUE(image_write_png_rgb(name.c_str(), picture.data(), W, H));
    EXPECT_GT(coverage(b, VIEWS[2], picture), 0.04f);
  }
  g_lod_scale = scale;
}

TEST_F(BikeViews, PosesThroughTheStateFrame) {
  std::string dir = out_dir();
  // Full compression at full lock, the tyres put back on the ground.
  Bike* b = make("crf450(2011)", "5");
  uint8_t frame[BIKE_STATE_BYTES];
  bikestate_encode(b, frame);
  frame[17] = 255;
  frame[18] = 1;
  frame[19] = 0;
  bikestate_apply(b, frame, 5, 0);
  settle(b);
  for (const View& v : {VIEWS[0], VIEWS[2], VIEWS[4]}) {
    std::vector<uint8_t> picture = shot(b, v);
    EXPECT_TRUE(image_write_png_rgb((dir + "compressed-lock-" + v.name + ".png").c_str(),
                                    picture.data(), W, H));
    EXPECT_GT(coverage(b, v, picture), 0.04f);
  }
  // A crashed rider on his back beside the bike; his feet have come down.
  Bike* c = make("cr125", "61");
  bikestate_encode(c, frame);
  frame[36] = 0xF7;
  dBodyID rider = c->bodies[BODY_RIDER];
  const dReal* fp = dBodyGetPosition(c->bodies[BODY_FRAME]);
  dBodySetPosition(rider, fp[0] - 2.6, 0.45, fp[2] - 0.3);
  dMatrix3 lying;
  dRFromAxisAndAngle(lying, 1, 0, 0, M_PI / 2);
  dBodySetRotation(rider, lying);
  bikestate_encode(c, frame);
  frame[36] = 0xF7;
  bikestate_apply(c, frame, 5, 0);
  RiderBody body;
  rider_body_read(rider, &body);
  for (int step = 0; step < 256; step++) rider_feet_step(c, &body);
  for (const View& v : {VIEWS[2], VIEWS[3], VIEWS[4]}) {
    std::vector<uint8_t> picture = shot(c, v);
    EXPECT_TRUE(image_write_png_rgb((dir + "crashed-" + v.name + ".png").c_str(), picture.data(), W, H));
    EXPECT_GT(coverage(c, v, picture), 0.02f);
  }
}

}  // namespace
