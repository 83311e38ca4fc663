/*
 * Checks the mapping between key names and key codes, the scan code table for SDL, the alias table
 * and the store of interned texts. A key code is ORBA_EVENT_KEY plus a scan code from 0 to 0x1FF,
 * and the name and code functions must undo each other over that whole range. Aliases are resolved
 * first, by one step, and the result is then looked up as a key name. The null window in these
 * calls leaves just the names that need no device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/input.h"
#include "platform/window_fixture.h"

namespace {

using KeysTest = WindowFixture;

// Case does not matter and an underscore counts as a blank. In the hex form leading zeros are
// fine, but the digits must fill the rest of the name and stay within 0x1FF. A plain strtol after
// the first "0x" would accept the sign in "0x-1" and the second prefix in "0x0x1", which is why
// both are listed.
TEST_F(KeysTest, CodesFromNames) {
  struct Case {
    const char* name;
    int code;  // 0: no such name
  } cases[] = {
      {"left_shift", 0x102A},   {"LEFT SHIFT", 0x102A},  {"0x1c", 0x101C},
      {"0x1FF", 0x11FF},        {"0x200", 0},            {"0x", 0},
      {"0x1cz", 0},             {"0x0x1", 0},            {"0x00000001ff", 0x11FF},
      {"0x-1", 0},             {"Enter", 0x101C},       {"Esc", 0x1001},
      {" ", 0x1039},            {"Space", 0x1039},       {"Pause", 0x1045},
      {"Num Lock", 0x1145},     {"Right Ctrl", 0x111D},  {"Keypad Enter", 0x111C},
      {"Keypad /", 0x1135},     {"Keypad *", 0x1037},    {"F11", 0x1057},
      {"F12", 0x1058},          {"Page Down", 0x1151},   {"Close", ORBA_EVENT_CLOSE},
      {"mouse_left", ORBA_EVENT_MOUSE_LEFT},             {"Mouse Right", ORBA_EVENT_MOUSE_RIGHT},
      {"no such key", 0},       {"", 0},
  };
  for (const Case& c : cases) {
    int code = -1;
    // Zero marks an unknown name in the table, so it also gives the expected return value; the
    // code is compared only for known names.
    EXPECT_EQ(c.code ? 1 : 0, orba_key_code(nullptr, &code, c.name)) << c.name;
    if (c.code) {
      EXPECT_EQ(c.code, code) << c.name;
    }
  }
}

TEST_F(KeysTest, NamesFromCodes) {
  EXPECT_STREQ("Close", orba_key_name(nullptr, ORBA_EVENT_CLOSE));
  EXPECT_STREQ("Mouse Middle", orba_key_name(nullptr, ORBA_EVENT_MOUSE_MIDDLE));
  const char* space = orba_key_name(nullptr, 0x1039);
  ASSERT_NE(nullptr, space);
  EXPECT_STREQ("Space", space);  // SDL's name and the built-in one agree
  EXPECT_STREQ("Left Shift", orba_key_name(nullptr, 0x102A));
  // A scan code without a key gets its hex number as a name, a form that orba_key_code reads back.
  EXPECT_STREQ("0x7f", orba_key_name(nullptr, 0x107F));  // no key there
  EXPECT_EQ(nullptr, orba_key_name(nullptr, 'A'));  // a character has no name
  EXPECT_EQ(orba_key_name(nullptr, 0x107F), orba_key_name(nullptr, 0x107F));  // interned
}

// Every key code's name leads back to it, whatever SDL calls the keys.
TEST_F(KeysTest, EveryScanCodeRoundTrips) {
  // Covers 0 to 0x1FF, the same range the hex names allow.
  for (int scan = 0; scan < 512; scan++) {
    const char* name = orba_key_name(nullptr, ORBA_EVENT_KEY + scan);
    ASSERT_NE(nullptr, name) << scan;
    int code = 0;
    ASSERT_EQ(1, orba_key_code(nullptr, &code, name)) << name;
    EXPECT_EQ(ORBA_EVENT_KEY + scan, code) << name;
  }
}

TEST_F(KeysTest, ScanTableCoversTheBuiltInKeys) {
  for (int scan : {0x01, 0x0B, 0x1C, 0x2A, 0x39, 0x45, 0x57, 0x58, 0x11C, 0x11D, 0x135,
                   0x137, 0x145, 0x147, 0x148, 0x153}) {
    int sdl = orba_sdl_from_scan_code(scan);
    // Zero is SDL's unknown scancode, so it means the table has no entry.
    ASSERT_NE(0, sdl) << scan;
    EXPECT_EQ(scan, orba_scan_code_from_sdl(sdl));
  }
}

TEST_F(KeysTest, AliasesTakeOneStepAndTheFirstCounts) {
  EXPECT_EQ(1, orba_alias("throttle", "Up"));
  // The second alias is refused with 0 and logged, and "throttle" goes on meaning "Up".
  EXPECT_EQ(0, orba_alias("throttle", "Down"));
  EXPECT_TRUE(logged("Second alias for 'throttle' ('Down') ignored"));
  EXPECT_STREQ("Up", orba_alias_lookup("throttle"));
  EXPECT_STREQ("brake", orba_alias_lookup("brake"));
  int code = 0;
  ASSERT_EQ(1, orba_key_code(nullptr, &code, "throttle"));
  EXPECT_EQ(0x1148, code);
  // A target is not looked up again.
  orba_alias("fire", "jump");
  orba_alias("jump", "Space");
  // "fire" leads to "jump", which is no key name but another alias. Following that as well would
  // give Space; the single step gives 0, and it also keeps aliases that name each other from
  // looping.
  EXPECT_EQ(0, orba_key_code(nullptr, &code, "fire"));
  ASSERT_EQ(1, orba_key_code(nullptr, &code, "jump"));
  EXPECT_EQ(0x1039, code);
}

TEST_F(KeysTest, InternStoresEachTextOnce) {
  // Two strings with equal text in separate buffers, so equal pointers below can only come from
  // the store.
  std::string a = "Joystick1 axis 0", b = "Joystick1 axis 0";
  const char* first = orba_intern(a.c_str());
  ASSERT_NE(nullptr, first);
  // The store keeps its own copy, so the result does not depend on the caller's buffer.
  EXPECT_NE(a.c_str(), first);
  EXPECT_EQ(first, orba_intern(b.c_str()));
  EXPECT_NE(first, orba_intern("Joystick1 axis 1"));
  EXPECT_STREQ("Joystick1 axis 0", first);
}

}  // namespace
