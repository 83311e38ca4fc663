// The rule for data names that reach the game from outside.
#include <cstring>

#include "base/data/stream.h"

int data_name_is_safe(const char* name, size_t max_bytes) {
  if (!name || name[0] != '@' || name[1] == '/') return 0;
  size_t length = strnlen(name, max_bytes);
  if (length >= max_bytes) return 0;
  if (strstr(name, "..") || strchr(name, '\\')) return 0;
  for (size_t i = 0; i < length; i++)
    if ((unsigned char)name[i] < 32 || name[i] == 127) return 0;
  return 1;
}
