// The menus on a 640 x 480 offscreen window with the data package's fonts:
// the settings and the menu state at their start, g_keys named as
// start-up names them, and each case leaves them so again.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "base/ui/ui.h"

struct OrbaWindow;

class MenuFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // The event code of a key name ("up", "enter", "q").
  static int code(const char* name);
  // One key press by name, or a character or code.
  static void key(const char* name);
  static void key_code(int code);
  // Opens a page on row item, with the frame loop's flag clear.
  static void open(int page, int item = 0);
  // Draws the open page into a cleared frame at width x height.
  static void draw(int width = 640, int height = 480);
  // The pointer at the centre of a rectangle.
  static void point_at(const UiRect& rect);

  static OrbaWindow* window();
};
