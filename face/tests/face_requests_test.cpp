// IFace requests: what reaches the module, what the client gets back, and the
// service's behaviour when the module cannot be opened.
#include <android/log.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include "face_test_support.h"

namespace face_test {
namespace {

using fake_face_hal::Call;
using fake_face_hal::OpenFault;
using fake_face_hal::Operation;

// Calls getInstance directly instead of CreateFace, because CreateFace clears the log and the
// lines of the opening are what is checked here.
TEST_F(FaceTest, OpeningRegistersNotifyAndLogsTheSteps) {
  face_ = Face::getInstance();
  EXPECT_TRUE(fake_face_hal::DeviceOpen());
  EXPECT_EQ(fake_face_hal::RegisteredNotify(), &Face::notify);
  // Registering the callback is the one call the module sees during an opening, so a full call
  // list taken after it starts with kSetNotify.
  EXPECT_EQ(fake_face_hal::Calls(), (std::vector<Call>{{Operation::kSetNotify, {}, {}, {}}}));
  EXPECT_EQ(ServiceLines(ANDROID_LOG_DEBUG),
            (std::vector<std::string>{"Opening facdId hal library...",
                                      "faceId open hal the varient_key is: face",
                                      "faceId HAL successfully initialized,cur sensor = face"}));
  EXPECT_TRUE(ServiceLines(ANDROID_LOG_ERROR).empty());
}

// SetUp has already stored the instance in face_, so a second getInstance must hand back that same
// object and not open the device again.
TEST_F(OpenFaceTest, GetInstanceReturnsTheOneInstanceUntilItIsReleased) {
  EXPECT_EQ(Face::getInstance(), face_.get());
}

// The arguments within each request differ from one another, so a swapped or dropped one shows up
// in the recorded call. The order matters too: the process requests come after enroll and
// authenticate and before cancel, because they reach the module only while an operation is active.
TEST_F(OpenFaceTest, RequestsReachTheModuleWithTheirArguments) {
  IFace::AuthToken token(TokenBytes().data());
  fake_face_hal::SetResult(Operation::kPreEnroll, 0x1122334455667788);
  fake_face_hal::SetResult(Operation::kGetAuthenticatorId, -2);  // all 64 bits pass
  char dir[] = "/tmp/face_requests_XXXXXX";
  // mkdtemp writes the final name into dir, which is why dir is a mutable array. setActiveGroup
  // needs a directory that exists and is writable, otherwise it refuses the path before the module
  // is called.
  ASSERT_NE(mkdtemp(dir), nullptr);

  EXPECT_EQ(face_->preEnroll(), 0x1122334455667788u);
  EXPECT_EQ(face_->enroll(token, 7, 30, 640, 480), RequestStatus::SYS_OK);
  EXPECT_EQ(face_->doEnrollProcess(-9, 5), RequestStatus::SYS_OK);
  EXPECT_EQ(face_->postEnroll(), RequestStatus::SYS_OK);
  EXPECT_EQ(face_->getAuthenticatorId(), 0xFFFFFFFFFFFFFFFEu);
  EXPECT_EQ(face_->remove(7, 3), RequestStatus::SYS_OK);
  EXPECT_EQ(face_->setActiveGroup(7, dir), RequestStatus::SYS_OK);
  // The top bit is set to show that the id survives the change between unsigned and signed.
  // 0x8000000000000001 is recorded and logged as -9223372036854775807.
  EXPECT_EQ(face_->authenticate(0x8000000000000001, 7, 320, 240), RequestStatus::SYS_OK);
  EXPECT_EQ(face_->doAuthenticateProcess(1, -2, 3, -4), RequestStatus::SYS_OK);
  EXPECT_EQ(face_->cancel(), RequestStatus::SYS_OK);
  rmdir(dir);

  // Holds the whole history in order, from the opening in SetUp onwards, so an extra call to the
  // module fails the test as much as a missing one.
  const std::vector<Call> expected = {
      {Operation::kSetNotify, {}, {}, {}},
      {Operation::kPreEnroll, {}, {}, {}},
      {Operation::kEnroll, {7, 30, 640, 480}, {}, TokenBytes()},
      {Operation::kDoEnrollProcess, {-9, 5}, {}, {}},
      {Operation::kPostEnroll, {}, {}, {}},
      {Operation::kGetAuthenticatorId, {}, {}, {}},
      {Operation::kRemove, {7, 3}, {}, {}},
      {Operation::kSetActiveGroup, {7}, dir, {}},
      {Operation::kAuthenticate, {static_cast<int64_t>(0x8000000000000001), 7, 320, 240}, {}, {}},
      {Operation::kDoAuthenticateProcess, {1, -2, 3, -4}, {}, {}},
      {Operation::kCancel, {}, {}, {}},
  };
  EXPECT_EQ(fake_face_hal::Calls(), expected);
  // Only four of the requests above log at debug level. The lines of the opening are absent
  // because CreateFace cleared them.
  EXPECT_EQ(ServiceLines(ANDROID_LOG_DEBUG),
            (std::vector<std::string>{
                "enroll(gid=7, timeoutSec=30, width=640, height=480)\n",
                "remove(gid=7, fid=3)\n",
                "authenticate(operationId=-9223372036854775807, gid=7, width=320, height=240)\n",
                "cancel\n"}));
}

// Results such as -5 or -16 turn into their own status and log nothing at error level. The values
// -1, 3 and 7 become SYS_UNKNOWN, and the log line then keeps the number that the status loses.
TEST_F(OpenFaceTest, ModuleResultsPassThroughTheFilter) {
  const struct {
    Operation operation;
    int result;
    RequestStatus expected;
  } cases[] = {
      {Operation::kEnroll, -5, RequestStatus::SYS_EIO},
      {Operation::kPostEnroll, -1, RequestStatus::SYS_UNKNOWN},
      {Operation::kCancel, 7, RequestStatus::SYS_UNKNOWN},
      {Operation::kRemove, -16, RequestStatus::SYS_EBUSY},
      {Operation::kAuthenticate, -110, RequestStatus::SYS_ETIMEDOUT},
      {Operation::kSetActiveGroup, -28, RequestStatus::SYS_ENOSPC},
      {Operation::kDoEnrollProcess, -1, RequestStatus::SYS_UNKNOWN},
      {Operation::kDoAuthenticateProcess, 3, RequestStatus::SYS_UNKNOWN},
  };
  for (const auto& c : cases) fake_face_hal::SetResult(c.operation, c.result);
  // The default branch serves kDoAuthenticateProcess. A table row for a further operation needs
  // its own case here, or it would run doAuthenticateProcess instead.
  const auto request = [&](Operation operation) -> RequestStatus {
    switch (operation) {
      case Operation::kEnroll: return face_->enroll(IFace::AuthToken(), 1, 1, 1, 1);
      case Operation::kPostEnroll: return face_->postEnroll();
      case Operation::kCancel: return face_->cancel();
      case Operation::kRemove: return face_->remove(1, 1);
      case Operation::kAuthenticate: return face_->authenticate(1, 1, 1, 1);
      // The path must pass the service's own checks, so that the answer comes from the module's
      // -28 and not from a refusal.
      case Operation::kSetActiveGroup: return face_->setActiveGroup(1, "/tmp");
      case Operation::kDoEnrollProcess: return face_->doEnrollProcess(1, 1);
      default: return face_->doAuthenticateProcess(1, 1, 1, 1);
    }
  };
  for (const auto& c : cases) {
    // Repeated in each round because the kCancel case ends the operation. This call itself gets
    // the scripted -16, which is ignored: a failed remove still counts as an active operation.
    face_->remove(0, 0);  // makes an operation active for the process requests
    // Without this, the error line of one round would still be there in the next, for example that
    // of kPostEnroll when kCancel is checked.
    android_log::Clear();
    EXPECT_EQ(request(c.operation), c.expected) << static_cast<int>(c.operation);
    const std::vector<std::string> errors = ServiceLines(ANDROID_LOG_ERROR);
    if (c.expected == RequestStatus::SYS_UNKNOWN) {
      EXPECT_EQ(errors, std::vector<std::string>{
                            "An unknown error returned from face vendor library: " +
                            std::to_string(c.result)});
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
}

TEST_F(OpenFaceTest, ProcessRequestsReachTheModuleOnlyWhileAnOperationIsActive) {
  // Counts over the complete call history, so the result is a running total: 0 before any
  // operation, 3 after the active ones and still 3 after cancel.
  const auto processCalls = [] {
    size_t count = 0;
    for (const Call& call : fake_face_hal::Calls()) {
      count += call.operation == Operation::kDoEnrollProcess ||
               call.operation == Operation::kDoAuthenticateProcess;
    }
    return count;
  };
  // With the module scripted to fail, the two answers can be told apart: SYS_OK means the service
  // answered by itself, SYS_EIO means the module was asked.
  fake_face_hal::SetResult(Operation::kDoEnrollProcess, -5);
  fake_face_hal::SetResult(Operation::kDoAuthenticateProcess, -5);

  // Before any operation.
  EXPECT_EQ(face_->doEnrollProcess(1, 2), RequestStatus::SYS_OK);
  EXPECT_EQ(face_->doAuthenticateProcess(1, 2, 3, 4), RequestStatus::SYS_OK);
  EXPECT_EQ(processCalls(), 0u);

  // While enrolling, authenticating or removing.
  face_->enroll(IFace::AuthToken(), 1, 1, 1, 1);
  EXPECT_EQ(face_->doEnrollProcess(1, 2), RequestStatus::SYS_EIO);
  face_->authenticate(1, 1, 1, 1);
  EXPECT_EQ(face_->doAuthenticateProcess(1, 2, 3, 4), RequestStatus::SYS_EIO);
  face_->remove(1, 1);
  EXPECT_EQ(face_->doEnrollProcess(1, 2), RequestStatus::SYS_EIO);
  EXPECT_EQ(processCalls(), 3u);

  // After cancel, even when the module's cancel fails.
  fake_face_hal::SetResult(Operation::kCancel, -16);
  // The caller sees the module's failure as SYS_EBUSY, yet the operation is over, as the SYS_OK
  // answers below show.
  EXPECT_EQ(face_->cancel(), RequestStatus::SYS_EBUSY);
  EXPECT_EQ(face_->doEnrollProcess(1, 2), RequestStatus::SYS_OK);
  EXPECT_EQ(face_->doAuthenticateProcess(1, 2, 3, 4), RequestStatus::SYS_OK);
  EXPECT_EQ(processCalls(), 3u);
}

TEST_F(OpenFaceTest, SetActiveGroupRefusesBadPathsBeforeTheModule) {
  char dir[] = "/tmp/face_group_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // The longest accepted path: the directory, then "/./" repeated, then a
  // tail of "/" to make exactly 4095 characters.
  std::string longest = dir;
  while (longest.size() + 2 <= 4095) longest += "/.";
  // The directory name has 22 characters and each round adds 2, so the loop stops at 4094 and one
  // "/" brings the length to 4095. The path still names the same directory, so it can be opened
  // for real.
  longest.resize(4095, '/');
  // One character over the limit, but still the same directory, so its length is the only reason
  // to refuse it.
  const std::string too_long = longest + "/";
  const std::string read_only_dir = std::string(dir) + "/read-only";
  ASSERT_EQ(mkdir(read_only_dir.c_str(), 0555), 0);
  // Picks the expected result of the read-only row: with write access the path is accepted and
  // reaches the module.
  const bool privileged = access(read_only_dir.c_str(), W_OK) == 0;  // root writes anyway

  const struct {
    std::string path;
    RequestStatus expected;
    // Empty means that nothing is logged at error level. A missing or read-only directory is
    // refused silently, while a bad length is logged.
    std::string error_line;
  } cases[] = {
      {"", RequestStatus::SYS_EINVAL, "Bad path length: 0"},
      {too_long, RequestStatus::SYS_EINVAL, "Bad path length: 4096"},
      {std::string(dir) + "/missing", RequestStatus::SYS_EINVAL, ""},
      {read_only_dir, privileged ? RequestStatus::SYS_OK : RequestStatus::SYS_EINVAL, ""},
      {longest, RequestStatus::SYS_OK, ""},
  };
  for (const auto& c : cases) {
    android_log::Clear();
    const size_t calls_before = fake_face_hal::Calls().size();
    EXPECT_EQ(face_->setActiveGroup(3, c.path), c.expected) << c.path.size();
    const std::vector<Call> calls = fake_face_hal::Calls();
    if (c.expected == RequestStatus::SYS_OK) {
      // Stops here on a mismatch, since back() would then be the call of an earlier row.
      ASSERT_EQ(calls.size(), calls_before + 1);
      EXPECT_EQ(calls.back(), (Call{Operation::kSetActiveGroup, {3}, c.path, {}}));
    } else {
      EXPECT_EQ(calls.size(), calls_before);
    }
    const std::vector<std::string> errors = ServiceLines(ANDROID_LOG_ERROR);
    EXPECT_EQ(errors, c.error_line.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.error_line});
  }
  // The inner directory goes first, because rmdir removes only empty directories.
  rmdir(read_only_dir.c_str());
  rmdir(dir);
}

TEST_F(OpenFaceTest, SetNotifyReplacesTheCallbackAndAnswersTheDeviceAddress) {
  // Goes through uintptr_t so that the address widens to 64 bits without sign extension.
  const uint64_t device = reinterpret_cast<uintptr_t>(fake_face_hal::DeviceRecord());
  ::android::sp<RecordingCallback> second = new RecordingCallback;
  EXPECT_EQ(face_->setNotify(callback_), device);
  EXPECT_EQ(face_->setNotify(second), device);
  face_->enroll(IFace::AuthToken(), 1, 1, 1, 1);
  const face_msg_t help = HelpMsg(2);
  // Stands in for the module by calling the registered function directly. The events are read
  // right afterwards without waiting, so delivery has to be complete when notify returns.
  Face::notify(&help);
  EXPECT_TRUE(callback_->Events().empty());
  EXPECT_EQ(second->Events(), (std::vector<Event>{{"onHelp", device, {2}, {}}}));
  EXPECT_EQ(callback_->getStrongCount(), 1);  // the service let go of the first
}

// Dropping the last reference destroys the Face, which closes the device. A destructor has no
// status to return, so the failure shows only in the log.
TEST_F(FaceTest, ClosingTheDeviceOnDestruction) {
  CreateFace();
  fake_face_hal::SetResult(Operation::kClose, -5);
  face_.clear();
  EXPECT_EQ(fake_face_hal::Calls().back().operation, Operation::kClose);
  EXPECT_EQ(ServiceLines(ANDROID_LOG_ERROR),
            std::vector<std::string>{"Can't close face module, error: -5"});
}

// How opening fails, what the service logs, and whether a device it opened
// was closed again.
struct OpenFailure {
  // Becomes the suffix of the test name, so it must be unique and made of letters and digits.
  const char* name;
  // Runs after SetUp has reset the fake and before getInstance, so what it sets overrides the
  // defaults for this opening.
  std::function<void()> arrange;
  // Compared as a whole, so both the texts and their order count.
  std::vector<std::string> errors;
  bool device_was_opened;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the bytes of the struct.
void PrintTo(const OpenFailure& failure, std::ostream* out) { *out << failure.name; }

class OpenFailureTest : public FaceTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, LeavesAServiceWithoutADeviceThatAnswersErrors) {
  GetParam().arrange();
  face_ = Face::getInstance();

  EXPECT_EQ(ServiceLines(ANDROID_LOG_ERROR), GetParam().errors);
  EXPECT_FALSE(fake_face_hal::DeviceOpen());
  // Taken before the requests and compared again after them, which proves that none of them
  // reached the module.
  const std::vector<Call> calls_after_open = fake_face_hal::Calls();
  if (GetParam().device_was_opened) {
    ASSERT_FALSE(calls_after_open.empty());
    EXPECT_EQ(calls_after_open.back().operation, Operation::kClose);
  }

  // Every request answers without reaching the (absent) device.
  char dir[] = "/tmp/face_nodevice_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // Requests that return a number have no status to report, so 0 stands for the missing device.
  EXPECT_EQ(face_->setNotify(callback_), 0u);
  EXPECT_EQ(face_->preEnroll(), 0u);
  EXPECT_EQ(face_->getAuthenticatorId(), 0u);
  EXPECT_EQ(face_->doEnrollProcess(1, 1), RequestStatus::SYS_OK);  // no operation started
  EXPECT_EQ(face_->doAuthenticateProcess(1, 1, 1, 1), RequestStatus::SYS_OK);
  // Fails, but still marks an operation as active. That is why the next doEnrollProcess answers
  // SYS_EIO, where the one before it answered SYS_OK.
  EXPECT_EQ(face_->enroll(IFace::AuthToken(), 1, 1, 1, 1), RequestStatus::SYS_EIO);
  EXPECT_EQ(face_->doEnrollProcess(1, 1), RequestStatus::SYS_EIO);  // enrolling, but no device
  EXPECT_EQ(face_->postEnroll(), RequestStatus::SYS_EIO);
  EXPECT_EQ(face_->cancel(), RequestStatus::SYS_EIO);
  EXPECT_EQ(face_->remove(1, 1), RequestStatus::SYS_EIO);
  EXPECT_EQ(face_->doEnrollProcess(1, 1), RequestStatus::SYS_EIO);
  EXPECT_EQ(face_->setActiveGroup(1, dir), RequestStatus::SYS_EIO);
  EXPECT_EQ(face_->authenticate(1, 1, 1, 1), RequestStatus::SYS_EIO);
  EXPECT_EQ(face_->doAuthenticateProcess(1, 1, 1, 1), RequestStatus::SYS_EIO);
  EXPECT_EQ(face_->cancel(), RequestStatus::SYS_EIO);
  EXPECT_EQ(face_->doAuthenticateProcess(1, 1, 1, 1), RequestStatus::SYS_OK);  // cancelled
  rmdir(dir);
  EXPECT_EQ(fake_face_hal::Calls(), calls_after_open);

  // Removes the lines of the failed opening, so that only what the destructor logs is compared.
  android_log::Clear();
  face_.clear();
  EXPECT_EQ(ServiceLines(ANDROID_LOG_ERROR), std::vector<std::string>{"No valid device"});
}

// Logged when the opening yields no device at all. WrongVersion and SetNotifyFails do get a device
// and close it again, so they log only kNoHal after their own line.
constexpr char kNotInitialized[] = "faceId HAL can't initialized";
constexpr char kNoHal[] = "Can't open HAL module";

// The rows follow the opening step by step, from finding the module to registering the callback.
// NoModuleFile need not restore the variable, since ResetWorld overwrites it before the next test.
// In WrongVersion the log is decimal: 0x200 appears as 512.
INSTANTIATE_TEST_SUITE_P(
    Matrix, OpenFailureTest,
    ::testing::Values(
        OpenFailure{"NoModuleFile", [] { setenv(HAL_MODULE_DIR_ENV, "/nonexistent/hw", 1); },
                    {"Can't open faceId HW Module, error: -2", kNotInitialized, kNoHal}, false},
        OpenFailure{"NoMethods", [] { fake_face_hal::SetOpenFault(OpenFault::kNoMethods); },
                    {"No valid open method", kNotInitialized, kNoHal}, false},
        OpenFailure{"NoOpenMethod", [] { fake_face_hal::SetOpenFault(OpenFault::kNoOpenMethod); },
                    {"No valid open method", kNotInitialized, kNoHal}, false},
        OpenFailure{"OpenError",
                    [] {
                      // Two settings work together: the fault makes the open method fail, and the
                      // error is the value it returns, which the log line repeats.
                      fake_face_hal::SetOpenFault(OpenFault::kOpenError);
                      fake_face_hal::SetOpenError(-19);
                    },
                    {"Can't open faceId methods, error: -19", kNotInitialized, kNoHal}, false},
        OpenFailure{"OpenWithoutDevice", [] { fake_face_hal::SetOpenFault(OpenFault::kNoDevice); },
                    {kNotInitialized, kNoHal}, false},
        OpenFailure{"WrongVersion", [] { fake_face_hal::SetDeviceVersion(0x200); },
                    {"Wrong faceId version. Expected 256, got 512", kNoHal}, true},
        OpenFailure{"SetNotifyFails",
                    [] { fake_face_hal::SetResult(Operation::kSetNotify, -12); },
                    {"Can't register faceId module callback, error: -12", kNoHal}, true}),
    [](const ::testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace face_test
