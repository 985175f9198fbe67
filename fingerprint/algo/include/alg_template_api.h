// Library entries on enrolled templates: the stored byte format (size,
// serialise, deserialise), destruction, and recognition of a probe against
// an array of templates with a view limit.
//
// Ownership: buffers stay the caller's; a handle from DeserializeTemplate is
// the caller's until DestroyTemplate. Status codes as in alg_api.h.
#ifndef FINGERPRINT_ALGO_ALG_TEMPLATE_API_H_
#define FINGERPRINT_ALGO_ALG_TEMPLATE_API_H_

#include <cstdint>

#include "alg_api.h"

// Byte count of the blob of handle's template; 0 when handle is null or
// empty.
int32_t GetSerializedTemplateSize(TemplateHandle* handle);

// Writes the blob of handle's template to buf, which the caller sized with
// GetSerializedTemplateSize. Returns ALG_OK, or ALG_BAD_PARAM (nothing
// written) when handle or buf is null or the handle is empty.
int32_t SerializeTemplate(TemplateHandle* handle, uint8_t* buf);

// Builds a new template and handle from the first bytes of buf (size bytes
// available) and writes the handle to *out; the caller owns it and releases
// it with DestroyTemplate. The template shares nothing with buf. Returns
// ALG_OK; ALG_BAD_PARAM when buf or out is null, size ≤ 0 or the blob is
// malformed (counts beyond 43 views, 946 links or 180 keypoints, an image
// header that does not fit its kind, a record running past size, a link base,
// reference view or view order entry out of range); ALG_NO_MEMORY when memory
// runs out. On failure *out is not written and nothing is kept.
int32_t DeserializeTemplate(const uint8_t* buf, int32_t size, TemplateHandle** out);

// Releases *handle's template and the handle and sets *handle to null.
// Returns ALG_OK; ALG_BAD_PARAM when handle is null, and (after setting
// *handle to null) when *handle is null or holds no template.
int32_t DestroyTemplate(TemplateHandle** handle);

// Compares *probe with views 0 .. viewLimit − 1 of templates[0], then of
// templates[1], and so on, and reports the first template whose raw score
// exceeds 19: *score = (raw × 100) >> 8 (22 .. 95), *TemplateIdx = its index,
// *update = 0 when one view accepted the probe on its own (*whichPatch is
// then that view) or -1. When none matches: *score = 0, *TemplateIdx = -1,
// *update untouched. A null or empty handle in the array counts as no match.
// The probe and templates are only read. Returns ALG_OK, or ALG_BAD_PARAM
// (writing nothing) when probe, *probe, templates, TemplateIdx, whichPatch,
// score or update is null.
int32_t recognizeLimited(FtrRecord** probe, TemplateHandle* templates[], int32_t n, int32_t* TemplateIdx,
                         int32_t* whichPatch, int32_t* score, int32_t* update, int32_t viewLimit);

// Policy recognition, for unlocking: compares *probe with templates[0],
// templates[1], ... each in its own view order and reports the first whose
// raw score exceeds 19: *score = (raw × 100) >> 8, *TemplateIdx = its index,
// *update = 0 when one view accepted the probe (*whichPatch is then that
// view, and *matchInfo holds its inlier count and a copy of its probe → view
// transform for tessalLearn) or -1. When none matches: *score = 0,
// *TemplateIdx = -1, *update and *whichPatch untouched. A null or empty
// handle counts as no match. Changes the templates in memory: a template
// matched through its weak-match path credits the views that passed and
// re-sorts its view order. Returns ALG_OK, or ALG_BAD_PARAM (writing
// nothing) when probe, *probe, matchInfo, *matchInfo, templates,
// TemplateIdx, whichPatch, score or update is null.
int32_t recognizeByPolicy(FtrRecord** probe, MatchInfo** matchInfo, TemplateHandle* templates[], int32_t n,
                          int32_t* TemplateIdx, int32_t* whichPatch, int32_t* score, int32_t* update);

// Lets templates[TemplateIdx] learn from the probe that recognizeByPolicy
// accepted on view whichPatch: the probe joins the template as a new view,
// recycles the least valuable learned view, or refreshes the matched view;
// in any case the matched view is credited with a match, learnCount rises
// and the view order is re-sorted. image is the probe's 8-bit capture, used
// for its quality. On return *update is -1 (nothing learned: memory ran
// out, and the template is then exactly as before), 0 (counters and order
// only), 1 (view added), 2 (matched view refreshed) or 3 (a view recycled).
// Returns ALG_OK whatever learning did; ALG_BAD_PARAM, changing nothing,
// when image, probe, *probe, matchInfo, *matchInfo, templates or update is
// null, and (after the ALG_NO_UPDATE test) when *matchInfo has no
// transform, TemplateIdx is negative or names an empty handle, the template
// has no views, whichPatch names no view, or image is not an 80 × 80 8-bit
// one-channel image with data; ALG_NO_UPDATE, changing nothing, when
// *update is -1. templates must hold more than TemplateIdx entries. The
// probe, *matchInfo and image are only read.
int32_t tessalLearn(FpImage* image, FtrRecord** probe, MatchInfo** matchInfo, TemplateHandle* templates[],
                    int32_t TemplateIdx, int32_t whichPatch, int32_t* update);

#endif  // FINGERPRINT_ALGO_ALG_TEMPLATE_API_H_
