// Widget input, hit tests and setters; no drawing, so no GL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "base/ui/ui.h"

namespace {

// Codes handed to g_keys in SetUp, so the tests don't depend on the default bindings. OTHER is
// bound to none of the keys set there and stands for a key the widgets should ignore.
constexpr int LEFT = 0x114B, RIGHT = 0x114D, ENTER = 0x101C, KEYPAD_ENTER = 0x111C,
              MOUSE_LEFT = 0x2000, OTHER = 0x1010;

class UiInput : public testing::Test {
 protected:
  // The bindings and the pointer position are globals that the widgets read, so each test starts
  // from the same ones. Starting from a default MenuKeys drops whatever an earlier test left
  // behind.
  void SetUp() override {
    g_keys = MenuKeys{};
    g_keys.left = LEFT;
    g_keys.right = RIGHT;
    g_keys.enter = ENTER;
    g_keys.keypad_enter = KEYPAD_ENTER;
    g_keys.cursor_left = MOUSE_LEFT;
    g_mouse_x = g_mouse_y = 0;
  }
  static void point(int x, int y) {
    g_mouse_x = x;
    g_mouse_y = y;
  }
};

// A pixel on an edge counts as outside: for 10..30 by 20..40 the hits run from 11 to 29 and from
// 21 to 39.
TEST_F(UiInput, HitTestsAreStrict) {
  UiRect r{10, 20, 30, 40};
  struct Case {
    int x, y, in;
  } cases[] = {{11, 21, 1}, {29, 39, 1}, {20, 30, 1}, {10, 30, 0}, {30, 30, 0},
               {20, 20, 0}, {20, 40, 0}, {9, 30, 0},  {31, 30, 0}};
  for (const Case& c : cases) {
    point(c.x, c.y);
    EXPECT_EQ(ui_mouse_in(&r), c.in) << c.x << "," << c.y;
  }
  UiRect cleared{1, 2, 3, 4};
  ui_rect_clear(&cleared);
  // The nine pixels around -1,-1 are tried because a hidden rectangle has its edges at -1. With
  // strict comparisons it holds no point, not even its own corner.
  for (int x = -2; x <= 0; x++) {
    for (int y = -2; y <= 0; y++) {
      point(x, y);
      EXPECT_EQ(ui_mouse_in(&cleared), 0);
    }
  }
}

TEST_F(UiInput, HitListGivesFirstContainingRectangle) {
  // The pixel 7,7 lies in both a and b, so the order of the list decides. The index counts the
  // hidden entry too, which makes a number 1. The null pointer ends the list, and -1 means no hit.
  UiRect a{0, 0, 10, 10}, b{5, 5, 20, 20}, hidden{-1, -1, -1, -1};
  UiRect* list[] = {&hidden, &a, &b, nullptr};
  UiRect* empty[] = {nullptr};
  point(7, 7);
  EXPECT_EQ(ui_hit_list(list), 1);
  point(15, 15);
  EXPECT_EQ(ui_hit_list(list), 2);
  point(-1, -1);
  EXPECT_EQ(ui_hit_list(list), -1);
  EXPECT_EQ(ui_hit_list(empty), -1);
}

TEST_F(UiInput, HitRectangleTruncatesEachEdge) {
  UiRect r;
  // The cursor is in units and the scale turns it into pixels. The y scale is negative because
  // units go up while pixels go down, so the top edge comes from cursor y + 1 and the bottom edge
  // from cursor y.
  UiCursor c{1.5f, -2.0f};
  UiScale s{10.7f, -10.7f};
  ui_rect_at(&r, &c, &s, 15.0f);
  EXPECT_EQ(r.x0, 16);   // 16.05
  EXPECT_EQ(r.y0, 10);   // (-2 + 1) * -10.7 = 10.7
  EXPECT_EQ(r.x1, 176);  // 16.5 * 10.7 = 176.55
  EXPECT_EQ(r.y1, 21);   // 21.4
  // Negative edges tell truncation from rounding down: -0.5 * 10.7 = -5.35 gives -5, where a floor
  // would give -6.
  UiCursor left{-0.5f, 0.0f};
  ui_rect_at(&r, &left, &s, 1.0f);
  EXPECT_EQ(r.x0, -5);  // towards zero
  EXPECT_EQ(r.y0, -10);
  EXPECT_EQ(r.y1, 0);
}

// The confirming keys work wherever the pointer is, here at x 0, outside the button. A click needs
// the pointer strictly inside, so x 10 on the edge fails. A drag over the button doesn't press it.
TEST_F(UiInput, ButtonActivation) {
  UiButton b{"Go", {10, 10, 50, 30}};
  struct Case {
    int key, x, in;
  } cases[] = {{ENTER, 0, 1}, {KEYPAD_ENTER, 0, 1}, {' ', 0, 1}, {MOUSE_LEFT, 20, 1},
               {MOUSE_LEFT, 10, 0}, {MOUSE_LEFT, 60, 0}, {UI_KEY_DRAG, 20, 0},
               {RIGHT, 20, 0}, {'a', 20, 0}};
  for (const Case& c : cases) {
    point(c.x, 20);
    EXPECT_EQ(ui_button_input(&b, c.key), c.in) << c.key;
  }
}

// The returned number is the stepped index before wrapping, while current holds the wrapped one:
// Enter on option 2 returns 3 and holds 0, and left on option 0 returns -1 and holds 2. So the
// result can't serve as an index into the options.
TEST_F(UiInput, ChoiceStepsAndWraps) {
  const char* options[] = {"Low", "Medium", "High"};
  UiChoice ch{"Detail", options, 3, 0, {0, 0, 100, 20}};
  struct Case {
    int start, key, mouse_x, returned, held;
  } cases[] = {
      {2, ENTER, 0, 3, 0},          {0, LEFT, 0, -1, 2},
      {1, RIGHT, 0, 2, 2},          {1, ' ', 0, 2, 2},
      {0, KEYPAD_ENTER, 0, 1, 1},   {0, MOUSE_LEFT, 50, 1, 1},
      {0, MOUSE_LEFT, 100, 0, 0},   {1, OTHER, 0, 1, 1},
      {1, UI_KEY_DRAG, 50, 1, 1},   {2, 'x', 0, 2, 2},
  };
  for (const Case& c : cases) {
    ch.current = c.start;
    point(c.mouse_x, 10);
    EXPECT_EQ(ui_choice_input(&ch, c.key), c.returned) << c.start << " " << c.key;
    EXPECT_EQ(ch.current, c.held) << c.start << " " << c.key;
  }
  // With no options there is nothing to step through or wrap around: both directions must return 0
  // and leave current alone.
  UiChoice none{"Nothing", nullptr, 0, 0, {0, 0, 100, 20}};
  EXPECT_EQ(ui_choice_input(&none, ENTER), 0);
  EXPECT_EQ(ui_choice_input(&none, LEFT), 0);
  EXPECT_EQ(none.current, 0);
}

TEST_F(UiInput, ChoiceSetMatchesExactly) {
  const char* options[] = {"No", "Yes"};
  UiChoice ch{"Flag", options, 2, 0, {}};
  EXPECT_EQ(ui_choice_set(&ch, "Yes"), 1);
  EXPECT_EQ(ch.current, 1);
  EXPECT_EQ(ui_choice_set(&ch, "no"), 0);  // case counts
  EXPECT_EQ(ui_choice_set(&ch, "Maybe"), 0);
  EXPECT_EQ(ch.current, 1);
  UiChoice none{"Empty", nullptr, 0, 0, {}};
  EXPECT_EQ(ui_choice_set(&none, "Yes"), 0);
  EXPECT_EQ(none.current, 0);
}

// A slider 0..10 step 1 whose bar spans pixels 100..300 inside its
// rectangle from 0 to 300.
UiSlider test_slider() { return UiSlider{"Volume", 5.0, 1.0, 0.0, 10.0, {0, 0, 300, 20}, 100, 300}; }

// A step past an end stops at the end: 9.5 + 1 gives 10 and 0.5 - 1 gives 0.
TEST_F(UiInput, SliderKeysStepAndClamp) {
  UiSlider s = test_slider();
  ui_slider_input(&s, LEFT);
  EXPECT_EQ(s.value, 4.0);
  s.value = 9.5;
  ui_slider_input(&s, RIGHT);
  EXPECT_EQ(s.value, 10.0);
  s.value = 0.5;
  ui_slider_input(&s, LEFT);
  EXPECT_EQ(s.value, 0.0);
  ui_slider_input(&s, OTHER);
  EXPECT_EQ(s.value, 0.0);
  // Values are kept in single precision.
  UiSlider fine{"Fine", 0.3, 0.1, 0.0, 1.0, {}, 0, 0};
  ui_slider_input(&fine, LEFT);
  EXPECT_EQ(fine.value, static_cast<double>(static_cast<float>(0.3 - 0.1)));
}

// The pointer's share of the bar is scaled to the range and then rounded to a step: x 209 is 109
// of 200 pixels, so 5.45, which becomes 5. The rectangle reaches further left than the bar, and a
// click there within a small margin still gives the minimum.
TEST_F(UiInput, SliderPointerMapsOntoTheBarWithSnapping) {
  struct Case {
    int key, x, y;
    double value;
  } cases[] = {
      {MOUSE_LEFT, 200, 10, 5.0},   // the middle
      {MOUSE_LEFT, 209, 10, 5.0},   // 5.45 snaps down
      {MOUSE_LEFT, 211, 10, 6.0},   // 5.55 snaps up
      {UI_KEY_DRAG, 299, 10, 10.0},
      {MOUSE_LEFT, 90, 10, 0.0},    // 10 pixels left of the bar: min
      {MOUSE_LEFT, 80, 10, 7.0},    // 20 pixels left: unchanged
      {MOUSE_LEFT, 200, 30, 7.0},   // outside the rectangle
      {ENTER, 200, 10, 7.0},        // not a pointer key
  };
  for (const Case& c : cases) {
    UiSlider s = test_slider();
    // No pointer case that sets a value lands on 7, so a 7 afterwards proves that the input was
    // ignored.
    s.value = 7.0;
    point(c.x, c.y);
    ui_slider_input(&s, c.key);
    EXPECT_EQ(s.value, c.value) << c.key << " at " << c.x << "," << c.y;
  }
}

// Three divisors can be zero: the range (flat), the width of the bar (thin) and the step
// (free_step). The first two keep their value. Without a step there is no snapping, so 150 of 200
// pixels gives exactly 7.5.
TEST_F(UiInput, DegenerateSlidersNeverDivideByZero) {
  UiSlider flat{"Flat", 3.0, 1.0, 3.0, 3.0, {0, 0, 300, 20}, 100, 300};
  point(250, 10);
  ui_slider_input(&flat, MOUSE_LEFT);
  EXPECT_EQ(flat.value, 3.0);
  UiSlider thin{"Thin", 5.0, 1.0, 0.0, 10.0, {0, 0, 300, 20}, 150, 150};
  point(150, 10);
  ui_slider_input(&thin, MOUSE_LEFT);
  EXPECT_EQ(thin.value, 5.0);
  UiSlider free_step{"Free", 5.0, 0.0, 0.0, 10.0, {0, 0, 300, 20}, 100, 300};
  point(250, 10);
  ui_slider_input(&free_step, MOUSE_LEFT);
  EXPECT_EQ(free_step.value, 7.5);
}

// A finite number out of range is taken and clamped, so 1e9 returns 1 and sets 10. Text that is no
// number, and nan or inf, returns 0 and leaves the slider's starting 5.
TEST_F(UiInput, SliderSetReadsNumbersAndClamps) {
  struct Case {
    const char* text;
    int taken;
    double value;
  } cases[] = {
      {"3.25", 1, 3.25}, {" 7", 1, 7.0}, {"1e9", 1, 10.0}, {"-4", 1, 0.0},
      {"abc", 0, 5.0},   {"", 0, 5.0},   {"nan", 0, 5.0},  {"inf", 0, 5.0},
      {"-inf", 0, 5.0},  {"0.1", 1, static_cast<double>(0.1f)},
  };
  for (const Case& c : cases) {
    UiSlider s = test_slider();
    EXPECT_EQ(ui_slider_set(&s, c.text), c.taken) << c.text;
    EXPECT_EQ(s.value, c.value) << c.text;
  }
}

// ---- text fields ----

struct Field {
  // Eight characters and the terminator. The field f points into this same object, so a copied
  // Field would still edit the buffer of the one it was copied from.
  char buffer[9];
  UiTextField f;
  explicit Field(const char* text, int insert = 1) {
    memset(buffer, 0x55, sizeof buffer);  // the setter must pad
    f = UiTextField{"Name", 8, buffer, 0, insert, {}};
    ui_text_field_set(&f, text);
  }
  std::string text() const { return buffer; }
  // Every byte after the terminator is zero.
  bool padded() const {
    // The scan starts at the terminator and runs to the end of the buffer: for "abc" it checks
    // bytes 3 to 8. A character left over from a longer text shows up here.
    size_t n = strlen(buffer);
    for (size_t i = n; i < sizeof buffer; i++)
      if (buffer[i] != 0) return false;
    return n <= 8;
  }
};

TEST_F(UiInput, TextFieldSetterCopiesPadsAndClampsTheCaret) {
  Field a("longer than eight");
  EXPECT_EQ(a.text(), "longer t");
  EXPECT_TRUE(a.padded());
  // The caret stands at the end of the old text. Setting a shorter one must pull it back to the
  // new end, 2, or the next edit would start beyond the terminator.
  a.f.caret = 8;
  EXPECT_EQ(ui_text_field_set(&a.f, "ab"), 1);
  EXPECT_EQ(a.text(), "ab");
  EXPECT_EQ(a.f.caret, 2);
  EXPECT_TRUE(a.padded());
}

// Key 8 removes the character before the caret and moves the caret back; 127 removes the one under
// it and leaves the caret in place. Each does nothing at its own end of the text.
TEST_F(UiInput, TextFieldEditing) {
  struct Case {
    const char* start;
    int caret, insert, key;
    const char* text;
    int caret_after;
  } cases[] = {
      {"abc", 1, 1, 'X', "aXbc", 2},       {"abc", 1, 0, 'X', "aXc", 2},
      {"abc", 3, 0, 'X', "abcX", 4},       // overwrite past the end appends
      {"abc", 3, 1, 'X', "abcX", 4},       {"abc", 0, 1, 8, "abc", 0},
      {"abc", 2, 1, 8, "ac", 1},           {"abc", 3, 1, 127, "abc", 3},
      {"abc", 0, 1, 127, "bc", 0},         {"abc", 0, 1, LEFT, "abc", 0},
      {"abc", 3, 1, RIGHT, "abc", 3},      {"abc", 1, 1, RIGHT, "abc", 2},
      {"abcdefgh", 8, 1, 'X', "abcdefgh", 8},  // full: nothing, either mode
      {"abcdefgh", 8, 0, 'X', "abcdefgh", 8},
      {"abcdefgh", 2, 1, 'X', "abXcdefg", 3},  // insert drops the last
      {"abc", 1, 1, 0x1234, "abc", 1},     // above 255
      {"abc", 1, 1, 9, "abc", 1},          // not printable
      {"abc", 1, 1, 200, "abc", 1},
      {"abc", 1, 2, 'X', "aXc", 2},        // any mode but 1 overwrites
  };
  for (const Case& c : cases) {
    Field fld(c.start, c.insert);
    // Placed after construction because the constructor starts the caret at 0.
    fld.f.caret = c.caret;
    ui_text_field_input(&fld.f, c.key);
    EXPECT_EQ(fld.text(), c.text) << c.start << " key " << c.key;
    EXPECT_EQ(fld.f.caret, c.caret_after) << c.start << " key " << c.key;
    EXPECT_TRUE(fld.padded()) << c.start << " key " << c.key;
  }
}

// The fixed seed makes a failure come back at the same step i. The keys mix moves, deletions,
// printable characters and codes that the field ignores, and the mode flips every 100 keys so that
// both meet full and empty text.
TEST_F(UiInput, TextFieldKeepsItsInvariantsUnderRandomKeys) {
  const int keys[] = {LEFT, RIGHT, 8, 127, 'a', 'b', ' ', '~', 1, 255, 0x2000};
  std::mt19937 rng(7);
  Field fld("seed");
  for (int i = 0; i < 5000; i++) {
    fld.f.insert_mode = (i / 100) % 2;
    ui_text_field_input(&fld.f, keys[rng() % std::size(keys)]);
    // These stop the test at the first broken step, since later ones would only work on a damaged
    // field.
    ASSERT_TRUE(fld.padded()) << i;
    ASSERT_GE(fld.f.caret, 0);
    ASSERT_LE(fld.f.caret, static_cast<int>(fld.text().size()));
  }
}

}  // namespace
