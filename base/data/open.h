// The data layer's own file calls, shared by its streams and its safe
// replace; nothing outside base/data includes this.
#pragma once

#include <cstddef>
#include <cstdio>

// Longest path an "@" name may join to; a longer one fails the open
// rather than being cut into some other name.
constexpr size_t DATA_PATH_LIMIT = 511;

// fopen of regular files only, with close-on-exec. Reads follow links (a
// data folder may be one); writes never do: "w" replaces a link standing
// at path by a new file, "x" makes a file that no one made before it, and
// "a" and "+" refuse a link.
FILE* data_file_open(const char* path, const char* mode);
// A stream over fd when it is a regular file; else fd is closed.
FILE* data_file_adopt(int fd, const char* mode);
// The path a data name stands for ("@" names in the home folder), or
// null when it is too long or an "@" name would leave the home folder.
// The caller frees it.
char* data_rename_path(const char* name);
// Remembers why a write failed, for data_replace_error.
void data_write_failed(int error);
