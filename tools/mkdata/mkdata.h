// mkdata: makes the game's data folder, byte for byte the same on every run.
//
// Each kind of data has one generator in a file of its own in this folder:
//
//   #include "tools/mkdata/mkdata.h"
//
//   static int make_fonts(DataPackage* package) {
//     std::string png = ...;
//     return mkdata_write(package, "fonts/main.png", png);
//   }
//   MKDATA_GENERATOR("fonts", make_fonts);
//
// Generators run in the order of their names, each once, and report a
// failure by returning 0 (mkdata then fails and writes nothing). Every file
// goes through the writers below, so that it is listed in the package's
// manifest; the marker archive "zzzz.vak", whose digest the program checks
// at start-up, is made last and covers that manifest. Determinism is each
// generator's duty: no time stamps, no locale-dependent text, no unordered
// iteration, fixed compression levels (the writers of kit.h do so).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tools/mkdata/kit/kit.h"

struct DataPackage;

using DataGenerator = int (*)(DataPackage* package);

// Adds a generator; used through MKDATA_GENERATOR at namespace scope.
int mkdata_register(const char* name, DataGenerator generator);
#define MKDATA_GENERATOR(name, generator) \
  [[maybe_unused]] static const int mkdata_registered_##generator = \
      mkdata_register(name, generator)

// Writes one file of the data folder; path is relative, "/"-separated, with
// no "." or ".." parts, and each path may be written once. 1 on success.
int mkdata_write(DataPackage* package, const std::string& path, const std::string& bytes);

// The value of "--name VALUE" on mkdata's command line, null when not given.
const char* mkdata_option(const char* name);

// Writes a file outside the package (its folders made), for what a
// generator keeps beside it; true on success.
bool mkdata_save(const std::string& path, const std::string& bytes);

// The folder the package is being made in: files written so far are
// there, for a program that a generator runs over them.
std::string mkdata_folder(const DataPackage* package);

// A ".vak" archive of members in the given order.
using VakMembers = std::vector<std::pair<std::string, std::string>>;
std::string mkdata_vak(const VakMembers& members);
