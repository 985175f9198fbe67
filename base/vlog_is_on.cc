/*
 * Decides whether a verbose-log site is on from a list of glob rules that can change while sites
 * are being tested. A site with an outdated epoch goes through VlogSiteIsOnSlow to InitVlogSite,
 * which takes the first matching rule and caches its level with the epoch. SetModuleVlogLevel
 * edits or prepends a rule under the lock and only then advances the epoch. That order, with
 * InitVlogSite reading the epoch before the rules, keeps an old level from being cached as
 * current.
 */
#include "base/vlog_is_on.h"

#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/spinlock.h"

namespace base_logging {

std::atomic<uint32_t> vlog_epoch{1};
int default_vlog_level = 0;

namespace {

constexpr char kSourceFile[] = "base/vlog_is_on.cc";
constexpr int kSetLevelLine = 203;

// Nothing in this system sets a time mask.
constexpr uint64_t kVlogTimeMask = 0;

// Rules, newest first. Entries are only ever prepended, never removed, so
// readers walk the list without the lock; levels of existing rules change
// under it.
struct VmoduleRule {
  std::string pattern;
  std::atomic<int> level;
  VmoduleRule* next;
};

// Stored with release and loaded by readers with acquire, so a reader that sees a new head also
// sees its pattern, level and next.
std::atomic<VmoduleRule*> rules{nullptr};

absl::base_internal::SpinLock rules_lock(absl::kConstInit,
                                         absl::base_internal::SCHEDULE_KERNEL_ONLY);

// The site word of "default level" at epoch.
uint32_t DefaultSiteWord(uint32_t epoch) { return (0x8000u << 16) | (epoch & 0xffffu); }

// The site word of a rule's level at epoch. The level is clamped to
// +-kVlogMaxLevel, so that no rule reads as "default", and put into the high
// half as an unsigned 16-bit pattern.
uint32_t SiteWord(int level, uint32_t epoch) {
  if (level > kVlogMaxLevel) level = kVlogMaxLevel;
  if (level < -kVlogMaxLevel) level = -kVlogMaxLevel;
  // Level 2 at epoch 5 gives 0x00020005 and level -1 gives 0xffff0005; casting the high half to
  // int16_t restores the sign.
  return ((static_cast<uint32_t>(level) & 0xffffu) << 16) | (epoch & 0xffffu);
}

}  // namespace

int InitVlogSite(std::atomic<int32_t>* site, const char* file) {
  const int saved_errno = errno;
  const char* slash = std::strrchr(file, '/');
  const char* base = slash ? slash + 1 : file;
  const char* dot = std::strchr(base, '.');
  size_t module_length = dot ? static_cast<size_t>(dot - base) : std::strlen(base);
  // For "base/foo-inl.h" this cuts "foo-inl" to "foo", so module_length is 3 and path_length is 5
  // + 3 = 8, the length of "base/foo".
  if (module_length >= 4 && std::strncmp(base + module_length - 4, "-inl", 4) == 0) {
    module_length -= 4;
  }
  const size_t path_length = static_cast<size_t>(base - file) + module_length;

  // Read before the rules: if one changes during the walk, the word carries the older epoch and is
  // recomputed at the next test.
  const uint32_t epoch = vlog_epoch.load(std::memory_order_acquire);
  int32_t old_word = site->load(std::memory_order_acquire);
  uint32_t new_word = DefaultSiteWord(epoch);
  for (VmoduleRule* rule = rules.load(std::memory_order_acquire); rule != nullptr;
       rule = rule->next) {
    const bool by_path = rule->pattern.find('/') != std::string::npos;
    if (by_path ? GlobMatch(rule->pattern.data(), rule->pattern.size(), file, path_length)
                : GlobMatch(rule->pattern.data(), rule->pattern.size(), base, module_length)) {
      new_word = SiteWord(rule->level.load(std::memory_order_relaxed), epoch);
      break;
    }
  }
  // A thread that stored meanwhile keeps its value.
  site->compare_exchange_strong(old_word, static_cast<int32_t>(new_word), std::memory_order_release,
                                std::memory_order_relaxed);
  errno = saved_errno;
  return static_cast<int16_t>(new_word >> 16);
}

bool VlogSiteIsOnSlow(std::atomic<int32_t>* site, int level, const char* file) {
  const uint32_t word = static_cast<uint32_t>(site->load(std::memory_order_acquire));
  const uint32_t epoch = vlog_epoch.load(std::memory_order_acquire);
  // The epoch is compared again because the inline test also sends current sites here when they
  // are on, and those need no new walk.
  int site_level = (word & 0xffffu) != (epoch & 0xffffu) ? InitVlogSite(site, file)
                                                         : static_cast<int16_t>(word >> 16);
  if (site_level == kVlogDefaultLevel) site_level = default_vlog_level;
  if (site_level < level) return false;
  return VlogTimeMaskMatches();
}

bool VlogTimeMaskMatches() {
  struct timeval now;
  gettimeofday(&now, nullptr);
  const uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_usec) / 1000u;
  return (ms & kVlogTimeMask) == kVlogTimeMask;
}

bool GlobMatch(const char* pattern, size_t pattern_length, const char* text, size_t text_length) {
  size_t p = 0;
  size_t t = 0;
  while (p < pattern_length && t < text_length && (pattern[p] == text[t] || pattern[p] == '?')) {
    ++p;
    ++t;
  }
  if (p == pattern_length) return t == text_length;
  if (t == text_length) {
    for (; p < pattern_length; ++p) {
      if (pattern[p] != '*') return false;
    }
    return true;
  }
  if (pattern[p] != '*') return false;
  if (p + 1 == pattern_length) return true;
  // Tries each possible end of the run, from empty to the whole rest. For "f*o" on "foo", "o"
  // fails against "oo" and then matches the last "o".
  for (; t <= text_length; ++t) {
    if (GlobMatch(pattern + p + 1, pattern_length - p - 1, text + t, text_length - t)) {
      return true;
    }
  }
  return false;
}

int SetModuleVlogLevel(const char* pattern, int level) {
  int previous = default_vlog_level;
  bool found = false;
  const size_t pattern_length = std::strlen(pattern);
  absl::base_internal::SpinLockHolder holder(&rules_lock);
  for (VmoduleRule* rule = rules.load(std::memory_order_relaxed); rule != nullptr;
       rule = rule->next) {
    if (rule->pattern == pattern) {
      if (!found) previous = rule->level.load(std::memory_order_relaxed);
      // Relaxed is enough: the epoch increment below publishes the level to a site that acquires
      // the new epoch.
      rule->level.store(level, std::memory_order_relaxed);
      found = true;
    } else if (!found &&
               GlobMatch(rule->pattern.data(), rule->pattern.size(), pattern, pattern_length)) {
      previous = rule->level.load(std::memory_order_relaxed);
      found = true;
    }
  }
  if (!found) {
    // Never freed: readers walk the list without the lock.
    auto* rule = new VmoduleRule{pattern, {level}, rules.load(std::memory_order_relaxed)};
    rules.store(rule, std::memory_order_release);
  }
  vlog_epoch.fetch_add(1, std::memory_order_acq_rel);
  // The lock is still held here; testing a site walks the rules without taking it, so this does
  // not deadlock.
  if (VLOG_IS_ON(1)) {
    absl::raw_logging_internal::RawLog(absl::LogSeverity::kInfo, kSourceFile, kSetLevelLine,
                                       "Set VLOG level for \"%s\" to %d", pattern, level);
  }
  return previous;
}

bool ParseVmodule(const char*, const std::string& value) {
  size_t position = 0;
  while (true) {
    const size_t equals = value.find('=', position);
    if (equals == std::string::npos) break;
    const std::string pattern = value.substr(position, equals - position);
    int level;
    // Scanning starts at the '=' and %d stops at the first character that cannot continue the
    // number, so later items are not consumed.
    if (std::sscanf(value.c_str() + equals, "=%d", &level) == 1) {
      SetModuleVlogLevel(pattern.c_str(), level);
    }
    const size_t comma = value.find(',', equals);
    if (comma == std::string::npos) break;
    // Later items become newer rules and win: starting with no rules, "a=1,a*=2" leaves module a
    // at level 2.
    position = comma + 1;
  }
  return true;
}

}  // namespace base_logging
