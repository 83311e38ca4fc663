#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/data/folders.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "platform/log.h"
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

// Declared here, defined with the group below.
static int recover_for(const char* name);

DataStream* data_replace_open(const char* name) {
  // A swap a killed run left in this folder is settled before any of its
  // files is written again.
  if (!recover_for(name)) return nullptr;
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

int g_data_replace_steps_left = -1;

namespace {

// The group being collected: every commit noted, in order.
struct ReplaceGroup {
  int depth;  // begins not yet ended: a group begun inside one joins it
  int failed;
  GrowArray names;  // char*, owned
};
ReplaceGroup g_replace_group;

// A group's swap. A journal beside its first file lists every target and
// whether it had an old file; each old file is kept aside (name + ".old")
// before its new one is renamed over it, until the whole group is in
// place. So a step that fails, or a run killed part-way, leaves what the
// next save or load of the folder finishes (every new file written and on
// the disk) or, once the journal says "back", undoes.
constexpr size_t SWAP_PATH_BYTES = 4096;
constexpr char JOURNAL_NAME[] = ".replacing";
constexpr char BACK_MARK[] = "back";

struct SwapEntry {
  int had_old;
  char path[SWAP_PATH_BYTES];
};

struct Swap {
  char journal[SWAP_PATH_BYTES];
  SwapEntry* entries;
  int count;
  int back;  // the swap is being undone
  int failed_entry;
};

enum SwapResult { SWAP_DONE, SWAP_FAILED, SWAP_CUT };

bool path_exists(const char* path) {
  struct stat status;
  return lstat(path, &status) == 0;
}

// path + suffix into out; false when it does not fit.
bool path_with(char* out, const char* path, const char* suffix) {
  return (size_t)snprintf(out, SWAP_PATH_BYTES, "%s%s", path, suffix) < SWAP_PATH_BYTES;
}

// The journal of the folder that holds path.
bool journal_beside(char* out, const char* path) {
  const char* slash = strrchr(path, '/');
  int folder = slash ? (int)(slash - path) : 1;
  const char* base = slash ? path : ".";
  return (size_t)snprintf(out, SWAP_PATH_BYTES, "%.*s/%s", folder, base, JOURNAL_NAME) <
         SWAP_PATH_BYTES;
}

// Whether the swap may make one more file operation (the tests' cut).
bool swap_cut() {
  if (g_data_replace_steps_left == 0) return true;
  if (g_data_replace_steps_left > 0) g_data_replace_steps_left--;
  return false;
}

bool file_sync_close(FILE* file) {
  bool good = fflush(file) == 0 && !ferror(file) && fsync(fileno(file)) == 0;
  return fclose(file) == 0 && good;
}

// Written whole beside the folder's files before the first of them moves.
bool journal_write(const Swap* swap) {
  char temp[SWAP_PATH_BYTES];
  if (!path_with(temp, swap->journal, ".new")) return false;
  FILE* file = open_file(temp, "wb");
  if (!file) return false;
  for (int i = 0; i < swap->count; i++)
    fprintf(file, "%d %s\n", swap->entries[i].had_old, swap->entries[i].path);
  bool good = file_sync_close(file) && rename(temp, swap->journal) == 0;
  if (!good) unlink(temp);
  return good;
}

bool journal_mark_back(const Swap* swap) {
  FILE* file = open_file(swap->journal, "ab");
  if (!file) return false;
  fprintf(file, "%s\n", BACK_MARK);
  return file_sync_close(file);
}

// The swap a journal describes; false for one that cannot be read.
bool journal_read(Swap* swap) {
  FILE* file = open_file(swap->journal, "rb");
  if (!file) return false;
  GrowArray entries;
  if (!grow_array_init(&entries, sizeof(SwapEntry))) fatal_out_of_memory();
  char line[SWAP_PATH_BYTES + 8];
  SwapEntry entry;
  while (fgets(line, sizeof line, file)) {
    size_t length = strcspn(line, "\n");
    line[length] = '\0';
    if (!strcmp(line, BACK_MARK)) {
      swap->back = 1;
    } else if ((line[0] == '0' || line[0] == '1') && line[1] == ' ' && line[2] == '/' &&
               length - 2 < sizeof entry.path) {
      entry.had_old = line[0] == '1';
      memcpy(entry.path, line + 2, length - 1);
      if (!grow_array_push(&entries, &entry)) fatal_out_of_memory();
    }
  }
  fclose(file);
  swap->entries = (SwapEntry*)entries.items;
  swap->count = entries.count;
  return true;
}

// One target forward: its old file kept aside (a second name for it, or
// moved where the folder takes no links), then the new one over it.
SwapResult swap_place(const SwapEntry* entry) {
  char temp[SWAP_PATH_BYTES], aside[SWAP_PATH_BYTES];
  if (!path_with(temp, entry->path, ".new") || !path_with(aside, entry->path, ".old"))
    return SWAP_FAILED;
  if (!path_exists(temp)) return SWAP_DONE;
  if (entry->had_old && !path_exists(aside)) {
    if (swap_cut()) return SWAP_CUT;
    if (link(entry->path, aside) != 0 && rename(entry->path, aside) != 0) return SWAP_FAILED;
  }
  if (swap_cut()) return SWAP_CUT;
  return rename(temp, entry->path) == 0 ? SWAP_DONE : SWAP_FAILED;
}

// One target back: its old file again, or none when it had none.
SwapResult swap_restore(const SwapEntry* entry) {
  char temp[SWAP_PATH_BYTES], aside[SWAP_PATH_BYTES];
  if (!path_with(temp, entry->path, ".new") || !path_with(aside, entry->path, ".old"))
    return SWAP_FAILED;
  bool placed = !path_exists(temp);
  if (path_exists(aside)) {
    if (swap_cut()) return SWAP_CUT;
    if (rename(aside, entry->path) != 0) return SWAP_FAILED;
  } else if (!entry->had_old && placed && path_exists(entry->path)) {
    if (swap_cut()) return SWAP_CUT;
    if (unlink(entry->path) != 0) return SWAP_FAILED;
  }
  if (!placed) {
    if (swap_cut()) return SWAP_CUT;
    unlink(temp);
  }
  return SWAP_DONE;
}

SwapResult swap_unlink(const char* path) {
  if (!path_exists(path)) return SWAP_DONE;
  if (swap_cut()) return SWAP_CUT;
  unlink(path);
  return SWAP_DONE;
}

SwapResult swap_finish(Swap* swap) {
  char aside[SWAP_PATH_BYTES];
  for (int i = 0; i < swap->count; i++)
    if (path_with(aside, swap->entries[i].path, ".old") && swap_unlink(aside) == SWAP_CUT)
      return SWAP_CUT;
  return swap_unlink(swap->journal) == SWAP_CUT ? SWAP_CUT : SWAP_DONE;
}

// Forward while no step fails; else every target back to its old file.
// The journal goes only when the folder is whole again.
SwapResult swap_run(Swap* swap) {
  swap->failed_entry = -1;
  if (!swap->back) {
    for (int i = 0; i < swap->count && swap->failed_entry < 0; i++) {
      SwapResult result = swap_place(&swap->entries[i]);
      if (result == SWAP_CUT) return SWAP_CUT;
      if (result == SWAP_FAILED) swap->failed_entry = i;
    }
    if (swap->failed_entry < 0) return swap_finish(swap);
    if (swap_cut()) return SWAP_CUT;
    swap->back = 1;
    journal_mark_back(swap);
  }
  for (int i = swap->count - 1; i >= 0; i--) {
    SwapResult result = swap_restore(&swap->entries[i]);
    if (result != SWAP_DONE) return result;
  }
  return swap_unlink(swap->journal) == SWAP_CUT ? SWAP_CUT : SWAP_FAILED;
}

// Finishes or undoes the swap a killed run left beside path; true when
// none is left there.
bool recover_beside(const char* path) {
  Swap swap = {};
  if (!journal_beside(swap.journal, path)) return false;
  if (!path_exists(swap.journal)) return true;
  if (!journal_read(&swap)) return false;
  SwapResult result = swap_run(&swap);
  free(swap.entries);
  if (result != SWAP_CUT)
    orba_log("%s an interrupted save beside '%s'\n", result == SWAP_DONE ? "Finished" : "Undid",
             path);
  return !path_exists(swap.journal);
}

const char* file_part(const char* name) {
  const char* slash = strrchr(name, '/');
  return slash ? slash + 1 : name;
}

void cant_open(const char* name) {
  char line[DATA_PATH_LIMIT + 32];
  snprintf(line, sizeof line, "Can't open '%s'\n", file_part(name));
  msg_print(line);
}

// The noted group's swap, from a journal of its own; SWAP_CUT when the
// tests' cut stopped it as a kill would.
SwapResult group_swap(char** names, int count) {
  Swap swap = {};
  swap.entries = (SwapEntry*)mem_alloc_or_die(sizeof(SwapEntry) * (count ? count : 1));
  swap.count = count;
  bool ready = count > 0;
  for (int i = 0; ready && i < count; i++) {
    char* path = rename_path(names[i]);
    ready = path && path[0] == '/' && strlen(path) < SWAP_PATH_BYTES - 8;
    if (ready) {
      snprintf(swap.entries[i].path, SWAP_PATH_BYTES, "%s", path);
      swap.entries[i].had_old = path_exists(path);
    }
    free(path);
  }
  ready = ready && recover_beside(swap.entries[0].path);
  // An ".old" file no journal names is no kept old file of ours: one left
  // in its place would be taken for one.
  char aside[SWAP_PATH_BYTES];
  for (int i = 0; ready && i < count; i++)
    ready = path_with(aside, swap.entries[i].path, ".old") &&
            (unlink(aside) == 0 || errno == ENOENT);
  ready = ready && journal_beside(swap.journal, swap.entries[0].path) && journal_write(&swap);
  SwapResult result = ready ? swap_run(&swap) : SWAP_FAILED;
  if (swap.failed_entry >= 0) cant_open(names[swap.failed_entry]);
  free(swap.entries);
  return result;
}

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

void data_replace_group_begin() {
  ReplaceGroup& g = g_replace_group;
  if (g.depth++ > 0) return;
  g.failed = 0;
  if (!grow_array_init(&g.names, sizeof(char*))) fatal_out_of_memory();
}

int data_replace_group_end(int commit) {
  ReplaceGroup& g = g_replace_group;
  if (!commit) g.failed = 1;
  if (g.depth > 1) {
    g.depth--;
    return !g.failed;
  }
  g.depth = 0;
  char** names = (char**)g.names.items;
  int good = !g.failed;
  for (int i = 0; good && i < g.names.count; i++) {
    if (data_replace_can_commit(names[i])) continue;
    cant_open(names[i]);
    good = 0;
  }
  SwapResult result = good ? group_swap(names, g.names.count) : SWAP_FAILED;
  for (int i = 0; i < g.names.count; i++) {
    // A cut run leaves its files as a killed one would.
    if (result == SWAP_FAILED) data_replace_discard(names[i]);
    free(names[i]);
  }
  grow_array_free(&g.names);
  return result == SWAP_DONE;
}

static int recover_for(const char* name) {
  char* path = rename_path(name);
  int done = path && recover_beside(path);
  free(path);
  return done;
}

int data_replace_recover(const char* folder) {
  char name[DATA_PATH_LIMIT + 2];
  if ((size_t)snprintf(name, sizeof name, "%s/x", folder) >= sizeof name) return 0;
  return recover_for(name);
}

int data_replace_commit(const char* name) {
  if (g_replace_group.depth > 0) {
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

void data_replace_discard(const char* name) {
  // A saver that gives up spoils its whole group.
  if (g_replace_group.depth > 0) g_replace_group.failed = 1;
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
