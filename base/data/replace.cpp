// The safe replace: a saver writes its file's new bytes to a temporary
// file beside it ("NAME.new", made fresh, never through a link), which a
// commit renames over the old one. A group replace (the editor's save of a
// track) promises more: its files end wholly old or wholly new, whatever
// call fails or however the run is killed; it moves nothing outside its
// folder; and one saver at a time holds the folder (".replacing.lock").
// The journal ".replacing", on the disk before the first rename, names
// every target of the group; a load or the next save of the folder
// finishes it (every new file is written) or, once it says "back", undoes
// it, before a file there is read or written.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/data/folders.h"
#include "base/data/open.h"
#include "base/data/stream.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "platform/log.h"

char* data_replace_temp_name(const char* name) {
  size_t length = strlen(name);
  if (length > DATA_PATH_LIMIT) return nullptr;
  char* temp = (char*)malloc(length + 5);
  if (!temp) return nullptr;
  memcpy(temp, name, length);
  memcpy(temp + length, ".new", 5);
  return temp;
}

namespace {

// The system's words for why the last safe replace failed.
int g_replace_errno = 0;
// Why the last settle left a folder unsettled, in the player's words.
char g_unsettled[300] = "";
// The last lock was held by another program past the wait.
int g_replace_busy = 0;
// The wait for another saver's lock: some 5 s in tries 20 ms apart,
// many times the longest save of a track.
constexpr int LOCK_TRIES = 250;
constexpr long LOCK_TRY_NANOSECONDS = 20000000;
constexpr char BUSY_WORDS[] = "another program is saving in its folder";

void replace_failed(int error) { g_replace_errno = error ? error : EIO; }

// The group being collected: every commit noted, in order, and the one
// folder it replaces files in, locked from its first open to its end.
struct ReplaceGroup {
  int depth;  // begins not yet ended: a group begun inside one joins it
  int failed;
  GrowArray names;  // char*, owned
  int lock;         // the folder's lock, or -1
  char* folder;     // the locked folder's path, or null
  int busy;         // another program held the lock: no file is tried again
  int busy_told;
};
ReplaceGroup g_replace_group = {0, 0, {}, -1, nullptr, 0, 0};

// A group's swap. A journal ".replacing" in the folder lists every target
// by its bare name and whether it had an old file, then "end"; each old
// file is kept aside (under a name no player's file of the folder has)
// before its new one is renamed over it, until the whole group is in
// place. So a step that fails, or a run killed part-way, leaves what the
// next save or load of the folder finishes (every new file written and on
// the disk) or, once the journal says "back", undoes. The journal names
// nothing outside its folder: a copied folder settles itself, and a
// journal from someone else can touch only the folder's own files.
constexpr size_t SWAP_PATH_BYTES = 4096;
constexpr char JOURNAL_NAME[] = ".replacing";
constexpr char JOURNAL_TEMP[] = ".replacing.new";
constexpr char LOCK_NAME[] = ".replacing.lock";
constexpr char ASIDE_PREFIX[] = ".replacing-";
constexpr char END_MARK[] = "end";
constexpr char BACK_MARK[] = "back";
// The only files a group replaces: those of a track folder.
constexpr const char* SWAP_KINDS[] = {"billboards",    "timing_gates", "terrain.png", "terrain.hf",
                                      "shading.ppm",   "shadingx2.ppm", "tilemap",    "decals",
                                      "statues",       "edinfo"};
constexpr int SWAP_KIND_COUNT = (int)(sizeof SWAP_KINDS / sizeof SWAP_KINDS[0]);
constexpr size_t SWAP_NAME_BYTES = 32;
// A journal the old form of the save left names whole paths; the longest
// one it could write, with room for "back".
constexpr size_t JOURNAL_BYTES_LIMIT = SWAP_KIND_COUNT * (SWAP_PATH_BYTES + 4) + 16;

struct SwapEntry {
  int had_old;
  char name[SWAP_NAME_BYTES];
};

struct Swap {
  const char* folder;
  SwapEntry entries[SWAP_KIND_COUNT];
  int count;
  int back;       // the swap is being undone
  int old_asides; // a journal of the old form: old files aside as name + ".old"
  int failed_entry;
};

enum SwapResult { SWAP_DONE, SWAP_UNDONE, SWAP_LEFT };

bool path_exists(const char* path) {
  struct stat status;
  return lstat(path, &status) == 0;
}

bool swap_kind(const char* name) {
  for (const char* kind : SWAP_KINDS)
    if (!strcmp(kind, name)) return true;
  return false;
}

// folder + "/" + name into out; false when it does not fit.
bool in_folder(char* out, const char* folder, const char* name) {
  return (size_t)snprintf(out, SWAP_PATH_BYTES, "%s/%s", folder, name) < SWAP_PATH_BYTES;
}

enum EntryFile { ENTRY_TARGET, ENTRY_NEW, ENTRY_ASIDE };

bool entry_path(char* out, const Swap* swap, const SwapEntry* entry, EntryFile file) {
  const char* name = entry->name;
  char kept[SWAP_NAME_BYTES + 16];
  if (file == ENTRY_NEW) {
    snprintf(kept, sizeof kept, "%s.new", name);
    name = kept;
  } else if (file == ENTRY_ASIDE && swap->old_asides) {
    snprintf(kept, sizeof kept, "%s.old", name);
    name = kept;
  } else if (file == ENTRY_ASIDE) {
    snprintf(kept, sizeof kept, "%s%s", ASIDE_PREFIX, name);
    name = kept;
  }
  return in_folder(out, swap->folder, name);
}

bool entry_exists(const Swap* swap, const SwapEntry* entry, EntryFile file) {
  char path[SWAP_PATH_BYTES];
  return entry_path(path, swap, entry, file) && path_exists(path);
}

// The folder's last part as the log shows it: no control bytes.
void folder_shown(char* out, size_t size, const char* folder) {
  const char* slash = strrchr(folder, '/');
  snprintf(out, size, "%s", slash ? slash + 1 : folder);
  for (char* p = out; *p; p++)
    if ((unsigned char)*p < 32 || *p == 127) *p = '?';
}

// Keeps why a folder was left unsettled, for the player's message.
__attribute__((format(printf, 1, 2))) void unsettled(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(g_unsettled, sizeof g_unsettled, format, args);
  va_end(args);
}

// The folder's renames and unlinks on the disk.
bool folder_sync(const char* folder) {
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool good = fsync(fd) == 0;
  if (!good) replace_failed(errno);
  return close(fd) == 0 && good;
}

bool file_sync_close(FILE* file) {
  bool good = fflush(file) == 0 && !ferror(file) && fsync(fileno(file)) == 0;
  if (!good) replace_failed(errno);
  if (fclose(file) != 0) {
    replace_failed(errno);
    good = false;
  }
  return good;
}

// Written whole beside the folder's files, and on the disk with its
// name, before the first of them moves.
bool journal_write(const Swap* swap) {
  char temp[SWAP_PATH_BYTES], journal[SWAP_PATH_BYTES];
  if (!in_folder(temp, swap->folder, JOURNAL_TEMP) ||
      !in_folder(journal, swap->folder, JOURNAL_NAME))
    return false;
  // Made fresh: whatever stands at the temporary name is none of ours.
  FILE* file = unlink(temp) == 0 || errno == ENOENT ? data_file_open(temp, "wbx") : nullptr;
  if (!file) {
    replace_failed(errno);
    return false;
  }
  for (int i = 0; i < swap->count; i++)
    fprintf(file, "%d %s\n", swap->entries[i].had_old, swap->entries[i].name);
  fprintf(file, "%s\n", END_MARK);
  bool good = file_sync_close(file);
  if (good && rename(temp, journal) != 0) {
    replace_failed(errno);
    good = false;
  }
  if (!good) unlink(temp);
  if (good && !folder_sync(swap->folder)) {
    unlink(journal);
    good = false;
  }
  return good;
}

bool journal_mark_back(const Swap* swap) {
  char journal[SWAP_PATH_BYTES];
  if (!in_folder(journal, swap->folder, JOURNAL_NAME)) return false;
  FILE* file = data_file_open(journal, "ab");
  if (!file) return false;
  fprintf(file, "%s\n", BACK_MARK);
  return file_sync_close(file);
}

// One line of a journal as an entry; null when it is fine, else why the
// journal is refused.
const char* journal_entry(Swap* swap, const char* line, bool* absolute) {
  if ((line[0] != '0' && line[0] != '1') || line[1] != ' ') return "a line it cannot read";
  const char* name = line + 2;
  bool whole = name[0] == '/';
  if (swap->count > 0 && whole != *absolute) return "a line it cannot read";
  *absolute = whole;
  if (whole) {
    // The old form: a whole path, which must lie in this very folder.
    size_t folder = strlen(swap->folder);
    if (strncmp(name, swap->folder, folder) != 0 || name[folder] != '/')
      return "a name outside its folder";
    name += folder + 1;
  }
  for (const char* p = name; *p; p++)
    if ((unsigned char)*p < 32 || *p == 127) return "a control character in a name";
  if (strchr(name, '/') || strstr(name, "..")) return "a name outside its folder";
  if (!swap_kind(name)) return "a name that is no file of a track";
  for (int i = 0; i < swap->count; i++)
    if (!strcmp(swap->entries[i].name, name)) return "a name twice";
  if (swap->count >= SWAP_KIND_COUNT) return "too many names";
  SwapEntry* entry = &swap->entries[swap->count++];
  entry->had_old = line[0] == '1';
  snprintf(entry->name, sizeof entry->name, "%s", name);
  return nullptr;
}

// The journal's lines, each ended by a newline.
const char* journal_parse(Swap* swap, char* text, size_t length) {
  if (length == 0 || text[length - 1] != '\n') return "cut short";
  bool absolute = false, ended = false;
  for (char* line = text; line < text + length;) {
    char* end = (char*)memchr(line, '\n', (size_t)(text + length - line));
    *end = '\0';
    if (memchr(line, '\0', (size_t)(end - line))) return "a line it cannot read";
    const char* refused = nullptr;
    if (!strcmp(line, BACK_MARK)) {
      if (swap->back || swap->count == 0 || (!absolute && !ended)) refused = "a line it cannot read";
      swap->back = 1;
    } else if (!strcmp(line, END_MARK)) {
      if (ended || absolute || swap->count == 0) refused = "a line it cannot read";
      ended = true;
    } else if (ended || swap->back) {
      refused = "a line it cannot read";
    } else {
      refused = journal_entry(swap, line, &absolute);
    }
    if (refused) return refused;
    line = end + 1;
  }
  if (swap->count == 0) return "cut short";
  // The old form had no end line; its lines were all written before the
  // journal took its name.
  if (!absolute && !ended) return "cut short";
  swap->old_asides = absolute;
  return nullptr;
}

// The swap the folder's journal describes; false (told once, in the log)
// for one that cannot be read or names anything but the folder's own
// files, so that nothing of it is done.
bool journal_read(Swap* swap) {
  char path[SWAP_PATH_BYTES];
  const char* refused = "it cannot be read";
  // A journal is read where it stands: one that is a link may be some
  // other folder's.
  int fd = in_folder(path, swap->folder, JOURNAL_NAME)
               ? open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
               : -1;
  if (fd < 0 && errno == ELOOP) refused = "it is a link";
  FILE* file = fd >= 0 ? data_file_adopt(fd, "rb") : nullptr;
  if (file) {
    char* text = (char*)mem_alloc_or_die(JOURNAL_BYTES_LIMIT + 1);
    size_t length = fread(text, 1, JOURNAL_BYTES_LIMIT + 1, file);
    if (ferror(file)) refused = "it cannot be read";
    else if (length > JOURNAL_BYTES_LIMIT) refused = "too long";
    else refused = journal_parse(swap, text, length);
    free(text);
    fclose(file);
  }
  if (!refused) return true;
  char shown[256];
  folder_shown(shown, sizeof shown, swap->folder);
  orba_log("Refused the journal of an interrupted save in '%s' (%s): nothing changed\n", shown,
           refused);
  unsettled("Its journal \"%s\" is refused (%s): removing it from '%s' clears this", JOURNAL_NAME,
            refused, shown);
  return false;
}

// An entry's target, its new file and its old one kept aside.
bool entry_paths(char* target, char* temp, char* aside, const Swap* swap, const SwapEntry* entry) {
  return entry_path(target, swap, entry, ENTRY_TARGET) && entry_path(temp, swap, entry, ENTRY_NEW) &&
         entry_path(aside, swap, entry, ENTRY_ASIDE);
}

// Where an entry stands: its new file waiting, its new file in place, or
// neither (a journal whose undo began but was never marked).
enum EntryState { ENTRY_WAITING, ENTRY_PLACED, ENTRY_LOST };

EntryState entry_state(const Swap* swap, const SwapEntry* entry) {
  if (entry_exists(swap, entry, ENTRY_NEW)) return ENTRY_WAITING;
  if (entry_exists(swap, entry, entry->had_old ? ENTRY_ASIDE : ENTRY_TARGET)) return ENTRY_PLACED;
  return ENTRY_LOST;
}

// One target forward: its old file kept aside (a second name for it, or
// moved where the folder takes no links), then the new one over it.
bool swap_place(const Swap* swap, const SwapEntry* entry) {
  char target[SWAP_PATH_BYTES], temp[SWAP_PATH_BYTES], aside[SWAP_PATH_BYTES];
  if (!entry_paths(target, temp, aside, swap, entry)) return false;
  if (!path_exists(temp)) return true;
  if (entry->had_old && !path_exists(aside) && link(target, aside) != 0 &&
      rename(target, aside) != 0) {
    replace_failed(errno);
    return false;
  }
  if (rename(temp, target) != 0) {
    replace_failed(errno);
    return false;
  }
  return true;
}

// One target back: its old file again, or none when it had none.
bool swap_restore(const Swap* swap, const SwapEntry* entry) {
  char target[SWAP_PATH_BYTES], temp[SWAP_PATH_BYTES], aside[SWAP_PATH_BYTES];
  if (!entry_paths(target, temp, aside, swap, entry)) return false;
  bool waiting = path_exists(temp);
  struct stat kept, now;
  if (lstat(aside, &kept) == 0) {
    // An aside that is still the target's own link (its new file never
    // came) goes: a rename onto the same file would leave it there.
    bool same = lstat(target, &now) == 0 && now.st_dev == kept.st_dev && now.st_ino == kept.st_ino;
    if (same ? unlink(aside) != 0 : rename(aside, target) != 0) {
      replace_failed(errno);
      return false;
    }
  } else if (!entry->had_old && !waiting && path_exists(target) && unlink(target) != 0) {
    replace_failed(errno);
    return false;
  }
  if (waiting) unlink(temp);
  return true;
}

bool journal_remove(const Swap* swap) {
  char journal[SWAP_PATH_BYTES];
  return in_folder(journal, swap->folder, JOURNAL_NAME) &&
         (unlink(journal) == 0 || errno == ENOENT);
}

// Every target back to its old file, the journal gone once the folder is
// whole again.
SwapResult swap_undo(Swap* swap) {
  for (int i = swap->count - 1; i >= 0; i--)
    if (!swap_restore(swap, &swap->entries[i])) return SWAP_LEFT;
  // The journal goes only once the old files are back on the disk.
  if (!folder_sync(swap->folder)) return SWAP_LEFT;
  return journal_remove(swap) ? SWAP_UNDONE : SWAP_LEFT;
}

// Forward while no step fails, the renames on the disk before the journal
// goes; else every target back to its old file. An undo whose mark cannot
// be written is not begun: the journal stays for the next settle.
SwapResult swap_run(Swap* swap) {
  swap->failed_entry = -1;
  // (The old form took a missing new file for one in place: its asides
  // went before its journal.)
  if (!swap->back && !swap->old_asides) {
    for (int i = 0; i < swap->count; i++)
      if (entry_state(swap, &swap->entries[i]) == ENTRY_LOST) swap->back = 1;
  }
  if (!swap->back) {
    for (int i = 0; i < swap->count && swap->failed_entry < 0; i++)
      if (!swap_place(swap, &swap->entries[i])) swap->failed_entry = i;
    if (swap->failed_entry < 0 && folder_sync(swap->folder)) {
      if (!journal_remove(swap)) return SWAP_DONE;
      char aside[SWAP_PATH_BYTES];
      for (int i = 0; i < swap->count; i++)
        if (entry_path(aside, swap, &swap->entries[i], ENTRY_ASIDE)) unlink(aside);
      return SWAP_DONE;
    }
    if (!journal_mark_back(swap)) return SWAP_LEFT;
    swap->back = 1;
  }
  return swap_undo(swap);
}

// The folder's lock, held by a save from its first file to its end and by
// a settle: one saver at a time, and no settle of a swap still running.
// -1 when the folder cannot take one (missing or read-only).
// A lock held longer than any save of ours takes is another program's,
// or a stuck one's: the wait gives up, checking without blocking, so the
// game never hangs on it.
int folder_lock(const char* folder) {
  char path[SWAP_PATH_BYTES];
  if (!in_folder(path, folder, LOCK_NAME)) return -1;
  char shown[256];
  folder_shown(shown, sizeof shown, folder);
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) {
    replace_failed(errno);
    if (errno == ELOOP) {
      orba_log("The lock '%s' of the folder '%s' is a link: it is not taken\n", LOCK_NAME, shown);
      unsettled("Its lock \"%s\" is a link: removing it from '%s' clears this", LOCK_NAME, shown);
    } else {
      unsettled("Its lock \"%s\" cannot be made in '%s' (%s)", LOCK_NAME, shown, strerror(errno));
    }
    return -1;
  }
  for (int tries = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; tries++) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || tries >= LOCK_TRIES) {
      g_replace_busy = errno == EWOULDBLOCK;
      replace_failed(errno);
      if (g_replace_busy) orba_log("Another program is saving in the folder '%s'\n", shown);
      unsettled("Its lock in '%s' cannot be taken (%s)", shown,
                g_replace_busy ? BUSY_WORDS : strerror(errno));
      close(fd);
      return -1;
    }
    struct timespec pause = {0, LOCK_TRY_NANOSECONDS};
    nanosleep(&pause, nullptr);
  }
  return fd;
}

void folder_unlock(int fd) {
  if (fd >= 0) close(fd);
}

// What no journal names any more: new files of the folder's own kinds
// that a killed save wrote, asides and a journal never put in place.
void remove_strays(const char* folder) {
  char path[SWAP_PATH_BYTES], name[SWAP_NAME_BYTES + 16];
  for (const char* kind : SWAP_KINDS) {
    snprintf(name, sizeof name, "%s.new", kind);
    if (in_folder(path, folder, name)) unlink(path);
    snprintf(name, sizeof name, "%s%s", ASIDE_PREFIX, kind);
    if (in_folder(path, folder, name)) unlink(path);
  }
  if (in_folder(path, folder, JOURNAL_TEMP)) unlink(path);
}

// Settles the folder under its lock, which the caller holds: the journal
// a killed run left is finished or undone (told in the log), then its
// strays go (unless they may be the caller's own new files). True when no
// journal is left there.
bool settle_locked(const char* folder, bool strays) {
  char journal[SWAP_PATH_BYTES];
  if (!in_folder(journal, folder, JOURNAL_NAME)) return false;
  if (path_exists(journal)) {
    Swap swap = {};
    swap.folder = folder;
    if (!journal_read(&swap)) return false;
    SwapResult result = swap_run(&swap);
    char shown[256];
    folder_shown(shown, sizeof shown, folder);
    if (result == SWAP_LEFT) {
      const char* why = strerror(g_replace_errno ? g_replace_errno : EIO);
      orba_log("Could not finish an interrupted save in '%s': %s\n", shown, why);
      unsettled("Its files could not be put back in order in '%s' (%s)", shown, why);
      return false;
    }
    orba_log("%s an interrupted save in '%s'\n", result == SWAP_DONE ? "Finished" : "Undid",
             shown);
  }
  if (strays) remove_strays(folder);
  return true;
}

// The folder a path lies in (caller frees), or null.
char* folder_of(const char* path) {
  const char* slash = strrchr(path, '/');
  if (!slash) return strdup(".");
  return strndup(path, slash == path ? 1 : (size_t)(slash - path));
}

// Whether a killed save left anything of its own in the folder.
bool has_leftovers(const char* folder) {
  char path[SWAP_PATH_BYTES], name[SWAP_NAME_BYTES + 16];
  for (const char* kind : SWAP_KINDS) {
    snprintf(name, sizeof name, "%s.new", kind);
    if (in_folder(path, folder, name) && path_exists(path)) return true;
    snprintf(name, sizeof name, "%s%s", ASIDE_PREFIX, kind);
    if (in_folder(path, folder, name) && path_exists(path)) return true;
  }
  return in_folder(path, folder, JOURNAL_TEMP) && path_exists(path);
}

// Settles a folder under its lock; true when no journal is left there. A
// folder that takes no lock (missing, read-only) holds no swap of ours
// unless it holds a journal, which then cannot be settled. A lone file's
// replace takes the lock only where a journal is; a load (always) also
// where a killed save's leftovers are, so that a folder with nothing to
// settle is only read. A save running meanwhile holds the lock from its
// first new file on, so the leftovers it is writing wait for its end.
bool settle_folder(const char* folder, bool always) {
  char journal[SWAP_PATH_BYTES];
  if (!in_folder(journal, folder, JOURNAL_NAME)) return false;
  if (!path_exists(journal) && !(always && has_leftovers(folder))) return true;
  int lock = folder_lock(folder);
  // A saver that holds the lock may be between its renames.
  if (lock < 0) return !g_replace_busy && !path_exists(journal);
  bool settled = settle_locked(folder, true);
  folder_unlock(lock);
  return settled;
}

// Before a file of the group's folder is written (first, true) or at its
// end: its lock, taken once, and the folder settled then. A group
// replaces files of one folder.
bool group_hold(const char* folder, bool first) {
  ReplaceGroup& g = g_replace_group;
  if (g.folder) return !strcmp(g.folder, folder);
  // One wait for a busy folder, not one for each file of the group.
  if (g.busy) {
    g_replace_busy = 1;
    return false;
  }
  g.lock = folder_lock(folder);
  g.busy = g_replace_busy;
  if (g.lock < 0) return false;
  g.folder = strdup(folder);
  if (!g.folder) fatal_out_of_memory();
  return settle_locked(folder, first);
}

void group_release() {
  ReplaceGroup& g = g_replace_group;
  folder_unlock(g.lock);
  g.lock = -1;
  free(g.folder);
  g.folder = nullptr;
}

const char* file_part(const char* name) {
  const char* slash = strrchr(name, '/');
  return slash ? slash + 1 : name;
}

// The noted group's swap, from a journal of its own, in the folder the
// group holds.
SwapResult group_swap(char** names, int count) {
  ReplaceGroup& g = g_replace_group;
  Swap swap = {};
  swap.failed_entry = -1;
  bool ready = count > 0 && count <= SWAP_KIND_COUNT;
  for (int i = 0; ready && i < count; i++) {
    char* path = data_rename_path(names[i]);
    char* folder = path ? folder_of(path) : nullptr;
    const char* name = path ? file_part(path) : "";
    ready = folder && swap_kind(name) && group_hold(folder, false);
    if (ready) {
      snprintf(swap.entries[i].name, SWAP_NAME_BYTES, "%s", name);
      swap.entries[i].had_old = path_exists(path);
    } else {
      replace_failed(EINVAL);
      data_replace_tell(names[i]);
    }
    free(folder);
    free(path);
  }
  if (!ready) return SWAP_UNDONE;
  swap.count = count;
  swap.folder = g.folder;
  // An aside no journal names is none of ours to keep: one left in its
  // place would be taken for the old file.
  char aside[SWAP_PATH_BYTES];
  for (int i = 0; ready && i < count; i++) {
    ready = entry_path(aside, &swap, &swap.entries[i], ENTRY_ASIDE) &&
            (unlink(aside) == 0 || errno == ENOENT);
    if (!ready) replace_failed(errno);
  }
  if (!ready || !journal_write(&swap)) {
    data_replace_tell(JOURNAL_NAME);
    return SWAP_UNDONE;
  }
  SwapResult result = swap_run(&swap);
  // A failed step names its file; a failed sync of the renames, the folder.
  if (result != SWAP_DONE) data_replace_tell(swap.failed_entry >= 0 ? names[swap.failed_entry] : g.folder);
  return result;
}

int rename_into_place(const char* name) {
  char* temp = data_replace_temp_name(name);
  char* from = temp ? data_rename_path(temp) : nullptr;
  char* to = data_rename_path(name);
  // POSIX rename replaces the old file in one step: a reader sees either;
  // a link in the old file's place is replaced, not followed. The rename
  // is on the disk once its folder is.
  char* folder = to ? folder_of(to) : nullptr;
  int done = from && folder && rename(from, to) == 0;
  if (!done) replace_failed(errno);
  else done = folder_sync(folder);
  free(folder);
  free(temp);
  free(from);
  free(to);
  return done;
}

// Settles the folder of a data name before one of its files is written:
// the group's folder once, under the lock it keeps; a lone file's folder
// under a lock of its own.
bool settle_for(const char* name) {
  char* path = data_rename_path(name);
  char* folder = path ? folder_of(path) : nullptr;
  // A group's first file may make the folder, which its lock is in.
  if (folder && g_replace_group.depth > 0 && !g_replace_group.folder) data_make_parent_folders(path);
  bool settled = folder && (g_replace_group.depth > 0 ? group_hold(folder, true) : settle_folder(folder, false));
  free(folder);
  free(path);
  return settled;
}

}  // namespace

void data_write_failed(int error) { replace_failed(error); }

const char* data_replace_error() {
  if (g_replace_busy) return BUSY_WORDS;
  return strerror(g_replace_errno ? g_replace_errno : EIO);
}

int data_replace_busy() { return g_replace_busy; }

const char* data_replace_unsettled() { return g_unsettled; }

void data_replace_tell_line(char* line, size_t size, const char* name) {
  // An "@" name as the player finds it, below the home folder; a path by
  // its file.
  const char* shown = name[0] == '@' ? name + 1 : file_part(name);
  snprintf(line, size, "Can't save '%s': %s\n", shown, data_replace_error());
  for (char* p = line; p[0] && p[1]; p++)
    if ((unsigned char)*p < 32 || *p == 127) *p = '?';
}

void data_replace_tell(const char* name) {
  // Once for a group that found its folder busy: its other files failed
  // for the same reason.
  ReplaceGroup& g = g_replace_group;
  if (g.depth > 0 && g.busy && g.busy_told++) return;
  char line[DATA_REPLACE_LINE_BYTES];
  data_replace_tell_line(line, sizeof line, name);
  msg_print(line);
}

DataStream* data_replace_open(const char* name) {
  // A swap a killed run left in this folder is settled before any of its
  // files is written again.
  g_replace_errno = 0;
  g_replace_busy = 0;
  if (!settle_for(name)) {
    if (g_replace_group.depth > 0) g_replace_group.failed = 1;
    return nullptr;
  }
  // The temporary file is made fresh: a stale one (a link, a file someone
  // else left) goes first, and one made after that fails the open.
  char* temp = data_replace_temp_name(name);
  char* path = temp ? data_rename_path(temp) : nullptr;
  if (path) data_make_parent_folders(path);
  DataStream* stream =
      path && (unlink(path) == 0 || errno == ENOENT) ? data_open(path, "wbx") : nullptr;
  if (!stream) replace_failed(errno);
  free(path);
  free(temp);
  return stream;
}

int data_replace_close(DataStream* stream) {
  if (!stream) return 0;
  int good = fflush(stream->file) == 0 && !ferror(stream->file);
  if (good && fsync(fileno(stream->file)) != 0) good = 0;
  if (!good) replace_failed(stream->write_error ? stream->write_error : errno);
  if (fclose(stream->file) != 0) {
    if (good) replace_failed(errno);
    good = 0;
  }
  stream->file = nullptr;
  data_close(stream);
  return good;
}

int data_replace_can_commit(const char* name) {
  char* path = data_rename_path(name);
  struct stat status;
  int can = path && !(stat(path, &status) == 0 && S_ISDIR(status.st_mode));
  if (!can) replace_failed(path ? EISDIR : ENAMETOOLONG);
  free(path);
  return can;
}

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
  g.busy = g.busy_told = 0;
  char** names = (char**)g.names.items;
  int good = !g.failed;
  for (int i = 0; good && i < g.names.count; i++) {
    if (data_replace_can_commit(names[i])) continue;
    data_replace_tell(names[i]);
    good = 0;
  }
  SwapResult result = good ? group_swap(names, g.names.count) : SWAP_UNDONE;
  for (int i = 0; i < g.names.count; i++) {
    // A swap left to the next settle needs its new files.
    if (result == SWAP_UNDONE) data_replace_discard(names[i]);
    free(names[i]);
  }
  grow_array_free(&g.names);
  group_release();
  return result == SWAP_DONE;
}

int data_replace_recover(const char* folder) {
  g_replace_errno = g_replace_busy = 0;
  g_unsettled[0] = '\0';
  char name[DATA_PATH_LIMIT + 2];
  if ((size_t)snprintf(name, sizeof name, "%s/x", folder) >= sizeof name) return 0;
  char* path = data_rename_path(name);
  char* place = path ? folder_of(path) : nullptr;
  int done = place && settle_folder(place, true);
  free(place);
  free(path);
  return done;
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
  char* path = temp ? data_rename_path(temp) : nullptr;
  if (path) unlink(path);
  free(temp);
  free(path);
}

int data_replace_end(DataStream* stream, const char* name) {
  if (data_replace_close(stream) && data_replace_commit(name)) return 1;
  data_replace_discard(name);
  return 0;
}
