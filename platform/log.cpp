#include "platform/log.h"

#include <SDL.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

struct OrbaLock {
  std::recursive_mutex mutex;
};

namespace {

// Guards the log's file and set-up so that an entry from one thread is
// never cut by another thread closing the log.
std::mutex g_log_mutex;
int g_log_fd = -1;
bool g_log_set_up = false;
char g_last_error[1024] = "Unknown";

std::mutex g_options_mutex;
bool g_options_read = false;
std::string g_options_text;

OrbaClockHook g_clock_hook = nullptr;
OrbaMessageBoxHook g_message_box_hook = nullptr;
OrbaSleepHook g_sleep_hook = nullptr;

const char LOGFILE_KEY[] = "ORBA_LOGFILE=";

// Entries are formatted here, under the log's lock: logging never
// allocates, so that it still works when memory has run out. A longer
// text borrows heap room when there is some and is cut short otherwise.
char g_log_text[16384];

// Writes the parts in order with as few calls as the system allows.
void log_write_parts(iovec* parts, int count) {
  while (count > 0) {
    ssize_t done = writev(g_log_fd, parts, count);
    if (done < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (; count > 0 && (size_t)done >= parts->iov_len; parts++, count--)
      done -= (ssize_t)parts->iov_len;
    if (count > 0) {
      parts->iov_base = (char*)parts->iov_base + done;
      parts->iov_len -= (size_t)done;
    }
  }
}

// Prefix and text go out in a single write, so entries of two threads
// never mix inside a line.
void log_entry(const char* text, size_t length) {
  if (g_log_fd < 0) return;
  int32_t sec = 0, usec = 0;
  orba_time_now(&sec, &usec);
  char head[64];
  int head_length = snprintf(head, sizeof head, "[%d:%02d:%02d.%02d] ", sec / 3600,
                             (sec / 60) % 60, sec % 60, usec / 10000);
  iovec parts[2] = {{head, (size_t)head_length}, {(void*)text, length}};
  log_write_parts(parts, 2);
}

void log_entry(const char* text) { log_entry(text, strlen(text)); }

// Texts from outside are cleaned where they enter; this keeps any other
// path (a file name, an environment value) from putting a terminal's
// command into the file.
void log_clean(char* text, size_t length) {
  for (size_t i = 0; i < length; i++) {
    unsigned char c = (unsigned char)text[i];
    if (!orba_text_printable(c) && c != '\n' && c != '\t') text[i] = ORBA_TEXT_PLACEHOLDER;
  }
}

// Opens the log named by ORBA_LOGFILE or by a first "ORBA_LOGFILE=" message.
// Returns whether the message was that set-up message.
bool log_set_up(const char* message) {
  bool setup_message = strncmp(message, LOGFILE_KEY, sizeof LOGFILE_KEY - 1) == 0;
  const char* path = getenv("ORBA_LOGFILE");
  if (!path && setup_message) path = message + sizeof LOGFILE_KEY - 1;
  g_log_set_up = true;
  if (path) {
    // The log lies in the home folder: a link there is replaced by the
    // new log (an appended one refuses it), never written through.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    if (strncmp(path, ">>", 2) == 0) {
      path += 2;
      flags |= O_APPEND;
    } else {
      if (path[0] == '>') path += 1;
      flags |= O_TRUNC;
    }
    g_log_fd = open(path, flags, 0644);
    if (g_log_fd < 0 && errno == ELOOP && !(flags & O_APPEND) && unlink(path) == 0)
      g_log_fd = open(path, flags | O_EXCL, 0644);
    char opened[PATH_MAX + 32];
    snprintf(opened, sizeof opened, "Logfile \"%s\" opened\n", path);
    log_clean(opened, strlen(opened));
    log_entry(opened);
    log_entry("ORBA 0.31\n");
  }
  return setup_message;
}

const std::string& options_text() {
  std::lock_guard<std::mutex> hold(g_options_mutex);
  if (!g_options_read) {
    const char* text = getenv("ORBA_OPTIONS");
    g_options_text = text ? text : "";
    g_options_read = true;
  }
  return g_options_text;
}

// The text right after "[name:", or null when the setting is absent.
const char* option_find(const char* name) {
  std::string key = "[";
  key.append(name, strnlen(name, 60));
  key += ':';
  const std::string& text = options_text();
  size_t at = text.find(key);
  if (at == std::string::npos) return nullptr;
  return text.c_str() + at + key.size();
}

}  // namespace

int orba_log(const char* format, ...) {
  std::lock_guard<std::mutex> hold(g_log_mutex);
  if (!format) {
    if (g_log_fd >= 0) close(g_log_fd);
    g_log_fd = -1;
    return 0;
  }
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  char* text = g_log_text;
  int length = vsnprintf(text, sizeof g_log_text, format, args);
  va_end(args);
  if (length >= (int)sizeof g_log_text) {
    char* room = (char*)malloc((size_t)length + 1);
    if (room) {
      vsnprintf(room, (size_t)length + 1, format, again);
      text = room;
    } else {
      length = (int)sizeof g_log_text - 1;
    }
  }
  va_end(again);
  if (length > 0) log_clean(text, (size_t)length);
  if (length >= 0 && !(!g_log_set_up && log_set_up(text))) log_entry(text, (size_t)length);
  if (text != g_log_text) free(text);
  return 0;
}

void orba_error(const char* text) {
  orba_log("Error: %s\n", text);
  snprintf(g_last_error, sizeof g_last_error, "%s", text);
}

const char* orba_last_error() { return g_last_error; }

int orba_option_bool(const char* name, int fallback) {
  const char* value = option_find(name);
  if (!value) return fallback;
  if (strncmp(value, "yes]", 4) == 0 || strncmp(value, "on]", 3) == 0) return 1;
  if (strncmp(value, "no]", 3) == 0 || strncmp(value, "off]", 4) == 0) return 0;
  orba_log("unrecognized setting for %s\n", name);
  return fallback;
}

int orba_option_int(const char* name, int fallback) {
  const char* value = option_find(name);
  if (!value) return fallback;
  char* end = nullptr;
  errno = 0;
  long number = strtol(value, &end, 10);
  if (end == value) {
    orba_log("unrecognized setting for %s\n", name);
    return fallback;
  }
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return (int)number;
}

int64_t orba_time_ms() {
  if (g_clock_hook) return g_clock_hook();
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

int orba_time_now(int32_t* sec, int32_t* usec) {
  int64_t ms = orba_time_ms();
  *sec = (int32_t)(ms / 1000);
  *usec = (int32_t)(ms % 1000) * 1000;
  return 1;
}

void orba_sleep(int32_t sec, int32_t usec) {
  if (g_sleep_hook) {
    g_sleep_hook(sec, usec);
    return;
  }
  int64_t span_us = (int64_t)sec * 1000000 + usec;
  if (span_us <= 0) return;
  int64_t start = orba_time_ms();
  int64_t coarse = span_us / 1000;
  if (coarse >= 2) coarse -= 1;
  if (coarse > 0) {
    timespec want = {(time_t)(coarse / 1000), (long)(coarse % 1000) * 1000000};
    while (nanosleep(&want, &want) != 0 && errno == EINTR) {
    }
  }
  // The clock counts whole milliseconds; the deadline is the first count at
  // or past start + span.
  int64_t deadline = start + (span_us + 999) / 1000;
  while (orba_time_ms() < deadline) sched_yield();
}

namespace {

// The process group of the box on show, 0 when none.
volatile sig_atomic_t g_box_group = 0;

// SIGINT or SIGTERM while the box is up ends the program as the signal
// would, the box with it. A modal box reads no flag that a signal sets.
void box_end_on_signal(int number) {
  if (g_box_group > 0) kill(-(pid_t)g_box_group, SIGKILL);
  signal(number, SIG_DFL);
  raise(number);
}

// In the box's group: the game gone, the whole group goes.
void box_group_end(int) { kill(0, SIGKILL); }

// SDL shows a box under X from a process it forks and waits for, deaf to
// signals; so the box runs in a child of its own process group, which the
// game kills when a signal ends it, and which ends itself when the game
// dies any other way. Nothing of the box outlives the game.
void box_show(const char* caption, const char* text) {
  sigset_t ending, before;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigprocmask(SIG_BLOCK, &ending, &before);
  pid_t game = getpid();
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, box_group_end);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (getppid() != game) _exit(1);
    _exit(SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr) == 0 ? 0 : 1);
  }
  if (child < 0) {
    // No process to spare: the box in this one, as SDL would show it.
    sigprocmask(SIG_SETMASK, &before, nullptr);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
    return;
  }
  // Both sides set the group, so that it stands whichever runs first.
  setpgid(child, child);
  g_box_group = child;
  struct sigaction ends = {}, old_int, old_term;
  ends.sa_handler = box_end_on_signal;
  sigemptyset(&ends.sa_mask);
  sigaction(SIGINT, &ends, &old_int);
  sigaction(SIGTERM, &ends, &old_term);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  g_box_group = 0;
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

int orba_message_box(const char* caption, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (g_message_box_hook) return g_message_box_hook(caption, text);
  // Standard error keeps the text after the box is gone, and is all there
  // is without a display. Box texts often end in their own newline; one is
  // added only when it is missing.
  size_t length = strlen(text);
  fprintf(stderr, "%s: %s%s", caption, text, length && text[length - 1] == '\n' ? "" : "\n");
  fflush(stderr);
  box_show(caption, text);
  return 1;
}

OrbaLock* orba_lock_create() { return new OrbaLock; }

int orba_lock_take(OrbaLock* lock) {
  if (!lock) return 0;
  lock->mutex.lock();
  return 1;
}

void orba_lock_release(OrbaLock* lock) {
  if (lock) lock->mutex.unlock();
}

void orba_lock_destroy(OrbaLock* lock) { delete lock; }

void orba_time_set_hook(OrbaClockHook hook) { g_clock_hook = hook; }
void orba_sleep_set_hook(OrbaSleepHook hook) { g_sleep_hook = hook; }
void orba_message_box_set_hook(OrbaMessageBoxHook hook) { g_message_box_hook = hook; }

void orba_log_reset_for_test() {
  std::lock_guard<std::mutex> hold(g_log_mutex);
  if (g_log_fd >= 0) close(g_log_fd);
  g_log_fd = -1;
  g_log_set_up = false;
  snprintf(g_last_error, sizeof g_last_error, "Unknown");
}

void orba_options_reset_for_test() {
  std::lock_guard<std::mutex> hold(g_options_mutex);
  g_options_read = false;
  g_options_text.clear();
}
