// Image records: headers, copies and releases through the memory hooks.
#include <cstring>

#include "core/alg_image.h"
#include "testing/heap_checked_test.h"

namespace {

class AlgImageTest : public HeapCheckedTest {};

TEST_F(AlgImageTest, CreateFillsTheHeaderAndReleaseRefIsIdempotent) {
  AlgImage* img = createImage(7, 3, 2);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 7);
  EXPECT_EQ(img->height, 3);
  EXPECT_EQ(img->elemBytes, 2);
  // Steps and sizes count bytes: 7 pixels of 2 bytes give a step of 14, and 3 such rows give 42.
  EXPECT_EQ(img->step, 14);
  EXPECT_EQ(img->size, 42);
  EXPECT_EQ(test_allocator::stats().liveBytes, static_cast<int64_t>(sizeof(AlgImage)) + 42);
  releaseImageRef(&img);
  EXPECT_EQ(img, nullptr);
  // The first release cleared the pointer, so this one finds null and must do nothing.
  releaseImageRef(&img);
  releaseImageRef(nullptr);
}

TEST_F(AlgImageTest, CreateReturnsNullWithoutLeakingWhenEitherAllocationFails) {
  // With k = 2 the first block already exists when the second request fails, so createImage has to
  // give it back before returning null.
  for (int k = 1; k <= 2; ++k) {
    test_allocator::failAllocation(k);
    EXPECT_EQ(createImage(4, 4, 1), nullptr) << k;
  }
}

TEST_F(AlgImageTest, InitImageHeaderLeavesTheDataAlone) {
  AlgImage* img = createImage(10, 10, 2);
  void* data = img->data;
  // The new shape needs 80 of the 200 bytes allocated; only the header changes.
  initImageHeader(img, 5, 4, 4);
  EXPECT_EQ(img->step, 20);
  EXPECT_EQ(img->size, 80);
  EXPECT_EQ(img->data, data);
  releaseImage(img);
}

struct CopyCase {
  const char* name;
  int32_t dstWidth, dstHeight, dstElemBytes;
  bool keepsBuffer;
};

TEST_F(AlgImageTest, CopyKeepsOrReplacesTheDestinationBuffer) {
  const CopyCase cases[] = {
      {"same shape", 6, 5, 2, true},
      {"larger destination", 12, 10, 2, true},
      {"smaller destination", 3, 2, 2, false},
      {"other element size", 6, 5, 1, false},
  };
  // The source needs 60 bytes. A destination of 240 keeps its buffer and just takes the new shape,
  // while those of 12 and 30 bytes have to get another.
  for (const CopyCase& c : cases) {
    AlgImage* src = createImage(6, 5, 2);
    // As 7 is odd, all 60 bytes differ, so a shifted copy cannot pass the comparison.
    for (int32_t i = 0; i < src->size; ++i) static_cast<uint8_t*>(src->data)[i] = static_cast<uint8_t>(i * 7);
    AlgImage* dst = createImage(c.dstWidth, c.dstHeight, c.dstElemBytes);
    void* before = dst->data;
    copyImage(src, dst);
    EXPECT_EQ(dst->data == before, c.keepsBuffer) << c.name;
    EXPECT_EQ(dst->width, 6) << c.name;
    EXPECT_EQ(dst->height, 5) << c.name;
    EXPECT_EQ(dst->step, 12) << c.name;
    EXPECT_EQ(dst->size, 60) << c.name;
    EXPECT_EQ(dst->elemBytes, 2) << c.name;
    EXPECT_EQ(std::memcmp(dst->data, src->data, 60), 0) << c.name;
    releaseImage(src);
    releaseImage(dst);
  }
}

TEST_F(AlgImageTest, CopyFromNullOrWithoutMemoryLeavesTheDestination) {
  AlgImage* dst = createImage(2, 2, 1);
  std::memset(dst->data, 9, 4);
  copyImage(nullptr, dst);
  EXPECT_EQ(dst->width, 2);

  AlgImage* src = createImage(4, 4, 1);
  void* before = dst->data;
  // Armed once both images exist, so it hits the copy's own request: 16 source bytes do not fit in
  // 4.
  test_allocator::failAllocation(1);
  copyImage(src, dst);
  EXPECT_EQ(dst->data, before);
  EXPECT_EQ(dst->width, 2);
  EXPECT_EQ(dst->size, 4);
  releaseImage(src);
  releaseImage(dst);
}

}  // namespace
