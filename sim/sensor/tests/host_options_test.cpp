// Command-line options of the host process's simulated sensor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sensor/host_attach.h"

namespace sim::sensor {
namespace {

// Builds an argument array as main() receives it: program name first, null pointer last and not
// counted. The pointers refer into args, so that vector must not change once they are taken.
bool parse(std::vector<std::string> args, ChipOptions* options, std::string* error) {
  args.insert(args.begin(), "vextalTA");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return parse_host_options(static_cast<int>(args.size()), argv.data(), options, error);
}

TEST(HostOptionsTest, AcceptedOptions) {
  ChipOptions options;
  std::string error;
  ASSERT_TRUE(parse({"--sensor-chip-id=0x98", "--sensor-seed=7"}, &options, &error)) << error;
  EXPECT_EQ(options.chip_id, 0x98);
  EXPECT_EQ(options.seed, 7u);
  EXPECT_TRUE(options.answering);
  // Without a 0x prefix the ID is decimal, so 66 is 0x42. The options object is reused, while the
  // defaults below need a fresh one.
  ASSERT_TRUE(parse({"--sensor-chip-id=66", "--sensor-silent"}, &options, &error));
  EXPECT_EQ(options.chip_id, 0x42);
  EXPECT_FALSE(options.answering);
  ChipOptions defaults;
  EXPECT_TRUE(parse({}, &defaults, &error));
  EXPECT_EQ(defaults.chip_id, 0x88);
}

// Tries an ID above one byte, an empty, negative or malformed number, and an unknown option. The
// error must quote the whole offending argument.
TEST(HostOptionsTest, RejectedOptions) {
  for (const char* bad : {"--sensor-chip-id=0x100", "--sensor-chip-id=", "--sensor-chip-id=-1",
                          "--sensor-chip-id=0x8g", "--sensor-seed=x", "--sensor-colour=red"}) {
    ChipOptions options;
    std::string error;
    EXPECT_FALSE(parse({bad}, &options, &error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace sim::sensor
