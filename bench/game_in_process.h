// The whole game in this process, as the program runs it (frontend_main),
// for figures that need the loop's own state: a temporary home folder with
// a seeded settings file, the data package, and a thread that closes the
// main menu over the first race once the loop shows it.
#pragma once

#include <unistd.h>

#include <atomic>
#include <string>

#include "base/ui/settings.h"
#include "base/util/core.h"
#include "bench_data.h"
#include "frontend/frame.h"
#include "frontend/start.h"
#include "platform/input.h"
#include "support/files.h"

inline double game_clock_now() {
  int32_t sec, usec;
  orba_time_now(&sec, &usec);
  return sec + usec * 1e-6;
}

// The window, once start-up has opened it; null when stop came first.
inline OrbaWindow* game_wait_for_window(const std::atomic<bool>* stop) {
  OrbaWindow* window = nullptr;
  while (!stop->load() && !(window = __atomic_load_n(&g_window, __ATOMIC_ACQUIRE))) usleep(1000);
  return window;
}

// "esc" once the loop shows the main menu, again only while it still
// shows, until racing (set by the caller's tick hook).
inline void game_close_main_menu(OrbaWindow* window, const std::atomic<bool>* stop,
                                 const std::atomic<bool>* racing) {
  while (!stop->load() && !racing->load()) {
    if (__atomic_load_n(&g_menu_page, __ATOMIC_ACQUIRE) == MENU_MAIN) {
      int esc = 0;
      orba_key_code(window, &esc, "esc");
      orba_queue_event_now(window, esc, 1);
      orba_queue_event_now(window, esc, 0);
      for (int i = 0; i < 300 && !racing->load(); i++) usleep(10000);
    }
    usleep(10000);
  }
}

// frontend_main with "--nosound" in a home holding config, racing the
// main track ("--track") under the main menu from the start; on_tick runs
// at every tick's start on the main thread and ends the game with g_quit.
// The exit status.
inline int game_run(const std::string& config, void (*on_tick)()) {
  bench_use_data_package();
  std::string home = test_temp_folder("game");
  test_write_file(home + "/Rutline/config", config);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  g_frame_tick_hook = on_tick;
  g_window = nullptr;
  char arg0[] = "rutline", arg1[] = "--nosound", arg2[] = "--track", arg3[] = "ridge";
  char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
  int status = frontend_main(4, argv);
  g_frame_tick_hook = nullptr;
  g_window = nullptr;
  unsetenv("XDG_DATA_HOME");
  test_remove_folder(home);
  return status;
}
