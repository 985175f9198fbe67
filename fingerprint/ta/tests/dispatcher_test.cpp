// The dispatcher's own commands, driven through fp_request_dispatch with the
// standard error output captured.
#include <gmock/gmock.h>
#include <ctype.h>
#include <gtest/gtest.h>
#include <string.h>

#include <array>
#include <string>
#include <vector>

#include "fp_command.h"
#include "fp_dispatch.h"
#include "fp_log.h"
#include "fp_state.h"
#include "version.h"

namespace {

using ::testing::HasSubstr;

// Runs requests through fp_request_dispatch and checks what each leaves behind: the response body,
// the captured standard error text and the globals. A test builds a message from 32-bit words with
// Encode, sends it through Dispatch or DispatchBytes and inspects the returned Outcome. The
// globals persist from one dispatch to the next, so the fixture resets the log flag, register
// count, auth id and token before each test, and some tests rely on what an earlier dispatch
// stored. The version text tests call the formatting functions directly and need no fixture.
struct Outcome {
  std::array<uint8_t, FP_RESPONSE_BYTES> body;
  std::string log;

  int32_t Word(uint32_t index) const { return fp_request_word(body.data(), index); }
  // Shows that a handler wrote nothing but zeros, and only because DispatchBytes fills the body
  // with 0 by default; with another fill, untouched bytes would count as content.
  bool BodyIsZero() const {
    for (uint8_t b : body) {
      if (b != 0) return false;
    }
    return true;
  }
};

// Each word takes 4 bytes, so {code, 7} becomes 8 bytes with the command in bytes 0 to 3 and its
// first argument from byte 4.
std::vector<uint8_t> Encode(const std::vector<int32_t>& words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) fp_response_set_word(bytes.data(), i, words[i]);
  return bytes;
}

// Dispatches a request held in a heap block of exactly its size, so that a
// read past its end is caught by AddressSanitizer.
Outcome DispatchBytes(const std::vector<uint8_t>& message, uint8_t fill = 0) {
  Outcome outcome;
  outcome.body.fill(fill);
  std::vector<uint8_t> exact(message);
  uint32_t size = FP_RESPONSE_BYTES;
  testing::internal::CaptureStderr();
  // The length passed leaves out the 4-byte command word: an 8-byte message is sent as 4, a
  // 10-byte one as 6.
  fp_request_dispatch(exact.data(), static_cast<int32_t>(exact.size()) - 4, outcome.body.data(), &size);
  outcome.log = testing::internal::GetCapturedStderr();
  // The size is passed by pointer, so this also checks that no command changes it.
  EXPECT_EQ(size, uint32_t{FP_RESPONSE_BYTES});
  return outcome;
}

Outcome Dispatch(const std::vector<int32_t>& words) { return DispatchBytes(Encode(words)); }

// True when `text` has the form of `shape`: '#' a digit, '?' a digit or a
// blank, '*' one or more lowercase hexadecimal digits, anything else itself.
bool HasShape(const std::string& text, const std::string& shape) {
  size_t t = 0;
  for (char s : shape) {
    if (s == '*') {
      // The run is greedy and takes every hexadecimal digit it can, so the shape must go on with a
      // character outside that set, as the underscore in "commit:*_date" does.
      size_t start = t;
      while (t < text.size() && (isdigit(static_cast<unsigned char>(text[t])) || (text[t] >= 'a' && text[t] <= 'f'))) ++t;
      if (t == start) return false;
      continue;
    }
    if (t >= text.size()) return false;
    char c = text[t++];
    bool digit = isdigit(static_cast<unsigned char>(c)) != 0;
    if ((s == '#' && !digit) || (s == '?' && !digit && c != ' ') || (s != '#' && s != '?' && c != s)) {
      return false;
    }
  }
  // Text left over after the shape is used up is a mismatch too.
  return t == text.size();
}

class DispatcherTest : public testing::Test {
 protected:
  void SetUp() override {
    // Logging is on by default because most expected lines appear only while the flag is set;
    // tests of the lines that are written regardless clear it themselves.
    g_logFlag = 1;
    g_registerCnt = 0;
    g_authId = 0;
    memset(&authToken, 0, sizeof(authToken));
  }
};

TEST_F(DispatcherTest, CodesWithoutHandlerTakeTheDefaultBranch) {
  // Codes outside the command table, and table commands whose handlers are
  // not in this application yet.
  std::vector<int32_t> codes = {0, 2, 11, 14, 16, 18, 38, 40, 41, 45, 46, 59, 1000, -1};
  std::vector<int32_t> pending = {5, 6, 7, 10, 12, 13, 39, 49, 54, 55};
  codes.insert(codes.end(), pending.begin(), pending.end());
  g_logFlag = 0;  // the default line is written always
  for (int32_t code : codes) {
    Outcome outcome = Dispatch({code, 7, 7, 7});
    EXPECT_EQ(outcome.log, "vextalTA::VKP_NZ: default[" + std::to_string(code) + "]\n") << code;
    EXPECT_TRUE(outcome.BodyIsZero()) << code;
    // The code is recorded even when no handler takes it, -1 included.
    EXPECT_EQ(g_lastCmd, code);
  }
}

TEST_F(DispatcherTest, NopAnswersNothingAndLogsNothing) {
  Outcome outcome = Dispatch({FP_REQUEST_NOP, 1, 2, 3});
  EXPECT_TRUE(outcome.BodyIsZero());
  EXPECT_EQ(outcome.log, "");
  EXPECT_EQ(g_lastCmd, FP_REQUEST_NOP);
}

TEST_F(DispatcherTest, RegisterCountIsClampedToFiveToThirty) {
  struct Case {
    int32_t sent;
    int32_t stored;
  };
  // Values below 5 become 5 and values above 30 become 30; 5, 17 and 30 pass unchanged, and the
  // two integer limits show that the comparison is signed and does not wrap.
  const Case cases[] = {{3, 5}, {31, 30}, {-7, 5}, {5, 5}, {30, 30}, {17, 17}, {INT32_MIN, 5}, {INT32_MAX, 30}};
  for (const Case& c : cases) {
    Outcome set = Dispatch({FP_REQUEST_SET_REGISTER_CNT, c.sent});
    EXPECT_TRUE(set.BodyIsZero());
    EXPECT_EQ(set.log, "vextalTA::VKP_NZ: FP_REQUEST_SET_REGISTER_CNT cnt = " + std::to_string(c.stored) + "\n\n");
    // Reads back the count stored by the dispatch just above, so the order of the two matters.
    Outcome get = Dispatch({FP_REQUEST_GET_REGISTER_CNT});
    EXPECT_EQ(get.Word(0), c.stored) << c.sent;
    EXPECT_EQ(get.log, "vextalTA::VKP_NZ: FP_REQUEST_GET_REGISTER_CNT cnt = " + std::to_string(c.stored) + "\n\n");
  }
}

TEST_F(DispatcherTest, GetVersionWritesTheTextIntoTheFirst256BytesOnly) {
  // The 0xEE fill tells a zero that was written from a byte that was never touched.
  Outcome outcome = DispatchBytes(Encode({FP_REQUEST_GET_VERSION}), 0xEE);
  const char* text = reinterpret_cast<const char*>(outcome.body.data());
  size_t length = strnlen(text, 256);
  // Must stop the test on failure: without a terminator in the first 256 bytes, the uses of `text`
  // as a string below would run on into the fill.
  ASSERT_LT(length, 256u);
  // Revision, date and time change with the build, so only their form is checked; '?' admits the
  // blank of a single-digit day.
  EXPECT_TRUE(HasShape(text, "sensor:KSM417T_commit:*_date:####-##-?#_time:##:##:##")) << text;
  for (size_t i = length; i < 256; ++i) EXPECT_EQ(outcome.body[i], 0) << i;
  for (size_t i = 256; i < FP_RESPONSE_BYTES; ++i) ASSERT_EQ(outcome.body[i], 0xEE) << i;
  EXPECT_EQ(outcome.log, std::string("vextalTA::VKP_NZ: FP_REQUEST_GET_VERSION:") + text + "\n");
}

TEST(VersionTextTest, FormatsRevisionDateAndTime) {
  char text[FP_PATH_BYTES];
  // 22 characters up to the revision, 8 for the revision, 6 + 10 for the date and 6 + 8 for the
  // time make 60.
  EXPECT_EQ(fp_version_text(text, 0xe2977e2bu, "Feb 14 2019", "14:09:59"), 60);
  EXPECT_STREQ(text, "sensor:KSM417T_commit:e2977e2b_date:2019-02-14_time:14:09:59");
  // The revision is not padded: 0x00abcdef prints as six digits.
  fp_version_text(text, 0x00abcdefu, "Dec 31 2026", "00:00:01");
  EXPECT_STREQ(text, "sensor:KSM417T_commit:abcdef_date:2026-12-31_time:00:00:01");
}

TEST(VersionTextTest, IsBoundTo255Characters) {
  std::string long_time(400, '9');
  char text[FP_PATH_BYTES + 16];
  // The buffer is 16 bytes longer than the bound, and the 'Z' fill reveals a write past it.
  memset(text, 'Z', sizeof(text));
  int length = fp_version_text(text, 1, "Jan  1 2020", long_time.c_str());
  // The result counts the whole text, 45 + 400 = 445, although only 255 characters and the
  // terminator at index 255 are stored.
  EXPECT_EQ(length, static_cast<int>(strlen("sensor:KSM417T_commit:1_date:2020-01- 1_time:") + 400));
  EXPECT_EQ(strlen(text), 255u);
  EXPECT_EQ(text[256], 'Z');
}

TEST(VersionTextTest, ConvertsTheCompilerDate) {
  struct Case {
    const char* compiler;
    const char* expected;
  };
  const Case cases[] = {
      {"Jan 07 2019", "2019-01-07"}, {"Feb 14 2019", "2019-02-14"}, {"Mar 10 2020", "2020-03-10"},
      {"Apr 30 2021", "2021-04-30"}, {"May 01 2022", "2022-05-01"}, {"Jun 15 2023", "2023-06-15"},
      {"Jul 04 2024", "2024-07-04"}, {"Aug 31 2025", "2025-08-31"}, {"Sep 09 2026", "2026-09-09"},
      {"Oct 10 2027", "2027-10-10"}, {"Nov 11 2028", "2028-11-11"}, {"Dec 21 2026", "2026-12-21"},
      // A single-digit day keeps the compiler's leading blank.
      {"Feb  4 2019", "2019-02- 4"},
  };
  for (const Case& c : cases) {
    char text[FP_PATH_BYTES];
    EXPECT_EQ(fp_build_date_text(c.compiler, text), 10);
    EXPECT_STREQ(text, c.expected) << c.compiler;
  }
}

TEST_F(DispatcherTest, AuthIdIsSignExtendedAndZeroChangesNothing) {
  struct Case {
    int32_t sent;
    int32_t answered;
    uint64_t stored;
  };
  // The rows run in order against one g_authId: the last expects the value stored by the row
  // before it. For -2, the word 0xFFFFFFFE is widened with its sign to 0xFFFFFFFFFFFFFFFE.
  const Case cases[] = {
      {0x12345678, 0x12345678, 0x12345678u},
      {-2, -2, 0xFFFFFFFFFFFFFFFEu},
      {INT32_MIN, INT32_MIN, 0xFFFFFFFF80000000u},
      {0, 0, 0xFFFFFFFF80000000u},  // no stored id: answer 0, keep the last
  };
  for (const Case& c : cases) {
    Outcome outcome = Dispatch({FP_REQUEST_GET_AND_SET_AUTH_ID, c.sent});
    EXPECT_EQ(outcome.Word(0), c.answered) << c.sent;
    EXPECT_EQ(g_authId, c.stored) << c.sent;
    EXPECT_EQ(outcome.log, "vextalTA::VKP_NZ: FP_REQUEST_GET_AND_SET_AUTH_ID\n");
  }
}

TEST_F(DispatcherTest, SetAuthTokenCopies69BytesFromByte4) {
  std::vector<uint8_t> message = Encode({FP_REQUEST_SET_AUTH_TOKEN});
  // Sends more bytes than the token holds, counting from 1 so that no expected byte equals the
  // zeros set by the fixture.
  for (int i = 0; i < 80; ++i) message.push_back(static_cast<uint8_t>(i + 1));
  Outcome outcome = DispatchBytes(message);
  EXPECT_TRUE(outcome.BodyIsZero());
  const uint8_t* token = reinterpret_cast<const uint8_t*>(&authToken);
  for (int i = 0; i < FP_AUTH_TOKEN_BYTES; ++i) EXPECT_EQ(token[i], i + 1) << i;
  EXPECT_EQ(outcome.log, "vextalTA::VKP_NZ: FP_REQUEST_SET_AUTH_TOKEN\n");
}

TEST_F(DispatcherTest, ShortRequestsReadZerosBeyondTheirEnd) {
  // With a non-zero start value, a zero found later must have been written by the command and
  // cannot be left over.
  memset(&authToken, 0x5A, sizeof(authToken));
  // 10 bytes: the command word and 6 token bytes; the rest reads as 0.
  std::vector<uint8_t> message = Encode({FP_REQUEST_SET_AUTH_TOKEN});
  message.insert(message.end(), {1, 2, 3, 4, 5, 6});
  DispatchBytes(message);
  const uint8_t* token = reinterpret_cast<const uint8_t*>(&authToken);
  for (int i = 0; i < FP_AUTH_TOKEN_BYTES; ++i) EXPECT_EQ(token[i], i < 6 ? i + 1 : 0) << i;

  Dispatch({FP_REQUEST_SET_REGISTER_CNT});  // word 1 missing: 0, clamped to 5
  EXPECT_EQ(g_registerCnt, 5);
  g_authId = 77;
  // The missing argument reads as 0, which is the case that answers 0 and keeps the stored id,
  // here 77.
  EXPECT_EQ(Dispatch({FP_REQUEST_GET_AND_SET_AUTH_ID}).Word(0), 0);
  EXPECT_EQ(g_authId, 77u);
}

TEST_F(DispatcherTest, OverlongLengthReadsOnlyTheMessageBuffer) {
  std::vector<uint8_t> message = Encode({FP_REQUEST_SET_REGISTER_CNT, 12});
  // The buffer is grown to the full message size because the claimed length of 1 << 20 is far
  // beyond it; reads have to stop at FP_REQUEST_MAX_BYTES.
  message.resize(FP_REQUEST_MAX_BYTES);
  std::array<uint8_t, FP_RESPONSE_BYTES> body{};
  uint32_t size = FP_RESPONSE_BYTES;
  testing::internal::CaptureStderr();
  fp_request_dispatch(message.data(), 1 << 20, body.data(), &size);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_registerCnt, 12);
}

TEST_F(DispatcherTest, SetModeSetsTheLogFlagBeforeLogging) {
  // The third word is the new flag. It is already 0 when the command comes to log, so the command
  // silences its own lines.
  Outcome quiet = Dispatch({FP_REQUEST_SETMODE, 5, 0});
  EXPECT_EQ(g_logFlag, 0);
  EXPECT_EQ(quiet.log, "");
  EXPECT_TRUE(quiet.BodyIsZero());
  EXPECT_EQ(Dispatch({FP_REQUEST_GET_REGISTER_CNT}).log, "");  // flag lines of every command
  EXPECT_EQ(Dispatch({2}).log, "vextalTA::VKP_NZ: default[2]\n");  // always lines stay

  // The opposite case: the flag was 0 before this request, yet both of its lines appear.
  Outcome loud = Dispatch({FP_REQUEST_SETMODE, 5, 1});
  EXPECT_EQ(g_logFlag, 1);
  EXPECT_EQ(loud.log,
            "vextalTA::VKP_NZ: FP_REQUEST_SETMODE, ChipID = 0X88\n"
            "vextalTA::VKP_NZ: FP_REQUEST_SETMODE [5] ret[0]\n");
}

TEST_F(DispatcherTest, LogOnlyCommandsAnswerNothing) {
  struct Case {
    int32_t code;
    const char* log;
  };
  // Lines are compared whole, tag included; the one for FP_REQUEST_CHANGE_FP_NAME carries VKP_TZ
  // where the others have VKP_NZ.
  const Case cases[] = {
      {FP_REQUEST_GET_FP_NAME, "vextalTA::VKP_NZ: FP_REQUEST_GET_FP_NAME\n"},
      {FP_REQUEST_CHANGE_FP_NAME, "vextalTA::VKP_TZ: FP_REQUEST_CHANGE_FP_NAME\n"},
      {FP_REQUEST_SET_ENCAPSULATED_KEY, "vextalTA::VKP_NZ: FP_REQUEST_SET_ENCAPSULATED_KEY\n"},
  };
  for (const Case& c : cases) {
    Outcome outcome = Dispatch({c.code, 1, 2, 3});
    EXPECT_TRUE(outcome.BodyIsZero()) << c.code;
    EXPECT_EQ(outcome.log, c.log);
  }
}

}  // namespace
