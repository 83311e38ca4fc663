// DataStream, the game's one file handle: a plain file, a ".vak" archive
// member read in place, or a gzip file or member inflated while it is read.
// "@" names resolve through the data folders and the data index.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct DataInflate;

struct DataStream {
  FILE* file;
  int64_t member_start;  // where the stream's data begins in the file
  int64_t byte_limit;    // bytes readable from member_start
  int64_t position;      // bytes taken so far (inflated bytes when compressed)
  int pushed_back;       // a byte read ahead (already counted), or -1
  int compressed;
  int64_t compressed_limit;  // compressed bytes that belong to the stream
  int64_t compressed_read;
  int end;                // the compressed data has ended
  DataInflate* inflater;  // buffers and zlib state, compressed streams only
  int cut;                // the data lies past g_data_byte_limit (plain files)
  int write_error;        // errno of the first write that failed, or 0
};

// The most bytes a stream yields, inflated bytes when compressed: enough
// for the largest file the game reads (the shading of the largest ground,
// some 201 MB), so that no file, however made, keeps a reader going for
// ever. Tests may lower it and put it back.
constexpr int64_t DATA_BYTE_LIMIT = (int64_t)1 << 28;
extern int64_t g_data_byte_limit;
// 1 when the stream holds more than g_data_byte_limit bytes: its readers
// stopped there. A compressed stream tells so once read to the limit.
int stream_past_limit(const DataStream* stream);
// Bytes left to read in a plain stream; -1 for a compressed one, whose
// size shows only as it is read.
int64_t stream_bytes_left(const DataStream* stream);

// Modes are fopen's ("rb", "wb", ...); one holding "r" and no "+" reads,
// every other writes. A leading "~" first keeps a numbered backup
// ("name.~N~") of an existing file.
DataStream* data_open(const char* name, const char* mode);
// Reading tries each data folder (plain, then with ".gz") and then the
// data index; writing goes to the home folder, creating missing folders,
// and refuses names with a ".." part or a leading "/". No write follows a
// link: a link standing at the name is replaced by the new file.
int data_open_into(DataStream* stream, const char* name, const char* mode);
int data_open_path(DataStream* stream, const char* path, const char* mode);
void data_close(DataStream* stream);
void data_close_file(DataStream* stream);
// Closes a stream written in place: 1 when every write, the flush and the
// close succeeded; else data_replace_error says why.
int data_close_written(DataStream* stream);
// "@" names mean the home folder; refuses to replace an existing file.
int data_rename(const char* old_name, const char* new_name);
// 1 when a data name that came from outside this machine (a demo header, a
// peer) may be used: an "@" name shorter than max_bytes, with no "..",
// no leading "/" after the "@", no "\\" and printable ASCII only.
int data_name_is_safe(const char* name, size_t max_bytes);

// Safe replacement, for every file the player would hate to lose: the new
// bytes go to a temporary file beside the old one (name + ".new", made
// fresh: whatever stood there goes first), which only a commit renames
// over it and syncs, so a crash or a full disk never leaves half a file,
// and a link in the way is replaced, never written through. For one file: data_replace_open, write, data_replace_end.
// Several files that belong together: open and close each, then commit
// them in turn once all are written (or discard them all).
DataStream* data_replace_open(const char* name);
// Flushes to the disk and closes; 1 when every byte reached the file.
int data_replace_close(DataStream* stream);
// 1 when a commit could rename over name: it is no folder.
int data_replace_can_commit(const char* name);
// Renames the written temporary file over name; 1 on success.
int data_replace_commit(const char* name);
// Removes the temporary file of name, if any.
void data_replace_discard(const char* name);
// data_replace_close, then the commit, or the discard when writing failed.
int data_replace_end(DataStream* stream, const char* name);
// The temporary name of name (caller frees), or null when too long.
char* data_replace_temp_name(const char* name);
// A group of savers that belong together (the editor's save of a track,
// all in one folder): between begin and end every commit is only noted, in
// order; the end renames them all when commit is 1 and nothing failed and
// every target can be replaced, else discards them all. All or none: a
// rename that fails puts back the old files already replaced, and a run
// killed during the renames leaves a journal in the folder, which the next
// replace or load there settles first. The group holds the folder's lock
// from its first file to its end, so a second saver waits. A group begun
// inside a group joins it. 1 when all were renamed.
void data_replace_group_begin();
int data_replace_group_end(int commit);
// Finishes or undoes the group replace a killed run left in a folder (a
// data name such as "@ridge"), under the folder's lock, before its files
// are read; removes the new files no journal names. 1 when none is left
// there; 0 when one could not be settled (told in the log) or another
// program holds the lock past a wait of some seconds.
int data_replace_recover(const char* folder);
// Why the last data_replace_recover failed, in one line for the player:
// what is wrong and what clears it.
const char* data_replace_unsettled();
// 1 when the last safe replace or settle failed because another program
// held the folder's lock.
int data_replace_busy();
// The system's words for why the last safe replace or write failed ("No
// space left on device"), for the line that tells it.
const char* data_replace_error();
// Tells the player the file a safe replace could not save and why, by its
// name below the home folder: "Can't save 'ridge/shading.ppm': No space
// left on device".
void data_replace_tell(const char* name);
// data_replace_tell's line, into line.
constexpr size_t DATA_REPLACE_LINE_BYTES = 640;
void data_replace_tell_line(char* line, size_t size, const char* name);

// Readers return -1, 0 or null at the end of the data.
int stream_getc(DataStream* stream);
int stream_peekc(DataStream* stream);
char* stream_gets(DataStream* stream, char* buffer, int size);
size_t stream_read(DataStream* stream, void* buffer, size_t count);
// scanf over the stream, with its own rules: a literal of the format that
// does not match makes the call return -1 even after assignments; a
// conversion that cannot match leaves its offending byte as the next one.
// Conversions: %d %i %o %x %X %f %s %c %[set] %n %%, with "*", widths and
// the sizes "h" (int16_t), "l" (double for %f, else int32_t), "ll", "L",
// "q" (long double for %f). Integers are int32_t and wrap. Every %s and
// %[ must carry a width that fits its buffer.
int stream_scanf(DataStream* stream, const char* format, ...);
int stream_vscanf(DataStream* stream, const char* format, va_list args);
// One "%d", or INT32_MIN when there is none.
int stream_read_int(DataStream* stream);
// Skips blank space and whole lines that begin with "#".
void stream_skip_comments(DataStream* stream);
// To an offset from the member start; 0 for compressed streams and for
// offsets outside the data.
int stream_seek(DataStream* stream, int64_t offset);

// Writers (plain files only; the position does not change).
int stream_putc(DataStream* stream, int byte);
int stream_puts(DataStream* stream, const char* text);
size_t stream_write(DataStream* stream, const void* data, size_t count);
int stream_printf(DataStream* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
int stream_flush(DataStream* stream);

// Reads the gzip header at the stream's start and prepares a raw inflate.
int gz_begin(DataStream* stream);
// Up to count inflated bytes; fewer at the end of damaged or cut data.
size_t gz_read(DataStream* stream, void* buffer, size_t count);
