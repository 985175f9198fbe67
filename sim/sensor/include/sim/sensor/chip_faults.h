// Faults that the simulated chip can be told to commit.
//
// A fault applies to transfers whose first byte is `command` (kAnyCommand:
// every transfer of the fault's kind): it lets `skip` such transfers pass,
// then spoils the next `count` (kForever: all of them).
#ifndef SIM_SENSOR_CHIP_FAULTS_H_
#define SIM_SENSOR_CHIP_FAULTS_H_

#include <cstdint>

namespace sim::sensor {

enum class FaultKind {
  kNack,           // a one-byte command is answered with `value` instead of 0x01
  kTransferError,  // the transfer fails with result `value` (negative); nothing is clocked
  kCorruptEcho,    // a group write echoes data byte `value` (from 0) inverted
  kBrokenStream,   // a frame read (0x90) is broken as `stream_break` says at line `value`
  kTriggerFlicker, // with the threshold one step past the comparator's edge (on the firing
                   // side), status queries (0x40) answer alternately, asserted first when
                   // `value` is nonzero; skip and count apply to those queries only
};

enum class StreamBreak {
  kDropHeader,     // line `value` is sent without its 0x0A 0xAA header
  kEndAfterLine,   // the stream stops after line `value`; filler follows
  kBadLineNumber,  // line `value` carries line number 80 + `value`
};

inline constexpr int32_t kAnyCommand = -1;
inline constexpr int32_t kForever = -1;

struct ChipFault {
  FaultKind kind = FaultKind::kNack;
  int32_t command = kAnyCommand;
  int32_t skip = 0;
  int32_t count = 1;
  int32_t value = 0;
  StreamBreak stream_break = StreamBreak::kDropHeader;
};

}  // namespace sim::sensor

#endif  // SIM_SENSOR_CHIP_FAULTS_H_
