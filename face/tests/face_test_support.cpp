/*
 * Lets a test drive a Face over the fake module and see what a client would hear. SetUp resets the
 * loader path, the fake and the captured log; the test then obtains a Face, registers callback_
 * and passes in messages made by the builders. The callbacks that result are stored as Event
 * records under a mutex, so a test can read or await them while another thread delivers. TearDown
 * releases the Face and expects the device to be closed.
 */
#include "face_test_support.h"

#include <android/log.h>
#include <hardware/hardware.h>

#include <cstdlib>
#include <cstring>

namespace face_test {

using ::android::hardware::Return;
using ::android::hardware::Status;
using ::android::hardware::Void;

// Prints the size of the token, not its bytes, to keep failures readable: an onHelp event from
// device 5 with code 2 reads "onHelp(5, 2, token of 0 bytes)".
std::ostream& operator<<(std::ostream& out, const Event& event) {
  out << event.method << "(" << event.deviceId;
  for (int64_t arg : event.args) out << ", " << arg;
  return out << ", token of " << event.token.size() << " bytes)";
}

void RecordingCallback::SetTransportFails(bool fails) {
  std::lock_guard<std::mutex> lock(mutex_);
  fails_ = fails;
}

std::vector<Event> RecordingCallback::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<Event> RecordingCallback::WaitForEvents(size_t count) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate covers events that arrived before the wait as well as spurious wakeups. On
  // timeout the shorter list is returned, so the caller's comparison fails instead of the test
  // hanging.
  added_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
  return events_;
}

// Stores the event before deciding on the answer, so a call that reports a dead client is still
// seen by the test.
Return<void> RecordingCallback::Record(Event event) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(std::move(event));
  added_.notify_all();
  if (fails_) return Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED, "client died");
  return Void();
}

// The unsigned ids widen to int64_t without changing value, so 0xFFFFFFFF is stored as 4294967295.
Return<void> RecordingCallback::onEnrollResult(uint64_t deviceId, uint32_t faceId,
                                               uint32_t groupId) {
  return Record({"onEnrollResult", deviceId, {faceId, groupId}, {}});
}
Return<void> RecordingCallback::onHelp(uint64_t deviceId, int32_t helpCode) {
  return Record({"onHelp", deviceId, {helpCode}, {}});
}
Return<void> RecordingCallback::onAuthenticated(uint64_t deviceId, uint32_t faceId,
                                                uint32_t groupId,
                                                const ::android::hardware::hidl_vec<uint8_t>& token) {
  return Record({"onAuthenticated", deviceId, {faceId, groupId}, token});
}
Return<void> RecordingCallback::onError(uint64_t deviceId, int32_t error) {
  return Record({"onError", deviceId, {error}, {}});
}
Return<void> RecordingCallback::onRemoved(uint64_t deviceId, uint32_t faceId, uint32_t groupId) {
  return Record({"onRemoved", deviceId, {faceId, groupId}, {}});
}
Return<void> RecordingCallback::onEnrollProcessed(uint64_t deviceId, int64_t addr,
                                                  int32_t progress) {
  return Record({"onEnrollProcessed", deviceId, {addr, progress}, {}});
}
Return<void> RecordingCallback::onAuthProcessed(uint64_t deviceId, int64_t main, int64_t sub) {
  return Record({"onAuthProcessed", deviceId, {main, sub}, {}});
}

// Value-initialised, so fields that a builder does not set are zero.
face_msg_t MsgOfType(int32_t type) {
  face_msg_t msg{};
  msg.type = type;
  return msg;
}
face_msg_t ErrorMsg(int32_t error) {
  face_msg_t msg = MsgOfType(FACE_MSG_ERROR);
  msg.data.error.error = error;
  return msg;
}
// The acquired message is the one a client hears as onHelp.
face_msg_t HelpMsg(int32_t code) {
  face_msg_t msg = MsgOfType(FACE_MSG_ACQUIRED);
  msg.data.acquired.code = code;
  return msg;
}
face_msg_t EnrollResultMsg(uint32_t fid, uint32_t gid) {
  face_msg_t msg = MsgOfType(FACE_MSG_ENROLL_RESULT);
  msg.data.enroll.fid = fid;
  msg.data.enroll.gid = gid;
  return msg;
}
face_msg_t RemovedMsg(uint32_t fid, uint32_t gid) {
  face_msg_t msg = MsgOfType(FACE_MSG_REMOVED);
  msg.data.removed.fid = fid;
  msg.data.removed.gid = gid;
  return msg;
}
// Every byte is non-zero and different, so a shifted, truncated or reordered token cannot compare
// equal.
std::vector<uint8_t> TokenBytes() {
  std::vector<uint8_t> bytes(sizeof(hw_auth_token_t));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  return bytes;
}
face_msg_t AuthenticatedMsg(uint32_t fid, uint32_t gid) {
  face_msg_t msg = MsgOfType(FACE_MSG_AUTHENTICATED);
  msg.data.authenticated.fid = fid;
  msg.data.authenticated.gid = gid;
  const std::vector<uint8_t> bytes = TokenBytes();
  std::memcpy(&msg.data.authenticated.hat, bytes.data(), bytes.size());
  return msg;
}
face_msg_t EnrollProcessedMsg(int64_t addr, int32_t progress) {
  face_msg_t msg = MsgOfType(FACE_MSG_ENROLL_PROCESSED);
  msg.data.enroll_processed.addr = addr;
  msg.data.enroll_processed.progress = progress;
  return msg;
}
face_msg_t AuthProcessedMsg(int64_t main, int64_t sub) {
  face_msg_t msg = MsgOfType(FACE_MSG_AUTH_PROCESSED);
  msg.data.auth_processed.main = main;
  msg.data.auth_processed.sub = sub;
  return msg;
}

std::vector<std::string> ServiceLines(int priority) {
  std::vector<std::string> lines;
  for (const android_log::Entry& entry : android_log::Captured()) {
    // The exact tag match leaves out lines logged by anything else in the process.
    if (entry.tag == "vendor.tovr.hardware.face@1.0-service" && entry.priority == priority) {
      lines.push_back(entry.text);
    }
  }
  return lines;
}

void ResetWorld() {
  // The final 1 overwrites an existing value, which undoes a path set by an earlier test.
  setenv(HAL_MODULE_DIR_ENV, FAKE_FACE_HAL_DIR, 1);
  fake_face_hal::Reset();
  android_log::Clear();
}

void FaceTest::SetUp() { ResetWorld(); }

void FaceTest::TearDown() {
  face_.clear();  // the last reference: closes the device
  fake_face_hal::WaitForEmitters();
  EXPECT_FALSE(fake_face_hal::DeviceOpen());
}

void FaceTest::CreateFace() {
  face_ = Face::getInstance();
  android_log::Clear();
}

// The callback is registered before enroll so that it is in place for the operation's first
// message. A failing ASSERT ends only this function, not the test that called it.
void FaceTest::StartOperation() {
  deviceId_ = face_->setNotify(callback_);
  ASSERT_EQ(face_->enroll(IFace::AuthToken(), 1, 60, 0, 0), RequestStatus::SYS_OK);
}

void OpenFaceTest::SetUp() {
  // Has to come first: getInstance must find the fake already reset and the loader pointing at it.
  FaceTest::SetUp();
  CreateFace();
  ASSERT_TRUE(fake_face_hal::DeviceOpen());
}

}  // namespace face_test
