// crc16_calc against its check values and a bit-at-a-time model.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fp_crc16.h"
#include "storage_test_support.h"

namespace {

// Checks crc16_calc in three ways: against known results, against the bitwise model at several
// lengths, and with a size that does not fit its 16-bit count. Each test builds its own input and
// shares nothing with the others.
TEST(Crc16Test, CheckValues) {
  const struct {
    const char* text;
    uint16_t crc;
  } cases[] = {{"123456789", 0xCE3C}, {"abc", 0x6229}, {"", 0xFFFF}};
  for (const auto& c : cases) {
    EXPECT_EQ(crc16_calc(reinterpret_cast<const uint8_t*>(c.text), static_cast<uint16_t>(strlen(c.text))), c.crc)
        << c.text;
  }
  EXPECT_EQ(crc16_calc(nullptr, 0), 0xFFFF);
}

TEST(Crc16Test, TableMatchesTheBitwiseModelOnEveryByteValue) {
  std::vector<uint8_t> data(4096);
  // 131 is odd, so every full run of 256 indices yields each byte value once, and i >> 8 shifts
  // the pattern from run to run.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
  for (size_t length : {1u, 2u, 255u, 256u, 1000u, 4096u}) {
    EXPECT_EQ(crc16_calc(data.data(), static_cast<uint16_t>(length)), BitwiseCrc(data.data(), length)) << length;
  }
}

TEST(Crc16Test, ASixteenBitCountCoversA70000ByteTemplateOverItsFirst4464Bytes) {
  std::vector<uint8_t> blob(70000);
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i ^ (i >> 9));
  const uint16_t crc = crc16_calc(blob.data(), static_cast<uint16_t>(blob.size()));
  EXPECT_EQ(static_cast<uint16_t>(blob.size()), 4464);
  EXPECT_EQ(crc, BitwiseCrc(blob.data(), 4464));
  blob[4464] ^= 0xFF;  // beyond the count: unseen
  EXPECT_EQ(crc16_calc(blob.data(), static_cast<uint16_t>(blob.size())), crc);
  // Index 4463 is the last counted byte. Byte 4464 is still flipped, so the new CRC comes from
  // this change alone.
  blob[4463] ^= 0xFF;
  EXPECT_NE(crc16_calc(blob.data(), static_cast<uint16_t>(blob.size())), crc);
}

}  // namespace
