// "edinfo": the editor's gradients. Whatever is read writes a file that
// reads back to itself, and every value it holds is finite.
#include <cmath>

#include "base/data/stream.h"
#include "editor/editor_internal.h"
#include "fuzz/fuzz_support.h"

namespace {

// Parses in_path into the global gradient list, aborts if a loaded coordinate or profile point is
// not finite, prints the list to out_path and returns that file's bytes. The list stays loaded
// afterwards, for the next call or the caller to free.
std::string round_trip(const std::string& in_path, const std::string& out_path) {
  // Both passes share this list, so the earlier gradients are freed before it starts again empty.
  editor_gradients_free();
  grow_array_init(&g_editor.gradients, sizeof(Gradient));
  DataStream* in = data_open(in_path.c_str(), "rb");
  if (!in) abort();
  editor_edinfo_parse(in);
  data_close(in);
  const Gradient* gs = (const Gradient*)g_editor.gradients.items;
  for (int i = 0; i < g_editor.gradients.count; i++) {
    for (float v : {gs[i].start[0], gs[i].start[1], gs[i].end[0], gs[i].end[1]})
      if (!std::isfinite(v)) abort();
    const ProfilePoint* p = (const ProfilePoint*)gs[i].points.items;
    for (int k = 0; k < gs[i].points.count; k++)
      if (!std::isfinite(p[k].distance) || !std::isfinite(p[k].height)) abort();
  }
  DataStream* out = data_open(out_path.c_str(), "wb");
  if (!out) abort();
  editor_edinfo_print(out);
  data_close(out);
  std::ifstream back(out_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(back), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz_write("edinfo", data, size);
  std::string first_path = std::string(fuzz_folder()) + "/edinfo-1";
  std::string second_path = std::string(fuzz_folder()) + "/edinfo-2";
  // The input itself is not compared, as arbitrary bytes need not match their printed form; the
  // first printed file must parse and print to the same bytes.
  std::string first = round_trip(path, first_path);
  std::string second = round_trip(first_path, second_path);
  if (first != second) abort();
  editor_gradients_free();
  return 0;
}
