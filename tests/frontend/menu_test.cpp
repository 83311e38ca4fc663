// The menu framework: the dispatch by page, the row movement, the chooser,
// the main menu, the exit screen, the hover and the disclaimer.
#include "frontend/menu.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ui/settings.h"
#include "base/util/msg.h"
#include "frontend/console.h"
#include "frontend/frame.h"
#include "menu_fixture.h"

namespace {

struct PageRows {
  int page;
  int rows;
};

// Every page of the framework and the setup screens, with its rows.
const PageRows PAGES[] = {
    {MENU_MAIN, 9},         {MENU_CHOOSER, 23},  {MENU_BIKE_SETUP, 24},
    {MENU_SUSPENSION, 17},  {MENU_STABILITY, 16}, {MENU_CONTROLS, 21},
    {MENU_GRAPHICS, 14},    {MENU_ADVANCED_GRAPHICS, 13}, {MENU_CONSOLE, 1},
};

// The options a chooser test offers: "option 0" ...
struct Options {
  std::vector<std::string> texts;
  std::vector<const char*> pointers;
  UiChoice choice;
  explicit Options(int count) {
    for (int i = 0; i < count; i++) texts.push_back("option " + std::to_string(i));
    for (const std::string& text : texts) pointers.push_back(text.c_str());
    choice = {"Options", pointers.data(), count, 0, {-1, -1, -1, -1}};
  }
};

class Menus : public MenuFixture {
 protected:
  // A chooser over options opened from the main menu.
  void chooser(Options* options, int current = 0) {
    options->choice.current = current;
    open(MENU_MAIN, 5);
    menu_chooser_open("Choose", &options->choice, menu_chooser_pick);
  }
  std::vector<unsigned char> pixels() {
    std::vector<unsigned char> rgb(640 * 480 * 3);
    glReadPixels(0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }
};

TEST_F(Menus, MovementStopsAtBothEndsAndWaitsWhileThePageChanges) {
  Options options(40);
  for (const PageRows& p : PAGES) {
    open(p.page, 0);
    if (p.page == MENU_CHOOSER) chooser(&options);
    EXPECT_EQ(menu_page_rows(p.page), p.rows) << p.page;
    key("up");
    EXPECT_EQ(g_menu_item, 0) << p.page;
    for (int i = 0; i < p.rows + 3; i++) key("down");
    EXPECT_EQ(g_menu_item, p.rows - 1) << p.page;
    EXPECT_EQ(g_menu_page, p.page);
    // The rows' rectangles are the rows.
    int rects = 0;
    while (menu_page_rects(p.page)[rects]) rects++;
    EXPECT_EQ(rects, p.rows) << p.page;
    // The key that opened the page is not taken again by it.
    g_menu_item = 0;
    g_menu_changed = 1;
    key("down");
    key("enter");
    EXPECT_EQ(g_menu_item, 0) << p.page;
    EXPECT_EQ(g_menu_page, p.page) << p.page;
  }
}

TEST_F(Menus, AnIdWithoutAPageDrawsNothingAndTakesNoKey) {
  open(MENU_NONE);
  draw();
  std::vector<unsigned char> empty = pixels();
  for (int page : {-2, 14, 15, 17, 19, 1000}) {
    open(page, 0);
    draw();
    EXPECT_EQ(pixels(), empty) << page;
    for (const char* name : {"enter", "down", "esc"}) key(name);
    key_code(UI_KEY_DRAG);
    EXPECT_EQ(g_menu_page, page);
    EXPECT_EQ(g_menu_item, 0);
    EXPECT_EQ(g_quit, 0);
  }
  // An open page does draw.
  open(MENU_MAIN);
  draw();
  EXPECT_NE(pixels(), empty);
}

TEST_F(Menus, MainMenuRowsAndTheExitScreen) {
  const int targets[] = {MENU_NEW_RACE,    MENU_PLAYBACK,   MENU_SERIES_LIST,
                         MENU_TIME_TRIAL,  MENU_MULTIPLAYER, MENU_BIKE_SETUP,
                         MENU_GRAPHICS,    MENU_CONTROLS,   MENU_EXIT};
  for (int row = 0; row < 9; row++) {
    for (const char* how : {"enter", "keypad enter", "space"}) {
      open(MENU_MAIN, 0);
      for (int i = 0; i < row; i++) key("down");
      if (std::string(how) == "space")
        key_code(' ');
      else
        key(how);
      EXPECT_EQ(g_menu_page, targets[row]) << row << " " << how;
      EXPECT_EQ(g_menu_item, 0);
      // Only "Quit" holds the next key back itself.
      EXPECT_EQ(g_menu_changed, row == 8 ? 1 : 0) << row;
    }
  }
  // "left"/"right" and a click outside a row activate nothing.
  open(MENU_MAIN, 2);
  key("right");
  g_mouse_x = g_mouse_y = -5;
  key("cursor-left");
  EXPECT_EQ(g_menu_page, MENU_MAIN);
  // The press that chose Quit does not quit; a drag does not either; any
  // other key does.
  open(MENU_MAIN, 8);
  key("enter");
  key("enter");
  EXPECT_EQ(g_quit, 0);
  g_menu_changed = 0;
  key_code(UI_KEY_DRAG);
  EXPECT_EQ(g_quit, 0);
  for (const char* name : {"q", "cursor-left", "up"}) {
    g_quit = 0;
    key(name);
    EXPECT_EQ(g_quit, 1) << name;
  }
}

TEST_F(Menus, ChooserPagesAndRows) {
  for (int count : {0, 1, 20, 21, 40, 41}) {
    SCOPED_TRACE(count);
    Options options(count);
    int last = count > 20 ? (count - 1) / 20 : 0;
    // Opened from an option on a later page, it still shows page 0.
    chooser(&options, count > 0 ? count - 1 : 0);
    EXPECT_EQ(g_menu_page, MENU_CHOOSER);
    EXPECT_EQ(g_menu_item, 0);
    EXPECT_EQ(g_chooser.page, 0);
    for (int i = 0; i < 20; i++)
      EXPECT_EQ(g_chooser.rows[i].label != nullptr, i < count) << i;
    // "Prev Page" on the first page and "Next Page" on the last stay.
    key("down");
    key("enter");
    EXPECT_EQ(g_chooser.page, 0);
    EXPECT_EQ(g_menu_item, 1);
    for (int page = 0; page < last; page++) {
      g_menu_item = 22;
      key("enter");
    }
    g_menu_item = 22;
    key("enter");
    EXPECT_EQ(g_chooser.page, last);
    EXPECT_EQ(g_menu_item, 22);
    // Up from "Next Page" reaches the last option, or "Prev Page" over an
    // empty page; down from there comes back.
    int on_page = count - last * 20;
    int last_row = on_page > 0 ? 1 + on_page : 1;
    key("up");
    EXPECT_EQ(g_menu_item, last_row);
    key("down");
    EXPECT_EQ(g_menu_item, 22);
    // Cancel leaves the choice as it was and goes back on row 0.
    g_menu_item = 1;
    key("up");
    key("enter");
    EXPECT_EQ(g_menu_page, MENU_MAIN);
    EXPECT_EQ(g_menu_item, 0);
    EXPECT_EQ(options.choice.current, count > 0 ? count - 1 : 0);
    if (count == 0) continue;
    // A pick of the last page's first option sets the index.
    chooser(&options, 0);
    for (int page = 0; page < last; page++) {
      g_menu_item = 22;
      key("enter");
    }
    g_menu_item = 2;
    key_code(' ');
    EXPECT_EQ(g_menu_page, MENU_MAIN);
    EXPECT_EQ(g_menu_item, 0);
    EXPECT_EQ(options.choice.current, last * 20);
  }
}

TEST_F(Menus, PrevPageGoesBackAndAClickPicksTheRowUnderThePointer) {
  Options options(45);
  chooser(&options);
  g_menu_item = 22;
  key("enter");
  key("enter");
  EXPECT_EQ(g_chooser.page, 2);
  EXPECT_STREQ(g_chooser.rows[4].label, "option 44");
  EXPECT_EQ(g_chooser.rows[5].label, nullptr);
  g_menu_item = 1;
  key("enter");
  EXPECT_EQ(g_chooser.page, 1);
  draw();
  g_menu_item = 9;
  point_at(g_chooser.rows[7].rect);
  key("cursor-left");
  EXPECT_EQ(g_menu_page, MENU_MAIN);
  EXPECT_EQ(options.choice.current, 27);
}

TEST_F(Menus, HoverFollowsAMovedPointerOnly) {
  open(MENU_MAIN, 0);
  draw();
  UiRect* const* rects = menu_page_rects(MENU_MAIN);
  g_mouse_x = g_mouse_y = 1;
  menu_hover();  // where the pointer rests
  point_at(*rects[3]);
  menu_hover();
  EXPECT_EQ(g_menu_item, 3);
  // Unmoved, it leaves the keyboard's choice.
  key("down");
  key("down");
  menu_hover();
  EXPECT_EQ(g_menu_item, 5);
  // Moved, but off every row: the highlight stays.
  g_mouse_x = 639;
  g_mouse_y = 479;
  menu_hover();
  EXPECT_EQ(g_menu_item, 5);
  // A capture in progress keeps it too, and the move is not remembered.
  ControlBinding binding = {};
  g_binding_capture = &binding;
  point_at(*rects[7]);
  menu_hover();
  EXPECT_EQ(g_menu_item, 5);
  g_binding_capture = nullptr;
  menu_hover();
  EXPECT_EQ(g_menu_item, 7);
  // The exit screen has no rows to hover.
  open(MENU_EXIT, 0);
  draw();
  point_at(*rects[2]);
  menu_hover();
  EXPECT_EQ(g_menu_item, 0);
  // A hidden chooser row never hits: the pointer where row 6 would be
  // over three options.
  Options options(3);
  chooser(&options);
  draw();
  int step = g_chooser.rows[1].rect.y0 - g_chooser.rows[0].rect.y0;
  UiRect below = g_chooser.rows[2].rect;
  below.y0 += 4 * step;
  below.y1 += 4 * step;
  g_menu_item = 1;
  point_at(below);
  menu_hover();
  EXPECT_EQ(g_menu_item, 1);
  point_at(g_chooser.rows[2].rect);
  menu_hover();
  EXPECT_EQ(g_menu_item, 4);
}

// The console page at 640 x 480: a dark shade over the whole view without
// the backdrop's label, the newest ring line just above the input line,
// the marker there once scrolled back, and the caret in the focused field.
TEST_F(Menus, TheConsolePageShowsTheRingAboveItsInputLine) {
  auto page = [&](float white) {
    glClearColor(white, white, white, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    menu_draw();
    return pixels();
  };
  // How many pixels of rows y0..y1 (top-down) are lit over a black view.
  auto lit = [](const std::vector<unsigned char>& rgb, int y0, int y1, int x0 = 0, int x1 = 640) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += rgb[((479 - y) * 640 + x) * 3] > 60;
    return n;
  };
  msg_reset_for_test();
  console_reset_for_test();
  open(MENU_CONSOLE, 0);
  draw();
  // Over white the shade leaves a quarter everywhere, the version label's
  // corner too: no backdrop.
  std::vector<unsigned char> white = page(1);
  for (int y : {2, 240, 470})
    for (int x : {2, 320, 630}) EXPECT_NEAR(white[((479 - y) * 640 + x) * 3], 64, 3) << x << "," << y;
  const UiRect field = g_console_input.rect;
  int unit = field.y1 - field.y0;
  ASSERT_GT(unit, 0);
  int bottom0 = field.y0 - unit - unit * 3 / 8, bottom1 = field.y0 - unit * 3 / 8 + 1;
  std::vector<unsigned char> empty = page(0);
  EXPECT_EQ(lit(empty, 0, bottom1), 0);
  // The caret: a grey cell at the start of the focused, empty field.
  int caret_x = field.x0 + unit;
  EXPECT_NEAR(empty[((479 - (field.y0 + field.y1) / 2) * 640 + caret_x) * 3], 128, 3);
  msg_print("Hello from the ring");
  std::vector<unsigned char> one = page(0);
  EXPECT_GT(lit(one, bottom0, bottom1), 20);
  EXPECT_EQ(lit(one, 0, bottom0 - unit / 4), 0);  // the older lines are empty
  // Scrolled back one line: the marker, centred, in place of the newest.
  g_console_scroll = 1;
  std::vector<unsigned char> marker = page(0);
  EXPECT_GT(lit(marker, bottom0, bottom1, 300, 340), 0);
  EXPECT_EQ(lit(marker, bottom0, bottom1, 0, 200), 0);
  EXPECT_EQ(lit(marker, 0, bottom0 - unit / 4), 0);
  console_reset_for_test();
  msg_reset_for_test();
}

TEST_F(Menus, TheDisclaimerFadesBetweenNineAndTenSeconds) {
  struct {
    double clock;
    float alpha;
  } cases[] = {{0, 1}, {9, 1}, {9.5, 0.5f}, {10, 0}, {11, 0}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(menu_disclaimer_alpha(c.clock), c.alpha) << c.clock;
}

}  // namespace
