// Atomic strong count of RefBase: the release that drops the last reference
// synchronises with every earlier release, so the deleting thread sees all
// writes other holders made to the object.
#include <utils/RefBase.h>

namespace android {

void RefBase::incStrong(const void*) const {
  strong_count_.fetch_add(1, std::memory_order_relaxed);
}

void RefBase::decStrong(const void*) const {
  if (strong_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int32_t RefBase::getStrongCount() const { return strong_count_.load(std::memory_order_relaxed); }

}  // namespace android
