/*
 * Checks the growable array, the heap sort, the string helpers and the fatal exit on exhausted
 * memory. The array and sort tests pin down capacities, refused growth and even the order of equal
 * keys, since callers rely on them. The fatal tests run in a child process, because the code under
 * test ends the program. A hook in place of the message box writes to stderr there, and the parent
 * matches that text and the exit code. Globals carry what the hook needs, so they must be set
 * before the fatal call.
 */
#include "base/util/core.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/window.h"
#include "support/files.h"

// The exhausted-allocation case needs the sanitizer's allocator to answer
// null as the system's does, instead of reporting the size.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Growth happens on the push that finds the array full: i = 16 is the 17th element and brings 32,
// i = 32 brings 64.
TEST(GrowArray, StartsAtSixteenAndDoubles) {
  GrowArray array;
  ASSERT_EQ(1, grow_array_init(&array, sizeof(int)));
  EXPECT_EQ(16, array.capacity);
  EXPECT_EQ(0, array.count);
  for (int i = 0; i < 40; i++) {
    ASSERT_EQ(1, grow_array_push(&array, &i));
    int expect = i < 16 ? 16 : i < 32 ? 32 : 64;
    EXPECT_EQ(expect, array.capacity) << i;
  }
  // A null item appends a zeroed element, the 41st. Shrinking then cuts the capacity from 64 to
  // that count.
  ASSERT_EQ(1, grow_array_push(&array, nullptr));
  const int* items = (const int*)array.items;
  for (int i = 0; i < 40; i++) EXPECT_EQ(i, items[i]);
  EXPECT_EQ(0, items[40]);
  grow_array_shrink(&array);
  EXPECT_EQ(41, array.capacity);
  EXPECT_EQ(39, ((const int*)array.items)[39]);
  grow_array_free(&array);
  EXPECT_EQ(nullptr, array.items);
}

// Only the element size is set here, without grow_array_init. Doubling a capacity of 0 would stay
// at 0, so the first push has to choose 16 itself.
TEST(GrowArray, EmptyArrayGetsItsFirstBlock) {
  GrowArray array = {nullptr, 0, 0, sizeof(double)};
  double value = 2.5;
  ASSERT_EQ(1, grow_array_push(&array, &value));
  EXPECT_EQ(16, array.capacity);
  EXPECT_EQ(2.5, *(const double*)array.items);
  grow_array_free(&array);
}

TEST(GrowArray, OverflowingGrowthFailsAndKeepsTheArray) {
  // Doubling would overflow the block size: the push must fail, not wrap
  // into a small block and write past it.
  static char one[1];
  struct Case {
    int capacity;
    size_t element_size;
  };
  const Case cases[] = {
      {16, SIZE_MAX / 16},      // 32 x size wraps
      {INT32_MAX / 2 + 1, 1},   // the element count itself overflows
      {1 << 20, SIZE_MAX >> 20},
  };
  for (const Case& c : cases) {
    // Count equals capacity, so the very next push must grow. The refusal has to come before the
    // block is touched: one is a single static byte, which can be neither reallocated nor written
    // past.
    GrowArray array = {one, c.capacity, c.capacity, c.element_size};
    EXPECT_EQ(0, grow_array_push(&array, nullptr)) << c.capacity;
    EXPECT_EQ(one, array.items);
    EXPECT_EQ(c.capacity, array.count);
    EXPECT_EQ(c.capacity, array.capacity);
  }
}

struct Entry {
  int key;
  int tag;
};

// The tag takes no part, so entries with equal keys are true ties and their tags show where each
// one went.
int entry_compare(const void* a, const void* b) {
  return ((const Entry*)a)->key - ((const Entry*)b)->key;
}

// Two comparisons give -1, 0 or 1 without a subtraction that could overflow.
int int_compare(const void* a, const void* b) {
  int x = *(const int*)a, y = *(const int*)b;
  return (x > y) - (x < y);
}

TEST(HeapSort, SortsAscending) {
  std::vector<int> values;
  uint32_t seed = 12345;
  for (int i = 0; i < 1000; i++) {
    seed = seed * 1103515245u + 12345u;
    // Values run from -250 to 249. A thousand draws from 500 possible numbers are sure to contain
    // duplicates, and the fixed seed gives the same list on each run.
    values.push_back((int)(seed >> 16) % 500 - 250);
  }
  std::vector<int> expect = values;
  std::sort(expect.begin(), expect.end());
  heap_sort(values.data(), values.size(), sizeof(int), int_compare);
  EXPECT_EQ(expect, values);
}

TEST(HeapSort, ZeroAndOneElementAreLeftAlone) {
  int one = 7;
  heap_sort(&one, 1, sizeof one, int_compare);
  EXPECT_EQ(7, one);
  // With a count of zero the null base must not be read.
  heap_sort(nullptr, 0, sizeof(int), int_compare);
}

TEST(HeapSort, TieOrderIsTheHeapSorts) {
  // Standings sort equal keys with this exact order, so it is pinned here:
  // the classic max-heap with ties going to the left child.
  Entry entries[] = {{2, 0}, {1, 1}, {2, 2}, {1, 3}, {2, 4}, {1, 5}, {3, 6}};
  heap_sort(entries, 7, sizeof(Entry), entry_compare);
  const int keys[] = {1, 1, 1, 2, 2, 2, 3};
  // Tag 6 leaves the heap first and tag 2, the last leaf, takes the root. Its equal children don't
  // displace it, so it goes to index 5. Tag 5 follows at the root with tags 4 and 0 tied below;
  // the left one, 4, rises and lands at index 4.
  const int tags[] = {5, 1, 3, 0, 4, 2, 6};
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(keys[i], entries[i].key) << i;
    EXPECT_EQ(tags[i], entries[i].tag) << i;
  }
}

// Equal texts give the same pointer, so interned names can be compared by address.
TEST(StrUtil, InternReturnsTheOneCopy) {
  char buffer[] = "textures/rock.png";
  char* first = strutil_intern(buffer);
  EXPECT_NE(buffer, first);
  buffer[0] = 'T';  // the caller's text may change; the stored copy must not
  EXPECT_STREQ("textures/rock.png", first);
  EXPECT_NE(first, strutil_intern(buffer));
  EXPECT_EQ(first, strutil_intern("textures/rock.png"));
  // Many names grow the list past its first block and keep every pointer.
  std::vector<char*> kept;
  // Each temporary string is gone after its statement, so the stored text must be a copy. The
  // second loop finds the same pointers, which shows that growing the list moves no text.
  for (int i = 0; i < 100; i++) kept.push_back(strutil_intern(std::to_string(i).c_str()));
  for (int i = 0; i < 100; i++) EXPECT_EQ(kept[i], strutil_intern(std::to_string(i).c_str()));
}

// The result is a new block that the caller frees, or null if the text doesn't end in the suffix.
// "png" is shorter than ".png", so the lengths must be compared before the characters.
TEST(StrUtil, ReplaceSuffix) {
  struct Case {
    const char* text;
    const char* suffix;
    const char* replacement;
    const char* expect;
  };
  const Case cases[] = {
      {"a.png", ".png", "_norm.png", "a_norm.png"},
      {"a.jpg", ".png", "_norm.png", nullptr},
      {".png", ".png", "_norm.png", "_norm.png"},
      {"png", ".png", "_norm.png", nullptr},
      {"bike.tga", "", "_spec", "bike.tga_spec"},
  };
  for (const Case& c : cases) {
    char* result = strutil_replace_suffix(c.text, c.suffix, c.replacement);
    if (c.expect) {
      ASSERT_NE(nullptr, result) << c.text;
      EXPECT_STREQ(c.expect, result);
    } else {
      EXPECT_EQ(nullptr, result) << c.text;
    }
    // Runs for the null results too, which free ignores.
    free(result);
  }
}

int box_to_stderr(const char* caption, const char* text) {
  fprintf(stderr, "box:%s/%s\n", caption, text);
  return 0;
}

// The hook receives only the caption and the text, so the log's path and the audio device reach it
// through these globals.
std::string g_fatal_log;
OrbaAudio* g_fatal_audio = nullptr;

// Tells whether audio and window were already gone when the box showed.
int box_after_window(const char* caption, const char* text) {
  // The window's closing is known only from its log line. If the log can't be opened, seen stays
  // empty and the window is reported open, which fails the test.
  FILE* log = fopen(g_fatal_log.c_str(), "r");
  std::string seen;
  char line[512];
  while (log && fgets(line, sizeof line, log)) seen += line;
  if (log) fclose(log);
  bool closed = seen.find("Window shutdown complete") != std::string::npos;
  // A null mix means the device is closed. The test checks that the mix was there before the fatal
  // call, so null can't simply mean that it was missing from the start.
  bool silent = orba_audio_read_mix(g_fatal_audio) == nullptr;
  fprintf(stderr, "box:%s/%s audio %s window %s\n", caption, text,
          silent ? "closed" : "open", closed ? "closed" : "open");
  return 0;
}

TEST(FatalDeathTest, OutOfMemoryShowsTheBoxAndExitsWithOne) {
  // In this style the child starts the test program afresh and runs this test up to the statement,
  // instead of carrying on from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        orba_message_box_set_hook(box_to_stderr);
        fatal_out_of_memory();
      },
      ::testing::ExitedWithCode(1), "box:Error/Out of virtual memory");
}

// If the allocation returned at all, the statement would end without exiting and the test would
// fail. The sanitizer option at the top lets the request come back as null.
TEST(FatalDeathTest, ExhaustedAllocationTakesTheFatalPath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        orba_message_box_set_hook(box_to_stderr);
        volatile size_t huge = SIZE_MAX - 4096;
        mem_alloc_or_die(huge);
      },
      ::testing::ExitedWithCode(1), "box:Error/Out of virtual memory");
}

TEST(FatalDeathTest, AudioAndWindowCloseBeforeTheBox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string dir = test_temp_folder("fatal");
  g_fatal_log = dir + "/log.txt";
  EXPECT_EXIT(
      {
        setenv("ORBA_LOGFILE", g_fatal_log.c_str(), 1);
        orba_log_reset_for_test();
        orba_message_box_set_hook(box_after_window);
        g_window = orba_gl_window_open("Rutline", 64, 64, 32, 0, 16, 0, 0);
        g_audio = g_fatal_audio = orba_audio_open_readback(g_window, 22050, 256);
        if (!g_window || !g_audio || !orba_audio_read_mix(g_audio)) {
          fprintf(stderr, "no window or audio\n");
          // A code other than the expected 1 keeps a failed setup from passing for the fatal exit.
          exit(2);
        }
        fatal_out_of_memory();
      },
      ::testing::ExitedWithCode(1), "box:Error/Out of virtual memory audio closed window closed");
  // Only the parent gets here, as the child ends inside the statement.
  test_remove_folder(dir);
}

}  // namespace
