/*
 * Holds the accepted matches of one pass in a fixed array and weighs each offered candidate
 * against the entries whose targets lie near its own. Array order is the acceptance order; the
 * distance order is worked out on demand as a list of positions. An offer is dropped, written over
 * an entry or appended. initMatchList must come first, as count bounds every loop.
 */
#include "match/match_list.h"

#include "core/fixed_point.h"

namespace {

bool targetsClose(const AcceptedMatch& a, const AcceptedMatch& b) {
  const int64_t dx = static_cast<int64_t>(a.targetX) - b.targetX;
  const int64_t dy = static_cast<int64_t>(a.targetY) - b.targetY;
  // In Q8 one pixel is 256, and exactly 256 apart is not close. Offsets 255 and 22 give 65509,
  // which is close; 255 and 23 give 65554, which is not.
  return dx * dx + dy * dy < kCloseTargetDistanceSquared;
}

int32_t sortKeyOf(const MatchList* list, const AcceptedMatch& match) {
  return list->sortKey == MatchSortKey::kSource ? match.source : match.target;
}

// Closes the gaps left by removed entries, keeping the pair-list order.
void compactEntries(MatchList* list, const bool removed[kMatchListCapacity]) {
  int32_t kept = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    if (!removed[i]) list->entries[kept++] = list->entries[i];
  }
  list->count = kept;
}

}  // namespace

void initMatchList(MatchList* list, int32_t capacity, MatchScanOrder scanOrder, MatchSortKey sortKey) {
  list->capacity = capacity;
  list->scanOrder = scanOrder;
  list->sortKey = sortKey;
  list->count = 0;
}

int32_t sortedMatchOrder(const MatchList* list, int32_t order[kMatchListCapacity]) {
  SortPair pairs[kMatchListCapacity];
  for (int32_t i = 0; i < list->count; ++i) {
    pairs[i].key = list->entries[i].distance;
    pairs[i].value = sortKeyOf(list, list->entries[i]);
  }
  sortPairs(pairs, list->count);
  for (int32_t rank = 0; rank < list->count; ++rank) {
    for (int32_t i = 0; i < list->count; ++i) {
      // The sorted pairs carry keypoint indices, so each is searched for to find its position.
      // Distances 30, 10, 30 with keys 7, 4, 2 give the order 1, 2, 0. Equal keys would yield one
      // position twice.
      if (sortKeyOf(list, list->entries[i]) == pairs[rank].value) {
        order[rank] = i;
        break;
      }
    }
  }
  return list->count;
}

void offerMatch(MatchList* list, const AcceptedMatch& candidate) {
  // The entries present on arrival, in scan order. Replacing an entry never
  // moves the ones after it in that order, so the order stays valid.
  int32_t scan[kMatchListCapacity];
  if (list->scanOrder == MatchScanOrder::kByDistance) {
    sortedMatchOrder(list, scan);
  } else {
    for (int32_t i = 0; i < list->count; ++i) scan[i] = i;
  }

  bool removed[kMatchListCapacity] = {};
  int32_t replaced = -1;
  for (int32_t s = 0; s < list->count; ++s) {
    AcceptedMatch& entry = list->entries[scan[s]];
    if (!targetsClose(entry, candidate)) continue;
    if (replaced < 0) {
      // On equal distance the existing entry wins, and the list is still untouched here.
      if (entry.distance <= candidate.distance) return;
      entry = candidate;
      replaced = scan[s];
    } else if (entry.distance > candidate.distance) {
      removed[scan[s]] = true;
    }
  }
  if (replaced >= 0) {
    // Gaps are closed only after the loop, because scan holds positions that compaction would
    // shift.
    compactEntries(list, removed);
    return;
  }

  if (list->count < list->capacity) {
    list->entries[list->count++] = candidate;
    return;
  }
  int32_t order[kMatchListCapacity];
  sortedMatchOrder(list, order);
  AcceptedMatch& worst = list->entries[order[list->count - 1]];
  if (candidate.distance < worst.distance) worst = candidate;
}
