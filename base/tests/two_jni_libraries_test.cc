// Loads two shared libraries that both carry base into one process, in both
// orders, as the messaging application loads its two JNI libraries. Each
// scenario runs in a child process of its own, so that each starts with no
// library loaded.
#include <android/log_capture.h>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "absl/base/internal/raw_logging.h"

namespace {

struct Probe {
  const char* name;
  const char* path;
};

constexpr Probe kProbeA = {"a", JNI_PROBE_A_PATH};
constexpr Probe kProbeB = {"b", JNI_PROBE_B_PATH};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "FAILED: %s\n", why.c_str());
  std::exit(1);
}

template <typename Fn>
Fn Lookup(void* handle, const Probe& probe, const char* suffix) {
  const std::string symbol = std::string("Java_base_JniProbe_") + probe.name + suffix;
  void* address = dlsym(handle, symbol.c_str());
  if (address == nullptr) Fail("no symbol " + symbol);
  return reinterpret_cast<Fn>(address);
}

void* Load(const Probe& probe, int mode) {
  void* handle = dlopen(probe.path, mode);
  if (handle == nullptr) Fail(std::string("dlopen: ") + dlerror());
  return handle;
}

std::string LoadedLine(const Probe& probe) {
  return std::string("jni_probe.cc:") + "19 probe " + probe.name + " loaded\n";
}

// Loads first, then second, and exits 0 when each library ran its own load
// registrations exactly once, logs through the one shared Android log, keeps
// its own private copy of base, and neither touched Abseil's hooks.
[[noreturn]] void LoadBothAndExit(const Probe& first, const Probe& second, int mode) {
  android_log::Clear();
  const auto abseil_log_function = absl::raw_logging_internal::internal_log_function.Load();
  void* first_handle = Load(first, mode);
  void* second_handle = Load(second, mode);

  for (const auto& [probe, handle] :
       {std::pair{first, first_handle}, std::pair{second, second_handle}}) {
    if (Lookup<int (*)()>(handle, probe, "_loadCount")() != 1) {
      Fail(std::string("probe ") + probe.name + " not loaded exactly once");
    }
    Lookup<void (*)(const char*)>(handle, probe, "_log")("hello");
  }
  const std::vector<android_log::Entry> expected = {
      {5, "native", LoadedLine(first)},
      {5, "native", LoadedLine(second)},
      {4, "native", std::string("jni_probe.cc:32 probe ") + first.name + ": hello\n"},
      {4, "native", std::string("jni_probe.cc:32 probe ") + second.name + ": hello\n"},
  };
  const std::vector<android_log::Entry> captured = android_log::Captured();
  if (captured != expected) {
    std::string got;
    for (const auto& e : captured) got += std::to_string(e.priority) + " " + e.text;
    Fail("unexpected log entries:\n" + got);
  }

  void* first_base = Lookup<void* (*)()>(first_handle, first, "_baseFunction")();
  void* second_base = Lookup<void* (*)()>(second_handle, second, "_baseFunction")();
  if (first_base == second_base) Fail("the libraries share one copy of base");
  if (dlsym(RTLD_DEFAULT, "_ZN12base_logging8StrErrorB5cxx11Ei") != nullptr ||
      dlsym(RTLD_DEFAULT, "_ZN12base_logging8StrErrorEi") != nullptr) {
    Fail("base is visible process-wide");
  }
  if (absl::raw_logging_internal::internal_log_function.Load() != abseil_log_function) {
    Fail("a library replaced Abseil's internal log function");
  }
  std::exit(0);
}

struct Scenario {
  Probe first;
  Probe second;
  int mode;
  const char* label;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.label; }

class TwoJniLibrariesTest : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(TwoJniLibrariesTest, BothLoadAndKeepTheirOwnRuntime) {
  const Scenario& s = GetParam();
  EXPECT_EXIT(LoadBothAndExit(s.first, s.second, s.mode), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    BothOrders, TwoJniLibrariesTest,
    ::testing::Values(Scenario{kProbeA, kProbeB, RTLD_NOW | RTLD_LOCAL, "AThenBLocal"},
                      Scenario{kProbeB, kProbeA, RTLD_NOW | RTLD_LOCAL, "BThenALocal"},
                      Scenario{kProbeA, kProbeB, RTLD_NOW | RTLD_GLOBAL, "AThenBGlobal"},
                      Scenario{kProbeB, kProbeA, RTLD_NOW | RTLD_GLOBAL, "BThenAGlobal"}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.label; });

using TwoJniLibrariesDeathTest = TwoJniLibrariesTest;

TEST_F(TwoJniLibrariesDeathTest, CheckFailureInTheSecondLibraryAborts) {
  EXPECT_EXIT(
      {
        Load(kProbeA, RTLD_NOW | RTLD_LOCAL);
        void* b = Load(kProbeB, RTLD_NOW | RTLD_LOCAL);
        Lookup<void (*)(int)>(b, kProbeB, "_failCheck")(1);
      },
      ::testing::KilledBySignal(SIGABRT),
      ::testing::HasSubstr("native : jni_probe.cc:41 Check failed: value == 2 (1 vs. 2) in "
                           "probe b\n"));
}

}  // namespace
