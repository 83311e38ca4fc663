/*
 * Gives menu pages a common start and a common way to move the highlight. menu_begin_page draws
 * the backdrop before it starts the layout and the title, so a page calls it ahead of its own
 * widgets and ends with ui_end. menu_move changes g_menu_item in place, and the page's key handler
 * then reads it to find the row that the key is for.
 */
#include "frontend/menu_frame/menu_frame.h"

#include <GL/gl.h>

#include "base/ui/settings.h"
#include "world/camera.h"

void menu_move(int key, int rows, const bool* hidden) {
  int from = g_menu_item, direction = 1;
  if (key == g_keys.down && g_keys.down) {
    g_menu_item++;
  } else if (key == g_keys.up && g_keys.up) {
    g_menu_item--;
    direction = -1;
  }
  if (hidden) {
    while (g_menu_item >= 0 && g_menu_item < rows && hidden[g_menu_item]) g_menu_item += direction;
    // Every row that way is hidden: the highlight stays where it was.
    if (g_menu_item < 0 || g_menu_item >= rows) g_menu_item = from;
  }
  if (g_menu_item > rows - 1) g_menu_item = rows - 1;
  if (g_menu_item < 0) g_menu_item = 0;
}

void menu_draw_shade(float r, float g, float b, float a) {
  // The slopes are the view's half width and half height at depth 1, so under the identity matrix
  // a quad at z = -1 just fills the view.
  float sx = g_view_slope_x, sy = g_view_slope_y;
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_TEXTURE_2D);
  glColor4f(r, g, b, a);
  glBegin(GL_QUADS);
  glVertex3f(-sx, -sy, -1);
  glVertex3f(sx, -sy, -1);
  glVertex3f(sx, sy, -1);
  glVertex3f(-sx, sy, -1);
  glEnd();
  glPopMatrix();
}

void menu_draw_backdrop() {
  menu_draw_shade(0.2f, 0.2f, 0.2f, 0.5f);
  scene_draw_version_label();
}

void menu_begin_page(const char* title, UiCursor* cursor, UiScale* scale) {
  menu_draw_backdrop();
  ui_begin_menu(MENU_ROWS, 0, -1 - MENU_B, cursor, scale);
  ui_text_box(title, &g_ui_theme.plain.text, &g_ui_theme.plain.box, MENU_W, 0);
}
