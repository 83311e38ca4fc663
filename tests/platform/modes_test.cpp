/*
 * Checks how a display mode is picked for a wanted size and how the list of modes is built. Two
 * tests pass arrays made by hand, so their results don't depend on the machine's display; the last
 * asks for the program's own list under the running video driver. A 0x0 entry ends each finished
 * list. Where a mode was ignored, the log shows it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window.h"
#include "platform/window_fixture.h"

namespace {

using ModesTest = WindowFixture;

TEST(DisplayModeChoice, LeastLargeEnoughModeElseDesktop) {
  const OrbaDisplayMode modes[] = {
      {1280, 1024, 32}, {640, 480, 32}, {1024, 768, 32}, {768, 1024, 32}, {0, 0, 0}};
  struct Case {
    int width, height, expect_w, expect_h, expect_switch;
  } cases[] = {
      {800, 600, 1024, 768, 1},    // among 640x480, 1024x768 and 1280x1024
      {1280, 1024, 1280, 1024, 0}, // the desktop's own size: no switch
      {640, 480, 640, 480, 1},
      {700, 800, 768, 1024, 1},    // 1024x768 is not high enough
      {2000, 1000, 1280, 1024, 0}, // none large enough: desktop
      {0, 600, 1280, 1024, 0},     // 0 means the desktop
      {800, 0, 1280, 1024, 0},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    // No count goes in with the array, so its 0x0 entry has to mark the end.
    EXPECT_EQ(c.expect_switch, orba_display_mode_choose(modes, c.width, c.height, 1280, 1024,
                                                        &w, &h))
        << c.width << "x" << c.height;
    EXPECT_EQ(c.expect_w, w);
    EXPECT_EQ(c.expect_h, h);
  }
  // A tie goes to the first mode listed; an unknown desktop always switches.
  const OrbaDisplayMode tie[] = {{900, 700, 32}, {800, 800, 32}, {0, 0, 0}};
  int w = 0, h = 0;
  // Both modes exceed 800x600 by 200 in width and height together: 100 + 100 and 0 + 200.
  EXPECT_EQ(1, orba_display_mode_choose(tie, 800, 600, 0, 0, &w, &h));
  EXPECT_EQ(900, w);
  EXPECT_EQ(700, h);
}

TEST_F(ModesTest, ListHasDesktopFirstNoDuplicatesAndListedDepthsOnly) {
  const OrbaModeInfo desktop = {1920, 1080, 32, 60};
  const OrbaModeInfo found[] = {
      {1920, 1080, 32, 60}, {1024, 768, 16, 60}, {1024, 768, 16, 75}, {800, 600, 4, 60},
      {0, 0, 0, 0},         {640, 480, 8, 60},   {640, 480, 15, 60},  {1024, 768, 24, 60},
  };
  // The count of 8 bounds this array, so the 0x0 entry in its middle is skipped and the three
  // modes after it are still read.
  OrbaDisplayMode* list = orba_display_modes_build(&desktop, found, 8);
  ASSERT_NE(nullptr, list);
  // 1024x768x16 at 75 Hz differs from the 60 Hz one only in its rate, which the list doesn't hold,
  // so it counts as a duplicate; the 24-bit one stays.
  const OrbaDisplayMode want[] = {{1920, 1080, 32}, {1024, 768, 16}, {640, 480, 8},
                                  {640, 480, 15},   {1024, 768, 24}, {0, 0, 0}};
  for (size_t i = 0; i < sizeof want / sizeof want[0]; i++) {
    EXPECT_EQ(want[i].width, list[i].width) << i;
    EXPECT_EQ(want[i].height, list[i].height) << i;
    EXPECT_EQ(want[i].bits, list[i].bits) << i;
  }
  // The caller owns a built list.
  free(list);
  EXPECT_TRUE(in_order({"Registry mode is 1920x1080x32@60hz", "Found mode 1024x768x16@60hz",
                        "Found mode 800x600x4@60hz (ignored)", "Found mode 640x480x8@60hz"}));
  EXPECT_FALSE(logged("Found mode 1920x1080x32@60hz"));
  EXPECT_FALSE(logged("Found mode 0x0"));

  const OrbaModeInfo odd_desktop = {1024, 768, 4, 60};
  list = orba_display_modes_build(&odd_desktop, nullptr, 0);
  ASSERT_NE(nullptr, list);
  // With the desktop's 4-bit depth refused and nothing found, the list is just its end mark, not
  // null.
  EXPECT_EQ(0, list[0].width);
  free(list);
  EXPECT_TRUE(logged("Registry mode is 1024x768x4@60hz (ignored)"));
}

// SDL's offscreen driver lists one 0x0 mode; the list keeps the desktop.
TEST_F(ModesTest, OffscreenListIsTheDesktop) {
  const OrbaDisplayMode* modes = orba_display_modes();
  ASSERT_NE(nullptr, modes);
  EXPECT_GT(modes[0].width, 0);
  EXPECT_GT(modes[0].height, 0);
  EXPECT_EQ(0, modes[1].width);
  // The same pointer comes back on a second call, so this list is shared and isn't freed here.
  EXPECT_EQ(modes, orba_display_modes());
}

}  // namespace
