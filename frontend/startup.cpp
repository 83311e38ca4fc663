// Start-up's lists: tracks, demos, video modes and texture variants.
#include "frontend/startup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/data/stream.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "frontend/race_pages.h"
#include "platform/orba.h"

// The two demo lists run in parallel: entry i of one belongs to entry i of the other, and
// g_demo_count covers both. startup_demo_list sets all three again on each call, so a pointer
// copied from them earlier may be stale afterwards.
char** g_demo_files = nullptr;
char** g_demo_titles = nullptr;
int g_demo_count = 0;
int g_shaders_available = 0;
int g_fbo_available = 0;

namespace {

constexpr int MAX_WINDOW_SIDE = 16384;
constexpr int FALLBACK_WIDTH = 640;
constexpr int FALLBACK_HEIGHT = 480;

// The length test comes first, so that text + n - m can't point before the start of a text shorter
// than the suffix.
int ends_with(const char* text, const char* suffix) {
  size_t n = strlen(text), m = strlen(suffix);
  return n >= m && !strcmp(text + n - m, suffix);
}

// The array must have been made for char* elements, because the pointer itself is what gets
// pushed. A null text is stored as a null entry; a null from interning a real text ends the run as
// out of memory.
void push_text(GrowArray* array, const char* text) {
  char* stored = text ? strutil_intern(text) : nullptr;
  if (text && !stored) fatal_out_of_memory();
  if (!grow_array_push(array, &stored)) fatal_out_of_memory();
}

// A name that passes has both a '/' and a '.' after it, which lets startup_demo_list use its
// strrchr results without null checks.
int is_demo_name(const char* name) { return !strncmp(name, "demos/", 6) && ends_with(name, ".qzdemo"); }

// The ".qzdemo" files now in the data folder's "demos" folder, as data names.
void demos_on_disk(const char* folder, std::vector<std::string>* names) {
  std::string path = std::string(folder) + "/demos";
  DIR* dir = opendir(path.c_str());
  if (!dir) return;
  while (dirent* item = readdir(dir)) {
    std::string name = std::string("demos/") + item->d_name;
    struct stat status;
    // The type test keeps out a folder that merely ends in ".qzdemo". stat follows links, so a
    // link to a regular file counts.
    if (is_demo_name(name.c_str()) && stat((path + "/" + item->d_name).c_str(), &status) == 0 &&
        S_ISREG(status.st_mode))
      names->push_back(name);
  }
  closedir(dir);
}

}  // namespace

void menu_build_video_modes() {
  const OrbaDisplayMode* modes = orba_display_modes();
  int count = 2;
  // An upper bound: two fixed entries plus each mode, before the filter on bits below. The mode
  // list ends at a width of 0, and a null list leaves just the two fixed entries.
  for (const OrbaDisplayMode* m = modes; m && m->width; m++) count++;
  const char** options = (const char**)mem_alloc_or_die(sizeof(char*) * count);
  g_video_mode_sizes = (VideoModeSize*)mem_alloc_or_die(sizeof(VideoModeSize) * count);
  options[0] = "Default Fullscreen";
  options[1] = "Windowed";
  g_video_mode_sizes[0] = g_video_mode_sizes[1] = {0, 0};
  int n = 2;
  for (const OrbaDisplayMode* m = modes; m && m->width; m++) {
    // Modes that differ in bits from the first one are left out. With 800x600 at 32, 800x600 at 16
    // and 1024x768 at 32, there is room for 5 entries and n ends at 4.
    if (m->bits != modes[0].bits) continue;
    char text[32];
    snprintf(text, sizeof text, "%dx%d", m->width, m->height);
    options[n] = strutil_intern(text);
    if (!options[n]) fatal_out_of_memory();
    // The same n indexes both arrays, so the chosen option's number also finds its size in
    // startup_window_size.
    g_video_mode_sizes[n++] = {m->width, m->height};
  }
  g_setting_video_mode.options = options;
  g_setting_video_mode.count = n;
}

void startup_demo_list() {
  // Kept across calls: the list is read again whenever Playback Race
  // opens, and its texts are interned for the whole run.
  static GrowArray files = {}, titles = {};
  if ((!files.items && !grow_array_init(&files, sizeof(char*))) ||
      (!titles.items && !grow_array_init(&titles, sizeof(char*))))
    fatal_out_of_memory();
  files.count = titles.count = 0;
  std::vector<std::string> names;
  for (const char* const* item = data_names(); item && *item; item++)
    if (is_demo_name(*item)) names.emplace_back(*item);
  // The index was made at start-up: demos recorded since lie only on disk.
  for (int k = 0; k < data_folder_count(); k++) demos_on_disk(data_folder(k), &names);
  // unique drops only neighbouring duplicates, so the sort must come first. A demo found both in
  // the index and on disk, or in two data folders, is then listed once.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& entry : names) {
    const char* name = entry.c_str();
    const char* file = strrchr(name, '/') + 1;
    // The last dot ends the title: "demos/run.1.qzdemo" gives the file "run.1.qzdemo" and the
    // title "run.1".
    const char* dot = strrchr(file, '.');
    // The file's name stays as it is, to open it; what is shown and told
    // of it is printable ASCII.
    char title[1200], shown[1200];
    msg_clean(title, sizeof title, file, (size_t)(dot - file), false);
    msg_clean(shown, sizeof shown, name, strlen(name), false);
    push_text(&files, name);
    push_text(&titles, title);
    if (g_debug_level >= 1) orba_log("%s -> %s\n", shown, title);
  }
  g_demo_files = (char**)files.items;
  g_demo_titles = (char**)titles.items;
  g_demo_count = files.count;
  menu_playback_fill();
}

void startup_window_size(int mode, int* width, int* height) {
  // Windowed is tested before the table, whose first two entries are both 0 x 0.
  if (mode == VIDEO_MODE_WINDOWED) {
    *width = g_setting_xres;
    *height = g_setting_yres;
  } else if (g_video_mode_sizes && mode >= 0 && mode < g_setting_video_mode.count) {
    *width = g_video_mode_sizes[mode].width;
    *height = g_video_mode_sizes[mode].height;
    // Returning here also skips the range check below, which would turn 0 x 0 into the fallback
    // size.
    return;  // (0, 0) is the desktop's size
  } else {
    *width = *height = 0;
    return;
  }
  // One bad side replaces both: 0 x 600 opens as 640 x 480, while 16384 itself still passes.
  if (*width < 1 || *width > MAX_WINDOW_SIDE || *height < 1 || *height > MAX_WINDOW_SIDE) {
    orba_log("Window size %d x %d is out of range; opening %d x %d\n", *width, *height,
             FALLBACK_WIDTH, FALLBACK_HEIGHT);
    *width = FALLBACK_WIDTH;
    *height = FALLBACK_HEIGHT;
  }
}

int startup_menu_keys_bind() {
  struct {
    int* code;
    const char* name;
  } keys[] = {{&g_keys.up, "up"},         {&g_keys.down, "down"},
              {&g_keys.left, "left"},     {&g_keys.right, "right"},
              {&g_keys.enter, "enter"},   {&g_keys.keypad_enter, "keypad enter"},
              {&g_keys.esc, "esc"},       {&g_keys.pause, "pause"},
              {&g_keys.cursor_left, "cursor-left"}, {&g_keys.cursor_right, "cursor-right"},
              {&g_keys.page_up, "page up"}, {&g_keys.page_down, "page down"}};
  int all = 1;
  // The loop goes on after a failure, so one unknown name doesn't keep the later keys from being
  // bound.
  for (auto& key : keys)
    if (!orba_key_code(g_window, key.code, key.name)) all = 0;
  return all;
}
