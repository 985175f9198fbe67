// fp_snprintf against the C library over the conversions both share, and the
// documented deviations.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "fp_snprintf.h"

namespace {

// Compares fp_snprintf with the C library's vsnprintf by text and by returned length, and pins
// down where the two differ. The differential tests go through ExpectSameAsLibc, which hands one
// format and its arguments to both Ours and Theirs; SweepSpecs feeds it combinations of flags,
// width, precision and conversion. The other tests state their expected results themselves, among
// them the deviations, for which the C library cannot serve as reference.
struct Formatted {
  std::string text;
  int result;
};

// The buffer extends 8 bytes past FP_PATH_BYTES and is filled with 'Z', so output that runs over
// the bound changes the byte checked here. The text is copied up to its terminator.
template <typename... Args>
Formatted Ours(const char* format, Args... args) {
  char buf[FP_PATH_BYTES + 8];
  memset(buf, 'Z', sizeof(buf));
  int result = fp_snprintf(buf, format, args...);
  EXPECT_EQ(buf[FP_PATH_BYTES], 'Z') << "wrote past the bound: " << format;
  return {buf, result};
}

// The C library's formatter into a buffer of the same size.
Formatted Theirs(const char* format, ...) {
  char buf[FP_PATH_BYTES];
  va_list args;
  va_start(args, format);
  // Like fp_snprintf, vsnprintf returns the length the text would have without the bound, so
  // results stay comparable when the output is cut.
  int result = vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  return {buf, result};
}

template <typename... Args>
void ExpectSameAsLibc(const std::string& format, Args... args) {
  Formatted ours = Ours(format.c_str(), args...);
  Formatted theirs = Theirs(format.c_str(), args...);
  EXPECT_EQ(ours.text, theirs.text) << "format \"" << format << "\"";
  EXPECT_EQ(ours.result, theirs.result) << "format \"" << format << "\"";
}

// Includes pairs in which one flag overrides the other: '-' cancels '0', and '+' cancels the
// blank. With 12 flag sets, 4 widths and 6 precisions, each conversion is tried in 288 forms per
// value.
const char* const kFlags[] = {"", "-", "0", "+", " ", "#", "-0", "+ ", "0#", "-+#", "0+", " 0"};
const char* const kWidths[] = {"", "1", "5", "12"};
// "." and ".0" both mean precision zero, with which an integer 0 prints no digits.
const char* const kPrecisions[] = {"", ".", ".0", ".1", ".3", ".12"};

template <typename Value>
void SweepSpecs(const char* length, const char* conversions, const std::vector<Value>& values) {
  for (const char* flags : kFlags) {
    for (const char* width : kWidths) {
      for (const char* precision : kPrecisions) {
        for (const char* c = conversions; *c != '\0'; ++c) {
          // For example flags "-0", width "5", precision ".3", length "ll" and 'd' give
          // "<%-05.3lld>". The angle brackets make padding at either end visible in a failure
          // message.
          std::string format = std::string("<%") + flags + width + precision + length + *c + ">";
          for (Value value : values) ExpectSameAsLibc(format, value);
        }
      }
    }
  }
}

TEST(FpSnprintfDifferentialTest, IntConversions) {
  // INT_MIN is included because its magnitude does not fit in an int.
  SweepSpecs<int>("", "di", {0, 1, -1, 7, 42, -42, 123456, INT_MAX, INT_MIN});
  SweepSpecs<unsigned>("", "uxXo", {0u, 1u, 8u, 42u, 255u, 0xdeadbeefu, UINT_MAX});
}

TEST(FpSnprintfDifferentialTest, SixtyFourBitConversions) {
  // Values beyond 32 bits would expose a dropped "ll". A single l is not swept, since fp_snprintf
  // takes 32 bits for it.
  SweepSpecs<long long>("ll", "di", {0LL, -1LL, 1234567890123LL, LLONG_MAX, LLONG_MIN});
  SweepSpecs<unsigned long long>("ll", "uxXo", {0ULL, 0x123456789abcdefULL, ULLONG_MAX});
}

TEST(FpSnprintfDifferentialTest, CharactersStringsAndPercent) {
  // The C standard leaves '0' and '#' undefined for %c and %s, and likewise a precision for %c, so
  // the sweep is narrower here.
  for (const char* flags : {"", "-"}) {
    for (const char* width : kWidths) {
      std::string spec = std::string("[%") + flags + width;
      ExpectSameAsLibc(spec + "c]", 'q');
      for (const char* precision : kPrecisions) {
        for (const char* text : {"", "a", "abcdef", "a longer string of text"}) {
          ExpectSameAsLibc(spec + precision + "s]", text);
        }
      }
    }
  }
  ExpectSameAsLibc("100%% and %%d");
}

TEST(FpSnprintfDifferentialTest, StarWidthAndPrecision) {
  // A negative width from '*' means left alignment in its absolute value, and a negative precision
  // counts as none: -8 and -3 with -317 give "-317    |".
  for (int width : {-8, -1, 0, 3, 9}) {
    for (int precision : {-3, 0, 2, 6}) {
      ExpectSameAsLibc("%*.*d|", width, precision, -317);
      ExpectSameAsLibc("%*.*x|", width, precision, 0xbeefu);
      ExpectSameAsLibc("%*.*s|", width, precision, "string");
    }
  }
}

TEST(FpSnprintfDifferentialTest, TheFormatsOfTheApplication) {
  ExpectSameAsLibc("%d_%s", 3, "feature");
  ExpectSameAsLibc("%d_%d", 3, 12);
  ExpectSameAsLibc("%d_%d_bak", 0, 4);
  ExpectSameAsLibc("%s/Reg_PreCrossStrip-%03d.bmp", "/data/system/vextal", 7);
  ExpectSameAsLibc("%s/Rec_%05d.bmp", "/data/system/vextal", 6999);
  // The precision cuts "2019xx" to "2019", which gives "2019-02-14"; fp_build_date_text uses the
  // same format.
  ExpectSameAsLibc("%.*s-%02d-%.*s", 4, "2019xx", 2, 2, "14");
}

TEST(FpSnprintfDifferentialTest, LongOutputIsCutAt255Characters) {
  std::string literal(300, 'x');
  ExpectSameAsLibc(literal);
  ExpectSameAsLibc("%300d|", 5);
  ExpectSameAsLibc("%-280s|", "left");
  // 250 + 6 + 4 = 260 characters, of which 255 are kept, so the cut falls inside the number, after
  // "12345".
  ExpectSameAsLibc(std::string(250, 'y') + "%d%s", 123456, "tail");
}

TEST(FpSnprintfTest, ExamplesOfTheFormatter) {
  struct Case {
    Formatted got;
    const char* text;
    int result;
  };
  // Two rows are easily misjudged: "%#x" adds no prefix to 0, and in the last one the precisions 3
  // and 2 come from the arguments, which leaves "Jan" and "20" of the two strings.
  const Case cases[] = {
      {Ours("%d_%d", 3, 12), "3_12", 4},
      {Ours("%05d", 42), "00042", 5},
      {Ours("%-5d|", 42), "42   |", 6},
      {Ours("%+d", 5), "+5", 2},
      {Ours("% d", 5), " 5", 2},
      {Ours("%.3s", "abcdef"), "abc", 3},
      {Ours("%#x", 255u), "0xff", 4},
      {Ours("%#x", 0u), "0", 1},
      {Ours("%.*s-%02d-%.*s", 3, "JanFeb", 7, 2, "2019xx"), "Jan-07-20", 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.text, c.text);
    EXPECT_EQ(c.got.result, c.result) << c.text;
  }
}

TEST(FpSnprintfTest, ThreeHundredLiteralCharacters) {
  std::string literal(300, 'L');
  char buf[FP_PATH_BYTES + 8];
  memset(buf, 'Z', sizeof(buf));
  EXPECT_EQ(fp_snprintf(buf, literal.c_str()), 300);
  // Taken with an explicit length, so the stored characters, the terminator and the untouched byte
  // after it are checked one by one.
  EXPECT_EQ(std::string(buf, 255), std::string(255, 'L'));
  EXPECT_EQ(buf[255], '\0');
  EXPECT_EQ(buf[256], 'Z');
}

TEST(FpSnprintfTest, PrecisionBoundsAnUnterminatedString) {
  // There is no terminator, so the formatter must stop at the precision; looking for one would
  // read outside the array.
  const char unterminated[3] = {'a', 'b', 'c'};
  EXPECT_EQ(Ours("%.3s|", unterminated).text, "abc|");
}

TEST(FpSnprintfTest, DeviationsFromTheCLibrary) {
  struct Case {
    const char* what;
    Formatted got;
    const char* text;
    int result;
  };
  // An unknown conversion prints its own character and takes no argument. In "%hhd|%d" the first h
  // is the length and the second the unknown conversion, "d|" is plain text, and the 5 goes to %d,
  // giving "hd|5".
  const Case cases[] = {
      {"%s of null prints nothing", Ours("[%s]", static_cast<const char*>(nullptr)), "[]", 2},
      {"width still applies to a null %s", Ours("[%3s]", static_cast<const char*>(nullptr)), "[   ]", 5},
      {"%p of null", Ours("%p", static_cast<void*>(nullptr)), "0x0", 3},
      {"%lx takes 32 bits", Ours("%lx", static_cast<int32_t>(-1)), "ffffffff", 8},
      {"%lx", Ours("%lx", 0x1A2Bu), "1a2b", 4},
      {"%ld takes 32 bits", Ours("%ld|%d", static_cast<int32_t>(-5), 9), "-5|9", 4},
      {"%D is %ld", Ours("%D", -42), "-42", 3},
      {"%U is %lu", Ours("%U", 42u), "42", 2},
      {"%O is %lo", Ours("%O", 8u), "10", 2},
      {"%hd prints the full int", Ours("%hd", 70000), "70000", 5},
      {"hh: the second h is the conversion", Ours("%hhd|%d", 5), "hd|5", 4},
      {"unknown conversion prints itself", Ours("%y|%d", 3), "y|3", 3},
      {"unknown conversion takes no width", Ours("%5y|%d", 3), "y|3", 3},
      {"%n writes nothing", Ours("%n|%d", 3), "n|3", 3},
      {"no floating point", Ours("%f|%d", 3), "f|3", 3},
      {"%z is no length", Ours("%zu", 3), "zu", 2},
      {"apostrophe flag ignored", Ours("%'d", 1234567), "1234567", 7},
      {"% at the end", Ours("abc%"), "abc", 3},
      {"spec cut by the end", Ours("abc%-5"), "abc", 3},
      {"null format", Ours(static_cast<const char*>(nullptr)), "", 0},
      {"width applies to %%", Ours("%3%"), "  %", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.text, c.text) << c.what;
    EXPECT_EQ(c.got.result, c.result) << c.what;
  }
}

TEST(FpSnprintfTest, PointerPrintsItsValueInHex) {
  int object = 0;
  char expected[64];
  // Built with %llx and a fixed prefix, because the form of the C library's own %p depends on the
  // implementation.
  snprintf(expected, sizeof(expected), "0x%llx",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&object)));
  EXPECT_EQ(Ours("%p", static_cast<void*>(&object)).text, expected);
}

TEST(FpSnprintfTest, HugeWidthIsCountedWithoutBeingStored) {
  Formatted got = Ours("%2000000000d", 1);
  // The width still fits in an int, so the full count is returned. The 1 comes after 1,999,999,999
  // blanks and is never stored.
  EXPECT_EQ(got.result, 2000000000);
  EXPECT_EQ(got.text, std::string(255, ' '));
}

}  // namespace
