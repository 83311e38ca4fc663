// The track editor: a top-down view of the loaded ground with a panel of
// tools, reshaping the track in memory and saving it into its folder. It
// exists only when the program runs with "--editor".
#pragma once

struct OrbaWindow;
struct Terrain;

// Set by "--editor": the track loader then starts the editor on each track.
extern int g_editor_enabled;

// Takes the loaded ground (after the statue grid is built).
void editor_start(OrbaWindow* window, Terrain* terrain);
void editor_free();
// The view and the panel, in place of the 3-D scene (needs a GL context).
void editor_draw();
// Once per 1/128-s step: held buttons, pan, hover.
void editor_frame();
// 1 when the editor consumed the event; codes below 256 are typed
// characters (presses only), the named keys come as presses and releases.
int editor_key(int code, int pressed);

// The tile of cell (cx, cz) becomes the first of the table whose corners
// show material at the mask's corners (bits 8, 4, 2, 1: lower x lower z,
// higher x lower z, lower x higher z, higher x higher z) and what the cell
// showed elsewhere; no change when those corners show it already or no
// tile matches. Cells outside the map are read clamped and not written.
// editing 1 is the editor's painter (no change under the ground's edit
// lock, sets modified), 0 the terrain-working vehicle's. 1 when written.
int editor_tile_fit(Terrain* terrain, int cx, int cz, int material, int mask, int editing);
// The cell (when inside the map) takes tile, and its eight neighbours are
// fitted to it with the corners that touch it.
void editor_tile_paint(Terrain* terrain, int cx, int cz, int tile, int editing);
