// The frame: view choice, drawing, sound, pacing, the steps and upkeep.
#include "frontend/frame.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "base/gfx/text.h"
#include "base/util/constants.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "editor/editor.h"
#include "frontend/cameras.h"
#include "frontend/cmdline.h"
#include "frontend/hud.h"
#include "frontend/menu.h"
#include "frontend/race_pages.h"
#include "frontend/record.h"
#include "platform/orba.h"
#include "race/net/net.h"
#include "race/race.h"
#include "race/sound/sound.h"
#include "race/timing.h"
#include "world/camera.h"
#include "world/gates.h"
#include "world/ground_mesh.h"
#include "world/riders/scene_draw.h"
#include "world/terrain.h"

// Runs the main loop: each frame picks a view, draws it, feeds the sound, waits for time to pass
// and then runs fixed-length steps to catch up. frame_pace measures from g_loop.wall and
// frame_advance adds the result, scaled when online, to g_loop.target; frame_run_steps calls
// frame_step while a whole DT still fits. Drawing comes before the steps, so a frame shows the
// state the previous one left. frame_loop_begin has to run first, because it sets the wall time
// the first frame is measured from.
FrameLoop g_loop;
int g_quit = 0;
// This type may be written from a signal handler; the loop only reads it between frames.
volatile sig_atomic_t g_quit_signal = 0;
int g_menu_changed = 0;
// Bin k counts frames shorter than DT * 2^k that missed the bins below; bin 7 takes the rest.
int g_frame_histogram[8];
// The extremes start reversed, so the first advance between 0 and 1 second sets both.
double g_frame_time_min = 1.0;
double g_frame_time_max = 0.0;
ControlBinding* g_binding_capture = nullptr;
const char** g_watch_axis_names = nullptr;
OrbaAxis** g_watch_axes = nullptr;
int g_watch_axis_count = 0;

namespace {

constexpr double DT = TICK_SECONDS;
// A stall never runs more than this much simulated time in one frame.
constexpr double MAX_ADVANCE = 0.125;
// Steps simulated for each drawn frame in offline warp.
constexpr int WARP_STEPS = 100;
// One past the last slot index.
constexpr int WARMUP_GRID_POS = RIDER_SLOTS;

double clock_seconds() {
  int32_t sec = 0, usec = 0;
  orba_time_now(&sec, &usec);
  return sec + usec * 1e-6;
}

// Sleeps as whole seconds and microseconds.
void sleep_seconds(double span) {
  double whole = std::floor(span);
  // 1.25 becomes 1 second and 250000 microseconds. The span must not be negative, which the
  // callers check first.
  orba_sleep((int32_t)whole, (int32_t)((span - whole) * 1000000));
}

double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// The overlay's rows run down from the top; its centre row is 14.
constexpr float OVERLAY_ROWS = 30;
constexpr float PAUSED_ROW = -15;
// Near the bottom, out of the rider's way.
constexpr float WARMUP_ROW = -27;

// The width is the overlay's rows times the view's aspect: 30 rows at 4:3 give 40 units. The
// matrix is restored so that each banner's row counts from the top.
void banner_draw(float row, const char* text) {
  float width = OVERLAY_ROWS * g_view_slope_x / g_view_slope_y;
  glPushMatrix();
  glTranslatef(0, row, 0);
  text_draw_centred_shadowed(1, 1, 1, 1, 0, width, text);
  glPopMatrix();
}

void banners_draw() {
  int paused = g_loop.paused && g_loop_options.pause_banner;
  int warmup = frame_viewed_is_local() && g_net_socket >= 0 && g_net_grid_pos == WARMUP_GRID_POS;
  if (!paused && !warmup) return;
  ui_begin_overlay(OVERLAY_ROWS);
  if (paused) banner_draw(PAUSED_ROW, "Paused");
  if (warmup) banner_draw(WARMUP_ROW, "Warmup mode - collisions disabled");
  ui_end();
}

// The order decides what each capture holds: video frames are taken before the banners and menu
// are drawn, screenshots after them.
void frame_draw(const OrbaFrame* frame) {
  g_window_width = frame->width;
  g_window_height = frame->height;
  // A resized window keeps its size for the next run.
  if (g_window_video_mode == VIDEO_MODE_WINDOWED) {
    g_setting_xres = frame->width;
    g_setting_yres = frame->height;
  }
  scene_set_projection((float)frame->width, (float)frame->height, (float)g_setting_fov.value);
  // May be null, so the rider and chase views test it before placing a camera.
  Bike* bike = frame_viewed_bike();
  switch (g_loop.view) {
    case VIEW_RIDER:
      if (bike) camera_draw_first_person(bike, g_view_slot);
      if (g_loop_options.hud_shown) hud_draw_rider_panel(g_view_slot);
      break;
    case VIEW_CHASE:
      if (bike)
        camera_draw_chase(bike->bodies[BODY_FRAME], g_rider_kind[g_view_slot], g_loop.orbit.angle,
                          g_loop.orbit.distance, g_loop.orbit.height);
      if (g_loop_options.hud_shown) hud_draw_rider_panel(g_view_slot);
      break;
    case VIEW_SPECTATOR:
      cameras_draw_spectator();
      break;
    case VIEW_TITLE:
      scene_draw_loading("");
      break;
    case VIEW_EDITOR:
      editor_draw();
      break;
    default:
      break;
  }
  if (g_loop_options.hud_shown) hud_draw_overlay(g_view_slot);
  if (g_loop_options.record_video && !g_loop.paused && g_loop.view != VIEW_TITLE)
    record_video_frame(frame->width, frame->height);
  banners_draw();
  menu_draw();
  // A screenshot asked for in a step is read from this frame, just drawn.
  record_screenshot_frame();
  // Waits until the GL commands issued so far have completed.
  if (g_loop_options.glfinish) glFinish();
}

void sound_feed() {
  if (!g_audio) return;
  // Silent while paused or editing; a menu over the own rider silences
  // the engines, one over another rider's view only quietens them.
  float factor = 1;
  if (g_loop.paused || g_loop.view == VIEW_EDITOR) factor = 0;
  else if (g_menu_page != MENU_NONE) factor = frame_viewed_is_local() ? 0 : 0.25f;
  // A setting of 10 gives 1.0, or 0.25 with a menu over another rider. Silence is a volume of 0,
  // so the engines are still synthesized then.
  float volume = g_setting_volume.value * factor * 0.1f;
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if (g_bikes[slot] && g_engine_voices[slot].voice)
      sound_engine_synthesize(g_bikes[slot], &g_engine_voices[slot], slot, volume);
  orba_audio_update(g_audio);
}

void upkeep() {
  msg_tell_repeats();
  if (g_loop.view == VIEW_TITLE) return;
  if (g_terrain && g_track_dir) ground_lod_step(g_terrain);
  // Once the hide time has passed, one line goes every five seconds. The next time counts from
  // now, so a long frame cannot remove several lines at once.
  if (g_clock > g_msg_hide_time && g_msg_visible > 0) {
    g_msg_hide_time = g_clock + 5;
    g_msg_visible--;
  }
}

}  // namespace

// g_mouse_x and g_mouse_y hold the new position and g_loop the previous one until the end, so a
// drag is reported only when the pointer moved. Hovering is skipped while the button is held.
void frame_pointer_update() {
  g_mouse_x = g_loop.cursor_x ? orba_axis_read(g_loop.cursor_x) : 0;
  g_mouse_y = g_loop.cursor_y ? orba_axis_read(g_loop.cursor_y) : 0;
  if (g_menu_page != MENU_NONE) {
    if (!g_loop.left_held)
      menu_hover();
    else if (g_mouse_x != g_loop.mouse_x || g_mouse_y != g_loop.mouse_y)
      menu_key(UI_KEY_DRAG);
  }
  g_loop.mouse_x = g_mouse_x;
  g_loop.mouse_y = g_mouse_y;
}

namespace {

// Once the leader has ridden the race's laps, the next race starts with
// the lineup moved on by one slot.
void warp_restart() {
  // The count is tested by itself because an empty table gives 0 laps, which would pass when
  // g_race_laps is 0.
  if (g_standings_count <= 0 || frame_leader_laps() < g_race_laps) return;
  // Must come before the setup is built, which reads g_lineup.
  menu_rotate_lineup(1);
  RaceSetup setup = frame_settings_race(g_lineup);
  race_start(&setup);
}

}  // namespace

// The values are matched to RaceSetup by position, so their order matters. Minutes become whole
// ticks, with any fraction cut off.
RaceSetup frame_settings_race(const int* slot_kinds) {
  return {slot_kinds,
          0,
          g_setting_record.current,
          (int)(g_setting_minutes.value * 60 / TICK_SECONDS),
          (int)g_setting_laps.value,
          g_setting_skill.current};
}

// Null for a slot out of range as well as for an empty one, so a non-null result also vouches for
// g_view_slot.
Bike* frame_viewed_bike() {
  if (g_view_slot < 0 || g_view_slot >= RIDER_SLOTS) return nullptr;
  return g_bikes[g_view_slot];
}

int frame_viewed_is_local() {
  return g_view_slot >= 0 && g_view_slot < RIDER_SLOTS && g_rider_kind[g_view_slot] == RIDER_LOCAL;
}

void frame_loop_reset_for_test() {
  // The three tables run in parallel. Opposite bindings share one control with opposite signs:
  // left and right both drive CONTROL_STEER, at 1 and -1.
  static ControlBinding* const bindings[CONTROL_MAPPINGS] = {
      &g_bind_left,         &g_bind_right,       &g_bind_throttle, &g_bind_front_brake,
      &g_bind_rear_brake,   &g_bind_upshift,     &g_bind_downshift, &g_bind_clutch,
      &g_bind_dab,          &g_bind_back_up,     &g_bind_lean_forward, &g_bind_lean_backward};
  static const int controls[CONTROL_MAPPINGS] = {
      CONTROL_STEER,   CONTROL_STEER,  CONTROL_THROTTLE, CONTROL_FRONT_BRAKE,
      CONTROL_REAR_BRAKE, CONTROL_SHIFT, CONTROL_SHIFT,   CONTROL_CLUTCH,
      CONTROL_SIT_DAB, CONTROL_BACK_UP, CONTROL_LEAN,     CONTROL_LEAN};
  static const float scales[CONTROL_MAPPINGS] = {1, -1, 1, 1, 1, 1, -1, 1, 1, 1, -1, 1};
  g_loop = FrameLoop{};
  g_loop.view = VIEW_RIDER;
  g_loop.race_starts = g_race_starts;
  for (int i = 0; i < CONTROL_MAPPINGS; i++)
    g_loop.controls[i] = {bindings[i], controls[i], scales[i], 0.0f};
  g_loop.orbit = {0.0f, 10.0f, 5.0f};
  g_quit = 0;
  g_menu_changed = 0;
  memset(g_frame_histogram, 0, sizeof g_frame_histogram);
  g_frame_time_min = 1.0;
  g_frame_time_max = 0.0;
  g_binding_capture = nullptr;
  cameras_reset_for_test();
}

void frame_loop_begin() {
  // Connecting to a server goes straight to its race.
  g_menu_page = g_net_connect_host ? MENU_NONE : MENU_MAIN;
  g_window_width = g_setting_xres;
  g_window_height = g_setting_yres;
  // Taken last, so the first frame's time starts here.
  g_loop.wall = clock_seconds();
}

// Later tests override earlier ones. Without a bike the view becomes the spectator's, even from
// the editor, and without a track it ends as the title whatever was chosen before.
void frame_choose_view() {
  Bike* bike = frame_viewed_bike();
  if (g_track_dir && g_loop.view == VIEW_TITLE) g_loop.view = VIEW_RIDER;
  if (frame_viewed_is_local() && g_loop.view != VIEW_EDITOR && g_loop.view != VIEW_RIDER &&
      g_loop.view != VIEW_CHASE)
    g_loop.view = VIEW_RIDER;
  if (!bike) g_loop.view = VIEW_SPECTATOR;
  if (!g_track_dir) g_loop.view = VIEW_TITLE;
}

// Waits until a frame is due, notes the time in g_loop.now and returns how many seconds to
// simulate. Locked rate and warp apply offline only.
double frame_pace() {
  int counted = 0;
  for (;;) {
    double now = clock_seconds();
    double e = now - g_loop.wall;
    // Counted on the first pass only, before any sleep here, so the histogram shows the time a
    // frame took without this wait. An e of 3 * DT falls in bin 2, being under 4 * DT.
    if (!counted) {
      int bin = 7;
      for (int k = 0; k < 7; k++)
        if (e < std::ldexp(DT, k)) {
          bin = k;
          break;
        }
      g_frame_histogram[bin]++;
      counted = 1;
    }
    int offline = g_net_socket < 0;
    if (offline && g_loop_options.lock_fps > 0) {
      double period = 1.0 / g_loop_options.lock_fps;
      if (e < period) sleep_seconds(period - e);
      g_loop.now = clock_seconds();
      // Returns the period and not the measured time: at 50 frames a second each frame simulates
      // 0.02 seconds, however long it took.
      return period;
    }
    if (offline && g_loop_options.warp) {
      g_loop.now = now;
      return WARP_STEPS * DT;
    }
    if (e >= DT) {
      g_loop.now = now;
      // A stall of 0.5 seconds counts as 0.125.
      return e < MAX_ADVANCE ? e : MAX_ADVANCE;
    }
    // Loops to measure again, since the sleep may end a little early.
    sleep_seconds(DT - e);
  }
}

// Steers the local clock towards the server's tick. Behind by a second or more it runs up to 4
// times as fast before the start, but at most 1.125 times after it; ahead, it slows to no less
// than half.
double frame_online_scale(double advance) {
  if (g_net_socket < 0) return advance;
  // Seconds behind the server, less one tick; negative when ahead. At 0 each formula gives exactly
  // 1, so the speed does not jump. After the start, 0.0625 gives 1.0625; -0.5 gives 0.75.
  double l = (g_server_tick - g_tick - 1) * DT;
  if (l >= 0 && g_tick < g_start_tick) return advance * (1 + 3 * clampd(l, 0, 1));
  if (l >= 0) return advance * (1 + 0.125 * clampd(8 * l, 0, 1));
  return advance * (0.5 + 0.5 * clampd(l + 1, 0, 1));
}

// The extremes are taken before the online scaling, so they show the pacing itself.
void frame_advance(double advance) {
  if (advance < g_frame_time_min) g_frame_time_min = advance;
  if (advance > g_frame_time_max) g_frame_time_max = advance;
  advance = frame_online_scale(advance);
  g_loop.target += advance;
  g_clock += advance;
  // Moving to now drops whatever part of a stall the cap cut off, so it is not made up later.
  g_loop.wall = g_loop.now;
}

// Relies on frame_step to move g_loop.done on. With 2.6 steps due, two run and the 0.6 stays in
// the target for the next frame.
void frame_run_steps() {
  // A step runs only once its own moment has come: one run ahead of the
  // clock would take the events up to now, and those that follow before
  // its moment would fall to the next step or not, by the frame rate.
  while (g_loop.done + DT <= g_loop.target) frame_step();
}

int frame_leader_laps() {
  if (g_standings_count <= 0) return 0;
  return lap_count_of_gates(g_standings[0].gates_passed);
}

// Returns 0 only when ending the drawn frame fails, which stops the loop. If no frame can be
// begun, drawing is skipped but time, sound and steps go on.
int frame_loop_frame() {
  frame_choose_view();
  if (OrbaFrame* frame = orba_frame_begin(g_window)) {
    frame_draw(frame);
    if (!orba_frame_end(g_window)) return 0;
  }
  sound_feed();
  frame_advance(frame_pace());
  frame_pointer_update();
  // Cleared after the pointer update and before the steps, so a change flagged by a step can still
  // be seen when the next frame is drawn.
  g_menu_changed = 0;
  frame_run_steps();
  if (g_loop_options.warp && g_net_socket < 0 && g_loop.view != VIEW_TITLE) warp_restart();
  upkeep();
  return 1;
}

// Quit requests are tested between frames, so the current frame is finished first.
void frame_loop_run() {
  while (!g_quit && !g_quit_signal)
    if (!frame_loop_frame()) break;
}
