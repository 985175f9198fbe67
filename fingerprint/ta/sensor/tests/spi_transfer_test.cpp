// The transfer descriptor and the clock choice of the SPI transport.
#include "sensor/spi_transfer.h"

#include <gtest/gtest.h>

#include "sensor_fixture.h"

namespace {

using SpiTransferTest = SensorTest;

// Calls vextal_spi_readWrite with scripts in place of the simulated chip, so each test picks the
// transfer's result itself. What the call did is then read from g_spiDesc, its wire image, the
// transfers the fixture recorded and the captured log. le32 reads the image's little-endian words,
// widening the top byte before the shift so that it cannot reach a sign bit.
uint32_t le32(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

TEST_F(SpiTransferTest, WireImageFollowsTheDeviceLayout) {
  uint8_t tx[20] = {0x90};
  uint8_t rx[20] = {};
  script_ = [](const Bytes&, uint8_t*) { return 0; };
  ASSERT_EQ(vextal_spi_readWrite(tx, rx, sizeof tx, sizeof rx), 0);

  uint8_t image[SPI_DESC_WIRE_SIZE];
  // The non-zero fill makes skipped bytes visible: the zeros expected below, bytes 20 to 23
  // included, must really be written.
  std::memset(image, 0xEE, sizeof image);
  spi_desc_wire_image(&g_spiDesc, image);
  EXPECT_EQ(le32(image + 0), 6000000u);
  EXPECT_EQ(image[4], 0);
  EXPECT_EQ(image[5], 0);
  EXPECT_EQ(image[6], 8);
  EXPECT_EQ(image[7], 1);
  // The image has four bytes per address, so on a 64-bit host just the low half of each pointer is
  // compared.
  EXPECT_EQ(le32(image + 8), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(rx)));
  EXPECT_EQ(le32(image + 12), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tx)));
  EXPECT_EQ(le32(image + 16), 20u);
  for (int index = 20; index < 24; ++index) EXPECT_EQ(image[index], 0) << index;
}

TEST_F(SpiTransferTest, ShortTransfersRunAt4_8MHzLongerOnesAt6MHz) {
  struct Case {
    uint32_t length;
    uint32_t speed;
  };
  // 15 and 16 bytes sit on either side of the switch in clock speed.
  const Case cases[] = {{1, 4800000},  {4, 4800000},  {7, 4800000},
                        {15, 4800000}, {16, 6000000}, {51200, 6000000}};
  script_ = [](const Bytes&, uint8_t*) { return 0; };
  for (const Case& c : cases) {
    Bytes buffer(c.length, 0x66);
    // The log of transfers grows with each call; emptying it keeps this length's transfer at index
    // 0.
    transfers_.clear();
    ASSERT_EQ(vextal_spi_readWrite(buffer.data(), buffer.data(), c.length, c.length), 0);
    ASSERT_EQ(transfers_.size(), 1u);
    EXPECT_EQ(transfers_[0].speed_hz, c.speed) << c.length;
    EXPECT_EQ(transfers_[0].tx.size(), c.length);
    EXPECT_EQ(g_spiDesc.speed_hz, c.speed);
  }
}

TEST_F(SpiTransferTest, KernelResultIsReturnedUnchanged) {
  uint8_t byte = 0x0C;
  // A positive result is passed through too, but unlike -5 it leaves no log line.
  script_ = [](const Bytes&, uint8_t*) { return 3; };
  EXPECT_EQ(vextal_spi_readWrite(&byte, &byte, 1, 1), 3);
  script_ = [](const Bytes&, uint8_t*) { return -5; };
  EXPECT_EQ(vextal_spi_readWrite(&byte, &byte, 1, 1), -5);
  g_logFlag = 0;
  EXPECT_EQ(vextal_spi_readWrite(&byte, &byte, 1, 1), -5);
  // Only the negative result is logged, and only while the log flag is set.
  EXPECT_EQ(log(), "vextalTA::[vextal_spi_readWrite] SPI_WRITE_AND_READ failed![-5]\n");
}

TEST_F(SpiTransferTest, NoBackendFailsTheTransfer) {
  // Undoes the backend that SetUp installed, so the transfer reaches neither script nor chip.
  trusty_fp_set_spi_backend(nullptr, nullptr);
  uint8_t byte = 0x0C;
  EXPECT_NE(vextal_spi_readWrite(&byte, &byte, 1, 1), 0);
}

}  // namespace
