// The track list: every track folder of the data folders with its display
// name, sorted by name; the "track" setting's options. Race start, the
// points series and the check of outside track names read it.
#pragma once

// Builds g_track_dirs and the options of g_setting_track from the data
// names ending in "/terrain.hf" or "/terrain.hf.gz"; returns the count.
// The display name is the first line of the folder's "desc", else the
// folder name.
int track_list_build();
// The index of the track whose folder is exactly folder, -1 none.
int track_list_find(const char* folder);
// Empties the list, for tests.
void track_list_free();
