// Virtual time of the simulated platform.
//
// SPI transfers advance it by their duration on the wire, and every read of
// the platform clock advances it by one tick, so the busy waits of the
// trusted application end at once in real time while their virtual duration
// stays what the code asked for.
#ifndef SIM_SENSOR_VIRTUAL_CLOCK_H_
#define SIM_SENSOR_VIRTUAL_CLOCK_H_

#include <cstdint>

namespace sim::sensor {

class VirtualClock {
 public:
  static constexpr int64_t kDefaultTickNs = 10'000;

  explicit VirtualClock(int64_t start_ns = 0, int64_t tick_ns = kDefaultTickNs)
      : now_ns_(start_ns), tick_ns_(tick_ns) {}

  // The current virtual time; does not advance it.
  int64_t now_ns() const { return now_ns_; }

  // Moves time forward by ns (negative values are ignored).
  void advance_ns(int64_t ns) {
    if (ns > 0) now_ns_ += ns;
  }

  // One read of the platform clock: returns the current time, then advances
  // it by one tick.
  int64_t read_ns() {
    const int64_t now = now_ns_;
    now_ns_ += tick_ns_;
    return now;
  }

 private:
  int64_t now_ns_;
  int64_t tick_ns_;
};

}  // namespace sim::sensor

#endif  // SIM_SENSOR_VIRTUAL_CLOCK_H_
