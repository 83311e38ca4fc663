// One simulation step: the input events of its slice of wall-clock time,
// the bindings, the controls fed to the local bike, the cameras and the
// tick.
#include <cmath>
#include <cstdlib>

#include "base/util/constants.h"
#include "base/util/core.h"
#include "base/gfx/texture.h"
#include "bike/bike.h"
#include "bike/collide_bike.h"
#include "bike/physics.h"
#include "editor/editor.h"
#include "frontend/cameras.h"
#include "frontend/frame.h"
#include "frontend/menu.h"
#include "frontend/record.h"
#include "platform/orba.h"
#include "race/net/client.h"
#include "race/net/net.h"
#include "race/demo.h"
#include "race/race.h"
#include "world/ground_mesh.h"
#include "world/terrain.h"

namespace {

constexpr double DT = TICK_SECONDS;
constexpr int TAB_CHARACTER = 9;
constexpr int WARMUP_GRID_POS = RIDER_SLOTS;
// A full lever at 7/8 of its travel.
constexpr float CLUTCH_TRAVEL = 1.1428572f;
// Engagement rises by 4 per second.
constexpr float CLUTCH_RATE = 4.0f;
constexpr float AXIS_LOW = 0.0625f;
constexpr float AXIS_HIGH = 0.9375f;
// Leaving the editor lifts each bike out of the changed ground in steps of
// 0.25 ft, at most 1024 ft: a bike under ground raised far above it would
// otherwise climb for hours.
constexpr float RAISE_STEP = 0.25f;
constexpr int RAISE_TRIES = 4096;

int matches(const ControlBinding& binding, int code) {
  return binding.key_code != 0 && binding.key_code == code;
}


void capture_key(int code) {
  ControlBinding* binding = g_binding_capture;
  if (code != g_keys.esc) {
    const char* name = orba_key_name(g_window, code);
    if (!name) return;  // no name to save: keep waiting
    binding->key_name = name;
    binding->key_code = code;
    binding->axis_name = nullptr;
    if (binding->axis) orba_axis_close(binding->axis);
    binding->axis = nullptr;
  }
  frame_capture_end();
}

void capture_axis() {
  int best = -1;
  double best_magnitude = 0;
  int best_value = 0;
  for (int i = 0; i < g_watch_axis_count; i++) {
    if (!g_watch_axes[i]) continue;
    int value = orba_axis_read(g_watch_axes[i]);
    double magnitude = std::fabs(value / 32768.0);
    if (best < 0 || magnitude > best_magnitude) {
      best = i;
      best_magnitude = magnitude;
      best_value = value;
    }
  }
  if (best < 0 || best_magnitude <= 0.5) return;
  ControlBinding* binding = g_binding_capture;
  binding->key_name = nullptr;
  binding->key_code = 0;
  binding->axis_name = g_watch_axis_names[best];
  if (binding->axis) orba_axis_close(binding->axis);
  binding->axis = g_watch_axes[best];
  g_watch_axes[best] = nullptr;
  float sign = best_value > 0 ? 1.0f : -1.0f;
  binding->low = sign * AXIS_LOW;
  binding->high = sign * AXIS_HIGH;
  frame_capture_end();
}

void next_bike(int direction) {
  int count = g_standings_count;
  if (count <= 0) return;
  int i = 0;
  while (i < count && g_standings[i].slot != g_view_slot) i++;
  i = direction < 0 ? (i - 1 > 0 ? i - 1 : 0) : (i + 1 < count - 1 ? i + 1 : count - 1);
  if (!frame_viewed_is_local() || (g_net_socket >= 0 && g_net_grid_pos == WARMUP_GRID_POS) || g_spy)
    g_view_slot = g_standings[i].slot;
}

// From half a step above, up until free, then back down half a step, so
// the bike rests on the ground rather than hovering over it.
void bike_raise_free(Bike* bike, int slot) {
  bike_translate(bike, 0, RAISE_STEP / 2, 0);
  int raises = 0;
  while (collide_bike_terrain(bike)) {
    dJointGroupEmpty(g_contact_group);
    if (raises == RAISE_TRIES) {
      orba_log("Bike %d still in the ground after %d raises\n", slot, RAISE_TRIES);
      return;
    }
    bike_translate(bike, 0, RAISE_STEP, 0);
    raises++;
  }
  bike_translate(bike, 0, -RAISE_STEP / 2, 0);
}

void editor_leave() {
  if (g_terrain) ground_lod_rebuild(g_terrain);
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if (g_bikes[slot]) bike_raise_free(g_bikes[slot], slot);
  dJointGroupEmpty(g_contact_group);
  g_loop.view = VIEW_CHASE;
}

void view_cycle() {
  switch (g_loop.view) {
    case VIEW_EDITOR:
      editor_leave();
      break;
    case VIEW_RIDER:
      g_loop.view = g_editor_enabled ? VIEW_EDITOR : VIEW_CHASE;
      break;
    case VIEW_CHASE:
      g_loop.view = VIEW_SPECTATOR;
      break;
    case VIEW_SPECTATOR:
    case VIEW_VEHICLE:
      g_loop.view = VIEW_RIDER;
      break;
    default:
      break;
  }
}

// One event, in the loop's order of rules.
void event_take(int code, int pressed, int* remembered_page) {
  if (g_menu_page != *remembered_page) {
    *remembered_page = g_menu_page;
    g_menu_changed = 1;
  }
  for (ControlMapping& mapping : g_loop.controls)
    if (matches(*mapping.binding, code)) mapping.value = pressed ? 1.0f : 0.0f;
  if (code == g_keys.cursor_left && g_keys.cursor_left) g_loop.left_held = pressed;
  // The close box asks first: it opens the exit screen, and only there
  // does it quit like any key. It also ends a capture, which would
  // otherwise swallow it.
  if (code == ORBA_EVENT_CLOSE && pressed && g_menu_page != MENU_EXIT) {
    if (g_binding_capture) frame_capture_end();
    g_menu_page = MENU_EXIT;
    g_menu_item = 0;
    g_menu_changed = 1;
    return;
  }
  if (g_binding_capture) {
    if (pressed) capture_key(code);
    return;
  }
  if (pressed && code == g_keys.esc && g_keys.esc) {
    g_menu_page = g_menu_page == MENU_NONE ? MENU_MAIN : MENU_NONE;
    g_menu_item = 0;
  }
  if (g_menu_page != MENU_NONE) {
    if (pressed) menu_key(code);
    if (!g_track_dir) g_loop.view = VIEW_TITLE;
    return;
  }
  if (pressed && matches(g_bind_console, code) && g_loop.view != VIEW_EDITOR) {
    menu_open(MENU_CONSOLE);
    return;
  }
  if (g_loop.view == VIEW_TITLE) return;
  // The editor sees every key first, releases too (a held button ends).
  if (g_loop.view == VIEW_EDITOR && editor_key(code, pressed)) return;
  if (!pressed) return;
  if (matches(g_bind_pause, code) && !g_net_connect_host) {
    g_loop.paused = !g_loop.paused;
  } else if (matches(g_bind_step, code) && g_loop.paused) {
    race_tick();
  } else if (code == TAB_CHARACTER) {
    view_cycle();
  } else if (matches(g_bind_rewind, code)) {
    demo_seek(-1.0f);
  } else if (matches(g_bind_skip, code)) {
    demo_seek(+1.0f);
  } else if (matches(g_bind_prev, code)) {
    next_bike(-1);
  } else if (matches(g_bind_next, code)) {
    next_bike(+1);
  } else if (matches(g_bind_screenshot, code) && g_loop.view != VIEW_EDITOR) {
    screenshot_save();
  }
}

void events_deliver(double ts) {
  int remembered_page = g_menu_page;
  int code = 0, pressed = 0;
  if (ts < g_loop.now) {
    double whole = std::floor(ts);
    int32_t sec = (int32_t)whole, usec = (int32_t)((ts - whole) * 1000000);
    while (orba_next_event_until(g_window, &code, &pressed, sec, usec))
      event_take(code, pressed, &remembered_page);
  } else {
    while (orba_next_event(g_window, &code, &pressed)) event_take(code, pressed, &remembered_page);
  }
}

void controls_sum() {
  for (float& sum : g_loop.sums) sum = 0.0f;
  for (ControlMapping& mapping : g_loop.controls) {
    const ControlBinding& binding = *mapping.binding;
    if (binding.axis && binding.high != binding.low) {
      float value = (orba_axis_read(binding.axis) / 32768.0f - binding.low) / (binding.high - binding.low);
      mapping.value = value < 0 ? 0 : value > 1 ? 1 : value;
    }
    g_loop.sums[mapping.control] += mapping.scale * mapping.value;
  }
}

}  // namespace

void frame_feed_bike(Bike* bike) {
  const float* sums = g_loop.sums;
  float steer = sums[CONTROL_STEER];
  bike_set_steer(bike, g_setting_reverse_steering.current ? -steer : steer);
  bike_set_front_brake(bike, sums[CONTROL_FRONT_BRAKE]);
  bike_set_rear_brake(bike, sums[CONTROL_REAR_BRAKE]);
  bike_set_throttle(bike, sums[CONTROL_THROTTLE]);
  float dab = sums[CONTROL_SIT_DAB];
  if (g_setting_sticky_dab.current) {
    if (g_loop.previous_dab < 0.5f && dab >= 0.5f) g_loop.sticky_latch = !g_loop.sticky_latch;
    g_loop.previous_dab = dab;
    bike_set_sit_dab(bike, g_loop.sticky_latch ? 1.0f : 0.0f);
  } else {
    bike_set_sit_dab(bike, dab);
  }
  bike_set_back_up(bike, sums[CONTROL_BACK_UP]);
  bike_set_lean(bike, sums[CONTROL_LEAN]);
  float target = 1.0f - sums[CONTROL_CLUTCH] * CLUTCH_TRAVEL;
  target = target < 0 ? 0 : target > 1 ? 1 : target;
  float clutch = bike->controls.clutch;
  // Engaging ramps up and may overshoot a partial target for one step;
  // disengaging is at once.
  bike_set_clutch(bike, clutch < target ? clutch + CLUTCH_RATE * (float)DT : target);
  float shift = sums[CONTROL_SHIFT];
  bike_shift(bike, shift > 0.5f ? 1 : shift < -0.5f ? -1 : 0);
}

void (*g_frame_tick_hook)() = nullptr;

void frame_step() {
  g_loop.done += DT;
  double ts = g_loop.now - (g_loop.target - g_loop.done);
  events_deliver(ts);
  // A race started from a menu (or anywhere else) runs from its start, so
  // its start banner never stands frozen.
  if (g_loop.race_starts != g_race_starts) {
    g_loop.race_starts = g_race_starts;
    g_loop.paused = 0;
  }
  if (g_binding_capture) capture_axis();
  controls_sum();
  int menu_open = g_menu_page != MENU_NONE;
  if (frame_viewed_is_local() && menu_open && !g_net_connect_host) return;
  if (g_loop.view == VIEW_EDITOR) {
    editor_frame();
    if (!g_net_connect_host) return;
  } else if (!menu_open && g_loop.view != VIEW_TITLE) {
    if (frame_viewed_is_local()) {
      if (g_time_trial && g_loop.sums[CONTROL_BACK_UP] > 0.5f &&
          g_setting_time_trial_abort.current)
        race_time_trial_restart();
      Bike* bike = frame_viewed_bike();
      if (bike) frame_feed_bike(bike);
    } else {
      cameras_step();
    }
  }
  if (g_net_connect_host) g_loop.paused = 0;
  net_service();
  if (!g_track_dir) g_loop.view = VIEW_TITLE;
  if (!g_loop.paused && g_loop.view != VIEW_TITLE && (g_net_socket < 0 || g_server_tick > 0)) {
    if (g_frame_tick_hook) g_frame_tick_hook();
    race_tick();
    g_loop.ticks++;
    record_audio_step();
  }
}

void frame_capture_end() {
  for (int i = 0; i < g_watch_axis_count; i++)
    if (g_watch_axes && g_watch_axes[i]) orba_axis_close(g_watch_axes[i]);
  free(g_watch_axes);
  g_watch_axes = nullptr;
  g_watch_axis_count = 0;
  g_binding_capture = nullptr;
  if (g_debug_level >= 1) orba_log("Done watching pots\n");
}
