// A private pair of data folders per test case: the home folder
// <root>/home/Rutline/ and the package folder <root>/package/ (QZ_HOME),
// with the once-per-run state of the data layer and the log forgotten.
#pragma once

#include <gtest/gtest.h>

#include <string>

class DataFolders : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes bytes to root-relative path, creating folders.
  void write(const std::string& path, const std::string& bytes);
  std::string read(const std::string& path);

  std::string root;     // ends without "/"
  std::string home;     // folder 0, ends in "/"
  std::string package;  // folder 1, ends in "/"
};

// A gzip file of data: flags 2, 4, 8 and 16 add a header checksum, an extra
// field, a name and a comment; level is zlib's.
std::string gzip_bytes(const std::string& data, int flags = 0, int level = 6);
// n bytes from a fixed pseudo-random sequence.
std::string random_bytes(size_t n, unsigned seed = 1);
// A ".vak" archive of the members, in order.
std::string vak_bytes(const std::initializer_list<std::pair<std::string, std::string>>& members);
