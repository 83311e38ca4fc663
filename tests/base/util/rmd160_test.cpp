/*
 * Checks the RIPEMD-160 digest against fixed vectors and against itself when fed in different
 * piece sizes. digest_of takes a message through the required order of init, any number of updates
 * and final, then turns the digest left in the context into hex text. Most tests compare such
 * texts, while the last one hands the raw digest bytes to rmd160_matches_hex. Each message gets a
 * fresh context, so nothing carries over between cases.
 */
#include "base/util/rmd160.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string hex(const uint8_t* digest) {
  std::string text;
  char pair[3];
  for (int i = 0; i < RMD160_DIGEST_BYTES; i++) {
    snprintf(pair, sizeof pair, "%02x", digest[i]);
    text += pair;
  }
  return text;
}

std::string digest_of(const std::string& data, size_t piece) {
  Rmd160Context context;
  rmd160_init(&context);
  for (size_t at = 0; at < data.size(); at += piece) {
    // The last piece is cut to what remains: 300 bytes in pieces of 65 give four full updates and
    // one of 40. Empty data makes no update at all. For other data piece must not be 0, or the
    // loop would never end.
    rmd160_update(&context, data.data() + at, std::min(piece, data.size() - at));
  }
  rmd160_final(&context);
  return hex(context.digest);
}

std::string eighty_digits() {
  std::string s;
  for (int i = 0; i < 8; i++) s += "1234567890";
  return s;
}

TEST(Rmd160, PublishedVectors) {
  struct Case {
    std::string data;
    const char* expect;
  };
  const Case cases[] = {
      {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
      {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
      {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
      {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
      {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "b0e20b6e3116640286ed3a87a5713079b21f5189"},
      {eighty_digits(), "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
      {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
  };
  for (const Case& c : cases) {
    // A piece one byte longer than the message sends it in a single update.
    EXPECT_EQ(c.expect, digest_of(c.data, c.data.size() + 1)) << c.data.substr(0, 20);
  }
}

TEST(Rmd160, PaddingBoundariesAndPiecesAgree) {
  // Lengths around the padding's extra-block edge, fed whole and in pieces
  // that straddle the block buffer in every way.
  std::string data;
  // Multiplying by the odd 37 makes the bytes repeat only after 256, so the full 64-byte blocks of
  // a message differ, and one dropped or taken twice changes the digest.
  for (int i = 0; i < 300; i++) data += (char)(i * 37 + 11);
  // Padding takes at least 9 bytes, a marker and an 8-byte length: 55 + 9 fills one block exactly,
  // 56 needs a second, and 119 and 120 repeat that edge one block later.
  const size_t lengths[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 300};
  const size_t pieces[] = {1, 7, 63, 64, 65};
  for (size_t length : lengths) {
    std::string part = data.substr(0, length);
    std::string whole = digest_of(part, length + 1);
    for (size_t piece : pieces) EXPECT_EQ(whole, digest_of(part, piece)) << length << "/" << piece;
  }
  // Exact digests at the edges, as another implementation gives them.
  EXPECT_EQ("0d8a8c9063a48576a7c97e9f95253a6e53ff6765", digest_of(std::string(55, 'a'), 55));
  EXPECT_EQ("e72334b46c83cc70bef979e15453706c95b888be", digest_of(std::string(56, 'a'), 56));
  EXPECT_EQ("e640041293fe663b9bf3f8c21ffecac03819e6b2", digest_of(std::string(63, 'a'), 63));
  EXPECT_EQ("9dfb7d374ad924f3f88de96291c33e9abed53e32", digest_of(std::string(64, 'a'), 64));
}

// Absent files hand in empty buffers, with or without a pointer, between
// and around real data, in the block buffer's every state.
TEST(Rmd160, EmptyPiecesChangeNothing) {
  for (size_t before : {0, 1, 63, 64}) {
    std::string data(before, 'x');
    Rmd160Context context;
    rmd160_init(&context);
    rmd160_update(&context, nullptr, 0);
    rmd160_update(&context, data.data(), data.size());
    rmd160_update(&context, nullptr, 0);
    rmd160_update(&context, data.data() + data.size(), 0);
    rmd160_final(&context);
    EXPECT_EQ(digest_of(data, 64), hex(context.digest)) << before;
  }
}

TEST(Rmd160, MatchesHex) {
  Rmd160Context context;
  rmd160_init(&context);
  rmd160_update(&context, "abc", 3);
  rmd160_final(&context);
  const uint8_t* d = context.digest;
  struct Case {
    const char* text;
    int expect;
  };
  // A match needs exactly 40 digits, in either case of letters, with nothing after them. The rows
  // with one altered digit change the first and the last, the two ends of the comparison.
  const Case cases[] = {
      {"8eb208f7e05d987a9b044a8e98c6b087f15a0bfc", 1},
      {"8EB208F7E05D987A9B044A8E98C6B087F15A0BFC", 1},
      {"8eB208f7E05d987a9B044a8E98c6B087f15a0bFc", 1},
      {"9eb208f7e05d987a9b044a8e98c6b087f15a0bfc", 0},
      {"8eb208f7e05d987a9b044a8e98c6b087f15a0bfd", 0},
      {"8eb208f7e05d987a9b044a8e98c6b087f15a0bf", 0},     // 39 digits
      {"8eb208f7e05d987a9b044a8e98c6b087f15a0bfc0", 0},   // 41 digits
      {"8eb208f7e05d987a9b044a8e98c6b087f15a0bfc ", 0},
      {"8eb208f7e05d987a9b044a8e98c6b087f15a0bgc", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expect, rmd160_matches_hex(c.text, d)) << (c.text ? c.text : "null");
}

}  // namespace
