// Public interface of the fingerprint algorithm library: status codes, the
// image descriptor handed in by the trusted application, the opaque handles
// and the entries that create, fill and destroy them.
//
// Ownership: buffers passed in stay the caller's and are never written
// unless an entry says so; objects the library creates are freed only
// through its destroy entries. All heap memory comes from the trusted
// application's fp_* hooks. Single-threaded; the entries keep no state
// outside the handles.
//
// Record types behind the handles: FtrRecord (features/ftr_record.h),
// TemplateRecord (template/template_record.h), AlgImage (core/alg_image.h).
#ifndef FINGERPRINT_ALGO_ALG_API_H_
#define FINGERPRINT_ALGO_ALG_API_H_

#include <cstdint>

struct AlgImage;
struct FtrRecord;
struct TemplateRecord;

// Status codes (signed 32-bit results of the entries).
inline constexpr int32_t ALG_OK = 0;
inline constexpr int32_t ALG_LOW_QUALITY = 129;
inline constexpr int32_t ALG_LOW_COVER = 130;
inline constexpr int32_t ALG_SAMPLE_REJECTED = 131;
inline constexpr int32_t ALG_ENROLL_FULL = 132;
inline constexpr int32_t ALG_BAD_PARAM = 133;
inline constexpr int32_t ALG_NO_MEMORY = 134;
inline constexpr int32_t ALG_FINGER_PRESENT = 135;
inline constexpr int32_t ALG_NO_UPDATE = 136;

// Image descriptor filled by the caller. Every entry accepts only an 80 × 80
// image of 8 bits per pixel, one channel, with data; it copies the pixels and
// never writes the caller's buffer.
struct FpImage {
  uint8_t* data;         // rows of width bytes, one after another
  int16_t width;         // 80
  int16_t height;        // 80
  uint8_t bitsPerPixel;  // 8
  uint8_t channels;      // 1
  uint32_t hostWord;     // set by the trusted application (1); never read here
  uint16_t hostHalf;     // set by the trusted application (1); never read here
};

// Recognition side-result that template learning consumes.
struct MatchInfo {
  int32_t hint;          // -1 when no learning was proposed, else the accepting view's inliers
  AlgImage* transform;   // 3 × 3 transform from the probe to that view, or null; owned
};

// A probe's features. Each field points to a one-word cell holding the
// record pointer, so recognition and learning take the cells themselves.
struct FtrHandle {
  FtrRecord** ftr;
  MatchInfo** matchInfo;
};

// A template; a null record means an empty handle.
struct TemplateHandle {
  TemplateRecord* record;
};

// An enrolment session.
struct RegSession {
  TemplateHandle** tmpl;  // cell holding the session's own template handle
  FtrRecord** ftr;        // cell holding the current sample's record, or null
  int16_t maxSteps;       // 20
  int16_t steps;          // samples counted so far
  int32_t progress;       // 0 .. 100
};

// Filled by an enrolment step; the caller provides and clears it.
struct RegStepInfo {
  int32_t word0;
  int32_t quality;  // the sample's quality
  int32_t word2;
  int32_t area;     // the sample's valid area
  int32_t word4;
  int32_t word5;
};

inline constexpr int16_t kRegMaxSteps = 20;

// A new session with an empty template: tmpl → cell → handle → record, ftr
// null, maxSteps 20, steps and progress 0. Returns null, keeping nothing,
// when any allocation fails. Release with DestroyRegSession.
RegSession* CreateRegSession();

// Writes the session's own template handle to *out. The handle stays owned
// by the session. Returns ALG_OK, or ALG_BAD_PARAM (nothing written) when s,
// its tmpl cell or out is null.
int32_t GetRegTemplate(RegSession* s, TemplateHandle** out);

// Destroys *sp with its sample record and its own template, and sets *sp to
// null. Returns ALG_OK. Returns ALG_BAD_PARAM, keeping the session, when sp
// or *sp or tp is null, or when *tp is null or empty (an empty handle is
// freed and *tp set to null). *tp is set to null when it is the session's
// own handle (the one GetRegTemplate hands out); any other template it
// names stays alive and the caller's.
int32_t DestroyRegSession(RegSession** sp, TemplateHandle** tp);

// A new probe handle with an empty feature record and a MatchInfo of
// {-1, null}. Returns null, keeping nothing, when any allocation fails.
// Release with DestroyFtr.
FtrHandle* CreateFtr();

// Computes the features of img into h's record, releasing the record's
// previous binary image first. Returns ALG_OK; ALG_BAD_PARAM, leaving the
// record untouched, when img is not an 80 × 80 8-bit one-channel image with
// data, or h or its record cell is null.
int32_t ComputeFtr(FpImage* img, FtrHandle* h);

// As ComputeFtr, into the session's sample record. When the session has no
// sample record, a zeroed one is attached first (even when img is then
// refused; the next RegisterStep frees it). Returns ALG_OK; ALG_BAD_PARAM
// when s is null or img is refused; ALG_NO_MEMORY when no record can be
// attached.
int32_t ComputeRegFtr(FpImage* img, RegSession* s);

// Releases the MatchInfo (and its transform), the feature record with its
// binary image, both cells and the handle, and sets *hp to null. Returns
// ALG_OK, or ALG_BAD_PARAM when hp or *hp is null.
int32_t DestroyFtr(FtrHandle** hp);

// Grades one capture: *nQua = quality 0 .. 100 of the enhanced image,
// *nValidArea = valid area 0 .. 100 % of the 80 × 80 difference map
// diffMap. Returns ALG_LOW_COVER when the area is 20 or less, else
// ALG_LOW_QUALITY when the quality is 15 or less, else ALG_OK. Returns
// ALG_BAD_PARAM, with *nQua = 0 when nQua is not null and *nValidArea
// untouched, when image is not an 80 × 80 8-bit one-channel image with data
// or diffMap, nQua or nValidArea is null; ALG_NO_MEMORY, with both results
// 0, when working memory runs out. Neither buffer is written.
int32_t GainQua(FpImage* image, uint8_t* diffMap, int32_t* nQua, int32_t* nValidArea);

// One enrolment step with the sample of the last ComputeRegFtr: grades the
// capture (info->quality and info->area, the valid area in percent), then
// adds the sample to the session's template as a new view unless it overlaps
// the previous view by more than overlapLimit percent. *added = 1 when the
// view stays; *overlapPercent = the measured overlap or 0. A counted step
// (added, or one of the first minSteps) raises steps and progress
// (min(100, (99 / maxSteps) × steps + steps)). Returns ALG_OK for a counted
// step; ALG_SAMPLE_REJECTED for an uncounted one; ALG_LOW_COVER (area ≤ 80),
// ALG_LOW_QUALITY (quality ≤ 65) and ALG_ENROLL_FULL (steps ≥ maxSteps),
// in that order, with the template unchanged; ALG_BAD_PARAM, writing no
// result, when s has no sample, or added, overlapPercent, info, diffMap or
// the session's template is missing, or enhanced is not an 80 × 80 8-bit
// one-channel image; ALG_NO_MEMORY with the template and counters unchanged
// when memory runs out. On every path with a session the sample record and
// its cell are freed and s->ftr becomes null.
int32_t RegisterStep(RegSession* s, FpImage* enhanced, uint8_t* diffMap, RegStepInfo* info, int32_t* added,
                     int32_t* overlapPercent, int32_t minSteps, int32_t overlapLimit);

#endif  // FINGERPRINT_ALGO_ALG_API_H_
