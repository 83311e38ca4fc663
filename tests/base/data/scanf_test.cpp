/*
 * Checks stream_scanf and the small readers beside it against a table of inputs and against the C
 * library's own number conversion. Each table row is written to a file, opened as a data stream
 * and scanned once; the return value, the stored arguments and the next byte of the stream are
 * then compared. The remaining tests make several calls on one stream, where a byte pushed back by
 * one call must reach the next.
 */
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/data/stream.h"
#include "data_fixture.h"

namespace {

struct ScanCase {
  const char* input;
  const char* format;
  const char* kinds;  // how to show each argument: d int32, h int16, f float,
                      // F double, L long double, s text, 1-9 that many bytes
  int result;
  const char* values;  // the assigned arguments, joined by ","
  int next;            // the byte the stream gives next (-1 at the end)
};

// A literal that does not match returns -1 even after an assignment: "1;2" with "%d,%d" stores 1
// and leaves ";". A conversion that fails returns the count so far instead, unless the input ended
// before anything was assigned. Just one byte goes back to the stream, so "-.x" read as a float
// loses "-." and leaves "x". Integers keep their low bits: 4294967297 becomes 1, and 70000 as a
// short becomes 70000 - 65536 = 4464. "%n" stores the bytes taken but does not add to the count,
// and "%u" ends the scan.
const ScanCase SCAN_CASES[] = {
    {"5 x", "%d %d", "dd", 1, "5", 'x'},
    {"SOUNDTAB 1 2", "SOUNDTABLE %d %d", "dd", -1, "", ' '},
    {"  # a comment\nnext", " %1[#]%*[^\n]", "s", 1, "#", '\n'},
    {"", "%d", "d", -1, "", -1},
    {"   ", "%d", "d", -1, "", -1},
    {"7", "%d %d", "dd", 1, "7", -1},
    {"x", "%d", "d", 0, "", 'x'},
    {"+", "%d", "d", 0, "", -1},
    {"1;2", "%d,%d", "dd", -1, "1", ';'},
    {"1", "%d,%d", "dd", -1, "1", -1},
    {"  42z", "%d%n", "dd", 1, "42,4", 'z'},
    {"0x1F 017 -12 0Xg", "%i %i %i %i", "dddd", 4, "31,15,-12,0", 'g'},
    {"12345", "%3d%d", "dd", 2, "123,45", -1},
    {"-12345", "%3d%d", "dd", 2, "-12,345", -1},
    {"4294967297 2147483648 -2147483648", "%d %d %d", "ddd", 3, "1,-2147483648,-2147483648", -1},
    {"70000 -5", "%hd %ld", "hd", 2, "4464,-5", -1},
    {"ff 777 10", "%x %o %X", "ddd", 3, "255,511,16", -1},
    {"1.5 -2.25e2 .5 1e-3", "%f %lf %Lf %llf", "fFLL", 4, "1.5,-225,0.5,0.001", -1},
    {"-.x", "%f", "f", 0, "", 'x'},
    {"3e+x", "%f", "f", 1, "3", 'x'},
    {"1.2345", "%4f%d", "fd", 2, "1.23,45", -1},
    {"1.2.3", "%f%f", "ff", 2, "1.2,0.3", -1},
    {"hello worldwide", "%s %5s", "ss", 2, "hello,world", 'w'},
    {"abcdef", "%3c", "3", 1, "abc", 'd'},
    {" x", "%c", "1", 1, " ", 'x'},
    {"ab", "%3c", "3", 0, "abZ", -1},  // partly written, not counted
    {"abcabd\n", "%[a-c]%[^\n]", "ss", 2, "abcab,d", '\n'},
    {"]x]y", "%[]x]", "s", 1, "]x]", 'y'},
    {"-a-b", "%[-a]", "s", 1, "-a-", 'b'},
    {"123456", "%3[0-9]%2[0-9]", "ss", 2, "123,45", '6'},
    {"zz", "%[a-c]", "s", 0, "", 'z'},
    {"x y", "%*[x]%s", "s", 1, "y", -1},
    {"5%6", "%d%%%d", "dd", 2, "5,6", -1},
    {"5x", "%d%%", "d", -1, "5", 'x'},
    {"1 2", "%*d %d", "d", 1, "2", -1},
    {"1 2", "%d %u", "dd", 1, "1", '2'},
    {"abc", "%n%*s%n", "dd", 0, "0,3", -1},
    {"ab cd", "%*n%2s%hn", "sh", 1, "ab,2", ' '},
};

// Turns one stored argument into text by its kind. A digit is the number of bytes to show, passed
// as the precision because "%c" conversions write no terminator.
std::string show(char kind, const void* arg) {
  char text[300];
  switch (kind) {
    case 'd': snprintf(text, sizeof text, "%d", *(const int32_t*)arg); break;
    case 'h': snprintf(text, sizeof text, "%d", *(const int16_t*)arg); break;
    case 'f': snprintf(text, sizeof text, "%g", *(const float*)arg); break;
    case 'F': snprintf(text, sizeof text, "%g", *(const double*)arg); break;
    case 'L': snprintf(text, sizeof text, "%Lg", *(const long double*)arg); break;
    case 's': snprintf(text, sizeof text, "%s", (const char*)arg); break;
    default: snprintf(text, sizeof text, "%.*s", kind - '0', (const char*)arg); break;
  }
  return text;
}

}  // namespace

using StreamScanf = DataFolders;

TEST_F(StreamScanf, CasesTable) {
  for (const ScanCase& c : SCAN_CASES) {
    write("package/scan", c.input);
    DataStream* stream = data_open("@scan", "rb");
    ASSERT_NE(stream, nullptr);
    // Each argument is a zeroed block that holds any of the kinds; an
    // argument left untouched still holds its marker.
    alignas(16) char args[4][64];
    memset(args, 0, sizeof args);
    int32_t untouched = 0x5a5a5a5a;
    // The marker is four "Z" bytes, which is why "%3c" on "ab" shows "abZ": two bytes were written
    // and the third is still the marker's.
    for (auto& arg : args) memcpy(arg, &untouched, sizeof untouched);
    // All four blocks are passed whatever the format asks for; the spare ones keep their marker.
    int result = stream_scanf(stream, c.format, args[0], args[1], args[2], args[3]);
    std::string values;
    for (int i = 0; c.kinds[i]; i++) {
      // Skipping untouched blocks makes the list show exactly what was assigned, so a value stored
      // by mistake fails the row as well.
      if (!memcmp(args[i], &untouched, sizeof untouched)) continue;
      if (!values.empty()) values += ",";
      values += show(c.kinds[i], args[i]);
    }
    EXPECT_EQ(result, c.result) << c.format << " on " << c.input;
    EXPECT_EQ(values, c.values) << c.format << " on " << c.input;
    // Reading one more byte shows where the scan stopped and that the byte it looked at was given
    // back.
    EXPECT_EQ(stream_getc(stream), c.next) << c.format << " on " << c.input;
    data_close(stream);
  }
}

TEST_F(StreamScanf, PushedBackByteIsTheNextCallsFirst) {
  write("package/scan", "12abc 7");
  DataStream* stream = data_open("@scan", "rb");
  ASSERT_NE(stream, nullptr);
  int32_t number = 0, taken = 0;
  char word[8] = {};
  EXPECT_EQ(stream_scanf(stream, "%d", &number), 1);
  // "%d" had to read "a" to see that 12 was over. The byte is pushed back, yet position stays at
  // 3.
  EXPECT_EQ(stream->position, 3);  // the pushed-back "a" is counted
  EXPECT_EQ(stream_scanf(stream, "%7s%n", word, &taken), 1);
  EXPECT_STREQ(word, "abc");
  // "%n" counts from the start of its own call and includes the pushed-back "a": "abc" makes 3.
  EXPECT_EQ(taken, 3);
  EXPECT_EQ(stream_read_int(stream), 7);
  // At the end of the data there is no number left, which is told by INT32_MIN.
  EXPECT_EQ(stream_read_int(stream), INT32_MIN);
  data_close(stream);
}

TEST_F(StreamScanf, NumbersAreReadInTheCLocale) {
  write("package/scan", "3,5 2.75");
  DataStream* stream = data_open("@scan", "rb");
  ASSERT_NE(stream, nullptr);
  float a = 0, b = 0;
  // The comma must stay a separator. Read as a decimal point it would give 3.5 for the first
  // number and leave no comma for the format to match.
  EXPECT_EQ(stream_scanf(stream, "%f,%f", &a, &b), 2);
  EXPECT_EQ(a, 3.0f);
  EXPECT_EQ(b, 5.0f);
  EXPECT_EQ(stream_scanf(stream, "%f", &a), 1);
  EXPECT_EQ(a, 2.75f);
  data_close(stream);
}

TEST_F(StreamScanf, SkipCommentsStopsAtTheNextRecord) {
  write("package/scan", "# head\n\n   #\n#x\n  \t 12 # not a comment line\n");
  DataStream* stream = data_open("@scan", "rb");
  ASSERT_NE(stream, nullptr);
  stream_skip_comments(stream);
  // The skip passes comment lines, blank lines and indented "#" lines, and stops before the 12.
  EXPECT_EQ(stream_read_int(stream), 12);
  // The skip now starts in the middle of a line, where the rest, " # not a comment line", does
  // count as a comment, so nothing is left.
  stream_skip_comments(stream);
  EXPECT_EQ(stream_getc(stream), -1);
  data_close(stream);
}

TEST_F(StreamScanf, GzipStreamsScanAlike) {
  std::string text;
  for (int i = 0; i < 3000; i++) text += std::to_string(i) + " " + std::to_string(i * 0.25) + "\n";
  write("package/numbers.gz", gzip_bytes(text));
  DataStream* stream = data_open("@numbers", "rb");
  ASSERT_NE(stream, nullptr);
  int32_t n = 0;
  float f = 0;
  int rows = 0;
  while (stream_scanf(stream, "%d %f", &n, &f) == 2) {
    ASSERT_EQ(n, rows);
    // Multiples of 0.25 in this range are exact in a float and in six decimals, so comparing for
    // equality is sound.
    ASSERT_EQ(f, rows * 0.25f);
    rows++;
  }
  EXPECT_EQ(rows, 3000);
  data_close(stream);
}

TEST_F(StreamScanf, FloatsEqualTheCLibrarysConversion) {
  // Short decimals take a faster exact path; every result must still be
  // the correctly rounded one.
  std::string text = random_bytes(40000, 11), numbers;
  std::vector<std::string> items;
  // Four random bytes make one number: two give the sign, the digits and the exponent, the third a
  // length of 1 to 19 digits, the fourth the place of the point.
  for (size_t i = 0; i + 4 <= text.size(); i += 4) {
    unsigned r = (unsigned char)text[i] | (unsigned char)text[i + 1] << 8;
    int digits = 1 + (unsigned char)text[i + 2] % 19;
    std::string item = r & 1 ? "-" : "";
    for (int d = 0; d < digits; d++) item += (char)('0' + (r >> (d % 13) ^ d * 7) % 10);
    int point = (unsigned char)text[i + 3] % (digits + 1);
    // The point is counted from the end, so the sign does not shift it: "-123" with 1 becomes
    // "-12.3", with 0 "-123.". When the place equals the number of digits, no point is added.
    if (point < digits) item.insert(item.size() - (size_t)point, ".");
    // The exponent runs from -25 to 24.
    if (r & 2) item += "e" + std::to_string((int)((r >> 3) % 50) - 25);
    items.push_back(item);
    numbers += item + " ";
  }
  // The list is written twice because the first loop reads it as floats and the second goes on in
  // the same stream with doubles.
  write("package/scan", numbers + numbers);
  DataStream* stream = data_open("@scan", "rb");
  ASSERT_NE(stream, nullptr);
  for (const std::string& item : items) {
    float f = 0;
    ASSERT_EQ(stream_scanf(stream, "%f", &f), 1);
    float want = strtof(item.c_str(), nullptr);
    // Comparing bytes also tells -0 from 0, which == would take as equal.
    ASSERT_EQ(memcmp(&f, &want, sizeof f), 0) << item;
  }
  for (const std::string& item : items) {
    double d = 0;
    ASSERT_EQ(stream_scanf(stream, "%lf", &d), 1);
    double want = strtod(item.c_str(), nullptr);
    ASSERT_EQ(memcmp(&d, &want, sizeof d), 0) << item;
  }
  data_close(stream);
}
