/*
 * Supplies the allocation, array, sorting and string helpers, which differ in how they treat
 * exhausted memory. The array functions report failure or keep their old block, leaving the
 * decision to the caller, while mem_alloc_or_die and the string functions end in
 * fatal_out_of_memory when a string cannot be allocated. Interned strings are remembered in a
 * file-wide GrowArray of pointers that is set up on first use. The sort works in place on raw
 * bytes and allocates nothing.
 */
#include "base/util/core.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/window.h"

double g_clock = 0.0;
OrbaAudio* g_audio = nullptr;
OrbaWindow* g_window = nullptr;

namespace {

GrowArray g_intern_list = {nullptr, 0, 0, 0};

const int GROW_ARRAY_START = 16;

}  // namespace

void fatal_out_of_memory() {
  // The desktop comes back before the box shows.
  if (g_audio) {
    // Each global is cleared before its handle is closed, so a second entry during the close would
    // find null and not close it twice.
    OrbaAudio* audio = g_audio;
    g_audio = nullptr;
    orba_audio_close(audio);
  }
  if (g_window) {
    OrbaWindow* window = g_window;
    g_window = nullptr;
    orba_gl_window_close(window);
  }
  orba_message_box("Error", "Out of virtual memory");
  exit(1);
}

void* mem_alloc_or_die(size_t size) {
  // A zero-byte request still gets a unique block, so null always means
  // exhaustion.
  void* block = malloc(size ? size : 1);
  if (!block) fatal_out_of_memory();
  return block;
}

int grow_array_init(GrowArray* array, size_t element_size) {
  // The fields are set before anything can fail, so a failed call still leaves a valid empty array
  // that a later push can grow.
  array->items = nullptr;
  array->capacity = 0;
  array->count = 0;
  array->element_size = element_size;
  if (element_size > SIZE_MAX / GROW_ARRAY_START) return 0;
  size_t bytes = GROW_ARRAY_START * element_size;
  array->items = malloc(bytes ? bytes : 1);
  if (!array->items) return 0;
  array->capacity = GROW_ARRAY_START;
  return 1;
}

// The element must not point into the array itself, since growing may move the block before the
// copy is made.
int grow_array_push(GrowArray* array, const void* element) {
  size_t size = array->element_size;
  if (array->count >= array->capacity) {
    // An array that was never given its first block starts at 16.
    int capacity = array->capacity > 0 ? array->capacity : GROW_ARRAY_START;
    if (array->capacity > 0) {
      // Doubling beyond this would overflow int; the next test guards the byte count in the same
      // way.
      if (capacity > INT32_MAX / 2) return 0;
      capacity *= 2;
    }
    if (size != 0 && (size_t)capacity > SIZE_MAX / size) return 0;
    // With null items realloc acts as malloc. On failure the old block survives, so the fields
    // change only after success.
    void* items = realloc(array->items, (size_t)capacity * size);
    if (!items) return 0;
    array->items = items;
    array->capacity = capacity;
  }
  char* slot = (char*)array->items + (size_t)array->count * size;
  if (element) {
    memcpy(slot, element, size);
  } else {
    memset(slot, 0, size);
  }
  array->count++;
  return 1;
}

void grow_array_shrink(GrowArray* array) {
  // An empty array is left alone because realloc to zero bytes may free the block.
  if (array->count == 0 || array->count == array->capacity) return;
  void* items = realloc(array->items, (size_t)array->count * array->element_size);
  if (!items) return;  // the larger block stays valid
  array->items = items;
  array->capacity = array->count;
}

// The element size is kept, so the array can be pushed to again. Whatever the elements point to is
// not freed.
void grow_array_free(GrowArray* array) {
  free(array->items);
  array->items = nullptr;
  array->capacity = 0;
  array->count = 0;
}

namespace {

void swap_bytes(char* a, char* b, size_t size) {
  for (size_t i = 0; i < size; i++) {
    char t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

// Restores the max-heap below parent, provided both subtrees are already heaps: the larger child
// moves up until neither child exceeds the element.
void sift_down(char* base, size_t parent, size_t heap, size_t size,
               HeapCompare compare) {
  for (;;) {
    size_t child = 2 * parent + 1;
    if (child >= heap) return;
    // Ties go to the left child; standings rely on this order.
    if (child + 1 < heap && compare(base + (child + 1) * size, base + child * size) > 0) {
      child++;
    }
    if (compare(base + child * size, base + parent * size) <= 0) return;
    swap_bytes(base + child * size, base + parent * size, size);
    parent = child;
  }
}

}  // namespace

void heap_sort(void* base, size_t count, size_t size, HeapCompare compare) {
  if (count < 2) return;
  char* bytes = (char*)base;
  // Starts at the last element that has a child and works back to the root. The test comes before
  // the decrement, so the unsigned index ends cleanly after 0.
  for (size_t parent = count / 2; parent-- > 0;) {
    sift_down(bytes, parent, count, size, compare);
  }
  // The root is the largest left, so it goes to the end of the shrinking heap: 3 1 2 becomes 2 1
  // 3, then 1 2 3.
  for (size_t heap = count; heap > 1; heap--) {
    swap_bytes(bytes, bytes + (heap - 1) * size, size);
    sift_down(bytes, 0, heap - 1, size, compare);
  }
}

char* strutil_intern(const char* text) {
  char** stored = (char**)g_intern_list.items;
  // A linear search by content, so the cost grows with the number of distinct texts.
  for (int i = 0; i < g_intern_list.count; i++) {
    if (strcmp(stored[i], text) == 0) return stored[i];
  }
  size_t length = strlen(text);
  char* copy = (char*)malloc(length + 1);
  if (!copy) fatal_out_of_memory();
  memcpy(copy, text, length + 1);
  if (!g_intern_list.items && !grow_array_init(&g_intern_list, sizeof(char*))) {
    return copy;
  }
  // When only the list cannot grow, the copy is still good to keep.
  grow_array_push(&g_intern_list, &copy);
  return copy;
}

char* strutil_replace_suffix(const char* text, const char* suffix,
                             const char* replacement) {
  size_t text_length = strlen(text), suffix_length = strlen(suffix);
  // Without this test the unsigned subtraction below would wrap around.
  if (suffix_length > text_length) return nullptr;
  size_t stem = text_length - suffix_length;
  if (memcmp(text + stem, suffix, suffix_length) != 0) return nullptr;
  size_t replacement_length = strlen(replacement);
  // Replacing ".b" by ".cde" in "a.b" keeps a stem of 1 and allocates 1 + 4 + 1 = 6 bytes. An
  // empty suffix matches any text, so the replacement is simply appended.
  char* result = (char*)mem_alloc_or_die(stem + replacement_length + 1);
  memcpy(result, text, stem);
  memcpy(result + stem, replacement, replacement_length + 1);
  return result;
}
