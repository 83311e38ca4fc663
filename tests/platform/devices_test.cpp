/*
 * Checks how input devices get their names, code bases and time stamps, and how their axes and
 * buttons reach a program. The window tests attach virtual joysticks or set options first and open
 * the window afterwards, because devices are listed, logged and given aliases while it opens. They
 * then look up axes and keys by name, change the virtual device and read the result back as values
 * or events. A key code is the device's code base with the button index in its low bits. A
 * hand-made device with counting callbacks covers the rules for opening and releasing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/orba.h"
#include "platform/window_fixture.h"

namespace {

using DevicesTest = WindowFixture;

// A base held by a device in the list pushes the new one up by 0x10000: 0x37CB0000 is taken, so
// the answer is 0x37CC0000. In the last case 0xFE as a signed byte is -2, which is 0xFFFE in 16
// bits; without the top bit that leaves 0x7FFE.
TEST(DeviceCodeBase, FromTheNameBytesAndFreeInTheList) {
  EXPECT_EQ(0x37CB0000, orba_device_code_base(nullptr, "Joystick1"));
  EXPECT_EQ(0x5AFD0000, orba_device_code_base(nullptr, "Joystick1#2"));
  EXPECT_EQ(0x10000, orba_device_code_base(nullptr, ""));  // 0 is no base
  OrbaInputDevice taken = {};
  taken.name = "other";
  taken.code_base = 0x37CB0000;
  EXPECT_EQ(0x37CC0000, orba_device_code_base(&taken, "Joystick1"));
  // Bytes above 127 count as negative.
  EXPECT_EQ(0x7FFE0000, orba_device_code_base(nullptr, "\xFE"));
}

// The name is stripped before it is compared, so "Joystick 1" collides with a listed "Joystick1".
// Numbers start at #2 and go up until the whole name is free.
TEST(DeviceName, BlanksAndDotsGoAndCollisionsAreNumbered) {
  // The empty braces leave next null, which ends the list; the second device joins it only when
  // first.next is set below.
  OrbaInputDevice first = {}, second = {};
  first.name = "Joystick1";
  char name[64];
  orba_device_name(nullptr, "Joy stick. 1", name, sizeof name);
  EXPECT_STREQ("Joystick1", name);
  orba_device_name(&first, "Joystick 1", name, sizeof name);
  EXPECT_STREQ("Joystick1#2", name);
  second.name = "Joystick1#2";
  first.next = &second;
  orba_device_name(&first, "Joystick 1", name, sizeof name);
  EXPECT_STREQ("Joystick1#3", name);
}

TEST(DeviceStamp, NeverInTheFutureAndTheCorrectionOnlyGrows) {
  int64_t adjustment = 0;
  EXPECT_EQ(1000, orba_device_stamp(1000, 2000, &adjustment));
  EXPECT_EQ(0, adjustment);
  // The stamp lies 1000 past the current time of 2000, so that difference becomes the correction
  // and the result is cut to 2000.
  EXPECT_EQ(2000, orba_device_stamp(3000, 2000, &adjustment));
  EXPECT_EQ(1000, adjustment);
  // The correction stays in force for later stamps: 2500 - 1000 = 1500, which is already in the
  // past, so nothing is added to it.
  EXPECT_EQ(1500, orba_device_stamp(2500, 2000, &adjustment));
  EXPECT_EQ(1000, adjustment);
  // 3600 - 1000 = 2600 is still 500 past 2100, so the correction grows from 1000 to 1500.
  EXPECT_EQ(2100, orba_device_stamp(3600, 2100, &adjustment));
  EXPECT_EQ(1500, adjustment);
}

// Pumps until an event comes, for at most a second.
bool wait_event(OrbaWindow* window, int* code, int* pressed) {
  for (int i = 0; i < 1000; i++) {
    if (orba_next_event(window, code, pressed)) return true;
    // The arguments are seconds and microseconds, so each empty try waits 1 ms and 1000 tries make
    // up the second.
    orba_sleep(0, 1000);
  }
  return false;
}

// The result is not checked here: callers assert that it is not null, and they close the window
// themselves.
OrbaWindow* open_window() { return orba_gl_window_open("Rutline", 64, 64, 32, 0, 16, 0, 0); }

TEST_F(DevicesTest, VirtualJoystickAxesButtonsAndNames) {
  // Must come before open_window(), as the roll call checked below runs during the open. The
  // arguments are the numbers of axes and buttons.
  ASSERT_EQ(1, orba_test_joystick_attach(2, 4));
  OrbaWindow* window = open_window();
  ASSERT_NE(nullptr, window);
  EXPECT_TRUE(in_order({"DirectInput roll call...", "Joystick 1 (", "2 axes, 4 keys",
                        "axis 0 is absolute", "axis 1 is absolute",
                        "Adding axis \"Joystick1 axis 0\"", "Adding axis \"Joystick1 axis 1\"",
                        "End of DirectInput roll call"}));
  // The list ends with a null entry, so two axes fill names[0] and names[1] and names[2] is the
  // end mark.
  const char* const* names = orba_axis_names(window);
  ASSERT_NE(nullptr, names[0]);
  EXPECT_STREQ("Joystick1 axis 0", names[0]);
  ASSERT_NE(nullptr, names[1]);
  EXPECT_STREQ("Joystick1 axis 1", names[1]);
  EXPECT_EQ(nullptr, names[2]);

  // Two handles on one axis; the range stops at -32767.
  OrbaAxis* a = orba_axis_open(window, "joystick-a-x");
  OrbaAxis* b = orba_axis_open(window, "Joystick1 axis 0");
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  // Axes count from 0, so a joystick with two of them has no axis 2 and the open gives null.
  EXPECT_EQ(nullptr, orba_axis_open(window, "Joystick1.axis[2]"));
  ASSERT_EQ(1, orba_test_joystick_set_axis(0, 0, -32768));
  ASSERT_EQ(1, orba_test_joystick_set_axis(0, 1, 12345));
  // The axis values are set on the virtual device above; the messages are pumped before the
  // handles are read.
  orba_pump_messages(window);
  EXPECT_EQ(-32767, orba_axis_read(a));
  EXPECT_EQ(-32767, orba_axis_read(b));
  OrbaAxis* y = orba_axis_open(window, "joystick-a-y");
  EXPECT_EQ(12345, orba_axis_read(y));
  orba_axis_close(a);
  orba_axis_close(b);
  orba_axis_close(y);

  // Buttons give events once bound by name.
  int code = 0, pressed = 0;
  EXPECT_EQ(0, orba_key_code(window, &code, "Joystick1.key[300]"));
  // With four buttons the valid indexes are 0 to 3, so 4 is the first one refused.
  EXPECT_EQ(0, orba_key_code(window, &code, "Joystick1.key[4]"));
  // The alias counts buttons from 1 while codes count from 0: "joystick-a-2" is button index 1,
  // hence 0x37CB0000 | 1. The "button 3" form below uses the index as it stands.
  ASSERT_EQ(1, orba_key_code(window, &code, "joystick-a-2"));
  EXPECT_EQ(0x37CB0001, code);
  ASSERT_EQ(1, orba_key_code(window, &code, "Joystick1 button 3"));
  EXPECT_EQ(0x37CB0003, code);
  EXPECT_STREQ("Joystick1 button 3", orba_key_name(window, code));
  // Joystick 0, button index 1, pressed: the button bound above through "joystick-a-2".
  ASSERT_EQ(1, orba_test_joystick_set_button(0, 1, 1));
  ASSERT_TRUE(wait_event(window, &code, &pressed));
  EXPECT_EQ(0x37CB0001, code);
  EXPECT_EQ(1, pressed);
  ASSERT_EQ(1, orba_test_joystick_set_button(0, 1, 0));
  ASSERT_TRUE(wait_event(window, &code, &pressed));
  EXPECT_EQ(0x37CB0001, code);
  EXPECT_EQ(0, pressed);
  orba_gl_window_close(window);
  EXPECT_TRUE(in_order({"Closing input devices", "Killing Joystick1", "Destroying window"}));
}

// A device without axes and buttons is ignored but still uses up its number and letter. The second
// one is therefore Joystick 2 with the aliases "joystick-b-...", and "joystick-a-x" leads nowhere.
TEST_F(DevicesTest, SecondJoystickAndDunselDevice) {
  ASSERT_EQ(1, orba_test_joystick_attach(0, 0));
  ASSERT_EQ(1, orba_test_joystick_attach(3, 0));
  OrbaWindow* window = open_window();
  ASSERT_NE(nullptr, window);
  EXPECT_TRUE(in_order({"Joystick 1 (", "Ignoring Dunsel device", "Joystick 2 (",
                        "3 axes, 0 keys"}));
  OrbaAxis* axis = orba_axis_open(window, "joystick-b-x");
  EXPECT_NE(nullptr, axis);
  orba_axis_close(axis);
  EXPECT_EQ(nullptr, orba_axis_open(window, "joystick-a-x"));
  orba_gl_window_close(window);
}

TEST_F(DevicesTest, DirectInputOffDefinesNoJoystickAliases) {
  ASSERT_EQ(1, orba_test_joystick_attach(2, 2));
  // Options have to be set before the window opens, since that is when the devices are looked for.
  set_options("[dinput:no]");
  OrbaWindow* window = open_window();
  ASSERT_NE(nullptr, window);
  EXPECT_TRUE(logged("DirectInput disabled"));
  EXPECT_FALSE(logged("DirectInput roll call..."));
  // The lookup hands back the name it was given when there is no such alias, so an unchanged text
  // means that none was defined.
  EXPECT_STREQ("joystick-a-x", orba_alias_lookup("joystick-a-x"));
  EXPECT_EQ(nullptr, orba_axis_open(window, "joystick-a-x"));
  EXPECT_EQ(nullptr, orba_axis_names(window)[0]);
  orba_gl_window_close(window);
}

TEST_F(DevicesTest, CursorDeviceStandsFirstWithItsAliases) {
  // With this option off, the mouse and the keyboard are taken in as devices as well, not just
  // joysticks.
  set_options("[dinputsticksonly:no]");
  OrbaWindow* window = open_window();
  ASSERT_NE(nullptr, window);
  EXPECT_TRUE(in_order({"Mouse (Mouse)", "3 axes, 5 keys", "axis 0 is relative",
                        "Keyboard (Keyboard)", "0 axes, 256 keys"}));
  EXPECT_FALSE(logged("Adding axis \"Mouse"));
  EXPECT_EQ(nullptr, orba_axis_names(window)[0]);  // relative axes are not listed
  OrbaAxis* x = orba_axis_open(window, "cursor-x");
  OrbaAxis* y = orba_axis_open(window, "cursor.axis[1]");
  ASSERT_NE(nullptr, x);
  ASSERT_NE(nullptr, y);
  // The cursor device has only axes 0 and 1, unlike the Mouse device with its three.
  EXPECT_EQ(nullptr, orba_axis_open(window, "cursor axis 2"));
  // The test sets no pointer position, so it makes the call without checking the value.
  orba_axis_read(x);
  orba_axis_close(x);
  orba_axis_close(y);
  EXPECT_STREQ("Mouse.axis[0]", orba_alias_lookup("mouse-x"));
  EXPECT_STREQ("Mouse.key[2]", orba_alias_lookup("mouse-middle"));
  // The cursor buttons lead to the window's own mouse events, while the "mouse-..." aliases above
  // name axes and keys of the Mouse device.
  EXPECT_STREQ("Mouse Left", orba_alias_lookup("cursor-left"));
  int code = 0;
  ASSERT_EQ(1, orba_key_code(window, &code, "mouse-right"));
  // The right button has index 1 on the Mouse device. The base is computed rather than written
  // out, with an empty list as no other device holds it.
  EXPECT_EQ(orba_device_code_base(nullptr, "Mouse") | 1, code);
  ASSERT_EQ(1, orba_key_code(window, &code, "Keyboard.key[255]"));
  orba_gl_window_close(window);
}

}  // namespace

namespace {

// A device whose open fails until told otherwise.
int g_fake_opens = 0, g_fake_releases = 0;
// Nothing sets this flag or the two counters back, and the test below expects exact counts from
// zero, so another test that uses this device has to reset them first.
bool g_fake_open_works = false;
int fake_enable_keys(OrbaInputDevice*) { return 1; }
int fake_open(OrbaInputDevice*) {
  g_fake_opens++;
  return g_fake_open_works ? 1 : 0;
}
void fake_release(OrbaInputDevice*) { g_fake_releases++; }
// The value tells which axis was asked for: axis 1 reads as 101.
int fake_read_axis(OrbaInputDevice*, int index) { return 100 + index; }
void fake_poll(OrbaInputDevice*) {}
// Matches the new in the test below, which never deletes the device itself.
void fake_destroy(OrbaInputDevice* device) { delete device; }
const OrbaInputDeviceOps FAKE_OPS = {fake_enable_keys, fake_open, fake_release,
                                     fake_read_axis,   fake_poll, fake_destroy};

// The device is opened for its first axis handle and released with its last. Two handles on one
// axis count as two in open_axes but cause a single open.
TEST_F(DevicesTest, AxisOpensCountPerDeviceAndAFailedOpenCountsNothing) {
  set_options("[dinput:no]");
  OrbaWindow* window = open_window();
  ASSERT_NE(nullptr, window);
  OrbaInputDevice* fake = new OrbaInputDevice{};
  fake->name = "Fake";
  fake->code_base = orba_device_code_base(nullptr, "Fake");
  fake->axes = 2;
  fake->ops = &FAKE_OPS;
  orba_device_add(window, fake);

  // The callback still fails here. The handle must come back null and open_axes must stay 0, or a
  // later close could not bring the count back to zero.
  EXPECT_EQ(nullptr, orba_axis_open(window, "Fake.axis[0]"));
  EXPECT_EQ(0, fake->open_axes);
  g_fake_open_works = true;
  OrbaAxis* a = orba_axis_open(window, "Fake.axis[1]");
  OrbaAxis* b = orba_axis_open(window, "Fake axis 1");
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(2, g_fake_opens);  // the failed one and the first good one
  EXPECT_EQ(2, fake->open_axes);
  EXPECT_EQ(101, orba_axis_read(b));
  orba_axis_close(a);
  // One handle is still open, so the device must not be released yet. The zero also shows that the
  // failed open was not followed by a release.
  EXPECT_EQ(0, g_fake_releases);
  orba_axis_close(b);
  EXPECT_EQ(1, g_fake_releases);
  EXPECT_EQ(0, fake->open_axes);
  orba_gl_window_close(window);
}

// Button codes carry 8 bits, so buttons above 255 give no events rather
// than another button's.
TEST_F(DevicesTest, ButtonsAbove255GiveNoEvents) {
  ASSERT_EQ(1, orba_test_joystick_attach(0, 300));
  OrbaWindow* window = open_window();
  ASSERT_NE(nullptr, window);
  int code = 0, pressed = 0;
  // Asking for one key by name turns on events for the device as a whole: button 24 is never named
  // here and still reports.
  ASSERT_EQ(1, orba_key_code(window, &code, "Joystick1.key[255]"));
  // Cut to 8 bits, 280 would become 280 - 256 = 24, the very button pressed next. One event with
  // code 24 is right; a second one would come from button 280.
  ASSERT_EQ(1, orba_test_joystick_set_button(0, 280, 1));
  ASSERT_EQ(1, orba_test_joystick_set_button(0, 24, 1));
  ASSERT_TRUE(wait_event(window, &code, &pressed));
  EXPECT_EQ(0x37CB0000 | 24, code);
  // Leaves 20 ms for a wrong second event to arrive before the queue is found empty.
  orba_sleep(0, 20000);
  EXPECT_FALSE(orba_next_event(window, &code, &pressed));
  orba_gl_window_close(window);
}

// The roll call logs the 501 buttons the device reports, but only 500 are kept.
TEST_F(DevicesTest, TooManyButtonsAreCutAndLogged) {
  ASSERT_EQ(1, orba_test_joystick_attach(0, 501));
  OrbaWindow* window = open_window();
  ASSERT_NE(nullptr, window);
  EXPECT_TRUE(in_order({"0 axes, 501 keys", "Wow! This thing has a lot of buttons!",
                        "Button count (501) doesn't match actual number of buttons (500)"}));
  EXPECT_EQ(500, orba_device_find(window, "Joystick1")->buttons);
  orba_gl_window_close(window);
}

}  // namespace
