// Shared pieces of the face service tests: a client callback that records
// what it hears, message builders, a fixture that gives each test a fresh
// Face over the fake module, and access to the service's log lines.
#ifndef FACE_TESTS_FACE_TEST_SUPPORT_H_
#define FACE_TESTS_FACE_TEST_SUPPORT_H_

#include <android/log_capture.h>
#include <face/Face.h>
#include <fake_face_hal/fake_face_hal.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace face_test {

using ::vendor::tovr::hardware::face::V1_0::IFace;
using ::vendor::tovr::hardware::face::V1_0::IFaceClientCallback;
using ::vendor::tovr::hardware::face::V1_0::RequestStatus;
using ::vendor::tovr::hardware::face::V1_0::implementation::Face;

// One callback call as the client received it.
struct Event {
  std::string method;
  uint64_t deviceId;
  std::vector<int64_t> args;
  std::vector<uint8_t> token;

  bool operator==(const Event&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Event& event);

// Records every callback; answers with a failed transport while failing.
class RecordingCallback : public IFaceClientCallback {
 public:
  void SetTransportFails(bool fails);
  std::vector<Event> Events() const;
  // Waits up to a few seconds for at least count events. Returns them all.
  std::vector<Event> WaitForEvents(size_t count) const;

  ::android::hardware::Return<void> onEnrollResult(uint64_t deviceId, uint32_t faceId,
                                                   uint32_t groupId) override;
  ::android::hardware::Return<void> onHelp(uint64_t deviceId, int32_t helpCode) override;
  ::android::hardware::Return<void> onAuthenticated(
      uint64_t deviceId, uint32_t faceId, uint32_t groupId,
      const ::android::hardware::hidl_vec<uint8_t>& token) override;
  ::android::hardware::Return<void> onError(uint64_t deviceId, int32_t error) override;
  ::android::hardware::Return<void> onRemoved(uint64_t deviceId, uint32_t faceId,
                                              uint32_t groupId) override;
  ::android::hardware::Return<void> onEnrollProcessed(uint64_t deviceId, int64_t addr,
                                                      int32_t progress) override;
  ::android::hardware::Return<void> onAuthProcessed(uint64_t deviceId, int64_t main,
                                                    int64_t sub) override;

 private:
  ::android::hardware::Return<void> Record(Event event);

  mutable std::mutex mutex_;
  mutable std::condition_variable added_;
  std::vector<Event> events_;
  bool fails_ = false;
};

face_msg_t ErrorMsg(int32_t error);
face_msg_t HelpMsg(int32_t code);
face_msg_t EnrollResultMsg(uint32_t fid, uint32_t gid);
face_msg_t RemovedMsg(uint32_t fid, uint32_t gid);
// The token's bytes are 1, 2, ... 69 in order.
face_msg_t AuthenticatedMsg(uint32_t fid, uint32_t gid);
face_msg_t EnrollProcessedMsg(int64_t addr, int32_t progress);
face_msg_t AuthProcessedMsg(int64_t main, int64_t sub);
face_msg_t MsgOfType(int32_t type);

// The 69 bytes of AuthenticatedMsg's token.
std::vector<uint8_t> TokenBytes();

// Texts of the service's log lines of priority, in order.
std::vector<std::string> ServiceLines(int priority);

// Points the loader at the fake module and resets it and the log.
void ResetWorld();

// Each test gets a fresh world and, through CreateFace, a fresh Face (by the
// service's own getInstance) over the fake module; tests that script the
// opening set the fake up first. TearDown releases the Face, which must close
// the device.
class FaceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the Face and forgets the log lines of its opening.
  void CreateFace();
  // Sets the recording callback (keeping the device id it returns) and
  // starts an operation (enroll).
  void StartOperation();

  ::android::sp<Face> face_;
  ::android::sp<RecordingCallback> callback_ = new RecordingCallback;
  uint64_t deviceId_ = 0;
};

// FaceTest with the Face created over a fake module that opens normally.
class OpenFaceTest : public FaceTest {
 protected:
  void SetUp() override;
};

}  // namespace face_test

#endif  // FACE_TESTS_FACE_TEST_SUPPORT_H_
