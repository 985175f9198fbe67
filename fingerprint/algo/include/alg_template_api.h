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

#endif  // FINGERPRINT_ALGO_ALG_TEMPLATE_API_H_
