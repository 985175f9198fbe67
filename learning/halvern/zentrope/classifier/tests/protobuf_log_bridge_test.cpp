// A message of the protobuf library itself reaches the runtime's log.
#include <android/log_capture.h>
#include <gmock/gmock.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "learning/halvern/zentrope/classifier/message_classifier.pb.h"

namespace halvern::zentrope::classifier {
namespace {

// Parsing an unknown field makes protobuf log an error by itself. The name has 13 characters, so
// the parser reports the colon at column 14.
TEST(ProtobufLogBridgeTest, TextFormatErrorIsLoggedWithProtobufsPlace) {
  // Drops entries captured earlier, so that the count of one below covers this parse alone.
  android_log::Clear();
  ClassifierProto proto;
  EXPECT_FALSE(google::protobuf::TextFormat::ParseFromString("no_such_field: 1", &proto));
  const std::vector<android_log::Entry> captured = android_log::Captured();
  ASSERT_EQ(captured.size(), 1u);
  // Priority 6 is Android's ERROR level, reached from protobuf's own ERROR.
  EXPECT_EQ(captured[0].priority, 6);
  EXPECT_EQ(captured[0].tag, "native");
  EXPECT_THAT(captured[0].text,
              ::testing::MatchesRegex("text_format\\.cc:[0-9]+ Error parsing text-format "
                                      "halvern\\.zentrope\\.classifier\\.ClassifierProto: 1:14: "
                                      "Message type .* has no field named \"no_such_field\"\\.\n"));
}

}  // namespace
}  // namespace halvern::zentrope::classifier
