// Feature handles: lifecycle, argument checks, refills, the enrolment
// sample record, clean failure at every allocation, and a golden hash of
// the complete output on a fixed integer capture (any 32/64-bit or compiler
// difference in the arithmetic changes it).
#include <cstdint>
#include <cstring>
#include <vector>

#include "alg_api.h"
#include "core/alg_memory.h"
#include "features/ftr_record.h"
#include "testing/feature_hash.h"
#include "testing/heap_checked_test.h"
#include "testing/synthetic_capture.h"

namespace {

// Drives the public feature calls on one synthetic 80 × 80 capture and compares whole records
// through recordHash. A handle is created, filled as often as wanted and destroyed; a refill works
// on the same record, so pointers to it stay usable between calls. The allocator counters show
// what a call leaves behind, and failAllocation forces errors at a chosen allocation. Registration
// sessions must give the same features as a plain handle.
class FtrHandleTest : public HeapCheckedTest {
 protected:
  std::vector<uint8_t> pixels_ = syntheticCapture(1);
  // Points into pixels_, which therefore has to be declared first, since members are initialised
  // in declaration order, and must not be resized afterwards.
  FpImage image_{pixels_.data(), 80, 80, 8, 1, 1, 1};
};

TEST_F(FtrHandleTest, CreateComputeDestroy) {
  FtrHandle* handle = CreateFtr();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ((*handle->matchInfo)->hint, -1);
  EXPECT_EQ((*handle->matchInfo)->transform, nullptr);
  // Fetched once and read after both computations, which holds only because ComputeFtr fills the
  // existing record in place.
  const FtrRecord* record = *handle->ftr;
  EXPECT_EQ(record->nKeypoints, 0);
  EXPECT_EQ(record->image, nullptr);
  EXPECT_EQ(record->reserved[0], 0);
  EXPECT_EQ(record->spare, 0);

  ASSERT_EQ(ComputeFtr(&image_, handle), ALG_OK);
  EXPECT_GT(record->nKeypoints, 10);
  EXPECT_LE(record->nKeypoints, kMaxKeypoints);
  for (int32_t k = 0; k < record->nKeypoints; ++k) {
    // Flag 0 records come first: with flag0Count = 3, points 0 to 2 carry flag 0 and the rest flag
    // 1.
    EXPECT_EQ(record->points[k].flag, k < record->flag0Count ? 0 : 1) << k;
    EXPECT_EQ(record->points[k].descriptor[0] & 1u, 0u) << k;
  }
  const uint64_t first = recordHash(*record);
  ASSERT_EQ(ComputeFtr(&image_, handle), ALG_OK);  // refill: the old binary image is released
  EXPECT_EQ(recordHash(*record), first);

  (*handle->matchInfo)->hint = 7;
  (*handle->matchInfo)->transform = createImage(3, 3, 4);
  // The transform image attached above now belongs to the handle, and the test does not release it
  // itself. DestroyFtr also nulls the caller's pointer, so the repeated call is refused as a null
  // handle.
  EXPECT_EQ(DestroyFtr(&handle), ALG_OK);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(DestroyFtr(&handle), ALG_BAD_PARAM);
  EXPECT_EQ(DestroyFtr(nullptr), ALG_BAD_PARAM);
}

TEST_F(FtrHandleTest, RefusedImagesLeaveTheRecordUntouched) {
  FtrHandle* handle = CreateFtr();
  ASSERT_EQ(ComputeFtr(&image_, handle), ALG_OK);
  const uint64_t before = recordHash(**handle->ftr);
  // Taken after a successful fill, so a refused call that dropped the old binary image or kept a
  // new buffer would change the number.
  const int64_t liveBytes = test_allocator::stats().liveBytes;
  struct Case {
    const char* name;
    FpImage image;
  };
  // Each case differs from the accepted image_ in a single field, so a refusal can be traced to
  // that field.
  const Case cases[] = {
      {"16 bits", {pixels_.data(), 80, 80, 16, 1, 1, 1}},
      {"3 channels", {pixels_.data(), 80, 80, 8, 3, 1, 1}},
      {"no data", {nullptr, 80, 80, 8, 1, 1, 1}},
      {"64 wide", {pixels_.data(), 64, 80, 8, 1, 1, 1}},
  };
  for (Case c : cases) EXPECT_EQ(ComputeFtr(&c.image, handle), ALG_BAD_PARAM) << c.name;
  EXPECT_EQ(ComputeFtr(nullptr, handle), ALG_BAD_PARAM);
  EXPECT_EQ(ComputeFtr(&image_, nullptr), ALG_BAD_PARAM);
  EXPECT_EQ(recordHash(**handle->ftr), before);
  EXPECT_EQ(test_allocator::stats().liveBytes, liveBytes);
  DestroyFtr(&handle);
}

TEST_F(FtrHandleTest, RegistrationFeaturesAttachARecordFirst) {
  RegSession* session = CreateRegSession();
  ASSERT_NE(session, nullptr);
  FpImage refused{pixels_.data(), 80, 80, 16, 1, 1, 1};
  // Even a refused image leaves an empty record attached to the session; the next call fills it.
  EXPECT_EQ(ComputeRegFtr(&refused, session), ALG_BAD_PARAM);
  ASSERT_NE(session->ftr, nullptr);
  ASSERT_NE(*session->ftr, nullptr);
  EXPECT_EQ((*session->ftr)->nKeypoints, 0);

  ASSERT_EQ(ComputeRegFtr(&image_, session), ALG_OK);
  FtrHandle* probe = CreateFtr();
  ComputeFtr(&image_, probe);
  EXPECT_EQ(recordHash(**session->ftr), recordHash(**probe->ftr));
  ASSERT_EQ(ComputeRegFtr(&image_, session), ALG_OK);  // a refill keeps no old image
  EXPECT_EQ(ComputeRegFtr(&image_, nullptr), ALG_BAD_PARAM);
  DestroyFtr(&probe);
  TemplateHandle* handle = nullptr;
  // The template handle is fetched first because DestroyRegSession takes the session and the
  // template together.
  GetRegTemplate(session, &handle);
  EXPECT_EQ(DestroyRegSession(&session, &handle), ALG_OK);
}

TEST_F(FtrHandleTest, CreateRollsBackWhenAnyAllocationFails) {
  // The bound follows the number of allocations in CreateFtr: with fewer than five the last round
  // would succeed and fail the test, with more the later ones would go untested.
  for (int64_t k = 1; k <= 5; ++k) {
    test_allocator::failAllocation(k);
    EXPECT_EQ(CreateFtr(), nullptr) << k;
    EXPECT_EQ(test_allocator::stats().liveBlocks, 0) << k;
  }
}

TEST_F(FtrHandleTest, EveryFailedAllocationDuringExtractionFailsCleanly) {
  FtrHandle* handle = CreateFtr();
  // Resetting after CreateFtr makes the counter cover the extraction alone, and that count sets
  // the range of the loop below.
  test_allocator::reset();
  ASSERT_EQ(ComputeFtr(&image_, handle), ALG_OK);
  const int64_t allocations = test_allocator::stats().allocations;
  const int64_t peak = test_allocator::stats().peakBytes;
  const int64_t live = test_allocator::stats().liveBlocks;
  EXPECT_LT(peak, 600 * 1024);
  for (int64_t k = 1; k <= allocations; ++k) {
    test_allocator::failAllocation(k);
    const int32_t status = ComputeFtr(&image_, handle);
    // ALG_OK is accepted too, so an allocation whose failure the extraction can cope with does not
    // break the test.
    ASSERT_TRUE(status == ALG_OK || status == ALG_NO_MEMORY) << k;
    // An undisturbed run must succeed on whatever the failed one left in the record, and bring the
    // live block count back to its earlier value.
    ASSERT_EQ(ComputeFtr(&image_, handle), ALG_OK) << k;
    ASSERT_EQ(test_allocator::stats().liveBlocks, live) << k;
  }
  DestroyFtr(&handle);
}

TEST_F(FtrHandleTest, GoldenHashOfAFixedCapture) {
  FtrHandle* handle = CreateFtr();
  ASSERT_EQ(ComputeFtr(&image_, handle), ALG_OK);
  const FtrRecord& record = **handle->ftr;
  // Checked apart from the hash: if the count holds and the hash does not, the difference lies in
  // the stored values and not in how many keypoints were kept.
  EXPECT_EQ(record.nKeypoints, kGoldenKeypoints);
  EXPECT_EQ(recordHash(record), kGoldenFeatureHash);
  DestroyFtr(&handle);
}

}  // namespace
