// Module threads sending messages while the HIDL thread (here the test's
// thread) starts and cancels operations, replaces the client callback, and
// finally releases the service. Run under ThreadSanitizer in CI.
#include <android/log.h>

#include <thread>

#include "face_test_support.h"

namespace face_test {
namespace {

using ::android::sp;

TEST_F(OpenFaceTest, ReplacedCallbackHearsNothingOnceSetNotifyReturned) {
  face_->setNotify(callback_);
  face_->enroll(IFace::AuthToken(), 1, 1, 1, 1);
  fake_face_hal::StartFlood(4, HelpMsg(1));

  struct Replaced {
    sp<RecordingCallback> callback;
    size_t events_when_replaced;
  };
  std::vector<Replaced> replaced;
  sp<RecordingCallback> current = callback_;
  // Replace until the flood has reached a good number of the callbacks.
  size_t delivered_before_replacing = 0;
  for (int round = 0; delivered_before_replacing < 500 && round < 1000000; ++round) {
    sp<RecordingCallback> next = new RecordingCallback;
    face_->setNotify(next);
    const size_t heard = current->Events().size();
    replaced.push_back({current, heard});
    delivered_before_replacing += heard;
    current = next;
    std::this_thread::yield();
  }
  fake_face_hal::StopFlood();
  fake_face_hal::WaitForEmitters();

  EXPECT_GE(delivered_before_replacing, 500u);
  for (const Replaced& r : replaced) EXPECT_EQ(r.callback->Events().size(), r.events_when_replaced);
}

TEST_F(OpenFaceTest, EachOperationEndsAtMostOnceWhileCancelRaces) {
  face_->setNotify(callback_);
  fake_face_hal::StartFlood(2, EnrollResultMsg(1, 1));
  fake_face_hal::StartFlood(2, EnrollProcessedMsg(1, 1));
  const int enrolls = 500;
  for (int i = 0; i < enrolls; ++i) {
    face_->enroll(IFace::AuthToken(), 1, 1, 1, 1);
    face_->doEnrollProcess(i, i);
    if (i % 2 == 0) face_->cancel();
  }
  fake_face_hal::StopFlood();
  fake_face_hal::WaitForEmitters();

  int results = 0;
  for (const Event& event : callback_->Events()) results += event.method == "onEnrollResult";
  EXPECT_LE(results, enrolls);
}

TEST_F(OpenFaceTest, ReleasingTheServiceWhileMessagesFlow) {
  face_->setNotify(callback_);
  face_->authenticate(1, 1, 1, 1);
  fake_face_hal::StartFlood(4, AuthProcessedMsg(1, 2));
  callback_->WaitForEvents(10);
  face_.clear();  // closing the device ends the module's threads first
  EXPECT_FALSE(fake_face_hal::DeviceOpen());
  EXPECT_GE(callback_->Events().size(), 10u);
}

}  // namespace
}  // namespace face_test
