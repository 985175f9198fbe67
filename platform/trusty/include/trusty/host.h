// Host process set-up of the Trusty stand-in.
//
// An application linked with the trusty_host_start library becomes a host
// process (its main, compiled as trusty_app_main, runs unchanged): the
// executable's own main calls trusty_host_main, which reads the command line
//   <program> <runtime-dir> [--sensor-<option>...]
// sets the runtime directory and hands the --sensor- options to the sensor
// attachment it was given before the application's main runs. A bad command
// line ends the process with status 2 and a message on standard error.
#ifndef PLATFORM_TRUSTY_HOST_H_
#define PLATFORM_TRUSTY_HOST_H_

#include "trusty/host_sensor.h"

#ifdef __cplusplus
extern "C" {
#endif

// Starts the host process as above and returns trusty_app_main's status, or
// 2 for a bad command line, a runtime directory that cannot be used or a
// failed attach. attach_sensor may be null: no sensor, and the --sensor-
// options are accepted and ignored.
int trusty_host_main(int argc, char** argv, trusty_host_sensor_attach attach_sensor);

// Makes `dir` the directory where port sockets are created, creating it with
// mode 0700 when missing. An existing directory must belong to this user and
// grant nothing to group or others, so that only this user can reach the
// ports. Returns 0, or -1 with a message on standard error; on failure the
// previous directory stays in force. The path is copied.
int trusty_host_set_runtime_dir(const char* dir);

// The runtime directory in force, or "" before one was set. The string
// stays valid until the next trusty_host_set_runtime_dir.
const char* trusty_host_runtime_dir(void);

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_TRUSTY_HOST_H_
