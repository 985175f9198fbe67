// Face::notify: each module message type, its folds and its effect on the
// operation; when messages are dropped; and transport failures.
#include <android/log.h>

#include <optional>
#include <string>

#include "face_test_support.h"

namespace face_test {
namespace {

// Whether an operation is still active: a help message is delivered only then.
bool StillActive(RecordingCallback& callback) {
  // The probe is a help message because that type leaves the flag alone, so asking does not change
  // the answer. It does add an event to the callback when delivered, so compare the recorded
  // events before calling this.
  const size_t before = callback.Events().size();
  const face_msg_t probe = HelpMsg(3);
  Face::notify(&probe);
  return callback.Events().size() > before;
}

// One row of the table: the message sent, and what must come of it. The debug line carries the
// module's raw code while args carry the folded one, so ErrorMsg(7) logs onError(7) but delivers
// 1000.
struct Mapping {
  face_msg_t msg;
  std::string debug_line;
  std::string method;
  std::vector<int64_t> args;
  std::vector<uint8_t> token;
  // True for the types whose branch in deliverLocked clears the operation-active flag before
  // calling the client.
  bool ends_operation;
};

TEST_F(OpenFaceTest, EachMessageMapsToItsCallbackWithFoldsAndFlagEffect) {
  // Error and help rows sit on both sides of each fold limit: 6 passes and 7 becomes 1000, 17
  // passes and 18 becomes 0. Error 1000 is not among the known codes but folds to itself. The
  // processed rows use values wider than 32 bits, such as 1 << 40, to show that nothing is cut off
  // on the way. Only the authenticated row with a nonzero fid carries a token.
  const Mapping cases[] = {
      {ErrorMsg(1), "onError(1)", "onError", {1}, {}, true},
      {ErrorMsg(6), "onError(6)", "onError", {6}, {}, true},
      {ErrorMsg(7), "onError(7)", "onError", {1000}, {}, true},
      {ErrorMsg(0), "onError(0)", "onError", {1000}, {}, true},
      {ErrorMsg(-1), "onError(-1)", "onError", {1000}, {}, true},
      {ErrorMsg(1000), "onError(1000)", "onError", {1000}, {}, true},
      {ErrorMsg(1001), "onError(1001)", "onError", {1001}, {}, true},
      {ErrorMsg(1002), "onError(1002)", "onError", {1002}, {}, true},
      {ErrorMsg(1003), "onError(1003)", "onError", {1000}, {}, true},
      {HelpMsg(0), "onHelp(0)", "onHelp", {0}, {}, false},
      {HelpMsg(17), "onHelp(17)", "onHelp", {17}, {}, false},
      {HelpMsg(18), "onHelp(18)", "onHelp", {0}, {}, false},
      {HelpMsg(-1), "onHelp(-1)", "onHelp", {0}, {}, false},
      {EnrollResultMsg(4, 2), "onEnrollResult(fid=4, gid=2)", "onEnrollResult", {4, 2}, {}, true},
      {RemovedMsg(4, 2), "onRemove(fid=4, gid=2)", "onRemoved", {4, 2}, {}, true},
      {AuthenticatedMsg(5, 2), "onAuthenticated(fid=5, gid=2)", "onAuthenticated", {5, 2},
       TokenBytes(), true},
      {AuthenticatedMsg(0, 2), "onAuthenticated(fid=0, gid=2)", "onAuthenticated", {0, 2}, {},
       true},
      {EnrollProcessedMsg(0x123456789AB, -40), "onEnrollProcessed(addr=1250999896491, progress=-40)",
       "onEnrollProcessed", {0x123456789AB, -40}, {}, false},
      {AuthProcessedMsg(int64_t{1} << 40, -7), "onAuthProcessed(main=1099511627776, sub=-7)",
       "onAuthProcessed", {int64_t{1} << 40, -7}, {}, false},
  };
  for (const Mapping& c : cases) {
    SCOPED_TRACE(c.debug_line);
    // A new callback for each row, since the exact comparison of events allows none left from an
    // earlier row or its probe.
    callback_ = new RecordingCallback;
    StartOperation();
    // Cleared after the operation starts, because the requests that start one write a debug line
    // of their own.
    android_log::Clear();

    Face::notify(&c.msg);
    EXPECT_EQ(ServiceLines(ANDROID_LOG_DEBUG), std::vector<std::string>{c.debug_line});
    EXPECT_TRUE(ServiceLines(ANDROID_LOG_ERROR).empty());
    EXPECT_EQ(callback_->Events(), (std::vector<Event>{{c.method, deviceId_, c.args, c.token}}));
    // Last in the row, as the probe may add an event of its own.
    EXPECT_EQ(StillActive(*callback_), !c.ends_operation);
  }
}

// The default branch only logs: it calls no callback and leaves the flag set, so a stray type does
// not end the operation.
TEST_F(OpenFaceTest, UnknownMessageTypesAreLoggedAndNotDelivered) {
  StartOperation();
  for (int32_t type : {0, 7, -2, 100}) {
    android_log::Clear();
    const face_msg_t msg = MsgOfType(type);
    Face::notify(&msg);
    EXPECT_EQ(ServiceLines(ANDROID_LOG_ERROR),
              std::vector<std::string>{"invalid msg type: " + std::to_string(type)});
    EXPECT_TRUE(ServiceLines(ANDROID_LOG_DEBUG).empty());
  }
  EXPECT_TRUE(callback_->Events().empty());
  // Follows the emptiness check because this probe is itself delivered and recorded.
  EXPECT_TRUE(StillActive(*callback_));
}

// Failing calls are still recorded by the callback, which lets the final count show that each
// message was attempted.
TEST_F(OpenFaceTest, EachTransportFailureHasItsLogLine) {
  const struct {
    face_msg_t msg;
    std::string line;
  } cases[] = {
      {ErrorMsg(2), "failed to invoke faceId onError callback"},
      {HelpMsg(2), "failed to invoke faceId onHelp callback"},
      {EnrollResultMsg(1, 1), "failed to invoke facdId onEnrollResult callback"},
      {RemovedMsg(1, 1), "failed to invoke facdId onRemoved callback"},
      {AuthenticatedMsg(1, 1), "failed to invoke faceId onAuthenticated callback"},
      {EnrollProcessedMsg(1, 1), "failed to invoke faceId onEnrollProcessed callback"},
      {AuthProcessedMsg(1, 1), "failed to invoke faceId onAuthProcessed callback"},
  };
  callback_->SetTransportFails(true);
  StartOperation();
  for (const auto& c : cases) {
    // Four of the seven types clear the flag, even when their callback fails. Without a new
    // operation the help message after ErrorMsg(2) would be dropped with no log line.
    face_->remove(0, 0);  // an operation for every message, terminal or not
    android_log::Clear();
    Face::notify(&c.msg);
    EXPECT_EQ(ServiceLines(ANDROID_LOG_ERROR), std::vector<std::string>{c.line});
  }
  EXPECT_EQ(callback_->Events().size(), std::size(cases));
}

TEST_F(OpenFaceTest, MessagesWithoutACallbackAreRefusedWithALogLine) {
  // Sets the operation active while no callback is set. notify looks for the callback first and
  // returns there, so the refused result, though terminal, does not clear the flag.
  face_->enroll(IFace::AuthToken(), 1, 1, 1, 1);
  const face_msg_t msg = EnrollResultMsg(1, 1);
  Face::notify(&msg);
  EXPECT_EQ(ServiceLines(ANDROID_LOG_ERROR),
            std::vector<std::string>{"Receiving callbacks before the client callback is registered."});
  // The operation is still active for a callback set afterwards.
  face_->setNotify(callback_);
  // The same message now arrives, which proves that the refusal left the operation active.
  Face::notify(&msg);
  EXPECT_EQ(callback_->Events().size(), 1u);
}

// Uses the fixture without an open service. notify reads the stored instance pointer itself; going
// through getInstance would construct a Face and open the module, and that would show up in the
// fake's calls.
TEST_F(FaceTest, MessagesWithoutAnInstanceAreRefusedWithoutCreatingOne) {
  const face_msg_t msg = HelpMsg(1);
  Face::notify(&msg);
  EXPECT_EQ(ServiceLines(ANDROID_LOG_ERROR),
            std::vector<std::string>{"Receiving callbacks before the client callback is registered."});
  EXPECT_TRUE(fake_face_hal::Calls().empty());  // no Face was created, nothing was opened
}

// The callback is set from the start, so the drops here happen at the flag check, which logs
// nothing, unlike a missing callback. Of seven notify calls, three are delivered.
TEST_F(OpenFaceTest, MessagesOutsideAnOperationAreDroppedSilently) {
  deviceId_ = face_->setNotify(callback_);
  const face_msg_t processed = EnrollProcessedMsg(1, 10);
  Face::notify(&processed);  // before any operation

  face_->enroll(IFace::AuthToken(), 1, 1, 1, 1);
  Face::notify(&processed);  // delivered, enrolling goes on
  Face::notify(&processed);
  face_->cancel();
  Face::notify(&processed);  // after cancel

  // Sets the flag again after cancel; otherwise the first result would be dropped too.
  face_->enroll(IFace::AuthToken(), 1, 1, 1, 1);
  const face_msg_t result = EnrollResultMsg(9, 1);
  Face::notify(&result);
  Face::notify(&result);  // the first ended the operation
  // A null message returns before anything is read or logged, so the check for no error lines
  // still holds.
  Face::notify(nullptr);

  EXPECT_EQ(callback_->Events(), (std::vector<Event>{
                                     {"onEnrollProcessed", deviceId_, {1, 10}, {}},
                                     {"onEnrollProcessed", deviceId_, {1, 10}, {}},
                                     {"onEnrollResult", deviceId_, {9, 1}, {}},
                                 }));
  EXPECT_TRUE(ServiceLines(ANDROID_LOG_ERROR).empty());
}

}  // namespace
}  // namespace face_test
