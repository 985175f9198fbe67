// Control of the fake face HAL module "face" (face.default.so), for tests and
// the host demo.
//
// The fake is a real module library that hw_get_module loads; a test links the
// same library to script it. Every device operation records its arguments and
// returns a scripted result (0 unless set). Opening can be made to fail in
// each way a client must handle. Messages go to the registered notify
// function from threads of the module's own: a scripted sequence after an
// operation, a sequence on demand, or a flood of one message from several
// threads. Closing the device joins every such thread first.
//
// All functions may be called from any thread; the opening is scripted before
// the service opens the module. Scripts stay until Reset().
#ifndef FACE_FAKE_HAL_FAKE_FACE_HAL_H_
#define FACE_FAKE_HAL_FAKE_FACE_HAL_H_

#include <hardware/face.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fake_face_hal {

enum class Operation {
  kSetNotify,
  kPreEnroll,
  kEnroll,
  kDoEnrollProcess,
  kPostEnroll,
  kGetAuthenticatorId,
  kCancel,
  kRemove,
  kSetActiveGroup,
  kAuthenticate,
  kDoAuthenticateProcess,
  kClose,
};

// One operation as the device received it. args holds the integer arguments
// in order (unsigned ones zero-extended); path the store path of
// set_active_group; token the 69 token bytes of enroll.
struct Call {
  Operation operation;
  std::vector<int64_t> args;
  std::string path;
  std::vector<uint8_t> token;

  bool operator==(const Call&) const = default;
};

// How opening the module goes wrong.
enum class OpenFault {
  kNone,
  kNoMethods,     // the module record has no methods table
  kNoOpenMethod,  // the methods table has no open
  kOpenError,     // open returns the error of SetOpenError
  kNoDevice,      // open returns 0 without a device
};

// Forgets calls, results, scripts and faults; joins emitter threads. The
// device reports version 0x100 again and set_notify succeeds.
void Reset();

void SetOpenFault(OpenFault fault);
// The result open returns under OpenFault::kOpenError (default -19).
void SetOpenError(int error);
// The version the opened device reports.
void SetDeviceVersion(uint32_t version);

// The value operation returns from now on (64-bit for pre_enroll and
// get_authenticator_id, else truncated to int).
void SetResult(Operation operation, int64_t result);

// After each later call of operation, a module thread sends messages in order.
void SetMessagesAfter(Operation operation, std::vector<face_msg_t> messages);

// A module thread sends messages in order now.
void Emit(std::vector<face_msg_t> messages);

// threads module threads send message again and again until StopFlood().
void StartFlood(size_t threads, const face_msg_t& message);
void StopFlood();

// Returns when every message thread started so far has finished (floods are
// stopped first).
void WaitForEmitters();

// Returns the calls received since Reset(), in order.
std::vector<Call> Calls();

// Returns whether a device is open now.
bool DeviceOpen();

// Returns the address of the device record that open hands out.
const face_device_t* DeviceRecord();

// Returns the notify function last registered (null when none).
face_notify_t RegisteredNotify();

}  // namespace fake_face_hal

#endif  // FACE_FAKE_HAL_FAKE_FACE_HAL_H_
