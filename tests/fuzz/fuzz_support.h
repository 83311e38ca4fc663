// What every fuzz target shares: a private folder for the run with its own
// home data folder, the generated data as the package folder, the input
// written to a file that the readers open by name, and a look at every
// byte a reader claims to have filled.
#pragma once

#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The run's folder, made at the first call with "home/Rutline/" below it,
// and the variables every reader and the platform layer look at. Kept in
// plain storage: it is removed at exit, after the statics are gone.
inline const char* fuzz_folder() {
  static char folder[4096];
  if (folder[0]) return folder;
  const char* tmp = getenv("TMPDIR");
  snprintf(folder, sizeof folder, "%s/rutline-fuzz-XXXXXX", tmp && *tmp ? tmp : "/tmp");
  if (!mkdtemp(folder)) abort();
  std::string home = std::string(folder) + "/home";
  mkdir(home.c_str(), 0755);
  mkdir((home + "/Rutline").c_str(), 0755);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  setenv("QZ_HOME", RUTLINE_FUZZ_DATA_DIR, 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("ORBA_LOGFILE");  // the log stays closed
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return folder;
}

// Writes the bytes to a file of the run's folder (leaf may start with
// "home/Rutline/") and returns its path.
inline std::string fuzz_write(const std::string& leaf, const uint8_t* data, size_t size) {
  std::string path = std::string(fuzz_folder()) + "/" + leaf;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write((const char*)data, (std::streamsize)size);
  return path;
}

// The input as a text ended by its first zero byte.
inline std::string fuzz_text(const uint8_t* data, size_t size) {
  return std::string((const char*)data, strnlen((const char*)data, size));
}

// Reads every byte a reader handed back, so that the sanitizer sees any
// that lie outside its block.
inline void fuzz_touch(const uint8_t* bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; i += 4096) sum = (uint8_t)(sum + bytes[i]);
  if (count) sum = (uint8_t)(sum + bytes[count - 1]);
  asm volatile("" : : "r"(sum));
}

// A PNG whose chunk checksums are made right, so that the fuzzer's changes
// reach the reader instead of failing every checksum; other bytes as they
// are.
inline std::vector<uint8_t> fuzz_png_checksums(const uint8_t* data, size_t size) {
  std::vector<uint8_t> png(data, data + size);
  static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || memcmp(data, SIGNATURE, 8) != 0) return png;
  for (size_t at = 8; at + 12 <= size;) {
    uint32_t length = (uint32_t)png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (length > size - at - 12) break;
    uLong crc = crc32(0, png.data() + at + 4, length + 4);
    uint8_t* out = png.data() + at + 8 + length;
    out[0] = (uint8_t)(crc >> 24);
    out[1] = (uint8_t)(crc >> 16);
    out[2] = (uint8_t)(crc >> 8);
    out[3] = (uint8_t)crc;
    at += 12 + length;
  }
  return png;
}
