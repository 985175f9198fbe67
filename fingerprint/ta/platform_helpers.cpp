// Millisecond clock, secure random bytes and busy-wait delay over the
// platform's calls.
#include "fp_log.h"
#include "fp_platform.h"
#include "trusty/random.h"
#include "trusty/time.h"

extern "C" int64_t fp_get_time_ms(void) {
  int64_t nanoseconds = 0;
  if (gettime(0, 0, &nanoseconds) != 0) {
    FP_LOG_ALWAYS("gettime failed!!!!! %llu\n", static_cast<unsigned long long>(nanoseconds));
  }
  return nanoseconds / 1000000;
}

extern "C" int fp_get_random(void* buffer, size_t length) {
  return trusty_random_bytes(buffer, length);
}

extern "C" void fp_delay_ms(int32_t ms) {
  if (ms < 0) return;
  uint32_t start = static_cast<uint32_t>(fp_get_time_ms());
  // The low 32 bits wrap after 49 days; their signed difference does not.
  while (static_cast<int32_t>(static_cast<uint32_t>(fp_get_time_ms()) - start) <= ms) {
  }
}
