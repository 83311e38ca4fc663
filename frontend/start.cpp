#include "frontend/start.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/data/index.h"
#include "base/data/startup.h"
#include "base/util/core.h"
#include "data_package.h"
#include "platform/orba.h"

namespace {

// Until the settings exist the window opens at the "Windowed" mode's
// default size and the colour depth's default.
constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 480;
constexpr int COLOUR_BITS = 16;
constexpr int DEPTH_BITS = 16;
// A pause between frames, so that a window without vertical sync does not
// take a whole processor.
constexpr int FRAME_PAUSE_US = 5000;

// Takes every waiting event; 1 once the window asked to close.
int events_say_close() {
  int code = 0, pressed = 0, close = 0;
  while (orba_next_event(g_window, &code, &pressed))
    if (code == ORBA_EVENT_CLOSE && pressed) close = 1;
  return close;
}

void frame_draw(const OrbaFrame* frame) {
  glViewport(0, 0, frame->width, frame->height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace

int frontend_main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  // Nothing may log before the check: its first log call names the log file.
  if (!data_startup_check(DATA_MARKER_DIGEST)) {
    orba_message_box("Problem starting Rutline", "Can't find game data\n");
    return 1;
  }
  g_window = orba_gl_window_open("Rutline", WINDOW_WIDTH, WINDOW_HEIGHT, COLOUR_BITS, 0,
                                 DEPTH_BITS, 0, 0);
  if (!g_window) {
    orba_log(nullptr);
    return 1;
  }
  for (;;) {
    if (OrbaFrame* frame = orba_frame_begin(g_window)) {
      frame_draw(frame);
      if (!orba_frame_end(g_window)) break;
    }
    if (events_say_close()) break;
    orba_sleep(0, FRAME_PAUSE_US);
  }
  orba_gl_window_close(g_window);
  g_window = nullptr;
  orba_log(nullptr);
  return 0;
}

// ---- texture-variant lists ----
namespace {

int ends_with(const char* text, size_t length, const char* suffix) {
  size_t n = strlen(suffix);
  return length >= n && memcmp(text + length - n, suffix, n) == 0;
}

void list_push(GrowArray* list, const char* text) {
  if (!list->items && !grow_array_init(list, sizeof(char*))) fatal_out_of_memory();
  char* stored = text ? strutil_intern(text) : nullptr;
  if (!grow_array_push(list, &stored)) fatal_out_of_memory();
}

}  // namespace

void skin_list_build(GrowArray* paths, GrowArray* names, const char* prefix) {
  paths->count = 0;
  names->count = 0;
  list_push(paths, nullptr);
  list_push(names, "default");
  data_index_build();
  const char* const* all = data_names();
  size_t prefix_length = strlen(prefix);
  for (int i = 0; all && all[i]; i++) {
    const char* name = all[i];
    size_t length = strlen(name);
    if (!ends_with(name, length, ".png") || ends_with(name, length, "_norm.png") ||
        ends_with(name, length, "_spec.png"))
      continue;
    const char* slash = strrchr(name, '/');
    const char* leaf = slash ? slash + 1 : name;
    size_t leaf_length = strlen(leaf);
    if (strncmp(leaf, prefix, prefix_length) != 0 || leaf_length < prefix_length + 4) continue;
    char* path = static_cast<char*>(mem_alloc_or_die(length + 2));
    snprintf(path, length + 2, "@%s", name);
    list_push(paths, path);
    free(path);
    std::string variant(leaf + prefix_length, leaf_length - prefix_length - 4);
    list_push(names, variant.c_str());
  }
}
