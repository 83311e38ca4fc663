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

int msg_print(const char* text) {
  if (!text) text = "";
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

int msg_printf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return msg_print(text);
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
}
