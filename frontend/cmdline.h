// The command line: the exact option matcher, the option table and the run
// options that no lower module owns.
#pragma once

// Arguments left, the next one, and whether a bare "--" ended the options.
struct CmdlineCursor {
  int left;
  char** next;
  int stop;
};

// A flag (out null) matches its exact text; a value option matches "name"
// followed by the value as the next argument (*out null when there is
// none) or "name=value". A bare "--" met by a value option sets the stop
// flag and is consumed. 1 on a match, which consumes what it matched.
int cmdline_match_option(CmdlineCursor* cursor, const char* option, char** out);

// What start-up does after the options.
constexpr int CMDLINE_GO_ON = -1;
constexpr int CMDLINE_OPEN_HOME = -2;
// Reads every option from argv[1] on into the run options. Bad input is
// told on standard error and gives 1 (start-up returns it); "--open-home"
// gives CMDLINE_OPEN_HOME; otherwise CMDLINE_GO_ON. The password's bytes in
// argv are blanked once copied.
int cmdline_parse(int argc, char** argv);

// 1 when an option of argv is "--help" (a value or a file name that reads
// so is none); start-up then shows the options before anything else, so
// that they are shown even without the game's data.
int cmdline_asks_for_help(int argc, char** argv);
// The options and what each does, on standard output.
void cmdline_help_print();

// The frame loop's options.
struct LoopOptions {
  int hud_shown;
  int pause_banner;
  int record_video;
  int glfinish;
  int warp;
  double lock_fps;           // 0: off
  const char* record_audio;  // the raw-audio file's data name, or none
  int nosound;
};
extern LoopOptions g_loop_options;

// Run options of modules not built yet, and start-up's own.
extern int g_learn_lines;
extern int g_rotate_lineup;
extern int g_editor_enabled;
extern int g_draw_render_stats;
extern int g_accurate_skip;
extern int g_colour_depth;
extern const char* g_demo_path;

// Back to the built-in values, for tests and the fuzz target.
void cmdline_reset_for_test();
