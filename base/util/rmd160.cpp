/*
 * Turns a byte stream into a 20-byte RIPEMD-160 digest and compares such a digest with hexadecimal
 * text. A caller runs rmd160_init, then rmd160_update for each piece of input, then rmd160_final,
 * all on one context whose state, byte count and part-filled block carry the work from call to
 * call. Input reaches the state in 64-byte blocks, each decoded into 16 little-endian words and
 * mixed in by compress. The last call adds the padding and the message length before it writes out
 * the digest. Nothing is kept outside the context, so separate contexts do not disturb each other.
 */
#include "base/util/rmd160.h"

#include <cstring>

namespace {

// n must be 1..31, because n = 0 would shift right by 32, which is undefined for a 32-bit value.
// The steps below pass 5 to 15.
inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Assembles the word byte by byte, so neither the machine's byte order nor the alignment of p
// matters: bytes 01 02 03 04 give 0x04030201.
inline uint32_t load_le32(const uint8_t* p) {
  // Each byte is widened before its shift; p[3] << 24 done in plain int could run into the sign
  // bit.
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
         ((uint32_t)p[3] << 24);
}

// The inverse of load_le32, used for the message length in the padding and for the digest.
inline void store_le32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

// The left line uses F1 to F5 in this order and the right line in the reverse order, so F1 runs
// beside F5 and F2 beside F4.
#define F1(x, y, z) ((x) ^ (y) ^ (z))
// A bitwise choice: where x has a 1 the bit comes from y, elsewhere from z. F4 chooses likewise
// between x and y, with z deciding.
#define F2(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define F3(x, y, z) (((x) | ~(y)) ^ (z))
#define F4(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define F5(x, y, z) ((x) ^ ((y) | ~(z)))

// One step of either line; the callers rotate the five names instead of
// moving values, and the two lines are interleaved for the pipeline.
#define STEP(f, a, b, c, d, e, x, k, s) \
  do {                                  \
    a += f(b, c, d) + (x) + (k);        \
    a = rol(a, s) + e;                  \
    c = rol(c, 10);                     \
  } while (0)

// Both lines start from the same five state words and read the same 16 words, but in different
// orders and with their own constants and rotations. h stays untouched until the final sums, which
// need its old values.
inline void compress(uint32_t* h, const uint32_t* x) {
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  uint32_t a2 = a, b2 = b, c2 = c, d2 = d, e2 = e;

  // A step changes only its first and third names, so the next step of the same line passes the
  // names turned by one place: a b c d e, then e a b c d. After five steps they are back where
  // they began.
  STEP(F1, a, b, c, d, e, x[0], 0x00000000u, 11);
  STEP(F5, a2, b2, c2, d2, e2, x[5], 0x50a28be6u, 8);
  STEP(F1, e, a, b, c, d, x[1], 0x00000000u, 14);
  STEP(F5, e2, a2, b2, c2, d2, x[14], 0x50a28be6u, 9);
  STEP(F1, d, e, a, b, c, x[2], 0x00000000u, 15);
  STEP(F5, d2, e2, a2, b2, c2, x[7], 0x50a28be6u, 9);
  STEP(F1, c, d, e, a, b, x[3], 0x00000000u, 12);
  STEP(F5, c2, d2, e2, a2, b2, x[0], 0x50a28be6u, 11);
  STEP(F1, b, c, d, e, a, x[4], 0x00000000u, 5);
  STEP(F5, b2, c2, d2, e2, a2, x[9], 0x50a28be6u, 13);
  STEP(F1, a, b, c, d, e, x[5], 0x00000000u, 8);
  STEP(F5, a2, b2, c2, d2, e2, x[2], 0x50a28be6u, 15);
  STEP(F1, e, a, b, c, d, x[6], 0x00000000u, 7);
  STEP(F5, e2, a2, b2, c2, d2, x[11], 0x50a28be6u, 15);
  STEP(F1, d, e, a, b, c, x[7], 0x00000000u, 9);
  STEP(F5, d2, e2, a2, b2, c2, x[4], 0x50a28be6u, 5);
  STEP(F1, c, d, e, a, b, x[8], 0x00000000u, 11);
  STEP(F5, c2, d2, e2, a2, b2, x[13], 0x50a28be6u, 7);
  STEP(F1, b, c, d, e, a, x[9], 0x00000000u, 13);
  STEP(F5, b2, c2, d2, e2, a2, x[6], 0x50a28be6u, 7);
  STEP(F1, a, b, c, d, e, x[10], 0x00000000u, 14);
  STEP(F5, a2, b2, c2, d2, e2, x[15], 0x50a28be6u, 8);
  STEP(F1, e, a, b, c, d, x[11], 0x00000000u, 15);
  STEP(F5, e2, a2, b2, c2, d2, x[8], 0x50a28be6u, 11);
  STEP(F1, d, e, a, b, c, x[12], 0x00000000u, 6);
  STEP(F5, d2, e2, a2, b2, c2, x[1], 0x50a28be6u, 14);
  STEP(F1, c, d, e, a, b, x[13], 0x00000000u, 7);
  STEP(F5, c2, d2, e2, a2, b2, x[10], 0x50a28be6u, 14);
  STEP(F1, b, c, d, e, a, x[14], 0x00000000u, 9);
  STEP(F5, b2, c2, d2, e2, a2, x[3], 0x50a28be6u, 12);
  STEP(F1, a, b, c, d, e, x[15], 0x00000000u, 8);
  STEP(F5, a2, b2, c2, d2, e2, x[12], 0x50a28be6u, 6);

  // Sixteen steps are three full turns of the names plus one, so this round opens with e where the
  // first opened with a. The later rounds open with d, c and b.
  STEP(F2, e, a, b, c, d, x[7], 0x5a827999u, 7);
  STEP(F4, e2, a2, b2, c2, d2, x[6], 0x5c4dd124u, 9);
  STEP(F2, d, e, a, b, c, x[4], 0x5a827999u, 6);
  STEP(F4, d2, e2, a2, b2, c2, x[11], 0x5c4dd124u, 13);
  STEP(F2, c, d, e, a, b, x[13], 0x5a827999u, 8);
  STEP(F4, c2, d2, e2, a2, b2, x[3], 0x5c4dd124u, 15);
  STEP(F2, b, c, d, e, a, x[1], 0x5a827999u, 13);
  STEP(F4, b2, c2, d2, e2, a2, x[7], 0x5c4dd124u, 7);
  STEP(F2, a, b, c, d, e, x[10], 0x5a827999u, 11);
  STEP(F4, a2, b2, c2, d2, e2, x[0], 0x5c4dd124u, 12);
  STEP(F2, e, a, b, c, d, x[6], 0x5a827999u, 9);
  STEP(F4, e2, a2, b2, c2, d2, x[13], 0x5c4dd124u, 8);
  STEP(F2, d, e, a, b, c, x[15], 0x5a827999u, 7);
  STEP(F4, d2, e2, a2, b2, c2, x[5], 0x5c4dd124u, 9);
  STEP(F2, c, d, e, a, b, x[3], 0x5a827999u, 15);
  STEP(F4, c2, d2, e2, a2, b2, x[10], 0x5c4dd124u, 11);
  STEP(F2, b, c, d, e, a, x[12], 0x5a827999u, 7);
  STEP(F4, b2, c2, d2, e2, a2, x[14], 0x5c4dd124u, 7);
  STEP(F2, a, b, c, d, e, x[0], 0x5a827999u, 12);
  STEP(F4, a2, b2, c2, d2, e2, x[15], 0x5c4dd124u, 7);
  STEP(F2, e, a, b, c, d, x[9], 0x5a827999u, 15);
  STEP(F4, e2, a2, b2, c2, d2, x[8], 0x5c4dd124u, 12);
  STEP(F2, d, e, a, b, c, x[5], 0x5a827999u, 9);
  STEP(F4, d2, e2, a2, b2, c2, x[12], 0x5c4dd124u, 7);
  STEP(F2, c, d, e, a, b, x[2], 0x5a827999u, 11);
  STEP(F4, c2, d2, e2, a2, b2, x[4], 0x5c4dd124u, 6);
  STEP(F2, b, c, d, e, a, x[14], 0x5a827999u, 7);
  STEP(F4, b2, c2, d2, e2, a2, x[9], 0x5c4dd124u, 15);
  STEP(F2, a, b, c, d, e, x[11], 0x5a827999u, 13);
  STEP(F4, a2, b2, c2, d2, e2, x[1], 0x5c4dd124u, 13);
  STEP(F2, e, a, b, c, d, x[8], 0x5a827999u, 12);
  STEP(F4, e2, a2, b2, c2, d2, x[2], 0x5c4dd124u, 11);

  // Both lines use F3 in the middle round; only the constants, word order and rotations set them
  // apart.
  STEP(F3, d, e, a, b, c, x[3], 0x6ed9eba1u, 11);
  STEP(F3, d2, e2, a2, b2, c2, x[15], 0x6d703ef3u, 9);
  STEP(F3, c, d, e, a, b, x[10], 0x6ed9eba1u, 13);
  STEP(F3, c2, d2, e2, a2, b2, x[5], 0x6d703ef3u, 7);
  STEP(F3, b, c, d, e, a, x[14], 0x6ed9eba1u, 6);
  STEP(F3, b2, c2, d2, e2, a2, x[1], 0x6d703ef3u, 15);
  STEP(F3, a, b, c, d, e, x[4], 0x6ed9eba1u, 7);
  STEP(F3, a2, b2, c2, d2, e2, x[3], 0x6d703ef3u, 11);
  STEP(F3, e, a, b, c, d, x[9], 0x6ed9eba1u, 14);
  STEP(F3, e2, a2, b2, c2, d2, x[7], 0x6d703ef3u, 8);
  STEP(F3, d, e, a, b, c, x[15], 0x6ed9eba1u, 9);
  STEP(F3, d2, e2, a2, b2, c2, x[14], 0x6d703ef3u, 6);
  STEP(F3, c, d, e, a, b, x[8], 0x6ed9eba1u, 13);
  STEP(F3, c2, d2, e2, a2, b2, x[6], 0x6d703ef3u, 6);
  STEP(F3, b, c, d, e, a, x[1], 0x6ed9eba1u, 15);
  STEP(F3, b2, c2, d2, e2, a2, x[9], 0x6d703ef3u, 14);
  STEP(F3, a, b, c, d, e, x[2], 0x6ed9eba1u, 14);
  STEP(F3, a2, b2, c2, d2, e2, x[11], 0x6d703ef3u, 12);
  STEP(F3, e, a, b, c, d, x[7], 0x6ed9eba1u, 8);
  STEP(F3, e2, a2, b2, c2, d2, x[8], 0x6d703ef3u, 13);
  STEP(F3, d, e, a, b, c, x[0], 0x6ed9eba1u, 13);
  STEP(F3, d2, e2, a2, b2, c2, x[12], 0x6d703ef3u, 5);
  STEP(F3, c, d, e, a, b, x[6], 0x6ed9eba1u, 6);
  STEP(F3, c2, d2, e2, a2, b2, x[2], 0x6d703ef3u, 14);
  STEP(F3, b, c, d, e, a, x[13], 0x6ed9eba1u, 5);
  STEP(F3, b2, c2, d2, e2, a2, x[10], 0x6d703ef3u, 13);
  STEP(F3, a, b, c, d, e, x[11], 0x6ed9eba1u, 12);
  STEP(F3, a2, b2, c2, d2, e2, x[0], 0x6d703ef3u, 13);
  STEP(F3, e, a, b, c, d, x[5], 0x6ed9eba1u, 7);
  STEP(F3, e2, a2, b2, c2, d2, x[4], 0x6d703ef3u, 7);
  STEP(F3, d, e, a, b, c, x[12], 0x6ed9eba1u, 5);
  STEP(F3, d2, e2, a2, b2, c2, x[13], 0x6d703ef3u, 5);

  // The functions have now crossed over: the left line takes F4 and the right one F2, the reverse
  // of the second round.
  STEP(F4, c, d, e, a, b, x[1], 0x8f1bbcdcu, 11);
  STEP(F2, c2, d2, e2, a2, b2, x[8], 0x7a6d76e9u, 15);
  STEP(F4, b, c, d, e, a, x[9], 0x8f1bbcdcu, 12);
  STEP(F2, b2, c2, d2, e2, a2, x[6], 0x7a6d76e9u, 5);
  STEP(F4, a, b, c, d, e, x[11], 0x8f1bbcdcu, 14);
  STEP(F2, a2, b2, c2, d2, e2, x[4], 0x7a6d76e9u, 8);
  STEP(F4, e, a, b, c, d, x[10], 0x8f1bbcdcu, 15);
  STEP(F2, e2, a2, b2, c2, d2, x[1], 0x7a6d76e9u, 11);
  STEP(F4, d, e, a, b, c, x[0], 0x8f1bbcdcu, 14);
  STEP(F2, d2, e2, a2, b2, c2, x[3], 0x7a6d76e9u, 14);
  STEP(F4, c, d, e, a, b, x[8], 0x8f1bbcdcu, 15);
  STEP(F2, c2, d2, e2, a2, b2, x[11], 0x7a6d76e9u, 14);
  STEP(F4, b, c, d, e, a, x[12], 0x8f1bbcdcu, 9);
  STEP(F2, b2, c2, d2, e2, a2, x[15], 0x7a6d76e9u, 6);
  STEP(F4, a, b, c, d, e, x[4], 0x8f1bbcdcu, 8);
  STEP(F2, a2, b2, c2, d2, e2, x[0], 0x7a6d76e9u, 14);
  STEP(F4, e, a, b, c, d, x[13], 0x8f1bbcdcu, 9);
  STEP(F2, e2, a2, b2, c2, d2, x[5], 0x7a6d76e9u, 6);
  STEP(F4, d, e, a, b, c, x[3], 0x8f1bbcdcu, 14);
  STEP(F2, d2, e2, a2, b2, c2, x[12], 0x7a6d76e9u, 9);
  STEP(F4, c, d, e, a, b, x[7], 0x8f1bbcdcu, 5);
  STEP(F2, c2, d2, e2, a2, b2, x[2], 0x7a6d76e9u, 12);
  STEP(F4, b, c, d, e, a, x[15], 0x8f1bbcdcu, 6);
  STEP(F2, b2, c2, d2, e2, a2, x[13], 0x7a6d76e9u, 9);
  STEP(F4, a, b, c, d, e, x[14], 0x8f1bbcdcu, 8);
  STEP(F2, a2, b2, c2, d2, e2, x[9], 0x7a6d76e9u, 12);
  STEP(F4, e, a, b, c, d, x[5], 0x8f1bbcdcu, 6);
  STEP(F2, e2, a2, b2, c2, d2, x[7], 0x7a6d76e9u, 5);
  STEP(F4, d, e, a, b, c, x[6], 0x8f1bbcdcu, 5);
  STEP(F2, d2, e2, a2, b2, c2, x[10], 0x7a6d76e9u, 15);
  STEP(F4, c, d, e, a, b, x[2], 0x8f1bbcdcu, 12);
  STEP(F2, c2, d2, e2, a2, b2, x[14], 0x7a6d76e9u, 8);

  // Here the right line has the zero constant, as the left line had in the first round. After
  // these steps each line has done 80, sixteen full turns, so the names are in their home places
  // for the sums below.
  STEP(F5, b, c, d, e, a, x[4], 0xa953fd4eu, 9);
  STEP(F1, b2, c2, d2, e2, a2, x[12], 0x00000000u, 8);
  STEP(F5, a, b, c, d, e, x[0], 0xa953fd4eu, 15);
  STEP(F1, a2, b2, c2, d2, e2, x[15], 0x00000000u, 5);
  STEP(F5, e, a, b, c, d, x[5], 0xa953fd4eu, 5);
  STEP(F1, e2, a2, b2, c2, d2, x[10], 0x00000000u, 12);
  STEP(F5, d, e, a, b, c, x[9], 0xa953fd4eu, 11);
  STEP(F1, d2, e2, a2, b2, c2, x[4], 0x00000000u, 9);
  STEP(F5, c, d, e, a, b, x[7], 0xa953fd4eu, 6);
  STEP(F1, c2, d2, e2, a2, b2, x[1], 0x00000000u, 12);
  STEP(F5, b, c, d, e, a, x[12], 0xa953fd4eu, 8);
  STEP(F1, b2, c2, d2, e2, a2, x[5], 0x00000000u, 5);
  STEP(F5, a, b, c, d, e, x[2], 0xa953fd4eu, 13);
  STEP(F1, a2, b2, c2, d2, e2, x[8], 0x00000000u, 14);
  STEP(F5, e, a, b, c, d, x[10], 0xa953fd4eu, 12);
  STEP(F1, e2, a2, b2, c2, d2, x[7], 0x00000000u, 6);
  STEP(F5, d, e, a, b, c, x[14], 0xa953fd4eu, 5);
  STEP(F1, d2, e2, a2, b2, c2, x[6], 0x00000000u, 8);
  STEP(F5, c, d, e, a, b, x[1], 0xa953fd4eu, 12);
  STEP(F1, c2, d2, e2, a2, b2, x[2], 0x00000000u, 13);
  STEP(F5, b, c, d, e, a, x[3], 0xa953fd4eu, 13);
  STEP(F1, b2, c2, d2, e2, a2, x[13], 0x00000000u, 6);
  STEP(F5, a, b, c, d, e, x[8], 0xa953fd4eu, 14);
  STEP(F1, a2, b2, c2, d2, e2, x[14], 0x00000000u, 5);
  STEP(F5, e, a, b, c, d, x[11], 0xa953fd4eu, 11);
  STEP(F1, e2, a2, b2, c2, d2, x[0], 0x00000000u, 15);
  STEP(F5, d, e, a, b, c, x[6], 0xa953fd4eu, 8);
  STEP(F1, d2, e2, a2, b2, c2, x[3], 0x00000000u, 13);
  STEP(F5, c, d, e, a, b, x[15], 0xa953fd4eu, 5);
  STEP(F1, c2, d2, e2, a2, b2, x[9], 0x00000000u, 11);
  STEP(F5, b, c, d, e, a, x[13], 0xa953fd4eu, 6);
  STEP(F1, b2, c2, d2, e2, a2, x[11], 0x00000000u, 11);

  // Each new word adds an old state word, a left word and a right word, each taken from a
  // different position. t holds the new h[0] back because the old one is still needed for h[4];
  // the other words are overwritten only after their last read.
  uint32_t t = h[1] + c + d2;
  h[1] = h[2] + d + e2;
  h[2] = h[3] + e + a2;
  h[3] = h[4] + a + b2;
  h[4] = h[0] + b + c2;
  h[0] = t;
}

#undef STEP
#undef F1
#undef F2
#undef F3
#undef F4
#undef F5

// Reads exactly 64 bytes from block, which may lie at any address since the words are built from
// single bytes.
inline void compress_bytes(uint32_t* h, const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; i++) x[i] = load_le32(block + 4 * i);
  compress(h, x);
}

// Joins the halves so that a carry crosses between them: a low half of 0xffffffff plus 1 byte
// gives low 0 and high 1.
void count_bytes(Rmd160Context* context, size_t length) {
  uint64_t total = ((uint64_t)context->count[1] << 32 | context->count[0]) + (uint64_t)length;
  context->count[0] = (uint32_t)total;
  context->count[1] = (uint32_t)(total >> 32);
}

// The terminating '\0' gives -1 like other non-digits, and rmd160_matches_hex relies on that to
// stop at the end of a short text.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Clearing the whole context also resets the count and fill, so a context that has already
// produced a digest can start a new message here.
void rmd160_init(Rmd160Context* context) {
  memset(context, 0, sizeof *context);
  // These five starting words are fixed by the algorithm; changing one changes every digest.
  context->state[0] = 0x67452301u;
  context->state[1] = 0xefcdab89u;
  context->state[2] = 0x98badcfeu;
  context->state[3] = 0x10325476u;
  context->state[4] = 0xc3d2e1f0u;
}

// Changes the state alone. The byte count and the waiting bytes stay as they are, so words given
// here are not part of the length that rmd160_final writes.
void rmd160_compress(Rmd160Context* context, const uint32_t words[16]) {
  compress(context->state, words);
}

// Tops up a part-filled block, compresses whole blocks, then keeps the tail. With 10 bytes waiting
// and 200 arriving, 54 complete the block, 128 go through as two blocks and 18 are left waiting,
// so how the input is split between calls does not alter the digest.
void rmd160_update(Rmd160Context* context, const void* bytes, size_t length) {
  // An absent file hands in no bytes and maybe no buffer either.
  if (length == 0) return;
  const uint8_t* in = (const uint8_t*)bytes;
  // Has to come before length is reduced below, as the full size belongs in the count.
  count_bytes(context, length);
  if (context->fill > 0) {
    size_t room = 64 - context->fill;
    size_t take = length < room ? length : room;
    memcpy(context->block + context->fill, in, take);
    context->fill += (uint32_t)take;
    in += take;
    length -= take;
    // The input is used up here. Going on would reach the tail code, which sets fill to the
    // remaining length, 0, and so loses the waiting bytes.
    if (context->fill < 64) return;
    compress_bytes(context->state, context->block);
    context->fill = 0;
  }
  // Whole blocks straight from the caller's bytes.
  for (; length >= 64; in += 64, length -= 64) compress_bytes(context->state, in);
  // The block holds nothing by now, so the remaining 0..63 bytes go to its start.
  memcpy(context->block, in, length);
  context->fill = (uint32_t)length;
}

void rmd160_final(Rmd160Context* context) {
  // Turns the byte count into bits, a multiplication by 8 over both halves. The three bits pushed
  // out of the low half enter the high one: 0x20000000 bytes give low 0 and high 1.
  uint32_t bits_low = context->count[0] << 3;
  uint32_t bits_high = (context->count[1] << 3) | (context->count[0] >> 29);
  uint8_t* block = context->block;
  uint32_t fill = context->fill;
  // At most 63 bytes are waiting, so the marker byte always has room.
  block[fill++] = 0x80;
  // The last 8 bytes of a block belong to the length. With 55 bytes waiting the marker ends at 56
  // and everything fits in one block; with 56 it ends at 57, so this block is zero-filled and
  // compressed and the length goes into another.
  if (fill > 56) {
    memset(block + fill, 0, 64 - fill);
    compress_bytes(context->state, block);
    fill = 0;
  }
  memset(block + fill, 0, 56 - fill);
  store_le32(block + 56, bits_low);
  store_le32(block + 60, bits_high);
  compress_bytes(context->state, block);
  context->fill = 0;
  // The state now includes the padding, so a further message needs rmd160_init first.
  for (int i = 0; i < 5; i++) store_le32(context->digest + 4 * i, context->state[i]);
}

// A null text counts as a mismatch.
int rmd160_matches_hex(const char* text, const uint8_t digest[RMD160_DIGEST_BYTES]) {
  if (!text) return 0;
  for (int i = 0; i < 2 * RMD160_DIGEST_BYTES; i++) {
    if (hex_value(text[i]) < 0) return 0;  // also stops at a short text's end
  }
  // Reached only after 40 digits were found, so this index is still within the text; a longer text
  // is refused here.
  if (text[2 * RMD160_DIGEST_BYTES] != '\0') return 0;
  for (int i = 0; i < RMD160_DIGEST_BYTES; i++) {
    // The high digit comes first: "7f" gives 7 * 16 + 15 = 127.
    int byte = hex_value(text[2 * i]) << 4 | hex_value(text[2 * i + 1]);
    if (byte != digest[i]) return 0;
  }
  return 1;
}
