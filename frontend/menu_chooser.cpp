// The paged list chooser: a choice's options twenty to a page, opened from
// a choice row and returning to it with the pick.
#include "base/ui/settings.h"
#include "frontend/menu.h"
#include "frontend/menu_pages.h"

// Lets a choice setting be picked from a paged list. menu_chooser_open stores the choice, title,
// callback and page to return to in g_chooser, and set_page fills the row labels for one page;
// menu_key_chooser and menu_draw_chooser then work from that shared state. A pick reopens the
// return page and hands the option's index to the callback. menu_chooser_pick is a ready callback
// that makes the index the choice's current option.
Chooser g_chooser;

namespace {

constexpr int ROW_CANCEL = 0;
constexpr int ROW_PREV = 1;
constexpr int ROW_FIRST = 2;
constexpr int ROW_NEXT = CHOOSER_PAGE_ROWS - 1;

UiButton g_cancel = {"Cancel", {-1, -1, -1, -1}};
UiButton g_prev = {"Prev Page", {-1, -1, -1, -1}};
UiButton g_next = {"Next Page", {-1, -1, -1, -1}};

int option_count() { return g_chooser.choice ? g_chooser.choice->count : 0; }

// Rounds up to whole pages: 41 options give (41 + 19) / 20 = 3 pages, so the last is 2. No options
// still count as one empty page, page 0.
int last_page() {
  int pages = (option_count() + CHOOSER_ROWS - 1) / CHOOSER_ROWS;
  return (pages > 1 ? pages : 1) - 1;
}

// The clamp makes "Prev Page" on the first page and "Next Page" on the last one refill the same
// page. Rows past the last option get a null label, which menu_draw_chooser takes as an empty row.
void set_page(int page) {
  int last = last_page();
  g_chooser.page = page < 0 ? 0 : page > last ? last : page;
  for (int i = 0; i < CHOOSER_ROWS; i++) {
    int option = g_chooser.page * CHOOSER_ROWS + i;
    g_chooser.rows[i].label = option < option_count() ? g_chooser.choice->options[option] : nullptr;
  }
}

void leave() { menu_open(g_chooser.return_page); }

}  // namespace

UiRect* const g_menu_chooser_rects[] = {
    &g_cancel.rect,          &g_prev.rect,            &g_chooser.rows[0].rect,  &g_chooser.rows[1].rect,
    &g_chooser.rows[2].rect,  &g_chooser.rows[3].rect,  &g_chooser.rows[4].rect,  &g_chooser.rows[5].rect,
    &g_chooser.rows[6].rect,  &g_chooser.rows[7].rect,  &g_chooser.rows[8].rect,  &g_chooser.rows[9].rect,
    &g_chooser.rows[10].rect, &g_chooser.rows[11].rect, &g_chooser.rows[12].rect, &g_chooser.rows[13].rect,
    &g_chooser.rows[14].rect, &g_chooser.rows[15].rect, &g_chooser.rows[16].rect, &g_chooser.rows[17].rect,
    &g_chooser.rows[18].rect, &g_chooser.rows[19].rect, &g_next.rect,             nullptr};

void menu_chooser_open(const char* title, UiChoice* choice, ChooserCallback callback) {
  // Taken while the calling page is still the current one, since leave goes back to it.
  g_chooser.return_page = g_menu_page;
  g_chooser.choice = choice;
  g_chooser.title = title;
  g_chooser.callback = callback;
  menu_open(MENU_CHOOSER);
  // Always the first page, wherever the current option is.
  set_page(0);
}

void menu_chooser_pick(int index) {
  // An index outside the options, or no choice at all, leaves the setting as it was.
  if (g_chooser.choice && index >= 0 && index < g_chooser.choice->count)
    g_chooser.choice->current = index;
}

void menu_key_chooser(int key) {
  // The rows past the last option of a page that is not full are skipped.
  bool hidden[CHOOSER_PAGE_ROWS] = {};
  // Options left from this page on: 45 options on page 2 leave 5, so rows 2 to 6 can be
  // highlighted and 7 to 21 are hidden.
  int n = option_count() - g_chooser.page * CHOOSER_ROWS;
  for (int row = ROW_FIRST; row < ROW_NEXT; row++) hidden[row] = row >= n + ROW_FIRST;
  menu_move(key, CHOOSER_PAGE_ROWS, hidden);
  int item = g_menu_item;
  if (item == ROW_CANCEL) {
    if (menu_activated(&g_cancel, key)) leave();
  } else if (item == ROW_PREV) {
    if (menu_activated(&g_prev, key)) set_page(g_chooser.page - 1);
  } else if (item == ROW_NEXT) {
    if (menu_activated(&g_next, key)) set_page(g_chooser.page + 1);
  } else {
    int row = item - ROW_FIRST;
    if (menu_activated(&g_chooser.rows[row], key)) {
      int option = g_chooser.page * CHOOSER_ROWS + row;
      // The return page is opened before the callback runs, so a page that the callback opens is
      // not replaced by this call.
      leave();
      if (g_chooser.callback) g_chooser.callback(option);
    }
  }
}

void menu_draw_chooser() {
  UiCursor cursor;
  UiScale scale;
  menu_begin_page(g_chooser.title, &cursor, &scale);
  ui_move(&cursor, &scale, 0, -2);
  ui_button(&g_cancel, g_menu_item == ROW_CANCEL, &cursor, &scale, MENU_W, 0);
  ui_move(&cursor, &scale, 0.33f, -2);
  ui_button(&g_prev, g_menu_item == ROW_PREV, &cursor, &scale, MENU_LIST_WIDTH, 0);
  ui_move(&cursor, &scale, 0, -MENU_B);
  for (int i = 0; i < CHOOSER_ROWS; i++) {
    ui_move(&cursor, &scale, 0, -MENU_LIST_STEP);
    UiButton* row = &g_chooser.rows[i];
    // An empty row gives up its rectangle, so the one from a fuller page does not stay behind for
    // the mouse.
    if (row->label)
      ui_list_row(row, g_menu_item == ROW_FIRST + i, &cursor, &scale, MENU_LIST_WIDTH, 0, i);
    else
      ui_rect_clear(&row->rect);
  }
  ui_move(&cursor, &scale, 0, -MENU_ROW);
  ui_button(&g_next, g_menu_item == ROW_NEXT, &cursor, &scale, MENU_LIST_WIDTH, 0);
  ui_end();
}
