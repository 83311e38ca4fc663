/*
 * Gives each test case its own temporary tree and builds the gzip, pseudo-random and archive bytes
 * that tests store in it. SetUp points the environment variables into the tree and only then
 * clears the remembered folder, index and log state, so the next lookup sees the new values.
 * TearDown clears that state again and deletes the tree. The paths given to write and read are
 * joined to the same root.
 */
#include "data_fixture.h"

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "platform/log.h"
#include "support/files.h"

namespace fs = std::filesystem;

void DataFolders::SetUp() {
  root = test_temp_folder("case");
  ASSERT_NE(root, "");
  home = root + "/home/Rutline/";
  package = root + "/package/";
  // Only the package folder is made here; the home folder appears once something writes there.
  fs::create_directories(package);
  setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
  setenv("QZ_HOME", (root + "/package").c_str(), 1);
  unsetenv("ORBA_LOGFILE");
  data_folders_reset_for_test();
  data_index_reset_for_test();
  orba_log_reset_for_test();
}

void DataFolders::TearDown() {
  data_folders_reset_for_test();
  data_index_reset_for_test();
  orba_log_reset_for_test();
  // With an error code remove_all reports failure instead of throwing out of TearDown.
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

void DataFolders::write(const std::string& path, const std::string& bytes) {
  test_write_file(root + "/" + path, bytes);
}

std::string DataFolders::read(const std::string& path) {
  return test_read_file(root + "/" + path);
}

std::string gzip_bytes(const std::string& data, int flags, int level) {
  std::string out = {'\x1f', '\x8b', 8, (char)flags, 0, 0, 0, 0, 0, 3};
  // The literal is split so that the "e" of "extra" is not read as part of the hex escape; the
  // explicit length keeps the zero byte.
  if (flags & 4) out += std::string("\x05\x00" "extra", 7);
  if (flags & 8) out += std::string("name.txt\0", 9);
  if (flags & 16) out += std::string("a comment\0", 10);
  if (flags & 2) out += std::string("\x12\x34", 2);
  z_stream zlib = {};
  // Negative window bits give raw deflate data, as the gzip header and trailer are written by
  // hand.
  deflateInit2(&zlib, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string packed(deflateBound(&zlib, data.size()), '\0');
  zlib.next_in = (Bytef*)data.data();
  zlib.avail_in = (uInt)data.size();
  zlib.next_out = (Bytef*)packed.data();
  zlib.avail_out = (uInt)packed.size();
  // The output has deflateBound's size, so a single finishing call is enough.
  deflate(&zlib, Z_FINISH);
  packed.resize(zlib.total_out);
  deflateEnd(&zlib);
  out += packed;
  uint32_t crc = (uint32_t)crc32(0, (const Bytef*)data.data(), (uInt)data.size());
  uint32_t size = (uint32_t)data.size();
  for (uint32_t word : {crc, size})
    for (int i = 0; i < 4; i++) out += (char)(word >> (8 * i));
  return out;
}

std::string random_bytes(size_t n, unsigned seed) {
  std::string out(n, '\0');
  // Xorshift never leaves state 0; the added 1 lets seed 0 start from state 1.
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = (char)(state >> 24);
  }
  return out;
}

std::string vak_bytes(const std::initializer_list<std::pair<std::string, std::string>>& members) {
  // Sizes and bytes are gathered apart because all header lines precede the data: one member "ten"
  // of "0123456789" gives "10 ten\n-\n0123456789".
  std::string header, body;
  for (const auto& [name, bytes] : members) {
    header += std::to_string(bytes.size()) + " " + name + "\n";
    body += bytes;
  }
  return header + "-\n" + body;
}
