// The device list, code bases and the cursor device.
#include "platform/devices.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/input.h"
#include "platform/window_record.h"

namespace {

const int BASE_STEP = 0x10000;
const int BASE_LAST = 0x7FFF0000;

bool base_taken(OrbaInputDevice* list, int base) {
  for (OrbaInputDevice* d = list; d; d = d->next)
    if (d->code_base == base) return true;
  return false;
}

// ---- The cursor device -------------------------------------------------

int cursor_enable_keys(OrbaInputDevice*) { return 1; }
int cursor_open(OrbaInputDevice*) { return 1; }
void cursor_release(OrbaInputDevice*) {}
int cursor_read_axis(OrbaInputDevice* device, int index) {
  return index == 0 ? device->window->pointer_x.load() : device->window->pointer_y.load();
}
void cursor_poll(OrbaInputDevice*) {}
void cursor_destroy(OrbaInputDevice* device) { delete device; }

const OrbaInputDeviceOps CURSOR_OPS = {cursor_enable_keys, cursor_open,  cursor_release,
                                       cursor_read_axis,   cursor_poll,  cursor_destroy};

}  // namespace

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
  for (int tries = 0; tries < 0x8000; tries++) {
    if (base != 0 && !base_taken(list, base)) return base;
    base = base >= BASE_LAST ? BASE_STEP : base + BASE_STEP;
  }
  return 0;
}

void orba_device_add(OrbaWindow* window, OrbaInputDevice* device) {
  device->window = window;
  device->next = window->devices;
  window->devices = device;
}

OrbaInputDevice* orba_device_find(OrbaWindow* window, const char* name) {
  for (OrbaInputDevice* d = window ? window->devices : nullptr; d; d = d->next)
    if (strcmp(d->name, name) == 0) return d;
  return nullptr;
}

void orba_devices_poll(OrbaWindow* window) {
  for (OrbaInputDevice* d = window->devices; d; d = d->next)
    if (d->keys_enabled) d->ops->poll(d);
}

void orba_devices_close(OrbaWindow* window) {
  OrbaInputDevice* d = window->devices;
  window->devices = nullptr;
  while (d) {
    OrbaInputDevice* next = d->next;
    if (d->open_axes > 0) d->ops->release(d);
    d->ops->destroy(d);
    d = next;
  }
}

int orba_cursor_device_add(OrbaWindow* window) {
  OrbaInputDevice* device = new (std::nothrow) OrbaInputDevice{};
  if (!device) return 0;
  device->name = "cursor";
  device->code_base = orba_device_code_base(window->devices, device->name);
  device->buttons = 0;
  device->axes = 2;
  device->ops = &CURSOR_OPS;
  orba_device_add(window, device);
  orba_alias("cursor-x", "cursor.axis[0]");
  orba_alias("cursor-y", "cursor.axis[1]");
  return 1;
}

int orba_dinput_roll_call(OrbaWindow* window) {
  (void)window;
  if (!orba_option_bool("dinput", 1)) {
    orba_log("DirectInput disabled\n");
    return 0;
  }
  return 1;
}

void orba_devices_route_sdl_event(OrbaWindow* window, const void* sdl_event, int64_t now_ms) {
  (void)window;
  (void)sdl_event;
  (void)now_ms;
}

int64_t orba_device_stamp(int64_t item_ms, int64_t now_ms, int64_t* adjustment_ms) {
  int64_t stamp = item_ms - *adjustment_ms;
  if (stamp > now_ms) {
    *adjustment_ms = item_ms - now_ms;
    stamp = now_ms;
  }
  return stamp;
}
