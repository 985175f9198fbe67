/*
 * Pairs keypoints by nearest descriptor in three stages: a full scan keeps the best and
 * second-best distance of each source keypoint, a ratio test drops ambiguous ones, and the
 * survivors are offered to a MatchList that weighs them against each other. Enrolment runs this in
 * one direction on stack storage, while recognition computes each distance once and uses it for
 * both directions. Trimming comes last because its marks are list positions, which a further offer
 * could shift.
 */
#include "match/descriptor_match.h"

#include "core/alg_memory.h"
#include "match/match_list.h"

namespace {

// Starting distances: above any real distance of the matcher (at most 8,192
// for the product, 192 for the sum); the second is 0x01010101.
constexpr int32_t kEnrolmentStartDistance = 65536;
constexpr int32_t kRecognitionStartDistance = 16843009;

// Ratio tests: a match passes when kRatioScale × best < k × second.
constexpr int64_t kRatioScale = 400;
// With 324 the best must lie below 0.81 of the second: 80 against 100 passes (32000 < 32400), 81
// against 100 is equal and fails. The recognition limits work out as 0.9 forward and 0.825 in
// reverse.
constexpr int64_t kEnrolmentRatio = 324;
constexpr int64_t kForwardRatio = 360;
constexpr int64_t kReverseRatio = 330;

// The enrolment matcher walks the keypoints in blocks of this many on each side.
constexpr int32_t kEnrolmentBlock = 8;

// With lastKept at this value or below, the matches beyond its rank are cut.
constexpr int32_t kTrimmedLastKeptLimit = 20;

// Number of set bits of each byte value.
constexpr uint32_t kBitCount[256] = {
#define B2(n) n, n + 1, n + 1, n + 2
#define B4(n) B2(n), B2(n + 1), B2(n + 1), B2(n + 2)
#define B6(n) B4(n), B4(n + 1), B4(n + 1), B4(n + 2)
    B6(0), B6(1), B6(1), B6(2)
#undef B6
#undef B4
#undef B2
};

// The nearest target of one source keypoint and the second-nearest distance.
struct BestAndSecond {
  int32_t bestDistance;
  int32_t bestTarget;  // -1 while no target was seen
  int32_t secondDistance;
};

void resetBestAndSecond(BestAndSecond* record, int32_t startDistance) {
  *record = {startDistance, -1, startDistance};
}

// An equal candidate becomes neither best nor second.
void considerTarget(BestAndSecond* record, int32_t distance, int32_t target) {
  // Distances 50, 40, 40, 90 in turn leave best 40 and second 50. The repeated 40 changes nothing,
  // so the first target seen keeps the place and a tie for best does not fail the ratio test.
  if (distance < record->bestDistance) {
    record->secondDistance = record->bestDistance;
    record->bestDistance = distance;
    record->bestTarget = target;
  } else if (distance > record->bestDistance && distance < record->secondDistance) {
    record->secondDistance = distance;
  }
}

// With a single target the second distance is still the starting value, so that target passes. The
// products need 64 bits: 360 × 16843009 is above the 32-bit range.
bool passesRatioTest(const BestAndSecond& record, int64_t ratio) {
  return record.bestTarget >= 0 &&
         kRatioScale * record.bestDistance < ratio * static_cast<int64_t>(record.secondDistance);
}

// A product lets one part decide alone: parts of 10 and 5 bits give 50, but 0 and 60 give 0, as
// good as a full match.
int32_t enrolmentDistance(const uint32_t* a, const uint32_t* b) {
  return hammingDistance(a, b, kProjectionWords) *
         hammingDistance(a + kProjectionWords, b + kProjectionWords, kMedianWords);
}

int32_t recognitionDistance(const uint32_t* a, const uint32_t* b) {
  return hammingDistance(a, b, kProjectionWords) +
         hammingDistance(a + kProjectionWords, b + kProjectionWords, kMedianWords);
}

AcceptedMatch proposal(const BestAndSecond& record, int32_t source, const FtrRecord* targetSide) {
  // bestTarget must not be -1 here, so callers run passesRatioTest first.
  const FtrPoint& target = targetSide->points[record.bestTarget];
  return {record.bestDistance, source, record.bestTarget, target.x, target.y};
}

// Marks which entries fall outside the best lastKept + 1 when trimming applies.
void markTrimmed(const MatchList& list, int32_t lastKept, bool trimmed[kMatchListCapacity]) {
  for (int32_t i = 0; i < kMatchListCapacity; ++i) trimmed[i] = false;
  if (lastKept > kTrimmedLastKeptLimit) return;
  int32_t order[kMatchListCapacity];
  const int32_t count = sortedMatchOrder(&list, order);
  // Ranks count from 0, so lastKept = 20 cuts only rank 21, the last entry of a full list of 22. A
  // negative lastKept cuts them all. order turns a rank into the list position that gets marked.
  for (int32_t rank = lastKept + 1 < 0 ? 0 : lastKept + 1; rank < count; ++rank) {
    trimmed[order[rank]] = true;
  }
}

}  // namespace

int32_t hammingDistance(const uint32_t* a, const uint32_t* b, int32_t nWords) {
  int32_t bits = 0;
  for (int32_t i = 0; i < nWords; ++i) {
    const uint32_t x = a[i] ^ b[i];
    bits += kBitCount[x & 0xFF] + kBitCount[(x >> 8) & 0xFF] + kBitCount[(x >> 16) & 0xFF] +
            kBitCount[x >> 24];
  }
  return bits;
}

void matchDescriptorsReg(const FtrRecord* source, const FtrRecord* target, int32_t lastKept,
                         int32_t* match) {
  const int32_t nSource = source->nKeypoints;
  const int32_t nTarget = target->nKeypoints;
  for (int32_t s = 0; s < nSource; ++s) match[s] = -1;

  MatchList list;
  initMatchList(&list, kMatchListCapacity, MatchScanOrder::kByDistance, MatchSortKey::kSource);
  // Blocks change only the order of memory access. Each source still meets the targets in
  // ascending index, so ties resolve as in a plain double loop. With 19 sources the blocks are 0
  // to 7, 8 to 15 and 16 to 18.
  for (int32_t sBlock = 0; sBlock < nSource; sBlock += kEnrolmentBlock) {
    const int32_t sEnd = sBlock + kEnrolmentBlock < nSource ? sBlock + kEnrolmentBlock : nSource;
    BestAndSecond records[kEnrolmentBlock];
    for (int32_t s = sBlock; s < sEnd; ++s) resetBestAndSecond(&records[s - sBlock], kEnrolmentStartDistance);
    for (int32_t tBlock = 0; tBlock < nTarget; tBlock += kEnrolmentBlock) {
      const int32_t tEnd = tBlock + kEnrolmentBlock < nTarget ? tBlock + kEnrolmentBlock : nTarget;
      for (int32_t s = sBlock; s < sEnd; ++s) {
        for (int32_t t = tBlock; t < tEnd; ++t) {
          considerTarget(&records[s - sBlock],
                         enrolmentDistance(source->points[s].descriptor, target->points[t].descriptor), t);
        }
      }
    }
    // Proposals are offered in ascending source order, and the list's outcome depends on that
    // order.
    for (int32_t s = sBlock; s < sEnd; ++s) {
      if (passesRatioTest(records[s - sBlock], kEnrolmentRatio)) {
        offerMatch(&list, proposal(records[s - sBlock], s, target));
      }
    }
  }

  bool trimmed[kMatchListCapacity];
  markTrimmed(list, lastKept, trimmed);
  for (int32_t i = 0; i < list.count; ++i) {
    // Each source was offered at most once, so no slot is written twice. Trimmed sources keep the
    // -1 set at the start.
    if (!trimmed[i]) match[list.entries[i].source] = list.entries[i].target;
  }
}

void matchDescriptorsRec(const FtrRecord* view, const FtrRecord* probe, int32_t lastKept,
                         int32_t* reverseTable, const int32_t* viewIndex,
                         int32_t forwardPairs[kForwardPairCapacity][2]) {
  const int32_t nView = view->nKeypoints;
  const int32_t nProbe = probe->nKeypoints;
  // Rows keep their stride whatever lastKept is; a row holds at most a
  // row's worth of the best lastKept + 1 reverse matches.
  const int32_t rowPairs = lastKept + 1 < 0 ? 0 : (lastKept + 1 < kReverseRowPairs ? lastKept + 1 : kReverseRowPairs);
  int32_t* reverseRow = reverseTable + static_cast<int64_t>(*viewIndex) * kReverseRowPairs * 2;
  // Blanked before the allocation below, so a failure there still leaves an empty row.
  for (int32_t i = 0; i < rowPairs * 2; ++i) reverseRow[i] = -1;

  MatchList forward;
  MatchList reverse;
  initMatchList(&forward, kMatchListCapacity, MatchScanOrder::kByAcceptance, MatchSortKey::kSource);
  initMatchList(&reverse, kReverseMatchListCapacity, MatchScanOrder::kByDistance,
                MatchSortKey::kTarget);

  const int32_t nRecords = nView + nProbe;
  if (nRecords > 0) {
    auto* records = static_cast<BestAndSecond*>(alg_malloc(sizeof(BestAndSecond) * nRecords));
    if (records == nullptr) return;
    // One allocation serves both directions: the first nView records belong to view keypoints, the
    // following nProbe to probe keypoints.
    BestAndSecond* viewRecords = records;
    BestAndSecond* probeRecords = records + nView;
    for (int32_t i = 0; i < nRecords; ++i) resetBestAndSecond(&records[i], kRecognitionStartDistance);

    for (int32_t s = 0; s < nView; ++s) {
      for (int32_t t = 0; t < nProbe; ++t) {
        const int32_t distance = recognitionDistance(view->points[s].descriptor, probe->points[t].descriptor);
        considerTarget(&viewRecords[s], distance, t);
        // The same distance also ranks s as a candidate for probe keypoint t, which saves a second
        // scan.
        considerTarget(&probeRecords[t], distance, s);
      }
    }
    for (int32_t s = 0; s < nView; ++s) {
      if (passesRatioTest(viewRecords[s], kForwardRatio)) {
        offerMatch(&forward, proposal(viewRecords[s], s, probe));
      }
    }
    for (int32_t t = 0; t < nProbe; ++t) {
      if (passesRatioTest(probeRecords[t], kReverseRatio)) {
        // Roles are swapped in this list: source is the probe keypoint and target the view
        // keypoint, with its position taken from view.
        offerMatch(&reverse, proposal(probeRecords[t], t, view));
      }
    }
    alg_free(records);
  }

  bool trimmed[kMatchListCapacity];
  markTrimmed(forward, lastKept, trimmed);
  for (int32_t i = 0; i < forward.count; ++i) {
    // Skipping leaves the caller's -1 pair in place, so later matches keep their positions and the
    // list can have gaps.
    if (trimmed[i]) continue;
    forwardPairs[i][0] = forward.entries[i].source;
    forwardPairs[i][1] = forward.entries[i].target;
  }
  // Entries come in list order, not by distance. With lastKept at 20 or more, rowPairs is 21, the
  // list's full capacity, so nothing is cut; a smaller value would cut by position. The pair is
  // written target first to give (view, probe).
  for (int32_t i = 0; i < reverse.count && i < rowPairs; ++i) {
    reverseRow[2 * i] = reverse.entries[i].target;
    reverseRow[2 * i + 1] = reverse.entries[i].source;
  }
}
