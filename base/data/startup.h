// The first thing the program does: make the home folder, start the log
// there and find the game's data package by its marker archive.
#pragma once

// The marker archive's name in a data folder.
constexpr char DATA_MARKER_NAME[] = "zzzz.vak";
// How much of the marker archive its digest covers.
constexpr int DATA_MARKER_DIGEST_BYTES = 1048576;

// 1 when a data folder holds "zzzz.vak" whose RIPEMD-160 digest over its
// first 1 MiB equals marker_digest (40 hexadecimal digits, supplied with
// the data package). Makes the run's first log call, which names the log
// file "lastlog.txt" in the home folder; nothing may log before it.
int data_startup_check(const char* marker_digest);
