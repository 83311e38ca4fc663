// The lines files a track ships, made from its seed lines: learned by the
// learning program, one process per skill, or taken from a folder that a
// learning run filled, or the seed itself when learning is off.
#pragma once

#include <string>

struct DataPackage;

constexpr int SKILL_COUNT = 3;  // novice, amateur, expert

// Writes the track's SKILL_COUNT lines files into the package (seeds in
// the skills' order); 1 on success.
int mkdata_ship_lines(DataPackage* package, const std::string& track,
                      const std::string seeds[SKILL_COUNT]);
