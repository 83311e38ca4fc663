// Cuts a program's file calls on the files below one folder, from the test
// program's side: the program's own calls to the C library's file
// functions are taken here first (an executable's definitions come before
// the library's), counted, and one of them is cut, as a killed run (the
// process ends at once, nothing flushed) or as a failed call (an error, or
// for a write a full disk from then on for that file). The code under
// test has no hook. Include in one source file of a test program only.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

enum FileCutMode { FILE_CUT_OFF, FILE_CUT_COUNT, FILE_CUT_KILL, FILE_CUT_FAIL };

// The exit status of a run the cut killed.
constexpr int FILE_CUT_KILLED = 77;

struct FileCuts {
  FileCutMode mode = FILE_CUT_OFF;
  std::string folder;  // calls on files below it count; no trailing "/"
  int at = -1;         // the call cut, counted from 0
  int calls = 0;       // calls counted so far
  int error = EIO;     // what a failed call says
  std::string only;    // when set, only the functions it names count ("fflush fclose")
  // The streams written since the arming: only a stream's first write
  // counts (a cut at any later one ends the same, the file incomplete).
  FILE* written[64] = {};
};
inline FileCuts g_file_cuts;

// Counts from now the calls on files below folder (or on that file),
// cutting call at; only, when given, names the functions that count.
inline void file_cuts_arm(FileCutMode mode, const std::string& folder, int at,
                          const std::string& only = "") {
  g_file_cuts.mode = mode;
  g_file_cuts.only = only;
  g_file_cuts.folder = folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  g_file_cuts.at = at;
  g_file_cuts.calls = 0;
  for (FILE*& file : g_file_cuts.written) file = nullptr;
}
inline int file_cuts_disarm() {
  g_file_cuts.mode = FILE_CUT_OFF;
  return g_file_cuts.calls;
}

namespace file_cuts {

template <typename F>
F real(const char* name) {
  return (F)dlsym(RTLD_NEXT, name);
}

inline bool below(const char* path) {
  const std::string& f = g_file_cuts.folder;
  return path && !strncmp(path, f.c_str(), f.size()) && (path[f.size()] == '/' || !path[f.size()]);
}

inline bool fd_below(int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return false;
  path[n] = '\0';
  return below(path);
}

inline bool named(const char* function) {
  const std::string& only = g_file_cuts.only;
  if (only.empty()) return true;
  size_t at = only.find(function), n = strlen(function);
  return at != std::string::npos && (at == 0 || only[at - 1] == ' ') &&
         (at + n == only.size() || only[at + n] == ' ');
}

// Whether this call is the one cut (a kill never returns).
inline bool cut(bool counted, const char* function) {
  if (g_file_cuts.mode == FILE_CUT_OFF || !counted || !named(function)) return false;
  int call = g_file_cuts.calls++;
  if (call != g_file_cuts.at) return false;
  if (g_file_cuts.mode == FILE_CUT_KILL) _exit(FILE_CUT_KILLED);
  return g_file_cuts.mode == FILE_CUT_FAIL;
}

inline bool cut_path(const char* path, const char* function) {
  return g_file_cuts.mode != FILE_CUT_OFF && cut(below(path), function);
}
inline bool cut_fd(int fd, const char* function) {
  return g_file_cuts.mode != FILE_CUT_OFF && cut(fd_below(fd), function);
}

inline int fail() {
  errno = g_file_cuts.error;
  return -1;
}

// A write cut: the file's descriptor is the full device from now on, so
// that this write or a later flush fails as a full disk does.
inline bool fill(FILE* file, const char* function) {
  bool write = strcmp(function, "fflush") && strcmp(function, "fclose");
  FILE** free_slot = nullptr;
  for (FILE*& slot : g_file_cuts.written) {
    if (slot == file) {
      if (write) return false;
      slot = nullptr;  // flushed or closed: its next write counts again
    } else if (!slot && !free_slot) {
      free_slot = &slot;
    }
  }
  if (write && free_slot && fd_below(fileno(file))) *free_slot = file;
  if (!cut_fd(fileno(file), function)) return false;
  int full = real<int (*)(const char*, int, ...)>("open")("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full >= 0) {
    dup2(full, fileno(file));
    real<int (*)(int)>("close")(full);
  }
  return true;
}

}  // namespace file_cuts

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (file_cuts::cut_path(path, "open")) return file_cuts::fail();
  return file_cuts::real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int close(int fd) {
  bool failed = file_cuts::cut_fd(fd, "close");
  int done = file_cuts::real<int (*)(int)>("close")(fd);
  return failed ? file_cuts::fail() : done;
}

// A flush or close cut finds the disk full: what was still buffered is
// lost, as it would be.
int fclose(FILE* file) {
  if (file && g_file_cuts.mode != FILE_CUT_OFF) file_cuts::fill(file, "fclose");
  return file_cuts::real<int (*)(FILE*)>("fclose")(file);
}

int fflush(FILE* file) {
  if (file && g_file_cuts.mode != FILE_CUT_OFF) file_cuts::fill(file, "fflush");
  return file_cuts::real<int (*)(FILE*)>("fflush")(file);
}

int fsync(int fd) {
  if (file_cuts::cut_fd(fd, "fsync")) return file_cuts::fail();
  return file_cuts::real<int (*)(int)>("fsync")(fd);
}

int flock(int fd, int operation) noexcept {
  if (file_cuts::cut_fd(fd, "flock")) return file_cuts::fail();
  return file_cuts::real<int (*)(int, int)>("flock")(fd, operation);
}

int ftruncate(int fd, off_t length) noexcept {
  if (file_cuts::cut_fd(fd, "ftruncate")) return file_cuts::fail();
  return file_cuts::real<int (*)(int, off_t)>("ftruncate")(fd, length);
}

int rename(const char* from, const char* to) noexcept {
  if (file_cuts::cut_path(to, "rename")) return file_cuts::fail();
  return file_cuts::real<int (*)(const char*, const char*)>("rename")(from, to);
}

int link(const char* from, const char* to) noexcept {
  if (file_cuts::cut_path(to, "link")) return file_cuts::fail();
  return file_cuts::real<int (*)(const char*, const char*)>("link")(from, to);
}

int unlink(const char* path) noexcept {
  if (file_cuts::cut_path(path, "unlink")) return file_cuts::fail();
  return file_cuts::real<int (*)(const char*)>("unlink")(path);
}

int mkdir(const char* path, mode_t mode) noexcept {
  if (file_cuts::cut_path(path, "mkdir")) return file_cuts::fail();
  return file_cuts::real<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* file) {
  if (g_file_cuts.mode != FILE_CUT_OFF) file_cuts::fill(file, "fwrite");
  return file_cuts::real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite")(data, size,
                                                                                  count, file);
}

int fputs(const char* text, FILE* file) {
  if (g_file_cuts.mode != FILE_CUT_OFF) file_cuts::fill(file, "fputs");
  return file_cuts::real<int (*)(const char*, FILE*)>("fputs")(text, file);
}

int fputc(int byte, FILE* file) {
  if (g_file_cuts.mode != FILE_CUT_OFF) file_cuts::fill(file, "fputc");
  return file_cuts::real<int (*)(int, FILE*)>("fputc")(byte, file);
}

int vfprintf(FILE* file, const char* format, va_list args) {
  if (g_file_cuts.mode != FILE_CUT_OFF) file_cuts::fill(file, "vfprintf");
  return file_cuts::real<int (*)(FILE*, const char*, va_list)>("vfprintf")(file, format, args);
}

int fprintf(FILE* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int written = vfprintf(file, format, args);
  va_end(args);
  return written;
}

}  // extern "C"
