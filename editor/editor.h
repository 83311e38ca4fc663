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
