// The simulated sensor of the host trusted-application process: the
// synthetic-finger sensor of the seed with no finger on it, on a virtual
// clock, configured from the process's --sensor- options.
#include "sim/sensor/host_sensor.h"

#include <cstdio>
#include <string>

#include "sim/sensor/finger_scene.h"
#include "sim/sensor/host_attach.h"

namespace {

// Start of virtual time: well after 0, which the application reads as "never".
constexpr int64_t kStartNs = 100'000'000'000;

struct HostSensor {
  sim::sensor::VirtualClock clock{kStartNs};
  sim::sensor::FingerScene scene;
  sim::sensor::SensorChip chip;

  explicit HostSensor(const sim::sensor::ChipOptions& options)
      : scene(options.seed), chip(clock, scene, options) {}
};

}  // namespace

int sim::sensor::attach_host_sensor(int argc, char** argv) {
  sim::sensor::ChipOptions options;
  std::string error;
  if (!sim::sensor::parse_host_options(argc, argv, &options, &error)) {
    std::fprintf(stderr, "%s: %s\n", argc > 0 ? argv[0] : "sensor", error.c_str());
    return 1;
  }
  // Lives until the process ends: the platform keeps pointers to it.
  static HostSensor* sensor = new HostSensor(options);
  sim::sensor::attach_to_host(sensor->chip, sensor->clock);
  return 0;
}
