/*
 * Runs the menus without the frame loop. One GL context and one loading of the fonts serve a whole
 * suite, while each test starts from cleared menu globals, freshly bound keys and one drawn frame.
 * Key presses go straight to menu_key, not through the window's event queue, and the pointer is
 * moved by writing g_mouse_x and g_mouse_y. A test opens a page first and then draws it, since
 * draw takes whatever g_menu_page holds.
 */
#include "menu_fixture.h"

#include <GL/gl.h>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/util/core.h"
#include "frontend/frame.h"
#include "frontend/menu.h"
#include "frontend/startup.h"
#include "platform/orba.h"
#include "race/net/net.h"
#include "race/race.h"
#include "support/data_package.h"
#include "support/gl_context.h"
#include "world/camera.h"

namespace {

GlContext* g_gl = nullptr;

void menu_state_clear() {
  settings_reset_for_test();
  menu_reset_for_test();
  g_menu_page = MENU_NONE;
  g_menu_item = 0;
  g_menu_changed = 0;
  g_quit = 0;
  g_clock = 0;
  g_binding_capture = nullptr;
  g_rider_info_dirty = 0;
  g_mouse_x = g_mouse_y = 0;
}

}  // namespace

OrbaWindow* MenuFixture::window() { return g_gl ? g_gl->window() : nullptr; }

void MenuFixture::SetUpTestSuite() {
  // Large enough for every size drawn; the viewport picks the part used.
  g_gl = new GlContext(1280, 768);
  test_use_data_package();
  if (g_gl->ok()) fonts_load();
}

// Fonts and textures are let go before the context they were made in is deleted. Zeroing
// g_font_main.texture keeps the check in SetUp meaningful: a stale number would pass it in a later
// suite that loaded no font.
void MenuFixture::TearDownTestSuite() {
  font_reset(&g_font_main);
  font_reset(&g_font_digits);
  font_reset(&g_font_digits_condensed);
  g_font_main.texture = 0;
  tex_reset_for_test();
  delete g_gl;
  g_gl = nullptr;
  unsetenv("QZ_HOME");
  data_folders_reset_for_test();
  data_index_reset_for_test();
}

void MenuFixture::SetUp() {
  ASSERT_TRUE(g_gl && g_gl->ok());
  ASSERT_NE(g_font_main.texture, 0u) << "no font in the data package";
  g_window = g_gl->window();
  menu_state_clear();
  ASSERT_TRUE(startup_menu_keys_bind());
  draw();
}

void MenuFixture::TearDown() {
  menu_state_clear();
  g_keys = MenuKeys{};
  g_window = nullptr;
}

// An unknown name fails the test but does not stop it.
int MenuFixture::code(const char* name) {
  int c = 0;
  EXPECT_TRUE(orba_key_code(window(), &c, name)) << name;
  return c;
}

void MenuFixture::key(const char* name) { menu_key(code(name)); }

void MenuFixture::key_code(int c) { menu_key(c); }

void MenuFixture::open(int page, int item) {
  g_menu_page = page;
  g_menu_item = item;
  g_menu_changed = 0;
}

void MenuFixture::draw(int width, int height) {
  g_window_width = width;
  g_window_height = height;
  scene_set_projection((float)width, (float)height, 90);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  menu_draw();
}

void MenuFixture::point_at(const UiRect& rect) {
  g_mouse_x = (rect.x0 + rect.x1) / 2;
  g_mouse_y = (rect.y0 + rect.y1) / 2;
}
