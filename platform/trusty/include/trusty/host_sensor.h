// Attachment of a sensor to the host process's SPI backend.
#ifndef PLATFORM_TRUSTY_HOST_SENSOR_H_
#define PLATFORM_TRUSTY_HOST_SENSOR_H_

#ifdef __cplusplus
extern "C" {
#endif

// Attaches a sensor (installs its SPI backend, trusty/fp_device.h), called
// once by trusty_host_main before the application's main, in the form of a
// main: argv[0] is the program name, argv[1] to argv[argc - 1] are the
// command-line options that begin with "--sensor-" in their order, argv[argc]
// is null. Returns 0, or nonzero to end the process with status 2.
typedef int (*trusty_host_sensor_attach)(int argc, char** argv);

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_TRUSTY_HOST_SENSOR_H_
