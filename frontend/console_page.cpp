// The console page: the message ring's history over a dark shade, with the
// input line under it. Its keys are the console's (console.cpp).
#include <GL/gl.h>

#include "base/gfx/text.h"
#include "base/ui/settings.h"
#include "base/util/msg.h"
#include "frontend/console.h"
#include "frontend/menu.h"
#include "frontend/menu_pages.h"

namespace {

constexpr float PAGE_ROWS = 53;
constexpr float MARGIN = 0.67f;
// The whole width of the page's 4:3 area.
constexpr float LINE_WIDTH = 70.6667f;
// The input field's label part is the margin.
constexpr float FIELD_SPLIT = 0.00948113f;
const char* const SCROLLED_MARKER = "^    ^    ^    ^    ^";

}  // namespace

UiRect* const g_console_page_rects[] = {&g_console_input.rect, nullptr};

const char* console_page_line(int line) {
  if (line == CONSOLE_PAGE_LINES - 1 && g_console_scroll > 0) return SCROLLED_MARKER;
  return msg_ring_line(g_console_scroll + CONSOLE_PAGE_LINES - line);
}

void console_draw() {
  menu_draw_shade(0, 0, 0, 0.75f);
  UiCursor cursor;
  UiScale scale;
  ui_begin_menu(PAGE_ROWS, MARGIN, -1, &cursor, &scale);
  const UiColour& c = MENU_GREY;
  for (int i = 0; i < CONSOLE_PAGE_LINES; i++) {
    const char* text = console_page_line(i);
    if (text == SCROLLED_MARKER) {
      text_draw_centred_shadowed(c.r, c.g, c.b, c.a, 0, LINE_WIDTH, text);
    } else {
      text_draw_shadowed(c.r, c.g, c.b, c.a, text);
    }
    ui_move(&cursor, &scale, 0, -1);
  }
  ui_move(&cursor, &scale, -MARGIN, -3 * MENU_B);
  ui_text_field(&g_console_input, g_menu_item == 0, &cursor, &scale, LINE_WIDTH, 1, FIELD_SPLIT);
  ui_end();
}
