// Attachment of a simulated chip to the Trusty stand-in of this process: the
// chip becomes the SPI backend of the kernel fingerprint device and its clock
// the platform clock.
#ifndef SIM_SENSOR_HOST_ATTACH_H_
#define SIM_SENSOR_HOST_ATTACH_H_

#include <string>

#include "sim/sensor/sensor_chip.h"

namespace sim::sensor {

// Installs chip as the SPI backend and clock as the platform clock. Neither
// is owned; both must stay alive until detach_from_host or the process ends.
void attach_to_host(SensorChip& chip, VirtualClock& clock);

// Removes the backend and restores the platform's own clock.
void detach_from_host();

// Reads the sensor options of the host process into *options:
//   --sensor-chip-id=N   chip ID answered to the query (decimal or 0x hex, 0 to 255)
//   --sensor-silent      the chip does not answer at all
//   --sensor-seed=N      seed of the chip's noise, offsets and filler
// argv[1] to argv[argc - 1] are parsed; argv[0] is the program name. Returns
// true; false with *error set (and *options partly updated) for an unknown
// option or a bad value.
bool parse_host_options(int argc, char** argv, ChipOptions* options, std::string* error);

}  // namespace sim::sensor

#endif  // SIM_SENSOR_HOST_ATTACH_H_
