// A generated track loaded with the editor on, in the test's own home
// folder, with the keys and the window size set as start-up sets them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/ui/ui.h"
#include "base/util/msg.h"
#include "editor/editor.h"
#include "editor/editor_internal.h"
#include "support/track_fixture.h"
#include "world/terrain.h"
#include "world/track.h"

constexpr int KEY_CURSOR_LEFT = 0x1001, KEY_CURSOR_RIGHT = 0x1002, KEY_LEFT = 0x1003,
              KEY_RIGHT = 0x1004, KEY_UP = 0x1005, KEY_DOWN = 0x1006, KEY_ENTER = 0x1007;

class EditorTest : public ::testing::Test {
 protected:
  EditorPanel saved_panel;
  MenuKeys saved_keys;
  int saved_w, saved_h, saved_mx, saved_my;

  void SetUp() override {
    msg_reset_for_test();
    saved_panel = g_editor_panel;
    saved_keys = g_keys;
    saved_w = g_window_width, saved_h = g_window_height;
    saved_mx = g_mouse_x, saved_my = g_mouse_y;
    g_keys = {};
    g_keys.cursor_left = KEY_CURSOR_LEFT, g_keys.cursor_right = KEY_CURSOR_RIGHT;
    g_keys.left = KEY_LEFT, g_keys.right = KEY_RIGHT, g_keys.up = KEY_UP, g_keys.down = KEY_DOWN;
    g_keys.enter = KEY_ENTER;
    g_window_width = 1024, g_window_height = 768;
  }
  void TearDown() override {
    track_free();
    g_editor_enabled = 0;
    g_track_dir = nullptr;
    g_editor_panel = saved_panel;
    g_keys = saved_keys;
    g_window_width = saved_w, g_window_height = saved_h;
    g_mouse_x = saved_mx, g_mouse_y = saved_my;
  }
  // n = 8, spacing 2: a 1024-ft ground; flat makes every height 0 before
  // the editor starts.
  void load(bool flat, int size_log2 = 8, float spacing = 2.0f, const char* folder = "edfx") {
    TrackOptions options = test_track_options(folder);
    options.size_log2 = size_log2;
    options.spacing = spacing;
    // A save by an earlier case (its "edinfo" and gradients) must not reach
    // this one: every case starts from the fixture's files alone.
    test_remove_folder(test_home_data_folder() + folder);
    test_write_track(options);
    g_track_dir = folder;
    g_editor_enabled = !flat;
    ASSERT_EQ(track_load(), 1);
    if (flat) {
      size_t count = (size_t)g_terrain->samples * g_terrain->samples;
      for (size_t k = 0; k < count; k++) g_terrain->heights[k] = 0;
      g_terrain->min_height = g_terrain->max_height = 0;
      editor_start(nullptr, g_terrain);
      g_editor_enabled = 1;
    }
  }
  size_t count() const { return (size_t)g_terrain->samples * g_terrain->samples; }
  std::vector<float> heights() const {
    return std::vector<float>(g_terrain->heights, g_terrain->heights + count());
  }
  std::vector<uint8_t> shading() const {
    return std::vector<uint8_t>(g_terrain->shading, g_terrain->shading + count() * 3);
  }
  float at(int i, int j) const { return g_terrain->heights[(size_t)j * g_terrain->samples + i]; }
  void point(int x, int y) { g_mouse_x = x, g_mouse_y = y; }
  // A left press in the view held for steps, then released.
  void stroke(int steps = 1) {
    editor_key(KEY_CURSOR_LEFT, 1);
    for (int k = 0; k < steps; k++) editor_frame();
    editor_key(KEY_CURSOR_LEFT, 0);
  }
  void mode(int m) { g_editor.mode = m; }
};
