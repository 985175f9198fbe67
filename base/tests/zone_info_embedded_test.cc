// The zone source in a process that has embedded zone data: this test
// defines the embedded zone-data functions that the source looks for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/raw_log_hooks.h"
#include "base/time/zone_info_source.h"

namespace {

// Each text names its own zone, so a content check shows which table entry was served, not just
// that one was.
constexpr char kGmt[] = "TZif2 embedded GMT";
constexpr char kLosAngeles[] = "TZif2 embedded Los Angeles";
constexpr char kParis[] = "TZif2 embedded Paris";

// Sorted by name, as the source requires.
const base::ZoneInfoEntry kEmbedded[] = {
    {"America/Los_Angeles", kLosAngeles, sizeof kLosAngeles - 1, {}},
    {"Etc/GMT", kGmt, sizeof kGmt - 1, {}},
    {"Europe/Paris", kParis, sizeof kParis - 1, {}},
};

}  // namespace

extern "C" {
// These definitions fill the weak references in the zone source, so its null checks pass and the
// embedded table is consulted.
const base::ZoneInfoEntry* zoneinfo_embedded_create() { return kEmbedded; }
// An element count, here 3, not a byte count; the lookup adds it to the table pointer to find the
// end.
size_t zoneinfo_embedded_size() { return sizeof kEmbedded / sizeof kEmbedded[0]; }
const char* zoneinfo_embedded_version() { return "2099z"; }
}

namespace base {
namespace {

std::string ReadAll(ZoneInfoSource& source) {
  std::string all;
  // Shorter than each text, so a read takes several calls: the 18 bytes of kGmt arrive as 8, 8 and
  // 2, then 0 ends the loop.
  char chunk[8];
  while (size_t n = source.Read(chunk, sizeof chunk)) all.append(chunk, n);
  return all;
}

TEST(EmbeddedZoneInfoTest, ServedFirstWithAndWithoutMemPrefixes) {
  base_logging::InstallRawLogHooks();
  struct Case {
    const char* name;
    const char* data;
  } cases[] = {
      {"America/Los_Angeles", kLosAngeles},
      {"mem:America/Los_Angeles", kLosAngeles},
      {"mem:mem:Europe/Paris", kParis},
      {"Etc/Unknown", kGmt},
      {"Etc/GMT", kGmt},
  };
  std::vector<std::string> asked;
  const DefaultZoneInfoFactory loader = [&](const std::string& name) {
    asked.push_back(name);
    return std::unique_ptr<ZoneInfoSource>();
  };
  ::testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    std::unique_ptr<ZoneInfoSource> source = ZoneInfoSourceFactory(c.name, loader);
    ASSERT_NE(source, nullptr) << c.name;
    // The critical class derives from the plain memory one, so a null cast proves the data did not
    // come from the critical table.
    EXPECT_EQ(dynamic_cast<CriticalZoneInfoSource*>(source.get()), nullptr) << c.name;
    EXPECT_EQ(ReadAll(*source), c.data) << c.name;
    EXPECT_EQ(source->Version(), "2099z");
  }
  // The capture spans all five lookups and the regex must match the whole text, so a second line
  // would fail. The once flag lasts for the process, so no earlier lookup may have used it up.
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(asked.empty());
  // The first use writes the line, no later one.
  EXPECT_THAT(log, ::testing::MatchesRegex("I0000 00:00:[0-9]+\\.[0-9]{6} +[0-9]+ "
                                           "zone_info_source\\.cc:76] RAW: Using embedded "
                                           "zoneinfo data\n"));
}

TEST(EmbeddedZoneInfoTest, OtherZonesGoOnToTheLoaderAndTheCriticalTable) {
  std::vector<std::string> asked;
  const DefaultZoneInfoFactory loader = [&](const std::string& name) {
    asked.push_back(name);
    return std::unique_ptr<ZoneInfoSource>();
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LoadEmbeddedZoneInfo("mem:Asia/Tokyo"), nullptr);
  // The binary search stops at "Europe/Paris", the first name not below "Etc/GMT0", and the
  // equality check then rejects it.
  EXPECT_EQ(LoadEmbeddedZoneInfo("Etc/GMT0"), nullptr);  // not a prefix match
  EXPECT_EQ(ZoneInfoSourceFactory("Asia/Tokyo", loader), nullptr);
  std::unique_ptr<ZoneInfoSource> critical =
      ZoneInfoSourceFactory("crit:America/Los_Angeles", loader);
  ::testing::internal::GetCapturedStderr();
  EXPECT_NE(dynamic_cast<CriticalZoneInfoSource*>(critical.get()), nullptr);
  // The loader receives "crit:" unstripped. The embedded lookup drops only "mem:", so it misses
  // this name although it holds the plain one.
  EXPECT_THAT(asked, ::testing::ElementsAre("Asia/Tokyo", "crit:America/Los_Angeles"));
}

}  // namespace
}  // namespace base
