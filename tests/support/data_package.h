// Test support: reading the build's default data package, and digests in
// hexadecimal.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/util/rmd160.h"

// Makes the build's data folder the second data folder, with the folders
// and the index found afresh; false when the build did not say where it is.
inline bool test_use_data_package() {
  const char* data = getenv("RUTLINE_DATA_DIR");
  if (!data) return false;
  setenv("QZ_HOME", data, 1);
  data_folders_reset_for_test();
  data_index_reset_for_test();
  return true;
}

// The RIPEMD-160 digest of bytes as 40 lower-case hexadecimal digits.
inline std::string test_hex_digest(const std::string& bytes) {
  Rmd160Context context;
  rmd160_init(&context);
  rmd160_update(&context, bytes.data(), bytes.size());
  rmd160_final(&context);
  std::string hex;
  char two[3];
  for (uint8_t byte : context.digest) {
    snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}
