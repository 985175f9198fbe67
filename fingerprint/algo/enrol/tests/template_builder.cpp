/*
 * Builds templates directly in memory, without running enrolment, so that tests can choose the
 * links between views and compare whole templates as serialised bytes. blankTemplate lays out
 * placeholder links, which setLink fills and linkValues reads back.
 */
#include "enrol/tests/template_builder.h"

#include <cstring>
#include <stdexcept>

#include "core/alg_memory.h"
#include "alg_template_api.h"
#include "enrol/mosaic.h"
#include "features/ftr_record.h"

namespace enrol_test {

TemplateRecord* blankTemplate(int views) {
  TemplateRecord* rec = newTemplate();
  if (rec == nullptr) throw std::runtime_error("template allocation");
  for (int v = 0; v < views; ++v) {
    FtrRecord* view = newFtrRecord();
    view->image = createImage(10, 80, 1);
    std::memset(view->image->data, 0, 800);
    // Taken before this view's slots are appended, so it indexes the first of them: views 0 to 3
    // start at 0, 1, 2 and 4.
    view->linkBase = static_cast<int32_t>(rec->nLinks);
    view->ageRank = v;
    view->area = 6400;
    rec->views[v] = view;
    rec->nViews = static_cast<uint32_t>(v + 1);
    rec->info.viewOrder[v] = v;
    for (int l = 0; l < (v == 0 ? 1 : v); ++l) {
      auto* link = static_cast<ViewLink*>(alg_malloc(sizeof(ViewLink)));
      *link = {0, nullptr};
      rec->links[rec->nLinks++] = link;
    }
  }
  rec->mosaic = newSquareCanvas();
  return rec;
}

void setLink(TemplateRecord* rec, int a, int b, const Values& values, uint32_t tag) {
  // b must be below a: for a = 1, b = 1 the index is 1 + 1 = 2, which is the slot of views 2 and
  // 0.
  ViewLink* link = rec->links[rec->views[a]->linkBase + b];
  if (link->transform == nullptr) link->transform = createImage(3, 3, 4);
  std::memcpy(link->transform->data, values.data(), sizeof(values));
  link->tag = tag;
}

bool linkValues(const TemplateRecord* rec, int a, int b, Values* out) {
  const ViewLink* link = rec->links[rec->views[a]->linkBase + b];
  // A placeholder leaves *out untouched.
  if (link->transform == nullptr) return false;
  *out = valuesOf(link->transform);
  return true;
}

std::vector<uint8_t> templateBytes(TemplateRecord* rec) {
  TemplateHandle handle{rec};
  std::vector<uint8_t> bytes(static_cast<size_t>(GetSerializedTemplateSize(&handle)));
  if (SerializeTemplate(&handle, bytes.data()) != 0) throw std::runtime_error("serialise");
  return bytes;
}

}  // namespace enrol_test
