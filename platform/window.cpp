/*
 * Opens the game's window through SDL, plain, with OpenGL or with a software frame buffer, and
 * turns SDL and X11 events into queued key, character and mouse events. The thread that builds a
 * window also pumps it, switches its mode and tears it down: the caller's own thread, or a window
 * thread when the "threaded" option is on. Mode changes reach that thread as a private SDL event,
 * which dispatch hands on. A frame holds window_lock from orba_frame_begin to orba_frame_end, so a
 * mode switch waits for it; queue_lock covers the event queue, and state_mutex with state_changed
 * covers thread start-up and waited-for calls. An X message is dispatched ahead of the SDL key or
 * button event made from it, and leaves its time stamp in the window record for that event to
 * take.
 */
#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/keysym.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/devices.h"
#include "platform/input.h"
#include "platform/window_record.h"

namespace {

// The layer's private messages, sent as one registered SDL user event
// whose code says which.
enum PrivateMessage { MSG_CLOSE = 1, MSG_FULLSCREEN, MSG_WINDOWED, MSG_CALL };

// Stays true once video is up, even across orba_window_reset_for_test, so every later window
// reuses the same start.
bool g_video_started = false;
SDL_Cursor* g_crosshair = nullptr;  // made once, kept for the run

// The X window the layer owns, watched for destruction by anybody else.
std::atomic<unsigned long> g_watched_x_window{0};
// Gets every X error that x_error does not claim as the loss of our window.
XErrorHandler g_previous_x_error_handler = nullptr;
bool g_x_error_handler_set = false;

// The "threaded" option is read when the first window is created and then kept, so changing it
// later has no effect until the test reset.
bool g_options_read = false;
int g_threaded_option = 0;
// Built once by orba_display_modes, ended by an all-zero entry and owned here; the test reset
// frees it.
OrbaDisplayMode* g_modes = nullptr;
// Zero while no event type is registered; post_private then sends nothing and dispatch compares
// against nothing.
uint32_t g_private_event = 0;

// Bit counts asked of the GL driver. The accumulation count is a total over four channels, the
// others are used per buffer.
struct GlAttributes {
  int colour, alpha, depth, stencil, accum;
};

// A function run on the thread that pumps the window, for the test hooks.
struct PumpCall {
  void (*run)(OrbaWindow* window, int arg);
  int arg;
  // Set under the window's state_mutex once run has returned. The record sits on the waiting
  // caller's stack, so it must not be touched after that lock is let go.
  bool done;
};

// Video starts here, with Ctrl-C left to end the program and full screen
// left to our own focus handling. It stays up for the rest of the run with
// the GL library loaded: unloading it with the last window would cost the
// next window a slow reload and hide the library's allocations from leak
// reports.
bool video_init() {
  if (g_video_started) return true;
  // This hint has to come before SDL starts, because SDL installs its signal handlers while it
  // initialises.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    orba_log("Can't start video: %s\n", SDL_GetError());
    return false;
  }
  g_video_started = true;
  orba_key_names_build();
  // A failure here does not stop video from starting, since plain and frame-buffer windows need no
  // GL.
  SDL_GL_LoadLibrary(nullptr);
  if (!g_private_event) {
    uint32_t base = SDL_RegisterEvents(1);
    // SDL answers (uint32_t)-1 when it has no user event numbers left, so the variable keeps its
    // zero.
    if (base != (uint32_t)-1) g_private_event = base;
  }
  // SDL leaves these events off by default. Without them handle_system_message gets no X time
  // stamps and cannot tell AltGr from Right Alt.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return true;
}

// Reads the first display. On failure both outputs are left untouched, so callers can set or keep
// their own fallback.
bool desktop_size(int* width, int* height) {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

// Modes of other depths, 30 bits for instance, are logged as ignored and kept out of the mode
// list.
bool listed_depth(int bits) {
  return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// The pointer over the window is the system's cross-hair (a driver without
// cursors keeps its own).
void set_crosshair_cursor() {
  if (!g_crosshair) g_crosshair = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
  if (g_crosshair) SDL_SetCursor(g_crosshair);
}

// May be called from any thread, as SDL_PushEvent may. The window's id travels along so that
// handle_private can drop a message meant for another window.
void post_private(OrbaWindow* window, int message, intptr_t data1, intptr_t data2) {
  if (!g_private_event) return;
  SDL_Event event;
  SDL_zero(event);
  event.type = g_private_event;
  event.user.windowID = window->native_id;
  event.user.code = message;
  event.user.data1 = (void*)data1;
  event.user.data2 = (void*)data2;
  SDL_PushEvent(&event);
}

// Takes the state straight from SDL's flags, as a starting point that visibility_event then keeps
// up to date from reports.
void read_visibility(OrbaWindow* window) {
  uint32_t flags = SDL_GetWindowFlags(window->native);
  window->hidden = (flags & SDL_WINDOW_HIDDEN) != 0;
  window->minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
  window->visible = !window->hidden && !window->minimized;
}

// Follows the window system's reports; only a minimised or hidden window
// has nothing to draw on (a covered one still draws).
void visibility_event(OrbaWindow* window, uint8_t event) {
  // Hidden and minimised are tracked apart: a window that is both stays not visible after SHOWN
  // alone and needs RESTORED or MAXIMIZED as well.
  switch (event) {
    case SDL_WINDOWEVENT_SHOWN: window->hidden = false; break;
    case SDL_WINDOWEVENT_HIDDEN: window->hidden = true; break;
    case SDL_WINDOWEVENT_MINIMIZED: window->minimized = true; break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: window->minimized = false; break;
    default: return;
  }
  window->visible = !window->hidden && !window->minimized;
}

// Suspending waits for a frame in progress, so that no mode switch happens
// in the middle of one; frames are refused until it is cleared.
void set_suspended(OrbaWindow* window, int suspended) {
  orba_lock_take(window->window_lock);
  window->suspended = suspended;
  orba_lock_release(window->window_lock);
}

// Sets the display mode for a requested size and stores the chosen size as
// the full-screen size; the window itself is then made full screen.
void enter_fullscreen_mode(OrbaWindow* window, int width, int height) {
  int desk_w = 0, desk_h = 0;
  bool known = desktop_size(&desk_w, &desk_h);
  int w = 0, h = 0;
  // An unknown desktop is passed as 0x0, which makes the chooser ask for a mode switch whatever
  // size it picks.
  int must_switch = orba_display_mode_choose(orba_display_modes(), width, height,
                                             known ? desk_w : 0, known ? desk_h : 0, &w, &h);
  // Reached when the desktop is unknown and no listed mode fits, or when no size was asked for; a
  // 0x0 mode cannot be set.
  if (w <= 0 || h <= 0) {
    w = known ? desk_w : 640;
    h = known ? desk_h : 480;
  }
  // Kept so that focus_changed can come back to the same size after the display was handed over to
  // another program.
  window->fullscreen_width = w;
  window->fullscreen_height = h;
  if (must_switch) {
    SDL_DisplayMode mode;
    SDL_zero(mode);
    SDL_DisplayMode desktop;
    // The desktop's pixel format is carried over so that the switch changes the size alone; if it
    // can't be read, the zeroed format leaves the choice to SDL.
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) mode.format = desktop.format;
    mode.w = w;
    mode.h = h;
    SDL_SetWindowDisplayMode(window->native, &mode);
    SDL_SetWindowFullscreen(window->native, SDL_WINDOW_FULLSCREEN);
  } else {
    // The chosen size equals the desktop's, so a borderless window over the desktop does and the
    // display mode is left as it is.
    SDL_SetWindowFullscreen(window->native, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  SDL_ShowWindow(window->native);
}

// Windows of fixed size ignore the request. The caller must have suspended frames already, as this
// does not do it itself.
void enter_fullscreen(OrbaWindow* window, int width, int height) {
  if (!window->resizable) return;
  // focus_changed does nothing while this is false, so the flag goes up again only when the new
  // mode and its stored size are in place.
  window->fullscreen = false;
  enter_fullscreen_mode(window, width, height);
  window->fullscreen = true;
}

// Suspends and resumes frames by itself, unlike enter_fullscreen. A fixed-size window only has its
// full-screen flag cleared.
void go_windowed(OrbaWindow* window, int width, int height) {
  set_suspended(window, 1);
  window->fullscreen = false;
  if (window->resizable) {
    SDL_HideWindow(window->native);
    SDL_SetWindowFullscreen(window->native, 0);
    // Zero in either dimension asks for the desktop's size, or 640x480 when that is unknown: 800x0
    // gives the whole desktop size, not 800 wide.
    if (width == 0 || height == 0) {
      if (!desktop_size(&width, &height)) {
        width = 640;
        height = 480;
      }
    }
    SDL_SetWindowSize(window->native, width, height);
    SDL_SetWindowPosition(window->native, 0, 0);
    SDL_SetWindowAlwaysOnTop(window->native, SDL_FALSE);
    SDL_ShowWindow(window->native);
  }
  set_suspended(window, 0);
}

// Leaving full screen for another program hands the display back at its
// desktop mode; coming back re-enters full screen at the same size.
void focus_changed(OrbaWindow* window, bool gained) {
  // The flag stays true while the window is minimised after a focus loss; that is how the later
  // gain knows it has to re-enter full screen.
  if (!window->fullscreen) return;
  set_suspended(window, 1);
  if (gained) {
    enter_fullscreen_mode(window, window->fullscreen_width, window->fullscreen_height);
  } else {
    SDL_SetWindowFullscreen(window->native, 0);
    SDL_MinimizeWindow(window->native);
  }
  set_suspended(window, 0);
}

void size_changed(OrbaWindow* window) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window->native, &w, &h);
  if (window->want_gl) {
    // GL draws in pixels, and on a high-density display these can outnumber the window's own
    // units, so the drawable size replaces the one just read.
    SDL_GL_GetDrawableSize(window->native, &w, &h);
    // orba_frame_begin copies both numbers under this lock; taking it here keeps a frame from
    // getting the new width with the old height.
    orba_lock_take(window->window_lock);
    window->client_width = w;
    window->client_height = h;
    orba_lock_release(window->window_lock);
  } else {
    window->client_width = w;
    window->client_height = h;
  }
  orba_log("WM_SIZE message %dx%d\n", w, h);
}

// ---- Input translation -------------------------------------------------

const int64_t NO_TIME = -1;

// The event's own time: the X server's stamp of the message SDL is
// translating, else the time it was pumped.
int64_t take_pending(int64_t* pending, int* pending_type, int want_type, int64_t now) {
  int64_t stamp = now;
  // A stamp is used only by an event of its own kind, and the slot is emptied either way so that
  // no later event inherits it. With a KeyPress stamp of 5000 pending, a release handled at 5007
  // gets 5007 and the 5000 is dropped.
  if (*pending != NO_TIME && *pending_type == want_type) stamp = *pending;
  *pending = NO_TIME;
  return stamp;
}

void queue_at(OrbaWindow* window, int code, int pressed, int64_t ms, bool repeat) {
  // Splits milliseconds into seconds and microseconds: 12345 becomes 12 s and 345000 us.
  int32_t sec = (int32_t)(ms / 1000), usec = (int32_t)(ms % 1000) * 1000;
  orba_lock_take(window->queue_lock);
  if (repeat)
    orba_event_push_repeat(&window->queue, code, sec, usec);
  else
    orba_event_push(&window->queue, code, pressed, sec, usec);
  orba_lock_release(window->queue_lock);
}

// Keys that a Windows character message would give but SDL's text input
// leaves out.
int control_character(const SDL_Keysym& key) {
  // These keys are queued as characters by handle_key, and handle_text leaves out codes below 32
  // and 127, so neither path repeats the other. Zero means the key has no such character.
  switch (key.scancode) {
    // Ctrl+Backspace is the delete character (127) that text fields take.
    case SDL_SCANCODE_BACKSPACE: return (key.mod & KMOD_CTRL) ? 127 : 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    default: break;
  }
  // Ctrl with a letter gives codes 1 to 26: Ctrl+A is 1 and Ctrl+C is 'c' - 'a' + 1 = 3.
  if ((key.mod & KMOD_CTRL) && key.sym >= SDLK_a && key.sym <= SDLK_z)
    return key.sym - SDLK_a + 1;
  return 0;
}

// Alt-held keys, F10 and the Alt keys are system keys, which give no events.
// AltGr (Right Alt where the layout makes it the third-level shift) is none:
// Windows reports it as Ctrl+Alt, so it and the keys it holds give their
// events and characters (AltGr+Q is "@" on a German layout).
bool system_key(const SDL_Keysym& key, bool altgr) {
  if (key.scancode == SDL_SCANCODE_RALT) return !altgr;
  if (key.scancode == SDL_SCANCODE_F10 || key.scancode == SDL_SCANCODE_LALT) return true;
  // While AltGr is held only Left Alt counts as Alt, so the keys AltGr modifies still give events.
  // Holding Ctrl also lifts the rule: Alt+X is a system key, Ctrl+Alt+X is not.
  int alt = key.mod & (altgr ? KMOD_LALT : KMOD_ALT);
  return alt && !(key.mod & KMOD_CTRL);
}

// Returns the key's time stamp.
int64_t handle_key(OrbaWindow* window, const SDL_KeyboardEvent& event, int64_t now) {
  bool down = event.type == SDL_KEYDOWN;
  int type = down ? KeyPress : KeyRelease;
  // The AltGr mark counts only if the X message it came from was of the same kind, press or
  // release, as this event.
  bool level3 = window->pending_key_level3 && window->pending_key_type == type;
  window->pending_key_level3 = false;
  int64_t stamp = take_pending(&window->pending_key_ms, &window->pending_key_type, type, now);
  // Must be settled before system_key is asked, so that the AltGr press itself is delivered. On
  // its release the flag is already false and the key looks like a system key, but key_delivered
  // still lets the release out.
  if (event.keysym.scancode == SDL_SCANCODE_RALT) window->altgr_held = down && level3;
  int scan = orba_scan_code_from_sdl(event.keysym.scancode);
  // A key without a scan code queues nothing, yet its stamp goes back so that dispatch can still
  // route the event to the devices.
  if (scan <= 0) return stamp;
  bool system = system_key(event.keysym, window->altgr_held);
  if (down) {
    // Remembered because the text made by this press arrives as a later event, and handle_text has
    // to drop it if the key was a system key.
    window->last_key_system = system;
    if (window->last_key_system) return stamp;
    window->key_delivered[scan] = 1;
    bool repeat = event.repeat != 0;
    queue_at(window, ORBA_EVENT_KEY + scan, 1, stamp, repeat);
    // The text event that follows takes this time and repeat flag, so a character carries the same
    // stamp as its key press.
    window->last_key_ms = stamp;
    window->last_key_repeat = repeat;
    int c = control_character(event.keysym);
    // The character follows its key event in the queue with the same stamp: Ctrl+C queues the key
    // for C and then character 3.
    if (c) queue_at(window, c, 1, stamp, repeat);
    return stamp;
  }
  // A release whose press was delivered always goes out, Alt or not.
  if (!window->key_delivered[scan] && system) return stamp;
  // Cleared so that if the next press of this key is a system key, and so not delivered, its
  // release is held back too.
  window->key_delivered[scan] = 0;
  queue_at(window, ORBA_EVENT_KEY + scan, 0, stamp, false);
  return stamp;
}

// UTF-8 text to characters 1..255; others have no code.
void handle_text(OrbaWindow* window, const char* text, int64_t now) {
  // A system key's text: Windows gives it no character message either.
  if (window->last_key_system) return;
  // Text that follows no key press, such as a paste from an input method, is stamped with the time
  // it was handled.
  int64_t stamp = window->last_key_ms != NO_TIME ? window->last_key_ms : now;
  const unsigned char* p = (const unsigned char*)text;
  while (*p) {
    // The lead byte gives the count of bytes to follow and the top bits of the character. For C3
    // A9, C3 leaves 3 with one byte to come, and (3 << 6) | 0x29 = 233 is queued.
    uint32_t c = *p++;
    int extra = 0;
    if (c >= 0xF0) {
      c &= 0x07;
      extra = 3;
    } else if (c >= 0xE0) {
      c &= 0x0F;
      extra = 2;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      extra = 1;
    } else if (c >= 0x80) {
      continue;  // a stray continuation byte
    }
    // Stops at the first byte that is not a continuation, the ending zero included, so a sequence
    // cut short does not run past the text. Its extra count is then still above zero and no
    // character is queued.
    for (; extra > 0 && (*p & 0xC0) == 0x80; extra--) c = (c << 6) | (*p++ & 0x3F);
    if (extra == 0 && c >= 32 && c <= 255 && c != 127)
      queue_at(window, (int)c, 1, stamp, window->last_key_repeat);
  }
  // The stamp serves one text event; later text without a new key press falls back on the current
  // time.
  window->last_key_ms = NO_TIME;
}

// Returns the button's time stamp.
int64_t handle_button(OrbaWindow* window, const SDL_MouseButtonEvent& event, int64_t now) {
  bool down = event.type == SDL_MOUSEBUTTONDOWN;
  int64_t stamp = take_pending(&window->pending_button_ms, &window->pending_button_type,
                               down ? ButtonPress : ButtonRelease, now);
  // Other buttons keep code 0 and queue nothing here, but their stamp is still returned for the
  // devices.
  int code = 0;
  if (event.button == SDL_BUTTON_LEFT) code = ORBA_EVENT_MOUSE_LEFT;
  if (event.button == SDL_BUTTON_MIDDLE) code = ORBA_EVENT_MOUSE_MIDDLE;
  if (event.button == SDL_BUTTON_RIGHT) code = ORBA_EVENT_MOUSE_RIGHT;
  if (code) queue_at(window, code, down ? 1 : 0, stamp, false);
  return stamp;
}

void unexpected_destroy() {
  orba_log("Unexpected destroy message!\n");
  // Leaves at once, without exit handlers or static destructors, which could otherwise go on using
  // the window that is gone.
  _exit(1);
}

// SDL may touch the window before the destroy notice reaches us; the X
// server's refusal is then the first sign.
int x_error(Display* display, XErrorEvent* error) {
  unsigned long watched = g_watched_x_window;
  if (watched && error->error_code == BadWindow && error->resourceid == watched)
    unexpected_destroy();
  // Errors about other resources, or of another kind, keep the handling they had before ours was
  // installed.
  return g_previous_x_error_handler ? g_previous_x_error_handler(display, error) : 0;
}

void watch_x_window(unsigned long x_window) {
  // The handler is installed once. A second time XSetErrorHandler would return x_error itself as
  // the previous handler, and it would then call itself without end.
  if (!g_x_error_handler_set) {
    g_previous_x_error_handler = XSetErrorHandler(x_error);
    g_x_error_handler_set = true;
  }
  g_watched_x_window = x_window;
}

// The X server's stamps of the messages SDL is about to translate.
void handle_system_message(OrbaWindow* window, const SDL_SysWMmsg* message, int64_t now) {
  // Other video drivers give no stamps, so their events are timed when they are dispatched.
  if (!message || message->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = message->msg.x11.event;
  switch (x.type) {
    case KeyPress:
    case KeyRelease: {
      // A negative result means the server's time could not be used; it is stored as NO_TIME and
      // take_pending falls back on the handling time.
      int64_t ms = orba_server_time_ms((uint32_t)x.xkey.time, now);
      window->pending_key_ms = ms >= 0 ? ms : NO_TIME;
      window->pending_key_type = x.type;
      // SDL calls every Right Alt key Right Alt; the layout tells AltGr.
      XKeyEvent key = x.xkey;
      // Index 0 is the key's unshifted symbol, so modifiers held at the time do not change the
      // answer. The copy above is needed because XLookupKeysym takes a pointer to a non-const
      // event.
      KeySym sym = XLookupKeysym(&key, 0);
      window->pending_key_level3 = sym == XK_ISO_Level3_Shift || sym == XK_Mode_switch;
      break;
    }
    case ButtonPress:
    case ButtonRelease: {
      int64_t ms = orba_server_time_ms((uint32_t)x.xbutton.time, now);
      window->pending_button_ms = ms >= 0 ? ms : NO_TIME;
      window->pending_button_type = x.type;
      break;
    }
    case DestroyNotify:
      // Our own teardown does not end up here, because dispatch drops every event for the window
      // once close_flag is set.
      if (window->x11_window && x.xdestroywindow.window == window->x11_window)
        unexpected_destroy();
      break;
    default:
      break;
  }
}

void handle_window_event(OrbaWindow* window, const SDL_WindowEvent& event) {
  if (event.windowID != window->native_id) return;
  switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      size_changed(window);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      // The close button only queues an event for the game; the window stays open until
      // orba_window_close.
      orba_queue_event_now(window, ORBA_EVENT_CLOSE, 1);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      focus_changed(window, true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      focus_changed(window, false);
      break;
    default:
      visibility_event(window, event.event);
      break;
  }
}

void handle_private(OrbaWindow* window, const SDL_UserEvent& event) {
  if (event.windowID != window->native_id) return;
  intptr_t a = (intptr_t)event.data1, b = (intptr_t)event.data2;
  switch (event.code) {
    case MSG_CLOSE:
      window->close_flag = 1;
      break;
    case MSG_FULLSCREEN:
      // The suspension is made here because enter_fullscreen leaves it to its caller; go_windowed
      // below brings its own.
      set_suspended(window, 1);
      enter_fullscreen(window, (int)a, (int)b);
      set_suspended(window, 0);
      break;
    case MSG_WINDOWED:
      go_windowed(window, (int)a, (int)b);
      break;
    case MSG_CALL: {
      PumpCall* call = (PumpCall*)event.data1;
      call->run(window, call->arg);
      // Taken after run has returned, so the function works without the lock. Setting done under
      // it means the waiter cannot miss the wake-up between its test and its wait.
      std::lock_guard<std::mutex> hold(window->state_mutex);
      call->done = true;
      window->state_changed.notify_all();
      break;
    }
    default:
      break;
  }
}

void dispatch(OrbaWindow* window, const SDL_Event& event) {
  // Once closing has begun, what is still in the SDL queue is thrown away instead of being acted
  // on.
  if (window->close_flag) return;
  int64_t now = orba_time_ms();
  int64_t stamp = now;
  if (g_private_event && event.type == g_private_event) {
    handle_private(window, event.user);
    return;
  }
  switch (event.type) {
    case SDL_SYSWMEVENT:
      handle_system_message(window, event.syswm.msg, now);
      // Private, system and window events end in their handlers and are not passed on to the input
      // devices.
      return;
    case SDL_WINDOWEVENT:
      handle_window_event(window, event.window);
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      stamp = handle_key(window, event.key, now);
      break;
    case SDL_TEXTINPUT:
      handle_text(window, event.text.text, now);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      stamp = handle_button(window, event.button, now);
      break;
    case SDL_MOUSEMOTION:
      window->pointer_x = event.motion.x;
      window->pointer_y = event.motion.y;
      break;
    case SDL_QUIT:
      return;  // the close request already came as a window event
    default:
      break;
  }
  // Keys, buttons, text, motion and any event type without a case above go on to the devices. Keys
  // and buttons carry the X server's stamp where one was found.
  orba_devices_route_sdl_event(window, &event, stamp);
}

void pump_here(OrbaWindow* window) {
  // SDL_PeepEvents does not pump by itself, so one call handles what this single pump gathered,
  // and what the handlers push meanwhile, and then returns.
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    dispatch(window, event);
}

// Runs a function on the thread that pumps the window and waits for it.
void run_on_pump_thread(OrbaWindow* window, void (*run)(OrbaWindow*, int), int arg) {
  if (!window) return;
  if (!window->threaded) {
    run(window, arg);
    // Handles the events the function has just caused, so that an unthreaded caller finds their
    // effects when this returns.
    pump_here(window);
    return;
  }
  // Lives on this stack while the window thread uses it, so this function must not return before
  // done is set.
  PumpCall call = {run, arg, false};
  post_private(window, MSG_CALL, (intptr_t)&call, 0);
  std::unique_lock<std::mutex> hold(window->state_mutex);
  window->state_changed.wait(hold, [&] { return call.done; });
}

// ---- Building and tearing down -----------------------------------------

void set_gl_attributes(const GlAttributes& gl) {
  // 32 bits means 24 bits of colour here, as alpha has its own count.
  int colour = gl.colour == 32 ? 24 : gl.colour;
  // Green takes what the division leaves over, for depths without a fixed split below: 10 gives 3,
  // 4 and 3.
  int r = colour / 3, g = colour - 2 * (colour / 3), b = colour / 3;
  if (colour == 24) r = g = b = 8;
  if (colour == 16) r = 5, g = 6, b = 5;
  if (colour == 15) r = g = b = 5;
  if (colour == 8) r = 3, g = 3, b = 2;
  // SDL keeps these attributes from one window to the next, so a new set starts from the defaults.
  // All of them must be set before SDL_CreateWindow, which picks the pixel format.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, r);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, g);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, b);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, gl.alpha);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, gl.depth);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, gl.stencil);
  // The accumulation depth is the total over red, green, blue and alpha.
  int accum = gl.accum / 4;
  // A total of 64 asks for 16 bits in each channel; a remainder is dropped, so 30 asks for 7.
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

// Sits on the stack of start_window_thread, so the window thread may use it only until it reports
// a state other than STARTING.
struct BuildRequest {
  OrbaWindow* window;
  const GlAttributes* gl;
};

// Must run on the thread that will pump the window. On failure nothing has been built and native
// stays null.
bool build_native(OrbaWindow* window, const GlAttributes* gl) {
  int width = window->client_width, height = window->client_height;
  if (width == 0 || height == 0) {
    if (!desktop_size(&width, &height)) {
      width = 640;
      height = 480;
    }
  }
  // Created hidden and shown further down, once it is settled whether it goes full screen or stays
  // a window.
  uint32_t flags = SDL_WINDOW_HIDDEN;
  if (window->resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (gl) {
    flags |= SDL_WINDOW_OPENGL;
    set_gl_attributes(*gl);
  }
  orba_log("Creating window\n");
  window->native = SDL_CreateWindow(window->title, SDL_WINDOWPOS_UNDEFINED,
                                    SDL_WINDOWPOS_UNDEFINED, width, height, flags);
  if (!window->native) {
    // SDL chooses the GL pixel format as it creates the window.
    if (gl) {
      orba_log("Choosing pixel format\n");
      orba_log("No suitable pixel formats found\n");
    } else {
      orba_error("Can't create window!\n");
    }
    orba_log("%s\n", SDL_GetError());
    return false;
  }
  window->native_id = SDL_GetWindowID(window->native);
  SDL_SysWMinfo info;
  // SDL checks the version filled in here and refuses the query without it.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window->native, &info) && info.subsystem == SDL_SYSWM_X11) {
    window->x11_window = info.info.x11.window;
    watch_x_window(window->x11_window);
  }
  SDL_SetWindowData(window->native, "orba", window);
  set_crosshair_cursor();
  if (window->fullscreen) {
    // Lowered for the switch as in enter_fullscreen. The size is passed as requested, not as
    // filled in above, so 0x0 reaches the chooser and selects the desktop's mode.
    window->fullscreen = false;
    enter_fullscreen_mode(window, window->client_width, window->client_height);
    window->fullscreen = true;
  } else {
    SDL_ShowWindow(window->native);
  }
  SDL_DisableScreenSaver();
  SDL_StartTextInput();
  SDL_RaiseWindow(window->native);
  int mx = 0, my = 0;
  SDL_GetMouseState(&mx, &my);
  // Gives the pointer a starting position, since dispatch changes it only when the mouse moves.
  window->pointer_x = mx;
  window->pointer_y = my;
  read_visibility(window);
  return true;
}

// Destroys what the thread that owns the window built, devices included.
void teardown_native(OrbaWindow* window) {
  free(window->axis_names);
  // Set to null because free_record frees the same pointer again later.
  window->axis_names = nullptr;
  if (window->devices) {
    orba_log("Closing input devices\n");
    orba_devices_close(window);
  }
  if (window->fb) {
    SDL_FreeSurface(window->fb->surface);
    delete window->fb;
    window->fb = nullptr;
  }
  // A failed build gets this far with nothing else to undo.
  if (!window->native) return;
  // Must be cleared before the window is destroyed, or an X error about it during our own shutdown
  // would be taken for somebody else's destroy and end the program.
  if (window->x11_window) g_watched_x_window = 0;
  orba_log("Destroying window\n");
  SDL_DestroyWindow(window->native);  // also gives the desktop mode back
  window->native = nullptr;
  orba_log("Window shutdown complete\n");
}

// Changes state and result together under the mutex that start_window_thread waits with, so it
// sees both or neither.
void set_thread_state(OrbaWindow* window, OrbaThreadState state, bool ok) {
  std::lock_guard<std::mutex> hold(window->state_mutex);
  window->thread_state = state;
  window->build_ok = ok;
  window->state_changed.notify_all();
}

void* window_thread_main(void* arg) {
  BuildRequest* request = (BuildRequest*)arg;
  OrbaWindow* window = request->window;
  bool ok = build_native(window, request->gl);
  // After this call the creator may return, and the request with its GL attributes is gone; only
  // the window pointer copied above is still good.
  set_thread_state(window, ok ? OrbaThreadState::READY : OrbaThreadState::DONE, ok);
  if (!ok) return nullptr;
  while (!window->close_flag) {
    SDL_Event event;
    // The 10 ms limit bounds how long an idle loop takes to notice close_flag, even if no closing
    // message wakes it.
    if (SDL_WaitEventTimeout(&event, 10)) {
      dispatch(window, event);
      while (!window->close_flag && SDL_PollEvent(&event)) dispatch(window, event);
    }
  }
  teardown_native(window);
  set_thread_state(window, OrbaThreadState::DONE, true);
  return nullptr;
}

// A window thread needs a video driver whose windows may be pumped off the
// thread that started video.
bool driver_allows_thread() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (strcmp(driver, "x11") == 0 || strcmp(driver, "offscreen") == 0);
}

// Frees the record alone. The SDL window, devices and frame buffer must already have gone through
// teardown_native, or never have been built, and a GL context must have been deleted by its owner.
void free_record(OrbaWindow* window) {
  orba_lock_destroy(window->window_lock);
  orba_lock_destroy(window->queue_lock);
  free(window->axis_names);
  free(window->title);
  delete window->gl;
  delete window;
}

bool start_window_thread(OrbaWindow* window, const GlAttributes* gl) {
  orba_log("Starting message processing thread\n");
  BuildRequest request = {window, gl};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Xlib, the input method and the sanitizers need far more than a bare
  // message loop would.
  pthread_attr_setstacksize(&attr, 1 << 20);
  // Set before the thread exists; done afterwards, it could overwrite a READY already reported,
  // and the wait below would not end.
  window->thread_state = OrbaThreadState::STARTING;
  int failed = pthread_create(&window->window_thread, &attr, window_thread_main, &request);
  pthread_attr_destroy(&attr);
  if (failed) {
    orba_error("Can't create thread!\n");
    return false;
  }
  window->window_thread_started = true;
  std::unique_lock<std::mutex> hold(window->state_mutex);
  window->state_changed.wait(hold,
                             [&] { return window->thread_state != OrbaThreadState::STARTING; });
  // DONE at this point means the build failed. The thread is joined here so that the caller can
  // free the record it was using.
  if (window->thread_state == OrbaThreadState::DONE) {
    hold.unlock();
    pthread_join(window->window_thread, nullptr);
    window->window_thread_started = false;
    return false;
  }
  return true;
}

void define_window_aliases() {
  orba_alias("cursor-left", "Mouse Left");
  orba_alias("cursor-middle", "Mouse Middle");
  orba_alias("cursor-right", "Mouse Right");
}

OrbaWindow* create_window(const char* title, int width, int height, int flags,
                          const GlAttributes* gl) {
  if (!g_options_read) {
    g_threaded_option = orba_option_bool("threaded", 0);
    orba_log("Options:\n");
    orba_log("%10s [%s]\n", "threaded:", g_threaded_option ? "on" : "off");
    g_options_read = true;
  }
  if (!video_init()) return nullptr;
  // Builds the list on the creating thread before there is a window, so that a full-screen switch
  // on the window thread finds it ready.
  orba_display_modes();
  OrbaWindow* window = new (std::nothrow) OrbaWindow{};
  if (!window) return nullptr;
  window->title = strdup(title ? title : "");
  window->client_width = width;
  window->client_height = height;
  // The low byte of the flags is the colour depth; the bits above it are options.
  window->colour_bits = flags & 0xFF;
  window->resizable = !(flags & ORBA_FIXED_SIZE);
  window->fullscreen = (flags & ORBA_FULLSCREEN) != 0;
  window->creating_thread = pthread_self();
  window->window_lock = orba_lock_create();
  window->queue_lock = orba_lock_create();
  // The record starts zeroed, and zero would pass for a real stamp, so the empty value has to be
  // set by hand.
  window->pending_key_ms = window->pending_button_ms = window->last_key_ms = NO_TIME;
  window->want_gl = gl != nullptr;
  window->threaded = g_threaded_option != 0;
  if (window->threaded && !driver_allows_thread()) {
    orba_log("No message processing thread on the \"%s\" video driver\n",
             SDL_GetCurrentVideoDriver());
    window->threaded = false;
  }
  bool ok = window->threaded ? start_window_thread(window, gl) : build_native(window, gl);
  if (!ok) {
    // A threaded build that failed has been joined already and left nothing to tear down.
    if (!window->threaded) teardown_native(window);
    free_record(window);
    return nullptr;
  }
  orba_dinput_roll_call(window);
  orba_cursor_device_add(window);
  define_window_aliases();
  return window;
}

// The number of the chosen pixel format: the window's X visual.
int pixel_format_number(OrbaWindow* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // Zero stands for no number, on drivers other than X11 or when the server does not answer.
  if (!SDL_GetWindowWMInfo(window->native, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return 0;
  return (int)XVisualIDFromVisual(attributes.visual);
}

void show_for_test(OrbaWindow* window, int shown) {
  if (shown)
    SDL_ShowWindow(window->native);
  else
    SDL_HideWindow(window->native);
  read_visibility(window);
}

// A driver without window management (offscreen) ignores minimising, so
// the hook also records the report a window manager would send.
void minimize_for_test(OrbaWindow* window, int minimized) {
  if (minimized)
    SDL_MinimizeWindow(window->native);
  else
    SDL_RestoreWindow(window->native);
  visibility_event(window, minimized ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED);
}

// Pushes the pair of events a real click on the last window gives. dispatch queues one
// ORBA_EVENT_CLOSE for the first and ignores the second, so a click counts once.
void close_button_for_test(OrbaWindow* window, int) {
  SDL_Event event;
  SDL_zero(event);
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  event.window.windowID = window->native_id;
  SDL_PushEvent(&event);
  event.type = SDL_QUIT;  // as SDL sends when its last window is closed
  SDL_PushEvent(&event);
}

// Calls the handler directly instead of pushing an event, so the focus change has been carried out
// when the hook returns.
void focus_for_test(OrbaWindow* window, int gained) {
  SDL_WindowEvent event;
  SDL_zero(event);
  event.type = SDL_WINDOWEVENT;
  event.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  event.windowID = window->native_id;
  handle_window_event(window, event);
}

}  // namespace

// ---- Display modes -----------------------------------------------------

int orba_display_mode_choose(const OrbaDisplayMode* modes, int width, int height,
                             int desktop_width, int desktop_height, int* out_width,
                             int* out_height) {
  // The desktop's size is the answer unless a listed mode covers the request, so a request larger
  // than every mode also ends up here.
  int w = desktop_width, h = desktop_height;
  if (width != 0 && height != 0 && modes) {
    int best = -1;
    for (const OrbaDisplayMode* m = modes; m->width || m->height || m->bits; m++) {
      // A mode must cover the request in both directions, and the least width plus height wins,
      // the first one on a tie. For 1000x700, 800x600 is skipped and 1024x768 (1792) beats
      // 1280x720 (2000). Depth plays no part.
      if (m->width < width || m->height < height) continue;
      if (best < 0 || m->width + m->height < best) {
        best = m->width + m->height;
        w = m->width;
        h = m->height;
      }
    }
  }
  *out_width = w;
  *out_height = h;
  bool desktop_known = desktop_width > 0 && desktop_height > 0;
  // Tells whether the display has to change mode: choosing 1920x1080 on a 1920x1080 desktop gives
  // 0, choosing 1024x768 there gives 1.
  return !desktop_known || w != desktop_width || h != desktop_height;
}

OrbaDisplayMode* orba_display_modes_build(const OrbaModeInfo* desktop,
                                          const OrbaModeInfo* modes, int count) {
  // Two entries beyond count: one for the desktop's mode and one for the all-zero end mark. The
  // caller owns the list.
  OrbaDisplayMode* list = (OrbaDisplayMode*)calloc((size_t)count + 2, sizeof *list);
  if (!list) return nullptr;
  int n = 0;
  if (desktop) {
    const OrbaModeInfo& d = *desktop;
    if (listed_depth(d.bits)) {
      orba_log("Registry mode is %dx%dx%d@%dhz\n", d.width, d.height, d.bits, d.hz);
      list[n++] = {d.width, d.height, d.bits};
    } else {
      orba_log("Registry mode is %dx%dx%d@%dhz (ignored)\n", d.width, d.height, d.bits, d.hz);
    }
  }
  for (int i = 0; i < count; i++) {
    const OrbaModeInfo& m = modes[i];
    if (m.width <= 0 || m.height <= 0) continue;  // no real mode
    if (!listed_depth(m.bits)) {
      orba_log("Found mode %dx%dx%d@%dhz (ignored)\n", m.width, m.height, m.bits, m.hz);
      continue;
    }
    // Refresh rate is not compared, so 1920x1080x32 at 60 and at 75 Hz makes one entry. The
    // desktop's mode, listed first, is not repeated either.
    bool listed = false;
    for (int j = 0; j < n && !listed; j++)
      listed = list[j].width == m.width && list[j].height == m.height && list[j].bits == m.bits;
    if (listed) continue;
    orba_log("Found mode %dx%dx%d@%dhz\n", m.width, m.height, m.bits, m.hz);
    list[n++] = {m.width, m.height, m.bits};
  }
  list[n] = {0, 0, 0};
  return list;
}

const OrbaDisplayMode* orba_display_modes() {
  // A failed attempt leaves this null, so the next call tries again.
  if (g_modes) return g_modes;
  if (!video_init()) return nullptr;
  int count = SDL_GetNumDisplayModes(0);
  // SDL reports failure as a negative count. It is treated as no modes, and the list can still
  // hold the desktop's.
  if (count < 0) count = 0;
  // One entry more than needed, because calloc of nothing may return null and would look like a
  // lack of memory.
  OrbaModeInfo* infos = (OrbaModeInfo*)calloc((size_t)count + 1, sizeof *infos);
  if (infos) {
    int n = 0;
    for (int i = 0; i < count; i++) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
      infos[n++] = {m.w, m.h, (int)SDL_BITSPERPIXEL(m.format), m.refresh_rate};
    }
    SDL_DisplayMode d;
    OrbaModeInfo desktop;
    bool known = SDL_GetDesktopDisplayMode(0, &d) == 0 && d.w > 0 && d.h > 0;
    if (known) desktop = {d.w, d.h, (int)SDL_BITSPERPIXEL(d.format), d.refresh_rate};
    g_modes = orba_display_modes_build(known ? &desktop : nullptr, infos, n);
    free(infos);
  }
  return g_modes;
}

// ---- Windows -----------------------------------------------------------

OrbaWindow* orba_window_create(const char* title, int width, int height, int flags) {
  return create_window(title, width, height, flags, nullptr);
}

void orba_window_close(OrbaWindow* window) {
  if (!window) return;
  // A caller that dies between frame begin and frame end still holds the
  // window lock; let go of it so nothing waits on it below.
  if (window->frame_held && pthread_equal(pthread_self(), window->creating_thread)) {
    window->frame_held = false;
    orba_lock_release(window->window_lock);
  }
  if (window->window_thread_started) {
    orba_log("Setting close flag\n");
    // Set before the message goes out: the message only wakes the loop early, while the flag is
    // what ends it.
    window->close_flag = 1;
    post_private(window, MSG_CLOSE, 0, 0);
    // The window thread uses the record up to its last state report, so it must have ended before
    // free_record below.
    pthread_join(window->window_thread, nullptr);
    orba_log("Message processing thread done\n");
  } else {
    window->close_flag = 1;
    teardown_native(window);
  }
  free_record(window);
}

OrbaWindow* orba_gl_window_open(const char* title, int width, int height, int flags,
                                int alpha_bits, int depth_bits, int stencil_bits,
                                int accum_bits) {
  GlAttributes gl = {flags & 0xFF, alpha_bits, depth_bits, stencil_bits, accum_bits};
  OrbaWindow* window = create_window(title, width, height, flags, &gl);
  if (!window) return nullptr;
  orba_log("Choosing pixel format\n");
  int format = pixel_format_number(window);
  orba_log("Setting pixel format %d\n", format);
  orba_log("Creating OpenGL context\n");
  // Made on the calling thread even when a window thread built the window, so the context is
  // current where the frames are drawn.
  SDL_GLContext context = SDL_GL_CreateContext(window->native);
  if (!context) {
    orba_log("Couldn't create OpenGL context\n");
    orba_log("%s\n", SDL_GetError());
    orba_window_close(window);
    return nullptr;
  }
  SDL_GL_MakeCurrent(window->native, context);
  window->gl = new (std::nothrow) OrbaGlRecord{context, format};
  if (!window->gl) {
    // The window has no GL record yet, so closing it would not find this context; it has to be
    // deleted here.
    SDL_GL_DeleteContext(context);
    orba_window_close(window);
    return nullptr;
  }
  return window;
}

void orba_gl_window_close(OrbaWindow* window) {
  if (!window) return;
  if (window->gl) {
    orba_log("Deleting OpenGL context\n");
    // Detaches the context from this thread before it is deleted.
    SDL_GL_MakeCurrent(window->native, nullptr);
    SDL_GL_DeleteContext(window->gl->context);
    window->gl->context = nullptr;
  }
  orba_window_close(window);
}

void orba_pump_messages(OrbaWindow* window) {
  if (!window) return;
  // The window thread does the pumping, so the caller just gives up its time slice.
  if (window->threaded) {
    sched_yield();
    return;
  }
  pump_here(window);
}

OrbaFrame* orba_frame_begin(OrbaWindow* window) {
  if (!window) return nullptr;
  bool gl = window->gl && window->gl->context;
  if (!gl && !window->fb) return nullptr;
  // A hidden or minimised window refuses frames before the lock is taken, so null here leaves
  // nothing to release.
  if (!window->visible) return nullptr;
  orba_lock_take(window->window_lock);
  // Tested under the lock that set_suspended writes it with. Once this passes, a mode switch has
  // to wait until orba_frame_end lets the lock go.
  if (window->suspended) {
    orba_lock_release(window->window_lock);
    return nullptr;
  }
  // The frame belongs to the window and is overwritten by the next begin, so the returned pointer
  // is good for one frame.
  OrbaFrame& frame = window->frame;
  frame = {nullptr, window->client_width, window->client_height, 0, 0};
  if (gl) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window->native, &w, &h);
    // An empty drawable size is ignored and the client size stays.
    if (w > 0 && h > 0) frame.width = w, frame.height = h;
  } else {
    frame.pixels = window->fb->surface->pixels;
    frame.width = window->fb->surface->w;
    frame.height = window->fb->surface->h;
    frame.pitch = window->fb->surface->pitch;
  }
  window->frame_held = true;
  return &frame;
}

int orba_frame_end(OrbaWindow* window) {
  if (!window) return 0;
  int result = 0;
  if (window->gl && window->gl->context) {
    // Shown while the lock is still held, so no mode switch gets between drawing and showing.
    SDL_GL_SwapWindow(window->native);
    result = 1;
  } else if (window->fb) {
    // Fetched anew for every frame because SDL drops the old surface when the window's size
    // changes. The blit also converts from the buffer's format to the window's.
    SDL_Surface* target = SDL_GetWindowSurface(window->native);
    result = target && SDL_BlitSurface(window->fb->surface, nullptr, target, nullptr) == 0 &&
             SDL_UpdateWindowSurface(window->native) == 0;
  }
  // Releases the lock only if a begin took it, so an end after a refused begin leaves it alone.
  if (window->frame_held) {
    window->frame_held = false;
    orba_lock_release(window->window_lock);
  }
  return result;
}

// Only posts the request and returns 1 before anything has changed. The switch happens when the
// pumping thread dispatches it, without a window thread at the next orba_pump_messages.
int orba_window_set_mode(OrbaWindow* window, int width, int height, int flags) {
  if (!window) return 0;
  if (flags & ORBA_FULLSCREEN)
    post_private(window, MSG_FULLSCREEN, width, height);
  else
    post_private(window, MSG_WINDOWED, width, height);
  return 1;
}

void* orba_window_handle(OrbaWindow* window) { return window ? window->native : nullptr; }

// ---- Software frame buffer ---------------------------------------------

OrbaWindow* orba_fb_window_open(const char* title, int width, int height, int flags) {
  // The depth is checked before a window exists, so an unsupported one returns with nothing to
  // undo.
  int bits = flags & 0xFF;
  uint32_t format = 0;
  switch (bits) {
    case 8: format = SDL_PIXELFORMAT_INDEX8; break;
    case 15: format = SDL_PIXELFORMAT_RGB555; break;
    case 16: format = SDL_PIXELFORMAT_RGB565; break;
    case 24: format = SDL_PIXELFORMAT_BGR24; break;
    case 32: format = SDL_PIXELFORMAT_XRGB8888; break;
    default:
      orba_log("Can't create DC\n");
      return nullptr;
  }
  // Fixed size is forced because the buffer is allocated once and is not reallocated for a new
  // window size.
  OrbaWindow* window = create_window(title, width, height, flags | ORBA_FIXED_SIZE, nullptr);
  if (!window) return nullptr;
  int w = 0, h = 0;
  // The buffer follows the size the window really got, which differs from the request when that
  // was 0x0 or went full screen.
  SDL_GetWindowSize(window->native, &w, &h);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, bits, format);
  OrbaFbRecord* fb = surface ? new (std::nothrow) OrbaFbRecord{surface, bits} : nullptr;
  if (!fb) {
    orba_log("Can't create DC\n");
    SDL_FreeSurface(surface);
    orba_window_close(window);
    return nullptr;
  }
  // From here on teardown_native owns the surface and the record.
  window->fb = fb;
  return window;
}

int orba_fb_set_palette(OrbaWindow* window, const uint8_t* rgb) {
  // Only the 8-bit buffer has a palette; at other depths the call returns 0 and changes nothing.
  if (!window || !window->fb || !window->fb->surface->format->palette) return 0;
  SDL_Color colours[256];
  // Reads 768 bytes, three for each entry: entry 2 comes from bytes 6, 7 and 8.
  for (int i = 0; i < 256; i++)
    colours[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255};
  return SDL_SetPaletteColors(window->fb->surface->format->palette, colours, 0, 256) == 0;
}

// ---- Test hooks --------------------------------------------------------

void orba_window_show_for_test(OrbaWindow* window, int shown) {
  run_on_pump_thread(window, show_for_test, shown);
}

void orba_window_minimize_for_test(OrbaWindow* window, int minimized) {
  run_on_pump_thread(window, minimize_for_test, minimized);
}

void orba_window_close_button_for_test(OrbaWindow* window) {
  run_on_pump_thread(window, close_button_for_test, 0);
}

void orba_window_focus_for_test(OrbaWindow* window, int gained) {
  run_on_pump_thread(window, focus_for_test, gained);
}

// Makes the next window read the option and build the mode list again, while video, the cursor and
// the private event stay. A list obtained earlier from orba_display_modes is freed here and must
// not be used afterwards.
void orba_window_reset_for_test() {
  g_options_read = false;
  g_threaded_option = 0;
  free(g_modes);
  g_modes = nullptr;
}
