/*
 * Checks how a specification string becomes a working feature extractor, from parsing to extracted
 * items. Tests of a working extractor call Build, then read its types and functions or feed it a
 * small input. The death tests push bad specifications through the same Build and match the text
 * logged before the abort. Two tests without the fixture cover the text of numeric values and the
 * packing of an id and a weight into 64 bits.
 */
#include "nlp/moriq/components/common/mobile/feature-extractor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "base/tests/log_test_support.h"
#include "nlp/moriq/components/common/mobile/tests/test_features.h"

namespace nlp_moriq {
namespace mobile {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::KilledBySignal;

class FeatureExtractorTest : public base_logging::LogOutputTest {
 protected:
  // Registration has to precede any Build, because specifications refer to functions by registered
  // name and an unknown name aborts.
  void SetUp() override {
    LogOutputTest::SetUp();
    RegisterTestFeatures();
  }

  // Parses, sets up and initialises an extractor for spec.
  static std::unique_ptr<TestFeatureExtractor> Build(const std::string& spec) {
    auto extractor = std::make_unique<TestFeatureExtractor>();
    extractor->Parse(spec);
    ParameterContext context;
    extractor->Setup(context);
    extractor->Init(context);
    return extractor;
  }
};

TEST_F(FeatureExtractorTest, TypesAreNamedByTheSpecificationAndNumbered) {
  const auto extractor = Build("count-values count-values(domain=3,flag=true) count-values:custom");
  const auto& types = extractor->feature_types();
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0]->name(), "count-values");
  // Without an explicit name, a type is named by the function's canonical text, in which parameter
  // values gain quotes; a name after the colon replaces that text, as custom does below.
  EXPECT_EQ(types[1]->name(), "count-values(domain=\"3\",flag=\"true\")");
  EXPECT_EQ(types[2]->name(), "custom");
  for (size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(types[i]->base(), static_cast<int64_t>(i));
    EXPECT_FALSE(types[i]->is_continuous());
  }
  EXPECT_EQ(types[0]->DomainSizeOf(), 10);
  EXPECT_EQ(types[1]->DomainSizeOf(), 3);

  const auto& functions = extractor->functions();
  // The cast is unchecked, so it holds only while the specification lists nothing but
  // count-values.
  EXPECT_FALSE(static_cast<const CountValues&>(*functions[0]).flag());
  EXPECT_TRUE(static_cast<const CountValues&>(*functions[1]).flag());
  EXPECT_EQ(functions[0]->SingleFeatureType(), types[0]);
  EXPECT_STREQ(functions[0]->RegistryName(), "test input feature function");
  EXPECT_EQ(functions[0]->extractor(), extractor.get());
}

TEST_F(FeatureExtractorTest, ExplicitNameDecidesContinuity) {
  const auto extractor = Build("count-values:my-continuous-weights count-values:plain");
  EXPECT_TRUE(extractor->feature_types()[0]->is_continuous());
  EXPECT_FALSE(extractor->feature_types()[1]->is_continuous());
}

TEST_F(FeatureExtractorTest, ParameterValueTakesTheFirstOccurrence) {
  const auto extractor = Build("count-values(domain=4,domain=5,other=x)");
  const auto& function = *extractor->functions()[0];
  // Both domain entries are accepted, but lookup stops at the first, so the domain size below is 4
  // and not 5.
  EXPECT_EQ(function.ParameterValue("domain"), "4");
  EXPECT_EQ(function.ParameterValue("other"), "x");
  EXPECT_EQ(function.ParameterValue("missing"), "");
  EXPECT_EQ(function.IntParameter("missing", 9), 9);
  EXPECT_TRUE(function.BoolParameter("missing", true));
  EXPECT_EQ(extractor->feature_types()[0]->DomainSizeOf(), 4);
}

TEST_F(FeatureExtractorTest, ExtractsOneItemPerFunctionUnlessNoValue) {
  const auto extractor = Build("count-values count-values:second");
  FeatureItems items;
  extractor->ExtractFeatures(TestInput{{5, 6, 7}}, &items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].type, extractor->feature_types()[0]);
  EXPECT_EQ(items[0].value, 3);
  EXPECT_EQ(items[1].type, extractor->feature_types()[1]);
  EXPECT_EQ(items[1].value, 3);

  // An empty input adds no items at all, rather than items with value 0.
  FeatureItems none;
  extractor->ExtractFeatures(TestInput{}, &none);
  EXPECT_EQ(none.size(), 0u);
}

TEST(FeatureTypesTest, NumericValueText) {
  const NumericFeatureType type("t", 5);
  EXPECT_EQ(type.ValueText(3), "3");
  EXPECT_EQ(type.ValueText(-1), "");
}

TEST(ContinuousFeatureValueTest, PacksIdLowAndWeightBitsHigh) {
  const int64_t value = ContinuousFeatureValue(653, 0.25f);
  // The id 653 is 0x28D and sits in the low 32 bits; 0.25f has the bit pattern 0x3E800000, which
  // fills the high 32.
  EXPECT_EQ(static_cast<uint64_t>(value), 0x3E8000000000028Dull);
  EXPECT_EQ(ContinuousFeatureId(value), 653u);
  EXPECT_EQ(ContinuousFeatureWeight(value), 0.25f);
}

using FeatureExtractorDeathTest = FeatureExtractorTest;

TEST_F(FeatureExtractorDeathTest, BadParameterValuesAreFatal) {
  // Build runs in a child process, so its abort does not end the test run. The expected text
  // includes the source position of the check, so moving that check means updating the text.
  EXPECT_EXIT(Build("count-values(domain=ten)"), KilledBySignal(SIGABRT),
              HasSubstr("native : feature-extractor.cc:89 Check failed: "
                        "LiteAtoi(value_str, &value) \n"));
  EXPECT_EXIT(Build("count-values(flag=yes)"), KilledBySignal(SIGABRT),
              HasSubstr("native : feature-extractor.cc:101 Illegal value 'yes' for bool "
                        "parameter 'flag'\n"));
}

TEST_F(FeatureExtractorDeathTest, NegativeDomainSizeIsFatal) {
  // The text -5 is a valid integer, so it passes parsing and is stopped only by the later range
  // check.
  EXPECT_EXIT(Build("count-values(domain=-5)"), KilledBySignal(SIGABRT),
              HasSubstr("native : feature-extractor.cc:35 Check failed: domain_size >= 0 "
                        "(-5 vs. 0) Illegal domain size for feature "
                        "count-values(domain=\"-5\"): -5\n"));
}

TEST_F(FeatureExtractorDeathTest, SettingTheFeatureTypeTwiceIsFatal) {
  // The message prints a pointer whose value can differ between runs, so this needs a regular
  // expression, with literal dots and parentheses escaped.
  EXPECT_EXIT(Build("set-type-twice"), KilledBySignal(SIGABRT),
              ContainsRegex("native : feature-extractor\\.h:259 Check failed: "
                            "feature_type_ == nullptr \\(0x[0-9a-f]+ vs\\. nullptr\\) \n"));
}

TEST_F(FeatureExtractorDeathTest, UnregisteredFunctionIsFatal) {
  // The valid first function does not rescue the specification, and all three messages must
  // appear.
  EXPECT_EXIT(Build("count-values nope(x=1)"), KilledBySignal(SIGABRT),
              ::testing::AllOf(
                  HasSubstr("registry.h:160 Unknown test input feature function component: nope\n"),
                  HasSubstr("registry.h:237 Unknown RegisterableClass nope\n"),
                  HasSubstr("Feature function 'nope' is not registered\n")));
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_moriq
