// The feature record: binary image packing, the flag split and its exchange
// order, and extraction on captures without keypoints.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/alg_memory.h"
#include "features/extract_ftr.h"
#include "testing/heap_checked_test.h"

namespace {

// Follows a capture on its way into a feature record: packing to one bit per pixel, sorting
// keypoints by the brightness under them, and the full extractFtr run. The first tests call
// packBinaryImage and splitByFlag directly on small images, where each bit and each exchange can
// be predicted. The last one refills a record that already holds data, to show which fields are
// kept, which are reset and what happens to the old image.
class ExtractFtrTest : public HeapCheckedTest {};

// The caller owns the image and has to release it. The fill relies on size being the byte count of
// the pixel data.
AlgImage* filledImage(int32_t width, int32_t height, uint8_t value) {
  AlgImage* img = createImage(width, height, 1);
  std::memset(img->data, value, static_cast<size_t>(img->size));
  return img;
}

uint8_t* bytes(AlgImage* img) { return static_cast<uint8_t*>(img->data); }

TEST_F(ExtractFtrTest, PacksPixelsAboveTwoHundredLeastSignificantBitFirst) {
  AlgImage* img = filledImage(19, 2, 0);  // 19 columns: the last 3 are dropped
  // 201 is the lowest value that sets a bit. Columns 0, 3 and 7 exceed 200 and give 1 + 8 + 128 =
  // 0b10001001.
  const uint8_t row0[16] = {201, 200, 0, 255, 0, 0, 0, 201, 200, 200, 200, 200, 200, 200, 200, 201};
  std::memcpy(bytes(img), row0, 16);
  bytes(img)[16] = 255;  // dropped column
  // Input rows are 19 bytes apart, packed rows 2, so column 2 of row 1 comes back as bit 2 of
  // packed byte 2.
  bytes(img)[19 + 2] = 250;
  AlgImage* packed = packBinaryImage(img);
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(packed->width, 2);
  EXPECT_EQ(packed->height, 2);
  EXPECT_EQ(packed->elemBytes, 1);
  EXPECT_EQ(bytes(packed)[0], 0b10001001);
  EXPECT_EQ(bytes(packed)[1], 0b10000000);
  EXPECT_EQ(bytes(packed)[2], 0b00000100);
  EXPECT_EQ(bytes(packed)[3], 0);
  releaseImage(packed);
  releaseImage(img);
}

struct SplitCase {
  const char* name;
  std::vector<uint16_t> flags;  // wanted flag per keypoint, in input order
  std::vector<int16_t> order;   // resulting order of the input indices
  int32_t flag0Count;
};

// The split is not stable. A bright record found from the front trades places with a dark one
// found from the back until the two searches meet: 1 0 1 0 1 0 swaps 0 with 5, then 2 with 3,
// giving 5 1 3 2 4 0.
TEST_F(ExtractFtrTest, FlagSplitExchangesFromBothEnds) {
  const SplitCase cases[] = {
      {"empty", {}, {}, 0},
      {"single bright", {1}, {0}, 0},
      {"A B C = 1 0 0", {1, 0, 0}, {2, 1, 0}, 2},
      {"all bright", {1, 1, 1, 1}, {0, 1, 2, 3}, 0},
      {"all dark", {0, 0, 0}, {0, 1, 2}, 3},
      {"alternating", {1, 0, 1, 0, 1, 0}, {5, 1, 3, 2, 4, 0}, 3},
      {"dark tail", {0, 1, 1, 0, 0}, {0, 4, 3, 2, 1}, 3},
  };
  for (const SplitCase& c : cases) {
    // Bright keypoints sit on a 255 capture column, dark ones on 0.
    AlgImage* capture = filledImage(80, 80, 0);
    for (int y = 0; y < 80; ++y)
      for (int x = 40; x < 80; ++x) bytes(capture)[y * 80 + x] = 255;
    std::vector<FtrPoint> points(c.flags.size());
    for (size_t i = 0; i < points.size(); ++i) {
      points[i] = FtrPoint{};
      // Coordinates are in 1/256 pixel. Columns 20 and 60 are far from the step at 40, so the five
      // pixels summed for the flag are all 0 or all 255.
      points[i].x = static_cast<int16_t>((c.flags[i] ? 60 : 20) * 256);
      points[i].y = static_cast<int16_t>((10 + i) * 256);
      // The input index travels inside the record, so the check below also notices an exchange
      // that moves only part of it.
      points[i].descriptor[0] = static_cast<uint32_t>(i);
    }
    EXPECT_EQ(splitByFlag(capture, points.data(), static_cast<int32_t>(points.size())), c.flag0Count) << c.name;
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(points[i].descriptor[0], static_cast<uint32_t>(c.order[i])) << c.name << " " << i;
      EXPECT_EQ(points[i].flag, c.flags[c.order[i]]) << c.name << " " << i;
    }
    releaseImage(capture);
  }
}

TEST_F(ExtractFtrTest, BrightFlagNeedsACrossSumAbove644) {
  for (const int32_t sum : {644, 645}) {
    AlgImage* capture = filledImage(80, 80, 0);
    const int32_t px = 30, py = 40;
    const int32_t cross[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (int i = 0; i < 5; ++i) {
      // Spreads the sum as evenly as integers allow: 644 becomes four times 129 and one 128, 645
      // five times 129.
      bytes(capture)[(py + cross[i][1]) * 80 + px + cross[i][0]] = static_cast<uint8_t>(sum / 5 + (i < sum % 5));
    }
    // The neighbouring diagonal does not count.
    bytes(capture)[(py + 1) * 80 + px + 1] = 255;
    FtrPoint point = {};
    // Rounding x to column 31 would sum 129 + 129 + 255 = 513 and lose the bright flag in the 645
    // case.
    point.x = static_cast<int16_t>(px * 256 + 255);  // the high byte selects the pixel
    point.y = static_cast<int16_t>(py * 256 + 128);
    splitByFlag(capture, &point, 1);
    EXPECT_EQ(point.flag, sum > 644 ? 1 : 0) << sum;
    releaseImage(capture);
  }
}

TEST_F(ExtractFtrTest, CaptureWithoutKeypointsStillGetsTheBinaryImage) {
  AlgImage* capture = filledImage(80, 80, 255);
  // A 3 × 3 window touching this row averages 6 × 255 / 9 = 170, which is under the packing
  // threshold.
  for (int x = 0; x < 80; ++x) bytes(capture)[5 * 80 + x] = 0;  // one dark row
  FtrRecord* record = newFtrRecord();
  // The fields to be kept and the fields to be reset all start nonzero, so a mistake in either
  // direction is visible.
  record->reserved[0] = 11;
  record->reserved[1] = 12;
  record->spare = 13;
  record->quality = 5;
  record->matchCount = 6;
  record->image = createImage(10, 80, 1);  // an old image, released by the refill
  ASSERT_TRUE(extractFtr(capture, record));
  EXPECT_EQ(record->nKeypoints, 0);
  EXPECT_EQ(record->flag0Count, 0);
  EXPECT_EQ(record->quality, 0);
  EXPECT_EQ(record->matchCount, 0);
  EXPECT_EQ(record->reserved[0], 11);
  EXPECT_EQ(record->reserved[1], 12);
  EXPECT_EQ(record->spare, 13);
  ASSERT_NE(record->image, nullptr);
  EXPECT_EQ(record->image->width, 10);
  EXPECT_EQ(record->image->height, 80);
  // The 3 × 3 box darkens rows 4 to 6 below 200; every other row is all ones.
  for (int y = 0; y < 80; ++y)
    for (int k = 0; k < 10; ++k)
      EXPECT_EQ(bytes(record->image)[y * 10 + k], (y >= 4 && y <= 6) ? 0 : 0xFF) << y << " " << k;
  freeFtrRecord(&record);
  // A second call on the same variable has to report 1 rather than free the record again.
  EXPECT_EQ(freeFtrRecord(&record), 1);
  releaseImage(capture);
}

}  // namespace
