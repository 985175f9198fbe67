// Writes the seed corpus of the template fuzzer: blobs of hand-built
// templates, from empty to full (43 views, 946 links), as SerializeTemplate
// writes them.
//
//   template_seeds <corpus directory>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "alg_api.h"
#include "core/alg_memory.h"
#include "features/ftr_record.h"
#include "template/template_format.h"
#include "template/template_record.h"

namespace {

// Fills a view with values that pass the checks of DeserializeTemplate, so the fuzzer starts from
// accepted blobs. keypoints must not exceed the points a record can hold, because nothing here
// checks it.
FtrRecord* randomView(std::mt19937* random, int32_t keypoints, int32_t linkBase) {
  FtrRecord* view = newFtrRecord();
  view->image = createImage(10, 80, 1);
  auto* bits = static_cast<uint8_t*>(view->image->data);
  for (int32_t i = 0; i < view->image->size; ++i) bits[i] = static_cast<uint8_t>((*random)());
  view->nKeypoints = keypoints;
  for (int32_t k = 0; k < keypoints; ++k) {
    FtrPoint& p = view->points[k];
    p.flag = static_cast<uint16_t>(k % 2);
    p.x = static_cast<int16_t>((*random)() % (80 * 256));
    p.y = static_cast<int16_t>((*random)() % (80 * 256));
    // The remainder 0 .. 25735 is shifted to −12868 .. 12867, which fits the 16-bit field.
    p.angle = static_cast<int16_t>(static_cast<int32_t>((*random)() % 25736) - 12868);
    for (uint32_t& w : p.descriptor) w = static_cast<uint32_t>((*random)());
  }
  // Flags alternate from 0, so the even indices carry flag 0: five keypoints give indices 0, 2 and
  // 4, which is (5 + 1) / 2 = 3.
  view->flag0Count = (keypoints + 1) / 2;
  view->linkBase = linkBase;
  view->quality = 80;
  view->area = 6400;
  return view;
}

ViewLink* link(uint32_t tag, bool withTransform) {
  auto* l = static_cast<ViewLink*>(alg_malloc(sizeof(ViewLink)));
  l->tag = tag;
  l->transform = nullptr;
  if (withTransform) {
    l->transform = createImage(3, 3, 4);
    const int32_t identity[9] = {256, 0, 128, 0, 256, -64, 0, 0, 1};
    for (int32_t i = 0; i < 9; ++i) static_cast<int32_t*>(l->transform->data)[i] = identity[i];
  }
  return l;
}

// A template of nViews enrolment views with keypoints each, every view
// linked to all older ones.
TemplateRecord* buildTemplate(std::mt19937* random, uint32_t nViews, int32_t keypoints) {
  TemplateRecord* record = newTemplate();
  for (uint32_t v = 0; v < nViews; ++v) {
    // linkBase is the link count before this view's own links are added. The first view adds one
    // placeholder, so three views get bases 0, 1 and 2 and the template ends with 1 + 1 + 2 = 4
    // links.
    record->views[v] = randomView(random, keypoints, v == 0 ? 0 : static_cast<int32_t>(record->nLinks));
    if (v == 0) record->links[record->nLinks++] = link(0, false);
    // Every third older view gets a link without a transform, so the larger seeds contain stored
    // null images as well as real ones.
    for (uint32_t u = 0; u < v; ++u) record->links[record->nLinks++] = link(5 + u, u % 3 != 2);
    // Newest view first: three views give the order 2, 1, 0, and each entry names a held view as
    // the reader demands.
    record->info.viewOrder[v] = static_cast<int32_t>(nViews - 1 - v);
    record->nViews = v + 1;
  }
  if (nViews > 0) {
    record->mosaic = createImage(12, 90, 1);
    for (int32_t i = 0; i < record->mosaic->size; ++i) static_cast<uint8_t*>(record->mosaic->data)[i] = 0xF0;
    record->refView = static_cast<int32_t>(nViews / 2);
    record->mosaicState = 1;
    record->mosaicX = 8;
    record->mosaicY = 5;
  }
  record->info.learnCount = 3;
  return record;
}

// Writes the blob of record (which it releases) to path. False when the file
// cannot be written or the blob does not read back.
bool writeSeed(const std::string& path, TemplateRecord* record) {
  // The handle lives on the stack, so the record is released with freeTemplate; DestroyTemplate
  // would also try to free the handle itself.
  TemplateHandle handle{record};
  std::vector<uint8_t> blob(static_cast<size_t>(GetSerializedTemplateSize(&handle)));
  SerializeTemplate(&handle, blob.data());
  freeTemplate(&record);
  TemplateHandle* reread = nullptr;
  if (DeserializeTemplate(blob.data(), static_cast<int32_t>(blob.size()), &reread) != ALG_OK) return false;
  DestroyTemplate(&reread);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(blob.data(), 1, blob.size(), file) == blob.size();
  // fclose stands first so that the file is closed even after a short write, and because buffered
  // data may fail only at this point.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: template_seeds <corpus directory>\n");
    return 2;
  }
  // A fixed seed makes the random content repeatable. The generator is shared by all seeds, so
  // reordering or resizing one changes those after it.
  std::mt19937 random(20261221);
  struct Seed {
    const char* name;
    uint32_t views;
    int32_t keypoints;
  } seeds[] = {{"empty", 0, 0}, {"one-view", 1, 12}, {"one-view-full", 1, 180},
               {"three-views", 3, 40}, {"full", 43, 6}};
  for (const Seed& s : seeds) {
    const std::string path = std::string(argv[1]) + "/" + s.name;
    if (!writeSeed(path, buildTemplate(&random, s.views, s.keypoints))) {
      std::fprintf(stderr, "template_seeds: cannot write or read back %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
