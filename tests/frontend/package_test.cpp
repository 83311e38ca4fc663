// The data that mkdata made at build time is the data the program accepts.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/data/startup.h"
#include "base/data/stream.h"
#include "base/util/rmd160.h"
#include "data_package.h"
#include "platform/log.h"
#include "support/files.h"
#include "support/data_package.h"

namespace {

// Points the data lookup at the folder named by RUTLINE_DATA_DIR, which must be set, since a
// std::string cannot be built from a null pointer.
class DataPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    data_dir = getenv("RUTLINE_DATA_DIR");
    setenv("QZ_HOME", data_dir.c_str(), 1);
    // The resets follow setenv so that nothing worked out from an earlier QZ_HOME carries into the
    // test.
    data_folders_reset_for_test();
    data_index_reset_for_test();
  }
  void TearDown() override {
    data_folders_reset_for_test();
    data_index_reset_for_test();
    orba_log_reset_for_test();
  }
  std::string data_dir;
};

}  // namespace

TEST_F(DataPackage, CompiledDigestMatchesTheMarker) {
  std::string marker = test_read_file(data_dir + "/zzzz.vak");
  // Strictly greater: the marker must hold more bytes after the digested prefix.
  ASSERT_GT(marker.size(), (size_t)DATA_MARKER_DIGEST_BYTES);
  EXPECT_EQ(test_hex_digest(marker.substr(0, DATA_MARKER_DIGEST_BYTES)), DATA_MARKER_DIGEST);
  EXPECT_EQ(data_startup_check(DATA_MARKER_DIGEST), 1);
}

TEST_F(DataPackage, MarkerIsAnArchiveWhoseManifestIsTrue) {
  int compressed = 0;
  const DataIndexEntry* marker = data_index_find("marker.bin", &compressed);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->size, DATA_MARKER_DIGEST_BYTES);
  DataStream* manifest = data_open("@package.txt", "rb");
  ASSERT_NE(manifest, nullptr);
  char line[1024];
  int listed = 0;
  while (stream_gets(manifest, line, sizeof line)) {
    unsigned long long size = 0;
    char digest[41] = {}, path[900] = {};
    // The path runs to the end of the line, so it may contain spaces. The widths 40 and 899 leave
    // room for the terminating null in each array. Lines of another shape are skipped and not
    // counted.
    if (sscanf(line, "%llu %40[0-9a-f] %899[^\n]", &size, digest, path) != 3) continue;
    std::string bytes = test_read_file(data_dir + "/" + path);
    EXPECT_EQ(bytes.size(), size) << path;
    EXPECT_EQ(test_hex_digest(bytes), digest) << path;
    listed++;
  }
  data_close(manifest);
  // Every file of the data folder but the marker itself is listed.
  int files = 0;
  for (const char* const* name = data_names(); *name; name++) {
    const DataIndexEntry* entry = data_index_find(*name, &compressed);
    std::string path = entry->path;
    // rfind from position 0 matches only a leading prefix, so entries outside data_dir don't
    // count.
    if (path.rfind(data_dir + "/", 0) == 0 && path != data_dir + "/zzzz.vak") files++;
  }
  // The loop over the manifest checks only what it lists; a file left out shows here, as a lower
  // listed count.
  EXPECT_EQ(listed, files);
}
