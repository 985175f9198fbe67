// A model of the two mosaic pastes written step by step from their
// definitions, on plain byte grids, for tests that compare the library with
// it. The corner mapping and the warp are the library's own.
#ifndef FINGERPRINT_ALGO_ENROL_TESTS_MOSAIC_MODEL_H_
#define FINGERPRINT_ALGO_ENROL_TESTS_MOSAIC_MODEL_H_

#include <cstdint>
#include <vector>

namespace enrol_model {

struct Grid {
  int32_t width = 0;  // bytes per row (bit-packed) or pixels (trial)
  int32_t height = 0;
  std::vector<uint8_t> bytes;
};

// A paste's result: the canvas (the one passed in when refused), the
// origin and the gain.
struct Outcome {
  Grid canvas;
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t gain = 0;
};

// The paste into a bit-packed canvas, boxes beyond 600 × 800 refused before
// the warp.
Outcome shiftedModel(const Grid& mask, const Grid& canvas, const int32_t t[9], int32_t originX, int32_t originY);

// The trial paste into an 8-bit canvas.
Outcome trialModel(const Grid& mask, const Grid& canvas, const int32_t t[9], int32_t originX, int32_t originY);

}  // namespace enrol_model

#endif  // FINGERPRINT_ALGO_ENROL_TESTS_MOSAIC_MODEL_H_
