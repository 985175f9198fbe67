// Small hand-made templates for the enrolment tests: views with blank
// binary images and placeholder links, transforms set link by link, and a
// copy of the template's observable content to compare before and after.
#ifndef FINGERPRINT_ALGO_ENROL_TESTS_TEMPLATE_BUILDER_H_
#define FINGERPRINT_ALGO_ENROL_TESTS_TEMPLATE_BUILDER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/alg_image.h"
#include "template/template_record.h"

namespace enrol_test {

using Values = std::array<int32_t, 9>;

inline Values affine(int32_t a, int32_t b, int32_t tx, int32_t c, int32_t d, int32_t ty) {
  return {a, b, tx, c, d, ty, 0, 0, 1};
}
// A shift by whole pixels.
inline Values shift(int32_t dx, int32_t dy) { return affine(256, 0, dx * 256, 0, 256, dy * 256); }

// A transform over a local array (no heap).
struct Transform {
  Values v;
  AlgImage img;
  explicit Transform(Values values) : v(values), img{} {
    initImageHeader(&img, 3, 3, 4);
    img.data = v.data();
  }
  Transform(const Transform&) = delete;
  AlgImage* get() { return &img; }
};

inline Values valuesOf(const AlgImage* t) {
  Values v{};
  for (int i = 0; i < 9; ++i) v[static_cast<size_t>(i)] = static_cast<const int32_t*>(t->data)[i];
  return v;
}

// A template of `views` views (blank 10 × 80 images, ageRank = index),
// placeholder links laid out as enrolment lays them, the square mosaic and
// viewOrder 0 .. views − 1. The caller frees it with freeTemplate.
TemplateRecord* blankTemplate(int views);

// Gives link(a, b), a > b, a transform with these values and the tag.
void setLink(TemplateRecord* rec, int a, int b, const Values& values, uint32_t tag = 9);

// Link (a, b)'s values, or nothing for a placeholder.
bool linkValues(const TemplateRecord* rec, int a, int b, Values* out);

// The template's serialised bytes: its whole observable content.
std::vector<uint8_t> templateBytes(TemplateRecord* rec);

}  // namespace enrol_test

#endif  // FINGERPRINT_ALGO_ENROL_TESTS_TEMPLATE_BUILDER_H_
