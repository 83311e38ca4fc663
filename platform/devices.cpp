// The device list, code bases, the cursor device and the game controllers
// (SDL joysticks, and with [dinputsticksonly:no] the system mouse and
// keyboard), each with its own buffer of time-stamped input.
#include "platform/devices.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/input.h"
#include "platform/window_record.h"

namespace {

// Code bases are multiples of BASE_STEP, so their low 16 bits stay clear for a button index.
// BASE_LAST is the highest multiple that is still a positive int.
const int BASE_STEP = 0x10000;
const int BASE_LAST = 0x7FFF0000;
const int MAX_AXES = 100;
const int MAX_BUTTONS = 500;
const int EVENT_BUTTONS = 256;  // names and codes carry 8 bits of button

bool base_taken(OrbaInputDevice* list, int base) {
  for (OrbaInputDevice* d = list; d; d = d->next)
    if (d->code_base == base) return true;
  return false;
}

bool name_taken(OrbaInputDevice* list, const char* name) {
  for (OrbaInputDevice* d = list; d; d = d->next)
    if (strcmp(d->name, name) == 0) return true;
  return false;
}

// ---- The cursor device -------------------------------------------------

int cursor_enable_keys(OrbaInputDevice*) { return 1; }
int cursor_open(OrbaInputDevice*) { return 1; }
void cursor_release(OrbaInputDevice*) {}
// Reads the window's atomic pointer position directly, so the cursor needs no buffer and its poll
// does nothing. Index 0 is x; any other index gives y.
int cursor_read_axis(OrbaInputDevice* device, int index) {
  return index == 0 ? device->window->pointer_x.load() : device->window->pointer_y.load();
}
void cursor_poll(OrbaInputDevice*) {}
void cursor_destroy(OrbaInputDevice* device) { delete device; }

const OrbaInputDeviceOps CURSOR_OPS = {cursor_enable_keys, cursor_open, cursor_release,
                                       cursor_read_axis,   cursor_poll, cursor_destroy};

// ---- Game controllers --------------------------------------------------

enum class Kind { JOYSTICK, MOUSE, KEYBOARD };

// The pump fills the ring buffer through buffer_item, and controller_read later drains it into
// axis_values and button_states. The buffer fields are touched under the window's queue lock, as
// the pump may run on another thread.
struct Controller {
  OrbaInputDevice device;  // first, so the record is its device
  Kind kind;
  SDL_Joystick* joystick;
  SDL_JoystickID instance;
  int* axis_values;
  uint8_t* button_states;
  OrbaDeviceItem buffer[ORBA_DEVICE_BUFFER];
  // The oldest item sits at buffer_head; the next free slot is (buffer_head + buffer_count) %
  // ORBA_DEVICE_BUFFER.
  int buffer_head, buffer_count;
  bool overflowed;  // items were lost: read the whole state at the next poll
  // While false, buffer_item drops whatever the pump delivers for this device.
  bool acquired;
  bool relative;
  // How far the item stamps have been found to run ahead of our clock; orba_device_stamp raises it
  // and subtracts it.
  int64_t adjustment_ms;
  // Storage behind device.name, so the name lives exactly as long as the record.
  char name[128];
};

// Valid only for a device whose ops are CONTROLLER_OPS: the cursor is a bare OrbaInputDevice with
// no Controller around it. The cast relies on device being the first member.
Controller* controller_of(OrbaInputDevice* device) { return (Controller*)device; }

// The live state, for a device whose buffer overflowed or that was just
// acquired.
int live_axis(Controller* c, int index) {
  if (c->kind == Kind::JOYSTICK) return SDL_JoystickGetAxis(c->joystick, index);
  return 0;  // relative axes start from no motion
}

// A keyboard device button is the DirectInput key number: the set-1 code
// with the extended bit as 0x80, Pause and Num Lock swapped back.
int keyboard_button(int scan) {
  if (scan == 0x45) return 0xC5;
  if (scan == 0x145) return 0x45;
  return (scan & 0x7F) | ((scan & 0x100) ? 0x80 : 0);
}

// The index must be below the device's button count: for a mouse it goes unchecked into a table of
// five, the count add_controller sets.
int live_button(Controller* c, int index) {
  if (c->kind == Kind::JOYSTICK) return SDL_JoystickGetButton(c->joystick, index) ? 1 : 0;
  if (c->kind == Kind::MOUSE) {
    static const int SDL_BUTTONS[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE,
                                      SDL_BUTTON_X1, SDL_BUTTON_X2};
    return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(SDL_BUTTONS[index])) ? 1 : 0;
  }
  int numkeys = 0;
  const Uint8* keys = SDL_GetKeyboardState(&numkeys);
  // There is no table from button back to SDL key, so this searches for the first SDL key whose
  // translated code gives the index. A button that no key maps to reads as released.
  for (int sdl = 1; sdl < numkeys; sdl++) {
    int scan = orba_scan_code_from_sdl(sdl);
    if (scan && keyboard_button(scan) == index) return keys[sdl];
  }
  return 0;
}

// Makes the range symmetric: SDL reports axes from -32768 to 32767, and -32768 becomes -32767.
int clamp_axis(int value) { return value < -32767 ? -32767 : value > 32767 ? 32767 : value; }

// The caller holds the queue lock, since this pushes to the window's shared event queue. The stamp
// is split into seconds and microseconds: 12345 ms becomes 12 and 345000.
void queue_button(Controller* c, int index, int pressed, int64_t stamp_ms) {
  // Higher buttons still keep their state in button_states but produce no event. The OR below
  // loses nothing, because a code base has its low 16 bits clear.
  if (index >= EVENT_BUTTONS) return;
  OrbaWindow* window = c->device.window;
  orba_event_push(&window->queue, c->device.code_base | index, pressed,
                  (int32_t)(stamp_ms / 1000), (int32_t)(stamp_ms % 1000) * 1000);
}

void take_item(Controller* c, const OrbaDeviceItem& item, int64_t now) {
  if (!item.is_button) {
    // Relative motion adds up until controller_read_axis collects it, so several small moves
    // between two reads are all counted. An absolute axis just keeps its latest position.
    if (c->relative)
      c->axis_values[item.index] += item.value;
    else
      c->axis_values[item.index] = clamp_axis(item.value);
    return;
  }
  int state = item.value ? 1 : 0;
  // An event is queued only on a change, so a repeated press, or one already seen in a whole-state
  // comparison, is not reported twice.
  if (c->button_states[item.index] == state) return;
  c->button_states[item.index] = (uint8_t)state;
  queue_button(c, item.index, state, orba_device_stamp(item.stamp_ms, now, &c->adjustment_ms));
}

// Takes the buffered items, and after an overflow compares the whole state
// so that no press or release stays lost.
void controller_read(Controller* c) {
  OrbaWindow* window = c->device.window;
  int64_t now = orba_time_ms();
  orba_lock_take(window->queue_lock);
  while (c->buffer_count > 0) {
    OrbaDeviceItem item = c->buffer[c->buffer_head];
    c->buffer_head = (c->buffer_head + 1) % ORBA_DEVICE_BUFFER;
    c->buffer_count--;
    take_item(c, item, now);
  }
  // The buffered items are older than the lost ones, so they are applied first and the live state
  // then has the last word. Button changes found here have no stamp of their own and take the
  // present time.
  if (c->overflowed) {
    c->overflowed = false;
    // Relative axes are left alone: live_axis has no motion to offer for them, and overwriting
    // would discard what the drained items just added.
    if (!c->relative)
      for (int i = 0; i < c->device.axes; i++) c->axis_values[i] = clamp_axis(live_axis(c, i));
    for (int i = 0; i < c->device.buttons; i++) {
      int state = live_button(c, i);
      if (c->button_states[i] == state) continue;
      c->button_states[i] = (uint8_t)state;
      queue_button(c, i, state, now);
    }
  }
  orba_lock_release(window->queue_lock);
}

// Starts input from a snapshot of the live state. A button already held down is recorded as
// pressed without an event, so its first event will be the release. A second call returns early
// and so keeps the items still waiting in the buffer.
void controller_acquire(Controller* c) {
  if (c->acquired) return;
  OrbaWindow* window = c->device.window;
  orba_lock_take(window->queue_lock);
  c->buffer_head = c->buffer_count = 0;
  c->overflowed = false;
  for (int i = 0; i < c->device.axes; i++)
    c->axis_values[i] = c->relative ? 0 : clamp_axis(live_axis(c, i));
  for (int i = 0; i < c->device.buttons; i++) c->button_states[i] = (uint8_t)live_button(c, i);
  // Set under the same lock as the snapshot, so the pump cannot buffer an item between the two.
  c->acquired = true;
  orba_lock_release(window->queue_lock);
}

int controller_enable_keys(OrbaInputDevice* device) {
  controller_acquire(controller_of(device));
  return 1;
}

int controller_open(OrbaInputDevice* device) {
  controller_acquire(controller_of(device));
  return 1;
}

void controller_release(OrbaInputDevice* device) {
  Controller* c = controller_of(device);
  // Key events still need the device, so closing its axes alone must not stop the input.
  // orba_devices_close clears keys_enabled first to get past this test.
  if (device->keys_enabled) return;
  orba_lock_take(device->window->queue_lock);
  c->acquired = false;
  c->buffer_count = 0;
  orba_lock_release(device->window->queue_lock);
}

// Drains the buffer first so the value is current. For a relative axis the read consumes the
// motion: after moves of 3 and 4 the first read gives 7 and the next gives 0 unless the mouse
// moved again.
int controller_read_axis(OrbaInputDevice* device, int index) {
  Controller* c = controller_of(device);
  if (index < 0 || index >= device->axes) return 0;
  controller_read(c);
  int value = c->axis_values[index];
  if (c->relative) c->axis_values[index] = 0;
  return value;
}

void controller_poll(OrbaInputDevice* device) { controller_read(controller_of(device)); }

void controller_destroy(OrbaInputDevice* device) {
  Controller* c = controller_of(device);
  orba_log("Killing %s\n", device->name);
  if (c->adjustment_ms > 0) orba_log("Timestamp adjustment was %d\n", (int)c->adjustment_ms);
  free(c->axis_values);
  free(c->button_states);
  if (c->joystick) SDL_JoystickClose(c->joystick);
  delete c;
}

const OrbaInputDeviceOps CONTROLLER_OPS = {controller_enable_keys, controller_open,
                                           controller_release,     controller_read_axis,
                                           controller_poll,        controller_destroy};

// Called by the pump, on whichever thread pumps, under the queue lock.
void buffer_item(Controller* c, int is_button, int index, int value, int64_t stamp) {
  if (!c->acquired) return;
  // A joystick may have more axes or buttons than add_controller keeps, and the arrays are sized
  // for the kept ones. This check also rejects the -1 that the mouse button table holds for button
  // 0.
  if (index < 0 || index >= (is_button ? c->device.buttons : c->device.axes)) return;
  // A full buffer drops the new item, not the oldest, and leaves controller_read to compare the
  // whole state.
  if (c->buffer_count == ORBA_DEVICE_BUFFER) {
    c->overflowed = true;
    return;
  }
  int slot = (c->buffer_head + c->buffer_count) % ORBA_DEVICE_BUFFER;
  c->buffer[slot] = {is_button, index, value, stamp};
  c->buffer_count++;
}

// Mouse and keyboard match on kind alone, as the roll call adds at most one of each; joysticks
// also need their SDL instance id. Call it under the queue lock.
Controller* find_controller(OrbaWindow* window, Kind kind, SDL_JoystickID instance) {
  for (OrbaInputDevice* d = window->devices; d; d = d->next) {
    // The ops table serves as the type tag that makes the cast below valid.
    if (d->ops != &CONTROLLER_OPS) continue;
    Controller* c = controller_of(d);
    if (c->kind == kind && (kind != Kind::JOYSTICK || c->instance == instance)) return c;
  }
  return nullptr;
}

// Keeps the list ended by a null pointer, hence the two extra slots: one for the new name, one for
// the end. The pointer is stored, not copied, so the name must outlive the list; the caller passes
// an interned string. If memory runs out, the old list stays as it was.
void axis_name_add(OrbaWindow* window, const char* name) {
  int count = 0;
  while (window->axis_names && window->axis_names[count]) count++;
  const char** grown =
      (const char**)realloc(window->axis_names, (size_t)(count + 2) * sizeof *grown);
  if (!grown) return;
  grown[count] = name;
  grown[count + 1] = nullptr;
  window->axis_names = grown;
}

bool g_joysticks_started = false;

// Shared by the roll call and the tests' attach, whichever comes first. The flag is set only on
// success, so a failed start is tried again on the next call.
bool joysticks_start() {
  if (g_joysticks_started) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
  g_joysticks_started = true;
  return true;
}

struct Found {
  Kind kind;
  int index;  // SDL device index for joysticks
  const char* instance_name;
  const char* product_name;
};

// Returns false when the enumeration must end (out of memory).
bool add_controller(OrbaWindow* window, const Found& found) {
  orba_log("%s (%s)\n", found.instance_name, found.product_name);
  Controller* c = new (std::nothrow) Controller{};
  if (!c) {
    orba_log("Out of memory\n");
    return false;
  }
  c->kind = found.kind;
  // The name and code base are chosen against the devices already listed, so this device must not
  // be in the list yet.
  orba_device_name(window->devices, found.instance_name, c->name, sizeof c->name);
  OrbaInputDevice& d = c->device;
  d.name = c->name;
  d.code_base = orba_device_code_base(window->devices, c->name);
  d.ops = &CONTROLLER_OPS;
  int axes = 0, buttons = 0;
  if (found.kind == Kind::JOYSTICK) {
    c->joystick = SDL_JoystickOpen(found.index);
    if (!c->joystick) {
      orba_log("Can't create \"%s\"\n", found.instance_name);
      delete c;
      return true;
    }
    c->instance = SDL_JoystickInstanceID(c->joystick);
    axes = SDL_JoystickNumAxes(c->joystick);
    buttons = SDL_JoystickNumButtons(c->joystick);
    if (axes < 0 || buttons < 0) {
      orba_log("Can't get device caps\n");
      SDL_JoystickClose(c->joystick);
      delete c;
      return true;
    }
  } else if (found.kind == Kind::MOUSE) {
    axes = 3;  // x, y and the wheel
    buttons = 5;
  } else {
    buttons = 256;
  }
  if (axes == 0 && buttons == 0) {
    orba_log("Ignoring Dunsel device\n");
    if (c->joystick) SDL_JoystickClose(c->joystick);
    delete c;
    return true;
  }
  orba_log("%d axes, %d keys\n", axes, buttons);
  int listed_axes = axes, listed_buttons = buttons;
  // From here on only the kept counts matter: a stick with 120 axes is treated as one with 100,
  // and input from the rest is dropped in buffer_item.
  if (axes > MAX_AXES) {
    orba_log("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"%s %d\"\n",
             "Axis", MAX_AXES);
    axes = MAX_AXES;
  }
  if (buttons > MAX_BUTTONS) {
    orba_log(
        "Wow! This thing has a lot of buttons!\nThe first ignored button is called \"%s %d\"\n",
        "Button", MAX_BUTTONS);
    buttons = MAX_BUTTONS;
  }
  // Only the listed axes and buttons are kept.
  if (axes != listed_axes)
    orba_log("Axis count (%d) doesn't match actual number of axes (%d)\n", listed_axes, axes);
  if (buttons != listed_buttons)
    orba_log("Button count (%d) doesn't match actual number of buttons (%d)\n",
             listed_buttons, buttons);
  d.axes = axes;
  d.buttons = buttons;
  c->relative = found.kind == Kind::MOUSE;
  for (int i = 0; i < axes; i++) orba_log("axis %d is %s\n", i, c->relative ? "relative" : "absolute");
  // One element more than needed, so that a device without axes or buttons, such as the keyboard
  // with its 0 axes, still gets a real block. A null pointer then means only that memory ran out.
  c->axis_values = (int*)calloc((size_t)axes + 1, sizeof(int));
  c->button_states = (uint8_t*)calloc((size_t)buttons + 1, 1);
  if (!c->axis_values || !c->button_states) {
    orba_log("Out of memory\n");
    free(c->axis_values);
    free(c->button_states);
    if (c->joystick) SDL_JoystickClose(c->joystick);
    delete c;
    return false;
  }
  if (!c->relative) {
    for (int i = 0; i < axes; i++) {
      char text[256];
      snprintf(text, sizeof text, "%.200s axis %d", c->name, i);
      const char* name = orba_intern(text);
      orba_log("Adding axis \"%s\"\n", text);
      if (name) axis_name_add(window, name);
    }
  }
  // Must come last: once linked, the device can be found by the thread that routes events, so its
  // arrays and counts have to be complete.
  orba_device_add(window, &d);
  return true;
}

// These names rely on orba_device_name dropping the space, so that "Joystick 1" is listed as
// "Joystick1". They are defined whether or not such a device was found.
void define_roll_call_aliases() {
  orba_alias("mouse-x", "Mouse.axis[0]");
  orba_alias("mouse-y", "Mouse.axis[1]");
  orba_alias("mouse-left", "Mouse.key[0]");
  orba_alias("mouse-right", "Mouse.key[1]");
  orba_alias("mouse-middle", "Mouse.key[2]");
  orba_alias("joystick-a-x", "Joystick1.axis[0]");
  orba_alias("joystick-a-y", "Joystick1.axis[1]");
  orba_alias("joystick-a-1", "Joystick1.key[0]");
  orba_alias("joystick-a-2", "Joystick1.key[1]");
  orba_alias("joystick-b-x", "Joystick2.axis[0]");
  orba_alias("joystick-b-y", "Joystick2.axis[1]");
  orba_alias("joystick-b-1", "Joystick2.key[0]");
  orba_alias("joystick-b-2", "Joystick2.key[1]");
}

// The virtual joysticks the tests attached, in order.
int g_test_joysticks[8];
int g_test_joystick_count = 0;

// The tests' number leads to a device index, then to the instance id and the opened joystick. SDL
// finds only joysticks that are open, so this gives null until the roll call has opened the
// device.
SDL_Joystick* test_joystick(int joystick) {
  if (joystick < 0 || joystick >= g_test_joystick_count) return nullptr;
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(g_test_joysticks[joystick]);
  return SDL_JoystickFromInstanceID(id);
}

}  // namespace

// Copies the name without spaces and dots, cut to fit size, then adds a number if it is taken: a
// second "Joystick1" becomes "Joystick1#2", a third "Joystick1#3". size must be at least 1 for the
// closing zero.
void orba_device_name(OrbaInputDevice* list, const char* instance_name, char* out,
                      size_t size) {
  size_t n = 0;
  for (const char* p = instance_name; *p && n + 1 < size; p++)
    if (*p != ' ' && *p != '.') out[n++] = *p;
  out[n] = '\0';
  if (!name_taken(list, out)) return;
  char base[128];
  // Each attempt is built from this copy, as snprintf must not read from the buffer it writes, and
  // suffixes would otherwise pile up.
  snprintf(base, sizeof base, "%s", out);
  for (int k = 2; name_taken(list, out); k++) snprintf(out, size, "%.100s#%d", base, k);
}

// Derives the base from the name, so a device keeps its codes from run to run unless another one
// holds them. Characters at even positions sum into 16 bits, those at odd positions into 8. For
// "cursor" the sums are 324 and 346, the latter cut to 90; 324 + 256 * 90 = 0x5B44 gives base
// 0x5B440000.
int orba_device_code_base(OrbaInputDevice* list, const char* name) {
  uint16_t even = 0;
  uint8_t odd = 0;
  for (size_t i = 0; name[i]; i++) {
    int byte = (signed char)name[i];
    if (i % 2 == 0)
      even = (uint16_t)(even + byte);
    else
      odd = (uint8_t)(odd + byte);
  }
  int base = ((even + 256 * odd) & 0x7FFF) * BASE_STEP;
  // On a clash the next base is tried, going from BASE_LAST back to BASE_STEP so the int never
  // overflows. 0 is skipped because it is the answer when every base is taken.
  for (int tries = 0; tries < 0x8000; tries++) {
    if (base != 0 && !base_taken(list, base)) return base;
    base = base >= BASE_LAST ? BASE_STEP : base + BASE_STEP;
  }
  return 0;
}

// A window thread already routes input through the list while the roll
// call fills it, both under the queue lock.
void orba_device_add(OrbaWindow* window, OrbaInputDevice* device) {
  device->window = window;
  orba_lock_take(window->queue_lock);
  device->next = window->devices;
  window->devices = device;
  orba_lock_release(window->queue_lock);
}

OrbaInputDevice* orba_device_find(OrbaWindow* window, const char* name) {
  for (OrbaInputDevice* d = window ? window->devices : nullptr; d; d = d->next)
    if (strcmp(d->name, name) == 0) return d;
  return nullptr;
}

// Only devices with keys enabled need this, to turn buffered items into events; the others are
// drained when one of their axes is read. The queue lock is not held here, since controller_read
// takes it itself.
void orba_devices_poll(OrbaWindow* window) {
  for (OrbaInputDevice* d = window->devices; d; d = d->next)
    if (d->keys_enabled) d->ops->poll(d);
}

void orba_devices_close(OrbaWindow* window) {
  orba_lock_take(window->queue_lock);
  OrbaInputDevice* d = window->devices;
  // Emptying the list under the lock means the event router can no longer find a device. The rest
  // then runs without the lock, which controller_release takes for itself.
  window->devices = nullptr;
  orba_lock_release(window->queue_lock);
  while (d) {
    // Read before destroy frees the record.
    OrbaInputDevice* next = d->next;
    if (d->open_axes > 0) {
      d->keys_enabled = 0;
      d->ops->release(d);
    }
    d->ops->destroy(d);
    d = next;
  }
}

int orba_cursor_device_add(OrbaWindow* window) {
  OrbaInputDevice* device = new (std::nothrow) OrbaInputDevice{};
  if (!device) return 0;
  device->name = "cursor";
  device->code_base = orba_device_code_base(window->devices, device->name);
  device->axes = 2;
  device->ops = &CURSOR_OPS;
  orba_device_add(window, device);
  orba_alias("cursor-x", "cursor.axis[0]");
  orba_alias("cursor-y", "cursor.axis[1]");
  return 1;
}

// Returns 1 once the enumeration ran, even if it found nothing or stopped early for lack of
// memory; 0 means it was disabled or could not start.
int orba_dinput_roll_call(OrbaWindow* window) {
  if (!orba_option_bool("dinput", 1)) {
    orba_log("DirectInput disabled\n");
    return 0;
  }
  if (!joysticks_start()) {
    orba_log("Can't open direct input library\n");
    return 0;
  }
  bool sticks_only = orba_option_bool("dinputsticksonly", 1) != 0;
  orba_log("DirectInput roll call...\n");
  bool more = true;
  if (!sticks_only) {
    more = add_controller(window, {Kind::MOUSE, 0, "Mouse", "Mouse"}) &&
           add_controller(window, {Kind::KEYBOARD, 0, "Keyboard", "Keyboard"});
  }
  int count = SDL_NumJoysticks();
  for (int i = 0; more && i < count; i++) {
    char instance[32];
    // Numbered by SDL index, not by success: if the first joystick cannot be opened, the second is
    // still "Joystick 2".
    snprintf(instance, sizeof instance, "Joystick %d", i + 1);
    const char* product = SDL_JoystickNameForIndex(i);
    more = add_controller(window, {Kind::JOYSTICK, i, instance, product ? product : ""});
  }
  orba_log("End of DirectInput roll call\n");
  define_roll_call_aliases();
  return 1;
}

void orba_devices_route_sdl_event(OrbaWindow* window, const void* sdl_event, int64_t stamp_ms) {
  const SDL_Event& e = *(const SDL_Event*)sdl_event;
  Controller* c = nullptr;
  // Held from the search to the buffering, so the device cannot be taken off the list and
  // destroyed in between.
  orba_lock_take(window->queue_lock);
  switch (e.type) {
    case SDL_JOYAXISMOTION:
      if ((c = find_controller(window, Kind::JOYSTICK, e.jaxis.which)))
        buffer_item(c, 0, e.jaxis.axis, e.jaxis.value, stamp_ms);
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if ((c = find_controller(window, Kind::JOYSTICK, e.jbutton.which)))
        buffer_item(c, 1, e.jbutton.button, e.jbutton.state == SDL_PRESSED, stamp_ms);
      break;
    case SDL_MOUSEMOTION:
      if ((c = find_controller(window, Kind::MOUSE, 0))) {
        if (e.motion.xrel) buffer_item(c, 0, 0, e.motion.xrel, stamp_ms);
        if (e.motion.yrel) buffer_item(c, 0, 1, e.motion.yrel, stamp_ms);
      }
      break;
    case SDL_MOUSEWHEEL:
      // The wheel is the mouse's third axis, after x and y; a wheel.y of -2 is buffered as -240.
      if ((c = find_controller(window, Kind::MOUSE, 0)) && e.wheel.y)
        buffer_item(c, 0, 2, e.wheel.y * 120, stamp_ms);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if ((c = find_controller(window, Kind::MOUSE, 0))) {
        // SDL counts left, middle, right from 1, while the device has left, right, middle from 0,
        // the order live_button uses too. The two tables must agree, or a state check after an
        // overflow would report false changes.
        static const int BUTTON_INDEX[] = {-1, 0, 2, 1, 3, 4};  // SDL order to mouse order
        if (e.button.button <= 5)
          buffer_item(c, 1, BUTTON_INDEX[e.button.button], e.button.state == SDL_PRESSED,
                      stamp_ms);
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Auto-repeat is left out, so a held key takes no room in the buffer.
      if (!e.key.repeat && (c = find_controller(window, Kind::KEYBOARD, 0))) {
        int scan = orba_scan_code_from_sdl(e.key.keysym.scancode);
        if (scan) buffer_item(c, 1, keyboard_button(scan), e.key.state == SDL_PRESSED, stamp_ms);
      }
      break;
    default:
      break;
  }
  orba_lock_release(window->queue_lock);
}

// Keeps an event from being stamped later than now. With no adjustment yet, an item at 1050 read
// at 1000 sets the adjustment to 50 and is stamped 1000; a next item at 1060 read at 1015 is
// stamped 1010. The adjustment can only grow, as it changes only when the current one is too
// small.
int64_t orba_device_stamp(int64_t item_ms, int64_t now_ms, int64_t* adjustment_ms) {
  int64_t stamp = item_ms - *adjustment_ms;
  if (stamp > now_ms) {
    *adjustment_ms = item_ms - now_ms;
    stamp = now_ms;
  }
  return stamp;
}

// Attach before the roll call, which is what opens the joystick; the limit of 8 is the size of
// g_test_joysticks.
int orba_test_joystick_attach(int axes, int buttons) {
  if (g_test_joystick_count == 8 || !joysticks_start()) return 0;
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, 0);
  if (index < 0) return 0;
  g_test_joysticks[g_test_joystick_count++] = index;
  return 1;
}

int orba_test_joystick_set_axis(int joystick, int axis, int value) {
  SDL_Joystick* j = test_joystick(joystick);
  return j && SDL_JoystickSetVirtualAxis(j, axis, (Sint16)value) == 0;
}

int orba_test_joystick_set_button(int joystick, int button, int pressed) {
  SDL_Joystick* j = test_joystick(joystick);
  return j && SDL_JoystickSetVirtualButton(j, button, pressed ? 1 : 0) == 0;
}

// Goes from the last attached to the first, because removing a device can shift the SDL indexes of
// those after it.
void orba_test_joystick_detach_all() {
  while (g_test_joystick_count > 0)
    SDL_JoystickDetachVirtual(g_test_joysticks[--g_test_joystick_count]);
}
