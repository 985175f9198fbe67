// The service's main path on a thread of its own over the fake module: a
// client looks up "default", sets its callback, enrols and authenticates, and
// hears the module's messages in order, without those after a terminal one.
#include <face/FaceServiceMain.h>
#include <hidl/HidlTesting.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "face_test_support.h"

namespace face_test {
namespace {

using fake_face_hal::Operation;
using ::vendor::tovr::hardware::face::V1_0::implementation::FaceServiceMain;

// Each request makes the fake module send its prepared messages, which pass through notify to the
// recording callback. Eight messages are prepared and five are expected, since whatever follows a
// terminal message is dropped.
TEST(FaceServiceEndToEndTest, EnrolAndAuthenticateThroughTheRegisteredService) {
  ResetWorld();
  // The first enroll result clears the operation-active flag, so the second result and the last
  // help message must not reach the client.
  fake_face_hal::SetMessagesAfter(Operation::kEnroll,
                                  {HelpMsg(1), EnrollProcessedMsg(100, 50), EnrollResultMsg(1, 0),
                                   EnrollResultMsg(2, 0), HelpMsg(2)});
  fake_face_hal::SetMessagesAfter(Operation::kAuthenticate,
                                  {AuthProcessedMsg(7, 8), AuthenticatedMsg(1, 0), HelpMsg(3)});
  fake_face_hal::SetResult(Operation::kPreEnroll, 0xC0FFEE);

  std::thread service([] { FaceServiceMain(); });
  ::android::sp<IFace> face = IFace::getService("default");
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(hidl_testing::RegisteredInstances(),
            std::vector<std::string>{"vendor.tovr.hardware.face@1.0::IFace/default"});

  ::android::sp<RecordingCallback> callback = new RecordingCallback;
  const uint64_t device = face->setNotify(callback);
  // The id given to clients is the device's address, so it can be compared with the fake's own
  // record.
  EXPECT_EQ(device, reinterpret_cast<uintptr_t>(fake_face_hal::DeviceRecord()));
  // A writable array, because mkdtemp replaces the X characters in place. The directory must
  // really exist, as setActiveGroup checks it for write access.
  char dir[] = "/tmp/face_e2e_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  EXPECT_EQ(face->setActiveGroup(0, dir), RequestStatus::SYS_OK);
  const uint64_t challenge = face->preEnroll();
  EXPECT_EQ(challenge, 0xC0FFEEu);

  EXPECT_EQ(face->enroll(IFace::AuthToken(TokenBytes().data()), 0, 60, 640, 480),
            RequestStatus::SYS_OK);
  // Enrolment's leftovers must be gone before authenticate sets the active flag again; a late
  // HelpMsg(2) would otherwise be delivered as part of the new operation.
  fake_face_hal::WaitForEmitters();
  EXPECT_EQ(face->postEnroll(), RequestStatus::SYS_OK);
  EXPECT_EQ(face->authenticate(challenge, 0, 640, 480), RequestStatus::SYS_OK);
  fake_face_hal::WaitForEmitters();

  EXPECT_EQ(callback->Events(), (std::vector<Event>{
                                    {"onHelp", device, {1}, {}},
                                    {"onEnrollProcessed", device, {100, 50}, {}},
                                    {"onEnrollResult", device, {1, 0}, {}},
                                    {"onAuthProcessed", device, {7, 8}, {}},
                                    {"onAuthenticated", device, {1, 0}, TokenBytes()},
                                }));

  // Ends joinRpcThreadpool, so that FaceServiceMain returns and gives up its strong pointer;
  // without this the join would wait forever.
  hidl_testing::StopRpcThreadpool();
  service.join();
  face.clear();
  hidl_testing::ClearServices();  // the last reference: the device is closed
  EXPECT_FALSE(fake_face_hal::DeviceOpen());
  rmdir(dir);
}

}  // namespace
}  // namespace face_test
