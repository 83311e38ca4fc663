// The option table and its reader. Every number from the command line must
// be finite and in range: a bad one is told and ends the program, so that
// a typing mistake never runs a game with settings no one asked for.
#include "frontend/cmdline.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data/folders.h"
#include "base/gfx/model_draw.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "platform/orba.h"
#include "race/net/client.h"
#include "race/net/net.h"
#include "race/race.h"
#include "world/camera.h"
#include "world/ground_compose.h"
#include "world/riders/erosion.h"
#include "world/riders/roost.h"
#include "world/scene.h"
#include "world/terrain.h"

// Turns the argument vector into global run options. cmdline_parse moves a cursor along argv;
// option_take offers the argument at the cursor to the table's rows through cmdline_match_option,
// which consumes the name and its value, and the matching row's handler checks the value and
// stores it in a global. An argument no row takes is the demo file, or an error when it starts
// with a dash and no bare "--" came before. The help check walks with the same matcher but runs no
// handler, so both agree on which arguments are values. Handlers write as they go, so options read
// before a bad one stay applied.
LoopOptions g_loop_options = {1, 1, 0, 0, 0, 0.0, nullptr, 0};
int g_rotate_lineup = 0;
int g_draw_render_stats = 0;
int g_colour_depth = 16;

namespace {

// The starting value of g_colour_depth above repeats this number, so the two have to change
// together.
constexpr int COLOUR_DEPTH_DEFAULT = 16;

int cmdline_is_depth(int bits) {
  return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// "%d" as scanf reads it (leading blanks, a sign, digits, anything after),
// but only within the int range.
int read_int(const char* text, int* out) {
  // A value option given as the last argument arrives here as null and counts as unreadable.
  if (!text) return 0;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  long long value = strtoll(text, &end, 10);
  // An end still at the start means no digits were read: "abc" fails, while "12abc" gives 12.
  if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
  *out = (int)value;
  return 1;
}

// "%f" as scanf reads it, finite only: nan and inf would spread through
// every sum they reach.
int read_float(const char* text, float* out) {
  if (!text) return 0;
  char* end = nullptr;
  double value = strtod(text, &end);
  // strtod accepts "nan" and "inf" as numbers, hence the finite test. The size limit lies just
  // under the largest float: 1e39 is finite as a double but would not fit the cast.
  if (end == text || !std::isfinite(value) || std::fabs(value) > 3.4e38) return 0;
  *out = (float)value;
  return 1;
}

// The C library's decimal conversion: garbage gives 0; a value beyond the
// int range is refused rather than wrapped.
int read_integer(const char* text, int* out) {
  if (!text) return 0;
  errno = 0;
  // No end pointer is asked for, so "abc" counts as a successful 0, where read_int would fail.
  long long value = strtoll(text, nullptr, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
  *out = (int)value;
  return 1;
}

int clamp_int(int value, int low, int high) { return value < low ? low : value > high ? high : value; }
// A NaN would fail both comparisons and come out unchanged, so callers pass only numbers that
// read_float has accepted.
float clamp_float(float value, float low, float high) {
  return value < low ? low : value > high ? high : value;
}

// The result is the handlers' failure code, so that a handler can tell the error and end in one
// return.
int bad_arg(const char* option) {
  fprintf(stderr, "Bad arg for %s\n", option);
  return 1;
}

// Option handlers: 0 on success, 1 after a bad argument was told. A value
// option given last gets value null.
using OptionApply = int (*)(const char* name, char* value);

int set_flag(int* target, int value) {
  *target = value;
  return 0;
}

// "%d" clamped into low..high.
int apply_int(const char* name, char* value, int* target, int low, int high) {
  int number = 0;
  // A missing value is as bad as an unreadable one, but a number outside the range is only
  // clamped: with 0 to 4, "9" stores 4 and "-1" stores 0. The target is untouched on failure.
  if (!read_int(value, &number)) return bad_arg(name);
  *target = clamp_int(number, low, high);
  return 0;
}

// "%f" clamped into low..high.
int apply_float(const char* name, char* value, float* target, float low, float high) {
  float number = 0;
  if (!read_float(value, &number)) return bad_arg(name);
  *target = clamp_float(number, low, high);
  return 0;
}

// "%d" that keeps the old value when it does not parse.
int apply_int_or_keep(char* value, int* target) {
  int number = 0;
  // Both a missing and an unreadable value leave the target and still count as success, so these
  // options cannot end the program.
  if (read_int(value, &number)) *target = number;
  return 0;
}

// "integer": garbage gives 0, a number beyond the int range is bad.
int apply_integer(const char* name, char* value, int* target) {
  // A missing value is accepted and changes nothing, unlike garbage, which stores 0.
  if (!value) return 0;
  int number = 0;
  if (!read_integer(value, &number)) return bad_arg(name);
  *target = number;
  return 0;
}

// Handlers can only answer 0 or 1, so "--open-home" raises this flag, and cmdline_parse turns it
// into CMDLINE_OPEN_HOME right after the handler returns.
int g_open_home = 0;

// value: what "--help" shows the value as ("" for a flag); help: what the
// option does, in a few words.
const struct Option {
  const char* name;
  // Chooses how the matcher treats the row: 0 demands the exact text, 1 also takes "name=value" or
  // the next argument.
  int takes_value;
  const char* value;
  const char* help;
  OptionApply apply;
} OPTIONS[] = {
    // Start-up has shown the options and ended before it reads them.
    {"--help", 0, "", "show these options and end", [](const char*, char*) { return 0; }},
    {"--fugly", 0, "", "flat shading and no sky",
     [](const char*, char*) { return set_flag(&g_fugly, 1); }},
    {"--nosound", 0, "", "open no sound device",
     [](const char*, char*) { return set_flag(&g_loop_options.nosound, 1); }},
    {"--novertexarrays", 0, "", "draw without vertex arrays",
     [](const char*, char*) { return set_flag(&g_no_vertex_arrays, 1); }},
    {"--learn", 0, "", "write the robots' learned lines back",
     [](const char*, char*) { return set_flag(&g_learn_lines, 1); }},
    {"--nolearn", 0, "", "keep the learned lines as they are",
     [](const char*, char*) { return set_flag(&g_learn_lines, 0); }},
    {"--nommx", 0, "", "use the portable ground code",
     [](const char*, char*) {
       if (g_have_mmx) orba_log("Ignoring MMX\n");
       return set_flag(&g_have_mmx, 0);
     }},
    {"--debug", 0, "", "log more", [](const char*, char*) { return set_flag(&g_debug_level, 1); }},
    {"--super-debug", 0, "", "log even more",
     [](const char*, char*) { return set_flag(&g_debug_level, 2); }},
    {"--practice", 0, "", "robots ride as testers",
     [](const char*, char*) { return set_flag(&g_practice, 1); }},
    {"--warp", 0, "", "run the race as fast as the machine can",
     [](const char*, char*) { return set_flag(&g_loop_options.warp, 1); }},
    {"--texture-detail", 1, "N", "texture detail 0 (full) to 4",
     [](const char* name, char* value) {
       if (apply_int(name, value, &g_texture_detail, 0, 4)) return 1;
       // Copies the clamped number, so the order of options matters: "--texture-detail 3
       // --ground-texture-detail 1" leaves the ground at 1, the reverse order leaves it at 3.
       g_ground_texture_detail = g_texture_detail;
       return 0;
     }},
    {"--ground-texture-detail", 1, "N", "ground texture detail 0 (full) to 4",
     [](const char* name, char* value) {
       return apply_int(name, value, &g_ground_texture_detail, 0, 4);
     }},
    {"--roostfrequency", 1, "N", "roost density 0 to 1000",
     [](const char* name, char* value) { return apply_int(name, value, &g_roost_frequency, 0, 1000); }},
    {"--erode", 1, "X", "ground erosion 0 to 1",
     [](const char* name, char* value) { return apply_float(name, value, &g_erode_amount, 0, 1); }},
    {"--detail", 1, "X", "ground detail",
     [](const char* name, char* value) {
       // The ground's level of detail divides by it.
       float number = 0;
       // Zero and negative numbers are refused rather than clamped, as no lower bound would be a
       // sensible divisor.
       if (!read_float(value, &number) || number <= 0) return bad_arg(name);
       g_ground_detail = number;
       return 0;
     }},
    {"--max-detail-distance", 1, "X", "accepted, has no effect",
     [](const char* name, char* value) {
       float unused = 0;
       // The number is dropped but still has to be readable, so a bad one ends the program as for
       // other options.
       return read_float(value, &unused) ? 0 : bad_arg(name);
     }},
    {"--lod-scale", 1, "X", "model level-of-detail scale",
     [](const char* name, char* value) {
       // The lower bound keeps the scale above zero: "0" becomes 0.000001.
       return apply_float(name, value, &g_lod_scale, 0.000001f, 1000000.0f);
     }},
    {"--lod-bias", 1, "X", "model level-of-detail bias",
     [](const char* name, char* value) { return apply_float(name, value, &g_lod_bias, -3.4e38f, 3.4e38f); }},
    {"--lock-fps", 1, "X", "a fixed frame rate",
     [](const char* name, char* value) {
       float rate = 0;
       if (!read_float(value, &rate)) return bad_arg(name);
       // A rate of 0 leaves the lock off.
       g_loop_options.lock_fps = rate;
       return 0;
     }},
    {"--fake-lag", 1, "MS", "add lag to the network",
     [](const char* name, char* value) {
       float ms = 0;
       if (!read_float(value, &ms)) return bad_arg(name);
       // Milliseconds become seconds, held to 0 to 1: "250" stores 0.25 and "5000" stores 1.
       g_fake_lag = clamp_float(ms * 0.001f, 0, 1);
       return 0;
     }},
    {"--fake-loss", 1, "PERCENT", "drop network packets",
     [](const char* name, char* value) { return apply_int(name, value, &g_fake_loss, 0, 100); }},
    {"--record-audio", 1, "FILE", "write the mixed sound to this data file",
     [](const char*, char* value) {
       // Only the pointer is kept; it points into argv, so nothing may free it.
       if (value) g_loop_options.record_audio = value;
       return 0;
     }},
    {"--record-video", 0, "", "write every frame to standard output (PPM)",
     [](const char*, char*) { return set_flag(&g_loop_options.record_video, 1); }},
    {"--rotate-lineup", 1, "N", "rotate the New Race lineup by N gates",
     [](const char*, char* value) { return apply_int_or_keep(value, &g_rotate_lineup); }},
    {"--editor", 0, "", "enable the track editor",
     [](const char*, char*) { return set_flag(&g_editor_enabled, 1); }},
    {"--hidden-pause", 0, "", "no \"Paused\" banner",
     [](const char*, char*) { return set_flag(&g_loop_options.pause_banner, 0); }},
    {"--hidden-hud", 0, "", "no HUD",
     [](const char*, char*) { return set_flag(&g_loop_options.hud_shown, 0); }},
    {"--bikes", 1, "X", "does nothing any more",
     [](const char*, char*) {
       fprintf(stderr, "--bikes doesn't do anything anymore\n");
       return 0;
     }},
    {"--width", 1, "N", "window width",
     [](const char*, char* value) { return apply_int_or_keep(value, &g_setting_xres); }},
    {"--height", 1, "N", "window height",
     [](const char*, char* value) { return apply_int_or_keep(value, &g_setting_yres); }},
    {"--depth", 1, "BITS", "colour depth of the window",
     [](const char* name, char* value) {
       // The depth is the window flags' low byte: anything else would set
       // flags such as full screen.
       if (apply_integer(name, value, &g_colour_depth)) return 1;
       // Runs after the store, so a number that is no known depth, garbage read as 0 included, is
       // replaced by the default instead of ending the program.
       if (!cmdline_is_depth(g_colour_depth)) g_colour_depth = COLOUR_DEPTH_DEFAULT;
       return 0;
     }},
    {"--draw-fps", 1, "N", "show the frame rate",
     [](const char* name, char* value) { return apply_integer(name, value, &g_draw_fps); }},
    {"--draw-time", 1, "N", "show the time",
     [](const char* name, char* value) { return apply_integer(name, value, &g_draw_time); }},
    {"--draw-ping", 1, "N", "show the ping",
     [](const char* name, char* value) { return apply_integer(name, value, &g_draw_ping); }},
    {"--draw-render-stats", 1, "N", "show render statistics",
     [](const char* name, char* value) { return apply_integer(name, value, &g_draw_render_stats); }},
    {"--accurate-skip", 0, "", "skip through demos exactly",
     [](const char*, char*) { return set_flag(&g_accurate_skip, 1); }},
    {"--track", 1, "FOLDER", "start a race on this track at once",
     [](const char*, char* value) {
       // The argument vector lives as long as the process.
       if (value) g_track_dir = value;
       return 0;
     }},
    {"--connect", 1, "HOST[:PORT]", "join a server",
     [](const char*, char* value) {
       if (!value) return 0;
       // Drops a leading "rutline:", which is 8 characters long, so "rutline:host:99" leaves
       // "host:99".
       if (!strncmp(value, "rutline:", 8)) value += 8;
       g_net_connect_host = value;
       return 0;
     }},
    {"--password", 1, "TEXT", "the server's password",
     [](const char*, char* value) {
       if (!value) return 0;
       // The option may be given twice; the earlier copy is released first. The global therefore
       // has to hold null or heap memory.
       free(g_net_password);
       g_net_password = strdup(value);
       if (!g_net_password) fatal_out_of_memory();
       // The argument vector is what ps shows: blank it once copied.
       memset(value, 0, strlen(value));
       return 0;
     }},
    {"--chase-center", 1, "X,Y,Z", "the chase camera's centre on the bike",
     [](const char* name, char* value) {
       float x = 0, y = 0, z = 0;
       int n = 0;
       // The "%n" does not add to sscanf's count, so 3 means that all three numbers were read;
       // "1,2" gives 2 and is refused. sscanf also reads "nan" and "inf", hence the finite tests.
       // The centre is written only after all three pass, so it is never half changed.
       if (!value || sscanf(value, "%f,%f,%f%n", &x, &y, &z, &n) != 3 || !std::isfinite(x) ||
           !std::isfinite(y) || !std::isfinite(z))
         return bad_arg(name);
       g_chase_center[0] = x;
       g_chase_center[1] = y;
       g_chase_center[2] = z;
       return 0;
     }},
    {"--open-home", 0, "", "open the home folder in the file manager",
     [](const char*, char*) { return set_flag(&g_open_home, 1); }},
    {"--glfinish", 0, "", "finish drawing before each frame ends",
     [](const char*, char*) { return set_flag(&g_loop_options.glfinish, 1); }},
    {"--print-orientation", 0, "", "print the bike's orientation",
     [](const char*, char*) { return set_flag(&g_print_orientation, 1); }},
};

// The option at the cursor, consumed with its value; null when none
// matches (the argument is left).
const Option* option_take(CmdlineCursor* cursor, char** value) {
  for (const Option& option : OPTIONS) {
    *value = nullptr;
    // Passing null for a flag selects the matcher's exact mode. A bare "--" is consumed by the
    // first value row that meets it, and the stop flag then makes the remaining rows fail.
    if (cmdline_match_option(cursor, option.name, option.takes_value ? value : nullptr))
      return &option;
  }
  // No match does not mean the cursor stood still: a bare "--" may be gone, so callers test what
  // is left before they read the next argument.
  return nullptr;
}

}  // namespace

int cmdline_asks_for_help(int argc, char** argv) {
  // Skips the program's name. An argc of 0 gives -1 left, and the loop does not run.
  CmdlineCursor cursor = {argc - 1, argv + 1, 0};
  while (cursor.left > 0) {
    char* value = nullptr;
    const Option* option = option_take(&cursor, &value);
    // Compares the option that was consumed, not the raw argument: in "--track --help" the second
    // word is the track's value and asks for nothing.
    if (option && !strcmp(option->name, "--help")) return 1;
    // The second test covers a "--" that was the last argument: it is already consumed, and
    // another step would run past the end.
    if (option || cursor.left <= 0) continue;
    cursor.next++;
    cursor.left--;
  }
  return 0;
}

void cmdline_help_print() {
  printf("Usage: rutline [options] [demo file]\n\nOptions (a value follows its option or an \"=\"):\n");
  // The text comes from the table that the parser uses, so a new row shows up here by itself.
  for (const Option& option : OPTIONS) {
    char left[64];
    snprintf(left, sizeof left, "%s%s%s", option.name, option.value[0] ? " " : "", option.value);
    printf("  %-32s %s\n", left, option.help);
  }
  printf("\nThe game's data is looked for in the home folder, then in QZ_HOME (beside the program when\n"
         "it is not set).\n");
}

int cmdline_match_option(CmdlineCursor* cursor, const char* option, char** out) {
  // Once the stop flag is set no option matches any more, so everything after "--" is left to the
  // caller as a file name.
  if (cursor->left <= 0 || cursor->stop) return 0;
  char* arg = *cursor->next;
  if (!out) {
    // The whole text has to be equal, so a flag written as "--editor=1" does not match and ends up
    // as a bad option.
    if (strcmp(arg, option)) return 0;
    cursor->next++;
    cursor->left--;
    return 1;
  }
  // Only value options get this far, so the table needs at least one of them for "--" to be
  // understood.
  if (!strcmp(arg, "--")) {
    cursor->stop = 1;
    cursor->next++;
    cursor->left--;
    return 0;
  }
  if (!strcmp(arg, option)) {
    cursor->next++;
    cursor->left--;
    *out = nullptr;
    // The next argument is taken whatever it looks like: "--width --height" makes "--height" the
    // width's value.
    if (cursor->left > 0) {
      *out = *cursor->next;
      cursor->next++;
      cursor->left--;
    }
    return 1;
  }
  size_t length = strlen(option);
  // The "=" has to follow the name at once, so one name that begins another cannot match it. For
  // "--detail=2" the length is 8, and the value starts at index 9.
  if (!strncmp(arg, option, length) && arg[length] == '=') {
    *out = arg + length + 1;
    cursor->next++;
    cursor->left--;
    return 1;
  }
  return 0;
}

int cmdline_parse(int argc, char** argv) {
  CmdlineCursor cursor = {argc - 1, argv + 1, 0};
  // Cleared so that a flag left by an earlier call cannot end this one at its first option.
  g_open_home = 0;
  while (cursor.left > 0) {
    char* value = nullptr;
    const Option* option = option_take(&cursor, &value);
    if (option) {
      // The first bad argument ends the reading; later arguments are not looked at.
      if (option->apply(option->name, value)) return 1;
      if (g_open_home) return CMDLINE_OPEN_HOME;
      continue;
    }
    // option_take may have consumed a final "--", which leaves no argument to read.
    if (cursor.left <= 0) continue;
    char* arg = *cursor.next;
    cursor.next++;
    cursor.left--;
    // After "--" a name with a leading dash is a file: "-- -run" takes "-run" as the demo. Before
    // it, even a lone "-" is refused.
    if (!cursor.stop && arg[0] == '-') {
      fprintf(stderr, "bad option '%s'\n", arg);
      return 1;
    }
    // One demo file at most; a path that is already set when parsing starts counts too.
    if (g_demo_path) {
      fprintf(stderr, "Too many files!\n");
      return 1;
    }
    g_demo_path = arg;
  }
  return CMDLINE_GO_ON;
}

void cmdline_reset_for_test() {
  // Repeats the initial values at the top, in the order of the struct's fields; a changed default
  // has to be changed in both places.
  g_loop_options = {1, 1, 0, 0, 0, 0.0, nullptr, 0};
  g_learn_lines = 0;
  g_practice = 0;
  g_fake_lag = 0.0f;
  g_fake_loss = 0;
  g_rotate_lineup = 0;
  g_editor_enabled = 0;
  g_draw_render_stats = 0;
  g_accurate_skip = 0;
  g_colour_depth = COLOUR_DEPTH_DEFAULT;
  g_demo_path = nullptr;
  g_open_home = 0;
  // The password is a heap copy and is freed; null afterwards keeps the next free harmless.
  free(g_net_password);
  g_net_password = nullptr;
  // The host points into argv, so it is only forgotten, not freed.
  g_net_connect_host = nullptr;
}
