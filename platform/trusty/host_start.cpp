// Start-up code of a host process running a trusted application.
//
// The application's main takes no arguments, as on the device; its source is
// compiled with main renamed to trusty_app_main (see CMakeLists.txt).
// trusty_host_main reads the host command line, prepares the stand-in and
// then runs it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "trusty/host.h"

int trusty_app_main();

namespace {

const char kSensorPrefix[] = "--sensor-";

int Usage(const char* program) {
  fprintf(stderr, "usage: %s <runtime-dir> [--sensor-<option>...]\n", program);
  return 2;
}

}  // namespace

int trusty_host_main(int argc, char** argv, trusty_host_sensor_attach attach_sensor) {
  const char* program = argc > 0 ? argv[0] : "trusted-app";
  const char* runtime_dir = nullptr;
  std::vector<char*> sensor_args = {const_cast<char*>(program)};
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], kSensorPrefix, sizeof(kSensorPrefix) - 1) == 0) {
      sensor_args.push_back(argv[i]);
    } else if (runtime_dir == nullptr && argv[i][0] != '-') {
      runtime_dir = argv[i];
    } else {
      fprintf(stderr, "%s: unexpected argument %s\n", program, argv[i]);
      return Usage(program);
    }
  }
  if (runtime_dir == nullptr) return Usage(program);
  if (trusty_host_set_runtime_dir(runtime_dir) != 0) return 2;
  int sensor_argc = static_cast<int>(sensor_args.size());
  sensor_args.push_back(nullptr);
  if (attach_sensor != nullptr && attach_sensor(sensor_argc, sensor_args.data()) != 0) {
    fprintf(stderr, "%s: sensor configuration failed\n", program);
    return 2;
  }
  return trusty_app_main();
}
