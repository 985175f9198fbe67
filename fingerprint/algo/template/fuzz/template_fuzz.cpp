// libFuzzer target: DeserializeTemplate on arbitrary bytes.
//
// Every blob must be refused cleanly or accepted; an accepted blob must
// serialise back to exactly the bytes it was read from, and recognition
// against it (with its first view as the probe) must stay inside the
// template. Crashes, leaks and sanitizer reports are the fuzzer's findings.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alg_api.h"
#include "match/recognize.h"
#include "template/template_format.h"
#include "template/template_record.h"

namespace {

// Recognition over at most this many views keeps the executions fast.
constexpr int32_t kFuzzViewLimit = 3;

void recognizeAgainstOwnView(TemplateHandle* handle) {
  if (handle->record->nViews == 0) return;
  FtrRecord* probe = handle->record->views[0];
  TemplateHandle* templates[1] = {handle};
  int32_t index = 0, patch = 0, score = 0, update = 0;
  if (recognizeLimited(&probe, templates, 1, &index, &patch, &score, &update, kFuzzViewLimit) != ALG_OK) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x7FFFFFFF) return 0;
  TemplateHandle* handle = nullptr;
  const int32_t status = DeserializeTemplate(data, static_cast<int32_t>(size), &handle);
  if (status != ALG_OK) {
    if (status != ALG_BAD_PARAM || handle != nullptr) std::abort();
    return 0;
  }
  const int32_t written = GetSerializedTemplateSize(handle);
  if (written <= 0 || static_cast<size_t>(written) > size) std::abort();
  std::vector<uint8_t> again(static_cast<size_t>(written));
  if (SerializeTemplate(handle, again.data()) != ALG_OK) std::abort();
  if (std::memcmp(again.data(), data, again.size()) != 0) std::abort();
  recognizeAgainstOwnView(handle);
  if (DestroyTemplate(&handle) != ALG_OK) std::abort();
  return 0;
}
