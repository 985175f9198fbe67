#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "base/init_norvane.h"
#include "base/logging.h"
#include "base/tests/log_test_support.h"

namespace base_logging {
// A named namespace: for classes of an anonymous one the compiler knows every
// subclass and resolves the call statically.
namespace pure_virtual_test {

class Shape {
 public:
  Shape() { Describe(); }
  virtual ~Shape() = default;
  virtual int Sides() const = 0;

  // Not inlined, so the call goes through the vtable of the object as it is
  // during construction.
  [[gnu::noinline]] int Describe() const { return Sides(); }
};

class Square : public Shape {
 public:
  int Sides() const override { return 4; }
};

}  // namespace pure_virtual_test

namespace {

using ::testing::ContainsRegex;
using ::testing::KilledBySignal;

using PureVirtualDeathTest = LogOutputTest;

TEST_F(PureVirtualDeathTest, CallDuringConstructionNamesTheClass) {
  EXPECT_EXIT(pure_virtual_test::Square square, KilledBySignal(SIGABRT),
              ContainsRegex("native : init_norvane.cc:1424 C\\+\\+ pure virtual method on class "
                            "base_logging::pure_virtual_test::Shape invoked in "
                            "constructor/destructor; see "));
}

TEST_F(PureVirtualDeathTest, WithoutAnObjectTheClassIsUnnamed) {
  EXPECT_EXIT(PureVirtualCalled(nullptr), KilledBySignal(SIGABRT),
              ContainsRegex("native : init_norvane.cc:1428 C\\+\\+ pure virtual method invoked in "
                            "constructor/destructor; see "));
}

}  // namespace
}  // namespace base_logging
