// ".vak" archives: the header lines and the index over them, then every
// member read in place, ".gz" members inflated as they are read.
#include <cstring>
#include <string>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/data/stream.h"
#include "fuzz/fuzz_support.h"

// The index is built again for every input, so the package folder is an
// empty one of the run's own rather than the whole generated data.
static void use_empty_package_folder() {
  std::string package = std::string(fuzz_folder()) + "/package";
  mkdir(package.c_str(), 0755);
  setenv("QZ_HOME", package.c_str(), 1);
  data_folders_reset_for_test();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = (use_empty_package_folder(), true);
  (void)once;
  std::string path = fuzz_write("home/Rutline/fuzz.vak", data, size);
  data_index_reset_for_test();
  const char* const* names = data_names();
  for (int i = 0; names && names[i]; i++) {
    int compressed = 0;
    const DataIndexEntry* entry = data_index_find(names[i], &compressed);
    if (!entry || path != entry->path) continue;
    std::string name = std::string("@") + names[i];
    if (compressed) name.resize(name.size() - 3);
    DataStream* stream = data_open(name.c_str(), "rb");
    if (!stream) continue;
    char buffer[4096];
    stream_getc(stream);
    while (stream_read(stream, buffer, sizeof buffer) > 0) {
    }
    data_close(stream);
  }
  return 0;
}
