// Input devices beyond the window's own keyboard and mouse messages: the
// built-in "cursor" device (the pointer position as two axes) and one
// device for every game controller, reached by name for buttons and axes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/log.h"

struct OrbaWindow;
struct OrbaInputDevice;

struct OrbaInputDeviceOps {
  int (*enable_keys)(OrbaInputDevice* device);  // result: the keys-enabled flag
  int (*open)(OrbaInputDevice* device);         // the first axis opens
  void (*release)(OrbaInputDevice* device);     // the last axis closes
  int (*read_axis)(OrbaInputDevice* device, int index);
  void (*poll)(OrbaInputDevice* device);  // queues button events
  void (*destroy)(OrbaInputDevice* device);
};

struct OrbaInputDevice {
  OrbaInputDevice* next;
  OrbaWindow* window;
  const char* name;
  int code_base;
  int open_axes;
  int keys_enabled;
  int buttons;
  int axes;
  const OrbaInputDeviceOps* ops;
};

// The code base of a name: a multiple of 0x10000 that no other device of
// the list has, 0 when none is free.
int orba_device_code_base(OrbaInputDevice* list, const char* name);
// A device's name from its instance name: blanks and "." removed, then
// "#2", "#3" ... appended while another device of the list has it.
void orba_device_name(OrbaInputDevice* list, const char* instance_name, char* out,
                      size_t size);
// Adds a filled device record in front of the window's list.
void orba_device_add(OrbaWindow* window, OrbaInputDevice* device);
OrbaInputDevice* orba_device_find(OrbaWindow* window, const char* name);
// Polls every device whose key events are enabled.
void orba_devices_poll(OrbaWindow* window);
// Releases devices with open axes and destroys every device.
void orba_devices_close(OrbaWindow* window);

int orba_cursor_device_add(OrbaWindow* window);
// Enumerates the game controllers (SDL joysticks) and, with
// [dinputsticksonly:no], the system mouse and keyboard.
int orba_dinput_roll_call(OrbaWindow* window);

// A device's buffered input, as the pump delivers it: an axis value or a
// button state with its clock stamp in milliseconds.
struct OrbaDeviceItem {
  int is_button;
  int index;
  int value;
  int64_t stamp_ms;
};
constexpr int ORBA_DEVICE_BUFFER = 25;

// Stamps a buffered item's event: the stamp minus the adjustment, never
// later than now; a stamp in the future grows the adjustment.
int64_t orba_device_stamp(int64_t item_ms, int64_t now_ms, int64_t* adjustment_ms);

// Test hooks: a virtual joystick that the next roll call finds, and its
// state. Return 1 on success.
int orba_test_joystick_attach(int axes, int buttons);
int orba_test_joystick_set_axis(int joystick, int axis, int value);
int orba_test_joystick_set_button(int joystick, int button, int pressed);
void orba_test_joystick_detach_all();
