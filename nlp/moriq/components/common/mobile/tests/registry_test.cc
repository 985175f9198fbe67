/*
 * Exercises a component registry through a Widget base with two implementations: creation by name,
 * an unknown name, and a name already taken. The registry outlives a single test, so the fixture
 * registers the widgets once per process and each test body then works on that shared state,
 * comparing the captured log entries exactly.
 */
#include "nlp/moriq/components/common/mobile/registry.h"

#include <android/log_capture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "base/tests/log_test_support.h"

namespace nlp_moriq {
namespace mobile {

class Widget : public RegisterableClass<Widget> {
 public:
  virtual int Id() const = 0;
};

}  // namespace mobile
}  // namespace nlp_moriq

// This string is what registry()->name() returns, and it also appears in the error text "Unknown
// widget component: green".
NLP_MORIQ_DEFINE_REGISTRY_NAME(nlp_moriq::mobile::Widget, "widget");

namespace nlp_moriq {
namespace mobile {
namespace {

using android_log::Entry;
using ::testing::ElementsAre;

class RedWidget : public Widget {
 public:
  int Id() const override { return 1; }
};

class BlueWidget : public Widget {
 public:
  int Id() const override { return 2; }
};

void RegisterWidgetsOnce() {
  // The static initialiser runs on the first call only; registering "red" again for the next test
  // would be refused as a duplicate.
  static const bool registered = RegisterComponent<Widget, RedWidget>("red", "widgets.h", 12) &&
                                 RegisterComponent<Widget, BlueWidget>("blue", "widgets.h", 13);
  ASSERT_TRUE(registered);
}

class RegistryTest : public base_logging::LogOutputTest {
 protected:
  void SetUp() override {
    RegisterWidgetsOnce();
    LogOutputTest::SetUp();
    StartStderrCapture();
  }
  void TearDown() override { StopStderrCapture(); }
};

TEST_F(RegistryTest, CreatesRegisteredComponentsByName) {
  EXPECT_STREQ(Widget::registry()->name(), "widget");
  const std::unique_ptr<Widget> red(Widget::Create("red"));
  const std::unique_ptr<Widget> blue(Widget::Create("blue"));
  ASSERT_NE(red, nullptr);
  ASSERT_NE(blue, nullptr);
  EXPECT_EQ(red->Id(), 1);
  EXPECT_EQ(blue->Id(), 2);
  EXPECT_TRUE(android_log::Captured().empty());
}

TEST_F(RegistryTest, UnknownNameLogsTwoErrorsAndGivesNull) {
  EXPECT_EQ(Widget::Create("green"), nullptr);
  // Priority 6 is Android's error level. ElementsAre also fixes the order and the number of
  // entries, and the source positions are part of the compared text.
  EXPECT_THAT(android_log::Captured(),
              ElementsAre(Entry{6, "native", "registry.h:160 Unknown widget component: green\n"},
                          Entry{6, "native", "registry.h:237 Unknown RegisterableClass green\n"}));
}

TEST_F(RegistryTest, DuplicateRegistrationIsRefusedAndLogged) {
  // The file and line passed here come back as the "widgets.h:12" prefix of the second entry.
  EXPECT_FALSE((RegisterComponent<Widget, BlueWidget>("red", "widgets.h", 12)));
  EXPECT_THAT(android_log::Captured(),
              ElementsAre(Entry{6, "native", "registry.h:147 Duplicate component: red\n"},
                          Entry{6, "native", "widgets.h:12 Problem registering red\n"}));
  // The first registration stays in force: Id() is 1 from RedWidget, not 2 from the refused
  // BlueWidget.
  const std::unique_ptr<Widget> red(Widget::Create("red"));
  EXPECT_EQ(red->Id(), 1);
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_moriq
