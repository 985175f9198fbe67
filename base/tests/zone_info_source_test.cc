// The zone source: its order of sources, the critical table, the prefixes,
// and reads past the end; and Abseil loading zones through it.
#include "base/time/zone_info_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "base/raw_log_hooks.h"

namespace base {
namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A default loader that has no zone and records what it was asked.
struct EmptyLoader {
  std::vector<std::string> asked;
  DefaultZoneInfoFactory factory() {
    // The returned function captures this, so the loader object must outlive each call made
    // through it.
    return [this](const std::string& name) -> std::unique_ptr<ZoneInfoSource> {
      asked.push_back(name);
      return nullptr;
    };
  }
};

// Uses EXPECT because the fatal ASSERT macros work only in functions that return void.
const ZoneInfoEntry& LosAngeles() {
  size_t size;
  const ZoneInfoEntry* table = CriticalZoneTable(&size);
  EXPECT_EQ(size, 1u);
  EXPECT_STREQ(table[0].name, "America/Los_Angeles");
  return table[0];
}

std::string ReadAll(ZoneInfoSource& source) {
  std::string all;
  char chunk[100];
  while (size_t n = source.Read(chunk, sizeof chunk)) all.append(chunk, n);
  // Appending by count keeps zero bytes, which binary zone data contains, so the comparison covers
  // the full length.
  return all;
}

TEST(CriticalZoneTableTest, HoldsVersionTwoData) {
  const ZoneInfoEntry& zone = LosAngeles();
  ASSERT_GT(zone.size, 44u);  // a TZif header
  EXPECT_EQ(std::string(zone.data, 5), "TZif2");
}

TEST(ZoneInfoSourceFactoryTest, CriticalZoneWhenTheLoaderHasNothing) {
  base_logging::InstallRawLogHooks();
  for (const char* name :
       {"America/Los_Angeles", "crit:America/Los_Angeles", "crit:crit:America/Los_Angeles"}) {
    // A fresh loader for each name keeps the recorded list to the one request being checked.
    EmptyLoader loader;
    ::testing::internal::CaptureStderr();
    std::unique_ptr<ZoneInfoSource> source = ZoneInfoSourceFactory(name, loader.factory());
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(source, nullptr) << name;
    EXPECT_NE(dynamic_cast<CriticalZoneInfoSource*>(source.get()), nullptr);
    // The loader sees the name exactly as given; "crit:" is dropped only later, inside the
    // critical lookup.
    EXPECT_THAT(loader.asked, ElementsAre(name));
    // The message prints the table entry's name, not the requested one, so the same pattern fits
    // all three spellings.
    EXPECT_THAT(log, ContainsRegex("W0000 00:00:[0-9]+\\.[0-9]{6} +[0-9]+ "
                                   "zone_info_source\\.cc:132] RAW: Falling back to critical "
                                   "America/Los_Angeles zoneinfo data\n"));
    const ZoneInfoEntry& zone = LosAngeles();
    EXPECT_EQ(ReadAll(*source), std::string(zone.data, zone.size));
    // The version text comes from the embedded library's function, and with none linked it is
    // empty.
    EXPECT_EQ(source->Version(), "");
  }
}

TEST(ZoneInfoSourceFactoryTest, UnknownZonesAreServedAsGmtOrNotAtAll) {
  EmptyLoader loader;
  EXPECT_EQ(ZoneInfoSourceFactory("Etc/Unknown", loader.factory()), nullptr);
  EXPECT_EQ(ZoneInfoSourceFactory("America/New_York", loader.factory()), nullptr);
  // Only the embedded lookup strips "mem:". The critical lookup compares the name with the prefix
  // still on, so it misses a zone it does hold.
  EXPECT_EQ(ZoneInfoSourceFactory("mem:America/Los_Angeles", loader.factory()), nullptr);
  // "Etc/Unknown" is swapped before any source is tried, so the loader never sees that spelling.
  EXPECT_THAT(loader.asked, ElementsAre("Etc/GMT", "America/New_York", "mem:America/Los_Angeles"));
}

TEST(ZoneInfoSourceFactoryTest, TheLoadersZoneComesFirst) {
  // The source borrows these bytes rather than copying them, so they must live as long as it does.
  static const char kData[] = "TZif2 loaded";
  std::vector<std::string> asked;
  auto source = ZoneInfoSourceFactory(
      "America/Los_Angeles", [&](const std::string& name) -> std::unique_ptr<ZoneInfoSource> {
        asked.push_back(name);
        return std::make_unique<MemZoneInfoSource>(kData, sizeof kData - 1);
      });
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(dynamic_cast<CriticalZoneInfoSource*>(source.get()), nullptr);
  EXPECT_EQ(ReadAll(*source), kData);
}

TEST(ZoneInfoSourceFactoryDeathTest, AnEmptyLoaderAborts) {
  // The check for an empty loader comes after the embedded lookup, so the abort is reached only
  // because no embedded data serves "UTC".
  EXPECT_DEATH(ZoneInfoSourceFactory("UTC", DefaultZoneInfoFactory()), "");
}

TEST(MemZoneInfoSourceTest, SkipPastTheEndStillSucceeds) {
  static const char kData[] = "0123456789";
  MemZoneInfoSource source(kData, 10);
  char buffer[8];
  // The cursor goes from 0 to 3, then the skip takes it to 7, so a request for 8 bytes gets the
  // last 3. From there the cursor stays at 10.
  EXPECT_EQ(source.Read(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "012");
  EXPECT_EQ(source.Skip(4), 0);
  EXPECT_EQ(source.Read(buffer, 8), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(source.Skip(1000), 0);
  EXPECT_EQ(source.Read(buffer, 8), 0u);
  // Overshoots by a single byte from the start: 11 is cut to 10, leaving nothing to read.
  MemZoneInfoSource other(kData, 10);
  EXPECT_EQ(other.Skip(11), 0);
  EXPECT_EQ(other.Read(buffer, 1), 0u);
}

TEST(AbseilTimeZoneTest, LoadsThroughTheRuntimesSource) {
  // Not a device zone file name: only the critical table has it.
  absl::TimeZone zone;
  ::testing::internal::CaptureStderr();
  // Abseil reaches the factory through the function pointer defined in the zone source. The
  // capture keeps the fallback warning out of the test output.
  ASSERT_TRUE(absl::LoadTimeZone("crit:America/Los_Angeles", &zone));
  ::testing::internal::GetCapturedStderr();
  const absl::Time summer = absl::FromUnixSeconds(1719835200);  // 2024-07-01 12:00 UTC
  // Daylight time is seven hours behind UTC, so 12:00 becomes 05:00. This shows the table's bytes
  // parse into working transition rules.
  EXPECT_EQ(absl::FormatTime("%H:%M %Z", summer, zone), "05:00 PDT");
  absl::TimeZone unknown;
  EXPECT_FALSE(absl::LoadTimeZone("crit:Nowhere/Atall", &unknown));
}

}  // namespace
}  // namespace base
