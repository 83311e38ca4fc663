// The menu dispatch: the open page's drawing, keys and pointer hover.
#pragma once

// Draws the open page (every frame, after the HUD).
void menu_draw();
// Hands one key press to the open page; ignored while g_menu_changed is
// set, so the key that opened a page is not taken again by it.
void menu_key(int code);
// Moves the highlight to the row under the pointer.
void menu_hover();
