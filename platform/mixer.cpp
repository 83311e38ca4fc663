/*
 * Mixes 8-bit voices into integer sums and turns the sums into 8- or 16-bit output. A playing
 * voice hangs in one list per side, chosen by its target level; orba_mix walks these from loudest
 * to quietest while a channel budget lasts, then settles the voices and converts the sums. Play
 * and stop leave flags for the next mix to act on, so both take effect block by block. Lists and
 * table are shared by all mixers and no lock is taken here, so calls must not overlap.
 */
#include "platform/mixer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"

namespace {

// With 31 fraction bits in a 32-bit word, the top bit stays free to catch the carry of an
// addition.
constexpr uint32_t FRACTION_ONE = 1u << 31;
constexpr uint32_t FRACTION_MASK = FRACTION_ONE - 1;

// Rows for levels 1..31; a level-0 entry never reads the table.
int g_volume_table[ORBA_MIX_LEVELS - 1][256];
bool g_table_made = false;
bool g_first_voice_made = false;
// [side][level]: the entries whose target is that level, newest first.
OrbaMixEntry* g_lists[2][ORBA_MIX_LEVELS];

// Samples are centred on 128. One is taken off the magnitude, so 127, 128 and 129 all give 0; at
// level 31, sample 255 gives 126 * 31 / 32 = 122 and sample 0 gives -123.
void table_make() {
  if (g_table_made) return;
  g_table_made = true;
  for (int v = 1; v < ORBA_MIX_LEVELS; v++) {
    for (int s = 0; s < 256; s++) {
      int d = s - 128;
      int magnitude = d < 0 ? -d : d;
      int value = d == 0 ? 0 : (magnitude - 1) * v / 32;
      g_volume_table[v - 1][s] = d < 0 ? -value : value;
    }
  }
}

void entry_link(OrbaMixEntry* e, int side) {
  OrbaMixEntry** head = &g_lists[side][e->target_level];
  e->prev = nullptr;
  e->next = *head;
  if (*head) (*head)->prev = e;
  *head = e;
}

// The entry must still hold the target level it was linked under, since that names the list whose
// head may need to move.
void entry_unlink(OrbaMixEntry* e, int side) {
  if (e->prev)
    e->prev->next = e->next;
  else if (g_lists[side][e->target_level] == e)
    g_lists[side][e->target_level] = e->next;
  if (e->next) e->next->prev = e->prev;
  e->next = e->prev = nullptr;
}

void voice_link(OrbaVoice* v) {
  entry_link(&v->left, 0);
  if (v->stereo) entry_link(&v->right, 1);
  v->linked = true;
}

void voice_unlink(OrbaVoice* v) {
  entry_unlink(&v->left, 0);
  if (v->stereo) entry_unlink(&v->right, 1);
  v->linked = false;
}

// Unsigned 32-bit arithmetic keeps both levels in 0..31.
void voice_levels(OrbaVoice* v) {
  // A linked voice has to leave its lists before the levels change, or the unlink would look in
  // the wrong list.
  bool relink = v->linked;
  if (relink) voice_unlink(v);
  uint32_t volume = (uint32_t)v->volume;
  // At volume 0x7FFF, pan 0 gives level 15 on both sides, and pan -0x8000 gives 31 on the left and
  // 0 on the right.
  v->left.target_level = (int)(((uint32_t)(0x7FFF - v->pan) * volume) >> 26);
  v->right.target_level = (int)((volume * (uint32_t)(v->pan + 0x8000)) >> 26);
  if (relink) voice_link(v);
}

// Leaves the data's reference count alone: create has set it to 1, and clone raises it once this
// has succeeded. The zeroed memory means unlinked, pan 0, position 0.
OrbaVoice* voice_new(int output_rate, bool stereo, OrbaSampleData* data) {
  OrbaVoice* v = (OrbaVoice*)calloc(1, sizeof(OrbaVoice));
  if (!v) return nullptr;
  v->left.voice = v;
  v->right.voice = v;
  v->output_rate = output_rate;
  v->rate = output_rate;
  v->stereo = stereo;
  v->data = data;
  return v;
}

struct Step {
  uint32_t whole;
  uint32_t fraction;  // 31 bits
};

// Source bytes to move per output sample. Rate 33075 against an output of 22050 gives whole 1 and
// fraction 1 << 30, a step of 1.5.
Step voice_step(const OrbaVoice* v) {
  int64_t out = v->output_rate;
  int64_t rate = v->rate;
  Step s;
  s.whole = (uint32_t)(rate / out);
  s.fraction = (uint32_t)(((rate % out) << 31) / out);
  return s;
}

inline void advance(OrbaMixEntry* e, Step s) {
  e->fraction += s.fraction;
  e->position += (int64_t)s.whole + (e->fraction >> 31);
  e->fraction &= FRACTION_MASK;
}

// The end of the data was passed while mixing: a looping voice goes on
// from the start, any other voice stops there. A voice waiting to restart
// is not stopped: the restart takes over where the old sound ended.
void data_end(OrbaMixEntry* e, bool hold_for_restart) {
  OrbaVoice* v = e->voice;
  if (v->loop) {
    // The overshoot is kept, so the loop stays in time: position 103 in 100 bytes becomes 3.
    e->position %= v->data->length;
    return;
  }
  e->position = 0;
  e->fraction = 0;
  if (!(hold_for_restart && v->restart)) v->stopped = true;
}

// Keeps sounding at the old level until the waveform crosses 128, the data
// ends or the block ends. Returns the samples used.
int mix_until_crossing(OrbaMixEntry* e, int* acc, int n, const int* row) {
  const OrbaSampleData* data = e->voice->data;
  Step step = voice_step(e->voice);
  // Bit 7 tells which side of 128 a sample lies on. A change of level made at the crossing falls
  // where the wave is near its middle, which avoids a click. A null row still uses up samples, but
  // silently.
  int first = data->bytes[e->position] & 0x80;
  int i = 0;
  while (i < n) {
    uint8_t b = data->bytes[e->position];
    if ((b & 0x80) != first) break;
    if (row) acc[i] += row[b];
    i++;
    advance(e, step);
    if (e->position >= data->length) {
      data_end(e, true);
      break;
    }
  }
  return i;
}

// Mixes samples i..n-1 at a level; a plain byte step has its own loop.
void mix_at_level(OrbaMixEntry* e, int* acc, int i, int n, const int* row) {
  OrbaVoice* v = e->voice;
  const uint8_t* bytes = v->data->bytes;
  int64_t length = v->data->length;
  Step step = voice_step(v);
  while (i < n) {
    if (step.whole == 1 && step.fraction == 0) {
      int64_t left = length - e->position;
      int count = (int64_t)(n - i) < left ? n - i : (int)left;
      const uint8_t* src = bytes + e->position;
      int* dst = acc + i;
      for (int k = 0; k < count; k++) dst[k] += row[src[k]];
      i += count;
      e->position += count;
    } else {
      // One fixed-point position (31 fraction bits) in a local: the
      // accumulator could otherwise alias the entry's fraction.
      uint64_t fixed_step = ((uint64_t)step.whole << 31) | step.fraction;
      uint64_t at = ((uint64_t)e->position << 31) | e->fraction;
      uint64_t room = ((uint64_t)length << 31) - at;
      // Rounded up, this counts the samples that start before the end. With length 10, position 8
      // and step 1.5, room is 2 and the count is 2 (at 8 and 9.5), leaving the position at 11. The
      // step is never 0, because the rate is at least 1.
      uint64_t until_end = (room + fixed_step - 1) / fixed_step;
      int count = (uint64_t)(n - i) < until_end ? n - i : (int)until_end;
      int* dst = acc + i;
      for (int k = 0; k < count; k++) {
        dst[k] += row[bytes[at >> 31]];
        at += fixed_step;
      }
      i += count;
      e->position = (int64_t)(at >> 31);
      e->fraction = (uint32_t)(at & FRACTION_MASK);
    }
    if (e->position >= length) {
      // No hold here: a pending restart has already been carried out by mix_entry, so this is the
      // end of the new sound.
      data_end(e, false);
      if (v->stopped) return;
    }
  }
}

// Walks silently over samples i..n-1; the position's fraction is dropped.
void advance_silently(OrbaMixEntry* e, int i, int n) {
  OrbaVoice* v = e->voice;
  Step step = voice_step(v);
  uint64_t count = (uint64_t)(n - i);
  // Voices that are silent or over the budget keep their place in time. At a step of 1.5, 100
  // samples move 100 + 50 = 150 bytes.
  uint64_t moved = count * step.whole + ((count * step.fraction + e->fraction) >> 31);
  e->position += (int64_t)moved;
  e->fraction = 0;
  if (e->position >= v->data->length) {
    data_end(e, false);
  }
}

void mix_entry(OrbaMixEntry* e, int* acc, int n, bool allowed) {
  OrbaVoice* v = e->voice;
  int64_t length = v->data->length;
  // The second modulo brings a negative position into range: -3 in 10 bytes becomes 7.
  if (e->position < 0 || e->position >= length) e->position = (e->position % length + length) % length;
  // A stopped voice aims for level 0, so it sounds on at its old level until the crossing instead
  // of being cut at once.
  int new_level = allowed && !v->stopped ? e->target_level : 0;
  int old_level = e->applied_level;
  int i = 0;
  if ((old_level != 0 && old_level != new_level) || v->restart) {
    const int* row = old_level ? g_volume_table[old_level - 1] : nullptr;
    i = mix_until_crossing(e, acc, n, row);
  }
  // Set even when the block ended before a crossing, so the old level lasts one block at most.
  e->applied_level = new_level;
  // The restart flag stays set, because the voice's other side must see it too; mix_settle clears
  // it.
  if (v->restart) {
    e->position = 0;
    e->fraction = 0;
  }
  if (v->stopped || i >= n) return;
  if (new_level > 0)
    mix_at_level(e, acc, i, n, g_volume_table[new_level - 1]);
  else
    advance_silently(e, i, n);
}

void mix_lists(OrbaMixer* m) {
  // The budget counts entries, not voices: a stereo voice audible on both sides takes two. With a
  // limit of 3 and two centred stereo voices, the right side of the second is advanced silently.
  int budget = m->channel_limit;
  int n = m->samples_per_mix;
  for (int level = ORBA_MIX_LEVELS - 1; level >= 0; level--) {
    OrbaMixEntry* l = g_lists[0][level];
    OrbaMixEntry* r = m->right ? g_lists[1][level] : nullptr;
    while (l || r) {
      if (l) {
        bool allowed = budget > 0 && level >= 1;
        if (allowed) budget--;
        mix_entry(l, m->left, n, allowed);
        l = l->next;
      }
      if (r) {
        bool allowed = budget > 0 && level >= 1;
        if (allowed) budget--;
        mix_entry(r, m->right, n, allowed);
        r = r->next;
      }
    }
  }
}

// Both sides stay in step; voices that stopped leave the lists.
void mix_settle() {
  for (int level = 0; level < ORBA_MIX_LEVELS; level++) {
    OrbaMixEntry* e = g_lists[0][level];
    while (e) {
      // Read before the unlink below, which clears the entry's links. Walking the left lists is
      // enough, as a linked voice is always in one of them.
      OrbaMixEntry* next = e->next;
      OrbaVoice* v = e->voice;
      v->restart = false;
      // The sides can drift apart, since a silent side drops its fraction; the left one is the
      // reference.
      v->right.position = v->left.position;
      v->right.fraction = v->left.fraction;
      if (v->stopped) {
        voice_unlink(v);
        v->stopped = false;
      }
      e = next;
    }
  }
}

inline int clamp(int x, int lo, int hi) { return x < lo ? lo : x > hi ? hi : x; }

void mix_convert(OrbaMixer* m) {
  int n = m->samples_per_mix;
  int per = m->stereo ? 2 : 1;
  if (m->bits16) {
    int16_t* out = (int16_t*)m->output;
    for (int i = 0; i < n; i++) {
      // The 16-bit range is symmetric: a sum of 200 is clamped to 127 and written as 32512. In 8
      // bits the same sum becomes 255, and silence is 128.
      out[i * per] = (int16_t)(clamp(m->left[i], -127, 127) * 256);
      if (m->stereo) out[i * per + 1] = (int16_t)(clamp(m->right[i], -127, 127) * 256);
    }
  } else {
    uint8_t* out = (uint8_t*)m->output;
    for (int i = 0; i < n; i++) {
      out[i * per] = (uint8_t)(clamp(m->left[i], -128, 127) + 128);
      if (m->stereo) out[i * per + 1] = (uint8_t)(clamp(m->right[i], -128, 127) + 128);
    }
  }
}

}  // namespace

void orba_mix(OrbaMixer* m) {
  if (!m || m->samples_per_mix <= 0) return;
  // Without a right buffer, mix_lists skips the right lists and their entries use no budget.
  if (!m->stereo) m->right = nullptr;
  memset(m->left, 0, sizeof(int) * (size_t)m->samples_per_mix);
  if (m->right) memset(m->right, 0, sizeof(int) * (size_t)m->samples_per_mix);
  mix_lists(m);
  mix_settle();
  mix_convert(m);
}

OrbaVoice* orba_mixer_voice_create(OrbaMixer* m, int bytes, const uint8_t* samples, int rate) {
  if (!m || m->rate <= 0) return nullptr;
  if (bytes <= 0 || !samples) {
    orba_log("Voice refused: no sample data\n");
    return nullptr;
  }
  if (!g_first_voice_made) {
    table_make();
    memset(g_lists, 0, sizeof g_lists);
    g_first_voice_made = true;
  }
  // Rate 0 means the bytes are copied as they are. Otherwise 1000 bytes at 11025 for an output of
  // 22050 become 2000.
  if (rate < 0) rate = 1;
  // Resampled once to the output rate, nearest lower source byte.
  int64_t length = rate ? (int64_t)bytes * m->rate / rate : bytes;
  if (length < 1 || length > INT_MAX) {
    orba_log("Voice refused: %lld bytes after resampling\n", (long long)length);
    return nullptr;
  }
  OrbaSampleData* data = (OrbaSampleData*)malloc(sizeof(OrbaSampleData) + (size_t)length);
  if (!data) return nullptr;
  data->refs = 1;
  data->length = length;
  // The samples follow the header in the same block, so one free releases both.
  data->bytes = (uint8_t*)(data + 1);
  if (rate)
    for (int64_t k = 0; k < length; k++) data->bytes[k] = samples[k * bytes / length];
  else
    memcpy(data->bytes, samples, (size_t)length);
  OrbaVoice* v = voice_new(m->rate, m->stereo != 0, data);
  if (!v) {
    free(data);
    return nullptr;
  }
  v->volume = 0x7FFF;
  voice_levels(v);
  return v;
}

// The clone shares the sample bytes, so a write through either voice changes both. Playing state
// and position are not copied; the clone is silent until played.
OrbaVoice* orba_mixer_voice_clone(OrbaVoice* voice) {
  if (!voice) return nullptr;
  OrbaVoice* v = voice_new(voice->output_rate, voice->stereo, voice->data);
  if (!v) return nullptr;
  voice->data->refs++;
  v->rate = voice->rate;
  v->volume = voice->volume;
  v->pan = voice->pan;
  v->loop = voice->loop;
  voice_levels(v);
  return v;
}

void orba_mixer_voice_free(OrbaVoice* v) {
  if (!v) return;
  // The lists point into the voice itself, so it must leave them before its memory goes.
  if (v->linked) voice_unlink(v);
  if (--v->data->refs == 0) free(v->data);
  free(v);
}

int orba_mixer_voice_play(OrbaVoice* v) {
  if (!v) return 0;
  // Cancels a stop that no mix has acted on yet. A voice already linked keeps its place in the
  // lists and restarts from there.
  v->stopped = false;
  v->restart = true;
  if (!v->linked) voice_link(v);
  return 1;
}

int orba_mixer_voice_stop(OrbaVoice* v) {
  if (!v) return 0;
  // The voice stays linked until the next mix has faded it out and mix_settle removes it.
  v->stopped = true;
  return 1;
}

int orba_mixer_voice_set_rate(OrbaVoice* v, int rate) {
  if (!v) return 0;
  v->rate = rate < 1 ? 1 : rate;
  return 1;
}

int orba_mixer_voice_set_volume(OrbaVoice* v, int volume) {
  if (!v) return 0;
  // This range keeps the products in voice_levels within 32 bits and the levels within the table.
  v->volume = clamp(volume, 0, 0x7FFF);
  voice_levels(v);
  return 1;
}

int orba_mixer_voice_set_pan(OrbaVoice* v, int pan) {
  if (!v) return 0;
  // A mono voice is all left, so its whole volume reaches the one channel.
  v->pan = v->stereo ? clamp(pan, -0x8000, 0x7FFF) : -0x8000;
  voice_levels(v);
  return 1;
}

int orba_mixer_voice_set_loop(OrbaVoice* v, int flag) {
  if (!v) return 0;
  v->loop = flag != 0;
  return 1;
}

// Counts bytes of the resampled data, not of the samples given to create.
int orba_mixer_voice_position(OrbaVoice* v) {
  if (!v || !v->linked || v->restart) return 0;
  return (int)v->left.position;
}

// The offset also counts resampled bytes and wraps; the new bytes are stored without resampling.
int orba_mixer_voice_write(OrbaVoice* v, int bytes, const uint8_t* data, int offset) {
  if (!v) return 0;
  if (data && bytes > 0) orba_ring_write(v->data->bytes, v->data->length, data, bytes, offset);
  return 1;
}

int orba_mixer_table_value(int level, uint8_t sample) {
  if (level <= 0 || level >= ORBA_MIX_LEVELS) return 0;
  table_make();
  return g_volume_table[level - 1][sample];
}

void orba_ring_write(uint8_t* ring, int64_t c, const uint8_t* bytes, int64_t n,
                     int64_t offset) {
  if (!ring || c <= 0 || !bytes || n <= 0) return;
  int64_t start = offset;
  // Only the last c bytes would survive, so the earlier ones are skipped. With c 10, n 12 and
  // offset 3, two bytes are skipped and writing starts at 5: five bytes fill 5..9, the other five
  // 0..4.
  if (n > c) {
    bytes += n - c;
    start = offset + n - c;
    n = c;
  }
  start %= c;
  if (start < 0) start += c;
  int64_t first = c - start < n ? c - start : n;
  memcpy(ring + start, bytes, (size_t)first);
  if (n > first) memcpy(ring, bytes + first, (size_t)(n - first));
}

// Drops voices from the lists without freeing them or clearing their linked flags.
void orba_mixer_reset_for_test() {
  memset(g_lists, 0, sizeof g_lists);
  table_make();
  g_first_voice_made = true;
}
