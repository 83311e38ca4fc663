// The game's one random generator: MT19937 with 32-bit outputs, reseeded
// at every race start so that a race's random choices repeat.
#pragma once

#include <cstdint>

constexpr int MT_WORDS = 624;

struct MtState {
  int index;  // next word to regenerate (0..624)
  uint32_t words[MT_WORDS];
};

// All zero until the first seed; then every output is 0.
extern MtState g_mt;

void mt_seed(uint32_t seed);
uint32_t mt_next();

// Back to the unseeded state, for tests.
void mt_reset_for_test();
