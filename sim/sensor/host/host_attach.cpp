/*
 * Connects a simulated chip and clock to the platform through C callbacks, and turns command-line
 * options into chip settings. Attaching registers each object's address as a callback context, and
 * the callbacks cast it back, so the type registered and the type in the cast must agree. Option
 * parsing is separate and only fills the caller's options.
 */
#include "sim/sensor/host_attach.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "trusty/fp_device.h"
#include "trusty/host_clock.h"

namespace sim::sensor {

namespace {

int32_t chip_transfer(void* context, const trusty_spi_transfer* transfer) {
  return static_cast<SensorChip*>(context)->transfer(transfer->tx, transfer->rx, transfer->len,
                                                     transfer->speed_hz);
}

int64_t clock_read(void* context) { return static_cast<VirtualClock*>(context)->read_ns(); }

// Parses all of text as an unsigned number (decimal, or hex after 0x) no
// larger than limit.
bool parse_number(const char* text, uint64_t limit, uint64_t* value) {
  // strtoull accepts a minus sign and negates modulo 2^64, so "-1" would otherwise come out as the
  // largest value.
  if (*text == '\0' || *text == '-' || *text == '+') return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an earlier error would
  // reject a good number.
  errno = 0;
  const unsigned long long parsed = std::strtoull(text, &end, 0);
  if (errno != 0 || *end != '\0' || parsed > limit) return false;
  *value = parsed;
  return true;
}

}  // namespace

void attach_to_host(SensorChip& chip, VirtualClock& clock) {
  trusty_fp_set_spi_backend(chip_transfer, &chip);
  trusty_set_clock(clock_read, &clock);
}

void detach_from_host() {
  trusty_fp_set_spi_backend(nullptr, nullptr);
  trusty_set_clock(nullptr, nullptr);
}

bool parse_host_options(int argc, char** argv, ChipOptions* options, std::string* error) {
  static const char kChipId[] = "--sensor-chip-id=";
  static const char kSeed[] = "--sensor-seed=";
  for (int index = 1; index < argc; ++index) {
    const char* option = argv[index];
    uint64_t value = 0;
    // sizeof counts the terminating NUL, hence the - 1. For "--sensor-chip-id=0x88" the number
    // parsed starts at "0x88" and gives 136, while 256 exceeds the limit.
    if (std::strncmp(option, kChipId, sizeof kChipId - 1) == 0) {
      if (!parse_number(option + sizeof kChipId - 1, 0xFF, &value)) {
        *error = std::string("bad chip ID in ") + option;
        return false;
      }
      options->chip_id = static_cast<uint8_t>(value);
    } else if (std::strncmp(option, kSeed, sizeof kSeed - 1) == 0) {
      if (!parse_number(option + sizeof kSeed - 1, UINT64_MAX, &value)) {
        *error = std::string("bad seed in ") + option;
        return false;
      }
      options->seed = value;
    } else if (std::strcmp(option, "--sensor-silent") == 0) {
      options->answering = false;
    } else {
      *error = std::string("unknown sensor option ") + option;
      return false;
    }
  }
  return true;
}

}  // namespace sim::sensor
