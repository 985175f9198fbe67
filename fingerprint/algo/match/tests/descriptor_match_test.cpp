#include "match/descriptor_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "testing/heap_checked_test.h"
#include "match/match_list.h"
#include "match/tests/match_test_records.h"
#include "testing/test_allocator.h"

namespace {

class DescriptorMatching : public HeapCheckedTest {};

using match_test::emptyRecord;
using match_test::randomRecord;
using match_test::RecordPtr;
using match_test::setPoint;

// A descriptor that differs from base in the first projectionBits bits of
// words 0 to 3 and the first medianBits bits of words 4 and 5.
void flipped(const uint32_t base[6], int32_t projectionBits, int32_t medianBits, uint32_t out[6]) {
  for (int32_t i = 0; i < 6; ++i) out[i] = base[i];
  for (int32_t b = 0; b < projectionBits; ++b) out[b / 32] ^= 1u << (b % 32);
  for (int32_t b = 0; b < medianBits; ++b) out[4 + b / 32] ^= 1u << (b % 32);
}

constexpr uint32_t kBase[6] = {0x12345678, 0x9ABCDEF0, 0x0F1E2D3C, 0x4B5A6978, 0x87A5C3E1, 0x1F2E3D4C};

std::vector<std::pair<int32_t, int32_t>> forwardPairs(const int32_t pairs[kForwardPairCapacity][2]) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t i = 0; i < kForwardPairCapacity; ++i) out.emplace_back(pairs[i][0], pairs[i][1]);
  return out;
}

struct RecognitionResult {
  int32_t forward[kForwardPairCapacity][2];
  std::vector<int32_t> reverseTable;
};

RecognitionResult matchRec(const FtrRecord* view, const FtrRecord* probe, int32_t row = 2) {
  RecognitionResult r;
  for (auto& pair : r.forward) pair[0] = pair[1] = -1;
  r.reverseTable.assign(43 * 21 * 2, 7);
  matchDescriptorsRec(view, probe, 20, r.reverseTable.data(), &row, r.forward);
  return r;
}

TEST(HammingDistance, CountsDifferingBitsOverTheGivenWords) {
  const uint32_t ones[6] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
  const uint32_t zeros[6] = {};
  const uint32_t alternating[2] = {0xF0F0F0F0, 0x00000001};
  const uint32_t inverse[2] = {0x0F0F0F0F, 0x00000000};
  EXPECT_EQ(hammingDistance(ones, zeros, 6), 192);
  EXPECT_EQ(hammingDistance(ones, zeros, 4), 128);
  EXPECT_EQ(hammingDistance(alternating, inverse, 2), 33);
  EXPECT_EQ(hammingDistance(ones, ones, 6), 0);
  EXPECT_EQ(hammingDistance(ones, zeros, 0), 0);
  EXPECT_EQ(hammingDistance(ones, zeros, -3), 0);
}

// Identical records: every kept match pairs a keypoint with itself at
// distance 0; ties at distance 0 keep the lowest source indices.
TEST_F(DescriptorMatching, IdenticalRecordsPairEachKeypointWithItself) {
  RecordPtr a = randomRecord(30, 11);
  RecordPtr b = randomRecord(30, 11);

  std::vector<int32_t> match(30, 99);
  matchDescriptorsReg(a.get(), b.get(), 15, match.data());
  for (int32_t s = 0; s < 30; ++s) EXPECT_EQ(match[s], s < 16 ? s : -1) << "source " << s;

  const RecognitionResult r = matchRec(a.get(), b.get());
  for (int32_t i = 0; i < kForwardPairCapacity; ++i) {
    const int32_t expected = i < 21 ? i : -1;  // the 22nd best is trimmed in place
    EXPECT_EQ(r.forward[i][0], expected) << i;
    EXPECT_EQ(r.forward[i][1], expected) << i;
  }
  for (int32_t i = 0; i < 21; ++i) {
    EXPECT_EQ(r.reverseTable[(2 * 21 + i) * 2], i);
    EXPECT_EQ(r.reverseTable[(2 * 21 + i) * 2 + 1], i);
  }
  EXPECT_EQ(r.reverseTable[(1 * 21 + 20) * 2 + 1], 7) << "other rows untouched";
  EXPECT_EQ(r.reverseTable[(3 * 21) * 2], 7) << "other rows untouched";
}

// Reverse rows have a stride of 21 whatever lastKept is, and a row receives
// min(lastKept + 1, 21) entries: no lastKept writes into another row or past
// the last row of the table.
TEST_F(DescriptorMatching, ReverseRowsKeepTheirStrideForEveryLastKept) {
  RecordPtr a = randomRecord(30, 11);
  RecordPtr b = randomRecord(30, 11);
  struct Case {
    int32_t lastKept;
    int32_t row;
    int32_t entries;
  };
  const Case cases[] = {{20, 2, 21}, {21, 2, 21}, {25, 2, 21}, {40, 42, 21}, {21, 42, 21}, {10, 3, 11}};
  for (const Case& c : cases) {
    std::vector<int32_t> table(43 * 21 * 2 + 8, 7);
    int32_t forward[kForwardPairCapacity][2];
    for (auto& pair : forward) pair[0] = pair[1] = -1;
    int32_t row = c.row;
    matchDescriptorsRec(a.get(), b.get(), c.lastKept, table.data(), &row, forward);
    for (int32_t w = 0; w < static_cast<int32_t>(table.size()); ++w) {
      const int32_t first = c.row * 21 * 2;
      if (w >= first && w < first + c.entries * 2) {
        EXPECT_EQ(table[w], (w - first) / 2) << "lastKept " << c.lastKept << " word " << w;
      } else {
        EXPECT_EQ(table[w], 7) << "lastKept " << c.lastKept << " word " << w << " outside the row";
      }
    }
  }
}

TEST_F(DescriptorMatching, EnrolmentMatcherWithLargeLastKeptKeepsTheWholeList) {
  RecordPtr a = randomRecord(30, 5);
  RecordPtr b = randomRecord(30, 5);
  std::vector<int32_t> match(30, 99);
  matchDescriptorsReg(a.get(), b.get(), 25, match.data());
  for (int32_t s = 0; s < 30; ++s) EXPECT_EQ(match[s], s < 22 ? s : -1) << "source " << s;
}

struct RatioCase {
  const char* name;
  int32_t bestProjection, bestMedian;
  int32_t secondProjection, secondMedian;
  bool matches;
};

// One source keypoint, two targets far apart at the given bit distances.
RecordPtr twoTargets(const RatioCase& c) {
  RecordPtr target = emptyRecord();
  uint32_t best[6], second[6];
  flipped(kBase, c.bestProjection, c.bestMedian, best);
  flipped(kBase, c.secondProjection, c.secondMedian, second);
  setPoint(target.get(), 0, 256 * 40, 256 * 10, second);
  setPoint(target.get(), 1, 256 * 10, 256 * 40, best);
  return target;
}

RecordPtr oneSource() {
  RecordPtr source = emptyRecord();
  setPoint(source.get(), 0, 256 * 20, 256 * 20, kBase);
  return source;
}

// Enrolment: 400 × best < 324 × second on the product distance.
TEST_F(DescriptorMatching, EnrolmentRatioTestBoundary) {
  const RatioCase cases[] = {
      {"81 against 100 fails", 9, 9, 10, 10, false},
      {"81 against 101 passes", 9, 9, 101, 1, true},
      {"0 against anything passes", 0, 3, 5, 5, true},
  };
  for (const RatioCase& c : cases) {
    RecordPtr source = oneSource();
    RecordPtr target = twoTargets(c);
    int32_t match = 99;
    matchDescriptorsReg(source.get(), target.get(), 15, &match);
    EXPECT_EQ(match, c.matches ? 1 : -1) << c.name;
  }
}

// Recognition forward: 400 × best < 360 × second on the sum distance.
TEST_F(DescriptorMatching, RecognitionForwardRatioTestBoundary) {
  const RatioCase cases[] = {
      {"9 against 10 fails", 9, 0, 10, 0, false},
      {"9 against 11 passes", 5, 4, 6, 5, true},
  };
  for (const RatioCase& c : cases) {
    RecordPtr view = oneSource();
    RecordPtr probe = twoTargets(c);
    const RecognitionResult r = matchRec(view.get(), probe.get());
    EXPECT_EQ(r.forward[0][0], c.matches ? 0 : -1) << c.name;
    EXPECT_EQ(r.forward[0][1], c.matches ? 1 : -1) << c.name;
  }
}

// Two targets at exactly the best distance: the first in index order is the
// best and the second distance keeps its start value, so the test passes.
// In the reverse pass both probe keypoints point at the one view keypoint;
// the second is close to the first at no better distance and is dropped.
TEST_F(DescriptorMatching, EqualBestDistancesKeepTheFirstTarget) {
  RecordPtr view = oneSource();
  RecordPtr probe = emptyRecord();
  uint32_t a[6], b[6];
  flipped(kBase, 6, 4, a);
  flipped(kBase, 10, 0, b);
  setPoint(probe.get(), 0, 256 * 60, 256 * 60, a);
  setPoint(probe.get(), 1, 256 * 5, 256 * 70, b);
  const RecognitionResult r = matchRec(view.get(), probe.get());
  EXPECT_EQ(forwardPairs(r.forward)[0], std::make_pair(0, 0));
  EXPECT_EQ(forwardPairs(r.forward)[1], std::make_pair(-1, -1));
  EXPECT_EQ(r.reverseTable[2 * 21 * 2], 0);
  EXPECT_EQ(r.reverseTable[2 * 21 * 2 + 1], 0);
  EXPECT_EQ(r.reverseTable[(2 * 21 + 1) * 2], -1);
}

TEST_F(DescriptorMatching, RecordsWithoutKeypointsGiveNoPairs) {
  RecordPtr some = randomRecord(12, 3);
  RecordPtr none = emptyRecord();

  std::vector<int32_t> match(12, 99);
  matchDescriptorsReg(some.get(), none.get(), 15, match.data());
  for (int32_t m : match) EXPECT_EQ(m, -1);

  for (const auto& [view, probe] : {std::make_pair(some.get(), none.get()), std::make_pair(none.get(), some.get())}) {
    const RecognitionResult r = matchRec(view, probe);
    for (const auto& pair : forwardPairs(r.forward)) EXPECT_EQ(pair, std::make_pair(-1, -1));
    for (int32_t i = 0; i < 42; ++i) EXPECT_EQ(r.reverseTable[2 * 21 * 2 + i], -1);
  }
}

TEST_F(DescriptorMatching, RecognitionMatcherGivesEmptyListsWithoutMemory) {
  RecordPtr a = randomRecord(30, 11);
  RecordPtr b = randomRecord(30, 11);
  test_allocator::failAllocation(1);
  const RecognitionResult r = matchRec(a.get(), b.get());
  for (const auto& pair : forwardPairs(r.forward)) EXPECT_EQ(pair, std::make_pair(-1, -1));
  for (int32_t i = 0; i < 42; ++i) EXPECT_EQ(r.reverseTable[2 * 21 * 2 + i], -1);
}

// ---- The accepted-match list on plain entries ------------------------------

AcceptedMatch entry(int32_t distance, int32_t source, int32_t target, int32_t x, int32_t y) {
  return {distance, source, target, x, y};
}

std::vector<int32_t> sources(const MatchList& list) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < list.count; ++i) out.push_back(list.entries[i].source);
  return out;
}

TEST(MatchList, CloseMeansLessThanOnePixelBetweenTargets) {
  struct Case {
    const char* name;
    int32_t dx, dy;
    std::vector<int32_t> kept;
  } cases[] = {
      {"0.99 pixel: worse candidate dropped", 253, 0, {0}},
      {"exactly one pixel: appended", 256, 0, {0, 1}},
      {"diagonal just inside", 181, 181, {0}},
      {"diagonal just outside", 182, 181, {0, 1}},
  };
  for (const Case& c : cases) {
    MatchList list;
    initMatchList(&list, kMatchListCapacity, MatchScanOrder::kByDistance, MatchSortKey::kSource);
    offerMatch(&list, entry(5, 0, 0, 1000, 1000));
    offerMatch(&list, entry(9, 1, 1, 1000 + c.dx, 1000 + c.dy));
    EXPECT_EQ(sources(list), c.kept) << c.name;
  }
}

// A better close candidate takes the place of the first close entry; later
// close entries of larger distance go and the pair list closes the gap.
TEST(MatchList, BetterCloseCandidateReplacesAndRemoves) {
  MatchList list;
  initMatchList(&list, kMatchListCapacity, MatchScanOrder::kByDistance, MatchSortKey::kSource);
  offerMatch(&list, entry(30, 0, 0, 5000, 5000));
  offerMatch(&list, entry(20, 1, 1, 10000, 10000));
  offerMatch(&list, entry(10, 2, 2, 5200, 5000));  // close to 0, which is worse
  EXPECT_EQ(sources(list), (std::vector<int32_t>{2, 1}));

  offerMatch(&list, entry(40, 3, 3, 5300, 5000));  // close to 2, which is better
  EXPECT_EQ(sources(list), (std::vector<int32_t>{2, 1}));

  offerMatch(&list, entry(30, 4, 4, 30000, 0));
  offerMatch(&list, entry(35, 5, 5, 30400, 0));  // 1.56 pixels from 4: both stay
  EXPECT_EQ(sources(list), (std::vector<int32_t>{2, 1, 4, 5}));

  offerMatch(&list, entry(5, 6, 6, 30200, 0));  // close to 4 and 5
  EXPECT_EQ(sources(list), (std::vector<int32_t>{2, 1, 6}));
}

// In acceptance order the first close entry in pair-list order decides, and a
// later close entry at a distance not above the candidate's stays.
TEST(MatchList, AcceptanceOrderScanKeepsLaterBetterCloseEntries) {
  MatchList list;
  initMatchList(&list, kMatchListCapacity, MatchScanOrder::kByAcceptance, MatchSortKey::kSource);
  offerMatch(&list, entry(50, 0, 0, 5000, 5000));
  offerMatch(&list, entry(8, 1, 1, 5500, 5000));   // 1.95 px from 0: not close
  offerMatch(&list, entry(60, 2, 2, 5700, 5000));  // close to 1 only, worse: dropped
  EXPECT_EQ(sources(list), (std::vector<int32_t>{0, 1}));

  // Close to both 0 (50) and 1 (8): 0 is met first and is worse, so the
  // candidate takes its place; 1 is better than the candidate and stays.
  offerMatch(&list, entry(20, 3, 3, 5250, 5000));
  EXPECT_EQ(sources(list), (std::vector<int32_t>{3, 1}));

  // Scanned by distance the same offer meets 1 first and is dropped.
  MatchList sorted;
  initMatchList(&sorted, kMatchListCapacity, MatchScanOrder::kByDistance, MatchSortKey::kSource);
  offerMatch(&sorted, entry(50, 0, 0, 5000, 5000));
  offerMatch(&sorted, entry(8, 1, 1, 5500, 5000));
  offerMatch(&sorted, entry(20, 3, 3, 5250, 5000));
  EXPECT_EQ(sources(sorted), (std::vector<int32_t>{0, 1}));
}

// A full list takes a candidate only when it beats the worst entry, which it
// then replaces in its pair-list place.
TEST(MatchList, FullListEvictsTheWorstOnlyForABetterCandidate) {
  MatchList list;
  initMatchList(&list, 3, MatchScanOrder::kByDistance, MatchSortKey::kSource);
  offerMatch(&list, entry(30, 0, 0, 0, 0));
  offerMatch(&list, entry(50, 1, 1, 1000, 0));
  offerMatch(&list, entry(40, 2, 2, 2000, 0));
  offerMatch(&list, entry(50, 3, 3, 3000, 0));  // equal to the worst: dropped
  EXPECT_EQ(sources(list), (std::vector<int32_t>{0, 1, 2}));
  offerMatch(&list, entry(49, 4, 4, 4000, 0));  // better: replaces 1 where it stood
  EXPECT_EQ(sources(list), (std::vector<int32_t>{0, 4, 2}));
}

TEST(MatchList, SortedViewBreaksDistanceTiesByKeyIndex) {
  struct Case {
    MatchSortKey key;
    std::vector<int32_t> order;
  } cases[] = {
      {MatchSortKey::kSource, {2, 1, 0}},
      {MatchSortKey::kTarget, {2, 0, 1}},
  };
  for (const Case& c : cases) {
    MatchList list;
    initMatchList(&list, kMatchListCapacity, MatchScanOrder::kByDistance, c.key);
    offerMatch(&list, entry(7, 9, 1, 0, 0));
    offerMatch(&list, entry(7, 4, 6, 1000, 0));
    offerMatch(&list, entry(3, 5, 8, 2000, 0));
    int32_t order[kMatchListCapacity];
    ASSERT_EQ(sortedMatchOrder(&list, order), 3);
    EXPECT_EQ(std::vector<int32_t>(order, order + 3), c.order);
  }
}

// ---- Against a literal model ------------------------------------------------
//
// The matchers' list rules written out step by step as a sorted list that is
// re-sorted after every change and a separate pair list, compared with the
// library on random records crowded enough that closeness, replacement,
// removal and eviction all happen often.

struct ModelEntry {
  int32_t distance, source, target, x, y;
};

class ModelPass {
 public:
  ModelPass(int32_t capacity, bool scanByDistance, bool keyIsTarget)
      : capacity_(capacity), byDistance_(scanByDistance), keyIsTarget_(keyIsTarget) {}

  void offer(const ModelEntry& c) {
    bool replaced = false;
    if (byDistance_) {
      for (size_t i = 0; i < sorted_.size();) {
        if (!close(sorted_[i], c)) { ++i; continue; }
        if (!replaced) {
          if (sorted_[i].distance <= c.distance) return;
          replacePair(sorted_[i], c);
          sorted_[i] = c;
          resort();
          replaced = true;
          ++i;
        } else if (sorted_[i].distance > c.distance) {
          removePair(sorted_[i]);
          sorted_.erase(sorted_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
    } else {
      for (size_t j = 0; j < pairs_.size();) {
        ModelEntry& e = find(pairs_[j]);
        if (!close(e, c)) { ++j; continue; }
        if (!replaced) {
          if (e.distance <= c.distance) return;
          pairs_[j] = c;
          e = c;
          resort();
          replaced = true;
          ++j;
        } else if (e.distance > c.distance) {
          sorted_.erase(sorted_.begin() + (&e - sorted_.data()));
          pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(j));
        } else {
          ++j;
        }
      }
    }
    if (replaced) return;
    if (static_cast<int32_t>(sorted_.size()) < capacity_) {
      sorted_.push_back(c);
      pairs_.push_back(c);
      resort();
    } else if (c.distance < sorted_.back().distance) {
      replacePair(sorted_.back(), c);
      sorted_.back() = c;
      resort();
    }
  }
  const std::vector<ModelEntry>& sorted() const { return sorted_; }
  const std::vector<ModelEntry>& pairs() const { return pairs_; }

 private:
  static bool close(const ModelEntry& a, const ModelEntry& b) {
    const int64_t dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy < 65536;
  }
  int32_t key(const ModelEntry& e) const { return keyIsTarget_ ? e.target : e.source; }
  void resort() {
    std::sort(sorted_.begin(), sorted_.end(), [this](const ModelEntry& a, const ModelEntry& b) {
      return a.distance != b.distance ? a.distance < b.distance : key(a) < key(b);
    });
  }
  ModelEntry& find(const ModelEntry& pair) {
    for (ModelEntry& e : sorted_) {
      if (e.source == pair.source && e.target == pair.target) return e;
    }
    ADD_FAILURE() << "pair list and sorted list disagree";
    return sorted_.front();
  }
  void replacePair(const ModelEntry& old, const ModelEntry& c) {
    for (ModelEntry& p : pairs_) {
      if (p.source == old.source && p.target == old.target) p = c;
    }
  }
  void removePair(const ModelEntry& old) {
    for (size_t j = 0; j < pairs_.size(); ++j) {
      if (pairs_[j].source == old.source && pairs_[j].target == old.target) {
        pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(j));
        return;
      }
    }
  }

  int32_t capacity_;
  bool byDistance_, keyIsTarget_;
  std::vector<ModelEntry> sorted_;
  std::vector<ModelEntry> pairs_;
};

int32_t modelDistance(const FtrPoint& a, const FtrPoint& b, bool product) {
  const int32_t projection = hammingDistance(a.descriptor, b.descriptor, 4);
  const int32_t median = hammingDistance(a.descriptor + 4, b.descriptor + 4, 2);
  return product ? projection * median : projection + median;
}

// Proposals of every source keypoint in ascending order: best target when
// 400 × best < ratio × second (first target wins ties).
std::vector<ModelEntry> modelProposals(const FtrRecord* source, const FtrRecord* target, bool product,
                                       int64_t ratio) {
  std::vector<ModelEntry> out;
  const int32_t start = product ? 65536 : 16843009;
  for (int32_t s = 0; s < source->nKeypoints; ++s) {
    int32_t best = start, bestTarget = -1, second = start;
    for (int32_t t = 0; t < target->nKeypoints; ++t) {
      const int32_t d = modelDistance(source->points[s], target->points[t], product);
      if (d < best) {
        second = best;
        best = d;
        bestTarget = t;
      } else if (d > best && d < second) {
        second = d;
      }
    }
    if (bestTarget >= 0 && 400 * static_cast<int64_t>(best) < ratio * second) {
      const FtrPoint& t = target->points[bestTarget];
      out.push_back({best, s, bestTarget, t.x, t.y});
    }
  }
  return out;
}

// Keypoints within spread pixels; descriptors near copies of those of like.
RecordPtr crowdedRecord(std::mt19937* random, int32_t n, int32_t spread, const FtrRecord* like) {
  RecordPtr record = emptyRecord();
  std::uniform_int_distribution<int32_t> position(0, spread * 256);
  for (int32_t k = 0; k < n; ++k) {
    uint32_t words[6];
    const int32_t copyOf = like != nullptr ? static_cast<int32_t>((*random)() % like->nKeypoints) : -1;
    for (int32_t w = 0; w < 6; ++w) {
      words[w] = copyOf >= 0 ? like->points[copyOf].descriptor[w] : static_cast<uint32_t>((*random)());
    }
    for (int32_t flips = static_cast<int32_t>((*random)() % 12); flips > 0; --flips) {
      words[(*random)() % 6] ^= 1u << ((*random)() % 32);
    }
    setPoint(record.get(), k, position(*random), position(*random), words);
  }
  return record;
}

TEST_F(DescriptorMatching, MatchersFollowTheLiteralModel) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const int32_t nSource = 1 + static_cast<int32_t>(random() % 90);
    const int32_t nTarget = 1 + static_cast<int32_t>(random() % 90);
    const int32_t spread = round % 2 == 0 ? 6 : 60;
    RecordPtr source = crowdedRecord(&random, nSource, spread, nullptr);
    RecordPtr target = crowdedRecord(&random, nTarget, spread, source.get());
    const int32_t lastKept = round % 3 == 0 ? 15 : 20;

    // Enrolment: sorted scan, trimmed to lastKept + 1.
    ModelPass reg(22, true, false);
    for (const ModelEntry& c : modelProposals(source.get(), target.get(), true, 324)) reg.offer(c);
    std::vector<int32_t> expected(static_cast<size_t>(nSource), -1);
    for (size_t r = 0; r < reg.sorted().size() && r <= static_cast<size_t>(lastKept); ++r) {
      expected[static_cast<size_t>(reg.sorted()[r].source)] = reg.sorted()[r].target;
    }
    std::vector<int32_t> match(static_cast<size_t>(nSource), 99);
    matchDescriptorsReg(source.get(), target.get(), lastKept, match.data());
    ASSERT_EQ(match, expected) << "enrolment, round " << round;

    // Recognition: forward in pair-list order, reverse by distance.
    const FtrRecord* view = source.get();
    const FtrRecord* probe = target.get();
    ModelPass forward(22, false, false);
    for (const ModelEntry& c : modelProposals(view, probe, false, 360)) forward.offer(c);
    ModelPass reverse(21, true, true);
    for (const ModelEntry& c : modelProposals(probe, view, false, 330)) reverse.offer(c);
    std::vector<std::pair<int32_t, int32_t>> expectedForward(22, {-1, -1});
    for (size_t j = 0; j < forward.pairs().size(); ++j) {
      const ModelEntry& p = forward.pairs()[j];
      const bool trimmed = forward.sorted().size() == 22 && forward.sorted()[21].source == p.source;
      if (!trimmed) expectedForward[j] = {p.source, p.target};
    }
    const RecognitionResult r = matchRec(view, probe);
    ASSERT_EQ(forwardPairs(r.forward), expectedForward) << "forward, round " << round;
    for (size_t j = 0; j < 21; ++j) {
      const bool set = j < reverse.pairs().size();
      ASSERT_EQ(r.reverseTable[(2 * 21 + j) * 2], set ? reverse.pairs()[j].target : -1) << round;
      ASSERT_EQ(r.reverseTable[(2 * 21 + j) * 2 + 1], set ? reverse.pairs()[j].source : -1) << round;
    }
  }
}

}  // namespace
