// Small file helpers the tests share: whole files in and out, the folders
// on the way to a file, a private folder under the test's home folder and
// the lines of a log file.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The whole file, byte for byte ("" when it cannot be read).
inline std::string test_read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Makes every folder on the way to path: "/a/b/c" makes /a and /a/b, and a
// path ending in "/" makes its last folder too. Existing folders are kept.
inline void test_make_folders(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0755);
}

// Writes bytes to path, making the folders on the way; false when the file
// could not be written.
inline bool test_write_file(const std::string& path, const std::string& bytes) {
  test_make_folders(path);
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return out.good();
}

// A new empty folder "<XDG_DATA_HOME>/<name>-XXXXXX" (under /tmp without the
// variable), with the folders above it made; "" when it cannot be made.
// ctest runs cases at once, so each case gets its own.
inline std::string test_temp_folder(const std::string& name) {
  const char* home = getenv("XDG_DATA_HOME");
  std::string pattern = std::string(home ? home : "/tmp") + "/" + name + "-XXXXXX";
  test_make_folders(pattern);
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

// Removes a folder and everything below it; a missing folder is no error.
inline void test_remove_folder(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// The log file's lines without their time stamps ("[...] ").
inline std::vector<std::string> test_log_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find("] ");
    lines.push_back(at == std::string::npos ? line : line.substr(at + 2));
  }
  return lines;
}
