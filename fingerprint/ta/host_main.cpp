// Host entry of vextalTA: the Trusty stand-in's start-up with the simulated
// sensor attached; the application's own main runs as trusty_app_main.
#include "sim/sensor/host_sensor.h"
#include "trusty/host.h"

int main(int argc, char** argv) { return trusty_host_main(argc, argv, sim::sensor::attach_host_sensor); }
