// The frame loop under a fake clock: pacing, step delivery by time stamp,
// the step's rules, feeding the bike and the cameras.
#include "frontend/frame.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "bike/bike.h"
#include "bike/physics.h"
#include "frontend/cameras.h"
#include "frontend/cmdline.h"
#include "frontend/console.h"
#include "frontend/record.h"
#include "frontend/startup.h"
#include "platform/orba.h"
#include "race/net/net.h"
#include "race/race.h"
#include "support/flat_ground.h"
#include "support/gl_context.h"
#include "world/gates.h"
#include "world/terrain.h"

namespace {

constexpr double DT = 1.0 / 128;

int64_t g_fake_ms = 0;
std::vector<std::pair<int32_t, int32_t>> g_sleeps;

int64_t fake_clock() { return g_fake_ms; }
// A sleep ends at the first millisecond at or past its span, as the real one.
void fake_sleep(int32_t sec, int32_t usec) {
  g_sleeps.push_back({sec, usec});
  g_fake_ms += ((int64_t)sec * 1000000 + usec + 999) / 1000;
}

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.ok());
    g_window = gl_.window();
    g_fake_ms = 100000;
    g_sleeps.clear();
    orba_time_set_hook(fake_clock);
    orba_sleep_set_hook(fake_sleep);
    cmdline_reset_for_test();
    frame_loop_reset_for_test();
    for (const ControlBindingKey& key : g_control_binding_keys)
      orba_key_code(g_window, &key.binding->key_code, key.binding->key_name);
    orba_key_code(g_window, &g_keys.esc, "esc");
    frame_loop_begin();
    g_menu_page = MENU_NONE;
    g_view_slot = -1;
    g_track_dir = nullptr;
    // The steps tick an empty race.
    ASSERT_TRUE(physics_create());
  }
  void TearDown() override {
    int code, pressed;
    while (orba_next_event(g_window, &code, &pressed)) {
    }
    orba_time_set_hook(nullptr);
    orba_sleep_set_hook(nullptr);
    for (const ControlBindingKey& key : g_control_binding_keys) key.binding->key_code = 0;
    g_keys.esc = 0;
    g_net_socket = -1;
    g_net_connect_host = nullptr;
    g_server_tick = g_tick = g_start_tick = 0;
    g_track_dir = nullptr;
    g_view_slot = -1;
    g_standings_count = 0;
    for (int& kind : g_rider_kind) kind = RIDER_REMOTE;
    g_menu_page = MENU_NONE;
    g_spy = 0;
    g_window = nullptr;
    physics_destroy();
    cmdline_reset_for_test();
    frame_loop_reset_for_test();
  }
  // One frame's pacing and steps after a frame that took ms; the steps run.
  int frame_after(double seconds) {
    g_loop.wall = g_fake_ms / 1000.0 - seconds;
    double before = g_loop.done;
    frame_advance(frame_pace());
    frame_run_steps();
    return (int)std::lround((g_loop.done - before) / DT);
  }
  void press(int code, int pressed, double at) {
    double whole = std::floor(at);
    orba_queue_event(g_window, code, pressed, (int32_t)whole, (int32_t)std::lround((at - whole) * 1e6));
  }
  GlContext gl_;
};

TEST_F(Frame, PacingUnderTheFakeClock) {
  // A stalled frame is capped.
  EXPECT_EQ(frame_after(1.0), 16);
  EXPECT_DOUBLE_EQ(g_frame_time_max, 0.125);
  EXPECT_TRUE(g_sleeps.empty());
  // Quick frames sleep to the next step, once each.
  for (int i = 0; i < 20; i++) {
    g_sleeps.clear();
    frame_after(0.001);
    ASSERT_EQ(g_sleeps.size(), 1u);
    EXPECT_EQ(g_sleeps[0].first, 0);
    EXPECT_LE(g_sleeps[0].second, 1e6 * DT);
  }
  EXPECT_NEAR(g_loop.target - g_loop.done, 0, DT);
  // A locked rate advances exactly its period whatever the frame took.
  g_loop_options.lock_fps = 30;
  double target = g_loop.target;
  int low = 99, high = 0;
  for (int i = 0; i < 60; i++) {
    int steps = frame_after(i % 3 ? 0.004 : 0.05);
    low = std::min(low, steps);
    high = std::max(high, steps);
  }
  EXPECT_NEAR(g_loop.target - target, 2.0, 1e-9);
  EXPECT_EQ(low, 4);
  EXPECT_EQ(high, 5);
  g_loop_options.lock_fps = 32;
  for (int i = 0; i < 10; i++) EXPECT_EQ(frame_after(0.002), 4);
  // Whole seconds and microseconds: 2 s - 0.25 s.
  g_loop_options.lock_fps = 0.5;
  g_sleeps.clear();
  frame_after(0.25);
  ASSERT_EQ(g_sleeps.size(), 1u);
  EXPECT_EQ(g_sleeps[0], std::make_pair(1, 750000));
  g_loop_options.lock_fps = 0;
  g_loop_options.warp = 1;
  g_sleeps.clear();
  EXPECT_EQ(frame_after(0.0), 100);
  EXPECT_TRUE(g_sleeps.empty());
}

TEST_F(Frame, HistogramBinsAndTheOnlineScale) {
  struct {
    double steps;
    int bin;
  } bins[] = {{0.5, 0}, {1, 1}, {3, 2}, {200, 7}};
  g_loop_options.warp = 1;  // one measurement, no sleep
  for (auto& b : bins) {
    int before = g_frame_histogram[b.bin];
    frame_after(b.steps * DT + 1e-9);
    EXPECT_EQ(g_frame_histogram[b.bin], before + 1) << b.steps;
  }
  g_loop_options.warp = 0;
  g_net_socket = 3;
  struct {
    int behind, tick, start;
    double scale;
  } online[] = {
      {10, 100, 1000, 1 + 3 * 9.0 / 128},  // before the drop
      {200, 100, 1000, 4},
      {10, 2000, 1000, 1 + 0.125 * std::min(8 * 9.0 / 128, 1.0)},
      {2, 2000, 1000, 1 + 0.125 * 8 * 1.0 / 128},
      {-64, 2000, 1000, 0.5 + 0.5 * (1 - 65.0 / 128)},
      {-500, 2000, 1000, 0.5},
  };
  for (auto& o : online) {
    g_tick = o.tick;
    g_start_tick = o.start;
    g_server_tick = o.tick + o.behind;
    EXPECT_NEAR(frame_online_scale(0.01), 0.01 * o.scale, 1e-12) << o.behind;
  }
  // Min and max are taken before the scaling.
  g_frame_time_min = 1;
  g_frame_time_max = 0;
  g_server_tick = g_tick + 200;
  g_tick = 0;
  g_start_tick = 1000;
  double target = g_loop.target;
  g_loop.now = g_fake_ms / 1000.0;
  frame_advance(0.02);
  EXPECT_DOUBLE_EQ(g_frame_time_max, 0.02);
  EXPECT_DOUBLE_EQ(g_frame_time_min, 0.02);
  EXPECT_NEAR(g_loop.target - target, 0.08, 1e-12);
}

// Events reach the step whose moment follows their stamp, whatever the
// frame pattern.
TEST_F(Frame, EventsReachTheStepOfTheirStamp) {
  int throttle = g_bind_throttle.key_code;
  ASSERT_NE(throttle, 0);
  for (double frame : {0.001, 0.016, 0.040}) {
    frame_loop_reset_for_test();
    g_loop.wall = g_fake_ms / 1000.0;
    double start = g_loop.wall;
    // Pressed in step 11's slice, released in step 21's; a tap inside step
    // 31's slice. Each event is queued once the clock has passed its stamp,
    // as the platform would.
    struct Script {
      double at;
      int pressed;
    } script[] = {{10.5, 1}, {20.5, 0}, {30.2, 1}, {30.6, 0}};
    size_t next = 0;
    std::vector<float> sums;
    for (int i = 0; sums.size() < 40; i++) {
      // A frame pattern with jitter, never over the cap.
      g_fake_ms += (int64_t)std::lround(frame * 1000 * (1 + 0.25 * (i % 3 - 1)));
      frame_advance(frame_pace());
      for (; next < 4 && start + script[next].at * DT <= g_fake_ms / 1000.0; next++)
        press(throttle, script[next].pressed, start + script[next].at * DT);
      while (g_loop.done + DT <= g_loop.target) {
        frame_step();
        sums.push_back(g_loop.sums[CONTROL_THROTTLE]);
      }
    }
    for (int step = 1; step <= 40; step++) {
      float expected = step >= 11 && step <= 20 ? 1.0f : 0.0f;
      EXPECT_EQ(sums[step - 1], expected) << "frame " << frame << " step " << step;
    }
  }
}

TEST_F(Frame, StepRules) {
  g_track_dir = "test";
  g_loop.view = VIEW_SPECTATOR;
  g_loop.now = g_fake_ms / 1000.0;
  auto key = [&](int code) {
    orba_queue_event_now(g_window, code, 1);
    orba_queue_event_now(g_window, code, 0);
    g_loop.target = g_loop.done + DT;
    frame_step();
  };
  // Pause offline toggles and stops ticks; with a server set it does not.
  int ticks = g_loop.ticks;
  key(g_bind_pause.key_code);
  EXPECT_EQ(g_loop.paused, 1);
  EXPECT_EQ(g_loop.ticks, ticks);
  // Step while paused: one tick at once, still paused.
  int tick = g_tick;
  key(g_bind_step.key_code);
  EXPECT_EQ(g_tick, tick + 1);
  EXPECT_EQ(g_loop.paused, 1);
  key(g_bind_pause.key_code);
  EXPECT_EQ(g_loop.paused, 0);
  EXPECT_EQ(g_loop.ticks, ticks + 1);
  g_net_connect_host = "host";
  key(g_bind_pause.key_code);
  EXPECT_EQ(g_loop.paused, 0);
  g_net_connect_host = nullptr;
  // Tab: spectator -> rider -> chase -> spectator.
  int views[] = {VIEW_RIDER, VIEW_CHASE, VIEW_SPECTATOR};
  for (int view : views) {
    key(9);
    EXPECT_EQ(g_loop.view, view);
  }
  // A menu over a watched rider does not freeze; over the local rider it does.
  g_view_slot = 0;
  g_menu_page = MENU_CONTROLS;
  ticks = g_loop.ticks;
  key(0);
  EXPECT_EQ(g_loop.ticks, ticks + 1);
  g_rider_kind[0] = RIDER_LOCAL;
  key(0);
  EXPECT_EQ(g_loop.ticks, ticks + 1);
  g_net_connect_host = "host";
  key(0);
  EXPECT_EQ(g_loop.ticks, ticks + 2);
  g_net_connect_host = nullptr;
  // Esc closes an open menu, and with none open opens the main menu.
  g_menu_item = 3;
  key(g_keys.esc);
  EXPECT_EQ(g_menu_page, MENU_NONE);
  g_menu_item = 3;
  key(g_keys.esc);
  EXPECT_EQ(g_menu_page, MENU_MAIN);
  EXPECT_EQ(g_menu_item, 0);
  EXPECT_EQ(g_quit, 0);
}

// The close box opens the exit screen from anywhere, a capture included;
// only on the exit screen does it quit, and two requests in one step are
// one.
TEST_F(Frame, CloseRequestsGoThroughTheExitScreen) {
  // The loop starts on the main menu, or on none when a server was given.
  frame_loop_begin();
  EXPECT_EQ(g_menu_page, MENU_MAIN);
  g_net_connect_host = "host";
  frame_loop_begin();
  EXPECT_EQ(g_menu_page, MENU_NONE);
  g_net_connect_host = nullptr;
  g_track_dir = "test";
  g_loop.now = g_fake_ms / 1000.0;
  auto step = [&](std::vector<int> codes) {
    g_menu_changed = 0;
    for (int code : codes) orba_queue_event_now(g_window, code, 1);
    g_loop.target = g_loop.done + DT;
    frame_step();
  };
  for (int page : {MENU_NONE, MENU_MAIN, MENU_CONTROLS}) {
    g_menu_page = page;
    g_menu_item = 2;
    step({ORBA_EVENT_CLOSE, ORBA_EVENT_CLOSE});
    EXPECT_EQ(g_menu_page, MENU_EXIT) << page;
    EXPECT_EQ(g_menu_item, 0) << page;
    EXPECT_EQ(g_menu_changed, 1) << page;
    EXPECT_EQ(g_quit, 0) << page;
  }
  ControlBinding saved = g_bind_clutch;
  g_menu_page = MENU_CONTROLS;
  g_binding_capture = &g_bind_clutch;
  step({ORBA_EVENT_CLOSE});
  EXPECT_EQ(g_binding_capture, nullptr);
  EXPECT_EQ(g_menu_page, MENU_EXIT);
  EXPECT_EQ(g_bind_clutch.key_code, saved.key_code);
  step({ORBA_EVENT_CLOSE});
  EXPECT_EQ(g_quit, 1);
  g_quit = 0;
}

// Chat opens the console wherever the editor is not; the character the
// key types in the same step does not reach the new page, the next step's
// keys do.
TEST_F(Frame, ChatOpensTheConsoleOutsideTheEditor) {
  int chat = g_bind_console.key_code;
  ASSERT_NE(chat, 0);
  g_track_dir = "test";
  g_loop.now = g_fake_ms / 1000.0;
  auto step = [&](std::vector<std::pair<int, int>> events) {
    for (auto [code, pressed] : events) orba_queue_event_now(g_window, code, pressed);
    g_loop.target = g_loop.done + DT;
    frame_step();
    g_menu_changed = 0;  // as the next frame starts
  };
  struct Case {
    int view, opens;
  } cases[] = {{VIEW_RIDER, 1}, {VIEW_CHASE, 1}, {VIEW_SPECTATOR, 1}, {VIEW_TITLE, 1}, {VIEW_EDITOR, 0}};
  for (const Case& c : cases) {
    console_reset_for_test();
    g_loop.view = c.view;
    g_menu_page = MENU_NONE;
    g_menu_item = 3;
    step({{chat, 1}, {'t', 1}, {chat, 0}});
    EXPECT_EQ(g_menu_page, c.opens ? MENU_CONSOLE : MENU_NONE) << c.view;
    EXPECT_EQ(g_menu_item, c.opens ? 0 : 3) << c.view;
    EXPECT_STREQ(g_console_input.text, "") << c.view;
    step({{'h', 1}, {'i', 1}});
    EXPECT_STREQ(g_console_input.text, c.opens ? "hi" : "") << c.view;
  }
  console_reset_for_test();
}

TEST_F(Frame, PreviousAndNextBike) {
  g_track_dir = "test";
  g_loop.view = VIEW_CHASE;
  g_loop.now = g_fake_ms / 1000.0;
  auto key = [&](int code) {
    orba_queue_event_now(g_window, code, 1);
    g_loop.target = g_loop.done + DT;
    frame_step();
  };
  key(g_bind_next.key_code);  // empty running order
  EXPECT_EQ(g_view_slot, -1);
  g_standings_count = 3;
  g_standings[0].slot = 7;
  g_standings[1].slot = 2;
  g_standings[2].slot = 5;
  g_view_slot = 2;
  key(g_bind_next.key_code);
  EXPECT_EQ(g_view_slot, 5);
  key(g_bind_next.key_code);
  EXPECT_EQ(g_view_slot, 5);
  key(g_bind_prev.key_code);
  key(g_bind_prev.key_code);
  key(g_bind_prev.key_code);
  EXPECT_EQ(g_view_slot, 7);
  // A local rider stays, unless in warm-up or spying.
  g_rider_kind[7] = RIDER_LOCAL;
  key(g_bind_next.key_code);
  EXPECT_EQ(g_view_slot, 7);
  g_spy = 1;
  key(g_bind_next.key_code);
  EXPECT_EQ(g_view_slot, 2);
  g_rider_kind[7] = RIDER_REMOTE;
}

TEST_F(Frame, BindingCapture) {
  ControlBinding saved = g_bind_clutch;
  g_track_dir = "test";
  g_loop.now = g_fake_ms / 1000.0;
  auto key = [&](int code) {
    orba_queue_event_now(g_window, code, 1);
    g_loop.target = g_loop.done + DT;
    frame_step();
  };
  int unnamed = ORBA_EVENT_KEY + 0x1FF;
  while (orba_key_name(g_window, unnamed)) unnamed--;
  g_binding_capture = &g_bind_clutch;
  key(unnamed);
  EXPECT_EQ(g_binding_capture, &g_bind_clutch);
  key(g_keys.esc);
  EXPECT_EQ(g_binding_capture, nullptr);
  EXPECT_EQ(g_quit, 0);
  EXPECT_EQ(g_bind_clutch.key_code, saved.key_code);
  g_binding_capture = &g_bind_clutch;
  key(g_bind_throttle.key_code);
  EXPECT_EQ(g_binding_capture, nullptr);
  EXPECT_EQ(g_bind_clutch.key_code, g_bind_throttle.key_code);
  EXPECT_STRCASEEQ(g_bind_clutch.key_name, "x");
  g_bind_clutch = saved;
}

TEST_F(Frame, FeedingTheBike) {
  Bike* bike = (Bike*)calloc(1, sizeof(Bike));
  for (int g = 0; g < 6; g++) bike->model.gear_ratios[g] = 1;
  bike->controls.clutch = 1;
  float* sums = g_loop.sums;
  // Reversed steering (the built-in Yes).
  sums[CONTROL_STEER] = 0.5f;
  frame_feed_bike(bike);
  EXPECT_FLOAT_EQ(bike->controls.steer, -0.5f);
  // The clutch lever: out at once, back in over 32 steps.
  sums[CONTROL_CLUTCH] = 1;
  frame_feed_bike(bike);
  EXPECT_EQ(bike->controls.clutch, 0.0f);
  sums[CONTROL_CLUTCH] = 0;
  int steps = 0;
  while (bike->controls.clutch < 1 && steps < 100) {
    frame_feed_bike(bike);
    steps++;
  }
  EXPECT_EQ(steps, 32);
  // Shifting is fed every step and acts on changes only.
  sums[CONTROL_SHIFT] = 1;
  frame_feed_bike(bike);
  frame_feed_bike(bike);
  EXPECT_EQ(bike->gear, 1);
  sums[CONTROL_SHIFT] = 0;
  frame_feed_bike(bike);
  sums[CONTROL_SHIFT] = 1;
  frame_feed_bike(bike);
  EXPECT_EQ(bike->gear, 2);
  // The sticky latch flips on rising edges only.
  g_setting_sticky_dab.current = 1;
  float pattern[] = {0, 1, 1, 0.4f, 0.6f, 0.6f, 0};
  float latched[] = {0, 1, 1, 1, 0, 0, 0};
  for (int i = 0; i < 7; i++) {
    sums[CONTROL_SIT_DAB] = pattern[i];
    frame_feed_bike(bike);
    EXPECT_EQ(bike->controls.sit_dab, latched[i]) << i;
  }
  g_setting_sticky_dab.current = 0;
  free(bike);
}

TEST_F(Frame, ViewChoice) {
  Bike* bike = (Bike*)calloc(1, sizeof(Bike));
  struct {
    const char* track;
    int has_bike, local, view, expected;
  } cases[] = {
      {"t", 1, 0, VIEW_TITLE, VIEW_RIDER},        {"t", 1, 1, VIEW_SPECTATOR, VIEW_RIDER},
      {"t", 1, 1, VIEW_CHASE, VIEW_CHASE},        {"t", 1, 1, VIEW_EDITOR, VIEW_EDITOR},
      {"t", 1, 0, VIEW_SPECTATOR, VIEW_SPECTATOR}, {"t", 0, 0, VIEW_RIDER, VIEW_SPECTATOR},
      {nullptr, 1, 1, VIEW_RIDER, VIEW_TITLE},
  };
  for (auto& c : cases) {
    g_track_dir = c.track;
    g_view_slot = 3;
    g_bikes[3] = c.has_bike ? bike : nullptr;
    g_rider_kind[3] = c.local ? RIDER_LOCAL : RIDER_REMOTE;
    g_loop.view = c.view;
    frame_choose_view();
    EXPECT_EQ(g_loop.view, c.expected) << c.view;
  }
  g_bikes[3] = nullptr;
  free(bike);
}

TEST_F(Frame, OrbitAndFreeCameras) {
  g_loop.view = VIEW_CHASE;
  g_loop.sums[CONTROL_THROTTLE] = 1;
  g_loop.sums[CONTROL_STEER] = 1;
  for (int i = 0; i < 128; i++) cameras_step();
  EXPECT_NEAR(g_loop.orbit.distance, 8.0f, 1e-4);
  EXPECT_NEAR(g_loop.orbit.angle, 3.14159265f / 4, 1e-4);
  for (int i = 0; i < 2000; i++) cameras_step();
  EXPECT_FLOAT_EQ(g_loop.orbit.distance, 0.25f);
  EXPECT_LE(std::fabs(g_loop.orbit.angle), 3.1416f);
  g_loop.view = VIEW_SPECTATOR;
  g_loop.sums[CONTROL_STEER] = 0;
  for (int i = 0; i < 128 * 10; i++) cameras_step();
  EXPECT_NEAR(g_free_cam.speed, 100 - 60.0 / 128, 1e-3);
  // Over a flat ground at 50 ft it stays 2 ft above.
  g_loop.sums[CONTROL_THROTTLE] = 0;
  g_loop.sums[CONTROL_SHIFT] = -1;  // pitch down
  for (int i = 0; i < 128 * 4; i++) cameras_step();
  EXPECT_NEAR(g_free_cam.pitch, -3.14159265f / 2, 1e-3);
}

TEST_F(Frame, KeyframePath) {
  CameraKeyframe a = {0, {0, 0, 0}, {0, 0, 0, 1}, 60};
  CameraKeyframe b = {256, {10, 20, 30}, {0, 0, 0, -1}, 100};
  ASSERT_TRUE(grow_array_init(&g_camera_keys, sizeof(CameraKeyframe)));
  grow_array_push(&g_camera_keys, &a);
  grow_array_push(&g_camera_keys, &b);
  g_keycam = 1;
  float eye[3], rotation[9], fov;
  g_tick = 128;
  cameras_spectator_view(eye, rotation, &fov);
  EXPECT_FLOAT_EQ(eye[1], 10);
  EXPECT_FLOAT_EQ(fov, 80);
  // q and -q are one orientation: the blend stays at it (identity, with
  // the first and third rows negated).
  EXPECT_NEAR(rotation[0], -1, 1e-6);
  EXPECT_NEAR(rotation[4], 1, 1e-6);
  EXPECT_NEAR(rotation[8], -1, 1e-6);
  g_tick = 900;
  cameras_spectator_view(eye, rotation, &fov);
  EXPECT_FLOAT_EQ(eye[2], 30);
  // Equal ticks give t = 0.
  ((CameraKeyframe*)g_camera_keys.items)[1].tick = 0;
  g_tick = 0;
  cameras_spectator_view(eye, rotation, &fov);
  EXPECT_FLOAT_EQ(fov, 100);
  grow_array_free(&g_camera_keys);
  g_tick = 0;
}

TEST_F(Frame, LeaderLapsForTheWarpRestart) {
  TimingGates saved = g_gates;
  struct {
    int standings, first, lap, gates, laps;
  } cases[] = {{0, 3, 2, 9, 0}, {1, 3, 2, 2, 0}, {1, 3, 2, 3, 1}, {1, 3, 2, 5, 2},
               {1, 3, 2, 6, 2}, {1, 3, 0, 10, 1}, {1, 0, 0, 0, 1}};
  for (auto& c : cases) {
    g_standings_count = c.standings;
    g_standings[0].gates_passed = c.gates;
    g_gates.first_lap_len = c.first;
    g_gates.lap_len = c.lap;
    EXPECT_EQ(frame_leader_laps(), c.laps) << c.first << " " << c.lap << " " << c.gates;
  }
  g_gates = saved;
}

TEST_F(Frame, FreeCameraFloorAndAutoAim) {
  FlatGround ground;
  ground.lay(50);
  g_track_dir = "test";
  g_loop.view = VIEW_SPECTATOR;
  g_free_cam_pos[1] = 60;
  g_free_cam.pitch = -1.0f;
  g_loop.sums[CONTROL_THROTTLE] = 1;
  for (int i = 0; i < 128 * 3; i++) cameras_step();
  EXPECT_FLOAT_EQ(g_free_cam_pos[1], 52.0f);
  ground.lift();
  g_loop.sums[CONTROL_THROTTLE] = 0;
  // A rider to the right (+x), riding away from the camera's side: the
  // lead adds to the error unless paused.
  Bike* bike = (Bike*)calloc(1, sizeof(Bike));
  bike->bodies[BODY_FRAME] = dBodyCreate(g_world);
  g_bikes[4] = bike;
  g_view_slot = 4;
  float yaw[2];
  for (int paused = 0; paused < 2; paused++) {
    memset(g_free_cam_pos, 0, sizeof g_free_cam_pos);
    g_free_cam = FreeCamera{};
    dBodySetPosition(bike->bodies[BODY_FRAME], 10, 0, 0);
    dBodySetLinearVel(bike->bodies[BODY_FRAME], 0, 0, -20);
    g_loop.paused = paused;
    g_loop.sums[CONTROL_SIT_DAB] = 1;
    for (int i = 0; i < 32; i++) cameras_step();
    yaw[paused] = g_free_cam.yaw;
    EXPECT_GT(g_free_cam.yaw, 0.0f);
    EXPECT_LT(g_free_cam.yaw, 3.14159265f / 2);
  }
  EXPECT_GT(yaw[0], yaw[1]);
  g_bikes[4] = nullptr;
  dBodyDestroy(bike->bodies[BODY_FRAME]);
  free(bike);
}

TEST_F(Frame, WindowSizesAndScreenshotNumbers) {
  int saved_x = g_setting_xres, saved_y = g_setting_yres;
  struct {
    int mode, x, y, width, height;
  } sizes[] = {{VIDEO_MODE_WINDOWED, 320, 240, 320, 240},
               {VIDEO_MODE_WINDOWED, 0, 480, 640, 480},
               {VIDEO_MODE_WINDOWED, 20000, 100, 640, 480},
               {VIDEO_MODE_DEFAULT_FULLSCREEN, 5, 5, 0, 0}};
  for (auto& s : sizes) {
    g_setting_xres = s.x;
    g_setting_yres = s.y;
    int width = -1, height = -1;
    startup_window_size(s.mode, &width, &height);
    EXPECT_EQ(width, s.width) << s.x;
    EXPECT_EQ(height, s.height) << s.x;
    EXPECT_EQ(g_setting_xres, s.x);
  }
  g_setting_xres = saved_x;
  g_setting_yres = saved_y;
  struct {
    std::vector<const char*> names;
    int next;
  } numbers[] = {{{nullptr}, 1},
                 {{"a/screenshot041.png", "screenshot7.png", nullptr}, 42},
                 {{"screenshot99999999999.png", "screenshotx.png", nullptr}, 1},
                 {{"demos/screenshot12-old.qzdemo", nullptr}, 13}};
  for (auto& n : numbers) EXPECT_EQ(screenshot_first_number(n.names.data()), n.next);
}

// Axis capture takes the largest watched axis over one half, the first on
// ties, with its range by sign; the bound axis then feeds its control.
TEST(FrameAxes, CaptureAndTheAnalogueFormula) {
  ASSERT_EQ(1, orba_test_joystick_attach(3, 0));
  {
    GlContext gl;
    ASSERT_TRUE(gl.ok());
    g_window = gl.window();
    frame_loop_reset_for_test();
    const char* names[] = {"Joystick1 axis 0", "Joystick1 axis 1", "Joystick1 axis 2"};
    g_watch_axis_names = names;
    g_watch_axis_count = 3;
    g_watch_axes = (OrbaAxis**)malloc(3 * sizeof(OrbaAxis*));
    for (int i = 0; i < 3; i++) g_watch_axes[i] = orba_axis_open(g_window, names[i]);
    ASSERT_NE(g_watch_axes[2], nullptr);
    ControlBinding saved = g_bind_throttle;
    g_binding_capture = &g_bind_throttle;
    orba_test_joystick_set_axis(0, 0, 16000);  // below one half: nothing
    g_loop.target = g_loop.done + 1.0 / 128;
    frame_step();
    EXPECT_EQ(g_binding_capture, &g_bind_throttle);
    orba_test_joystick_set_axis(0, 0, 20000);
    orba_test_joystick_set_axis(0, 1, -25000);
    orba_test_joystick_set_axis(0, 2, 25000);
    g_loop.target = g_loop.done + 1.0 / 128;
    frame_step();
    EXPECT_EQ(g_binding_capture, nullptr);
    EXPECT_EQ(g_watch_axes, nullptr);
    EXPECT_STREQ(g_bind_throttle.axis_name, "Joystick1 axis 1");
    EXPECT_EQ(g_bind_throttle.key_code, 0);
    EXPECT_FLOAT_EQ(g_bind_throttle.low, -0.0625f);
    EXPECT_FLOAT_EQ(g_bind_throttle.high, -0.9375f);
    orba_test_joystick_set_axis(0, 1, -16384);
    g_loop.target = g_loop.done + 1.0 / 128;
    frame_step();
    EXPECT_FLOAT_EQ(g_loop.sums[CONTROL_THROTTLE], 0.5f);
    orba_axis_close(g_bind_throttle.axis);
    g_bind_throttle = saved;
    frame_loop_reset_for_test();
    g_window = nullptr;
  }
  orba_test_joystick_detach_all();
}

}  // namespace
