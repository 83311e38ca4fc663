// The editor inside the step: keys reach it first, releases too, its
// per-step work runs, and Tab out of it lifts every bike onto the changed
// ground (at most 4096 raises).
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <string>

#include "bike/bike.h"
#include "bike/collide_bike.h"
#include "bike/physics.h"
#include "bike/shape.h"
#include "editor/editor.h"
#include "editor/editor_internal.h"
#include "frontend/frame.h"
#include "platform/input.h"
#include "platform/log.h"
#include "support/data_package.h"
#include "support/files.h"
#include "support/gl_context.h"
#include "support/track_fixture.h"
#include "tools/ride/ride.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

// Runs frame steps on a loaded track and checks where a bike ends up when the ground has risen
// under it while the editor was open. SetUp creates the world, loads the track, starts the ride
// and then pauses the loop. Both tests enter the editor with one Tab and leave with another;
// between them the heights change, through the brush in one and by direct writes in the other. The
// frame's height, trial moves against the terrain and the log then show the outcome.
constexpr int TAB = 9;

class EditorTab : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.ok());
    g_window = gl_.window();
    log_folder_ = test_temp_folder("editor-tab-log");
    setenv("ORBA_LOGFILE", (log_folder_ + "/log.txt").c_str(), 1);
    orba_log_reset_for_test();
    ASSERT_TRUE(test_use_data_package());
    ASSERT_EQ(ride_world_create(), 1);
    test_write_track(test_track_options("edtab"));
    // Copied before cursor_left gets its code, so TearDown can put the shared bindings back.
    saved_keys_ = g_keys;
    ASSERT_TRUE(orba_key_code(g_window, &g_keys.cursor_left, "cursor-left"));
    g_editor_enabled = 1;
    ASSERT_EQ(ride_track_load("edtab"), 1);
    ASSERT_EQ(ride_start(1, "450sxf(2011)"), 1);
    frame_loop_reset_for_test();
    g_window_width = 1024, g_window_height = 768;
    g_mouse_x = g_window_width / 2, g_mouse_y = g_window_height / 2;
    g_view_slot = 0;
    // Still: no tick moves the bike between the raise and the checks.
    g_loop.paused = 1;
  }
  void TearDown() override {
    int code, pressed;
    while (orba_next_event(g_window, &code, &pressed)) {
    }
    // Taken down in the reverse of SetUp's order: ride, track, then world.
    ride_stop();
    ride_track_free();
    g_editor_enabled = 0;
    shape_reset_for_test();
    ride_world_destroy();
    g_keys = saved_keys_;
    frame_loop_reset_for_test();
    orba_log(nullptr);
    orba_log_reset_for_test();
    unsetenv("ORBA_LOGFILE");
    test_remove_folder(log_folder_);
    g_window = nullptr;
  }
  // One step with this event queued.
  void step_with(int code, int pressed) {
    orba_queue_event_now(g_window, code, pressed);
    // Sets the target one tick past the time already done, so the queued event meets a single due
    // step.
    g_loop.target = g_loop.done + TICK_SECONDS;
    frame_step();
  }
  float frame_y() { return (float)dBodyGetPosition(g_bikes[0]->bodies[BODY_FRAME])[1]; }
  // Tries the bike dy higher and moves it back, so the caller sees no change in position. The
  // contacts made by the trial are emptied from the shared group, or they would outlast the
  // question.
  bool touches_after(float dy) {
    Bike* bike = g_bikes[0];
    bike_translate(bike, 0, dy, 0);
    bool touching = collide_bike_terrain(bike) != 0;
    dJointGroupEmpty(g_contact_group);
    bike_translate(bike, 0, -dy, 0);
    return touching;
  }
  // Resets the log before reading it, so call this after the last step whose messages matter.
  std::vector<std::string> log_lines() {
    orba_log(nullptr);
    orba_log_reset_for_test();
    return test_log_lines(log_folder_ + "/log.txt");
  }
  GlContext gl_;
  MenuKeys saved_keys_;
  std::string log_folder_;
};

TEST_F(EditorTab, RaiseUnderTheBikeThenTabLiftsItOntoTheGround) {
  // Tab from the rider's view opens the editor when it is on.
  step_with(TAB, 1);
  ASSERT_EQ(g_loop.view, VIEW_EDITOR);
  const dReal* p = dBodyGetPosition(g_bikes[0]->bodies[BODY_FRAME]);
  // Copies, because ODE's pointer shows the body's current position and would follow the lift.
  float x = (float)p[0], z = (float)p[2], y0 = (float)p[1];
  float ground0 = terrain_height(g_terrain, x, z);
  g_editor.mode = EDIT_RAISE;
  g_editor.centre[0] = x, g_editor.centre[1] = z;
  // The press is the editor's, and its per-step work applies the brush.
  step_with(g_keys.cursor_left, 1);
  EXPECT_EQ(g_editor.press, 1);
  EXPECT_NEAR(terrain_height(g_terrain, x, z), ground0 + 8, 1e-3);
  step_with(g_keys.cursor_left, 0);
  EXPECT_EQ(g_editor.press, 0);
  EXPECT_TRUE(touches_after(0));
  step_with(TAB, 1);
  EXPECT_EQ(g_loop.view, VIEW_CHASE);
  // The lift comes as 0.125 plus steps of 0.25, so it cannot be exactly 8: 31 raises give 7.875
  // and 32 give 8.125.
  EXPECT_NEAR(frame_y() - y0, 8, 0.3);
  EXPECT_FALSE(touches_after(0.125f));
  EXPECT_TRUE(touches_after(-0.125f));
  for (const std::string& line : log_lines())
    EXPECT_EQ(line.find("still in the ground"), std::string::npos) << line;
}

TEST_F(EditorTab, ABikeFarUnderTheGroundStopsAfter4096Raises) {
  step_with(TAB, 1);
  ASSERT_EQ(g_loop.view, VIEW_EDITOR);
  float y0 = frame_y();
  size_t count = (size_t)g_terrain->samples * g_terrain->samples;
  // Far beyond the greatest possible lift, 0.125 + 4096 * 0.25 = 1024.125, so the raises must run
  // out.
  for (size_t k = 0; k < count; k++) g_terrain->heights[k] += 1e6f;
  step_with(TAB, 1);
  EXPECT_EQ(g_loop.view, VIEW_CHASE);
  EXPECT_NEAR(frame_y() - y0, 0.125f + 4096 * 0.25f, 1e-3);
  std::vector<std::string> lines = log_lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("Bike 0 still in the ground after 4096 raises") !=
                                   std::string::npos;
                          }),
            1);
}

}  // namespace
