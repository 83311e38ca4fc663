// The program's entry: start-up, the frame loop and shutdown.
#pragma once

// Runs the game; returns the process's exit status.
int frontend_main(int argc, char** argv);

struct GrowArray;
// A texture-variant list: entry 0 is none / "default", then every ".png"
// data name (not "_norm.png" or "_spec.png") whose file name begins with
// prefix, as "@" + data name and the file name between prefix and ".png".
// Both lists hold interned char* texts.
void skin_list_build(GrowArray* paths, GrowArray* names, const char* prefix);
