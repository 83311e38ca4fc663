#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/data/folders.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "base/data/index.h"
#include "base/data/inflate.h"

int64_t g_data_byte_limit = DATA_BYTE_LIMIT;

namespace {

// Longest path an "@" name may join to; a longer one fails the open
// rather than being cut into some other name.
constexpr size_t DATA_PATH_LIMIT = 511;
constexpr size_t GZ_PATH_LIMIT = 1024;
constexpr size_t BACKUP_PATH_LIMIT = 1000;
constexpr int BACKUP_NUMBERS = 9999;
constexpr size_t COPY_BLOCK = 65536;

bool mode_reads(const char* mode) {
  return strchr(mode, 'r') && !strchr(mode, '+');
}

void stream_clear(DataStream* stream) {
  memset(stream, 0, sizeof *stream);
  stream->pushed_back = -1;
  stream->byte_limit = INT64_MAX;
}

// fopen's open flags for mode ("r", "w", "a", each with "+" and "x").
int open_flags(const char* mode) {
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  bool update = strchr(mode, '+');
  if (mode[0] == 'r') return flags | (update ? O_RDWR : O_RDONLY);
  flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT;
  if (mode[0] == 'a') flags |= O_APPEND;
  if (strchr(mode, 'x')) flags |= O_EXCL;
  return flags;
}

// fopen of regular files only, with close-on-exec so that no stream leaks
// into a started program. A FIFO, a device or a folder in a file's place
// cannot be opened, as a missing file cannot: the open does not wait for
// a FIFO's writer, a device's bytes never end, and nothing is truncated
// before the check.
FILE* open_file(const char* path, const char* mode) {
  if (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a') return nullptr;
  int fd = open(path, open_flags(mode), 0666);
  if (fd < 0) return nullptr;
  struct stat status;
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || (mode[0] == 'w' && ftruncate(fd, 0) != 0)) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, mode);
  if (!file) close(fd);
  return file;
}

bool copy_file(const char* from, int to) {
  int source = open(from, O_RDONLY | O_CLOEXEC);
  if (source < 0) return false;
  static char block[COPY_BLOCK];
  bool good = true;
  for (;;) {
    ssize_t got = read(source, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      good = got == 0;
      break;
    }
    for (ssize_t done = 0; done < got && good;) {
      ssize_t put = write(to, block + done, (size_t)(got - done));
      if (put < 0 && errno == EINTR) continue;
      good = put > 0;
      if (good) done += put;
    }
    if (!good) break;
  }
  close(source);
  return good;
}

// Copies an existing file to the first free "path.~N~"; true when there is
// nothing to keep or the copy was made.
bool keep_backup(const char* path) {
  if (strlen(path) > BACKUP_PATH_LIMIT) return true;
  if (access(path, F_OK) != 0) return true;
  char backup[BACKUP_PATH_LIMIT + 16];
  for (int n = 1; n <= BACKUP_NUMBERS; n++) {
    snprintf(backup, sizeof backup, "%s.~%d~", path, n);
    int to = open(backup, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (to < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    bool good = copy_file(path, to);
    if (close(to) != 0) good = false;
    if (!good) unlink(backup);
    return good;
  }
  return false;
}

// A name that a write could take outside the home folder.
bool name_escapes(const char* name) {
  if (name[0] == '/' || name[0] == '\\') return true;
  for (const char* p = name; *p;) {
    size_t part = strcspn(p, "/\\");
    if (part == 2 && p[0] == '.' && p[1] == '.') return true;
    p += part;
    if (*p) p++;
  }
  return false;
}

// folder + rest, or null when it is too long or memory runs out.
char* folder_path(const char* folder, const char* rest) {
  char* path = data_path_join(folder, rest);
  if (path && strlen(path) > DATA_PATH_LIMIT) {
    free(path);
    return nullptr;
  }
  return path;
}

// Reading stops at the data layer's limit.
void limit_plain(DataStream* stream, int64_t size) {
  stream->byte_limit = size;
  if (size > g_data_byte_limit) {
    stream->byte_limit = g_data_byte_limit;
    stream->cut = 1;
  }
}

bool open_entry(DataStream* stream, const DataIndexEntry* entry, int compressed) {
  stream_clear(stream);
  stream->file = open_file(entry->path, "rb");
  if (!stream->file) return false;
  stream->member_start = entry->offset;
  limit_plain(stream, entry->size);
  if (fseeko(stream->file, entry->offset, SEEK_SET) != 0 || (compressed && !gz_begin(stream))) {
    data_close_file(stream);
    return false;
  }
  return true;
}

}  // namespace

DataStream* data_open(const char* name, const char* mode) {
  DataStream* stream = (DataStream*)malloc(sizeof(DataStream));
  if (!stream) return nullptr;
  if (!data_open_into(stream, name, mode)) {
    free(stream);
    return nullptr;
  }
  return stream;
}

int data_open_into(DataStream* stream, const char* name, const char* mode) {
  stream_clear(stream);
  data_index_build();
  if (name[0] != '@') return data_open_path(stream, name, mode);
  const char* rest = name + 1;
  bool reads = mode_reads(mode);
  if (!reads && name_escapes(rest)) return 0;
  // Writes stay in the home folder; reads try every folder in turn.
  int folders = reads ? data_folder_count() : (data_folder_count() > 0 ? 1 : 0);
  for (int k = 0; k < folders; k++) {
    char* path = folder_path(data_folder(k), rest);
    int opened = path && data_open_path(stream, path, mode);
    free(path);
    if (opened) return 1;
  }
  if (!reads) return 0;
  int compressed = 0;
  const DataIndexEntry* entry = data_index_find(rest, &compressed);
  return entry && open_entry(stream, entry, compressed);
}

int data_open_path(DataStream* stream, const char* path, const char* mode) {
  stream_clear(stream);
  bool reads = mode_reads(mode);
  if (!reads) data_make_parent_folders(path);
  if (mode[0] == '~') {
    mode++;
    if (!keep_backup(path)) return 0;
  }
  stream->file = open_file(path, mode);
  if (stream->file && reads) {
    struct stat status;
    if (fstat(fileno(stream->file), &status) == 0) limit_plain(stream, status.st_size);
  }
  if (!stream->file && reads) {
    size_t length = strlen(path);
    if (length + 3 >= GZ_PATH_LIMIT) return 0;
    char gz_path[GZ_PATH_LIMIT];
    memcpy(gz_path, path, length);
    memcpy(gz_path + length, ".gz", 4);
    stream->file = open_file(gz_path, mode);
    if (!stream->file) return 0;
    if (!gz_begin(stream)) {
      data_close_file(stream);
      return 0;
    }
  }
  return stream->file != nullptr;
}

void data_close_file(DataStream* stream) {
  gz_end(stream);
  if (stream->file) fclose(stream->file);
  stream->file = nullptr;
}

void data_close(DataStream* stream) {
  if (!stream) return;
  data_close_file(stream);
  free(stream);
}

// The path a rename name stands for, or null when it is too long or an
// "@" name would leave the home folder.
static char* rename_path(const char* name) {
  if (name[0] != '@') {
    if (strlen(name) > DATA_PATH_LIMIT) return nullptr;
    return strdup(name);
  }
  const char* home = data_folder(0);
  if (!home || name_escapes(name + 1)) return nullptr;
  return folder_path(home, name + 1);
}

int data_rename(const char* old_name, const char* new_name) {
  char* from = rename_path(old_name);
  char* to = rename_path(new_name);
  int done = 0;
  if (from && to) {
    // POSIX rename would silently replace an existing file.
    done = renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;
    if (!done && errno == EINVAL && link(from, to) == 0) done = unlink(from) == 0;
  }
  free(from);
  free(to);
  return done;
}

int stream_getc(DataStream* stream) { return stream_getc_inline(stream); }

int stream_peekc(DataStream* stream) {
  int byte = stream_getc(stream);
  if (byte >= 0) stream->pushed_back = byte;
  return byte;
}

char* stream_gets(DataStream* stream, char* buffer, int size) {
  if (size <= 0) return nullptr;
  int length = 0;
  while (length < size - 1) {
    int byte = stream_getc(stream);
    if (byte < 0) {
      if (length == 0) return nullptr;
      break;
    }
    buffer[length++] = (char)byte;
    if (byte == '\n') break;
  }
  buffer[length] = '\0';
  return buffer;
}

size_t stream_read(DataStream* stream, void* buffer, size_t count) {
  unsigned char* out = (unsigned char*)buffer;
  size_t done = 0;
  if (count > 0 && stream->pushed_back >= 0) {
    out[done++] = (unsigned char)stream->pushed_back;
    stream->pushed_back = -1;
  }
  int64_t left = stream->byte_limit - stream->position;
  size_t want = count - done;
  if (left < 0) left = 0;
  if ((uint64_t)left < want) want = (size_t)left;
  size_t got = 0;
  if (want) got = stream->compressed ? gz_read(stream, out + done, want)
                                     : fread(out + done, 1, want, stream->file);
  stream->position += (int64_t)got;
  return done + got;
}

int stream_past_limit(const DataStream* stream) {
  return stream->cut || (stream->compressed && stream->position >= stream->byte_limit);
}

int64_t stream_bytes_left(const DataStream* stream) {
  if (stream->compressed) return -1;
  int64_t left = stream->byte_limit - stream->position + (stream->pushed_back >= 0);
  return left > 0 ? left : 0;
}

int stream_read_int(DataStream* stream) {
  int32_t value;
  if (stream_scanf(stream, "%d", &value) != 1) return INT32_MIN;
  return value;
}

void stream_skip_comments(DataStream* stream) {
  // Repeats while a round takes something, so that an empty "#" line or a
  // blank before the next record does not stop the skipping.
  for (;;) {
    int64_t before = stream->position - (stream->pushed_back >= 0);
    int taken = 0;
    stream_scanf(stream, " #%*[^\n]%n", &taken);
    if (stream->position - (stream->pushed_back >= 0) == before) return;
  }
}

int stream_seek(DataStream* stream, int64_t offset) {
  if (stream->compressed || offset < 0 || offset >= stream->byte_limit) return 0;
  if (fseeko(stream->file, stream->member_start + offset, SEEK_SET) != 0) return 0;
  stream->pushed_back = -1;
  stream->position = offset;
  return 1;
}

int stream_putc(DataStream* stream, int byte) {
  if (stream->compressed) return 0;
  return putc_unlocked(byte, stream->file) != EOF;
}

int stream_puts(DataStream* stream, const char* text) {
  if (stream->compressed) return 0;
  return fputs(text, stream->file) >= 0;
}

size_t stream_write(DataStream* stream, const void* data, size_t count) {
  if (stream->compressed) return 0;
  return fwrite(data, 1, count, stream->file);
}

int stream_printf(DataStream* stream, const char* format, ...) {
  if (stream->compressed) return -1;
  va_list args;
  va_start(args, format);
  int written = vfprintf(stream->file, format, args);
  va_end(args);
  return written;
}

int stream_flush(DataStream* stream) { return fflush(stream->file) == 0; }

char* data_replace_temp_name(const char* name) {
  size_t length = strlen(name);
  if (length > DATA_PATH_LIMIT) return nullptr;
  char* temp = (char*)malloc(length + 5);
  if (!temp) return nullptr;
  memcpy(temp, name, length);
  memcpy(temp + length, ".new", 5);
  return temp;
}

DataStream* data_replace_open(const char* name) {
  char* temp = data_replace_temp_name(name);
  DataStream* stream = temp ? data_open(temp, "wb") : nullptr;
  free(temp);
  return stream;
}

int data_replace_close(DataStream* stream) {
  if (!stream) return 0;
  int good = fflush(stream->file) == 0 && !ferror(stream->file);
  if (good && fsync(fileno(stream->file)) != 0) good = 0;
  if (fclose(stream->file) != 0) good = 0;
  stream->file = nullptr;
  data_close(stream);
  return good;
}

int data_replace_can_commit(const char* name) {
  char* path = rename_path(name);
  struct stat status;
  int can = path && !(stat(path, &status) == 0 && S_ISDIR(status.st_mode));
  free(path);
  return can;
}

namespace {

struct ReplaceGroup {
  int open;
  int failed;
  GrowArray names;  // char*, owned
};
ReplaceGroup g_replace_group;

int rename_into_place(const char* name);

}  // namespace

void data_replace_group_begin() {
  g_replace_group.open = 1;
  g_replace_group.failed = 0;
  grow_array_init(&g_replace_group.names, sizeof(char*));
}

int data_replace_group_end(int commit) {
  ReplaceGroup& g = g_replace_group;
  g.open = 0;
  char** names = (char**)g.names.items;
  int good = commit && !g.failed;
  for (int i = 0; good && i < g.names.count; i++) {
    if (data_replace_can_commit(names[i])) continue;
    const char* slash = strrchr(names[i], '/');
    char line[DATA_PATH_LIMIT + 32];
    snprintf(line, sizeof line, "Can't open '%s'\n", slash ? slash + 1 : names[i]);
    msg_print(line);
    good = 0;
  }
  for (int i = 0; good && i < g.names.count; i++)
    if (!rename_into_place(names[i])) good = 0;
  for (int i = 0; i < g.names.count; i++) {
    if (!good) data_replace_discard(names[i]);
    free(names[i]);
  }
  grow_array_free(&g.names);
  return good;
}

int data_replace_commit(const char* name) {
  if (g_replace_group.open) {
    char* copy = strdup(name);
    if (!copy || !grow_array_push(&g_replace_group.names, &copy)) {
      free(copy);
      g_replace_group.failed = 1;
      return 0;
    }
    return 1;
  }
  return rename_into_place(name);
}

namespace {

int rename_into_place(const char* name) {
  char* temp = data_replace_temp_name(name);
  char* from = temp ? rename_path(temp) : nullptr;
  char* to = rename_path(name);
  // POSIX rename replaces the old file in one step: a reader sees either.
  int done = from && to && rename(from, to) == 0;
  free(temp);
  free(from);
  free(to);
  return done;
}

}  // namespace

void data_replace_discard(const char* name) {
  // A saver that gives up spoils its whole group.
  if (g_replace_group.open) g_replace_group.failed = 1;
  char* temp = data_replace_temp_name(name);
  char* path = temp ? rename_path(temp) : nullptr;
  if (path) unlink(path);
  free(temp);
  free(path);
}

int data_replace_end(DataStream* stream, const char* name) {
  if (data_replace_close(stream) && data_replace_commit(name)) return 1;
  data_replace_discard(name);
  return 0;
}
