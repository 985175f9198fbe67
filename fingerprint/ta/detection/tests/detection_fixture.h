// Calibration and detection on the simulated chip, over the port socket or
// in process, each test from the application's initial detection state.
#ifndef FINGERPRINT_TA_DETECTION_TESTS_DETECTION_FIXTURE_H_
#define FINGERPRINT_TA_DETECTION_TESTS_DETECTION_FIXTURE_H_

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "detection/calibration.h"
#include "detection/detection_requests.h"
#include "detection/finger_detection.h"
#include "fp_protocol.h"
#include "sensor/detection_codes.h"
#include "socket_fixture.h"

class DetectionTest : public SocketTest {
 protected:
  void SetUp() override {
    SocketTest::SetUp();
    g_calibration = {};
    std::memset(&g_deviceContext, 0, sizeof g_deviceContext);
    g_irq = {};
    g_detection = {};
    g_convWindow = {};
    g_esdStart = {};
  }

  static int32_t mean(const std::vector<uint16_t>& frame) {
    return static_cast<int32_t>(std::accumulate(frame.begin(), frame.end(), int64_t{0}) /
                                static_cast<int64_t>(frame.size()));
  }

  // Mean of an empty-sensor frame of the fixture's scene at a gain, from the
  // chip model's level curve.
  int32_t model_mean(uint8_t gain) {
    std::vector<uint16_t> frame(SENSOR_PIXELS);
    scene_.render(chip_->background_level(gain), 4242, frame.data());
    return mean(frame);
  }

  // The gain calibration must find: in the half of the range that the first
  // probe (0xE0) points to, the highest gain below the half's top whose mean
  // stays above the target (the bisection never probes the top itself).
  uint8_t model_gain_crossing() {
    const bool low_half = model_mean(0xE0) < CALIB_TARGET_MEAN;
    const int32_t first = low_half ? 0xA0 : 0xE0;
    const int32_t last = low_half ? 0xDF : 0xFF;
    int32_t crossing = first;
    for (int32_t gain = first; gain < last; ++gain) {
      if (model_mean(static_cast<uint8_t>(gain)) > CALIB_TARGET_MEAN) crossing = gain;
    }
    return static_cast<uint8_t>(crossing);
  }

  uint64_t bytes_sent() const {
    uint64_t bytes = 0;
    for (const RecordedTransfer& transfer : transfers_) bytes += transfer.tx.size();
    return bytes;
  }
};

#endif  // FINGERPRINT_TA_DETECTION_TESTS_DETECTION_FIXTURE_H_
