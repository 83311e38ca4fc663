#include "base/util/msg.h"

#include <cstdarg>
#include <cstdio>
#include <cstdint>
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
// A line kept to be told with its count.
constexpr size_t LAST_BYTES = 256;
// The senders whose rates are kept; any further sender shares one more.
constexpr int SENDERS = 16;
constexpr size_t SENDER_BYTES = 32;

// The lines of one kind or one sender counted since the last one written.
struct Counted {
  bool seen;
  double written;    // g_clock of the last line written
  uint64_t shown;    // that line's hash
  int hidden;        // lines counted since
  bool same;         // all of them that line again
  char shown_text[LAST_BYTES];
  char last_text[LAST_BYTES];  // the newest counted line
};

// A person sending lines: the times of his newest MSG_SENDER_LINES.
struct Sender {
  char name[SENDER_BYTES];
  double arrivals[MSG_SENDER_LINES];  // a ring, oldest at next once filled
  int next, filled;
  double newest;
  Counted counted;
};

Counted g_kinds[MSG_KINDS];  // [0]: the game's own lines
Sender g_senders[SENDERS + 1];  // the last: every sender beyond the table
int g_pending = 0;  // records with lines counted but not yet told
double g_next_tell = 0;  // g_clock when the first of them is due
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

// The text as one line: itself when it already is one (so that a clean
// line of any length reaches the log whole), else its cleaned copy.
const char* one_line(const char* text) {
  size_t length = strlen(text);
  size_t body = length > 0 && text[length - 1] == '\n' ? length - 1 : length;
  for (size_t i = 0; i < body; i++)
    if (!orba_text_printable((unsigned char)text[i])) {
      msg_clean(g_clean, sizeof g_clean, text, length, true);
      return g_clean;
    }
  return text;
}

// FNV-1a of the whole line: a repeat is the same line however long.
uint64_t line_hash(const char* line) {
  uint64_t h = 14695981039346656037ull;
  for (const char* c = line; *c; c++) h = (h ^ (unsigned char)*c) * 1099511628211ull;
  return h;
}

// A line without its line end, cut to fit.
void keep(char (&to)[LAST_BYTES], const char* line) {
  size_t n = strnlen(line, LAST_BYTES - 1);
  if (n > 0 && line[n - 1] == '\n') n--;
  memcpy(to, line, n);
  to[n] = 0;
}

bool within(const Counted& c) { return c.seen && g_clock - c.written < MSG_REPEAT_SECONDS; }

void count(Counted* c, const char* line, uint64_t hash) {
  if (c->hidden++ == 0) {
    double due = c->written + MSG_REPEAT_SECONDS;
    if (g_pending++ == 0 || due < g_next_tell) g_next_tell = due;
    c->same = true;
  }
  c->same = c->same && c->seen && hash == c->shown;
  keep(c->last_text, line);
}

void written(Counted* c, const char* line, uint64_t hash) {
  c->seen = true;
  c->written = g_clock;
  c->shown = hash;
  keep(c->shown_text, line);
}

// The count as a line of its own, then nothing is pending. Repeats of
// the line written before are told with that line; other lines by their
// number, with the newest of a kind or the sender's name.
void tell(Counted* c, const char* sender) {
  char line[LAST_BYTES + 96];
  int n = c->hidden;
  // One line counted is told as itself: a count of one reads as a third.
  if (n == 1)
    snprintf(line, sizeof line, "%s\n", c->last_text);
  else if (c->same)
    snprintf(line, sizeof line, "%s (%d more lines like this)\n", c->shown_text, n);
  else if (sender)
    snprintf(line, sizeof line, "%d lines from %s not shown\n", n,
             sender[0] ? sender : "the server");
  else
    snprintf(line, sizeof line, "%d more lines of this kind, the last: %s\n", n, c->last_text);
  write_line(line);
  c->written = g_clock;
  c->hidden = 0;
  g_pending--;
}

// The sender of this name, else a place for him: one never used, or the
// longest idle for a second with nothing counted; else the one shared by
// every sender beyond the table.
Sender* sender_of(const char* name) {
  Sender* idle = nullptr;
  for (int i = 0; i < SENDERS; i++) {
    Sender* s = &g_senders[i];
    if (s->filled && strcmp(s->name, name) == 0) return s;
    bool free = !s->filled || (g_clock - s->newest >= MSG_REPEAT_SECONDS && !s->counted.hidden);
    if (free && (!idle || !s->filled || (idle->filled && s->newest < idle->newest))) idle = s;
  }
  if (!idle) {
    Sender* others = &g_senders[SENDERS];
    snprintf(others->name, sizeof others->name, "other players");
    return others;
  }
  memset(idle, 0, sizeof *idle);
  snprintf(idle->name, sizeof idle->name, "%s", name);
  return idle;
}

// Whether this line is beyond a person's rate: MSG_SENDER_LINES lines of
// his came within the last second. Every line counts, shown or not, so a
// flood stays counted for as long as it lasts.
bool too_fast(Sender* s) {
  bool fast = s->filled == MSG_SENDER_LINES && g_clock - s->arrivals[s->next] < MSG_REPEAT_SECONDS;
  s->arrivals[s->next] = g_clock;
  s->next = (s->next + 1) % MSG_SENDER_LINES;
  if (s->filled < MSG_SENDER_LINES) s->filled++;
  s->newest = g_clock;
  return fast;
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
    out[i] = orba_text_printable((unsigned char)text[i]) ? text[i] : MSG_PLACEHOLDER;
  if (line_end) out[n++] = '\n';
  out[n] = 0;
  return n;
}

void msg_tell_repeats() {
  if (g_pending == 0 || g_clock < g_next_tell) return;
  // Each count due is told; the next due time is that of the rest.
  double next = 0;
  bool any = false;
  auto due = [&](Counted* c, const char* sender) {
    if (!c->hidden) return;
    if (g_clock - c->written >= MSG_REPEAT_SECONDS) {
      tell(c, sender);
      return;
    }
    double at = c->written + MSG_REPEAT_SECONDS;
    if (!any || at < next) next = at;
    any = true;
  };
  for (Counted& c : g_kinds) due(&c, nullptr);
  for (Sender& s : g_senders) due(&s.counted, s.name);
  g_next_tell = next;
}

int msg_print_kind(int kind, const char* text) {
  if (!text) text = "";
  msg_tell_repeats();
  const char* line = one_line(text);
  uint64_t hash = line_hash(line);
  if (kind < 0 || kind >= MSG_KINDS) kind = 0;
  Counted* c = &g_kinds[kind];
  // The game's own lines are limited only when one repeats; a line of a
  // server's kind whenever another came within the second.
  if (within(*c) && (kind != 0 || hash == c->shown)) {
    count(c, line, hash);
    return g_msg_visible;
  }
  // A line written: the count before it goes first.
  if (c->hidden) tell(c, nullptr);
  int visible = write_line(line);
  written(c, line, hash);
  return visible;
}

int msg_print_from(const char* sender, const char* text) {
  if (!text) text = "";
  if (!sender) sender = "";
  msg_tell_repeats();
  const char* line = one_line(text);
  uint64_t hash = line_hash(line);
  Sender* s = sender_of(sender);
  Counted* c = &s->counted;
  bool fast = too_fast(s);
  if (fast || (within(*c) && hash == c->shown)) {
    count(c, line, hash);
    return g_msg_visible;
  }
  if (c->hidden) tell(c, s->name);
  int visible = write_line(line);
  written(c, line, hash);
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
  memset(g_senders, 0, sizeof g_senders);
  g_pending = 0;
  g_next_tell = 0;
}
