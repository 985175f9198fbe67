// The HIDL base interface that every interface derives from, host stand-in.
#ifndef PLATFORM_HIDL_HIDL_IBASE_H_
#define PLATFORM_HIDL_HIDL_IBASE_H_

#include <utils/RefBase.h>

namespace android {
namespace hidl {
namespace base {
namespace V1_0 {

class IBase : virtual public ::android::RefBase {
 public:
  static constexpr char descriptor[] = "android.hidl.base@1.0::IBase";

  ~IBase() override = default;
};

}  // namespace V1_0
}  // namespace base
}  // namespace hidl
}  // namespace android

#endif  // PLATFORM_HIDL_HIDL_IBASE_H_
