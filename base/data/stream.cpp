/*
 * Opens data by name and carries the reading, seeking and writing on the resulting streams. A name
 * starting with "@" is looked up in the data folders and, for a read, then in the index; another
 * name is used as a path. Reads share position, byte_limit and the single pushed_back byte:
 * position already counts a pushed-back byte, so the logical place is one less while one is held.
 * Writers remember their first failure in write_error until data_close_written reports it.
 * Compressed streams refuse seeks and writes.
 */
#include <fcntl.h>
#include <sys/file.h>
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
#include "base/data/open.h"

// limit_plain copies this into a stream as it opens, so a change does not reach limits it has
// already set.
int64_t g_data_byte_limit = DATA_BYTE_LIMIT;

namespace {

constexpr size_t GZ_PATH_LIMIT = 1024;
constexpr size_t BACKUP_PATH_LIMIT = 1000;
constexpr int BACKUP_NUMBERS = 9999;
constexpr size_t COPY_BLOCK = 65536;

// A "+" counts as writing even in "r+", which therefore gets neither the search through all
// folders nor the ".gz" fallback.
bool mode_reads(const char* mode) {
  return strchr(mode, 'r') && !strchr(mode, '+');
}

// The old contents are overwritten without closing anything, so the stream must not own an open
// file. The pushed-back byte starts at -1 because 0 is a valid data byte.
void stream_clear(DataStream* stream) {
  memset(stream, 0, sizeof *stream);
  stream->pushed_back = -1;
  stream->byte_limit = INT64_MAX;
}

// fopen's open flags for mode ("r", "w", "a", each with "+" and "x"). No
// write follows a link at the file's own name.
int open_flags(const char* mode) {
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  bool update = strchr(mode, '+');
  if (mode[0] == 'r') return flags | (update ? O_RDWR | O_NOFOLLOW : O_RDONLY);
  // O_TRUNC is left out on purpose of order: data_file_adopt empties a "w" file itself, after its
  // checks.
  flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW;
  if (mode[0] == 'a') flags |= O_APPEND;
  if (strchr(mode, 'x')) flags |= O_EXCL;
  return flags;
}

// fdopen's words for mode, without the "x" it may not know.
const char* stream_mode(const char* mode) {
  bool update = strchr(mode, '+');
  if (mode[0] == 'r') return update ? "r+b" : "rb";
  if (mode[0] == 'a') return update ? "a+b" : "ab";
  return update ? "w+b" : "wb";
}

}  // namespace

// A FIFO, a device or a folder in a file's place cannot be opened, as a
// missing file cannot: the open does not wait for a FIFO's writer, a
// device's bytes never end, and nothing is truncated before the check.
FILE* data_file_adopt(int fd, const char* mode) {
  struct stat status;
  int flags = fcntl(fd, F_GETFL);
  bool plain = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  // The tests short-circuit from left to right, so ftruncate comes last and runs only on a regular
  // file that is back in blocking mode.
  if (!plain || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      (mode[0] == 'w' && ftruncate(fd, 0) != 0)) {
    // A successful fstat on a folder or FIFO sets no errno, hence EINVAL. The report precedes
    // close, which could change errno.
    if (!mode_reads(mode)) data_write_failed(plain ? errno : EINVAL);
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, stream_mode(mode));
  // The descriptor belongs to this function from the call on: fdopen hands it to the FILE on
  // success, and on failure it must be closed here.
  if (!file) close(fd);
  return file;
}

FILE* data_file_open(const char* path, const char* mode) {
  if (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a') return nullptr;
  int flags = open_flags(mode);
  int fd = open(path, flags, 0666);
  // A link where the file stands goes, and the new file takes its place:
  // the link's target is never written.
  if (fd < 0 && errno == ELOOP && mode[0] == 'w' && !(flags & O_EXCL) && unlink(path) == 0)
    fd = open(path, flags | O_EXCL, 0666);
  if (fd < 0) {
    if (mode[0] != 'r') data_write_failed(errno);
    return nullptr;
  }
  return data_file_adopt(fd, mode);
}

namespace {

// Leaves "to" open for the caller, who must check its close. The block is static, so two copies
// must not run at once.
bool copy_file(const char* from, int to) {
  int source = open(from, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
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
    // A write may take only part of the block: if 40000 of 65536 bytes go out, the next round
    // writes the remaining 25536 from block + 40000. A result of 0 counts as failure, or the loop
    // could spin forever.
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
// nothing to keep or the copy was made. A link is no file of ours to keep.
bool keep_backup(const char* path) {
  if (strlen(path) > BACKUP_PATH_LIMIT) return true;
  struct stat status;
  if (lstat(path, &status) != 0 || !S_ISREG(status.st_mode)) return true;
  // The longest suffix, ".~9999~", takes 7 characters and a terminator, which fits in the 16 spare
  // bytes.
  char backup[BACKUP_PATH_LIMIT + 16];
  for (int n = 1; n <= BACKUP_NUMBERS; n++) {
    snprintf(backup, sizeof backup, "%s.~%d~", path, n);
    // O_EXCL tests and claims the number in one step. With "a.~1~" and "a.~2~" present, the copy
    // becomes "a.~3~"; an error other than EEXIST ends the search.
    int to = open(backup, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (to < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    bool good = copy_file(path, to);
    // Some file systems report a failed write only at close, so its result decides too whether the
    // backup is kept.
    if (close(to) != 0) good = false;
    if (!good) unlink(backup);
    return good;
  }
  return false;
}

// A name that a write could take outside the home folder.
bool name_escapes(const char* name) {
  // Compares whole parts, with both slashes as separators: "a/../b" escapes, while "a..b/c" does
  // not.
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
  stream->file = data_file_open(entry->path, "rb");
  if (!stream->file) return false;
  stream->member_start = entry->offset;
  limit_plain(stream, entry->size);
  // The file must stand at the member's first byte before gz_begin runs, so the seek is the first
  // operand.
  if (fseeko(stream->file, entry->offset, SEEK_SET) != 0 || (compressed && !gz_begin(stream))) {
    data_close_file(stream);
    return false;
  }
  return true;
}

}  // namespace

// The caller owns the returned stream and ends it with data_close, or with data_close_written
// after writing.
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
  // The index is asked last, so a loose file in a data folder, plain or ".gz", wins over an entry
  // of the same name.
  const DataIndexEntry* entry = data_index_find(rest, &compressed);
  return entry && open_entry(stream, entry, compressed);
}

int data_open_path(DataStream* stream, const char* path, const char* mode) {
  stream_clear(stream);
  bool reads = mode_reads(mode);
  if (!reads) data_make_parent_folders(path);
  // "~w" means back up, then write. The copy has to be made before data_file_open empties the
  // file, and when it fails the open is refused with the old file untouched.
  if (mode[0] == '~') {
    mode++;
    if (!keep_backup(path)) return 0;
  }
  stream->file = data_file_open(path, mode);
  if (stream->file && reads) {
    struct stat status;
    // The size is taken once, so bytes appended later are not read. A writing stream keeps the
    // INT64_MAX limit.
    if (fstat(fileno(stream->file), &status) == 0) limit_plain(stream, status.st_size);
  }
  if (!stream->file && reads) {
    size_t length = strlen(path);
    // The suffix needs 3 characters and a terminator: a length of 1020 just fills the 1024 bytes,
    // and 1021 is refused.
    if (length + 3 >= GZ_PATH_LIMIT) return 0;
    char gz_path[GZ_PATH_LIMIT];
    memcpy(gz_path, path, length);
    memcpy(gz_path + length, ".gz", 4);
    stream->file = data_file_open(gz_path, mode);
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
  // Clearing the pointer lets data_close run after this without closing the file twice.
  stream->file = nullptr;
}

void data_close(DataStream* stream) {
  if (!stream) return;
  data_close_file(stream);
  free(stream);
}

// The caller frees the result. Null means a path that is too long, no home folder, an "@" name
// that escapes it, or no memory.
char* data_rename_path(const char* name) {
  if (name[0] != '@') {
    if (strlen(name) > DATA_PATH_LIMIT) return nullptr;
    return strdup(name);
  }
  const char* home = data_folder(0);
  if (!home || name_escapes(name + 1)) return nullptr;
  return folder_path(home, name + 1);
}

int data_rename(const char* old_name, const char* new_name) {
  char* from = data_rename_path(old_name);
  char* to = data_rename_path(new_name);
  int done = 0;
  if (from && to) {
    // POSIX rename would silently replace an existing file.
    done = renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;
    // EINVAL is the answer of a file system without RENAME_NOREPLACE. link also refuses an
    // existing target, so the fallback keeps the same rule; if the unlink then fails, both names
    // remain and the result is 0.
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

// Keeps the newline and splits long lines: with size 4, "abcdef" comes back as "abc", then "def".
// At the end of the data it returns null and leaves the buffer as it was.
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
  // The pushed-back byte lies outside this budget because position already counts it. With
  // position 5, limit 8, one byte held and count 10, the call returns 1 + 3 = 4 bytes and position
  // becomes 8.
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
  // With limit 10, position 4 and a byte pushed back, 7 bytes are left.
  int64_t left = stream->byte_limit - stream->position + (stream->pushed_back >= 0);
  return left > 0 ? left : 0;
}

// INT32_MIN marks failure, so a stored -2147483648 cannot be told from it.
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
    // On an empty "#" line the set matches nothing and the scan stops before "%n", leaving taken
    // at 0. Progress is therefore judged by the logical position, and the next round skips the
    // newline as a blank.
    stream_scanf(stream, " #%*[^\n]%n", &taken);
    if (stream->position - (stream->pushed_back >= 0) == before) return;
  }
}

int stream_seek(DataStream* stream, int64_t offset) {
  // The end itself is not a valid target: a limit of 10 accepts offsets 0 to 9. A refused or
  // failed seek leaves position and the pushed-back byte unchanged.
  if (stream->compressed || offset < 0 || offset >= stream->byte_limit) return 0;
  if (fseeko(stream->file, stream->member_start + offset, SEEK_SET) != 0) return 0;
  stream->pushed_back = -1;
  stream->position = offset;
  return 1;
}

namespace {

// The first failed write's reason stays with the stream, for its close.
bool wrote(DataStream* stream, bool good) {
  // write_error must be nonzero to count as set, so EIO fills in when errno is 0.
  if (!good && !stream->write_error) stream->write_error = errno ? errno : EIO;
  return good;
}

}  // namespace

// putc_unlocked takes no lock, so one stream must not be used from several threads at once.
int stream_putc(DataStream* stream, int byte) {
  if (stream->compressed) return 0;
  return wrote(stream, putc_unlocked(byte, stream->file) != EOF);
}

int stream_puts(DataStream* stream, const char* text) {
  if (stream->compressed) return 0;
  return wrote(stream, fputs(text, stream->file) >= 0);
}

size_t stream_write(DataStream* stream, const void* data, size_t count) {
  if (stream->compressed) return 0;
  size_t done = fwrite(data, 1, count, stream->file);
  wrote(stream, done == count);
  return done;
}

int stream_printf(DataStream* stream, const char* format, ...) {
  if (stream->compressed) return -1;
  va_list args;
  va_start(args, format);
  int written = vfprintf(stream->file, format, args);
  va_end(args);
  wrote(stream, written >= 0);
  return written;
}

int stream_flush(DataStream* stream) { return wrote(stream, fflush(stream->file) == 0); }

// Needs a stream from data_open, since data_close frees it whatever the result.
int data_close_written(DataStream* stream) {
  if (!stream) return 0;
  // The flush forces buffered bytes out here, so their failure is recorded before the verdict.
  int good = stream_flush(stream) && !ferror(stream->file) && !stream->write_error;
  if (fclose(stream->file) != 0) {
    wrote(stream, false);
    good = 0;
  }
  if (!good) data_write_failed(stream->write_error);
  // fclose releases the FILE even when it fails, so the pointer is cleared before data_close could
  // close it again.
  stream->file = nullptr;
  data_close(stream);
  return good;
}

