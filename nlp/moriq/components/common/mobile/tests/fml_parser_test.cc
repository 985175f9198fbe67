/*
 * Checks the feature model parser from both sides: what it builds from valid text and what it
 * reports for invalid text. Valid sources go through ParseAll, and CanonicalForms turns the
 * resulting descriptors back into text, so one table can cover many spellings. A separate test
 * reads descriptor fields directly, because the canonical text leaves out explicit names. Invalid
 * sources abort the process, so they run as death tests that compare the logged position and the
 * echoed source.
 */
#include "nlp/moriq/components/common/mobile/fml-parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "base/tests/log_test_support.h"

namespace nlp_moriq {
namespace mobile {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

FeatureFunctionSpecs ParseAll(const std::string& source) {
  FeatureFunctionSpecs specs;
  FmlParser().Parse(source, &specs);
  return specs;
}

std::vector<std::string> CanonicalForms(const std::string& source) {
  std::vector<std::string> forms;
  // The temporary returned by ParseAll is bound by the range-based loop and stays alive until the
  // loop ends.
  for (const auto& spec : ParseAll(source)) forms.push_back(ToFml(*spec));
  return forms;
}

TEST(FmlParserTest, FormsAndTheirCanonicalText) {
  struct Case {
    const char* source;
    std::vector<std::string> forms;
  };
  // Canonical text quotes parameter values and drops comments, explicit names and a zero argument,
  // so f(0) becomes f while f(-2) keeps its argument. A single child is written with a dot, so "a
  // { b }" becomes a.b; several children keep the braces, followed by a trailing space that the
  // expected strings must include.
  const Case cases[] = {
      {"continuous-bag-of-ngrams(include_terminators=true,include_spaces=false,"
       "use_equal_weight=false,id_dim=2300,size=2)",
       {"continuous-bag-of-ngrams(include_terminators=\"true\",include_spaces=\"false\","
        "use_equal_weight=\"false\",id_dim=\"2300\",size=\"2\")"}},
      {"continuous-bag-of-relevant-scripts(script_detector_name=approx-unicode-script-detector)",
       {"continuous-bag-of-relevant-scripts(script_detector_name=\"approx-unicode-script-"
        "detector\")"}},
      {"f", {"f"}},
      {"f g", {"f", "g"}},
      {"a.b", {"a.b"}},
      {"a.b.c", {"a.b.c"}},
      {"a { b c }", {"a { b c } "}},
      {"a{b.c d(x=1)}", {"a { b.c d(x=\"1\") } "}},
      {"a { b }", {"a.b"}},
      {"a { }", {"a"}},
      {"f(3,x=1):name", {"f(3,x=\"1\")"}},
      {"f(0)", {"f"}},
      {"f(-2)", {"f(-2)"}},
      {"f(x=\"a, b\")", {"f(x=\"a, b\")"}},
      {"f(x=-1.5)", {"f(x=\"-1.5\")"}},
      {"f(x=y/z_1)", {"f(x=\"y/z_1\")"}},
      {"f(size=2) # note", {"f(size=\"2\")"}},
      {"# only a comment\n  f ( x = 1 , y = 2 )\n", {"f(x=\"1\",y=\"2\")"}},
      {"/path/to-x_1", {"/path/to-x_1"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CanonicalForms(c.source), c.forms) << c.source;
  }
}

TEST(FmlParserTest, BuildsDescriptorFields) {
  const FeatureFunctionSpecs specs = ParseAll("f(3,x=1,x=\"a, b\"):name g:\"two words\"");
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[0]->type, "f");
  EXPECT_EQ(specs[0]->argument, 3);
  EXPECT_EQ(specs[0]->name, "name");
  // Repeated parameters are both kept, in source order, so a lookup by name has to choose between
  // them.
  EXPECT_THAT(specs[0]->parameters, ElementsAre(Pair("x", "1"), Pair("x", "a, b")));
  EXPECT_EQ(specs[1]->type, "g");
  EXPECT_EQ(specs[1]->name, "two words");

  const FeatureFunctionSpecs nested = ParseAll("a { b(1) c:n }");
  ASSERT_EQ(nested.size(), 1u);
  ASSERT_EQ(nested[0]->children.size(), 2u);
  EXPECT_EQ(nested[0]->children[0]->type, "b");
  EXPECT_EQ(nested[0]->children[0]->argument, 1);
  EXPECT_EQ(nested[0]->children[1]->name, "n");
}

using FmlParserDeathTest = base_logging::LogOutputTest;

TEST_F(FmlParserDeathTest, SyntaxErrorsReportLinePositionAndText) {
  struct Case {
    const char* source;
    const char* report;  // message, then the line up to the read position
  };
  // The position is where the last token read begins, counted from 1, while the echoed line runs
  // to that token's end. In f(x=1.5e3) the number ends at 1.5 and the next token, e3, starts at
  // position 8, yet the echo includes all of e3. When the text runs out, as in "a.", the position
  // is one past the last character. The echo holds only the current line, with its own indentation
  // kept after the four added spaces.
  const Case cases[] = {
      {"f(=1)", "line 1, position 3: Syntax error in parameter list\n    f(= <--HERE"},
      {"f()", "line 1, position 3: Syntax error in parameter list\n    f() <--HERE"},
      {"f(x=1.5e3)", "line 1, position 8: ) expected\n    f(x=1.5e3 <--HERE"},
      {"f(x=1;", "line 1, position 6: ) expected\n    f(x=1; <--HERE"},
      {"f(x 1)", "line 1, position 5: = expected\n    f(x 1 <--HERE"},
      {"f(x=)", "line 1, position 5: Parameter value expected\n    f(x=) <--HERE"},
      {"f(99999999999)",
       "line 1, position 3: Unable to parse default argument\n    f(99999999999 <--HERE"},
      {"f=1", "line 1, position 2: Invalid syntax: feature expected\n    f= <--HERE"},
      {"=f", "line 1, position 1: Feature type name expected\n    = <--HERE"},
      {"f:(", "line 1, position 3: Feature name expected\n    f:( <--HERE"},
      {"a { b ; }", "line 1, position 7: Feature type name expected\n    a { b ; <--HERE"},
      {"a.", "line 1, position 3: Feature type name expected\n    a. <--HERE"},
      {"a.(", "line 1, position 3: Feature type name expected\n    a.( <--HERE"},
      {"f(x=\"abc", "line 1, position 5: Unterminated string\n    f(x=\"abc <--HERE"},
      {"f(x=1)\ng(=2)", "line 2, position 3: Syntax error in parameter list\n    g(= <--HERE"},
      {"f # note\n  , g", "line 2, position 3: Feature type name expected\n      , <--HERE"},
  };
  for (const Case& c : cases) {
    // Each source needs its own child process because the first error aborts. The closing newline
    // in the expected text proves that nothing follows the HERE marker.
    EXPECT_EXIT(ParseAll(c.source), ::testing::KilledBySignal(SIGABRT),
                HasSubstr(std::string("native : fml-parser.cc:48 Error in feature model, ") +
                          c.report + "\n"))
        << c.source;
  }
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_moriq
