// Key, button and special names as saved bindings give them, to codes and
// back to names, before any window exists.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = fuzz_text(data, size);
  int code = 0;
  if (orba_key_code(nullptr, &code, text.c_str())) {
    const char* name = orba_key_name(nullptr, code);
    int again = 0;
    if (!name || !orba_key_code(nullptr, &again, name) || again != code) abort();
  }
  return 0;
}
