// Host demo of the face service: runs the service's main path on a thread over
// the fake face module (found through HW_MODULE_DIR), then acts as the client
// in the same process: looks up "default", sets a callback, enrols and
// authenticates, and prints each request's status followed by the callbacks
// it brought. The fake module is
// scripted to send a few messages after enroll and authenticate, including
// some after the terminal one, which the service drops.
#include <face/FaceServiceMain.h>
#include <fake_face_hal/fake_face_hal.h>
#include <hidl/HidlTesting.h>
#include <unistd.h>
#include <vendor/tovr/hardware/face/1.0/IFace.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::tovr::hardware::face::V1_0::IFace;
using ::vendor::tovr::hardware::face::V1_0::IFaceClientCallback;
using ::vendor::tovr::hardware::face::V1_0::RequestStatus;

// Turns callbacks into text. Each override formats its arguments, leaving out the unnamed first
// one, and passes the line to Print(), which stores it until main() calls PrintHeard().
class PrintingCallback : public IFaceClientCallback {
 public:
  Return<void> onEnrollResult(uint64_t, uint32_t faceId, uint32_t groupId) override {
    return Print("onEnrollResult(faceId=" + std::to_string(faceId) +
                 ", groupId=" + std::to_string(groupId) + ")");
  }
  Return<void> onHelp(uint64_t, int32_t helpCode) override {
    return Print("onHelp(" + std::to_string(helpCode) + ")");
  }
  Return<void> onAuthenticated(uint64_t, uint32_t faceId, uint32_t groupId,
                               const hidl_vec<uint8_t>& token) override {
    return Print("onAuthenticated(faceId=" + std::to_string(faceId) + ", groupId=" +
                 std::to_string(groupId) + ", token of " + std::to_string(token.size()) +
                 " bytes)");
  }
  Return<void> onError(uint64_t, int32_t error) override {
    return Print("onError(" + std::to_string(error) + ")");
  }
  Return<void> onRemoved(uint64_t, uint32_t faceId, uint32_t groupId) override {
    return Print("onRemoved(faceId=" + std::to_string(faceId) +
                 ", groupId=" + std::to_string(groupId) + ")");
  }
  Return<void> onEnrollProcessed(uint64_t, int64_t addr, int32_t progress) override {
    return Print("onEnrollProcessed(addr=" + std::to_string(addr) +
                 ", progress=" + std::to_string(progress) + ")");
  }
  Return<void> onAuthProcessed(uint64_t, int64_t main, int64_t sub) override {
    return Print("onAuthProcessed(main=" + std::to_string(main) + ", sub=" + std::to_string(sub) +
                 ")");
  }

  // Prints and forgets the callbacks heard so far.
  void PrintHeard() {
    // Held while printing, so a callback that arrives meanwhile waits and is kept for the next
    // call.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : heard_) std::printf("  callback %s\n", line.c_str());
    heard_.clear();
  }

 private:
  // Callbacks arrive on the module's threads; they are printed by the
  // client's thread, after the request's own line.
  Return<void> Print(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    heard_.push_back(line);
    return Void();
  }
  std::mutex mutex_;
  std::vector<std::string> heard_;
};

face_msg_t Msg(face_msg_type_t type) {
  face_msg_t msg{};
  msg.type = type;
  return msg;
}

// Loads the fake module with the messages it sends after enroll and authenticate and with the
// result of pre_enroll. Each list is sent in order, from a thread of the module.
void ScriptModule() {
  face_msg_t help = Msg(FACE_MSG_ACQUIRED);
  help.data.acquired.code = 3;
  face_msg_t processed = Msg(FACE_MSG_ENROLL_PROCESSED);
  processed.data.enroll_processed.addr = 4096;
  processed.data.enroll_processed.progress = 100;
  face_msg_t enrolled = Msg(FACE_MSG_ENROLL_RESULT);
  enrolled.data.enroll.fid = 1;
  enrolled.data.enroll.gid = 0;
  face_msg_t unknown_help = Msg(FACE_MSG_ACQUIRED);
  unknown_help.data.acquired.code = 42;  // folded to 0
  // The second enrolled comes after the terminal result; it is there to be dropped.
  fake_face_hal::SetMessagesAfter(fake_face_hal::Operation::kEnroll,
                                  {help, unknown_help, processed, enrolled, enrolled});

  face_msg_t auth_processed = Msg(FACE_MSG_AUTH_PROCESSED);
  auth_processed.data.auth_processed.main = 1;
  auth_processed.data.auth_processed.sub = 2;
  face_msg_t authenticated = Msg(FACE_MSG_AUTHENTICATED);
  authenticated.data.authenticated.fid = 1;
  // The same number is scripted for pre_enroll below, and main() hands what preEnroll() returned
  // to authenticate() as the operation id.
  authenticated.data.authenticated.hat.challenge = 0x1234;
  // Here help is the message that follows the terminal one.
  fake_face_hal::SetMessagesAfter(fake_face_hal::Operation::kAuthenticate,
                                  {auth_processed, authenticated, help});
  fake_face_hal::SetResult(fake_face_hal::Operation::kPreEnroll, 0x1234);
}

const char* StatusName(RequestStatus status) {
  return status == RequestStatus::SYS_OK ? "SYS_OK" : "error";
}

}  // namespace

int main() {
  // Scripted before the service thread exists, so no request can reach the module without its
  // script.
  ScriptModule();
  // Both ways out of main() stop the RPC thread pool and then join this thread; destroying a
  // std::thread that is still joinable would end the process.
  std::thread service([] { vendor::tovr::hardware::face::V1_0::implementation::FaceServiceMain(); });

  sp<IFace> face = IFace::getService("default");
  if (!face) {
    std::fprintf(stderr, "face_demo_client: no IFace \"default\" registered\n");
    hidl_testing::StopRpcThreadpool();
    service.join();
    return 1;
  }
  std::printf("looked up IFace \"default\"\n");
  sp<PrintingCallback> callback = new PrintingCallback;
  // Set before the first request so its callbacks have a receiver.
  const uint64_t device_id = face->setNotify(callback);
  std::printf("setNotify -> device id 0x%" PRIx64 "\n", device_id);
  char store[] = "/tmp/face_demo_XXXXXX";
  // Without a directory the active group is not set, and the demo goes on to the requests all the
  // same.
  if (mkdtemp(store)) {
    std::printf("setActiveGroup(0, %s) -> %s\n", store, StatusName(face->setActiveGroup(0, store)));
  }
  const uint64_t challenge = face->preEnroll();
  std::printf("preEnroll -> 0x%" PRIx64 "\n", challenge);
  // After the token come group 0, a timeout of 60 seconds and a 640 by 480 size, in the order of
  // the module's enroll.
  std::printf("enroll(gid=0) -> %s\n", StatusName(face->enroll(IFace::AuthToken(), 0, 60, 640, 480)));
  // Joins the module's message threads, so the scripted messages have been handed to the notify
  // function before the list is printed. Without this the callbacks could appear under a later
  // request or not at all.
  fake_face_hal::WaitForEmitters();
  callback->PrintHeard();
  std::printf("postEnroll -> %s\n", StatusName(face->postEnroll()));
  std::printf("authenticate(operationId=0x%" PRIx64 ", gid=0) -> %s\n", challenge,
              StatusName(face->authenticate(challenge, 0, 640, 480)));
  fake_face_hal::WaitForEmitters();
  callback->PrintHeard();

  hidl_testing::StopRpcThreadpool();
  service.join();
  // Drops the client's reference before the registry is emptied, so that it does not keep the
  // service object alive.
  face.clear();
  hidl_testing::ClearServices();
  // rmdir removes only an empty directory; the fake module records the store path and puts nothing
  // there.
  rmdir(store);
  return 0;
}
