// Widget input, hit tests and the setters from text.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/ui/ui.h"

const UiTheme g_ui_theme = {
    15.0f,
    0.125f,
    {{0.2f, 0.2f, 0.2f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},  // row_odd
    {{0.3f, 0.3f, 0.3f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},  // row_even
    {{0.5f, 0.5f, 0.5f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},  // normal
    {{0.9f, 0.9f, 0.9f, 0.8f}, {0.0f, 0.0f, 0.0f, 1.0f}},   // highlighted
    {{0.0f, 1.0f, 0.0f, 0.3f}, {0.9f, 0.9f, 0.9f, 0.8f}},   // green_faint
    {{0.0f, 1.0f, 0.0f, 0.8f}, {0.9f, 0.9f, 0.9f, 1.0f}},   // green_strong
    {{0.0f, 0.0f, 0.0f, 0.25f}, {0.9f, 0.9f, 0.9f, 1.0f}},  // plain
    {{0.0f, 1.0f, 0.0f, 0.5f}, {0.9f, 0.9f, 0.9f, 1.0f}},   // available
    {{1.0f, 0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f, 1.0f}},   // unavailable
};

MenuKeys g_keys;
int g_window_width, g_window_height;
int g_mouse_x, g_mouse_y;
float g_view_slope_x, g_view_slope_y;

namespace {

bool is_activate(int key) {
  // All three key codes count alike, so buttons and choices answer the same activation keys.
  return key == g_keys.enter || key == g_keys.keypad_enter || key == ' ';
}

bool is_click_in(int key, const UiRect* rect) {
  return key == g_keys.cursor_left && ui_mouse_in(rect);
}

int text_length(const UiTextField* field) {
  // The bound keeps the scan within max_length bytes, so a full field with no earlier zero byte
  // still gives max_length.
  return static_cast<int>(strnlen(field->text, static_cast<size_t>(field->max_length)));
}

// Removes the character at pos; the rest, terminator included, moves left.
void remove_at(UiTextField* field, int pos) {
  int length = text_length(field);
  if (pos < 0 || pos >= length) return;
  // Moving length - pos bytes brings the terminator along: removing position 1 of "abc" moves two
  // bytes, the c and the zero. The ranges overlap, hence memmove.
  memmove(field->text + pos, field->text + pos + 1, static_cast<size_t>(length - pos));
}

// A NaN fails both comparisons and comes back unchanged, so callers test for it themselves.
double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// The borders don't count: with x0 = 10 and x1 = 20, only pointer columns 11 to 19 hit.
int ui_mouse_in(const UiRect* rect) {
  return g_mouse_x > rect->x0 && g_mouse_x < rect->x1 && g_mouse_y > rect->y0 &&
         g_mouse_y < rect->y1;
}

// The list ends at its first null pointer, and a null list gives -1. Where rectangles overlap, the
// earliest in the list wins.
int ui_hit_list(UiRect* const* rects) {
  for (int i = 0; rects && rects[i]; i++) {
    if (ui_mouse_in(rects[i])) return i;
  }
  return -1;
}

int ui_button_input(const UiButton* button, int key) {
  return is_activate(key) || is_click_in(key, &button->rect) ? 1 : 0;
}

// Stores the wrapped index but returns the unwrapped one, which lets a caller see a step past
// either end. With three options, a step right from 2 stores 0 and returns 3, and a step left from
// 0 stores 2 and returns -1. Other keys return the current index.
int ui_choice_input(UiChoice* choice, int key) {
  if (choice->count < 1) return choice->current;
  int index = choice->current;
  if (is_activate(key) || key == g_keys.right || is_click_in(key, &choice->rect)) {
    index++;
  } else if (key == g_keys.left) {
    index--;
  }
  if (index < 0) {
    choice->current = choice->count - 1;
  } else if (index >= choice->count) {
    choice->current = 0;
  } else {
    choice->current = index;
  }
  return index;
}

void ui_slider_input(UiSlider* slider, int key) {
  double v;
  if (key == g_keys.left) {
    v = slider->value - slider->step;
  } else if (key == g_keys.right) {
    v = slider->value + slider->step;
  } else if (key == g_keys.cursor_left || key == UI_KEY_DRAG) {
    int bar = slider->bar_x1 - slider->bar_x0;
    // The pointer may lie up to 15 pixels beyond either end of the bar, which makes the extreme
    // values easy to reach; the clamp below absorbs the excess. A bar of zero width is refused
    // because the width is a divisor.
    if (!ui_mouse_in(&slider->rect) || g_mouse_x < slider->bar_x0 - 15 ||
        g_mouse_x > slider->bar_x1 + 15 || bar == 0) {
      return;
    }
    double range = slider->max - slider->min;
    double f = static_cast<double>(g_mouse_x - slider->bar_x0) / bar;
    if (slider->step > 0.0) {
      // Rounds to the nearest step counted from min. With min 0, max 10, step 2 and the pointer a
      // third along (f = 0.33), 3.3 / 2 + 0.5 = 2.15 floors to 2, giving 4.
      v = slider->min + slider->step * std::floor(f * range / slider->step + 0.5);
    } else {
      v = slider->min + f * range;  // no step: follow the pointer
    }
  } else {
    return;
  }
  // The limits are narrowed to float just as the value is, so that a value at a limit compares
  // equal to it.
  double lo = static_cast<float>(slider->min), hi = static_cast<float>(slider->max);
  v = clamp(static_cast<float>(v), lo, hi);
  // A NaN passes through clamp, so this test is what keeps the old value in that case.
  if (std::isfinite(v)) slider->value = v;
}

void ui_text_field_input(UiTextField* field, int key) {
  if (!field->text || field->max_length < 0) return;
  int length = text_length(field);
  if (key == g_keys.left || key == g_keys.right) {
    int caret = field->caret + (key == g_keys.left ? -1 : 1);
    field->caret = caret < 0 ? 0 : (caret > length ? length : caret);
    return;
  }
  if (key == 8) {
    if (field->caret > 0) {
      // The caret steps back first, so the character removed is the one before its old position.
      field->caret--;
      remove_at(field, field->caret);
    }
    return;
  }
  if (key == 127) {
    // At the end of the text remove_at finds nothing to remove, and the caret stays where it is.
    remove_at(field, field->caret);
    return;
  }
  // Printable in the C locale: the space, letters, digits, punctuation.
  if (key < 32 || key > 126) return;
  int caret = field->caret;
  // A caret at max_length has no room left, and one past the text would leave a zero byte in front
  // of the new character.
  if (caret < 0 || caret >= field->max_length || caret > length) return;
  char* text = field->text;
  if (field->insert_mode == 1) {
    // Shifting from the end backwards reads each character before it is overwritten. A full field
    // drops its last one: with max_length 4, typing x at caret 1 of "abcd" gives "axbc".
    for (int i = field->max_length - 1; i > caret; i--) text[i] = text[i - 1];
    text[field->max_length] = '\0';
  }
  text[caret] = static_cast<char>(key);
  field->caret = caret + 1;
}

int ui_choice_set(UiChoice* choice, const char* text) {
  if (!text) return 0;
  for (int i = 0; i < choice->count; i++) {
    // The match is exact, case included; when no option matches, the current choice stays as it
    // was.
    if (choice->options[i] && strcmp(choice->options[i], text) == 0) {
      choice->current = i;
      return 1;
    }
  }
  return 0;
}

int ui_slider_set(UiSlider* slider, const char* text) {
  float f;
  // Only a leading number is needed, so "12abc" reads as 12. Text that parses as infinity or NaN
  // is refused and leaves the slider unchanged.
  if (!text || sscanf(text, "%f", &f) != 1 || !std::isfinite(f)) return 0;
  slider->value = clamp(f, slider->min, slider->max);
  return 1;
}

// The buffer must hold max_length + 1 bytes, all of which are written. Longer text is cut, and
// null empties the field.
int ui_text_field_set(UiTextField* field, const char* text) {
  if (!field->text || field->max_length < 0) return 0;
  if (!text) text = "";
  size_t max = static_cast<size_t>(field->max_length);
  size_t n = strnlen(text, max);
  memcpy(field->text, text, n);
  // Clearing the whole tail matters when typing without insert mode: a character typed at the end
  // replaces the terminator, and the zero after it then ends the text.
  memset(field->text + n, 0, max + 1 - n);
  if (field->caret > static_cast<int>(n)) field->caret = static_cast<int>(n);
  if (field->caret < 0) field->caret = 0;
  return 1;
}
