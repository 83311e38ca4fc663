/*
 * Builds the marker archive in memory from a text manifest and hash-made filler; main saves the
 * result and digests its start.
 */
#include "tools/mkdata/marker.h"

#include <cinttypes>

#include "base/data/startup.h"
#include "base/util/rmd160.h"
#include "tools/mkdata/mkdata.h"

namespace {

// Fixed filler: RIPEMD-160 of "Rutline marker <n>" for n = 0, 1, 2...
std::string filler(size_t size) {
  std::string bytes;
  bytes.reserve(size + RMD160_DIGEST_BYTES);
  // Each pass adds a 20-byte digest, so a size of 50 takes three passes, and the resize trims 60
  // bytes to 50.
  for (uint32_t n = 0; bytes.size() < size; n++) {
    std::string seed = mkdata_format("Rutline marker %" PRIu32, n);
    Rmd160Context context;
    rmd160_init(&context);
    rmd160_update(&context, seed.data(), seed.size());
    rmd160_final(&context);
    bytes.append((const char*)context.digest, RMD160_DIGEST_BYTES);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace

std::string marker_archive(const std::vector<ManifestLine>& lines) {
  std::string manifest =
      "Rutline data package\n"
      "Every other file of this data folder, with its size in bytes and its\n"
      "RIPEMD-160 digest. marker.bin fills this archive past the first MiB,\n"
      "which the game digests at start-up to recognise its data.\n\n";
  for (const ManifestLine& line : lines)
    manifest += mkdata_format("%" PRIu64 " %s %s\n", line.size, line.digest.c_str(),
                              line.path.c_str());
  // The manifest goes first so that the digest covers it; the filler alone spans the digested
  // length, so even an empty manifest leaves enough bytes.
  return mkdata_vak({{"package.txt", manifest},
                     {"marker.bin", filler(DATA_MARKER_DIGEST_BYTES)}});
}
