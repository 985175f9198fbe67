// The simulated sensor of a host trusted-application process: a chip with no
// finger on it, on a virtual clock, attached to the Trusty stand-in.
#ifndef SIM_SENSOR_HOST_SENSOR_H_
#define SIM_SENSOR_HOST_SENSOR_H_

namespace sim::sensor {

// A trusty_host_sensor_attach (trusty/host_sensor.h): builds the chip from
// the --sensor- options (see parse_host_options) and attaches it for the
// rest of the process. Returns 0, or 1 with a message on standard error for
// a bad option.
int attach_host_sensor(int argc, char** argv);

}  // namespace sim::sensor

#endif  // SIM_SENSOR_HOST_SENSOR_H_
