// Model of the fingerprint sensor chip, driven only by the bytes on its SPI
// wire.
//
// Protocol: one-byte commands are acknowledged with 0x01 clocked back in the
// same transfer (0x00 low power, 0x0C 0x0C 0x18 work mode, 0x14 finger-down
// and 0x84 finger-up trigger mode, 0xA0 latch a frame, 0x18 alone before a
// status query). In work mode the chip answers "tfff" (0x74) with its chip ID
// in byte 3 and accepts register groups (0x21, 0x22, 0x27, 0x28, 0x2E, two
// filler bytes, data), answering each data byte with the register's previous
// content. The status query 0x40 answers 0x80 in byte 3 while the trigger is
// asserted. 0x90 returns the latched frame as a line stream: filler, then per
// line 0x0A 0xAA, a spare byte, the line number, 160 bytes high byte first
// and a spare byte, starting at an offset that varies from read to read.
//
// The background level falls as the gain register (byte 3 of group 0x21)
// rises; the trigger compares the threshold in that same register with the
// scene's level (lower with a finger on): asserted in finger-down mode while
// the threshold is above the level, in finger-up mode while it is below, and
// never during the settling time after the mode was entered.
#ifndef SIM_SENSOR_SENSOR_CHIP_H_
#define SIM_SENSOR_SENSOR_CHIP_H_

#include <cstdint>
#include <vector>

#include "sim/sensor/chip_faults.h"
#include "sim/sensor/scene.h"
#include "sim/sensor/virtual_clock.h"

namespace sim::sensor {

struct ChipOptions {
  uint8_t chip_id = 0x88;
  bool answering = true;           // false: the chip drives nothing, every byte reads 0x00
  uint8_t calibrated_gain = 0xC4;  // highest gain whose background mean is above 1,920
  int32_t level_per_gain_step = 24;
  uint8_t idle_trigger_level = 0xA8;   // trigger level with no finger
  uint8_t finger_trigger_drop = 0x40;  // how far a finger covering everything lowers it
  int64_t trigger_settle_ns = 50'000'000;
  int32_t max_stream_offset = 200;  // first line record starts 1 to 1 + this bytes in
  uint64_t seed = 1;
};

enum class ChipMode { kIdle, kWork, kFingerDownTrigger, kFingerUpTrigger, kLowPower };

class SensorChip {
 public:
  static constexpr int32_t kCalibratedLevel = 1920;
  static constexpr int32_t kRegisterBytes = 13;

  // The clock and the scene are not owned and must outlive the chip.
  SensorChip(VirtualClock& clock, Scene& scene, const ChipOptions& options = {});

  // One full-duplex transfer of len bytes from tx into rx (they may be the
  // same buffer); advances the clock by its time on the wire. Returns 0, or
  // the error of an injected transfer fault (rx then unchanged), or -1 for a
  // clock speed of 0.
  int32_t transfer(const uint8_t* tx, uint8_t* rx, uint32_t len, uint32_t speed_hz);

  void inject(const ChipFault& fault);
  void clear_faults() { faults_.clear(); }

  // Background mean of an empty sensor at the given gain register value.
  int32_t background_level(uint8_t gain) const;
  // The scene's trigger level now.
  int32_t trigger_level() const;

  // True while the trigger line asserts (what the status query reports).
  // Flicker (an injected kTriggerFlicker fault) shows only in status queries.
  bool trigger_asserted() const;

  ChipMode mode() const { return mode_; }
  // Register data byte `index` of the group with command `group_command`
  // (0 for an unknown group).
  uint8_t register_byte(uint8_t group_command, int32_t index) const;
  uint64_t frames_latched() const { return frames_latched_; }

 private:
  int32_t bank_index(uint8_t group_command) const;
  const ChipFault* take_fault(FaultKind kind, uint8_t command);
  uint8_t one_byte_command(uint8_t command);
  void group_write(const uint8_t* tx, uint8_t* rx, uint32_t len);
  bool comparator_active() const;
  bool at_flicker_step() const;
  void trigger_status(uint8_t* rx, uint32_t len);
  void line_stream(uint8_t* rx, uint32_t len);
  uint8_t filler_byte(uint8_t previous);

  VirtualClock& clock_;
  Scene& scene_;
  ChipOptions options_;
  std::vector<ChipFault> faults_;
  std::vector<uint8_t> tx_copy_;
  ChipMode mode_ = ChipMode::kIdle;
  int32_t work_steps_ = 0;  // consecutive 0x0C seen (at most 2)
  uint8_t banks_[5][kRegisterBytes];
  uint8_t trigger_threshold_ = 0;
  int64_t trigger_since_ns_ = 0;
  bool flicker_asserts_next_ = false;
  std::vector<uint16_t> frame_;
  bool frame_latched_ = false;
  uint64_t frames_latched_ = 0;
  uint64_t random_state_;
};

}  // namespace sim::sensor

#endif  // SIM_SENSOR_SENSOR_CHIP_H_
