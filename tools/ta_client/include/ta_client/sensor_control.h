// Client of the simulated sensor's control channel (socket "sensor-control"
// in the runtime directory of a host vextalTA): one request line, one
// answer line.
#ifndef TOOLS_TA_CLIENT_SENSOR_CONTROL_H_
#define TOOLS_TA_CLIENT_SENSOR_CONTROL_H_

#include <string>

namespace vextal_ta_client {

class SensorControl {
 public:
  // Connects to <runtime_dir>/sensor-control; not open (with *error when
  // given) when that fails.
  static SensorControl Open(const std::string& runtime_dir, std::string* error);

  SensorControl(SensorControl&& other) noexcept;
  SensorControl& operator=(SensorControl&& other) noexcept;
  SensorControl(const SensorControl&) = delete;
  SensorControl& operator=(const SensorControl&) = delete;
  ~SensorControl();

  bool is_open() const { return fd_ >= 0; }

  // Sends request (one line, without newline) and returns the answer line,
  // e.g. "ok" or "error ..."; "" when the channel failed or closed.
  std::string Send(const std::string& request);

 private:
  explicit SensorControl(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::string pending_;
};

}  // namespace vextal_ta_client

#endif  // TOOLS_TA_CLIENT_SENSOR_CONTROL_H_
