// The simulated sensor of the host trusted-application process: the
// synthetic-finger sensor of the seed with no finger on it, on a virtual
// clock, configured from the process's --sensor- options, with its control
// channel in the runtime directory.
#include "sim/sensor/host_sensor.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "sim/sensor/control_channel.h"
#include "sim/sensor/finger_scene.h"
#include "sim/sensor/host_attach.h"
#include "trusty/fp_device.h"
#include "trusty/host.h"
#include "trusty/host_clock.h"

namespace {

// Start of virtual time: well after 0, which the application reads as "never".
constexpr int64_t kStartNs = 100'000'000'000;

struct HostSensor {
  std::mutex lock;  // the application's thread against the control channel's
  sim::sensor::VirtualClock clock{kStartNs};
  sim::sensor::FingerScene scene;
  sim::sensor::SensorChip chip;
  sim::sensor::ControlTarget control{lock, clock, scene, chip};

  explicit HostSensor(const sim::sensor::ChipOptions& options)
      : scene(options.seed), chip(clock, scene, options) {}
};

int32_t locked_transfer(void* context, const trusty_spi_transfer* transfer) {
  auto* sensor = static_cast<HostSensor*>(context);
  std::lock_guard<std::mutex> hold(sensor->lock);
  return sensor->chip.transfer(transfer->tx, transfer->rx, transfer->len, transfer->speed_hz);
}

int64_t locked_clock(void* context) {
  auto* sensor = static_cast<HostSensor*>(context);
  std::lock_guard<std::mutex> hold(sensor->lock);
  return sensor->clock.read_ns();
}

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
  trusty_fp_set_spi_backend(locked_transfer, sensor);
  trusty_set_clock(locked_clock, sensor);
  const char* runtime_dir = trusty_host_runtime_dir();
  if (runtime_dir != nullptr && !sim::sensor::start_control_channel(&sensor->control, runtime_dir, &error)) {
    std::fprintf(stderr, "%s: %s\n", argc > 0 ? argv[0] : "sensor", error.c_str());
    return 1;
  }
  return 0;
}
