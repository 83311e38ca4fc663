// The frame loop: once per displayed frame it picks the view, draws,
// feeds the sound, paces itself against the wall clock and runs every
// fixed simulation step that has fallen due. Each step takes the input
// events stamped up to its own moment, so what a step sees does not depend
// on the frame rate.
#pragma once

#include <csignal>

#include "base/ui/settings.h"
#include "race/race.h"

struct Bike;
struct OrbaAxis;

enum ViewMode {
  VIEW_RIDER = 0,
  VIEW_VEHICLE = 1,  // never entered
  VIEW_EDITOR = 2,
  VIEW_CHASE = 3,
  VIEW_SPECTATOR = 4,
  VIEW_TITLE = 5,
};

// The nine control values a step sums from the bindings.
enum Control {
  CONTROL_STEER = 0,
  CONTROL_THROTTLE,
  CONTROL_FRONT_BRAKE,
  CONTROL_REAR_BRAKE,
  CONTROL_SHIFT,
  CONTROL_CLUTCH,
  CONTROL_SIT_DAB,
  CONTROL_BACK_UP,
  CONTROL_LEAN,
  CONTROL_COUNT
};

struct ControlMapping {
  ControlBinding* binding;
  int control;
  float scale;
  float value;  // 0..1
};
constexpr int CONTROL_MAPPINGS = 12;

// The orbit camera that watches another rider in the chase view.
struct OrbitCamera {
  float angle;     // radians, -pi..pi
  float distance;  // ft, at least 0.25
  float height;    // ft
};

// The loop's state for the whole run.
struct FrameLoop {
  int view;
  int paused;
  double target;  // T: simulated seconds due
  double done;    // S: simulated seconds run
  double wall;    // W: the wall clock at the last frame's pacing
  double now;     // the wall clock measured in this frame's pacing
  ControlMapping controls[CONTROL_MAPPINGS];
  float sums[CONTROL_COUNT];
  int left_held;
  int sticky_latch;
  float previous_dab;
  int mouse_x, mouse_y;  // the pointer at the last frame
  OrbitCamera orbit;
  OrbaAxis* cursor_x;  // the pointer's axes, opened at start-up
  OrbaAxis* cursor_y;
  int ticks;  // steps in which race_tick ran, for the recordings
  int race_starts;  // g_race_starts when last looked at: a new race ends the pause
};
extern FrameLoop g_loop;

extern int g_quit;
// Set by SIGINT and SIGTERM: the loop ends at the next frame, as after the
// exit screen, so that shutdown runs and saves the settings.
extern volatile sig_atomic_t g_quit_signal;
extern int g_menu_changed;
extern int g_frame_histogram[8];
extern double g_frame_time_min;
extern double g_frame_time_max;
// The binding the controls screen waits to rebind, none otherwise, and the
// axes it watches meanwhile (parallel lists; a closed entry is none).
extern ControlBinding* g_binding_capture;
extern const char** g_watch_axis_names;
extern OrbaAxis** g_watch_axes;
extern int g_watch_axis_count;

// Benchmarks only: called at the start of every tick the loop runs, after
// the step has delivered its events.
extern void (*g_frame_tick_hook)();

// Back to the state before the first frame (also for tests).
void frame_loop_reset_for_test();
// Before the first frame: the menu page, the window size and W = now.
void frame_loop_begin();
// One frame; 0 when the frame end failed and the loop must end.
int frame_loop_frame();
// Frames until g_quit or a failed frame end.
void frame_loop_run();

// The pieces, for tests and the benchmark.
void frame_choose_view();
// Paces the frame: sleeps when less than a step is due; returns the advance
// in seconds before the online scaling and sets g_loop.now.
double frame_pace();
// The advance scaled to follow the server (online only).
double frame_online_scale(double advance);
// The advance after pacing and scaling: T, g_clock and W move on.
void frame_advance(double advance);
void frame_run_steps();
// The pointer's axes into g_mouse_x/y; hover or drag for an open menu.
void frame_pointer_update();
// One step of 1/128 s.
void frame_step();
// A binding capture ended: its watched axes closed and freed.
void frame_capture_end();
// The bike, if any, of g_view_slot; 1 when that slot is RIDER_LOCAL.
Bike* frame_viewed_bike();
int frame_viewed_is_local();
// A race over the New Race settings ("record", "minutes", "laps",
// "skill") with these slot kinds, as the New Race page starts it.
RaceSetup frame_settings_race(const int* slot_kinds);
// The leader's completed laps, as the warp restart counts them.
int frame_leader_laps();
// Feeds the nine sums to the local bike through the clamping setters.
void frame_feed_bike(Bike* bike);
