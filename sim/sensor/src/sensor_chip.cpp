/*
 * Models a sensor chip at byte level: a transfer charges virtual time, then answers from mode,
 * register banks and the latched frame. A single byte acts as a command that may change the mode
 * or latch a frame, while longer transfers are register writes, ID or status queries, or frame
 * reads. Register writes and the ID query need work mode, and a trigger mode can be entered only
 * from there, taking its threshold from the gain register. A frame read carries lines only once a
 * frame has been latched. Injected faults are consulted along these paths and can replace, delay
 * or spoil the normal result.
 */
#include "sim/sensor/sensor_chip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mix_hash.h"

namespace sim::sensor {

namespace {

constexpr uint8_t kAck = 0x01;
constexpr uint8_t kNoAnswer = 0x00;
constexpr uint8_t kLowPower = 0x00;
constexpr uint8_t kWorkStep = 0x0C;
constexpr uint8_t kWorkFinal = 0x18;
constexpr uint8_t kTriggerDown = 0x14;
constexpr uint8_t kTriggerUp = 0x84;
constexpr uint8_t kLatchFrame = 0xA0;
constexpr uint8_t kReadFrame = 0x90;
constexpr uint8_t kChipIdQuery = 0x74;
constexpr uint8_t kStatusQuery = 0x40;
constexpr uint8_t kStatusAsserted = 0x80;
constexpr uint8_t kGroupCommands[5] = {0x21, 0x22, 0x27, 0x28, 0x2E};
constexpr int32_t kGroupHeader = 3;
constexpr int32_t kGainRegister = 3;  // data byte of group 0x21
// Has to cover the 4-byte header, kLineBytes of samples and the zero written after them.
constexpr int32_t kRecordBytes = 165;
constexpr int32_t kLineBytes = kLinePixels * 2;
constexpr int64_t kTransferOverheadNs = 5'000;

// Power-on register contents, different from every configuration the driver
// writes, so that a first write never echoes what it wrote.
constexpr uint8_t kPowerOn[5][4] = {{0x30, 0x00, 0xF0, 0x80},
                                    {0x00, 0x00, 0x00, 0x00},
                                    {0x20, 0x00, 0x00, 0x00},
                                    {0x00, 0x00, 0x00, 0x00},
                                    {0x00, 0x00, 0x00, 0x00}};

}  // namespace

// Seeding random_state_ from the options makes filler bytes and stream offsets repeat from run to
// run for the same sequence of transfers.
SensorChip::SensorChip(VirtualClock& clock, Scene& scene, const ChipOptions& options)
    : clock_(clock), scene_(scene), options_(options), frame_(kFramePixels, 0), random_state_(options.seed) {
  // A kPowerOn row supplies four bytes; whatever else a bank holds starts at zero.
  std::memset(banks_, 0, sizeof banks_);
  for (int32_t bank = 0; bank < 5; ++bank) std::memcpy(banks_[bank], kPowerOn[bank], sizeof kPowerOn[bank]);
}

// The level falls by level_per_gain_step for each gain step. With a step of 40, calibrated_gain
// gives kCalibratedLevel + 20 and the next gain up gives kCalibratedLevel - 20.
int32_t SensorChip::background_level(uint8_t gain) const {
  // Half a step above the target at calibrated_gain, so that the target lies
  // between two gains and no frame noise decides which side a probe is on.
  const int32_t level = kCalibratedLevel + options_.level_per_gain_step / 2 +
                        options_.level_per_gain_step * (static_cast<int32_t>(options_.calibrated_gain) - gain);
  return std::clamp(level, 0, kMaxSample);
}

// Contact lowers the level in proportion to the covered share. An idle level of 0xA8 and a drop of
// 0x40 give 0x68 at full contact.
int32_t SensorChip::trigger_level() const {
  return options_.idle_trigger_level -
         static_cast<int32_t>(std::lround(scene_.contact_share() * options_.finger_trigger_drop));
}

// Returns -1 for anything but a group command; transfer() relies on this to filter what reaches
// group_write().
int32_t SensorChip::bank_index(uint8_t group_command) const {
  for (int32_t bank = 0; bank < 5; ++bank) {
    if (kGroupCommands[bank] == group_command) return bank;
  }
  return -1;
}

// An unknown group or an index out of range reads as 0, which a caller cannot tell from a register
// holding 0.
uint8_t SensorChip::register_byte(uint8_t group_command, int32_t index) const {
  const int32_t bank = bank_index(group_command);
  if (bank < 0 || index < 0 || index >= kRegisterBytes) return 0;
  return banks_[bank][index];
}

// The flicker phase is shared by all flicker faults, so the latest one injected sets which answer
// comes next.
void SensorChip::inject(const ChipFault& fault) {
  if (fault.kind == FaultKind::kTriggerFlicker) flicker_asserts_next_ = fault.value != 0;
  faults_.push_back(fault);
}

// The earliest injected match wins. A fault still skipping lets the search go on, so later faults
// see the same command and may use up their own skips. Skip 1 with count 2 passes one match,
// spoils two, then stays in the list without effect; a negative count never runs out.
const ChipFault* SensorChip::take_fault(FaultKind kind, uint8_t command) {
  for (ChipFault& fault : faults_) {
    if (fault.kind != kind || (fault.command != kAnyCommand && fault.command != command)) continue;
    if (fault.skip > 0) {
      --fault.skip;
      continue;
    }
    if (fault.count == 0) continue;
    if (fault.count > 0) --fault.count;
    return &fault;
  }
  return nullptr;
}

int32_t SensorChip::transfer(const uint8_t* tx, uint8_t* rx, uint32_t len, uint32_t speed_hz) {
  if (speed_hz == 0) return -1;
  // Time is charged before any failure or empty transfer is handled. 6,000 bytes at 6 MHz cost
  // 8,000,000 ns plus the overhead; the 64-bit cast keeps the product from overflowing.
  clock_.advance_ns(kTransferOverheadNs + static_cast<int64_t>(len) * 8 * 1'000'000'000 / speed_hz);
  if (len == 0) return 0;
  // Returns before rx is written, and before the answering check, so a silent chip can fail a
  // transfer too.
  if (const ChipFault* fault = take_fault(FaultKind::kTransferError, tx[0])) return fault->value;
  if (!options_.answering) {
    std::memset(rx, 0, len);
    return 0;
  }
  // rx may be tx: keep what was sent before answering.
  tx_copy_.assign(tx, tx + len);
  const uint8_t command = tx_copy_[0];

  if (len == 1) {
    rx[0] = one_byte_command(command);
    return 0;
  }
  // Any longer transfer breaks a begun work sequence.
  work_steps_ = 0;
  // Positions that no branch below fills read as zero, including the whole reply to a query
  // refused in the current mode.
  std::memset(rx, kNoAnswer, len);
  if (command == kReadFrame) {
    line_stream(rx, len);
  } else if (command == kStatusQuery) {
    trigger_status(rx, len);
  } else if (command == kChipIdQuery && len >= 4 && mode_ == ChipMode::kWork) {
    rx[3] = options_.chip_id;
  } else if (bank_index(command) >= 0 && mode_ == ChipMode::kWork) {
    group_write(tx_copy_.data(), rx, len);
  }
  return 0;
}

uint8_t SensorChip::one_byte_command(uint8_t command) {
  // Checked first, so a refused command changes no mode and latches nothing; the fault's value
  // becomes the reply.
  if (const ChipFault* fault = take_fault(FaultKind::kNack, command)) {
    work_steps_ = 0;
    return static_cast<uint8_t>(fault->value);
  }
  if (command == kWorkStep) {
    // Capped at two, so extra 0x0C bytes before 0x18 do no harm.
    work_steps_ = std::min(work_steps_ + 1, 2);
    return kAck;
  }
  const bool work_sequence_done = work_steps_ == 2;
  work_steps_ = 0;
  switch (command) {
    case kWorkFinal:
      // Alone, 0x18 only announces a status query.
      if (work_sequence_done) mode_ = ChipMode::kWork;
      return kAck;
    case kLowPower:
      mode_ = ChipMode::kLowPower;
      return kAck;
    case kTriggerDown:
    case kTriggerUp:
      // Switching from one trigger mode to the other therefore takes a new work sequence.
      if (mode_ != ChipMode::kWork) return kNoAnswer;
      mode_ = command == kTriggerDown ? ChipMode::kFingerDownTrigger : ChipMode::kFingerUpTrigger;
      // The threshold is captured on entry, and settling is counted from this moment.
      trigger_threshold_ = banks_[0][kGainRegister];
      trigger_since_ns_ = clock_.now_ns();
      return kAck;
    case kLatchFrame:
      // Adding the frame count to the seed gives successive frames different noise that still
      // repeats from run to run.
      scene_.render(background_level(banks_[0][kGainRegister]), mix_hash(options_.seed + frames_latched_),
                    frame_.data());
      frame_latched_ = true;
      ++frames_latched_;
      return kAck;
    default:
      return kNoAnswer;
  }
}

// Swaps data into the bank and returns the old contents, so a write is verified by sending it
// twice. tx must not overlap rx, which is already zeroed. A two-byte transfer gives data_bytes -1
// and the loop does not run.
void SensorChip::group_write(const uint8_t* tx, uint8_t* rx, uint32_t len) {
  uint8_t* bank = banks_[bank_index(tx[0])];
  const int32_t data_bytes = std::min(static_cast<int32_t>(len) - kGroupHeader, kRegisterBytes);
  for (int32_t index = 0; index < data_bytes; ++index) {
    rx[kGroupHeader + index] = bank[index];
    bank[index] = tx[kGroupHeader + index];
  }
  // Spoils the echo but not the register. A value outside the data bytes uses up the fault without
  // effect.
  if (const ChipFault* fault = take_fault(FaultKind::kCorruptEcho, tx[0])) {
    if (fault->value >= 0 && fault->value < data_bytes) rx[kGroupHeader + fault->value] ^= 0xFF;
  }
}

bool SensorChip::comparator_active() const {
  if (mode_ != ChipMode::kFingerDownTrigger && mode_ != ChipMode::kFingerUpTrigger) return false;
  return clock_.now_ns() - trigger_since_ns_ >= options_.trigger_settle_ns;
}

// Both comparisons are strict, so a threshold equal to the level never asserts. At level 0xA8,
// finger-down fires from 0xA9 upwards and finger-up from 0xA7 downwards.
bool SensorChip::trigger_asserted() const {
  if (!comparator_active()) return false;
  const int32_t level = trigger_level();
  return mode_ == ChipMode::kFingerDownTrigger ? trigger_threshold_ > level : trigger_threshold_ < level;
}

bool SensorChip::at_flicker_step() const {
  if (!comparator_active()) return false;
  const int32_t step = mode_ == ChipMode::kFingerDownTrigger ? 1 : -1;
  return trigger_threshold_ == trigger_level() + step;
}

void SensorChip::trigger_status(uint8_t* rx, uint32_t len) {
  bool asserted = trigger_asserted();
  // The step is tested first so that status queries at other thresholds do not use up the fault.
  if (at_flicker_step() && take_fault(FaultKind::kTriggerFlicker, kStatusQuery)) {
    asserted = flicker_asserts_next_;
    flicker_asserts_next_ = !flicker_asserts_next_;
  }
  if (len >= 4 && asserted) rx[3] = kStatusAsserted;
}

uint8_t SensorChip::filler_byte(uint8_t previous) {
  const uint8_t byte = static_cast<uint8_t>(mix_hash(random_state_++));
  // Filler never forms a line header.
  return (previous == 0x0A && byte == 0xAA) ? 0xAB : byte;
}

// Fills the whole buffer with filler, then lays line records over it, so gaps and the tail stay
// filler.
void SensorChip::line_stream(uint8_t* rx, uint32_t len) {
  uint8_t previous = 0;
  for (uint32_t index = 0; index < len; ++index) previous = rx[index] = filler_byte(previous);
  // Returning here also leaves a pending stream fault unused. Reading does not clear the latch, so
  // a second read resends the same frame at a newly drawn offset.
  if (!frame_latched_) return;

  const ChipFault* fault = take_fault(FaultKind::kBrokenStream, kReadFrame);
  // Ranges from 1 to max_stream_offset + 1, so at least one filler byte precedes the first record.
  const int64_t offset = 1 + static_cast<int64_t>(mix_hash(random_state_++) %
                                                  static_cast<uint64_t>(options_.max_stream_offset + 1));
  for (int32_t line = 0; line < kFrameLines; ++line) {
    if (fault && fault->stream_break == StreamBreak::kEndAfterLine && line > fault->value) break;
    uint8_t record[kRecordBytes] = {0x0A, 0xAA, 0x00, static_cast<uint8_t>(line)};
    for (int32_t pixel = 0; pixel < kLinePixels; ++pixel) {
      const uint16_t sample = frame_[line * kLinePixels + pixel];
      // Samples go out high byte first: 1,920 is sent as 0x07 0x80.
      record[4 + 2 * pixel] = static_cast<uint8_t>(sample >> 8);
      record[5 + 2 * pixel] = static_cast<uint8_t>(sample);
    }
    record[4 + kLineBytes] = 0x00;
    if (fault && fault->value == line) {
      if (fault->stream_break == StreamBreak::kDropHeader) record[0] = record[1] = 0x00;
      if (fault->stream_break == StreamBreak::kBadLineNumber)
        record[3] = static_cast<uint8_t>(kFrameLines + line);
    }
    const int64_t start = offset + static_cast<int64_t>(line) * kRecordBytes;
    // The last record may be cut anywhere, and lines starting past the end write nothing.
    for (int32_t byte = 0; byte < kRecordBytes && start + byte < static_cast<int64_t>(len); ++byte) {
      rx[start + byte] = record[byte];
    }
  }
}

}  // namespace sim::sensor
