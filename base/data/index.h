// The data index: one catalogue, built once per run, of every file below
// the data folders and every member of their ".vak" archives. It gives
// case-insensitive lookup, archive members read in place and the sorted
// list of all data names.
#pragma once

#include <cstdint>

struct DataIndexEntry {
  const char* path;  // the plain file itself, or the archive holding it
  const char* name;  // relative to its data folder or archive, "/"-separated
  int64_t offset;    // of the data within path (0 for plain files)
  int64_t size;
  int priority;  // lower wins: data folder k gives k, the n-th archive folders + n
};

// Builds the index at the first call; later calls return 1 at once.
int data_index_build();
// Every data name, sorted byte-wise without duplicates and ended by null;
// null when the list could not be made.
const char* const* data_names();
// The entry that the name, ignoring letter case, finds: plain (*compressed
// 0) or with ".gz" appended (*compressed 1, served inflated); null when none.
const DataIndexEntry* data_index_find(const char* name, int* compressed);

// By name (byte-wise), then priority; and by priority, then name. Ties fall
// to path and offset, so that the order never depends on the sort.
int data_index_cmp_name(const void* a, const void* b);
int data_index_cmp_priority(const void* a, const void* b);

// Frees the index so that the next request builds it again.
void data_index_reset_for_test();
