// Default sensor attachment: no sensor, no SPI backend. Weak, so that a
// sensor simulator linked into the process replaces it.
#include "trusty/host_sensor.h"

extern "C" __attribute__((weak)) int host_sensor_configure(int argc, char** argv) {
  (void)argc;
  (void)argv;
  return 0;
}
