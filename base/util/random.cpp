#include "base/util/random.h"

#include <cstring>

MtState g_mt;

namespace {

const int MT_SHIFT = 397;
const uint32_t MT_MATRIX = 0x9908b0dfu;

}  // namespace

void mt_seed(uint32_t seed) {
  g_mt.words[0] = seed;
  for (int i = 1; i < MT_WORDS; i++) {
    uint32_t prev = g_mt.words[i - 1];
    g_mt.words[i] = 1812433253u * (prev ^ (prev >> 30)) + (uint32_t)i;
  }
  g_mt.index = MT_WORDS;
}

uint32_t mt_next() {
  if (g_mt.index >= MT_WORDS) g_mt.index = 0;
  // One word is regenerated per call; the words it reads ahead are still
  // the old ones and those behind already the new, as in the whole-table
  // regeneration, so the sequence is the same.
  int i = g_mt.index;
  int next = i + 1 == MT_WORDS ? 0 : i + 1;
  int far = i + MT_SHIFT < MT_WORDS ? i + MT_SHIFT : i + MT_SHIFT - MT_WORDS;
  uint32_t y = (g_mt.words[i] & 0x80000000u) | (g_mt.words[next] & 0x7fffffffu);
  uint32_t word = g_mt.words[far] ^ (y >> 1) ^ ((y & 1u) ? MT_MATRIX : 0u);
  g_mt.words[i] = word;
  g_mt.index = i + 1;
  word ^= word >> 11;
  word ^= (word << 7) & 0x9d2c5680u;
  word ^= (word << 15) & 0xefc60000u;
  word ^= word >> 18;
  return word;
}

void mt_reset_for_test() { memset(&g_mt, 0, sizeof g_mt); }
