// Key codes and names, aliases, interned names and axes.
#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/devices.h"
#include "platform/input.h"
#include "platform/window_record.h"

namespace {

// SDL scancode (USB usage) to PC set-1 scan code; extended keys + 0x100.
struct ScanPair {
  SDL_Scancode sdl;
  int scan;
};
// Each row feeds both lookup directions in make_scan_tables, so a code listed twice would keep
// only its last partner there. Codes without a row stay 0, meaning none.
const ScanPair SCAN_TABLE[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    // Windows reports Pause as 0x45 and Num Lock as the extended 0x145.
    {SDL_SCANCODE_PAUSE, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_KP_EQUALS, 0x59},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_F16, 0x67}, {SDL_SCANCODE_F17, 0x68}, {SDL_SCANCODE_F18, 0x69},
    {SDL_SCANCODE_F19, 0x6A}, {SDL_SCANCODE_F20, 0x6B}, {SDL_SCANCODE_F21, 0x6C},
    {SDL_SCANCODE_F22, 0x6D}, {SDL_SCANCODE_F23, 0x6E}, {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73}, {SDL_SCANCODE_F24, 0x76},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_KP_COMMA, 0x7E},
    {SDL_SCANCODE_LANG2, 0xF1}, {SDL_SCANCODE_LANG1, 0xF2},
    {SDL_SCANCODE_AUDIOPREV, 0x110}, {SDL_SCANCODE_AUDIONEXT, 0x119},
    {SDL_SCANCODE_KP_ENTER, 0x11C}, {SDL_SCANCODE_RCTRL, 0x11D},
    {SDL_SCANCODE_MUTE, 0x120}, {SDL_SCANCODE_CALCULATOR, 0x121},
    {SDL_SCANCODE_AUDIOPLAY, 0x122}, {SDL_SCANCODE_AUDIOSTOP, 0x124},
    {SDL_SCANCODE_VOLUMEDOWN, 0x12E}, {SDL_SCANCODE_VOLUMEUP, 0x130},
    {SDL_SCANCODE_AC_HOME, 0x132}, {SDL_SCANCODE_KP_DIVIDE, 0x135},
    {SDL_SCANCODE_PRINTSCREEN, 0x137}, {SDL_SCANCODE_RALT, 0x138},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x145}, {SDL_SCANCODE_HOME, 0x147},
    {SDL_SCANCODE_UP, 0x148}, {SDL_SCANCODE_PAGEUP, 0x149}, {SDL_SCANCODE_LEFT, 0x14B},
    {SDL_SCANCODE_RIGHT, 0x14D}, {SDL_SCANCODE_END, 0x14F}, {SDL_SCANCODE_DOWN, 0x150},
    {SDL_SCANCODE_PAGEDOWN, 0x151}, {SDL_SCANCODE_INSERT, 0x152},
    {SDL_SCANCODE_DELETE, 0x153}, {SDL_SCANCODE_LGUI, 0x15B}, {SDL_SCANCODE_RGUI, 0x15C},
    {SDL_SCANCODE_APPLICATION, 0x15D}, {SDL_SCANCODE_POWER, 0x15E},
    {SDL_SCANCODE_SLEEP, 0x15F}, {SDL_SCANCODE_AC_SEARCH, 0x165},
    {SDL_SCANCODE_AC_BOOKMARKS, 0x166}, {SDL_SCANCODE_AC_REFRESH, 0x167},
    {SDL_SCANCODE_AC_STOP, 0x168}, {SDL_SCANCODE_AC_FORWARD, 0x169},
    {SDL_SCANCODE_AC_BACK, 0x16A}, {SDL_SCANCODE_COMPUTER, 0x16B},
    {SDL_SCANCODE_MAIL, 0x16C}, {SDL_SCANCODE_MEDIASELECT, 0x16D},
};

// In BUILTIN_NAMES the code is a bare scan code and find_in_tables adds ORBA_EVENT_KEY; in
// SPECIAL_NAMES it is already the full event code.
struct NameRow {
  int code;
  const char* name;
};

// The PC keyboard's names, as Windows reports them.
const NameRow BUILTIN_NAMES[] = {
    {0x01, "Esc"}, {0x0B, "0"}, {0x02, "1"}, {0x03, "2"}, {0x04, "3"}, {0x05, "4"},
    {0x06, "5"}, {0x07, "6"}, {0x08, "7"}, {0x09, "8"}, {0x0A, "9"}, {0x1E, "A"},
    {0x30, "B"}, {0x2E, "C"}, {0x20, "D"}, {0x12, "E"}, {0x21, "F"}, {0x22, "G"},
    {0x23, "H"}, {0x17, "I"}, {0x24, "J"}, {0x25, "K"}, {0x26, "L"}, {0x32, "M"},
    {0x31, "N"}, {0x18, "O"}, {0x19, "P"}, {0x10, "Q"}, {0x13, "R"}, {0x1F, "S"},
    {0x14, "T"}, {0x16, "U"}, {0x2F, "V"}, {0x11, "W"}, {0x2D, "X"}, {0x15, "Y"},
    {0x2C, "Z"}, {0x0C, "-"}, {0x0D, "="}, {0x1A, "["}, {0x1B, "]"}, {0x27, ";"},
    {0x28, "'"}, {0x29, "`"}, {0x2B, "\\"}, {0x33, ","}, {0x34, "."}, {0x35, "/"},
    {0x0E, "Backspace"}, {0x0F, "Tab"}, {0x1C, "Enter"}, {0x1D, "Left Ctrl"},
    {0x2A, "Left Shift"}, {0x36, "Right Shift"}, {0x39, "Space"}, {0x39, " "},
    {0x3A, "Caps Lock"}, {0x11D, "Right Ctrl"}, {0x152, "Insert"}, {0x153, "Delete"},
    {0x147, "Home"}, {0x14F, "End"}, {0x149, "Page Up"}, {0x151, "Page Down"},
    {0x148, "Up"}, {0x150, "Down"}, {0x14B, "Left"}, {0x14D, "Right"}, {0x3B, "F1"},
    {0x3C, "F2"}, {0x3D, "F3"}, {0x3E, "F4"}, {0x3F, "F5"}, {0x40, "F6"}, {0x41, "F7"},
    {0x42, "F8"}, {0x43, "F9"}, {0x44, "F10"}, {0x57, "F11"}, {0x58, "F12"},
    {0x45, "Pause"}, {0x145, "Num Lock"}, {0x135, "Keypad /"}, {0x37, "Keypad *"},
    {0x4A, "Keypad -"}, {0x47, "Keypad 7"}, {0x48, "Keypad 8"}, {0x49, "Keypad 9"},
    {0x4E, "Keypad +"}, {0x4B, "Keypad 4"}, {0x4C, "Keypad 5"}, {0x4D, "Keypad 6"},
    {0x4F, "Keypad 1"}, {0x50, "Keypad 2"}, {0x51, "Keypad 3"}, {0x11C, "Keypad Enter"},
    {0x52, "Keypad 0"}, {0x53, "Keypad ."},
};
// Pins the number of rows, so adding or dropping a name must be matched here.
static_assert(sizeof BUILTIN_NAMES / sizeof BUILTIN_NAMES[0] == 98);

const NameRow SPECIAL_NAMES[] = {
    {ORBA_EVENT_CLOSE, "Close"},
    {ORBA_EVENT_MOUSE_LEFT, "Mouse Left"},
    {ORBA_EVENT_MOUSE_MIDDLE, "Mouse Middle"},
    {ORBA_EVENT_MOUSE_RIGHT, "Mouse Right"},
};

// Covers 0x000 to 0x1FF, the plain scan codes and the extended ones; parse_scan_code stops at the
// same limit.
const int SCAN_CODES = 512;

int g_sdl_to_scan[SDL_NUM_SCANCODES];
int g_scan_to_sdl[SCAN_CODES];
bool g_scan_tables_made = false;

// The entries are null until orba_key_names_build fills them, so readers test g_system_names_made
// before touching a string. After that an empty string means the key has no system name.
const char* g_system_names[SCAN_CODES];
bool g_system_names_made = false;

// Both texts are interned and outlive the entry, so deleting an entry must not free them.
struct Alias {
  Alias* next;
  const char* name;
  const char* target;
};
Alias* g_aliases = nullptr;

// Interned texts, sorted byte-wise.
char** g_interned = nullptr;
// Growing the table moves the array of pointers but not the texts, so pointers handed out earlier
// stay valid.
size_t g_interned_count = 0, g_interned_capacity = 0;

void make_scan_tables() {
  if (g_scan_tables_made) return;
  for (const ScanPair& p : SCAN_TABLE) {
    g_sdl_to_scan[p.sdl] = p.scan;
    g_scan_to_sdl[p.scan] = p.sdl;
  }
  g_scan_tables_made = true;
}

// Case-blind, and blank and "_" count as the same character.
int loose_char(unsigned char c) {
  // Makes "num_lock" match "Num Lock".
  if (c == '_' || isspace(c)) return ' ';
  return tolower(c);
}

bool loose_equal(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (loose_char((unsigned char)*a) != loose_char((unsigned char)*b)) return false;
  // The loop also ends when one text runs out; the two are equal only if both ended together, so a
  // prefix does not match.
  return *a == *b;
}

using Compare = bool (*)(const char*, const char*);
bool exact_equal(const char* a, const char* b) { return strcmp(a, b) == 0; }

// The first row wins: 0x39 is reported as "Space", although " " also finds that key.
const char* builtin_name(int scan) {
  for (const NameRow& row : BUILTIN_NAMES)
    if (row.code == scan) return row.name;
  return nullptr;
}

// The three name tables in order: special, system, built-in. Until video
// starts there are no system names: the lookup takes the built-in ones.
bool find_in_tables(const char* name, Compare same, int* code) {
  // A failed search leaves *code untouched, which lets orba_key_code try one method after another.
  for (const NameRow& row : SPECIAL_NAMES)
    if (same(row.name, name)) return *code = row.code, true;
  for (int i = 0; g_system_names_made && i < SCAN_CODES; i++)
    if (g_system_names[i][0] && same(g_system_names[i], name))
      return *code = ORBA_EVENT_KEY + i, true;
  for (const NameRow& row : BUILTIN_NAMES)
    if (same(row.name, name)) return *code = ORBA_EVENT_KEY + row.code, true;
  return false;
}

// Prefers the system name over the built-in one, the same precedence as find_in_tables. A key
// whose system name was cleared falls back to its built-in name.
const char* scan_name(int scan) {
  if (g_system_names_made && g_system_names[scan][0]) return g_system_names[scan];
  const char* builtin = builtin_name(scan);
  if (builtin) return builtin;
  return nullptr;
}

// Drops system names that would make another code's name find the wrong
// key: a duplicate, a special name, or one that hides a built-in name.
void settle_system_names() {
  // Clearing one name can expose a built-in name that clashes in turn, so passes repeat until
  // nothing changes. Each change clears a non-empty system name, which ends the loop; this relies
  // on no built-in name belonging to two codes.
  for (bool changed = true; changed;) {
    changed = false;
    for (int scan = 0; scan < SCAN_CODES; scan++) {
      const char* name = scan_name(scan);
      if (!name) continue;
      int code = 0;
      // The name leads back to its own key, so it can stay.
      if (find_in_tables(name, exact_equal, &code) && code == ORBA_EVENT_KEY + scan) continue;
      // The key's own system name finds something else, so it goes. If 0x2B and 0x56 were both
      // named "\", the search would reach 0x2B first and 0x56 would lose its name.
      if (g_system_names[scan][0]) {
        g_system_names[scan] = "";
      } else if (code >= ORBA_EVENT_KEY && code < ORBA_EVENT_KEY + SCAN_CODES) {
        // Here the key has only its built-in name and another key's system name hides it. If 0x10
        // were called "A" while 0x1E had no system name, 0x10 would lose "A" and fall back to "Q".
        g_system_names[code - ORBA_EVENT_KEY] = "";
      } else {
        // A special name hides this built-in one and cannot be dropped; counting this as a change
        // would loop forever.
        continue;
      }
      changed = true;
    }
  }
}

}  // namespace

// SDL names keys by the layout only once video has started; built before,
// the table would stay empty for the whole run.
void orba_key_names_build() {
  if (g_system_names_made) return;
  make_scan_tables();
  for (int scan = 0; scan < SCAN_CODES; scan++) {
    g_system_names[scan] = "";
    int sdl = g_scan_to_sdl[scan];
    if (!sdl) continue;
    const char* name = SDL_GetKeyName(SDL_GetKeyFromScancode((SDL_Scancode)sdl));
    // SDL may reuse the buffer behind the returned name on its next call, so the text is interned.
    // When memory runs out the entry stays empty and the built-in name serves.
    const char* stored = name && name[0] ? orba_intern(name) : nullptr;
    if (stored) g_system_names[scan] = stored;
  }
  // Must be set before settling, because scan_name and find_in_tables ignore the system names
  // while it is false.
  g_system_names_made = true;
  settle_system_names();
}

namespace {

// A device button or axis name: "Device.key[3]" or "Device button 3".
bool parse_device_ref(const char* name, const char* dotted, const char* spaced, char* device,
                      int* index) {
  // For "Pad button 3" the dotted form reads the whole text and finds no ".", so the spaced form
  // gets its turn and yields "Pad" and 3. The 63-character limits in the callers' formats match
  // their 64-byte buffers.
  return sscanf(name, dotted, device, index) == 2 || sscanf(name, spaced, device, index) == 2;
}

// "0x" and hexadecimal digits up to 0x1FF: that scan code's key.
bool parse_scan_code(const char* name, int* code) {
  if (name[0] != '0' || (name[1] != 'x' && name[1] != 'X') || !name[2]) return false;
  int value = 0;
  for (const char* p = name + 2; *p; p++) {
    if (!isxdigit((unsigned char)*p)) return false;
    value = value * 16 + (isdigit((unsigned char)*p) ? *p - '0' : tolower(*p) - 'a' + 10);
    // Checking after each digit also keeps the value from overflowing on long input. "0x1C" gives
    // 1, then 1 * 16 + 12 = 28, hence the code 0x101C.
    if (value > 0x1FF) return false;
  }
  *code = ORBA_EVENT_KEY + value;
  return true;
}

}  // namespace

// An open axis borrows its device, which must still exist when the axis is read or closed.
struct OrbaAxis {
  OrbaInputDevice* device;
  int index;
};

int orba_scan_code_from_sdl(int sdl_scancode) {
  make_scan_tables();
  // Rejects values outside the table before indexing; a valid scancode without a row also gives 0.
  if (sdl_scancode <= 0 || sdl_scancode >= SDL_NUM_SCANCODES) return 0;
  return g_sdl_to_scan[sdl_scancode];
}

int orba_sdl_from_scan_code(int scan_code) {
  make_scan_tables();
  if (scan_code <= 0 || scan_code >= SCAN_CODES) return 0;
  return g_scan_to_sdl[scan_code];
}

// Binary search for the text; when it is absent, low ends at the place that keeps the table
// sorted. With "A" and "C" stored, "B" ends at low = 1. The text must not be null.
const char* orba_intern(const char* text) {
  size_t low = 0, high = g_interned_count;
  while (low < high) {
    size_t mid = (low + high) / 2;
    int order = strcmp(g_interned[mid], text);
    if (order == 0) return g_interned[mid];
    if (order < 0)
      low = mid + 1;
    else
      high = mid;
  }
  if (g_interned_count == g_interned_capacity) {
    size_t capacity = g_interned_capacity ? 2 * g_interned_capacity : 64;
    // The old array stays in place until realloc succeeds, so a failure loses no interned text.
    char** grown = (char**)realloc(g_interned, capacity * sizeof *grown);
    if (!grown) return nullptr;
    g_interned = grown;
    g_interned_capacity = capacity;
  }
  char* copy = strdup(text);
  if (!copy) return nullptr;
  // Opens the gap only after the copy exists, so a failed strdup leaves the table as it was.
  memmove(g_interned + low + 1, g_interned + low, (g_interned_count - low) * sizeof *g_interned);
  g_interned[low] = copy;
  g_interned_count++;
  return copy;
}

int orba_alias(const char* name, const char* target) {
  // Alias names are compared exactly, case included, and the first definition stays in force.
  for (Alias* a = g_aliases; a; a = a->next) {
    if (strcmp(a->name, name) == 0) {
      orba_log("Second alias for '%s' ('%s') ignored\n", name, target);
      return 0;
    }
  }
  Alias* entry = new (std::nothrow) Alias;
  const char* stored_name = orba_intern(name);
  const char* stored_target = orba_intern(target);
  // The three allocations are checked together; deleting a null entry does nothing, and a text
  // already interned simply stays in the table.
  if (!entry || !stored_name || !stored_target) {
    delete entry;
    orba_log("Can't alias %s to %s -- out of memory\n", name, target);
    return 0;
  }
  *entry = {g_aliases, stored_name, stored_target};
  g_aliases = entry;
  return 1;
}

// Follows a single step: a target that is itself an alias is not looked up again. A name without
// an alias comes back as the caller's own pointer.
const char* orba_alias_lookup(const char* name) {
  for (Alias* a = g_aliases; a; a = a->next)
    if (strcmp(a->name, name) == 0) return a->target;
  return name;
}

int orba_key_code(OrbaWindow* window, int* code, const char* name) {
  if (!name) return 0;
  name = orba_alias_lookup(name);
  // The exact pass runs over all three tables before the loose one, so a loose match in an earlier
  // table cannot take a name spelled exactly in a later one.
  if (find_in_tables(name, exact_equal, code)) return 1;
  if (find_in_tables(name, loose_equal, code)) return 1;
  if (parse_scan_code(name, code)) return 1;
  char device_name[64];
  int n = -1;
  // The index has to fit the low byte, since orba_key_name recovers it with code & 0xFF.
  if (window && parse_device_ref(name, "%63[^.].key[%d]", "%63s button %d", device_name, &n) &&
      n >= 0 && n <= 255) {
    OrbaInputDevice* device = orba_device_find(window, device_name);
    if (device && device->buttons >= n + 1) {
      // Looking up a button also switches on the device's key events, which orba_devices_poll
      // depends on. The code is built from base and index: base 0x20000 and button 3 give 0x20003.
      device->keys_enabled = device->ops->enable_keys(device);
      *code = device->code_base | n;
      return 1;
    }
  }
  return 0;
}

const char* orba_key_name(OrbaWindow* window, int code) {
  for (const NameRow& row : SPECIAL_NAMES)
    if (row.code == code) return row.name;
  char text[1100];
  if (code < ORBA_EVENT_KEY || code >= ORBA_EVENT_KEY + SCAN_CODES) {
    if (!window) return nullptr;
    // Undoes the code built in orba_key_code: 0x20003 splits into base 0x20000 and button 3. Typed
    // characters have base 0, which is excluded so that a device without a code base does not
    // claim them.
    int base = code & ~0xFFFF;
    for (OrbaInputDevice* d = window->devices; d; d = d->next) {
      if (d->code_base == base && base != 0) {
        // The name is cut at 1000 characters so that the button suffix always fits. Interning lets
        // the result outlive the local buffer, though it may be null when memory runs out.
        snprintf(text, sizeof text, "%.1000s button %d", d->name, code & 0xFF);
        return orba_intern(text);
      }
    }
    return nullptr;
  }
  int scan = code - ORBA_EVENT_KEY;
  const char* name = scan_name(scan);
  if (name) return name;
  // parse_scan_code accepts this form, so an unnamed key can still be found by the name given
  // here.
  snprintf(text, sizeof text, "0x%x", scan);
  return orba_intern(text);
}

OrbaAxis* orba_axis_open(OrbaWindow* window, const char* name) {
  if (!window || !name) return nullptr;
  name = orba_alias_lookup(name);
  char device_name[64];
  int n = -1;
  if (!parse_device_ref(name, "%63[^.].axis[%d]", "%63s axis %d", device_name, &n) || n < 0)
    return nullptr;
  OrbaInputDevice* device = orba_device_find(window, device_name);
  if (!device || device->axes <= n) return nullptr;
  // Allocated before the device is opened, so running out of memory cannot leave a device open
  // without an axis to close it.
  OrbaAxis* axis = new (std::nothrow) OrbaAxis{device, n};
  if (!axis) return nullptr;
  // The count rises only once the device really opened.
  if (device->open_axes == 0 && !device->ops->open(device)) {
    delete axis;
    return nullptr;
  }
  // The axes of a device share this count: the first one opens the device, and later ones only add
  // to it.
  device->open_axes++;
  return axis;
}

void orba_axis_close(OrbaAxis* axis) {
  if (!axis) return;
  OrbaInputDevice* device = axis->device;
  // Releases the device only when the count falls from 1 to 0, and never lets the count go
  // negative.
  if (device->open_axes > 0 && --device->open_axes == 0) device->ops->release(device);
  delete axis;
}

int orba_axis_read(OrbaAxis* axis) {
  if (!axis) return 0;
  return axis->device->ops->read_axis(axis->device, axis->index);
}

const char* const* orba_axis_names(OrbaWindow* window) {
  // Gives callers a list they can walk to its null end even without a window or names.
  static const char* const EMPTY[] = {nullptr};
  if (!window || !window->axis_names) return EMPTY;
  return window->axis_names;
}

int64_t orba_server_time_ms(uint32_t server_ms, int64_t now_ms) {
  // The server's count is the monotonic clock cut to 32 bits: put it back
  // in the 2^32 window nearest to now.
  const int64_t WRAP = (int64_t)1 << 32;
  // Borrows the upper bits from now, which can land one wrap off. With now 0x100000005 and server
  // 0xFFFFFFFB the first guess is 0x1FFFFFFFB, more than half a wrap ahead, so one wrap is taken
  // off and the stamp lies 10 ms before now.
  int64_t stamp = (now_ms & ~(WRAP - 1)) | server_ms;
  if (stamp - now_ms > WRAP / 2) stamp -= WRAP;
  if (now_ms - stamp > WRAP / 2) stamp += WRAP;
  // A server on another machine or clock: its stamps mean nothing here.
  const int64_t TRUSTED = 10000;
  if (stamp > now_ms + TRUSTED || stamp < now_ms - TRUSTED) return -1;
  // A stamp up to 10 seconds ahead is accepted but pulled back to now.
  return stamp > now_ms ? now_ms : stamp;
}

// Frees the entries only; their interned texts remain.
void orba_aliases_reset_for_test() {
  while (g_aliases) {
    Alias* next = g_aliases->next;
    delete g_aliases;
    g_aliases = next;
  }
}

void orba_key_names_reset_for_test() {
  // With the flag down, leftover system names are ignored, so without video the built-in names
  // apply.
  g_system_names_made = false;
  if (SDL_WasInit(SDL_INIT_VIDEO)) orba_key_names_build();
}
