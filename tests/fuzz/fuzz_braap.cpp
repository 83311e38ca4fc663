// ".braap" sound sets with their "SOUNDTABLE" tables and sample files:
// the input is cut at "\n====\n" into a set, a table and a sample file in
// the home folder (an input that starts as a table gets a set naming it),
// opened without a bike, then a second of synthesis at a few engine
// speeds and loads, every ring sample and byte looked at.
#include <cmath>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "race/sound/engine_synth.h"

namespace {

EngineVoice g_voice;

std::string part(const std::string& text, int index) {
  static const std::string CUT = "\n====\n";
  size_t start = 0;
  for (int k = 0; k < index; k++) {
    size_t at = text.find(CUT, start);
    if (at == std::string::npos) return "";
    start = at + CUT.size();
  }
  size_t end = text.find(CUT, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void write(const std::string& leaf, const std::string& bytes) {
  fuzz_write("home/Rutline/" + leaf, (const uint8_t*)bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_folder();
  std::string text((const char*)data, size);
  std::string set = part(text, 0), table = part(text, 1), samples = part(text, 2);
  size_t first = set.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && set.compare(first, 10, "SOUNDTABLE") == 0) {
    table = set;
    set = "soundtable @f/table\n";
  }
  if (samples.empty()) samples = std::string(256, '\x10');
  write("f/set.braap", set);
  write("f/table", table);
  write("f/s.raw", samples);
  // The shared sample file of tables that name a short one.
  write("s.raw", samples);
  sound_voice_open(&g_voice, nullptr, "@f/set.braap");
  const float RPMS[] = {0, 900, 3000, 7000, 12000, 30000};
  uint8_t bytes[SOUND_MAX_COUNT];
  for (int k = 0; k < 6; k++) {
    for (int f = 0; f < 10; f++) sound_engine_fill(&g_voice, RPMS[k], (float)(k % 3) / 2, 735);
    sound_ring_bytes(&g_voice, g_voice.write_position - 7350, 7350, bytes);
    fuzz_touch(bytes, 7350);
  }
  for (float s : g_voice.ring)
    if (!std::isfinite(s) || std::fabs(s) > 16) abort();
  sound_tables_free();
  return 0;
}
