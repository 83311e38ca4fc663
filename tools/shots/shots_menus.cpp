// The menus' pictures: every page over the title picture, as before the
// first race, and the main menu and Bike Setup over a race frame, each as
// "<page>-<W>x<H>.png"; with --bench the frame cost of five pages.
#include "tools/shots/shots_menus.h"

#include <GL/gl.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "base/gfx/glcaps.h"
#include "base/ui/settings.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "frontend/config.h"
#include "frontend/console.h"
#include "frontend/frame.h"
#include "frontend/menu.h"
#include "frontend/start.h"
#include "frontend/startup.h"
#include "platform/window.h"
#include "tools/shots/offscreen.h"
#include "world/camera.h"
#include "world/scene.h"
#include "world/track_list.h"

namespace {

constexpr float FIELD_OF_VIEW = 90.0f;

// The set functions are lambdas without captures, so they fit a plain function pointer and work on
// the menus' globals alone. What one entry sets stays for the entries after it unless they set it
// again.
struct Shot {
  const char* name;
  void (*set)();  // the page and what it shows
  int race;  // over the race frame instead of the title
};

// The choice borrows the array inside names instead of copying it, so names has to outlive that
// use, and the pointer and count are taken only after skin_list_build has filled the list.
void fill(UiChoice* choice, GrowArray* paths, GrowArray* names, const char* prefix) {
  skin_list_build(paths, names, prefix);
  choice->options = (const char**)names->items;
  choice->count = names->count;
}

// The lists as start-up fills them, and a row bound to a joystick's axis.
void lists_fill() {
  menu_build_video_modes();
  startup_menu_keys_bind();
  track_list_build();
  setup_bike_changed();
  fill(&g_setting_rider_texture, &g_rider_textures, &g_rider_texture_names, "rider_body-");
  fill(&g_setting_head_texture, &g_head_textures, &g_head_texture_names, "rider_head-");
  fill(&g_setting_wheel_texture, &g_wheel_textures, &g_wheel_texture_names, "wheels-");
  g_bind_left.key_name = nullptr;
  g_bind_left.key_code = 0;
  g_bind_left.axis_name = "Joystick1 axis 1";
  g_bind_left.low = -0.0625f;
  g_bind_left.high = -0.9375f;
}

// Dropping the capture here keeps the one that "controls" opens out of the pictures after it, so
// an entry that wants a capture must set it after this call. The clock is not reset.
void page(int page, int item) {
  g_menu_page = page;
  g_menu_item = item;
  g_binding_capture = nullptr;
}

const Shot SHOTS[] = {
    {"main-0s", [] {
       page(MENU_MAIN, 0);
       g_clock = 0;
     }, 0},
    {"main-11s", [] {
       page(MENU_MAIN, 5);
       g_clock = 11;
     }, 0},
    {"choose-bike-1",
     [] {
       page(MENU_BIKE_SETUP, 3);
       menu_chooser_open("Choose Bike", &g_setting_bike, menu_bike_chosen);
       g_menu_item = 5;
     },
     0},
    {"choose-bike-2",
     [] {
       page(MENU_BIKE_SETUP, 3);
       menu_chooser_open("Choose Bike", &g_setting_bike, menu_bike_chosen);
       g_menu_item = 22;
       // Enter is sent while the item is 22, and the item moves to 4 only afterwards; the other
       // way round the key would act on item 4.
       menu_key(g_keys.enter);
       g_menu_item = 4;
     },
     0},
    {"bike-setup-choice", [] { page(MENU_BIKE_SETUP, 7); }, 0},
    {"bike-setup-slider", [] { page(MENU_BIKE_SETUP, 12); }, 0},
    {"bike-setup-name", [] {
       page(MENU_BIKE_SETUP, 4);
       g_setting_name.caret = 5;
     }, 0},
    {"suspension", [] { page(MENU_SUSPENSION, 3); }, 0},
    {"stability", [] { page(MENU_STABILITY, 2); }, 0},
    {"controls",
     [] {
       page(MENU_CONTROLS, 1);
       g_binding_capture = &g_bind_throttle;
     },
     0},
    {"graphics",
     [] {
       page(MENU_GRAPHICS, 4);
       config_apply_graphics_preset(GRAPHICS_PRESET_NORMAL);
     },
     0},
    {"advanced-graphics",
     [] {
       page(MENU_ADVANCED_GRAPHICS, 6);
       g_setting_render_texture.current = RENDER_TEXTURE_DIRECT;
       // Both flags are overwritten, so the page draws with shaders but no framebuffer objects
       // whatever the driver offers. No later entry sets them back.
       g_fbo_available = 0;
       g_shaders_available = 1;
     },
     0},
    {"exit", [] { page(MENU_EXIT, 0); }, 0},
    {"console", [] {
       page(MENU_CONSOLE, 0);
       for (int i = 1; i <= 60; i++) msg_printf("Message %d of the ring, as the race tells it", i);
       ui_text_field_set(&g_console_input, "/fov 90");
       // "/fov 90" has seven characters, so the caret stands at its end.
       g_console_input.caret = 7;
     }, 0},
    {"race-main", [] {
       page(MENU_MAIN, 0);
       g_clock = 30;
     }, 1},
    {"race-bike-setup", [] {
       page(MENU_BIKE_SETUP, 10);
       g_clock = 30;
     }, 1},
};

// One frame: the view behind, then the open page.
void frame_draw(int width, int height, const std::function<void()>& race) {
  g_window_width = width;
  g_window_height = height;
  scene_set_projection((float)width, (float)height, FIELD_OF_VIEW);
  if (race) {
    race();
    // The race callback may leave a projection of its own, so the picture's is set again before
    // the menu goes on top.
    scene_set_projection((float)width, (float)height, FIELD_OF_VIEW);
  } else {
    scene_draw_loading("");
  }
  menu_draw();
}

double seconds(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// Milliseconds a frame over the title, each finished with glFinish, and
// the share of it that is our own processor time.
int bench(OrbaWindow* window, int width, int height, int frames) {
  // Each name must match one in SHOTS letter for letter: without a match no set runs, and the page
  // before would be timed under the new name.
  const char* names[] = {"main-0s", "bike-setup-choice", "controls", "choose-bike-1", "console"};
  for (const char* name : names) {
    for (const Shot& shot : SHOTS)
      if (std::string(shot.name) == name) shot.set();
    double wall = seconds(CLOCK_MONOTONIC), cpu = seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < frames; i++) {
      if (!orba_frame_begin(window)) return 0;
      frame_draw(width, height, nullptr);
      // GL calls may only queue work; waiting here puts the drawing itself inside the wall time.
      glFinish();
      orba_frame_end(window);
    }
    // The division needs frames above 0, which the caller checks. 120 frames in 0.6 s give 0.005 s
    // each, printed as 5.000 ms.
    wall = (seconds(CLOCK_MONOTONIC) - wall) / frames;
    cpu = (seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) / frames;
    printf("bench menu %s %dx%d: %.3f ms a frame, process time %.3f ms\n", name, width, height,
           wall * 1000, cpu * 1000);
  }
  return 1;
}

}  // namespace

int shots_menus(OrbaWindow* window, const std::string& out, int width, int height,
                const std::function<void()>& race, int bench_frames) {
  g_window = window;
  lists_fill();
  char size[32];
  // Two ints of at most 11 characters, the dash, the x, ".png" and the terminator make 29 bytes,
  // so 32 hold every size.
  snprintf(size, sizeof size, "-%dx%d.png", width, height);
  for (const Shot& shot : SHOTS) {
    if (shot.race && !race) continue;
    shot.set();
    if (!orba_frame_begin(window)) return 0;
    frame_draw(width, height, shot.race ? race : std::function<void()>());
    std::string path = out + "/" + shot.name + size;
    // The picture is taken before the frame ends, and the result is tested only after
    // orba_frame_end, so that a failed write still closes the frame it began.
    int written = shots_frame_write(path.c_str(), width, height);
    orba_frame_end(window);
    if (!written) return 0;
    printf("menus %s\n", path.c_str());
  }
  // The title alone, to compare the backdrop with.
  page(MENU_NONE, 0);
  if (!orba_frame_begin(window)) return 0;
  frame_draw(width, height, nullptr);
  std::string path = out + "/title" + size;
  int written = shots_frame_write(path.c_str(), width, height);
  orba_frame_end(window);
  if (!written) return 0;
  if (bench_frames > 0 && !bench(window, width, height, bench_frames)) return 0;
  g_binding_capture = nullptr;
  return 1;
}
