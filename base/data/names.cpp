// The rule for data names that reach the game from outside.
#include <cstring>

#include "base/data/stream.h"
#include "platform/log.h"

int data_name_is_safe(const char* name, size_t max_bytes) {
  if (!name || name[0] != '@' || name[1] == '/') return 0;
  size_t length = strnlen(name, max_bytes);
  if (length >= max_bytes) return 0;
  if (strstr(name, "..") || strchr(name, '\\')) return 0;
  for (size_t i = 0; i < length; i++)
    if (!orba_text_printable((unsigned char)name[i])) return 0;
  return 1;
}
