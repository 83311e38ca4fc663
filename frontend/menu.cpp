// The dispatch over the menu pages. Each page adds its drawing, key and
// hover functions to the table below as it is built; a page without them
// draws nothing and takes no key.
#include "frontend/menu.h"

#include "base/ui/settings.h"
#include "frontend/frame.h"

namespace {

struct MenuPageFunctions {
  int page;
  void (*draw)();
  void (*key)(int code);
  void (*hover)();
};

// No page is built yet.
const MenuPageFunctions* page_functions(int page) {
  (void)page;
  return nullptr;
}

}  // namespace

void menu_draw() {
  const MenuPageFunctions* page = page_functions(g_menu_page);
  if (page && page->draw) page->draw();
}

void menu_key(int code) {
  if (g_menu_changed) return;
  const MenuPageFunctions* page = page_functions(g_menu_page);
  if (page && page->key) page->key(code);
}

void menu_hover() {
  const MenuPageFunctions* page = page_functions(g_menu_page);
  if (page && page->hover) page->hover();
}
