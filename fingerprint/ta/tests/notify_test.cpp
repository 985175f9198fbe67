// Kernel notifications as the fingerprint device stand-in records them.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "fp_notify.h"
#include "trusty/fp_device.h"
#include "trusty/fp_device_log.h"

namespace {

// Sends each kind of notification once, the finger list twice, and reads the device log back in
// the order of the calls. Words turns a payload into 32-bit words and drops an incomplete last
// one, so it suits only payloads that are multiples of 4 bytes.
std::vector<uint32_t> Words(const trusty_fp_notification& record) {
  std::vector<uint32_t> words(record.length / 4);
  memcpy(words.data(), record.payload, words.size() * 4);
  return words;
}

TEST(NotifyTest, EachNotificationCarriesItsRequestAndPayload) {
  // The log outlives a test, so it is emptied first to make the indexes start at 0, and again at
  // the end.
  trusty_fp_log_clear();
  fp_notify_match(0x51);
  EXPECT_EQ(fp_notify_read_val(), 0u);
  const uint32_t ids[] = {7, 9, 3};
  fp_notify_finger_list(3, ids);
  fp_notify_finger_list(0, nullptr);
  fp_notify_driver_test();

  ASSERT_EQ(trusty_fp_log_count(), 5u);
  trusty_fp_notification record;
  ASSERT_EQ(trusty_fp_log_get(0, &record), 0);
  EXPECT_EQ(record.request, uint32_t{TRUSTY_FP_IOCTL_MATCH});
  EXPECT_EQ(Words(record), std::vector<uint32_t>({0x51}));
  ASSERT_EQ(trusty_fp_log_get(1, &record), 0);
  EXPECT_EQ(record.request, uint32_t{TRUSTY_FP_IOCTL_READ_VAL});
  EXPECT_EQ(Words(record), std::vector<uint32_t>({0}));
  ASSERT_EQ(trusty_fp_log_get(2, &record), 0);
  EXPECT_EQ(record.request, uint32_t{TRUSTY_FP_IOCTL_FINGER_LIST});
  // The count comes first, then the ids: 3 followed by 7, 9, 3.
  EXPECT_EQ(Words(record), std::vector<uint32_t>({3, 7, 9, 3}));
  ASSERT_EQ(trusty_fp_log_get(3, &record), 0);
  EXPECT_EQ(Words(record), std::vector<uint32_t>({0}));
  ASSERT_EQ(trusty_fp_log_get(4, &record), 0);
  EXPECT_EQ(record.request, uint32_t{TRUSTY_FP_IOCTL_DRIVER_TEST});
  // Two bytes would give 2 / 4 = 0 words, hence the separate 16-bit copy.
  ASSERT_EQ(record.length, 2u);
  uint16_t value;
  memcpy(&value, record.payload, 2);
  EXPECT_EQ(value, 14);
  trusty_fp_log_clear();
}

}  // namespace
