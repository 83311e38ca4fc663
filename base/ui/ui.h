// Immediate-mode 2-D widgets. Screens draw their widgets every frame; each
// drawing call stores the widget's hit rectangle in its record, and the
// screens' key handlers pass keys to the input function of the
// highlighted widget. Settings live in these records, so the setters are
// how the settings file and the command line change them.
//
// Layout units: one widget row, and one line of text, is 1 unit high; y
// grows upward and a widget drawn at the origin covers y 0..1.
#pragma once

// A hit rectangle in window pixels, origin top-left, y downward. All four
// -1: not on screen.
struct UiRect {
  int x0, y0, x1, y1;
};

struct UiColour {
  float r, g, b, a;
};

// The layout cursor in units from the window's top-left corner (y negative
// downward); it names the same point as the drawing origin.
struct UiCursor {
  float x, y;
};

// Pixels per layout unit; y is negative since pixels grow downward.
struct UiScale {
  float x, y;
};

// A label, button or list row; a null label is an empty row.
struct UiButton {
  const char* label;
  UiRect rect;
};

struct UiChoice {
  const char* label;
  const char** options;
  int count;
  int current;
  UiRect rect;
};

struct UiSlider {
  const char* label;
  double value;
  double step;
  double min;
  double max;
  UiRect rect;
  int bar_x0, bar_x1;
};

// text is a buffer of max_length + 1 bytes; every byte after the text's
// terminator is zero, so that overwriting past the end appends.
struct UiTextField {
  const char* label;
  int max_length;
  char* text;
  int caret;
  int insert_mode;  // 1 insert, anything else overwrite
  UiRect rect;
};

struct UiColourPair {
  UiColour box;
  UiColour text;
};

struct UiTheme {
  float width;   // the standard widget width
  float border;  // B
  UiColourPair row_odd, row_even, normal, highlighted, green_faint,
      green_strong, plain, available, unavailable;
};

extern const UiTheme g_ui_theme;

// The fixed menu keys, event codes looked up by name at start-up (0 until
// then, which no key sends).
struct MenuKeys {
  int up, down, left, right, enter, keypad_enter, esc, pause, cursor_left,
      cursor_right, page_up, page_down;
};
extern MenuKeys g_keys;

// Sent while the left button is held and the pointer moves.
constexpr int UI_KEY_DRAG = 16;

// Read by the toolkit, written by the frame loop (window size, pointer)
// and by the projection (half extents of the view at depth -1).
extern int g_window_width, g_window_height;
extern int g_mouse_x, g_mouse_y;
extern float g_view_slope_x, g_view_slope_y;

// ---- layout and primitives ----
void ui_begin_menu(float rows, float x_offset, float y_offset, UiCursor* cursor,
                   UiScale* scale);
void ui_begin_overlay(float rows);
void ui_end();
void ui_move(UiCursor* cursor, const UiScale* scale, float dx, float dy);
void ui_rect_clear(UiRect* rect);
// The hit rectangle of a widget of the given width at the cursor.
void ui_rect_at(UiRect* rect, const UiCursor* cursor, const UiScale* scale,
                float width);
void ui_box(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
void ui_box_colour(const UiColour* colour, float x0, float y0, float x1, float y1);
void ui_frame(const UiColour* colour, float x0, float y0, float x1, float y1);
void ui_text_box(const char* text, const UiColour* text_colour,
                 const UiColour* box_colour, float min_width, float alignment);

// ---- widgets: each stores its hit rectangle, then draws ----
void ui_label(UiButton* button, int ignored, const UiCursor* cursor,
              const UiScale* scale, float width, float alignment,
              const UiColour* text_colour, const UiColour* box_colour);
void ui_button(UiButton* button, int highlighted, const UiCursor* cursor,
               const UiScale* scale, float width, float alignment);
void ui_list_row(UiButton* button, int highlighted, const UiCursor* cursor,
                 const UiScale* scale, float width, float alignment, int row);
void ui_choice(UiChoice* choice, int highlighted, const UiCursor* cursor,
               const UiScale* scale, float width, float alignment, float split);
void ui_slider(UiSlider* slider, int highlighted, const UiCursor* cursor,
               const UiScale* scale, float width, float alignment, float split);
void ui_text_field(UiTextField* field, int focused, const UiCursor* cursor,
                   const UiScale* scale, float width, float alignment, float split);
void ui_text_caret(const UiTextField* field, float r, float g, float b, int position);

// ---- input ----
int ui_button_input(const UiButton* button, int key);
// The new index before wrapping (-1 or count after a wrap); the record
// holds the wrapped index.
int ui_choice_input(UiChoice* choice, int key);
void ui_slider_input(UiSlider* slider, int key);
void ui_text_field_input(UiTextField* field, int key);
int ui_mouse_in(const UiRect* rect);
// Index of the first rectangle strictly containing the pointer, or -1; the
// list ends with a null.
int ui_hit_list(UiRect* const* rects);

// ---- setters from text: 1 when the value was taken ----
int ui_choice_set(UiChoice* choice, const char* text);
int ui_slider_set(UiSlider* slider, const char* text);
int ui_text_field_set(UiTextField* field, const char* text);
