// The start-up record's bytes as the platform reads them.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "manifest.h"

namespace {

TEST(ManifestTest, HoldsTheUuidHeapAndStackInTheDeviceLayout) {
  const std::vector<uint8_t> expected = {
      0xf6, 0xbe, 0x04, 0x43, 0xe5, 0x36, 0x91, 0x4d,  // 4304bef6-36e5-4d91
      0x94, 0xb0, 0x1e, 0xa4, 0xcd, 0x51, 0xd4, 0x0c,  // 94b0-1ea4cd51d40c
      0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00,  // minimum heap 8 MiB
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00,  // minimum stack 256 KiB
  };
  std::vector<uint8_t> bytes(sizeof(g_ta_manifest));
  memcpy(bytes.data(), &g_ta_manifest, bytes.size());
  EXPECT_EQ(bytes, expected);
}

}  // namespace
