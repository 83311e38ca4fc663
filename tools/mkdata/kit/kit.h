// The writers every data generator shares, so that each format is made one
// way: printf in the C locale, gzip without time stamps, PNG at a fixed
// compression level (with text chunks), RIPEMD-160 in hexadecimal.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// printf formatting in the C locale, whatever the environment says.
std::string mkdata_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// gzip of bytes at the highest level, no name and no time stamp.
std::string mkdata_gzip(const std::string& bytes);

// The RIPEMD-160 digest of bytes as 40 lower-case hexadecimal digits.
std::string mkdata_digest_hex(const std::string& bytes);

// PNG colour types, as the file stores them.
constexpr int MKDATA_PNG_GREY = 0;
constexpr int MKDATA_PNG_RGB = 2;
constexpr int MKDATA_PNG_PALETTE = 3;
constexpr int MKDATA_PNG_RGBA = 6;

struct MkdataPngExtras {
  std::vector<uint8_t> palette;  // RGB triples
  std::vector<uint8_t> trns;     // palette alphas
  std::vector<std::pair<std::string, std::string>> texts;  // tEXt keyword, text
};

// A PNG of packed rows, top row first (16-bit samples big-endian); empty
// on failure.
std::string mkdata_png(int width, int height, int colour, int bits, const uint8_t* rows,
                       const MkdataPngExtras& extras = {});
