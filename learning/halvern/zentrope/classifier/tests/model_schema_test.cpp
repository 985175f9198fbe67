/*
 * Pins the schema that model files depend on: registered names, declaration order, wire tags,
 * defaults and the handling of unknown values. The tests compare generated descriptors and raw
 * bytes with literals, so a renumbered or retyped field fails here instead of making existing
 * model files read differently.
 */
#include <gtest/gtest.h>

#include <string>

#include "google/protobuf/descriptor.h"
#include "learning/halvern/zentrope/classifier/message_classifier.pb.h"

namespace halvern::zentrope::classifier {
namespace {

TEST(ModelSchemaTest, RegistersUnderItsPathAndNames) {
  const google::protobuf::FileDescriptor* file =
      google::protobuf::DescriptorPool::generated_pool()->FindFileByName(
          "learning/halvern/zentrope/classifier/message_classifier.proto");
  // Stops the test on a failed lookup, since the next lines dereference file.
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->package(), "halvern.zentrope.classifier");
  EXPECT_EQ(ClassifierProto::descriptor()->full_name(), "halvern.zentrope.classifier.ClassifierProto");
  EXPECT_EQ(Classifier::descriptor()->full_name(), "halvern.zentrope.classifier.Classifier");
  EXPECT_EQ(Classifier_FeatureWeight::descriptor()->full_name(),
            "halvern.zentrope.classifier.Classifier.FeatureWeight");
  ASSERT_EQ(file->message_type_count(), 2);
  EXPECT_EQ(file->message_type(0)->name(), "Classifier");
  EXPECT_EQ(file->message_type(1)->name(), "ClassifierProto");
  // SEND_IMAGE (6) is declared last.
  const google::protobuf::EnumDescriptor* category = Category_descriptor();
  // value() takes the declaration index, not the enum number, so nine values mean indexes 0 to 8,
  // and index 8 can carry number 6.
  ASSERT_EQ(category->value_count(), 9);
  EXPECT_EQ(category->value(8)->name(), "SEND_IMAGE");
  EXPECT_EQ(category->value(8)->number(), 6);
  EXPECT_EQ(category->value(7)->name(), "WHERE_AM_I");
}

TEST(ModelSchemaTest, WireTags) {
  struct Case {
    std::string bytes;
    char tag;
  };
  // Each message gets exactly one field, so its first serialised byte is that field's tag.
  Classifier id, label, threshold, weights;
  id.set_class_id(SENSITIVE);
  label.set_class_label("x");
  threshold.set_classifier_threshold(0.5);
  weights.add_feature_weight();
  Classifier_FeatureWeight name, weight;
  name.set_name("n");
  weight.set_weight(1.0);
  ClassifierProto model;
  model.add_classifier_model();
  // A tag is the field number times 8 plus the wire type: 0x19 is field 3 with type 1 (64-bit),
  // 0x22 is field 4 with type 2 (length-delimited).
  const Case cases[] = {
      {id.SerializeAsString(), 0x08},     {label.SerializeAsString(), 0x12},
      {threshold.SerializeAsString(), 0x19}, {weights.SerializeAsString(), 0x22},
      {name.SerializeAsString(), 0x0a},   {weight.SerializeAsString(), 0x11},
      {model.SerializeAsString(), 0x0a},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.bytes.empty());
    EXPECT_EQ(c.bytes[0], c.tag);
  }
  // Doubles are 64-bit little-endian IEEE 754.
  EXPECT_EQ(threshold.SerializeAsString(), std::string("\x19\0\0\0\0\0\0\xe0\x3f", 9));
}

TEST(ModelSchemaTest, ReadsCategoriesAndKeepsUnknownOnes) {
  Classifier send_image;
  ASSERT_TRUE(send_image.ParseFromString(std::string("\x08\x06", 2)));
  EXPECT_EQ(send_image.class_id(), SEND_IMAGE);

  // The number 9 is not in the enum, so the parser stores it as an unknown field. The parse
  // succeeds, class_id reads as its default NONE, and serialising writes the same two bytes back.
  Classifier unknown;
  ASSERT_TRUE(unknown.ParseFromString(std::string("\x08\x09", 2)));
  EXPECT_FALSE(unknown.has_class_id());
  EXPECT_EQ(unknown.class_id(), NONE);
  EXPECT_EQ(unknown.GetReflection()->GetUnknownFields(unknown).field_count(), 1);
  EXPECT_EQ(unknown.SerializeAsString(), std::string("\x08\x09", 2));
}

TEST(ModelSchemaTest, AbsentFieldsReadAsDefaults) {
  ClassifierProto empty;
  ASSERT_TRUE(empty.ParseFromString(""));
  EXPECT_EQ(empty.classifier_model_size(), 0);

  // One classifier with one empty feature weight.
  ClassifierProto model;
  // 0x0a 0x02 opens a classifier of two bytes; inside it 0x22 0x00 is a feature weight of length
  // zero.
  ASSERT_TRUE(model.ParseFromString(std::string("\x0a\x02\x22\x00", 4)));
  ASSERT_EQ(model.classifier_model_size(), 1);
  const Classifier& classifier = model.classifier_model(0);
  EXPECT_EQ(classifier.classifier_threshold(), 0.0);
  ASSERT_EQ(classifier.feature_weight_size(), 1);
  EXPECT_EQ(classifier.feature_weight(0).name(), "");
  EXPECT_EQ(classifier.feature_weight(0).weight(), 0.0);
}

// The bytes 0xff 0xfe can never occur in valid UTF-8, so a field type that checks its encoding
// could reject this name.
TEST(ModelSchemaTest, NamesAreBytesWithoutUtf8Check) {
  Classifier_FeatureWeight weight;
  ASSERT_TRUE(weight.ParseFromString(std::string("\x0a\x02\xff\xfe", 4)));
  EXPECT_EQ(weight.name(), "\xff\xfe");
}

}  // namespace
}  // namespace halvern::zentrope::classifier
