// Loads two shared libraries that both carry base into one process, in both
// orders, as the messaging application loads its two JNI libraries: two
// stand-in libraries, and (when they are built) the two real JNI libraries
// with each other and beside a stand-in. Each scenario runs in a child
// process of its own, so that each starts with no library loaded.
#include <android/log_capture.h>
#include <dlfcn.h>
#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A library to load; probe is the name in its test exports, or null for a
// real JNI library that has none.
struct Library {
  const char* probe;
  const char* path;
};

constexpr Library kProbeA = {"a", JNI_PROBE_A_PATH};
constexpr Library kProbeB = {"b", JNI_PROBE_B_PATH};
#ifdef QUELLOR_JNI_PATH
constexpr Library kQuellor = {nullptr, QUELLOR_JNI_PATH};
#endif
#ifdef TORVISH_JNI_PATH
constexpr Library kTorvish = {nullptr, TORVISH_JNI_PATH};
#endif

// Where failures are reported: standard error before the capture begins.
int report_fd = 2;

// Ends a scenario's child process without the exit-time leak check: after
// dlopen of libraries with thread-local storage, LeakSanitizer's scan of the
// dynamic TLS entries meets a bogus range and the check itself crashes
// ("Tracer caught signal 11"). The parent process keeps the check.
[[noreturn]] void EndChild(int status) {
  std::fflush(nullptr);
  _exit(status);
}

[[noreturn]] void Fail(const std::string& why) {
  dprintf(report_fd, "FAILED: %s\n", why.c_str());
  EndChild(1);
}

template <typename Fn>
Fn Lookup(void* handle, const Library& library, const char* suffix) {
  const std::string symbol = std::string("Java_base_JniProbe_") + library.probe + suffix;
  void* address = dlsym(handle, symbol.c_str());
  if (address == nullptr) Fail("no symbol " + symbol);
  return reinterpret_cast<Fn>(address);
}

void* Load(const Library& library, int mode) {
  void* handle = dlopen(library.path, mode);
  if (handle == nullptr) Fail(std::string("dlopen: ") + dlerror());
  return handle;
}

// The load warning of the flags layer: written once by every load.
constexpr char kLoadWarning[] =
    "commandlineflags\\.cc:943 Ignoring RegisterValidateFunction\\(\\) for flag pointer "
    "0x[0-9a-f]+: no flag found at that address\n";

bool Matches(const std::string& text, const std::string& pattern) {
  return ::testing::Value(text, ::testing::MatchesRegex(pattern));
}

std::string RealPath(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? resolved : path;
}

// The local symbols of a loaded library, read from its symbol table: the
// hooks of its Abseil copy and the runtime functions it registered there are
// hidden, so no export reaches them.
class LocalSymbols {
 public:
  LocalSymbols(const Library& library, void* handle) : path_(library.path) {
    std::ifstream file(library.path, std::ios::binary);
    image_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    link_map* map = nullptr;
    if (image_.size() < sizeof(ElfW(Ehdr)) || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) {
      Fail(path_ + ": no image or link map");
    }
    load_base_ = map->l_addr;
  }

  // The loaded address of the first symbol whose mangled name contains every
  // fragment (compiler-made copies such as ".cold" parts are not symbols of
  // their own here).
  void* Address(std::initializer_list<const char*> fragments) const {
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(image_.data());
    const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(image_.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
      if (sections[i].sh_type != SHT_SYMTAB) continue;
      const char* names = image_.data() + sections[sections[i].sh_link].sh_offset;
      const auto* symbols =
          reinterpret_cast<const ElfW(Sym)*>(image_.data() + sections[i].sh_offset);
      for (size_t j = 0; j < sections[i].sh_size / sizeof(ElfW(Sym)); ++j) {
        const char* name = names + symbols[j].st_name;
        bool all = symbols[j].st_value != 0 && std::strchr(name, '.') == nullptr;
        for (const char* fragment : fragments) all = all && std::strstr(name, fragment) != nullptr;
        if (all) return reinterpret_cast<void*>(load_base_ + symbols[j].st_value);
      }
    }
    Fail(path_ + ": no symbol with " + *fragments.begin());
  }

  // The function pointer stored in the hook variable named by fragments (an
  // Abseil hook keeps its current function in its first word).
  void* HookValue(std::initializer_list<const char*> fragments) const {
    return *static_cast<void* const*>(Address(fragments));
  }

 private:
  std::string path_;
  std::vector<char> image_;
  ElfW(Addr) load_base_ = 0;
};

// Fails unless every process-wide registration of the library's Abseil copy
// holds the library's own copy of the runtime's function: the raw-log prefix
// and abort hooks, the internal log function and the zone-source factory.
// Then writes a raw line and an internal message through that copy, named
// after the library.
void CheckOwnHooksAndLog(const Library& library, void* handle, const std::string& name) {
  const LocalSymbols symbols(library, handle);
  const struct {
    const char* what;
    std::initializer_list<const char*> hook;
    std::initializer_list<const char*> function;
  } registrations[] = {
      {"raw-log prefix hook",
       {"raw_logging_internal", "26log_filter_and_prefix_hookE"},
       {"_ZN12base_logging", "10PrefixHook"}},
      {"raw-log abort hook",
       {"raw_logging_internal", "10abort_hookE"},
       {"_ZN12base_logging15RawLogAbortHook"}},
      {"internal log function",
       {"raw_logging_internal", "21internal_log_function"},
       {"_ZN12base_logging", "19InternalLogFunction"}},
      {"zone-source factory",
       {"cctz_extension", "24zone_info_source_factory"},
       {"_ZN4base21ZoneInfoSourceFactory"}},
  };
  const std::string own_file = RealPath(library.path);
  for (const auto& r : registrations) {
    void* hook = symbols.HookValue(r.hook);
    Dl_info info;
    if (hook != symbols.Address(r.function) || dladdr(hook, &info) == 0 ||
        RealPath(info.dli_fname) != own_file) {
      Fail(name + ": its " + r.what + " is not its own runtime's");
    }
  }
  using RawLog = void (*)(int severity, const char* file, int line, const char* format, ...);
  reinterpret_cast<RawLog>(symbols.Address({"raw_logging_internal", "6RawLogE"}))(
      1, "own_hooks.cc", 7, "raw from %s", name.c_str());
  using InternalLog = void (*)(int severity, const char* file, int line, const std::string&);
  reinterpret_cast<InternalLog>(
      symbols.HookValue({"raw_logging_internal", "21internal_log_function"}))(
      1, "own_hooks.cc", 8, "internal from " + name);
}

// A library's name in failure texts and log lines: its file name.
std::string Name(const Library& library) {
  const char* slash = std::strrchr(library.path, '/');
  return slash ? slash + 1 : library.path;
}

// Loads first, then second, and exits 0 when each library ran its own load
// registrations exactly once, logs through the one shared Android log, keeps
// its own private copy of base and Abseil, and its raw-log and internal-log
// hooks are its own.
[[noreturn]] void LoadBothAndExit(const Library& first, const Library& second, int mode) {
  char stderr_path[] = "/tmp/two_jni_stderrXXXXXX";
  report_fd = dup(2);
  const int stderr_file = mkstemp(stderr_path);
  if (stderr_file < 0 || dup2(stderr_file, 2) < 0) Fail("no standard-error capture");
  const Library* libraries[2] = {&first, &second};
  void* handles[2];
  for (int i = 0; i < 2; ++i) {
    android_log::Clear();
    handles[i] = Load(*libraries[i], mode);
    int warnings = 0;
    for (const auto& entry : android_log::Captured()) {
      if (entry.priority == 5 && Matches(entry.text, kLoadWarning)) ++warnings;
    }
    if (warnings != 1) {
      Fail("loading " + Name(*libraries[i]) + " wrote " + std::to_string(warnings) +
           " load warnings");
    }
  }

  std::vector<void*> base_copies;
  for (int i = 0; i < 2; ++i) {
    const Library& library = *libraries[i];
    android_log::Clear();
    CheckOwnHooksAndLog(library, handles[i], Name(library));
    const std::vector<android_log::Entry> own = {
        {5, "native", "own_hooks.cc:8 internal from " + Name(library) + "\n"}};
    if (android_log::Captured() != own) Fail(Name(library) + ": internal message not logged");
    if (library.probe == nullptr) continue;
    if (Lookup<int (*)()>(handles[i], library, "_loadCount")() != 1) {
      Fail(std::string("probe ") + library.probe + " not loaded exactly once");
    }
    const char* owner = Lookup<const char* (*)()>(handles[i], library, "_internalLogOwner")();
    if (owner == nullptr || std::string(owner) != library.path) {
      Fail(std::string("internal log function of ") + library.probe + " lies in " +
           (owner ? owner : "nothing"));
    }
    if (!Lookup<bool (*)()>(handles[i], library, "_loadsCriticalZone")()) {
      Fail(std::string("probe ") + library.probe + " does not use the runtime's zone source");
    }
    android_log::Clear();
    Lookup<void (*)(const char*)>(handles[i], library, "_log")("hello");
    Lookup<void (*)(const char*)>(handles[i], library, "_internalLog")("inside");
    Lookup<void (*)(const char*)>(handles[i], library, "_rawLog")("raw");
    const std::string name = library.probe;
    const std::vector<android_log::Entry> expected = {
        {4, "native", "jni_probe.cc:36 probe " + name + ": hello\n"},
        {5, "native", "jni_probe.cc:56 probe " + name + ": inside\n"},
    };
    const std::vector<android_log::Entry> captured = android_log::Captured();
    if (captured != expected) {
      std::string got;
      for (const auto& e : captured) got += std::to_string(e.priority) + " " + e.text;
      Fail("unexpected log entries of probe " + name + ":\n" + got);
    }
    base_copies.push_back(Lookup<void* (*)()>(handles[i], library, "_baseFunction")());
  }
  if (base_copies.size() == 2 && base_copies[0] == base_copies[1]) {
    Fail("the libraries share one copy of base");
  }
  if (dlsym(RTLD_DEFAULT, "_ZN12base_logging8StrErrorB5cxx11Ei") != nullptr ||
      dlsym(RTLD_DEFAULT, "_ZN12base_logging8StrErrorEi") != nullptr) {
    Fail("base is visible process-wide");
  }

  // Every probe's raw line carries its own library's prefix.
  std::fflush(stderr);
  std::ifstream captured(stderr_path);
  std::stringstream text;
  text << captured.rdbuf();
  unlink(stderr_path);
  for (const Library* library : libraries) {
    const std::string own_line =
        "W0000 00:00:[0-9]+\\.[0-9]{6} +[0-9]+ own_hooks\\.cc:7] RAW: raw from " + Name(*library) +
        "\n";
    if (!Matches(text.str(), ".*" + own_line + ".*")) {
      Fail("no prefixed raw line of " + Name(*library) + " in:\n" + text.str());
    }
    if (library->probe == nullptr) continue;
    const std::string raw_line =
        std::string("W0000 00:00:[0-9]+\\.[0-9]{6} +[0-9]+ jni_probe\\.cc:") + "51] RAW: probe " +
        library->probe + ": raw\n";
    if (!Matches(text.str(), ".*" + raw_line + ".*")) {
      Fail(std::string("no prefixed raw line of probe ") + library->probe + " in:\n" + text.str());
    }
  }
  EndChild(0);
}

struct Scenario {
  Library first;
  Library second;
  int mode;
  const char* label;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.label; }

class TwoJniLibrariesTest : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    unsetenv("ANDROID_LOG_FILE");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_P(TwoJniLibrariesTest, BothLoadAndKeepTheirOwnRuntime) {
  const Scenario& s = GetParam();
  EXPECT_EXIT(LoadBothAndExit(s.first, s.second, s.mode), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    BothOrders, TwoJniLibrariesTest,
    ::testing::Values(
        Scenario{kProbeA, kProbeB, RTLD_NOW | RTLD_LOCAL, "AThenBLocal"},
        Scenario{kProbeB, kProbeA, RTLD_NOW | RTLD_LOCAL, "BThenALocal"},
        Scenario{kProbeA, kProbeB, RTLD_NOW | RTLD_GLOBAL, "AThenBGlobal"},
        Scenario{kProbeB, kProbeA, RTLD_NOW | RTLD_GLOBAL, "BThenAGlobal"}
#ifdef QUELLOR_JNI_PATH
        ,
        Scenario{kQuellor, kProbeB, RTLD_NOW | RTLD_LOCAL, "QuellorThenB"},
        Scenario{kProbeB, kQuellor, RTLD_NOW | RTLD_LOCAL, "BThenQuellor"},
        Scenario{kQuellor, kProbeB, RTLD_NOW | RTLD_GLOBAL, "QuellorThenBGlobal"},
        Scenario{kProbeB, kQuellor, RTLD_NOW | RTLD_GLOBAL, "BThenQuellorGlobal"}
#endif
#if defined(QUELLOR_JNI_PATH) && defined(TORVISH_JNI_PATH)
        ,
        // The Java runtime's own mode, then one that makes their symbols global.
        Scenario{kQuellor, kTorvish, RTLD_LAZY | RTLD_LOCAL, "QuellorThenTorvish"},
        Scenario{kTorvish, kQuellor, RTLD_LAZY | RTLD_LOCAL, "TorvishThenQuellor"},
        Scenario{kQuellor, kTorvish, RTLD_LAZY | RTLD_GLOBAL, "QuellorThenTorvishGlobal"},
        Scenario{kTorvish, kQuellor, RTLD_LAZY | RTLD_GLOBAL, "TorvishThenQuellorGlobal"}
#endif
        ),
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
      ::testing::HasSubstr("native : jni_probe.cc:45 Check failed: value == 2 (1 vs. 2) in "
                           "probe b\n"));
}

}  // namespace
