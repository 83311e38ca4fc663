// The marker archive "zzzz.vak": the package's manifest followed by enough
// fixed bytes that the start-up check's digest covers its first whole MiB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ManifestLine {
  std::string path;
  uint64_t size;
  std::string digest;  // RIPEMD-160, hexadecimal
};

// lines sorted by path.
std::string marker_archive(const std::vector<ManifestLine>& lines);
