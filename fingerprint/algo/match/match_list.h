// Accepted-match list of one descriptor-matcher pass.
//
// A pass offers candidate matches (source keypoint → target keypoint at a
// descriptor distance) one by one. The list keeps them in the order they were
// first accepted (the pair-list order); its sorted view orders them by
// ascending distance, equal distances by ascending key index. Two entries
// whose target keypoints lie less than one pixel apart never both stay: the
// first close entry met in the pass's scan order decides whether a candidate
// is dropped or takes that entry's place, and later close entries with a
// larger distance are removed. A full list evicts its worst entry for a
// strictly better candidate, which then takes the evicted entry's place.
//
// Pure functions on caller storage; no allocation.
#ifndef FINGERPRINT_ALGO_MATCH_MATCH_LIST_H_
#define FINGERPRINT_ALGO_MATCH_MATCH_LIST_H_

#include <cstdint>

inline constexpr int32_t kMatchListCapacity = 22;
// The reverse recognition pass keeps one match fewer.
inline constexpr int32_t kReverseMatchListCapacity = 21;
// Two target positions (Q8) closer than one pixel: dx² + dy² below this.
inline constexpr int64_t kCloseTargetDistanceSquared = 65536;

// Order in which a candidate examines the existing entries.
enum class MatchScanOrder : int32_t {
  kByDistance,    // the sorted view
  kByAcceptance,  // the pair-list order
};

// Which keypoint index breaks distance ties in the sorted view.
enum class MatchSortKey : int32_t {
  kSource,
  kTarget,
};

struct AcceptedMatch {
  int32_t distance;
  int32_t source;   // keypoint index on the source side
  int32_t target;   // keypoint index on the target side
  int32_t targetX;  // target keypoint position, Q8 pixels
  int32_t targetY;
};

struct MatchList {
  int32_t capacity;  // 1 .. kMatchListCapacity
  MatchScanOrder scanOrder;
  MatchSortKey sortKey;
  int32_t count;
  AcceptedMatch entries[kMatchListCapacity];  // pair-list order
};

// Empties *list and sets its rules. capacity must lie in 1 .. kMatchListCapacity.
void initMatchList(MatchList* list, int32_t capacity, MatchScanOrder scanOrder, MatchSortKey sortKey);

// Offers one candidate under the rules above. The key indices of the entries
// must stay distinct (each source is offered once; targets closer than a pixel
// cannot coexist), which makes the sorted view unique.
void offerMatch(MatchList* list, const AcceptedMatch& candidate);

// Writes the entry positions of the sorted view to order[0 .. count − 1] and
// returns count.
int32_t sortedMatchOrder(const MatchList* list, int32_t order[kMatchListCapacity]);

#endif  // FINGERPRINT_ALGO_MATCH_MATCH_LIST_H_
