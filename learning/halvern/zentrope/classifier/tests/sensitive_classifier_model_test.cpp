/*
 * Checks loading against real files in the test's temporary directory, and the decision against
 * models built in memory. The fixture writes the bytes and builds a serialised classifier; the
 * tests then compare the loaded fields or the exact error text. Malformed inputs are kept apart
 * from well-formed files with the wrong number of classifiers, because the two give different
 * messages.
 */
#include "learning/halvern/zentrope/classifier/sensitive_classifier_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "learning/halvern/zentrope/classifier/message_classifier.pb.h"

namespace halvern::zentrope::classifier {
namespace {

class LoadModelTest : public testing::Test {
 protected:
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = testing::TempDir() + "classifier_model_test_" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test loads it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  static std::string OneClassifier(double threshold) {
    ClassifierProto proto;
    Classifier* classifier = proto.add_classifier_model();
    classifier->set_classifier_threshold(threshold);
    // "a" appears twice with different weights, so a loader that let the last one win would yield
    // 0.2 instead of 0.9.
    for (const auto& [name, weight] : {std::pair{"a", 0.9}, {"b", 0.1}, {"a", 0.2}}) {
      Classifier::FeatureWeight* feature = classifier->add_feature_weight();
      feature->set_name(name);
      feature->set_weight(weight);
    }
    return proto.SerializeAsString();
  }
};

TEST_F(LoadModelTest, ReadsWeightsAndThresholdFirstDuplicateWins) {
  std::string error;
  const auto model = LoadSensitiveClassifierModel(WriteFile("good", OneClassifier(0.7)), &error);
  ASSERT_NE(model, nullptr) << error;
  EXPECT_EQ(model->threshold, 0.7);
  EXPECT_EQ(model->weights, (FeatureWeights{{"a", 0.9}, {"b", 0.1}}));
}

TEST_F(LoadModelTest, ClassifierWithoutFieldsIsValid) {
  std::string error;
  // 0x0a 0x00 is one classifier of length zero: the count check passes and the fields read as
  // defaults.
  const auto model = LoadSensitiveClassifierModel(WriteFile("bare", std::string("\x0a\x00", 2)), &error);
  ASSERT_NE(model, nullptr) << error;
  EXPECT_EQ(model->threshold, 0.0);
  EXPECT_TRUE(model->weights.empty());
}

TEST_F(LoadModelTest, Failures) {
  // Joined protobuf messages parse as one merged message, and repeated fields append, so this
  // holds two classifiers.
  const std::string two = OneClassifier(0.5) + OneClassifier(0.6);  // concatenation appends
  const std::string good = OneClassifier(0.5);
  const std::string dir = testing::TempDir() + "classifier_model_test_dir";
  mkdir(dir.c_str(), 0755);
  const std::string missing = testing::TempDir() + "classifier_model_test_missing";
  struct Case {
    std::string path;
    std::string error;
  };
  // A directory can be opened read-only but not read, so it fails at the parse step, not at
  // opening. An empty file is a valid message with no classifier, so it gets as far as the count
  // check.
  const Case cases[] = {
      {missing, "Can't read file from '" + missing + "'."},
      {"", "Can't read file from ''."},
      {dir, "Can't parse file '" + dir + "'."},
      {WriteFile("empty", ""), "Wrong number of sensitive topics classifiers."},
      {WriteFile("two", two), "Wrong number of sensitive topics classifiers."},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(LoadSensitiveClassifierModel(c.path, &error), nullptr) << c.path;
    EXPECT_EQ(error, c.error);
  }

  const std::string malformed[] = {
      good.substr(0, good.size() - 1),     // truncated inside a double
      std::string("\x0a\x05\x19", 3),      // length beyond the end
      std::string("\x0a", 1),              // missing length
      std::string("\x0f\x00", 2),          // wire type 7 does not exist
      std::string("\x0a\x02\x22\x80", 4),  // truncated varint length
  };
  for (size_t i = 0; i < std::size(malformed); ++i) {
    // The index gives each case a file of its own, and the expected error contains that path.
    const std::string path = WriteFile("malformed" + std::to_string(i), malformed[i]);
    std::string error;
    EXPECT_EQ(LoadSensitiveClassifierModel(path, &error), nullptr) << i;
    EXPECT_EQ(error, "Can't parse file '" + path + "'.") << i;
  }
}

// With threshold 0.6, "boring" scores 0.0 and the unknown "hello" 0.5, so neither reaches it.
// "Secret!" normalises to "secret" and scores 1.0, which decides the list although the message
// before it did not.
TEST(IsAnySensitiveTest, FirstMessageReachingTheThresholdDecides) {
  const SensitiveClassifierModel model{{{"secret", 1.0}, {"boring", 0.0}}, 0.6};
  EXPECT_FALSE(IsAnySensitive(model, {}));
  EXPECT_FALSE(IsAnySensitive(model, {"boring", "hello"}));
  EXPECT_TRUE(IsAnySensitive(model, {"boring", "Secret!"}));
  // Unknown features give 0.5, which reaches a threshold of 0.5.
  EXPECT_TRUE(IsAnySensitive({{}, 0.5}, {"anything"}));
}

}  // namespace
}  // namespace halvern::zentrope::classifier
