// A chip on its own clock with the synthetic-finger scene, and helpers that talk to it
// the way the driver does.
#ifndef SIM_SENSOR_TESTS_CHIP_FIXTURE_H_
#define SIM_SENSOR_TESTS_CHIP_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/finger/master_print.h"
#include "sim/sensor/finger_scene.h"
#include "sim/sensor/sensor_chip.h"

namespace sim::sensor {

using Bytes = std::vector<uint8_t>;

class ChipTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kSpeed = 6'000'000;
  static constexpr uint64_t kSensorSeed = 1;

  explicit ChipTest(ChipOptions options = {}) : chip_(clock_, scene_, options) {}

  // One transfer; fails the test when the chip reports an error.
  Bytes send(const Bytes& tx) {
    Bytes rx(tx.size(), 0xEE);
    EXPECT_EQ(chip_.transfer(tx.data(), rx.data(), static_cast<uint32_t>(tx.size()), kSpeed), 0);
    return rx;
  }
  uint8_t command(uint8_t byte) { return send({byte})[0]; }
  void enter_work_mode() {
    command(0x0C);
    command(0x0C);
    command(0x18);
    ASSERT_EQ(chip_.mode(), ChipMode::kWork);
  }
  // Writes the gain (or threshold) register the way the base configuration does.
  void write_group0(uint8_t value) { send({0x21, 0x66, 0x66, 0x36, 0x08, 0xFD, value}); }
  // Latches a frame and reads a stream of `size` bytes.
  Bytes read_stream(uint32_t size) {
    command(0xA0);
    Bytes tx(size, 0x66);
    tx[0] = 0x90;
    return send(tx);
  }

  VirtualClock clock_;
  FingerScene scene_{kSensorSeed};
  SensorChip chip_;
};

// A finger pressed on the middle of the sensor (whole contact).
inline const sim::finger::Impression& pressed_finger() {
  static const sim::finger::Impression impression =
      sim::finger::renderImpression(sim::finger::MasterPrint::generate(7), sim::finger::Touch{});
  return impression;
}

// Decodes a line stream as a reader must: headers found by scanning, each
// line placed by its number. Returns the lines found in order.
inline std::vector<int32_t> decode_stream(const Bytes& stream, std::vector<uint16_t>* frame) {
  std::vector<int32_t> lines;
  for (size_t index = 0; index + 164 < stream.size();) {
    if (stream[index] == 0x0A && stream[index + 1] == 0xAA && stream[index + 3] < kFrameLines) {
      const int32_t line = stream[index + 3];
      for (int32_t pixel = 0; pixel < kLinePixels; ++pixel) {
        (*frame)[line * kLinePixels + pixel] =
            static_cast<uint16_t>(stream[index + 4 + 2 * pixel] << 8 | stream[index + 5 + 2 * pixel]);
      }
      lines.push_back(line);
      index += 165;
    } else {
      ++index;
    }
  }
  return lines;
}

}  // namespace sim::sensor

#endif  // SIM_SENSOR_TESTS_CHIP_FIXTURE_H_
