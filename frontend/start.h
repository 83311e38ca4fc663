// The program's entry: start-up, the frame loop and shutdown.
#pragma once

// Runs the game; returns the process's exit status.
int frontend_main(int argc, char** argv);

struct GrowArray;
// Fills a texture-variant list: entry 0 none / "default", then every
// "*.png" data name (not "_norm.png" or "_spec.png") whose file name begins
// with prefix, as "@" + name and the file name without prefix and ".png".
void skin_list_build(GrowArray* paths, GrowArray* names, const char* prefix);
