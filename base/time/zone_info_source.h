// The zone-data source of Abseil's time-zone library in this library.
//
// Every zone this library's Abseil loads comes, in this order, from embedded
// zone data (when the process has an embedded zone-data library), from
// Abseil's own loader (the device's zone files), or last from the table of
// critical zones compiled into the library. "Etc/Unknown" is served as
// "Etc/GMT". The factory is installed by linking this file (the load
// sequence does); it may be called from any thread.
#ifndef BASE_TIME_ZONE_INFO_SOURCE_H_
#define BASE_TIME_ZONE_INFO_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "absl/time/internal/cctz/include/cctz/zone_info_source.h"

namespace base {

using absl::time_internal::cctz::ZoneInfoSource;

// One zone of compiled TZif data. Tables of entries are sorted by name.
struct ZoneInfoEntry {
  const char* name;
  const char* data;
  size_t size;
  uint8_t md5[16];  // of data; not read here
};

// The critical zones, sorted by name; *size receives their count.
const ZoneInfoEntry* CriticalZoneTable(size_t* size);

// Serves zone data from memory, borrowed for the source's lifetime.
class MemZoneInfoSource : public ZoneInfoSource {
 public:
  MemZoneInfoSource(const char* data, size_t size) : cursor_(data), end_(data + size) {}
  // Copies min(n, bytes left) bytes into buffer and returns that count.
  size_t Read(void* buffer, size_t n) override;
  // Advances by min(n, bytes left); returns 0 (success) also past the end.
  int Skip(size_t n) override;
  // The embedded data's version text, or empty.
  std::string Version() const override;

 private:
  const char* cursor_;
  const char* end_;
};

// A zone served from the critical table.
class CriticalZoneInfoSource : public MemZoneInfoSource {
 public:
  using MemZoneInfoSource::MemZoneInfoSource;
};

using DefaultZoneInfoFactory =
    std::function<std::unique_ptr<ZoneInfoSource>(const std::string& name)>;

// The source of name, in the order above; null when no source has it. An
// empty default_factory aborts the process.
std::unique_ptr<ZoneInfoSource> ZoneInfoSourceFactory(
    const std::string& name, const DefaultZoneInfoFactory& default_factory);

// Embedded zone data of name ("mem:" prefixes dropped), or null.
std::unique_ptr<ZoneInfoSource> LoadEmbeddedZoneInfo(const std::string& name);

// Critical zone data of name ("crit:" prefixes dropped), or null. Writes a
// raw WARNING line when it serves one.
std::unique_ptr<ZoneInfoSource> LoadCriticalZoneInfo(const std::string& name);

}  // namespace base

#endif  // BASE_TIME_ZONE_INFO_SOURCE_H_
