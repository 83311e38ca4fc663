#include "base/util/msg.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/util/core.h"
#include "platform/log.h"

char g_msg_ring[MSG_RING_LINES][MSG_LINE_BYTES];
int g_msg_head = 0;
int g_msg_visible = 0;
double g_msg_hide_time = 0.0;

namespace {

// A cleaned line; outside texts are packets of at most 1023 bytes.
constexpr size_t CLEAN_BYTES = 4096;
// The game's own line before, kept whole for the comparison; a longer
// line is never taken for a repeat.
constexpr size_t OWN_BYTES = 1024;
// The newest counted line of a kind, told with its count.
constexpr size_t LAST_BYTES = 256;

struct Repeat {
  bool seen;
  double written;  // g_clock of the last line of this kind written
  int hidden;      // lines counted since
  char last[LAST_BYTES];
};

Repeat g_kinds[MSG_KINDS];  // [0]: the game's own lines
char g_own_text[OWN_BYTES];
bool g_own_long = false;
int g_pending = 0;  // kinds with lines counted but not yet told
char g_clean[CLEAN_BYTES];

// Log, ring and HUD: the one place a line is written.
int write_line(const char* text) {
  size_t length = strlen(text);
  if (length > 0 && text[length - 1] == '\n') {
    orba_log("%s", text);
  } else {
    orba_log("%s\n", text);
  }
  char* line = g_msg_ring[g_msg_head];
  size_t kept = length < MSG_LINE_BYTES - 1 ? length : MSG_LINE_BYTES - 1;
  memset(line, 0, MSG_LINE_BYTES);
  memcpy(line, text, kept);
  g_msg_head = (g_msg_head + 1) % MSG_RING_LINES;
  if (g_msg_visible < MSG_HUD_LINES) g_msg_visible++;
  g_msg_hide_time = g_clock + MSG_HUD_SECONDS;
  return g_msg_visible;
}

bool control(unsigned char c) { return c < 32 || c == 127; }

// The text as one line: itself when it already is one (so that a clean
// line of any length reaches the log whole), else its cleaned copy.
const char* one_line(const char* text) {
  size_t length = strlen(text);
  size_t body = length > 0 && text[length - 1] == '\n' ? length - 1 : length;
  for (size_t i = 0; i < body; i++)
    if (control((unsigned char)text[i])) {
      msg_clean(g_clean, sizeof g_clean, text, length, true);
      return g_clean;
    }
  return text;
}

void keep_last(Repeat* r, const char* line) {
  size_t n = strnlen(line, sizeof r->last - 1);
  memcpy(r->last, line, n);
  r->last[n] = 0;
}

void count(Repeat* r, const char* line) {
  if (r->hidden++ == 0) g_pending++;
  keep_last(r, line);
}

// The newest counted line, with how many more were counted beside it.
void tell_count(Repeat* r) {
  char line[LAST_BYTES + 32];
  size_t length = strlen(r->last);
  if (length > 0 && r->last[length - 1] == '\n') length--;
  if (r->hidden > 1)
    snprintf(line, sizeof line, "%.*s (%d more)\n", (int)length, r->last, r->hidden - 1);
  else
    snprintf(line, sizeof line, "%.*s\n", (int)length, r->last);
  write_line(line);
  r->written = g_clock;
  r->hidden = 0;
  g_pending--;
}

void written(Repeat* r, const char* line) {
  r->seen = true;
  r->written = g_clock;
  keep_last(r, line);
}

bool within(const Repeat& r) { return r.seen && g_clock - r.written < MSG_REPEAT_SECONDS; }

int print_own(const char* line) {
  Repeat* own = &g_kinds[0];
  bool same = own->seen && !g_own_long && strcmp(line, g_own_text) == 0;
  if (same && within(*own)) {
    count(own, line);
    return g_msg_visible;
  }
  // A differing line: the count of the one before goes first.
  if (own->hidden) tell_count(own);
  int visible = write_line(line);
  written(own, line);
  size_t length = strlen(line);
  g_own_long = length >= sizeof g_own_text;
  if (!g_own_long) memcpy(g_own_text, line, length + 1);
  return visible;
}

}  // namespace

size_t msg_clean(char* out, size_t size, const char* text, size_t length, bool keep_line_end) {
  if (size == 0) return 0;
  if (!text) text = "";
  size_t end = strnlen(text, length);
  bool line_end = false;
  if (keep_line_end && end > 0 && text[end - 1] == '\n' && size >= 2) {
    line_end = true;
    end--;
    if (end > 0 && text[end - 1] == '\r') end--;
  }
  size_t room = size - 1 - (line_end ? 1 : 0);
  size_t n = end < room ? end : room;
  for (size_t i = 0; i < n; i++)
    out[i] = control((unsigned char)text[i]) ? MSG_PLACEHOLDER : text[i];
  if (line_end) out[n++] = '\n';
  out[n] = 0;
  return n;
}

void msg_tell_repeats() {
  if (g_pending == 0) return;
  for (Repeat& r : g_kinds)
    if (r.hidden && g_clock - r.written >= MSG_REPEAT_SECONDS) tell_count(&r);
}

int msg_print_kind(int kind, const char* text) {
  if (!text) text = "";
  msg_tell_repeats();
  const char* line = one_line(text);
  if (kind <= 0 || kind >= MSG_KINDS) return print_own(line);
  Repeat* r = &g_kinds[kind];
  if (within(*r)) {
    count(r, line);
    return g_msg_visible;
  }
  int visible = write_line(line);
  written(r, line);
  return visible;
}

int msg_print(const char* text) { return msg_print_kind(0, text); }

int msg_printf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return msg_print(text);
}

int msg_printf_kind(int kind, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return msg_print_kind(kind, text);
}

const char* msg_ring_line(int back) {
  int index = (g_msg_head - back) % MSG_RING_LINES;
  if (index < 0) index += MSG_RING_LINES;
  return g_msg_ring[index];
}

void msg_reset_for_test() {
  memset(g_msg_ring, 0, sizeof g_msg_ring);
  g_msg_head = 0;
  g_msg_visible = 0;
  g_msg_hide_time = 0.0;
  memset(g_kinds, 0, sizeof g_kinds);
  g_own_text[0] = 0;
  g_own_long = false;
  g_pending = 0;
}
