// The points-series event page (page 5): the selected series' title, its
// four rows, the next event and the standings table in blocks of eight
// rounds; and starting the series' next event.
#pragma once

#include "base/ui/ui.h"

constexpr int SERIES_EVENT_ROWS = 4;
// The rows' hit rectangles in row order, null-ended.
extern UiRect* const g_series_event_rects[];

// Starts the selected series' next event (a server connection dropped
// first); 0 when none is left.
int menu_start_series_event();

void series_draw_event_screen();
// Row movement, then the key on the highlighted row.
void series_event_key(int key);
// Row 0 back to the list, 1 enter the next event, 2 practise it, 3 reset.
void series_event_activate(int row);
