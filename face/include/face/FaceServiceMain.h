// The service's main path, apart from main() so that tests and the host demo
// can run it on a thread of their own.
#ifndef FACE_FACESERVICEMAIN_H_
#define FACE_FACESERVICEMAIN_H_

namespace vendor {
namespace tovr {
namespace hardware {
namespace face {
namespace V1_0 {
namespace implementation {

// Creates the Face instance, registers it as "default" and serves its RPC
// pool on the calling thread. Returns 1 only when the pool ends (on the
// device it never does; on the host, hidl_testing::StopRpcThreadpool).
int FaceServiceMain();

}  // namespace implementation
}  // namespace V1_0
}  // namespace face
}  // namespace hardware
}  // namespace tovr
}  // namespace vendor

#endif  // FACE_FACESERVICEMAIN_H_
