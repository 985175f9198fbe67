// The driver on the Trusty stand-in with a virtual clock. Every transfer is
// recorded; by default the simulated chip answers it, and a test may answer
// instead with a script of its own.
#ifndef FINGERPRINT_TA_SENSOR_TESTS_SENSOR_FIXTURE_H_
#define FINGERPRINT_TA_SENSOR_TESTS_SENSOR_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fp_log.h"
#include "sensor/chip_config.h"
#include "sensor/spi_transfer.h"
#include "sim/sensor/finger_scene.h"
#include "sim/sensor/host_attach.h"
#include "trusty/fp_device.h"
#include "trusty/fp_device_log.h"
#include "trusty/host_clock.h"

using Bytes = std::vector<uint8_t>;

struct RecordedTransfer {
  Bytes tx;
  uint32_t speed_hz;
};

class SensorTest : public ::testing::Test {
 protected:
  // Answers one transfer into rx (len bytes); returns the transfer's result.
  using Script = std::function<int32_t(const Bytes& tx, uint8_t* rx)>;

  void SetUp() override {
    g_logFlag = 1;
    std::memset(&g_sensorChip, 0, sizeof g_sensorChip);
    spi_desc_init();
    trusty_fp_log_clear();
    use_chip({});
    trusty_set_clock(read_clock, &clock_);
    trusty_fp_set_spi_backend(record_transfer, this);
    ::testing::internal::CaptureStderr();
  }

  void TearDown() override {
    if (capturing_) ::testing::internal::GetCapturedStderr();
    sim::sensor::detach_from_host();
  }

  // Replaces the chip with a fresh one (clock and scene kept).
  void use_chip(const sim::sensor::ChipOptions& options) {
    chip_ = std::make_unique<sim::sensor::SensorChip>(clock_, scene_, options);
    script_ = nullptr;
  }

  // Identifies the chip as the driver does at initialisation, then forgets
  // the transfers and log lines that took.
  void identify() {
    ASSERT_EQ(vextal_reg_init(), 0);
    transfers_.clear();
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
  }

  // Everything logged since SetUp (or identify); ends the capture.
  std::string log() {
    capturing_ = false;
    return ::testing::internal::GetCapturedStderr();
  }

  // The first bytes of each recorded transfer, for short commands.
  std::vector<uint8_t> first_bytes() const {
    std::vector<uint8_t> bytes;
    for (const RecordedTransfer& transfer : transfers_) bytes.push_back(transfer.tx[0]);
    return bytes;
  }

  // Expects exactly one kernel notification: request with a two-byte
  // little-endian payload of value.
  static void expect_only_notification(uint32_t request, int32_t value) {
    ASSERT_EQ(trusty_fp_log_count(), 1u);
    trusty_fp_notification record;
    ASSERT_EQ(trusty_fp_log_get(0, &record), 0);
    EXPECT_EQ(record.request, request);
    ASSERT_EQ(record.length, 2u);
    EXPECT_EQ(record.payload[0] | record.payload[1] << 8, value);
  }

  sim::sensor::VirtualClock clock_{100'000'000'000};
  sim::sensor::FingerScene scene_{1};
  std::unique_ptr<sim::sensor::SensorChip> chip_;
  Script script_;
  std::vector<RecordedTransfer> transfers_;

 private:
  static int64_t read_clock(void* context) {
    return static_cast<sim::sensor::VirtualClock*>(context)->read_ns();
  }

  static int32_t record_transfer(void* context, const trusty_spi_transfer* transfer) {
    auto* test = static_cast<SensorTest*>(context);
    Bytes tx(transfer->tx, transfer->tx + transfer->len);
    test->transfers_.push_back({tx, transfer->speed_hz});
    if (test->script_) return test->script_(tx, transfer->rx);
    return test->chip_->transfer(transfer->tx, transfer->rx, transfer->len, transfer->speed_hz);
  }

  bool capturing_ = true;
};

#endif  // FINGERPRINT_TA_SENSOR_TESTS_SENSOR_FIXTURE_H_
