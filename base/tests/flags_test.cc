// The flags layer and the initializer registry.
#include <android/log_capture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "absl/flags/flag.h"
#include "base/commandlineflags.h"
#include "base/norvaneinit.h"
#include "base/tests/log_test_support.h"

// Defined outside the namespaces, so that FLAGS_flags_test_flag is a global name. A validator
// registered for it stays for the rest of the process, so another test that needs an unvalidated
// flag should define its own.
ABSL_FLAG(std::string, flags_test_flag, "", "a flag of this test");

namespace base {
namespace {

using base_logging::LogOutputTest;

// The cases fix two rules: everything up to the last norvane3 directory is dropped, so the first
// path keeps only c/x.cc, and without such a directory only leading slashes go, so /a/b.cc becomes
// a/b.cc.
TEST(NormalizeUsageFilenameTest, Table) {
  // One entry has to spell out std::pair, because the purely braced entries give the compiler no
  // element type to deduce.
  for (const auto& [name, expected] : {std::pair{"a/norvane3/b/norvane3/c/x.cc", "c/x.cc"},
                                       {"///x", "x"},
                                       {"/norvane3/", ""},
                                       {"x.cc", "x.cc"},
                                       {"", ""},
                                       {"/a/b.cc", "a/b.cc"}}) {
    EXPECT_EQ(NormalizeUsageFilename(name), expected) << name;
  }
}

// The tests care about which of these two functions is registered, not about what they return.
bool AcceptAll(const char*, const std::string&) { return true; }
bool RejectAll(const char*, const std::string&) { return false; }

class RegisterValidateFunctionTest : public LogOutputTest {};

TEST_F(RegisterValidateFunctionTest, APlainValueIsNoFlag) {
  static std::string plain;
  EXPECT_FALSE(RegisterValidateFunction(&plain, AcceptAll));
  ASSERT_EQ(android_log::Captured().size(), 1u);
  // 5 is Android's warning priority.
  EXPECT_EQ(android_log::Captured()[0].priority, 5);
  // The address changes from run to run, so the text is matched by a pattern instead of compared
  // whole.
  EXPECT_THAT(android_log::Captured()[0].text,
              ::testing::MatchesRegex("commandlineflags\\.cc:943 Ignoring "
                                      "RegisterValidateFunction\\(\\) for flag pointer "
                                      "0x[0-9a-f]+: no flag found at that address\n"));
}

TEST_F(RegisterValidateFunctionTest, OneValidatorPerFlag) {
  const void* flag = &FLAGS_flags_test_flag;
  EXPECT_TRUE(RegisterValidateFunction(flag, AcceptAll));
  EXPECT_TRUE(RegisterValidateFunction(flag, AcceptAll));  // the same again
  EXPECT_TRUE(android_log::Captured().empty());
  // A different function is refused and the first one stays in place, unlike the repeat above,
  // which succeeds without a log line.
  EXPECT_FALSE(RegisterValidateFunction(flag, RejectAll));
  EXPECT_EQ(ValidateFunctionOf(flag), AcceptAll);
  const std::vector<android_log::Entry> expected = {
      {5, "native",
       "commandlineflags.cc:951 Ignoring RegisterValidateFunction() for flag "
       "'flags_test_flag': validate-fn already registered\n"}};
  // Comparing the whole list also proves that the refusal logged exactly one line.
  EXPECT_EQ(android_log::Captured(), expected);
}

// Serves only as a pointer to store; no test here calls it.
void Body() {}

// GoogleTest runs suites whose names end in DeathTest before the others, so the suffix matters for
// tests that start child processes.
class NorvaneInitializerDeathTest : public LogOutputTest {};

TEST_F(NorvaneInitializerDeathTest, RegistersByTypeAndName) {
  // Static, because the registry keeps the pointer after the test returns and offers no way to
  // remove it. For the same reason each test needs a name of its own within the type.
  static NorvaneInitializer first("module", "first", Body);
  EXPECT_EQ(FindInitializer("module", "first"), &first);
  // The two misses cover a known type with an unknown name and an unknown type with a known name.
  EXPECT_EQ(FindInitializer("module", "second"), nullptr);
  EXPECT_EQ(FindInitializer("other", "first"), nullptr);
}

TEST_F(NorvaneInitializerDeathTest, ASecondInitializerWithTheSameNameEndsTheProcess) {
  static NorvaneInitializer logging("module", "logging", Body);
  // The temporary has another address than the static object, so the pointer comparison in
  // RegisterInitializer fails. It runs in the child process, so the registry of the test process
  // is unchanged.
  EXPECT_DEATH(NorvaneInitializer("module", "logging", Body),
               ::testing::ContainsRegex("native : norvaneinit\\.cc:186 Check failed: "
                                        "idata->initializer_obj == init \\(0x[0-9a-f]+ vs\\. "
                                        "0x[0-9a-f]+\\) There is more than one initializer "
                                        "with name 'logging'\n"));
}

TEST_F(NorvaneInitializerDeathTest, TheSameObjectConstructedTwiceEndsTheProcess) {
  // Both objects are built at the same address, so the pointer comparison passes and only the
  // constructed flag can stop the second one. Two separate objects would fail earlier, at the
  // place 186.
  EXPECT_DEATH(
      {
        alignas(NorvaneInitializer) static unsigned char storage[sizeof(NorvaneInitializer)];
        new (storage) NorvaneInitializer("module", "twice", Body);
        new (storage) NorvaneInitializer("module", "twice", Body);
      },
      ::testing::HasSubstr("native : norvaneinit.cc:317 Check failed: "
                           "!idata->initializer_obj_constructed : Multiple occurrences of "
                           "initializer 'twice'\n"));
}

TEST_F(NorvaneInitializerDeathTest, RegisteringAfterTheTypeRanIsAnError) {
  static NorvaneInitializer object("module", "object", Body);
  // A table of its own lets the test set has_run without marking the shared module type as run,
  // and needs no mutex.
  InitializerTypeData table;
  table.has_run = true;
  // The late registration is still carried out: the returned entry holds the object, and the error
  // is only logged.
  EXPECT_EQ(RegisterInitializer(&table, "late_type", "late", &object)->initializer_obj, &object);
  // 6 is Android's error priority.
  const std::vector<android_log::Entry> expected = {
      {6, "native",
       "norvaneinit.cc:178 Registering initializer 'late' too late: some initializers of type "
       "'late_type' have executed\n"}};
  EXPECT_EQ(android_log::Captured(), expected);
}

}  // namespace
}  // namespace base
