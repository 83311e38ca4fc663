/*
 * Prepares the home folder and the log, then looks through the data folders in order until one
 * holds a marker archive with the expected digest. The log setup runs before the search, so a
 * failed search still leaves a log. A marker that is missing, cannot be opened or differs only
 * moves the search to the next folder.
 */
#include "base/data/startup.h"

#include <cstdio>
#include <cstring>

#include "base/data/folders.h"
#include "base/util/rmd160.h"
#include "platform/log.h"

namespace {

constexpr size_t PATH_LIMIT = 1023;
constexpr size_t MAKE_FOLDERS_LIMIT = 1024;
constexpr int DIGEST_BLOCK = 256;

bool marker_matches(const char* folder, const char* marker_digest) {
  char path[PATH_LIMIT + 1];
  if ((size_t)snprintf(path, sizeof path, "%s%s", folder, DATA_MARKER_NAME) > PATH_LIMIT)
    return false;
  FILE* file = fopen(path, "rbe");
  if (!file) return false;
  Rmd160Context context;
  rmd160_init(&context);
  unsigned char block[DIGEST_BLOCK];
  // 256 divides 1048576 evenly, so a long file is hashed in 4096 full blocks and not a byte more.
  for (int total = 0; total < DATA_MARKER_DIGEST_BYTES; total += DIGEST_BLOCK) {
    size_t got = fread(block, 1, sizeof block, file);
    rmd160_update(&context, block, got);
    if (got < sizeof block) break;
  }
  fclose(file);
  rmd160_final(&context);
  return rmd160_matches_hex(marker_digest, context.digest);
}

}  // namespace

int data_startup_check(const char* marker_digest) {
  const char* home = data_folder(0);
  if (home) {
    if (strlen(home) < MAKE_FOLDERS_LIMIT) data_make_parent_folders(home);
    // The first log call names the log file. A path too long for the
    // message names none rather than a cut one.
    char setup[PATH_LIMIT + 1];
    if ((size_t)snprintf(setup, sizeof setup, "ORBA_LOGFILE=%slastlog.txt", home) > PATH_LIMIT)
      snprintf(setup, sizeof setup, "ORBA_LOGFILE=");
    orba_log("%s", setup);
  }
  for (int k = 0; data_folder(k); k++)
    if (marker_matches(data_folder(k), marker_digest)) return 1;
  return 0;
}
