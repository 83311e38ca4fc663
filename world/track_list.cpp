// The track list, built once at start-up from the data names.
#include "world/track_list.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/data/index.h"
#include "base/data/stream.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "platform/log.h"

namespace {

constexpr int DESC_BYTES = 256;

// The folder of a track's ground file name, or null when the name is not
// one ("folder/terrain.hf" or "folder/terrain.hf.gz", one level deep).
char* track_folder(const char* name) {
  // A track folder is one level below a data folder: its name travels to
  // servers and into demos, which take no paths.
  const char* slash = strchr(name, '/');
  if (!slash || slash == name || strchr(slash + 1, '/')) return nullptr;
  if (strcmp(slash, "/terrain.hf") != 0 && strcmp(slash, "/terrain.hf.gz") != 0) return nullptr;
  size_t length = (size_t)(slash - name);
  char* folder = (char*)mem_alloc_or_die(length + 1);
  memcpy(folder, name, length);
  folder[length] = 0;
  return folder;
}

// The first line of the folder's "desc", else the folder's own name.
char* display_name(const char* folder) {
  char path[DESC_BYTES + 16];
  snprintf(path, sizeof path, "@%.*s/desc", DESC_BYTES - 8, folder);
  DataStream* desc = data_open(path, "rb");
  if (!desc) return strutil_intern(folder);
  char line[DESC_BYTES];
  int length = 0;
  for (int c; length < DESC_BYTES - 1 && (c = stream_getc(desc)) != -1;) {
    if (c == '\r' || c == '\n' || c == 0) break;
    line[length++] = (char)c;
  }
  line[length] = 0;
  data_close(desc);
  char shown[DESC_BYTES];
  msg_clean(shown, sizeof shown, line, (size_t)length, false);
  return strutil_intern(shown);
}

// A folder name the game can show and write: it goes into demos, results
// and to servers as it stands, so one with any byte but printable ASCII is
// left out of the list (and told, cleaned).
bool printable_folder(const char* folder) {
  for (const char* c = folder; *c; c++)
    if (!orba_text_printable((unsigned char)*c)) {
      char shown[DESC_BYTES];
      msg_clean(shown, sizeof shown, folder, strlen(folder), false);
      orba_log("Track folder '%s' left out: its name is not printable ASCII\n", shown);
      return false;
    }
  return true;
}

// 1 when a sorts after b: the first differing character, lower-cased, is
// greater.
bool name_after(const char* a, const char* b) {
  for (;; a++, b++) {
    int x = tolower((unsigned char)*a), y = tolower((unsigned char)*b);
    if (x != y) return x > y;
    if (!x) return false;
  }
}

}  // namespace

void track_list_free() {
  for (int i = 0; i < g_setting_track.count; i++) free(g_track_dirs[i]);
  free(g_track_dirs);
  free((void*)g_setting_track.options);
  g_track_dirs = nullptr;
  g_setting_track.options = nullptr;
  g_setting_track.count = 0;
  g_setting_track.current = 0;
}

int track_list_build() {
  track_list_free();
  const char* const* names = data_names();
  int room = 0;
  for (int i = 0; names && names[i]; i++) room++;
  g_track_dirs = (char**)mem_alloc_or_die(sizeof(char*) * (room + 1));
  g_setting_track.options = (const char**)mem_alloc_or_die(sizeof(char*) * (room + 1));
  int count = 0;
  for (int i = 0; names && names[i]; i++) {
    char* folder = track_folder(names[i]);
    if (!folder) continue;
    // "x/terrain.hf" and "x/terrain.hf.gz" are one track.
    bool seen = false;
    for (int k = 0; k < count && !seen; k++) seen = strcmp(g_track_dirs[k], folder) == 0;
    if (seen || !printable_folder(folder)) {
      free(folder);
      continue;
    }
    g_track_dirs[count] = folder;
    g_setting_track.options[count] = display_name(folder);
    g_setting_track.count = ++count;
  }
  // An exchange sort, both lists together.
  const char** shown = g_setting_track.options;
  for (int i = 0; i < count; i++)
    for (int j = i + 1; j < count; j++)
      if (name_after(shown[i], shown[j])) {
        const char* s = shown[i];
        shown[i] = shown[j];
        shown[j] = s;
        char* d = g_track_dirs[i];
        g_track_dirs[i] = g_track_dirs[j];
        g_track_dirs[j] = d;
      }
  if (g_debug_level >= 1)
    for (int i = 0; i < count; i++) orba_log("%s -> %s\n", g_track_dirs[i], shown[i]);
  return count;
}

int track_list_find(const char* folder) {
  if (!folder) return -1;
  for (int i = 0; i < g_setting_track.count; i++)
    if (strcmp(g_track_dirs[i], folder) == 0) return i;
  return -1;
}
