/*
 * Finds zone data by trying embedded tables, then the caller's loader, then the critical table,
 * and hands back a reader over the bytes. Both tables go through the same binary search and yield
 * readers that borrow the table's memory, so the tables must outlive them. The definition at the
 * end routes Abseil's zone loading through this chain.
 */
#include "base/time/zone_info_source.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "absl/base/internal/raw_logging.h"

// An embedded zone-data library the process may contain. No library of this
// system defines these, so the embedded source is skipped.
extern "C" {
// An undefined weak function has a null address, so each must be tested before it is called.
__attribute__((weak)) const base::ZoneInfoEntry* zoneinfo_embedded_create();
__attribute__((weak)) size_t zoneinfo_embedded_size();
__attribute__((weak)) const char* zoneinfo_embedded_version();
}

namespace base {
namespace {

constexpr char kSourceFile[] = "base/time/zone_info_source.cc";
// Fixed numbers passed to the raw logger in place of the real line, so the log text stays the same
// when code moves. The tests match both.
constexpr int kEmbeddedLine = 76;
constexpr int kCriticalLine = 132;

// Strips repeats too: "mem:mem:Europe/Paris" becomes "Europe/Paris". The prefix must not be empty,
// or the loop would never end. The result points into the caller's string.
std::string_view WithoutPrefixes(std::string_view name, std::string_view prefix) {
  while (name.substr(0, prefix.size()) == prefix) name.remove_prefix(prefix.size());
  return name;
}

const ZoneInfoEntry* Find(const ZoneInfoEntry* table, size_t size, std::string_view name) {
  const ZoneInfoEntry* end = table + size;
  // Needs the table in ascending byte order. The search gives the first name not below the wanted
  // one, which may be the end or a different zone, hence the check that follows.
  const ZoneInfoEntry* found = std::lower_bound(
      table, end, name, [](const ZoneInfoEntry& e, std::string_view n) { return e.name < n; });
  return found != end && found->name == name ? found : nullptr;
}

}  // namespace

size_t MemZoneInfoSource::Read(void* buffer, size_t n) {
  // Limits the copy to what is left, so at the end it returns 0, which readers take as end of
  // data.
  n = std::min(n, static_cast<size_t>(end_ - cursor_));
  std::memcpy(buffer, cursor_, n);
  cursor_ += n;
  return n;
}

int MemZoneInfoSource::Skip(size_t n) {
  cursor_ += std::min(n, static_cast<size_t>(end_ - cursor_));
  return 0;
}

std::string MemZoneInfoSource::Version() const {
  // Asks the process, not this object's data, so a reader over the critical table would report the
  // embedded version too.
  if (zoneinfo_embedded_version == nullptr) return std::string();
  const char* version = zoneinfo_embedded_version();
  return version == nullptr ? std::string() : std::string(version);
}

std::unique_ptr<ZoneInfoSource> LoadEmbeddedZoneInfo(const std::string& name) {
  if (zoneinfo_embedded_create == nullptr || zoneinfo_embedded_size == nullptr) return nullptr;
  static std::once_flag logged;
  // Runs before the lookup, so the line is written on first use even if the zone is not found.
  std::call_once(logged, [] {
    absl::raw_logging_internal::RawLog(absl::LogSeverity::kInfo, kSourceFile, kEmbeddedLine,
                                       "Using embedded zoneinfo data");
  });
  const ZoneInfoEntry* entry =
      Find(zoneinfo_embedded_create(), zoneinfo_embedded_size(), WithoutPrefixes(name, "mem:"));
  if (entry == nullptr) return nullptr;
  return std::make_unique<MemZoneInfoSource>(entry->data, entry->size);
}

std::unique_ptr<ZoneInfoSource> LoadCriticalZoneInfo(const std::string& name) {
  size_t size;
  const ZoneInfoEntry* table = CriticalZoneTable(&size);
  const ZoneInfoEntry* entry = Find(table, size, WithoutPrefixes(name, "crit:"));
  if (entry == nullptr) return nullptr;
  // Reached only on a hit, so a miss stays silent.
  absl::raw_logging_internal::RawLog(absl::LogSeverity::kWarning, kSourceFile, kCriticalLine,
                                     "Falling back to critical %s zoneinfo data", entry->name);
  return std::make_unique<CriticalZoneInfoSource>(entry->data, entry->size);
}

std::unique_ptr<ZoneInfoSource> ZoneInfoSourceFactory(
    const std::string& name, const DefaultZoneInfoFactory& default_factory) {
  // Recurses once at most, since "Etc/GMT" does not match this test again.
  if (name == "Etc/Unknown") return ZoneInfoSourceFactory("Etc/GMT", default_factory);
  if (auto source = LoadEmbeddedZoneInfo(name)) return source;
  // Calling an empty std::function would throw std::bad_function_call; this stops the process
  // first. A zone found in embedded data returns before this check.
  if (!default_factory) std::abort();
  if (auto source = default_factory(name)) return source;
  return LoadCriticalZoneInfo(name);
}

}  // namespace base

// Replaces Abseil's weak default: every zone this library loads comes through
// the factory above.
namespace absl {
// These macros may open an inline namespace, which is part of the symbol's name; without them the
// definition might not replace Abseil's.
ABSL_NAMESPACE_BEGIN
namespace time_internal {
namespace cctz_extension {
ZoneInfoSourceFactory zone_info_source_factory = base::ZoneInfoSourceFactory;
}  // namespace cctz_extension
}  // namespace time_internal
ABSL_NAMESPACE_END
}  // namespace absl
