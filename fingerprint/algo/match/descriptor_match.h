// Pairing the keypoints of two feature records by their binary descriptors.
//
// A descriptor is six 32-bit words: words 0 to 3 the projection bits, words 4
// and 5 the median bits. The enrolment matcher ranks targets by the product of
// the two parts' Hamming distances, the recognition matcher by their sum. A
// source keypoint proposes its best target only when the best distance is
// clearly below the second best (ratio test); the proposals then go through
// the accepted-match list (match_list.h), so that no two kept matches point
// within one pixel of each other.
#ifndef FINGERPRINT_ALGO_MATCH_DESCRIPTOR_MATCH_H_
#define FINGERPRINT_ALGO_MATCH_DESCRIPTOR_MATCH_H_

#include <cstdint>

#include "features/ftr_record.h"

// Capacity of the forward pair list of the recognition matcher.
inline constexpr int32_t kForwardPairCapacity = 22;
// Pairs per row of the recognition matcher's reverse table (the row stride).
inline constexpr int32_t kReverseRowPairs = 21;

// Number of set bits of a[i] XOR b[i] over i < nWords, counted byte by byte
// through the library's bit-count table; 0 when nWords ≤ 0.
int32_t hammingDistance(const uint32_t* a, const uint32_t* b, int32_t nWords);

// Enrolment matcher. match has one entry per source keypoint; on return it
// holds the matched target keypoint index or -1. At most lastKept + 1 matches
// stay when lastKept ≤ 20, else at most 22. Uses no heap memory.
void matchDescriptorsReg(const FtrRecord* source, const FtrRecord* target, int32_t lastKept,
                         int32_t* match);

// Recognition matcher, both directions between a template view and a probe.
// forwardPairs must arrive filled with -1; it receives the forward matches
// (view keypoint, probe keypoint) in the order of first acceptance, with the
// matches beyond the best lastKept + 1 blanked in place. Row *viewIndex of
// reverseTable (rows of kReverseRowPairs pairs) receives the best
// min(lastKept + 1, kReverseRowPairs) reverse matches as (view keypoint,
// probe keypoint), padded with (-1, -1); the rest of the row is untouched.
// lastKept must be at least 20. When the working tables cannot be allocated
// both lists stay empty.
void matchDescriptorsRec(const FtrRecord* view, const FtrRecord* probe, int32_t lastKept,
                         int32_t* reverseTable, const int32_t* viewIndex,
                         int32_t forwardPairs[kForwardPairCapacity][2]);

#endif  // FINGERPRINT_ALGO_MATCH_DESCRIPTOR_MATCH_H_
