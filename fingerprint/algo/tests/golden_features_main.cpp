// Computes the features of syntheticCapture(1) and compares their hash with
// the golden value; built and run as a 32-bit program by golden_32bit.sh so
// that 32- and 64-bit results are proven identical. Exit status 0 on a
// match, 1 otherwise.
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "alg_api.h"
#include "testing/feature_hash.h"
#include "testing/synthetic_capture.h"

int main() {
  std::vector<uint8_t> pixels = syntheticCapture(1);
  FpImage image{pixels.data(), 80, 80, 8, 1, 1, 1};
  FtrHandle* handle = CreateFtr();
  if (handle == nullptr || ComputeFtr(&image, handle) != ALG_OK) {
    std::fprintf(stderr, "ComputeFtr failed\n");
    return 1;
  }
  const FtrRecord& record = **handle->ftr;
  const uint64_t hash = recordHash(record);
  std::printf("%zu-bit build: %d keypoints, hash %" PRIu64 "\n", sizeof(void*) * 8, record.nKeypoints, hash);
  const bool golden = record.nKeypoints == kGoldenKeypoints && hash == kGoldenFeatureHash;
  DestroyFtr(&handle);
  if (!golden) std::fprintf(stderr, "differs from the golden %d keypoints, hash %" PRIu64 "\n", kGoldenKeypoints, kGoldenFeatureHash);
  return golden ? 0 : 1;
}
