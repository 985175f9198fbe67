// gettime over a replaceable clock; the host's monotonic clock by default.
#include <errno.h>
#include <time.h>

#include <mutex>

#include "trusty/errors.h"
#include "trusty/host_clock.h"
#include "trusty/time.h"

namespace {

struct InstalledClock {
  trusty_clock_fn read;
  void* context;
};

// Guards g_clock, so that a reader never sees one clock's function paired with another's context.
std::mutex g_mutex;
InstalledClock g_clock = {nullptr, nullptr};

int64_t MonotonicNanoseconds() {
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return ERR_GENERIC;
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

extern "C" void trusty_set_clock(trusty_clock_fn clock, void* context) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_clock = InstalledClock{clock, context};
}

extern "C" int32_t gettime(uint32_t clock_id, uint32_t flags, int64_t* time_ns) {
  (void)clock_id;
  (void)flags;
  if (time_ns == nullptr) return ERR_INVALID_ARGS;
  InstalledClock clock;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    clock = g_clock;
  }
  // The installed clock runs on a copy, outside the lock, so it may itself call trusty_set_clock
  // or gettime without deadlock.
  int64_t now = clock.read != nullptr ? clock.read(clock.context) : MonotonicNanoseconds();
  // Errors must fit the 32-bit result: -13 is passed on as it is, while -5000000000 becomes
  // ERR_GENERIC.
  if (now < 0) return now < INT32_MIN ? ERR_GENERIC : static_cast<int32_t>(now);
  *time_ns = now;
  return 0;
}
