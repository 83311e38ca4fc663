// The command line: the input split at NUL bytes into up to 64 arguments
// and read by the options function. Every run ends in a known status and
// tells only the option texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/cmdline.h"

namespace {

bool message_known(const std::string& line) {
  static const char* const exact[] = {"Too many files!", "--bikes doesn't do anything anymore"};
  for (const char* text : exact)
    if (line == text) return true;
  return line.rfind("Bad arg for --", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"rutline"};
  std::string current;
  for (size_t i = 0; i < size && args.size() < 65; i++) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += (char)data[i];
    }
  }
  if (args.size() < 65 && !current.empty()) args.push_back(current);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  cmdline_reset_for_test();
  char* text = nullptr;
  size_t length = 0;
  FILE* saved = stderr;
  stderr = open_memstream(&text, &length);
  if (!stderr) abort();
  int status = cmdline_parse((int)args.size(), argv.data());
  fclose(stderr);
  stderr = saved;
  if (status != CMDLINE_GO_ON && status != CMDLINE_OPEN_HOME && status != 1) abort();
  std::string said(text, length);
  free(text);
  size_t start = 0;
  while (start < said.size()) {
    // The last message may quote an argument that holds line breaks.
    if (said.compare(start, 12, "bad option '") == 0) {
      if (said.size() < start + 14 || said.compare(said.size() - 2, 2, "'\n")) abort();
      break;
    }
    size_t end = said.find('\n', start);
    if (end == std::string::npos) abort();  // every message is one whole line
    if (!message_known(said.substr(start, end - start))) abort();
    start = end + 1;
  }
  return 0;
}
