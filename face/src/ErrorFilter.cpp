// Module results to request statuses: the client interface knows only 0 and
// a fixed set of negative errno values; everything else becomes SYS_UNKNOWN.
#include "FaceLog.h"

namespace vendor {
namespace tovr {
namespace hardware {
namespace face {
namespace V1_0 {
namespace implementation {

RequestStatus Face::ErrorFilter(int err) {
  switch (err) {
    case 0:
    case -2:
    case -4:
    case -5:
    case -11:
    case -12:
    case -13:
    case -14:
    case -16:
    case -22:
    case -28:
    case -110:
      return static_cast<RequestStatus>(err);
    default:
      FACE_LOGE("An unknown error returned from face vendor library: %d", err);
      return RequestStatus::SYS_UNKNOWN;
  }
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace face
}  // namespace hardware
}  // namespace tovr
}  // namespace vendor
