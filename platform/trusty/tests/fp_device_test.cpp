// The kernel fingerprint device: SPI routing and the notification log.
#include <gtest/gtest.h>
#include <string.h>

#include "trusty/fp_device.h"
#include "trusty/fp_device_log.h"

namespace {

// Drives trusty_fp_ioctl down its two paths: SPI requests go to an installed backend, and
// notifications go to a log that is read back by index. Recorder is the backend: its static
// Transfer gets the instance back through the context pointer, copies the request and returns a
// result the test chose. Backend and log outlive a single test, so the tests uninstall the one and
// clear the other.
struct Recorder {
  trusty_spi_transfer seen = {};
  int calls = 0;
  int32_t result = 0;

  static int32_t Transfer(void* context, const trusty_spi_transfer* transfer) {
    Recorder* recorder = static_cast<Recorder*>(context);
    recorder->seen = *transfer;
    ++recorder->calls;
    // Answers each byte plus one, so 0x74 sent must come back as 0x75, which shows that the reply
    // reaches the caller's own rx buffer.
    for (uint32_t i = 0; i < transfer->len; ++i) transfer->rx[i] = static_cast<uint8_t>(transfer->tx[i] + 1);
    return recorder->result;
  }
};

TEST(FpDeviceTest, SpiRequestGoesToTheBackend) {
  uint8_t tx[4] = {0x74, 0x66, 0x66, 0x66};
  uint8_t rx[4] = {};
  trusty_spi_transfer transfer = {4800000, 8, rx, tx, 4};
  EXPECT_EQ(trusty_fp_ioctl(TRUSTY_FP_DEVICE_HANDLE, TRUSTY_FP_IOCTL_SPI, &transfer), -1);  // none

  Recorder recorder;
  // Differs from the -1 given without a backend, so the next call shows that the backend's own
  // result is passed through.
  recorder.result = -3;
  trusty_fp_set_spi_backend(&Recorder::Transfer, &recorder);
  EXPECT_EQ(trusty_fp_ioctl(TRUSTY_FP_DEVICE_HANDLE, TRUSTY_FP_IOCTL_SPI, &transfer), -3);
  EXPECT_EQ(recorder.calls, 1);
  EXPECT_EQ(recorder.seen.speed_hz, 4800000u);
  EXPECT_EQ(recorder.seen.len, 4u);
  EXPECT_EQ(rx[0], 0x75);
  EXPECT_EQ(trusty_fp_log_count(), 0u);  // transfers are not notifications
  trusty_fp_set_spi_backend(nullptr, nullptr);
}

TEST(FpDeviceTest, NotificationsAreRecordedWithTheirPayloads) {
  trusty_fp_log_clear();
  uint32_t feature = 0x1234;
  uint32_t read_val = 0;
  uint32_t list[8] = {7, 1, 2, 3, 4, 5, 6, 7};  // count 7: five are kept
  uint16_t driver = 14;
  EXPECT_EQ(trusty_fp_ioctl(TRUSTY_FP_DEVICE_HANDLE, TRUSTY_FP_IOCTL_MATCH, &feature), 0);
  EXPECT_EQ(trusty_fp_ioctl(TRUSTY_FP_DEVICE_HANDLE, TRUSTY_FP_IOCTL_READ_VAL, &read_val), 0);
  EXPECT_EQ(trusty_fp_ioctl(TRUSTY_FP_DEVICE_HANDLE, TRUSTY_FP_IOCTL_FINGER_LIST, list), 0);
  EXPECT_EQ(trusty_fp_ioctl(TRUSTY_FP_DEVICE_HANDLE, TRUSTY_FP_IOCTL_DRIVER_TEST, &driver), 0);
  ASSERT_EQ(trusty_fp_log_count(), 4u);

  trusty_fp_notification record;
  ASSERT_EQ(trusty_fp_log_get(0, &record), 0);
  EXPECT_EQ(record.request, uint32_t{TRUSTY_FP_IOCTL_MATCH});
  EXPECT_EQ(record.length, 4u);
  EXPECT_EQ(memcmp(record.payload, &feature, 4), 0);
  ASSERT_EQ(trusty_fp_log_get(2, &record), 0);
  EXPECT_EQ(record.request, uint32_t{TRUSTY_FP_IOCTL_FINGER_LIST});
  // Six words of 4 bytes: the count and five entries. The count word is kept as sent, 7, although
  // only five entries follow it.
  EXPECT_EQ(record.length, 24u);
  EXPECT_EQ(memcmp(record.payload, list, 24), 0);
  ASSERT_EQ(trusty_fp_log_get(3, &record), 0);
  EXPECT_EQ(record.length, 2u);
  EXPECT_EQ(memcmp(record.payload, &driver, 2), 0);

  // A marker: index 4 is one past the last record, and a failed read must leave the caller's
  // record as it was.
  record.request = 99;
  EXPECT_EQ(trusty_fp_log_get(4, &record), -1);
  EXPECT_EQ(record.request, 99u);
  trusty_fp_log_clear();
  EXPECT_EQ(trusty_fp_log_count(), 0u);
}

TEST(FpDeviceTest, OtherHandlesAndRequestsAreRefused) {
  trusty_fp_log_clear();
  uint32_t value = 0;
  EXPECT_EQ(trusty_fp_ioctl(6, 1, &value), -1);
  EXPECT_EQ(trusty_fp_ioctl(7, 4, &value), -1);
  EXPECT_EQ(trusty_fp_ioctl(TRUSTY_FP_DEVICE_HANDLE, TRUSTY_FP_IOCTL_MATCH, nullptr), -1);
  EXPECT_EQ(trusty_fp_log_count(), 0u);
}

}  // namespace
