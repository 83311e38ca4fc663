// The data folders every "@" name is looked up in: 0 the home folder, which
// is written to, and 1 the folder of the game's data package.
#pragma once

// The index-th data folder, ending in "/", or null past the last. Worked out
// at the first call and kept for the run: the home folder is
// $XDG_DATA_HOME/Rutline/ (else ~/.local/share/Rutline/); the second is
// $QZ_HOME/ when set, else the folder of the program's executable. A folder
// that cannot be found is skipped and the next one takes its index.
const char* data_folder(int index);
// How many data folders there are.
int data_folder_count();

// a then b with every "\" turned into "/" and runs of "/" collapsed; null
// when either is null or memory runs out. The caller frees it with free().
char* data_path_join(const char* a, const char* b);

// Creates every folder named by a prefix of path that ends just before a
// "/" (the path itself only when it ends in "/"). Existing folders and
// failures are ignored; paths of 1024 characters or more are left alone.
void data_make_parent_folders(const char* path);

// Creates the home folder and shows it in the desktop's file manager
// (xdg-open, started without a shell). 1 when the file manager was asked.
int data_open_home_folder();

// Forgets the folders so that the next call reads the environment again.
void data_folders_reset_for_test();
