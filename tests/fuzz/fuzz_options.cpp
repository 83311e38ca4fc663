// The platform layer's settings in ORBA_OPTIONS: "[name:value]" anywhere in
// the text, read for every setting the layer knows.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/log.h"

// The variable lives in this buffer (setenv would keep every old value).
char g_variable[1 << 16] = "ORBA_OPTIONS=";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool set = putenv(g_variable) == 0;
  if (!set) abort();
  const size_t prefix = strlen("ORBA_OPTIONS="), room = sizeof g_variable - prefix - 1;
  std::string text = fuzz_text(data, size).substr(0, room);
  memcpy(g_variable + prefix, text.c_str(), text.size() + 1);
  orba_options_reset_for_test();
  for (const char* name : {"dsnd", "waveout", "threaded", "dinput", "dinputsticksonly"})
    orba_option_bool(name, 1);
  for (const char* name : {"sound-channels", "sound-rate", "sound-mixahead"})
    orba_option_int(name, 16);
  return 0;
}
