// "@config" from outside: read, written, reset, read and written again;
// the two files must be byte for byte the same. The same bytes are read
// as a bike-setup file too.
#include <cstdlib>
#include <string>

#include "base/ui/settings.h"
#include "frontend/config.h"
#include "fuzz/fuzz_support.h"
#include "support/files.h"

namespace {

std::string write_and_read_back(const std::string& path) {
  if (!config_write()) abort();
  return test_read_file(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string home = std::string(fuzz_folder()) + "/home/Rutline/";
  const std::string config = home + "config";
  settings_reset_for_test();
  fuzz_write("home/Rutline/config", data, size);
  config_read();
  const std::string first = write_and_read_back(config);
  settings_reset_for_test();
  config_read();
  if (write_and_read_back(config) != first) abort();

  settings_reset_for_test();
  test_make_folders(home + "setups/");
  fuzz_write("home/Rutline/setups/fuzz", data, size);
  setup_file_read("fuzz");
  settings_reset_for_test();
  return 0;
}
