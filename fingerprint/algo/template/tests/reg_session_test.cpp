// Enrolment session lifecycle: creation with rollback, template access and
// destruction with the caller's handle pointers.
#include "alg_api.h"
#include "core/alg_memory.h"
#include "features/ftr_record.h"
#include "testing/heap_checked_test.h"
#include "template/template_record.h"

namespace {

class RegSessionTest : public HeapCheckedTest {};

TEST_F(RegSessionTest, CreateLinksAnEmptyTemplateAndDestroyReleasesEverything) {
  RegSession* session = CreateRegSession();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->ftr, nullptr);
  EXPECT_EQ(session->maxSteps, 20);
  EXPECT_EQ(session->steps, 0);
  EXPECT_EQ(session->progress, 0);
  ASSERT_NE(session->tmpl, nullptr);
  ASSERT_NE(*session->tmpl, nullptr);
  EXPECT_NE((*session->tmpl)->record, nullptr);

  TemplateHandle* handle = nullptr;
  ASSERT_EQ(GetRegTemplate(session, &handle), ALG_OK);
  EXPECT_EQ(handle, *session->tmpl);
  // The handle passed is the session's own, so one call releases both and nulls both pointers;
  // with them null, the repeated call below is refused.
  EXPECT_EQ(DestroyRegSession(&session, &handle), ALG_OK);
  EXPECT_EQ(session, nullptr);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(DestroyRegSession(&session, &handle), ALG_BAD_PARAM);
}

TEST_F(RegSessionTest, DestroyAlsoReleasesAnAttachedSampleRecord) {
  RegSession* session = CreateRegSession();
  // The session holds the sample through a separately allocated pointer cell, so destruction has
  // to release the cell, the record and its image; the fixture reports whichever stays live.
  session->ftr = static_cast<FtrRecord**>(alg_malloc(sizeof(FtrRecord*)));
  *session->ftr = newFtrRecord();
  (*session->ftr)->image = createImage(10, 80, 1);
  // Destruction refuses a null template handle, so the session's own handle is fetched first.
  TemplateHandle* handle = nullptr;
  GetRegTemplate(session, &handle);
  EXPECT_EQ(DestroyRegSession(&session, &handle), ALG_OK);
}

TEST_F(RegSessionTest, CreateRollsBackWhenAnyAllocationFails) {
  RegSession* session = CreateRegSession();
  // Read straight after creation: the fixture reset the counters, so this is the number of
  // allocations one full creation makes.
  const int64_t allocations = test_allocator::stats().allocations;
  TemplateHandle* handle = nullptr;
  GetRegTemplate(session, &handle);
  DestroyRegSession(&session, &handle);
  // Guards the loop below, which would pass without testing anything if the count were 0.
  ASSERT_GE(allocations, 4);
  for (int64_t k = 1; k <= allocations; ++k) {
    test_allocator::failAllocation(k);
    EXPECT_EQ(CreateRegSession(), nullptr) << k;
    // The first session is already destroyed, so a block live here was left behind by the failed
    // creation.
    EXPECT_EQ(test_allocator::stats().liveBlocks, 0) << k;
  }
}

TEST_F(RegSessionTest, BadArgumentsAreRefusedAndLeaveTheSessionUsable) {
  RegSession* session = CreateRegSession();
  TemplateHandle* handle = nullptr;
  EXPECT_EQ(GetRegTemplate(nullptr, &handle), ALG_BAD_PARAM);
  EXPECT_EQ(GetRegTemplate(session, nullptr), ALG_BAD_PARAM);
  EXPECT_EQ(DestroyRegSession(nullptr, &handle), ALG_BAD_PARAM);
  EXPECT_EQ(DestroyRegSession(&session, nullptr), ALG_BAD_PARAM);

  // A null template handle: refused, the pointer stays null, the session lives.
  EXPECT_EQ(DestroyRegSession(&session, &handle), ALG_BAD_PARAM);
  EXPECT_EQ(handle, nullptr);
  ASSERT_NE(session, nullptr);

  // An allocated but empty handle is freed, not lost.
  auto* empty = static_cast<TemplateHandle*>(alg_malloc(sizeof(TemplateHandle)));
  empty->record = nullptr;
  EXPECT_EQ(DestroyRegSession(&session, &empty), ALG_BAD_PARAM);
  EXPECT_EQ(empty, nullptr);
  ASSERT_NE(session, nullptr);

  // After all the refusals the session must still hand out its template and be destroyed normally.
  ASSERT_EQ(GetRegTemplate(session, &handle), ALG_OK);
  EXPECT_EQ(DestroyRegSession(&session, &handle), ALG_OK);
}

TEST_F(RegSessionTest, DestroyFreesOnlyTheSessionsOwnTemplate) {
  RegSession* session = CreateRegSession();
  auto* other = static_cast<TemplateHandle*>(alg_malloc(sizeof(TemplateHandle)));
  other->record = newTemplate();
  // Destruction may null the pointer it is given, so it gets a copy and other keeps the address
  // for the comparison and the release.
  TemplateHandle* passed = other;
  EXPECT_EQ(DestroyRegSession(&session, &passed), ALG_OK);
  EXPECT_EQ(session, nullptr);
  EXPECT_EQ(passed, other);  // not the session's: still the caller's
  ASSERT_NE(other->record, nullptr);
  freeTemplate(&other->record);
  alg_free(other);
}

}  // namespace
