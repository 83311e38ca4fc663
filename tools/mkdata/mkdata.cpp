// mkdata OUT_FOLDER DIGEST_HEADER [--OPTION VALUE]...: makes the data
// folder from every registered generator (the options are theirs), then the
// marker archive, and writes the marker's digest as a header for the
// program. The folder is made beside the old one and swapped in whole, so
// a failed run leaves the old data alone; runs on one folder take turns.
#include "tools/mkdata/mkdata.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/data/startup.h"
#include "base/util/rmd160.h"
#include "tools/mkdata/marker.h"

namespace fs = std::filesystem;

struct DataPackage {
  fs::path folder;
  std::map<std::string, ManifestLine> files;
};

namespace {

std::map<std::string, std::string>& options() {
  static std::map<std::string, std::string> given;
  return given;
}

std::vector<std::pair<std::string, DataGenerator>>& generators() {
  static std::vector<std::pair<std::string, DataGenerator>> list;
  return list;
}

bool path_is_clean(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  if (path.find('\\') != std::string::npos || path.find("//") != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t end = path.find('/', start);
    std::string part = path.substr(start, end == std::string::npos ? end : end - start);
    if (part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// A note beside every folder mkdata made: make deletes the marker, its
// target, whenever a run fails or is stopped, and the folder must still be
// known as ours on the next run.
fs::path made_note(const fs::path& folder) { return folder.string() + ".mkdata-made"; }

// Only a folder that mkdata made (or an empty one) is ever replaced.
bool replaceable(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return true;
  if (!fs::is_directory(folder, error)) return false;
  return fs::is_empty(folder, error) || fs::exists(folder / DATA_MARKER_NAME, error) ||
         fs::exists(made_note(folder), error);
}

int fail(const char* what, const std::string& detail) {
  fprintf(stderr, "mkdata: %s %s\n", what, detail.c_str());
  return 1;
}

}  // namespace

bool mkdata_save(const std::string& path, const std::string& bytes) {
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
  out.close();
  return !out.fail();
}

int mkdata_register(const char* name, DataGenerator generator) {
  generators().emplace_back(name, generator);
  return 1;
}

int mkdata_write(DataPackage* package, const std::string& path, const std::string& bytes) {
  if (!path_is_clean(path) || path == DATA_MARKER_NAME || package->files.count(path)) {
    fprintf(stderr, "mkdata: bad or repeated path '%s'\n", path.c_str());
    return 0;
  }
  if (!mkdata_save(package->folder / path, bytes)) {
    fprintf(stderr, "mkdata: can't write '%s'\n", path.c_str());
    return 0;
  }
  package->files[path] = {path, bytes.size(), mkdata_digest_hex(bytes)};
  return 1;
}

std::string mkdata_folder(const DataPackage* package) { return package->folder.string(); }

std::string mkdata_vak(const VakMembers& members) {
  std::string header, body;
  for (const auto& [name, bytes] : members) {
    header += mkdata_format("%zu %s\n", bytes.size(), name.c_str());
    body += bytes;
  }
  return header + "-\n" + body;
}

const char* mkdata_option(const char* name) {
  auto found = options().find(name);
  return found == options().end() ? nullptr : found->second.c_str();
}

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    fprintf(stderr, "usage: mkdata OUT_FOLDER DIGEST_HEADER [--OPTION VALUE]...\n");
    return 2;
  }
  for (int i = 3; i + 1 < argc; i += 2) {
    if (strncmp(argv[i], "--", 2) != 0) return fail("not an option:", argv[i]);
    options()[argv[i] + 2] = argv[i + 1];
  }
  fs::path out = argv[1], header = argv[2];
  // Two builds of one tree at once would share the folder being made; the
  // second waits for the first. The lock goes with the process.
  std::string lock_name = out.string() + ".mkdata-lock";
  int lock = open(lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) return fail("can't lock", lock_name);
  if (!replaceable(out)) return fail("refusing to replace a folder mkdata did not make:", out);
  DataPackage package;
  package.folder = out.string() + ".mkdata-new";
  std::error_code error;
  fs::remove_all(package.folder, error);
  if (!fs::create_directories(package.folder, error)) return fail("can't make", package.folder);

  auto& list = generators();
  std::sort(list.begin(), list.end());
  for (size_t i = 0; i < list.size(); i++) {
    if (i > 0 && list[i].first == list[i - 1].first)
      return fail("two generators named", list[i].first);
    if (!list[i].second(&package)) {
      fs::remove_all(package.folder, error);
      return fail("generator failed:", list[i].first);
    }
  }

  std::vector<ManifestLine> lines;
  for (const auto& [path, line] : package.files) lines.push_back(line);
  std::string marker = marker_archive(lines);
  if (!mkdata_save(package.folder / DATA_MARKER_NAME, marker))
    return fail("can't write", DATA_MARKER_NAME);

  // Renames only: the old folder is never left half deleted under its own
  // name, which a later run would refuse to replace.
  fs::path old = out.string() + ".mkdata-old";
  fs::remove_all(old, error);
  if (fs::exists(out, error)) fs::rename(out, old, error);
  if (error) return fail("can't move the old data from", out);
  fs::rename(package.folder, out, error);
  if (error) return fail("can't move the data to", out);
  fs::remove_all(old, error);
  if (!mkdata_save(made_note(out), out.filename().string() + "\n"))
    return fail("can't write", made_note(out));

  std::string digest = mkdata_digest_hex(marker.substr(0, DATA_MARKER_DIGEST_BYTES));
  std::string text =
      "// Made by mkdata with the game data: the digest of the first MiB of its\n"
      "// marker archive, which the start-up check looks for.\n"
      "#pragma once\n\n"
      "constexpr char DATA_MARKER_DIGEST[] = \"" + digest + "\";\n";
  fs::path partial = header.string() + ".new";
  if (!mkdata_save(partial, text)) return fail("can't write", partial);
  fs::rename(partial, header, error);
  if (error) return fail("can't write", header);
  return 0;
}
