// Allocation that ends the program cleanly when memory runs out, the
// growable array, an in-place heap sort and two string operations.
#pragma once

#include <cstddef>

struct OrbaAudio;
struct OrbaWindow;

// Game run time in seconds; 0 until the frame loop runs.
extern double g_clock;
// The open audio handle and window, set by start-up; closed by the fatal
// path so that the desktop is restored before its message box shows.
extern OrbaAudio* g_audio;
extern OrbaWindow* g_window;

// Never returns null: exhausted memory ends the program.
void* mem_alloc_or_die(size_t size);
// Closes audio and window, shows "Error" / "Out of virtual memory" and
// exits with status 1.
[[noreturn]] void fatal_out_of_memory();

// Elements stored by value, back to back. Empty: items null, count 0.
struct GrowArray {
  void* items;
  int capacity;
  int count;
  size_t element_size;
};

// Room for 16 elements; 0 when that cannot be had (the array is empty).
int grow_array_init(GrowArray* array, size_t element_size);
// Appends one element (zeroed when element is null), doubling the block
// when full; 0 when growing failed, the array unchanged.
int grow_array_push(GrowArray* array, const void* element);
// Trims the block to exactly count elements, for a finished list.
void grow_array_shrink(GrowArray* array);
void grow_array_free(GrowArray* array);

// compare(a, b) > 0 when a belongs after b. Not stable.
using HeapCompare = int (*)(const void* a, const void* b);
void heap_sort(void* base, size_t count, size_t size, HeapCompare compare);

// The one stored copy of a text for the whole run; never freed or changed.
char* strutil_intern(const char* text);
// The text with its suffix swapped for replacement (caller frees), or
// null when text does not end with suffix.
char* strutil_replace_suffix(const char* text, const char* suffix,
                             const char* replacement);
