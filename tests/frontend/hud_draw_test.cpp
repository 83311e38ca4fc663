// The HUD drawn offscreen over fixture pictures whose colours say where
// each texel went: the needle's direction, the gear's cell on the hub, the
// pit board's rows, the map's markers and arrow, the lean wedge, the
// spectator's HUD and the results' title box. And the game's own HUD
// pictures: sizes, transparency where the HUD draws over them, and the
// pit board's writing face.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/gfx/image.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "bike/drivetrain.h"
#include "bike/physics.h"
#include "frontend/hud.h"
#include "race/race.h"
#include "support/data_package.h"
#include "support/files.h"
#include "support/flat_ground.h"
#include "support/gl_context.h"
#include "support/track_fixture.h"
#include "tools/mkdata/kit/kit.h"
#include "world/camera.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

constexpr float FIELD_OF_VIEW = 90;
constexpr float PI = 3.14159265358979f;

struct Rgb {
  int r, g, b;
};

const Rgb CELL_COLOURS[9] = {{0, 200, 0},   {0, 0, 255},   {255, 255, 0}, {255, 0, 255}, {0, 255, 255},
                             {128, 64, 0},  {0, 128, 128}, {64, 0, 128},  {200, 200, 200}};
constexpr int BOARD_BANDS = 8;
Rgb band_colour(int b) { return {b * 32, 255 - b * 32, (b % 2) * 255}; }

// A flat picture of side n, the colour of each texel from f.
template <typename F>
std::string picture(int n, F f) {
  std::vector<uint8_t> rgba((size_t)n * n * 4);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      Rgb c = f(x, y);
      uint8_t* p = &rgba[((size_t)y * n + x) * 4];
      p[0] = (uint8_t)c.r, p[1] = (uint8_t)c.g, p[2] = (uint8_t)c.b, p[3] = 255;
    }
  return mkdata_png(n, n, MKDATA_PNG_RGBA, 8, rgba.data());
}

// The pictures the HUD draws, made to be told apart: a dial of one grey,
// a shifter of nine colours, a pit board of bands, a map whose top-left
// quadrant is blue.
void write_fixture_pictures() {
  std::string dir = test_home_data_folder() + "hudfix/";
  test_write_file(dir + "tach.png", picture(64, [](int, int) { return Rgb{128, 128, 128}; }));
  test_write_file(dir + "shifter.png", picture(256, [](int x, int y) { return CELL_COLOURS[(y * 3 / 256) * 3 + x * 3 / 256]; }));
  test_write_file(dir + "pitboard.png", picture(64, [](int, int y) { return band_colour(y / 8); }));
  test_write_file(dir + "map.png", picture(64, [](int x, int y) {
                    return x < 32 && y < 32 ? Rgb{0, 0, 255} : Rgb{255, 255, 255};
                  }));
}

class HudDraw : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    write_fixture_pictures();
    data_index_reset_for_test();
    msg_reset_for_test();
    ASSERT_TRUE(physics_create());
    ground.lay(0);
    g_tick = g_start_tick = 0;
    g_track_name = "Field";
  }
  void TearDown() override {
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
      if (g_bikes[slot]) {
        dBodyDestroy(g_bikes[slot]->bodies[BODY_FRAME]);
        delete g_bikes[slot];
        g_bikes[slot] = nullptr;
      }
    g_standings_count = 0;
    g_results_final = 0;
    physics_destroy();
    ground.lift();
    tex_reset_for_test();
    font_reset(&g_font_main);
    gl.reset();
    g_hud_tach_texture = g_hud_shifter_texture = g_hud_pitboard_texture = g_map_texture = 0;
    g_track_name = nullptr;
    g_tick = 0;
    g_setting_lean_indicator.current = 1;
    msg_reset_for_test();
    unsetenv("QZ_HOME");
    data_folders_reset_for_test();
    data_index_reset_for_test();
  }
  // A window of w x h with the fonts and the fixture pictures.
  void open(int w, int h) {
    tex_reset_for_test();
    font_reset(&g_font_main);
    gl = std::make_unique<GlContext>(w, h);
    ASSERT_TRUE(gl->ok());
    width = w, height = h;
    fonts_load();
    g_hud_tach_texture = tex_load("!@hudfix/tach.png");
    g_hud_shifter_texture = tex_load("!@hudfix/shifter.png");
    g_hud_pitboard_texture = tex_load("!@hudfix/pitboard.png");
    g_map_texture = tex_load("!@hudfix/map.png");
    ASSERT_NE(g_map_texture, 0);
  }
  // A bike whose frame stands at (x, z) of the ground, turned by angle
  // about the axis.
  Bike* bike(int slot, float x, float z, float ax = 0, float ay = 1, float az = 0, float angle = 0) {
    Bike* b = new Bike{};
    b->bodies[BODY_FRAME] = dBodyCreate(g_world);
    dBodySetPosition(b->bodies[BODY_FRAME], x, 0.5, z);
    dMatrix3 r;
    dRFromAxisAndAngle(r, ax, ay, az, angle);
    dBodySetRotation(b->bodies[BODY_FRAME], r);
    snprintf(b->number, sizeof b->number, "%d", slot + 1);
    g_bikes[slot] = b;
    return b;
  }
  void set_rpm(Bike* b, float rpm) {
    b->engine_speed = 1;
    b->engine_speed = rpm / bike_get_rpm(b);
  }
  // The frame drawn over a mid grey, read back top row first.
  template <typename Draw>
  void draw(Draw d) {
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    g_window_width = width, g_window_height = height;
    scene_set_projection((float)width, (float)height, FIELD_OF_VIEW);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    while (glGetError() != GL_NO_ERROR) {
    }
    d();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    std::vector<uint8_t> rows((size_t)width * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    rgb.assign(rows.size(), 0);
    for (int y = 0; y < height; y++)
      memcpy(&rgb[(size_t)y * width * 3], &rows[(size_t)(height - 1 - y) * width * 3], (size_t)width * 3);
  }
  Rgb at(float x, float y) const {
    int ix = (int)x, iy = (int)y;
    const uint8_t* p = &rgb[((size_t)iy * width + ix) * 3];
    return {p[0], p[1], p[2]};
  }
  // Some pixel in the 3 x 3 around (x, y) passes the test.
  template <typename Test>
  bool near(float x, float y, Test test) const {
    for (int dy = -1; dy <= 1; dy++)
      for (int dx = -1; dx <= 1; dx++)
        if (test(at(x + dx, y + dy))) return true;
    return false;
  }
  // Pixels per unit of sy: half the window's height.
  float half() const { return height / 2.0f; }

  std::unique_ptr<GlContext> gl;
  FlatGround ground;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool close_to(Rgb a, Rgb b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
bool needle_red(Rgb c) { return c.r > 150 && c.g < 60 && c.b < 60; }
const Rgb CLEAR = {128, 128, 128};

TEST_F(HudDraw, NeedleAndGearHub) {
  open(320, 240);
  g_map_texture = 0;
  Bike* b = bike(0, 1000, 1000);
  const float RPMS[3] = {0, 8000, 16000};
  float radius = 0.2334025f * half();
  float cx = width - radius, cy = height - radius;
  for (float rpm : RPMS) {
    set_rpm(b, rpm);
    draw([] { hud_draw_rider_panel(0); });
    for (float other : RPMS) {
      float a = (other * 0.000046875f - 0.375f) * 2 * PI;
      float x = cx + 0.55f * radius * std::sin(a), y = cy - 0.55f * radius * std::cos(a);
      EXPECT_EQ(near(x, y, needle_red), rpm == other) << "needle at " << rpm << ", looking along " << other;
    }
  }
  for (int g = 0; g < 6; g++) {
    b->gear = g;
    draw([] { hud_draw_rider_panel(0); });
    EXPECT_TRUE(close_to(at(cx, cy), CELL_COLOURS[g])) << "gear index " << g;
  }
}

TEST_F(HudDraw, PitBoardRowsAndOrientation) {
  open(320, 240);
  bike(0, 1000, 1000);
  draw([] { hud_draw_rider_panel(0); });
  float unit = 0.6227179f * half();
  // Board height y shows picture row (1 - y) x 64: band 2 near the top,
  // band 6 near the bottom.
  for (float x : {0.1f, 0.95f}) {
    EXPECT_TRUE(close_to(at(x * unit, height - 0.6875f * unit), band_colour(2))) << x;
    EXPECT_TRUE(close_to(at(x * unit, height - 0.1875f * unit), band_colour(6))) << x;
  }
  EXPECT_TRUE(close_to(at(0.5f * unit, height - 0.9f * unit), CLEAR)) << "above the board";
  EXPECT_TRUE(close_to(at(0.5f * unit, height - 0.05f * unit), CLEAR)) << "below the board";
}

TEST_F(HudDraw, MapMarksRidersAndTheArrow) {
  // Markers are a few pixels wide only in a large window.
  open(1024, 768);
  float w = g_terrain->world_size;
  bike(1, w / 4, 3 * w / 4);  // the leader
  Bike* done = bike(2, 3 * w / 4, 3 * w / 4);
  done->finished = 1;
  // The viewed rider heads +x: his z axis, which points backward, is -x.
  bike(0, 0.6f * w, 0.4f * w, 0, 1, 0, -PI / 2);
  g_standings[0] = {1, 3, 300};
  g_standings[1] = {2, 2, 200};
  g_standings[2] = {0, 1, 100};
  g_standings_count = 3;
  draw([] { hud_draw_rider_panel(0); });
  float f = 0.46680502f * half(), x0 = width - f;
  auto map = [&](float mx, float mz) { return at(x0 + mx * f, mz * f); };
  EXPECT_TRUE(close_to(map(0.1f, 0.1f), {0, 0, 255})) << "the marked quadrant top left";
  EXPECT_TRUE(close_to(map(0.9f, 0.1f), {255, 255, 255}));
  EXPECT_TRUE(close_to(map(0.25f, 0.75f), {0, 255, 0})) << "the leader";
  EXPECT_TRUE(close_to(map(0.25f + 2.1f / f, 0.75f), {0, 0, 0})) << "the leader's black square";
  EXPECT_TRUE(close_to(map(0.75f, 0.75f), {64, 64, 64})) << "a finished rider";
  EXPECT_TRUE(close_to(map(0.6f + 0.029f, 0.4f), {0, 0, 0})) << "the arrow's black tip ahead";
  EXPECT_TRUE(close_to(map(0.6f - 0.029f, 0.4f), {255, 0, 0})) << "its red tail behind";
  EXPECT_TRUE(close_to(map(0.6f, 0.4f - 0.04f), {255, 255, 255})) << "nothing beside it";
}

// The lean indicator is a rim along its circle, on the side the bike
// leans to, red past 36 degrees; inside the rim nothing is drawn, so that
// a bike in a turn or down on its side (a quarter turn) lays no broad fan
// over the middle of the view.
TEST_F(HudDraw, LeanWedgeSideAndColour) {
  open(320, 240);
  struct Case {
    float lean;
    bool red;
  } cases[] = {{0.3f, false}, {-0.3f, false}, {0.8f, true}, {-0.8f, true}, {PI / 2, true}};
  for (const Case& c : cases) {
    // Rolled about the world's z axis, the ground's normal seen from the
    // bike leans by the same angle.
    Bike* b = bike(0, 1000, 1000, 0, 0, 1, c.lean);
    draw([b] { hud_draw_ground_angle(b); });
    float radius = 0.93361f * half(), r = 0.97f * radius;
    float side = c.lean > 0 ? -PI / 2 + c.lean / 2 : PI / 2 + c.lean / 2;
    Rgb wedge = at(width / 2.0f + r * std::sin(side), height / 2.0f - r * std::cos(side));
    Rgb opposite = at(width / 2.0f - r * std::sin(side), height / 2.0f + r * std::cos(side));
    SCOPED_TRACE(c.lean);
    EXPECT_TRUE(close_to(opposite, CLEAR, 2));
    EXPECT_LT(wedge.g, 124);
    if (c.red) EXPECT_GT(wedge.r, 132);
    else EXPECT_LT(wedge.r, 124);
    int inside = 0;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        inside += std::hypot(x + 0.5f - width / 2.0f, y + 0.5f - height / 2.0f) < 0.85f * radius &&
                  !close_to(at((float)x, (float)y), CLEAR, 2);
    EXPECT_EQ(inside, 0);
    dBodyDestroy(b->bodies[BODY_FRAME]);
    delete b;
    g_bikes[0] = nullptr;
  }
}

TEST_F(HudDraw, SpectatorSeesTheMapAndTheBannerOnly) {
  open(320, 240);
  Bike* other = bike(3, 1500, 500);
  g_standings[0] = {3, 0, 0};
  g_standings_count = 1;
  (void)other;
  draw([] { hud_draw_rider_panel(0); });
  float f = 0.46680502f * half();
  EXPECT_TRUE(close_to(at(width - 0.75f * f, 0.25f * f), {0, 0, 255})) << "the map";
  int red = 0, white = 0;
  for (int y = 0; y < (int)f; y++)
    for (int x = width - (int)f; x < width; x++) red += needle_red(at((float)x, (float)y));
  EXPECT_EQ(red, 0) << "no arrow";
  EXPECT_TRUE(close_to(at(width - 5.0f, height - 5.0f), CLEAR)) << "no dial";
  EXPECT_TRUE(close_to(at(30, height - 0.5f * 0.6227179f * half()), CLEAR)) << "no pit board";
  for (int y = height / 2 - 20; y < height / 2 + 2; y++)
    for (int x = 0; x < width; x++) {
      Rgb c = at((float)x, (float)y);
      white += c.r > 180 && c.g > 180 && c.b > 180;
    }
  EXPECT_GT(white, 20) << "the banner";
}

TEST_F(HudDraw, ResultsTitleBoxOnceTheLeaderHasFinished) {
  open(320, 240);
  Bike* leader = bike(0, 1000, 1000);
  g_standings[0] = {0, 2, 1000};
  g_standings_count = 1;
  g_tick = 10 * TICK_RATE;  // past the banner
  draw([] { hud_draw_overlay(0); });
  EXPECT_TRUE(close_to(at(5, 2), CLEAR, 2));
  leader->finished = 1;
  draw([] { hud_draw_overlay(0); });
  EXPECT_TRUE(close_to(at(5, 2), {96, 96, 96}, 3)) << "the dark title box, above its text";
}

// The results' column titles stand seven eighths of a row tall (at half
// a row, 4.8 pixels at 640x480, their glyphs ran into blobs, and 7.7 at
// 1024x768 read as grey specks) inside their columns, between the title's
// line and the first row's, none over another, over a band darker than
// the title's box (straight over the sky the sun washed them out).
TEST_F(HudDraw, ResultsColumnTitlesTallEnoughToRead) {
  const char* const TITLES[] = {"Pos.", "No.", "Lap", "Gap", "Best Time", "BLap"};
  for (auto [w, h, least, most] : {std::tuple{640, 480, 8.2f, 8.6f}, std::tuple{1024, 768, 13.2f, 13.7f}}) {
    gl.reset();  // one context at a time
    open(w, h);
    Bike* leader = g_bikes[0] ? g_bikes[0] : bike(0, 1000, 1000);
    leader->finished = 1;
    g_standings[0] = {0, 2, 1000};
    g_standings_count = 1;
    g_tick = 10 * TICK_RATE;
    TextBox boxes[64];
    int count = 0;
    text_boxes_record(boxes, 64, &count);
    draw([] { hud_draw_overlay(0); });
    text_boxes_record(nullptr, 0, nullptr);
    ASSERT_LE(count, 64);
    SCOPED_TRACE(w);
    // The title, the column titles, then the first row's position (its
    // text lived in a buffer of the table's own).
    const TextBox* title = nullptr;
    const TextBox* row = nullptr;
    std::vector<const TextBox*> columns;
    for (int i = 0; i < count && !row; i++) {
      if (columns.size() == 6) {
        row = &boxes[i];
        break;
      }
      std::string text = boxes[i].text;
      if (text == "Unofficial Results") title = &boxes[i];
      for (const char* t : TITLES)
        if (text == t) columns.push_back(&boxes[i]);
    }
    ASSERT_TRUE(title && row);
    ASSERT_EQ(columns.size(), 6u);
    float row_pixels = h / 50.0f;
    for (size_t k = 0; k < columns.size(); k++) {
      const TextBox* c = columns[k];
      SCOPED_TRACE(c->text);
      EXPECT_GE(c->y1 - c->y0, least);
      EXPECT_LE(c->y1 - c->y0, most);
      // Into the title's and the row's empty margins at most.
      EXPECT_GE(c->y0, title->y1 - 0.25f * row_pixels);
      EXPECT_LE(c->y1, row->y0 + 0.15f * row_pixels);
      if (k > 0) {
        EXPECT_GT(c->x0, columns[k - 1]->x1);
      }
      EXPECT_GE(c->x0, title->x0 - 19 * row_pixels);
    }
    // Between "Gap" and "Best Time", half-way down their glyphs, the
    // band: darker than the title's box (96) by far.
    const TextBox* gap = columns[3];
    const TextBox* best = columns[4];
    Rgb band = at(0.5f * (gap->x1 + best->x0), 0.5f * (best->y0 + best->y1));
    EXPECT_TRUE(close_to(band, {64, 64, 64}, 3)) << band.r << " " << band.g << " " << band.b;
  }
}

// The game's own pictures, as the HUD draws them.
TEST_F(HudDraw, GeneratedPicturesFitWhereTheHudDrawsOverThem) {
  open(64, 64);
  const char* const NAMES[] = {"tach.png", "shifter.png", "pitboard.png"};
  std::vector<std::vector<uint8_t>> pictures;
  for (const char* name : NAMES) {
    int head = g_msg_head;
    EXPECT_NE(tex_load((std::string("!@") + name).c_str()), 0) << name;
    EXPECT_EQ(g_msg_head, head) << "a warning for " << name << ": " << msg_ring_line(1);
    uint8_t* pixels = nullptr;
    int w = 0, h = 0, depth = 0;
    ASSERT_TRUE(image_read_png((std::string("@") + name).c_str(), &pixels, &w, &h, &depth, nullptr)) << name;
    EXPECT_EQ(depth, 4) << name;
    EXPECT_EQ(w, 512) << name;
    EXPECT_EQ(h, 512) << name;
    pictures.emplace_back(pixels, pixels + (size_t)512 * 512 * 4);
    free(pixels);
  }
  auto alpha = [&](int picture, int x, int y) { return pictures[picture][((size_t)y * 512 + x) * 4 + 3]; };
  for (int corner : {0, 511}) {
    EXPECT_EQ(alpha(0, corner, 0), 0);
    EXPECT_EQ(alpha(0, corner, 511), 0);
  }
  EXPECT_EQ(alpha(0, 256, 256), 255);
  // Each cell: transparent in its outer sixteenth, opaque over the disc
  // that hides the needle's base.
  const float cell = 512.0f / 3, margin = cell / 16, disc = 0.82f * cell / 2;
  int leaks = 0, holes = 0;
  for (int y = 0; y < 512; y++)
    for (int x = 0; x < 512; x++) {
      float cx = (std::floor((x + 0.5f) / cell) + 0.5f) * cell, cy = (std::floor((y + 0.5f) / cell) + 0.5f) * cell;
      float dx = std::fabs(x + 0.5f - cx), dy = std::fabs(y + 0.5f - cy);
      if (std::max(dx, dy) > cell / 2 - margin) leaks += alpha(1, x, y) != 0;
      if (std::hypot(dx, dy) < disc) holes += alpha(1, x, y) != 255;
    }
  EXPECT_EQ(leaks, 0);
  EXPECT_EQ(holes, 0);
  // Under every text line of the board: light, even and opaque. Board
  // height y is picture row (1 - y) x 512.
  const struct {
    float x0, y0, y1;
  } LINES[] = {{0.371f, 0.680f, 0.750f}, {0.371f, 0.539f, 0.627f}, {0.371f, 0.451f, 0.539f},
               {0.195f, 0.363f, 0.451f}, {0.195f, 0.275f, 0.363f}};
  for (const auto& line : LINES) {
    int lo = 255, hi = 0, opaque = 1;
    for (int y = (int)((1 - line.y1) * 512); y <= (int)((1 - line.y0) * 512); y++)
      for (int x = (int)(line.x0 * 512); x <= (int)(0.96f * 512); x++) {
        const uint8_t* p = &pictures[2][((size_t)y * 512 + x) * 4];
        for (int k = 0; k < 3; k++) lo = std::min(lo, (int)p[k]), hi = std::max(hi, (int)p[k]);
        opaque &= p[3] == 255;
      }
    EXPECT_GT(lo, 200) << line.y0;
    EXPECT_LT(hi - lo, 12) << line.y0;
    EXPECT_TRUE(opaque) << line.y0;
  }
}

}  // namespace
