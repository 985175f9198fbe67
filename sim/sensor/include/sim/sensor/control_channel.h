// The simulator's control channel: a Unix stream socket "sensor-control" in
// the host process's runtime directory, apart from the trusted application's
// port, through which tests and tools change what lies on the simulated
// sensor. The application never sees it: it learns of a finger only through
// the SPI bytes and the trigger status.
//
// One request is one line, answered by one line ("ok ..." or "error ..."):
//   place <finger> <impression>        finger N's impression M (seeds)
//   partial <finger> <impression> <c>  the same touch with coverage c (0.3 .. 1)
//   moving <finger> <impression> <c> <d>
//                                      a sliding touch: frames alternate between
//                                      coverage c and d (0.3 .. 1 each)
//   lifting <finger> <impression> <n>  the drawn touch, then less contact frame by
//                                      frame down to coverage 0.3 over n frames
//                                      (1 .. 16), then nothing on the sensor
//   lift                               nothing on the sensor
//   noise <counts>                     temporal noise of later frames (0 .. 200)
//   drift <counts>                     background level offset (-2000 .. 2000)
//   fault <kind> <command> <skip> <count> <value>
//                                      injects a chip fault: kind nack, transfer or
//                                      echo; command a first byte or -1 for any; count
//                                      -1 for ever
//   clear-faults                       removes every injected fault
//   advance <ms>                       moves virtual time forward
//   trigger                            "ok 1" while the trigger line asserts, else "ok 0"
//   wait-trigger <ms>                  advances virtual time in 1 ms steps until the
//                                      trigger asserts ("ok <ms waited>") or ms pass
//                                      ("error timeout")
#ifndef SIM_SENSOR_CONTROL_CHANNEL_H_
#define SIM_SENSOR_CONTROL_CHANNEL_H_

#include <mutex>
#include <string>

#include "sim/sensor/finger_scene.h"
#include "sim/sensor/sensor_chip.h"
#include "sim/sensor/virtual_clock.h"

namespace sim::sensor {

inline constexpr char kControlSocketName[] = "sensor-control";

// What the channel acts on; `lock` guards the chip, scene and clock against
// the application's thread (the host glue takes it for each transfer and
// clock read).
struct ControlTarget {
  std::mutex& lock;
  VirtualClock& clock;
  FingerScene& scene;
  SensorChip& chip;
};

// Executes one request line under target.lock; returns the answer line
// (without its newline).
std::string execute_control(ControlTarget& target, const std::string& line);

// Listens on <runtime_dir>/sensor-control and serves every connection on a
// detached thread for the rest of the process. Returns false (with *error)
// when the socket cannot be made; target must live as long as the process.
bool start_control_channel(ControlTarget* target, const std::string& runtime_dir, std::string* error);

}  // namespace sim::sensor

#endif  // SIM_SENSOR_CONTROL_CHANNEL_H_
