#include <locale.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/data/inflate.h"

namespace {

constexpr int NOT_READ = -2;
constexpr int FLOAT_TEXT_BYTES = 512;

enum Size { SIZE_INT, SIZE_SHORT, SIZE_DOUBLE, SIZE_LONG_DOUBLE };

// One call's view of the stream: counts the bytes the call has taken.
struct Scan {
  DataStream* stream;
  int taken;
};

int scan_next(Scan& scan) {
  int byte = stream_getc_inline(scan.stream);
  if (byte >= 0) scan.taken++;
  return byte;
}

// Puts the byte back as the stream's next one; NOT_READ and the end of the
// data put nothing back.
void scan_unread(Scan& scan, int byte) {
  if (byte < 0) return;
  scan.stream->pushed_back = byte;
  scan.taken--;
}

bool is_blank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void skip_blanks(Scan& scan) {
  int byte;
  do byte = scan_next(scan);
  while (is_blank(byte));
  scan_unread(scan, byte);
}

// The next byte, peeked: -1 at the end of the data.
int scan_peek(Scan& scan) {
  int byte = scan_next(scan);
  scan_unread(scan, byte);
  return byte;
}

int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The integer conversion: base 0 reads "%i" prefixes. At most width bytes
// (sign and prefix included) are taken; the value wraps in 32 bits. 1 when
// digits were read, 0 when none (the offending byte is put back).
int stream_scan_int(Scan& scan, int base, int width, uint32_t* out) {
  int left = width > 0 ? width : INT_MAX;
  bool negative = false, digits = false;
  uint32_t value = 0;
  int c = scan_next(scan);
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = --left > 0 ? scan_next(scan) : NOT_READ;
  }
  if (base == 0) {
    base = 10;
    if (c == '0' && left > 0) {
      digits = true;
      base = 8;
      c = --left > 0 ? scan_next(scan) : NOT_READ;
      if ((c == 'x' || c == 'X') && left > 0) {
        base = 16;
        c = --left > 0 ? scan_next(scan) : NOT_READ;
      }
    }
  }
  while (c >= 0 && left > 0 && digit_value(c) < base) {
    value = value * (uint32_t)base + (uint32_t)digit_value(c);
    digits = true;
    c = --left > 0 ? scan_next(scan) : NOT_READ;
  }
  scan_unread(scan, c);
  *out = negative ? 0u - value : value;
  return digits;
}

locale_t c_locale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return locale;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Short decimals convert exactly by one correctly rounded division or
// multiplication when the digits and the power of ten are exact in the
// type (up to 2^24 and 10^10 for float, 2^53 and 10^22 for double); the
// result equals the C library's conversion, only faster.
template <typename T>
bool convert_exactly(uint64_t digits, int power, bool negative, uint64_t max_digits,
                     int max_power, T* out) {
  if (digits > max_digits || power < -max_power || power > max_power) return false;
  T scale = 1;
  for (int i = 0; i < (power < 0 ? -power : power); i++) scale *= 10;
  T value = (T)digits;
  value = power < 0 ? value / scale : value * scale;
  *out = negative ? -value : value;
  return true;
}

// Sign, digits with at most one ".", then an optional exponent; read in
// the C locale whatever the process's locale is.
int scan_float(Scan& scan, int width, Size size, void* out) {
  char text[FLOAT_TEXT_BYTES];
  int length = 0;
  int left = width > 0 ? width : INT_MAX;
  int mantissa_digits = 0, fraction_digits = 0, exponent_digits = 0;
  bool point = false, exponent = false, negative = false, exponent_negative = false;
  uint64_t digits = 0;
  int exponent_value = 0;
  int c = scan_next(scan);
  auto take = [&]() {
    text[length++] = (char)c;
    c = --left > 0 && length < FLOAT_TEXT_BYTES - 1 ? scan_next(scan) : NOT_READ;
  };
  if (c == '+' || c == '-') {
    negative = c == '-';
    take();
  }
  while (c >= 0) {
    if (is_digit(c)) {
      if (exponent) {
        if (exponent_value < 100000) exponent_value = exponent_value * 10 + (c - '0');
        exponent_digits++;
      } else {
        mantissa_digits++;
        if (point) fraction_digits++;
        digits = digits < (1ull << 60) ? digits * 10 + (uint64_t)(c - '0') : UINT64_MAX;
      }
      take();
    } else if (c == '.' && !point && !exponent) {
      point = true;
      take();
    } else if ((c == 'e' || c == 'E') && !exponent && mantissa_digits > 0) {
      exponent = true;
      take();
      if (c == '+' || c == '-') {
        exponent_negative = c == '-';
        take();
      }
    } else {
      break;
    }
  }
  scan_unread(scan, c);
  if (mantissa_digits == 0) return 0;
  text[length] = '\0';
  if (!out) return 1;
  int power = (exponent_digits ? (exponent_negative ? -exponent_value : exponent_value) : 0) -
              fraction_digits;
  switch (size) {
    case SIZE_DOUBLE:
      if (!convert_exactly<double>(digits, power, negative, 1ull << 53, 22, (double*)out))
        *(double*)out = strtod_l(text, nullptr, c_locale());
      break;
    case SIZE_LONG_DOUBLE: *(long double*)out = strtold_l(text, nullptr, c_locale()); break;
    default:
      if (!convert_exactly<float>(digits, power, negative, 1ull << 24, 10, (float*)out))
        *(float*)out = strtof_l(text, nullptr, c_locale());
      break;
  }
  return 1;
}

// Parses "[set]" starting after the "["; the format position after "]", or
// null when the set is not closed.
const unsigned char* parse_set(const unsigned char* f, bool (&in_set)[256]) {
  bool negate = *f == '^';
  if (negate) f++;
  memset(in_set, 0, sizeof in_set);
  const unsigned char* first = f;
  for (; *f && (*f != ']' || f == first); f++) {
    if (f[1] == '-' && f[2] && f[2] != ']') {
      for (int c = f[0]; c <= f[2]; c++) in_set[c] = true;
      f += 2;
    } else {
      in_set[*f] = true;
    }
  }
  if (*f != ']') return nullptr;
  if (negate)
    for (bool& member : in_set) member = !member;
  return f + 1;
}

// A run of up to width bytes accepted by in_set (or non-blank bytes when
// in_set is null), stored and terminated unless out is null. 1 when at
// least one byte matched.
int scan_run(Scan& scan, int width, const bool* in_set, char* out) {
  int left = width > 0 ? width : INT_MAX;
  int length = 0;
  int c = scan_next(scan);
  while (c >= 0 && left > 0 && (in_set ? in_set[c] : !is_blank(c))) {
    if (out) out[length] = (char)c;
    length++;
    c = --left > 0 ? scan_next(scan) : NOT_READ;
  }
  scan_unread(scan, c);
  if (out && length > 0) out[length] = '\0';
  return length > 0;
}

void store_int(void* out, Size size, uint32_t value) {
  if (size == SIZE_SHORT)
    *(int16_t*)out = (int16_t)value;
  else
    *(int32_t*)out = (int32_t)value;
}

}  // namespace

int stream_vscanf(DataStream* stream, const char* format, va_list args) {
  Scan scan = {stream, 0};
  int count = 0;
  const unsigned char* f = (const unsigned char*)format;
  while (*f) {
    if (is_blank(*f)) {
      while (is_blank(*f)) f++;
      skip_blanks(scan);
      continue;
    }
    if (*f != '%' || f[1] == '%') {
      int literal = *f == '%' ? (f += 2, '%') : *f++;
      int c = scan_next(scan);
      if (c != literal) {
        scan_unread(scan, c);
        return -1;
      }
      continue;
    }
    f++;
    bool suppress = *f == '*';
    if (suppress) f++;
    int width = 0;
    for (; is_digit(*f); f++) width = width < 100000000 ? width * 10 + (*f - '0') : width;
    Size size = SIZE_INT;
    if (*f == 'h') {
      size = SIZE_SHORT;
      f++;
    } else if (*f == 'l') {
      size = f[1] == 'l' ? SIZE_LONG_DOUBLE : SIZE_DOUBLE;
      f += size == SIZE_LONG_DOUBLE ? 2 : 1;
    } else if (*f == 'L' || *f == 'q') {
      size = SIZE_LONG_DOUBLE;
      f++;
    }
    int conversion = *f;
    if (!conversion) return count;
    f++;
    void* out = nullptr;
    if (conversion == 'n') {
      if (!suppress)
        store_int(va_arg(args, void*), size == SIZE_SHORT ? SIZE_SHORT : SIZE_INT,
                  (uint32_t)scan.taken);
      continue;
    }
    bool in_set[256];
    if (conversion == '[') {
      f = parse_set(f, in_set);
      if (!f) return count;
    } else if (!strchr("dioxXfsc", conversion)) {
      return count;
    }
    if (conversion != 'c' && conversion != '[') skip_blanks(scan);
    // The data ended before this conversion took its first byte.
    if (scan_peek(scan) < 0) return count > 0 ? count : -1;
    if (!suppress) out = va_arg(args, void*);
    int matched;
    switch (conversion) {
      case 'd':
      case 'i':
      case 'o':
      case 'x':
      case 'X': {
        int base = conversion == 'd' ? 10 : conversion == 'i' ? 0 : conversion == 'o' ? 8 : 16;
        uint32_t value;
        matched = stream_scan_int(scan, base, width, &value);
        if (matched && out) store_int(out, size == SIZE_SHORT ? SIZE_SHORT : SIZE_INT, value);
        break;
      }
      case 'f':
        matched = scan_float(scan, width, size == SIZE_SHORT ? SIZE_INT : size, out);
        break;
      case 'c': {
        int bytes = width > 0 ? width : 1;
        matched = 1;
        for (int i = 0; i < bytes && matched; i++) {
          int c = scan_next(scan);
          if (c < 0)
            matched = 0;
          else if (out)
            ((char*)out)[i] = (char)c;
        }
        break;
      }
      case 's': matched = scan_run(scan, width, nullptr, (char*)out); break;
      default: matched = scan_run(scan, width, in_set, (char*)out); break;
    }
    if (!matched) return count;
    if (out) count++;
  }
  return count;
}

int stream_scanf(DataStream* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int count = stream_vscanf(stream, format, args);
  va_end(args);
  return count;
}
