/*
 * Finds the folders game data lives in and builds paths below them. Both accessors go through
 * folders_find, which fills a static list on first use. That list owns its malloc'd strings, so a
 * pointer handed out by data_folder is valid only until the reset frees it. Opening the home
 * folder creates it first, then blocks until the launched program exits.
 */
#include "base/data/folders.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern char** environ;

namespace {

constexpr int MAX_FOLDERS = 2;
constexpr size_t MAKE_FOLDERS_LIMIT = 1024;

bool g_folders_known = false;
int g_folder_count = 0;
char* g_folders[MAX_FOLDERS];

// An environment value that names a folder: set, not empty. XDG asks that
// a relative XDG_DATA_HOME be ignored.
const char* env_folder(const char* name, bool must_be_absolute) {
  const char* value = getenv(name);
  if (!value || !value[0]) return nullptr;
  if (must_be_absolute && value[0] != '/') return nullptr;
  return value;
}

char* home_folder() {
  const char* data_home = env_folder("XDG_DATA_HOME", true);
  if (data_home) return data_path_join(data_home, "/Rutline/");
  const char* home = env_folder("HOME", true);
  if (home) return data_path_join(home, "/.local/share/Rutline/");
  return nullptr;
}

// An empty QZ_HOME would make the whole file system a data folder, so it
// counts as unset.
char* package_folder() {
  const char* qz_home = env_folder("QZ_HOME", false);
  if (qz_home) return data_path_join(qz_home, "/");
  char exe[PATH_MAX + 1];
  // readlink adds no terminator; the array's extra byte leaves room for one even when length is
  // PATH_MAX.
  ssize_t length = readlink("/proc/self/exe", exe, PATH_MAX);
  if (length <= 0) return nullptr;
  exe[length] = '\0';
  char* slash = strrchr(exe, '/');
  if (!slash) return nullptr;
  slash[1] = '\0';
  return data_path_join(exe, "");
}

void folders_find() {
  if (g_folders_known) return;
  // Set before the search, so a run that finds no folder does not search again at each call.
  g_folders_known = true;
  char* found[MAX_FOLDERS] = {home_folder(), package_folder()};
  for (char* folder : found)
    if (folder) g_folders[g_folder_count++] = folder;
}

}  // namespace

const char* data_folder(int index) {
  folders_find();
  if (index < 0 || index >= g_folder_count) return nullptr;
  return g_folders[index];
}

int data_folder_count() {
  folders_find();
  return g_folder_count;
}

char* data_path_join(const char* a, const char* b) {
  if (!a || !b) return nullptr;
  size_t length_a = strlen(a), length_b = strlen(b);
  char* joined = (char*)malloc(length_a + length_b + 1);
  if (!joined) return nullptr;
  size_t out = 0;
  for (const char* part : {a, b}) {
    for (const char* p = part; *p; p++) {
      char c = *p == '\\' ? '/' : *p;
      // out runs on across both parts, so a doubled "/" at the seam collapses too: "/home/u/" and
      // "/.local" give "/home/u/.local". Dropping characters only shortens the result, so the
      // allocation stays large enough.
      if (c == '/' && out > 0 && joined[out - 1] == '/') continue;
      joined[out++] = c;
    }
  }
  joined[out] = '\0';
  return joined;
}

void data_make_parent_folders(const char* path) {
  size_t length = strlen(path);
  if (length >= MAKE_FOLDERS_LIMIT) return;
  char prefix[MAKE_FOLDERS_LIMIT];
  // Starting at 1 skips the root. "/a//b/c" makes "/a", then "/a//b": the second "/" of the pair
  // is passed over and "c" is not made.
  for (size_t i = 1; i < length; i++) {
    if (path[i] != '/' || path[i - 1] == '/') continue;
    memcpy(prefix, path, i);
    prefix[i] = '\0';
    mkdir(prefix, 0755);
  }
}

int data_open_home_folder() {
  const char* home = data_folder(0);
  if (!home) return 0;
  // The folder ends in "/", so this makes the folder itself as well as its parents.
  data_make_parent_folders(home);
  char folder[PATH_MAX];
  size_t length = strlen(home);
  if (length >= sizeof folder) return 0;
  memcpy(folder, home, length + 1);
  if (length > 1 && folder[length - 1] == '/') folder[length - 1] = '\0';
  // The folder goes to the file manager as one argument; no shell sees it.
  char program[] = "xdg-open";
  char* argv[] = {program, folder, nullptr};
  pid_t child;
  if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return 0;
  int status = 0;
  // A signal can interrupt the wait; trying again still collects the child's exit status.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void data_folders_reset_for_test() {
  for (int i = 0; i < g_folder_count; i++) free(g_folders[i]);
  g_folder_count = 0;
  g_folders_known = false;
}
