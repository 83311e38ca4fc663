// Sound sets, sample tables and sample files: the ".braap" reader, the
// "SOUNDTABLE" loader with its bounds, the shared sample list, the set
// name chain, and opening a voice.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/data/stream.h"
#include "base/util/msg.h"
#include "race/sound/engine_private.h"

namespace {

// Size of the buffer handed to stream_gets for one line of a set file.
constexpr int LINE_BYTES = 4096;
// The "%1023s" in read_cell is this size less the terminator, so the two must change together.
constexpr int NAME_BYTES = 1024;

// One sample file, loaded once for the run.
struct SampleFile {
  // Newest first: sample_file_get pushes each loaded file at the head of the list.
  SampleFile* next;
  char* name;
  // Table cells point straight into this array, so it must outlive every loaded table.
  float* samples;
  int count;
};

SampleFile* g_sample_files;

char* copy_text(const char* text) {
  size_t n = strlen(text) + 1;
  char* copy = (char*)malloc(n);
  if (copy) memcpy(copy, text, n);
  return copy;
}

// A table that failed to load, told once: opening it again at every
// voice would tell it again for every bike of a start grid.
struct FailedTable {
  FailedTable* next;
  char* name;
};

FailedTable* g_failed_tables;

// Names compare exactly, so two spellings of one path count as two tables.
bool table_failed_before(const char* name) {
  for (FailedTable* f = g_failed_tables; f; f = f->next)
    if (!strcmp(f->name, name)) return true;
  return false;
}

// Out of memory the name is simply not kept, and the next request tries the file again.
void table_remember_failure(const char* name) {
  FailedTable* f = (FailedTable*)malloc(sizeof(FailedTable));
  char* copy = f ? copy_text(name) : nullptr;
  if (!copy) {
    free(f);
    return;
  }
  *f = {g_failed_tables, copy};
  g_failed_tables = f;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Up to max finite numbers from text; -1 when one does not read finite.
int read_numbers(const char* text, float* out, int max) {
  // Reading stops at the first text that is no number and keeps what came before: "1 2 x 3" gives
  // 2 values. An infinite or oversized value rejects the whole list instead.
  int n = 0;
  while (n < max) {
    char* end;
    double value = strtod(text, &end);
    if (end == text) break;
    // The bound lies below the largest float, about 3.4e38, so the cast below cannot overflow.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e38) return -1;
    out[n++] = (float)value;
    text = end;
  }
  return n;
}

// An int read the way "%d" would, clamped to int; false when none.
bool read_int(const char** text, int* out) {
  char* end;
  // strtol saturates at the limits of long; the clamp after it matters where long is wider than
  // int.
  long value = strtol(*text, &end, 10);
  if (end == *text) return false;
  *out = value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : (int)value);
  *text = end;
  return true;
}

// "pipe" with the four-stroke pipe for what does not read; a bare "pipe"
// changes nothing.
void read_pipe(EngineSoundSet* set, const char* text) {
  // The scan overwrites only the values it reads, so "pipe 4 0.8" keeps -0.85 and the taps 0 and
  // 15 from here. A result of 0 or -1 leaves the set's pipe as it was.
  float v[3] = {5.0f, 0.9182072f, -0.85f};
  int taps[2] = {0, 15};
  if (sound_pipe_scan(text, v, taps) <= 0) return;
  sound_set_pipe(set, v[0], v[1], v[2], taps[0], taps[1]);
}

// A key that may follow blanks and must be followed by a blank or the end;
// the text after it, or null.
const char* list_key(const char* line, const char* key) {
  while (is_blank(*line)) line++;
  size_t n = strlen(key);
  if (strncmp(line, key, n) != 0) return nullptr;
  // Without this test a longer word such as "biased" would pass for "bias".
  if (line[n] && !is_blank(line[n])) return nullptr;
  return line + n;
}

// The values replace the earlier list as a whole. A key with no numbers leaves a count of 0, which
// sound_set_read turns into a single default entry; a rejected list changes nothing.
void read_list(const char* text, float* list, int* count) {
  float values[SOUND_LIST_MAX];
  int n = read_numbers(text, values, SOUND_LIST_MAX);
  if (n < 0) return;
  memcpy(list, values, sizeof(float) * (size_t)n);
  *count = n;
}

// The key must open the line, but unlike list_key no blank has to follow it: "minrpm1200" gives
// 1200.
void read_one(const char* line, const char* key, float* value) {
  size_t n = strlen(key);
  if (strncmp(line, key, n) != 0) return;
  float v;
  if (read_numbers(line + n, &v, 1) == 1) *value = v;
}

// The name is the rest of the line with blanks trimmed at both ends, so blanks inside it survive.
// An empty or overlong name, or a table that does not load, keeps the table the set already has.
void read_table_line(EngineSoundSet* set, const char* text) {
  while (is_blank(*text)) text++;
  char name[NAME_BYTES];
  size_t n = strlen(text);
  while (n && is_blank(text[n - 1])) n--;
  if (n == 0 || n >= sizeof name) return;
  memcpy(name, text, n);
  name[n] = 0;
  SoundTable* table = sound_table_get(name);
  if (table) set->table = table;
}

// Every reader is offered the line and leaves the set alone when its key does not match, so their
// order does not matter. The line is cut in place at '#', which must come first to keep remarks
// out of the values.
void read_line(EngineSoundSet* set, char* line) {
  char* hash = strchr(line, '#');
  if (hash) *hash = 0;
  if (!strncmp(line, "pipe", 4)) read_pipe(set, line + 4);
  read_one(line, "minrpm", &set->min_rpm);
  read_one(line, "lowtorque", &set->low_torque);
  read_one(line, "hightorque", &set->high_torque);
  if (const char* rest = list_key(line, "bias")) read_list(rest, set->bias, &set->bias_count);
  if (const char* rest = list_key(line, "scale")) read_list(rest, set->scale, &set->scale_count);
  if (const char* rest = list_key(line, "soundtable")) read_table_line(set, rest);
}

// Returns the shared entry for name, loading it on first use: the stream is read whole into a
// doubling buffer, then turned into floats. The caller borrows the result and must not free it.
const SampleFile* sample_file_get(const char* name) {
  for (SampleFile* f = g_sample_files; f; f = f->next)
    if (!strcmp(f->name, name)) return f;
  DataStream* stream = data_open(name, "rb");
  if (!stream) return nullptr;
  size_t capacity = 1 << 16, bytes = 0;
  uint8_t* data = (uint8_t*)malloc(capacity);
  // In bytes, at two bytes a sample.
  size_t limit = (size_t)SOUND_SAMPLES_MAX * 2;
  bool too_long = false;
  while (data) {
    if (bytes == capacity) {
      // A full buffer already past the limit proves the file too long. One that is full at or
      // under the limit still grows, so that the next read can tell whether more follows.
      if (capacity > limit) {
        too_long = true;
        break;
      }
      uint8_t* bigger = (uint8_t*)realloc(data, capacity * 2);
      if (!bigger) break;
      data = bigger;
      capacity *= 2;
    }
    size_t got = stream_read(stream, data + bytes, capacity - bytes);
    if (got == 0) break;
    bytes += got;
  }
  data_close(stream);
  // An odd last byte is dropped.
  int count = (int)(bytes / 2);
  SampleFile* file = (SampleFile*)calloc(1, sizeof(SampleFile));
  float* samples = count > 0 ? (float*)malloc(sizeof(float) * (size_t)count) : nullptr;
  char* copy = copy_text(name);
  // All failures leave through this one exit; free accepts null, so it does not matter which of
  // the pieces exist.
  if (!data || too_long || bytes > limit || count == 0 || !file || !samples || !copy) {
    free(data);
    free(file);
    free(samples);
    free(copy);
    return nullptr;
  }
  // Samples are signed 16-bit, low byte first, scaled to -1 up to just under 1: the bytes 00 C0
  // make -16384, which becomes -0.5.
  for (int i = 0; i < count; i++)
    samples[i] = (float)(int16_t)(data[2 * i] | data[2 * i + 1] << 8) / 32768.0f;
  free(data);
  *file = {g_sample_files, copy, samples, count};
  g_sample_files = file;
  return file;
}

// Also takes a half-read table: calloc left the remap of each unread cell null. The samples are
// not freed here, as they belong to the sample list.
void table_free(SoundTable* table) {
  if (!table) return;
  if (table->cells)
    for (int c = 0; c < table->rows * table->columns; c++) free(table->cells[c].remap);
  free(table->cells);
  free(table->name);
  free(table);
}

bool read_finite(DataStream* stream, float* value) {
  return stream_scanf(stream, "%f", value) == 1 && std::isfinite(*value);
}

// A cell's remap list ended by -1, kept modulo the period (read later), so
// read into a list first.
bool read_remap(DataStream* stream, int** remap, int* count) {
  int list[SOUND_REMAP_MAX];
  int n = 0;
  for (;;) {
    int value;
    if (stream_scanf(stream, "%d", &value) != 1) return false;
    // Only -1 ends the list; other negative entries are kept and wrapped by read_cell.
    if (value == -1) break;
    // A list of exactly SOUND_REMAP_MAX entries is accepted if -1 comes next; one entry more
    // fails.
    if (n == SOUND_REMAP_MAX) return false;
    list[n++] = value;
  }
  *count = n;
  *remap = nullptr;
  // An empty list is valid and leaves a null remap with a count of 0.
  if (n == 0) return true;
  *remap = (int*)malloc(sizeof(int) * (size_t)n);
  if (!*remap) return false;
  memcpy(*remap, list, sizeof(int) * (size_t)n);
  return true;
}

// Reads one cell in stream order: remap entries, -1, period, sample file name. On failure a remap
// already stored stays in the cell, and table_read's table_free releases it.
bool read_cell(DataStream* stream, SoundCell* cell, int row, int column) {
  if (!read_remap(stream, &cell->remap, &cell->remap_count)) {
    msg_printf("(%d, %d) Bad remap entry", row, column);
    return false;
  }
  float period = 0;
  char file[NAME_BYTES] = "";
  // The range is checked while period is still a float, since casting an out-of-range value to int
  // is undefined. The cast drops the fraction, so the upper bound is SOUND_PERIOD_MAX + 1,
  // exclusive.
  bool read = stream_scanf(stream, "%f %1023s", &period, file) == 2 && std::isfinite(period) &&
              period >= 1 && period < (float)SOUND_PERIOD_MAX + 1;
  const SampleFile* samples = read ? sample_file_get(file) : nullptr;
  if (!samples) {
    msg_printf("(%d, %d) Error reading '%.512s'", row, column, file);
    return false;
  }
  cell->period = (int)period;
  for (int k = 0; k < cell->remap_count; k++) {
    int64_t m = cell->period;
    // C++ keeps the sign of the dividend in %, hence the second step: with a period of 100, -30
    // stays -30, then becomes 70. Every entry ends up in 0 to period - 1.
    cell->remap[k] = (int)(((cell->remap[k] % m) + m) % m);
  }
  cell->samples = samples->samples;
  cell->sample_count = samples->count;
  return true;
}

// The stream holds the header, one rpm per row, one load per column, then the cells row by row.
// The first failure clears ok, which stops every later loop, and the partial table is freed.
SoundTable* table_read(DataStream* stream, const char* name) {
  int rows = 0, columns = 0;
  if (stream_scanf(stream, " SOUNDTABLE %d %d", &rows, &columns) != 2) return nullptr;
  // Checked before the sizes are used for allocation and indexing.
  if (rows < 1 || columns < 1 || rows > SOUND_TABLE_MAX_SIDE || columns > SOUND_TABLE_MAX_SIDE)
    return nullptr;
  SoundTable* table = (SoundTable*)calloc(1, sizeof(SoundTable));
  if (!table) return nullptr;
  table->rows = rows;
  table->columns = columns;
  table->cells = (SoundCell*)calloc((size_t)rows * (size_t)columns, sizeof(SoundCell));
  table->name = copy_text(name);
  bool ok = table->cells && table->name;
  for (int r = 0; ok && r < rows; r++) {
    float rpm;
    ok = read_finite(stream, &rpm);
    // A row shares one rpm, copied into each of its cells; loads are spread down the columns the
    // same way.
    for (int c = 0; ok && c < columns; c++) table->cells[r * columns + c].rpm = rpm;
  }
  for (int c = 0; ok && c < columns; c++) {
    float load;
    ok = read_finite(stream, &load);
    for (int r = 0; ok && r < rows; r++) table->cells[r * columns + c].load = load;
  }
  for (int r = 0; ok && r < rows; r++)
    for (int c = 0; ok && c < columns; c++) ok = read_cell(stream, &table->cells[r * columns + c], r, c);
  if (!ok) {
    table_free(table);
    return nullptr;
  }
  return table;
}

// The set file for name, trying the name chain within its last path
// component, then the class default; null when none opens.
DataStream* open_set_file(const char* name, const char* engine_class) {
  char path[NAME_BYTES];
  size_t n = name ? strlen(name) : 0;
  // ".braap" may be longer than the cut-off part.
  if (n > 0 && n + 7 < sizeof path) {
    memcpy(path, name, n + 1);
    // Cutting starts after the last slash, so dots and dashes in directory names are left alone.
    char* slash = strrchr(path, '/');
    char* component = slash ? slash + 1 : path;
    char* cut = strrchr(component, '.');
    // For "x/cr-250-red.jpg" this tries "x/cr-250-red.braap", "x/cr-250.braap" and "x/cr.braap". A
    // last component without a dot goes straight to the class default.
    while (cut) {
      strcpy(cut, ".braap");
      if (DataStream* stream = data_open(path, "rb")) return stream;
      *cut = 0;
      cut = strrchr(component, '-');
    }
  }
  const char* fallback = sound_class_default_name(engine_class);
  return fallback ? data_open(fallback, "rb") : nullptr;
}

}  // namespace

void sound_set_read(EngineSoundSet* set, DataStream* stream) {
  // Set before the lines are read, so a file without a pipe line ends with these values whatever
  // the set held before. Other fields keep their earlier values unless a line changes them.
  sound_set_pipe(set, 1.0f, 1.0f, 0.0f, 0, 15);
  char line[LINE_BYTES];
  while (stream_gets(stream, line, sizeof line)) read_line(set, line);
  // Both lists leave here with at least one entry.
  if (set->bias_count < 1) {
    set->bias[0] = 0;
    set->bias_count = 1;
  }
  if (set->scale_count < 1) {
    set->scale[0] = 1;
    set->scale_count = 1;
  }
}

// Looks among the loaded tables, then among the remembered failures, and only then opens the file.
// The list owns the table, and every set naming it shares the same one.
SoundTable* sound_table_get(const char* name) {
  for (SoundTable* t = g_sound_tables; t; t = t->next)
    if (!strcmp(t->name, name)) return t;
  if (table_failed_before(name)) return nullptr;
  DataStream* stream = data_open(name, "rb");
  SoundTable* table = stream ? table_read(stream, name) : nullptr;
  data_close(stream);
  if (!table) {
    msg_printf("Error reading '%.512s'", name);
    table_remember_failure(name);
    return nullptr;
  }
  table->next = g_sound_tables;
  g_sound_tables = table;
  return table;
}

void sound_voice_open(EngineVoice* voice, const char* engine_class, const char* set_name) {
  sound_voice_open_platform(voice);
  // The built-in set goes in first and the file is read over it, so keys the file leaves out keep
  // the built-in values.
  sound_voice_reset(voice, sound_builtin_set(engine_class));
  if (DataStream* stream = open_set_file(set_name, engine_class)) {
    sound_set_read(&voice->set, stream);
    data_close(stream);
  }
  // Comes last, once the file has had its chance to change the set's table.
  sound_voice_point_players(voice);
}

// Pops each list until it is empty. Loaded tables and their samples are gone afterwards, so no
// voice still using them may be played.
void sound_tables_free() {
  while (SoundTable* t = g_sound_tables) {
    g_sound_tables = t->next;
    // The built-in tables are static.
    if (strcmp(t->name, "default_four_stroke") && strcmp(t->name, "default_two_stroke"))
      table_free(t);
  }
  while (FailedTable* f = g_failed_tables) {
    g_failed_tables = f->next;
    free(f->name);
    free(f);
  }
  while (SampleFile* f = g_sample_files) {
    g_sample_files = f->next;
    free(f->samples);
    free(f->name);
    free(f);
  }
  sound_builtin_forget();
}

// Returns how many of the five values were read, 0 to 5, or -1 for a number that is not finite or
// too large. Values before the stopping point are already stored, so a caller must check the
// result before using them. The taps are tried only after all three floats.
int sound_pipe_scan(const char* text, float values[3], int taps[2]) {
  int got = 0;
  for (; got < 3; got++) {
    char* end;
    double value = strtod(text, &end);
    if (end == text) return got;
    if (!std::isfinite(value) || std::fabs(value) > 3.0e38) return -1;
    values[got] = (float)value;
    text = end;
  }
  if (!read_int(&text, &taps[0])) return 3;
  return read_int(&text, &taps[1]) ? 5 : 4;
}
