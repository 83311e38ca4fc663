// RIPEMD-160 (ISO/IEC 10118-3): the digest that fingerprints tracks,
// proves passwords to a race server and recognises the data folder.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int RMD160_DIGEST_BYTES = 20;

struct Rmd160Context {
  uint32_t state[5];
  uint8_t digest[RMD160_DIGEST_BYTES];  // valid after rmd160_final
  uint32_t count[2];                    // bytes fed so far, low half first
  uint8_t block[64];
  uint32_t fill;  // bytes waiting in block (0..63)
};

void rmd160_init(Rmd160Context* context);
void rmd160_update(Rmd160Context* context, const void* bytes, size_t length);
// Compresses one block of 16 little-endian words into the state.
void rmd160_compress(Rmd160Context* context, const uint32_t words[16]);
// Pads and stores the digest in context->digest; feed nothing afterwards.
void rmd160_final(Rmd160Context* context);
// 1 when text is exactly 40 hexadecimal digits (either case) spelling digest.
int rmd160_matches_hex(const char* text, const uint8_t digest[RMD160_DIGEST_BYTES]);
