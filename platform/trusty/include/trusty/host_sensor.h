// Attachment of a sensor to the host process's SPI backend.
#ifndef PLATFORM_TRUSTY_HOST_SENSOR_H_
#define PLATFORM_TRUSTY_HOST_SENSOR_H_

#ifdef __cplusplus
extern "C" {
#endif

// Called once at process start, before the application's main, in the form
// of a main: argv[0] is the program name, argv[1] to argv[argc - 1] are the
// command-line options that begin with "--sensor-" in their order, argv[argc]
// is null. A sensor simulator linked into the process defines it to install
// its SPI backend (trusty/fp_device.h). Returns 0, or nonzero to end the
// process with status 2. The default definition, used when no sensor is
// linked in, does nothing and returns 0.
int host_sensor_configure(int argc, char** argv);

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_TRUSTY_HOST_SENSOR_H_
