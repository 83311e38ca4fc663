#include "base/data/index.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data/folders.h"
#include "base/util/core.h"

namespace {

constexpr int ARCHIVE_LINE_BYTES = 1023;

bool g_built = false;
GrowArray g_entries;  // DataIndexEntry, in lookup order once built
GrowArray g_owned;    // char*: every text the entries point at
const char** g_names = nullptr;

DataIndexEntry* entry_at(int index) { return (DataIndexEntry*)g_entries.items + index; }

// A copy of the text kept until the index is reset; null when memory ran out.
char* keep_text(const char* text, size_t length) {
  char* copy = (char*)malloc(length + 1);
  if (!copy) return nullptr;
  memcpy(copy, text, length);
  copy[length] = '\0';
  if (!grow_array_push(&g_owned, &copy)) {
    free(copy);
    return nullptr;
  }
  return copy;
}

void add_entry(const char* path, const char* name, int64_t offset, int64_t size, int priority) {
  DataIndexEntry entry = {path, name, offset, size, priority};
  grow_array_push(&g_entries, &entry);
}

// Joins folder and entry with one "/"; null when memory runs out.
char* join_child(const char* folder, const char* child) {
  size_t length = strlen(folder);
  while (length > 0 && folder[length - 1] == '/') length--;
  size_t child_length = strlen(child);
  char* joined = (char*)malloc(length + child_length + 2);
  if (!joined) return nullptr;
  memcpy(joined, folder, length);
  joined[length] = '/';
  memcpy(joined + length + 1, child, child_length + 1);
  return joined;
}

// Every regular file below folder, named relative to the data folder.
// Links to folders are not followed, so a link loop cannot recurse forever.
void scan_folder(const char* folder, const char* relative, int priority) {
  DIR* dir = opendir(folder);
  if (!dir) return;
  while (dirent* item = readdir(dir)) {
    if (!strcmp(item->d_name, ".") || !strcmp(item->d_name, "..")) continue;
    char* path = join_child(folder, item->d_name);
    char* name = relative ? join_child(relative, item->d_name) : strdup(item->d_name);
    struct stat status;
    if (path && name && lstat(path, &status) == 0) {
      if (S_ISLNK(status.st_mode) && (stat(path, &status) != 0 || S_ISDIR(status.st_mode)))
        status.st_mode = 0;
      if (S_ISDIR(status.st_mode)) {
        scan_folder(path, name, priority);
      } else if (S_ISREG(status.st_mode)) {
        const char* kept_path = keep_text(path, strlen(path));
        const char* kept_name = keep_text(name, strlen(name));
        if (kept_path && kept_name) add_entry(kept_path, kept_name, 0, status.st_size, priority);
      }
    }
    free(path);
    free(name);
  }
  closedir(dir);
}

// One header line into line (terminated); its byte count, or -1 when it
// does not end in "\n" within the line limit.
int read_header_line(FILE* file, char (&line)[ARCHIVE_LINE_BYTES + 1]) {
  int length = 0;
  while (length < ARCHIVE_LINE_BYTES) {
    int c = getc(file);
    if (c == EOF) break;
    line[length++] = (char)c;
    if (c == '\n') {
      line[length] = '\0';
      return length;
    }
  }
  return -1;
}

// The member name after the number and its one separator, runs of "/"
// collapsed; null when the line holds no name.
const char* member_name(const char* after_number, const char* line_end) {
  if (after_number >= line_end) return nullptr;
  const char* start = after_number + 1;
  if (start >= line_end) return nullptr;
  char name[ARCHIVE_LINE_BYTES + 1];
  size_t out = 0;
  for (const char* p = start; p < line_end && *p; p++) {
    if (*p == '/' && out > 0 && name[out - 1] == '/') continue;
    name[out++] = *p;
  }
  if (out == 0) return nullptr;
  return keep_text(name, out);
}

// Reads one archive's header and adds its members, or nothing when the
// header is damaged or its members run past the end of the file.
void read_archive(const char* path, int priority) {
  FILE* file = fopen(path, "rbe");
  if (!file) return;
  struct stat status;
  int first = g_entries.count;
  bool ended = false;
  if (fstat(fileno(file), &status) == 0) {
    // Members lie back to back after the header in the order of their
    // lines, a nameless one too: its bytes still take their place.
    int64_t header_bytes = 0, body_bytes = 0;
    char line[ARCHIVE_LINE_BYTES + 1];
    for (;;) {
      int length = read_header_line(file, line);
      if (length < 0) break;
      header_bytes += length;
      char* end = nullptr;
      errno = 0;
      long long size = strtoll(line, &end, 10);
      if (end == line) {
        ended = strcmp(line, "-\n") == 0;
        break;
      }
      if (size < 0 || errno == ERANGE || size > status.st_size - body_bytes) break;
      const char* name = member_name(end, line + length - 1);
      if (name) add_entry(path, name, body_bytes, size, priority);
      body_bytes += size;
    }
    if (body_bytes > status.st_size - header_bytes) ended = false;
    for (int i = first; ended && i < g_entries.count; i++) entry_at(i)->offset += header_bytes;
  }
  fclose(file);
  if (!ended) g_entries.count = first;
}

bool is_archive_name(const char* name) {
  size_t length = strlen(name);
  return length > 4 && strcmp(name + length - 4, ".vak") == 0;
}

void sort_entries(HeapCompare compare) {
  heap_sort(g_entries.items, (size_t)g_entries.count, sizeof(DataIndexEntry), compare);
}

void make_name_list() {
  g_names = (const char**)malloc(sizeof(char*) * ((size_t)g_entries.count + 1));
  if (!g_names) return;
  int count = 0;
  for (int i = 0; i < g_entries.count; i++) {
    const char* name = entry_at(i)->name;
    if (count == 0 || strcmp(g_names[count - 1], name) != 0) g_names[count++] = name;
  }
  g_names[count] = nullptr;
}

int cmp_tail(const DataIndexEntry* a, const DataIndexEntry* b) {
  int by_path = strcmp(a->path, b->path);
  if (by_path) return by_path;
  return (a->offset > b->offset) - (a->offset < b->offset);
}

}  // namespace

int data_index_cmp_name(const void* a, const void* b) {
  const DataIndexEntry* x = (const DataIndexEntry*)a;
  const DataIndexEntry* y = (const DataIndexEntry*)b;
  int by_name = strcmp(x->name, y->name);
  if (by_name) return by_name;
  if (x->priority != y->priority) return x->priority > y->priority ? 1 : -1;
  return cmp_tail(x, y);
}

int data_index_cmp_priority(const void* a, const void* b) {
  const DataIndexEntry* x = (const DataIndexEntry*)a;
  const DataIndexEntry* y = (const DataIndexEntry*)b;
  if (x->priority != y->priority) return x->priority > y->priority ? 1 : -1;
  int by_name = strcmp(x->name, y->name);
  if (by_name) return by_name;
  return cmp_tail(x, y);
}

int data_index_build() {
  if (g_built) return 1;
  g_built = true;
  grow_array_init(&g_entries, sizeof(DataIndexEntry));
  grow_array_init(&g_owned, sizeof(char*));
  int folders = data_folder_count();
  for (int k = 0; k < folders; k++) scan_folder(data_folder(k), nullptr, k);
  sort_entries(data_index_cmp_name);
  int plain_count = g_entries.count;
  int archives = 0;
  for (int i = 0; i < plain_count; i++) {
    if (!is_archive_name(entry_at(i)->name)) continue;
    read_archive(entry_at(i)->path, folders + archives);
    archives++;
  }
  sort_entries(data_index_cmp_name);
  make_name_list();
  sort_entries(data_index_cmp_priority);
  return 1;
}

const char* const* data_names() {
  data_index_build();
  return g_names;
}

const DataIndexEntry* data_index_find(const char* name, int* compressed) {
  data_index_build();
  size_t length = strlen(name);
  for (int i = 0; i < g_entries.count; i++) {
    const DataIndexEntry* entry = entry_at(i);
    if (strcasecmp(entry->name, name) == 0) {
      *compressed = 0;
      return entry;
    }
    if (strncasecmp(entry->name, name, length) == 0 &&
        strcasecmp(entry->name + length, ".gz") == 0) {
      *compressed = 1;
      return entry;
    }
  }
  return nullptr;
}

void data_index_reset_for_test() {
  for (int i = 0; i < g_owned.count; i++) free(((char**)g_owned.items)[i]);
  grow_array_free(&g_owned);
  grow_array_free(&g_entries);
  free(g_names);
  g_names = nullptr;
  g_built = false;
}
