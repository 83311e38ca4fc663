// The window record, shared by the window, input and device modules of the
// platform layer. Not part of the layer's public interface.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/devices.h"
#include "platform/input.h"
#include "platform/window.h"

struct SDL_Window;
struct SDL_Surface;

enum class OrbaThreadState { STARTING, READY, DONE };

struct OrbaFbRecord {
  SDL_Surface* surface;  // the memory bitmap the caller draws into
  int bits;
};

struct OrbaGlRecord {
  void* context;  // SDL_GLContext
  int pixel_format;
};

struct OrbaWindow {
  SDL_Window* native;
  uint32_t native_id;
  unsigned long x11_window;  // 0 when not on X11
  OrbaFrame frame;
  int client_width, client_height;
  int colour_bits;
  int fullscreen_width, fullscreen_height;
  char* title;
  pthread_t creating_thread;
  pthread_t window_thread;
  bool window_thread_started;

  OrbaLock* window_lock;
  OrbaInputDevice* devices;
  const char** axis_names;
  OrbaLock* queue_lock;
  OrbaEventQueue queue;

  std::atomic<int> close_flag;
  std::atomic<int> suspended;
  std::atomic<int> visible;  // neither hidden nor minimised
  bool hidden, minimized;    // as the pumping thread last heard
  bool resizable, threaded, fullscreen;
  bool frame_held;  // the game holds the window lock from frame begin

  // The window thread's handshake.
  std::mutex state_mutex;
  std::condition_variable state_changed;
  OrbaThreadState thread_state;
  bool build_ok;

  // The surface asked for at creation: GL attributes or a frame buffer.
  bool want_gl;
  OrbaFbRecord* fb;
  OrbaGlRecord* gl;

  // Input translation state, touched only by the pumping thread.
  uint8_t key_delivered[512];  // press delivered, so its release is too
  int64_t pending_key_ms;      // X server time of the last key message
  int pending_key_type;
  bool pending_key_level3;  // that key is the layout's AltGr
  bool altgr_held;          // Right Alt is down as AltGr
  int64_t pending_button_ms;
  int pending_button_type;
  int64_t last_key_ms;  // stamp for the characters of the last key press
  bool last_key_repeat;
  bool last_key_system;  // the last key press was a system key
  std::atomic<int> pointer_x, pointer_y;
};

// Device and input glue used by the window's message handling.
// Builds the system key-name table from the layout once video is up.
void orba_key_names_build();
// Hands an SDL event to the devices' buffers, stamped stamp_ms.
void orba_devices_route_sdl_event(OrbaWindow* window, const void* sdl_event, int64_t stamp_ms);
