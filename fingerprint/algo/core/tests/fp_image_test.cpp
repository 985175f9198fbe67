// The image descriptor check and copy shared by every entry.
#include <cstring>
#include <vector>

#include "core/fp_image.h"
#include "testing/heap_checked_test.h"

namespace {

class FpImageTest : public HeapCheckedTest {};

TEST_F(FpImageTest, AcceptsOnlyEightyByEightyEightBitOneChannelWithData) {
  std::vector<uint8_t> pixels(80 * 80, 7);
  // The accepted descriptor. Each rejected case below changes a single field of it, so a failure
  // names the check at fault.
  const FpImage valid{pixels.data(), 80, 80, 8, 1, 1, 1};
  struct Case {
    const char* name;
    FpImage image;
    bool valid;
  };
  const Case cases[] = {
      {"sensor image", valid, true},
      {"16 bits", {pixels.data(), 80, 80, 16, 1, 1, 1}, false},
      {"3 channels", {pixels.data(), 80, 80, 8, 3, 1, 1}, false},
      {"no data", {nullptr, 80, 80, 8, 1, 1, 1}, false},
      {"narrow", {pixels.data(), 64, 80, 8, 1, 1, 1}, false},
      {"short", {pixels.data(), 80, 79, 8, 1, 1, 1}, false},
      {"negative", {pixels.data(), -80, 80, 8, 1, 1, 1}, false},
      {"host fields ignored", {pixels.data(), 80, 80, 8, 1, 0, 0}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(isValidFpImage(&c.image), c.valid) << c.name;
  EXPECT_FALSE(isValidFpImage(nullptr));
}

TEST_F(FpImageTest, CopyIsAnIndependentEightBitImage) {
  std::vector<uint8_t> pixels(80 * 80);
  // The values repeat after 256 bytes, not after 80, so neighbouring rows differ and a wrong step
  // would show.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
  const FpImage image{pixels.data(), 80, 80, 8, 1, 1, 1};
  AlgImage* copy = copyFpImage(&image);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->elemBytes, 1);
  EXPECT_EQ(copy->step, 80);
  EXPECT_EQ(std::memcmp(copy->data, pixels.data(), pixels.size()), 0);
  // The copy must own its pixels, as the caller's buffer may change or go away; releaseImage then
  // frees the copy alone.
  EXPECT_NE(copy->data, pixels.data());
  releaseImage(copy);
  // Set after the successful copy, so the very first request of the next one fails and null must
  // come back.
  test_allocator::failAllocation(1);
  EXPECT_EQ(copyFpImage(&image), nullptr);
}

}  // namespace
