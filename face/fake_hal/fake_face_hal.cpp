// The fake face HAL module: module record, one device, and its control.
#include <fake_face_hal/fake_face_hal.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace fake_face_hal {
namespace {

// What the tests script and the device records. mutex guards the other fields; SendAll() needs
// none of them, so it can run while another thread holds the lock. An operation missing from
// results returns 0.
struct State {
  std::mutex mutex;
  std::vector<Call> calls;
  std::map<Operation, int64_t> results;
  std::map<Operation, std::vector<face_msg_t>> messages_after;
  OpenFault open_fault = OpenFault::kNone;
  int open_error = -ENODEV;
  uint32_t device_version = FACE_DEVICE_API_VERSION_1_0;
  bool device_open = false;
  std::vector<std::thread> emitters;
};

State& TheState() {
  static State* state = new State;  // never destroyed: module threads may outlive main
  return *state;
}

// Atomic rather than under State::mutex, because emitter threads read them without the lock.
std::atomic<face_notify_t> g_notify{nullptr};
std::atomic<bool> g_flooding{false};
face_device_t g_device;

void SendAll(std::vector<face_msg_t> messages) {
  for (const face_msg_t& message : messages) {
    // Loaded again for each message, so a function registered or cleared midway counts from the
    // next message on. With none registered the message is dropped.
    if (face_notify_t notify = g_notify.load()) notify(&message);
  }
}

// The caller holds state.mutex. The messages come by value, so a later change of the script does
// not touch a running thread.
void StartEmitterLocked(State& state, std::vector<face_msg_t> messages) {
  state.emitters.emplace_back(SendAll, std::move(messages));
}

// Joins every emitter; the threads are taken out under the lock and joined
// without it, since they may call back into the control functions.
void JoinEmitters(State& state) {
  // Must come before the joins: a flood thread loops until this is false, and joining it would
  // never return.
  g_flooding = false;
  std::vector<std::thread> emitters;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    emitters.swap(state.emitters);
  }
  for (std::thread& emitter : emitters) emitter.join();
}

// Records the call, starts its scripted messages, and returns its result.
int64_t Record(Call call) {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  const Operation operation = call.operation;
  state.calls.push_back(std::move(call));
  const auto script = state.messages_after.find(operation);
  // The thread starts before the operation returns, so a message may reach the client while its
  // call is still under way.
  if (script != state.messages_after.end()) StartEmitterLocked(state, script->second);
  const auto result = state.results.find(operation);
  return result == state.results.end() ? 0 : result->second;
}

// Braced lists refuse narrowing from uint64_t to int64_t, so the operation id needs this cast;
// 32-bit arguments fit as they are. An id with all bits set is recorded as -1.
int64_t AsSigned(uint64_t value) { return static_cast<int64_t>(value); }

int SetNotify(face_device_t*, face_notify_t notify) {
  const int result = static_cast<int>(Record({Operation::kSetNotify, {}, {}, {}}));
  // A scripted failure leaves the earlier function in place.
  if (result == 0) g_notify = notify;
  return result;
}

uint64_t PreEnroll(face_device_t*) {
  return static_cast<uint64_t>(Record({Operation::kPreEnroll, {}, {}, {}}));
}

int Enroll(face_device_t*, const hw_auth_token_t* hat, uint32_t gid, uint32_t timeout_sec,
           int32_t width, int32_t height) {
  // Keeps the token as raw bytes, copied before the call returns; hat must point to a whole token.
  const auto* bytes = reinterpret_cast<const uint8_t*>(hat);
  std::vector<uint8_t> token(bytes, bytes + sizeof(hw_auth_token_t));
  return static_cast<int>(
      Record({Operation::kEnroll, {gid, timeout_sec, width, height}, {}, std::move(token)}));
}

int DoEnrollProcess(face_device_t*, int64_t arg1, int32_t arg2) {
  return static_cast<int>(Record({Operation::kDoEnrollProcess, {arg1, arg2}, {}, {}}));
}

int PostEnroll(face_device_t*) {
  return static_cast<int>(Record({Operation::kPostEnroll, {}, {}, {}}));
}

uint64_t GetAuthenticatorId(face_device_t*) {
  return static_cast<uint64_t>(Record({Operation::kGetAuthenticatorId, {}, {}, {}}));
}

int Cancel(face_device_t*) { return static_cast<int>(Record({Operation::kCancel, {}, {}, {}})); }

int Remove(face_device_t*, uint32_t gid, uint32_t fid) {
  return static_cast<int>(Record({Operation::kRemove, {gid, fid}, {}, {}}));
}

int SetActiveGroup(face_device_t*, uint32_t gid, const char* store_path) {
  // store_path is copied into a std::string, so it must not be null.
  return static_cast<int>(Record({Operation::kSetActiveGroup, {gid}, store_path, {}}));
}

int Authenticate(face_device_t*, uint64_t operation_id, uint32_t gid, int32_t width,
                 int32_t height) {
  return static_cast<int>(
      Record({Operation::kAuthenticate, {AsSigned(operation_id), gid, width, height}, {}, {}}));
}

int DoAuthenticateProcess(face_device_t*, int64_t arg1, int64_t arg2, int64_t arg3, int32_t arg4) {
  return static_cast<int>(
      Record({Operation::kDoAuthenticateProcess, {arg1, arg2, arg3, arg4}, {}, {}}));
}

int Close(hw_device_t*) {
  State& state = TheState();
  // Joined first, so no message thread from before the close can call the client afterwards.
  // JoinEmitters() and Record() both take state.mutex, which is not recursive, so this function
  // locks it only after them.
  JoinEmitters(state);
  g_notify = nullptr;
  const int result = static_cast<int>(Record({Operation::kClose, {}, {}, {}}));
  std::lock_guard<std::mutex> lock(state.mutex);
  // The device counts as closed even when a failing result is scripted.
  state.device_open = false;
  return result;
}

int Open(const hw_module_t* module, const char*, hw_device_t** device) {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  // The two faults about missing methods are not handled here; SetOpenFault() puts them into the
  // module record. Opening is not recorded as a call.
  switch (state.open_fault) {
    case OpenFault::kOpenError:
      return state.open_error;
    case OpenFault::kNoDevice:
      *device = nullptr;
      return 0;
    default:
      break;
  }
  g_device = face_device_t{};
  g_device.common.tag = HARDWARE_DEVICE_TAG;
  // Read at open time, so a later SetDeviceVersion() shows on the next open.
  g_device.common.version = state.device_version;
  g_device.common.module = const_cast<hw_module_t*>(module);
  g_device.common.close = Close;
  g_device.set_notify = SetNotify;
  g_device.pre_enroll = PreEnroll;
  g_device.enroll = Enroll;
  g_device.do_enroll_process = DoEnrollProcess;
  g_device.post_enroll = PostEnroll;
  g_device.get_authenticator_id = GetAuthenticatorId;
  g_device.cancel = Cancel;
  g_device.remove = Remove;
  g_device.set_active_group = SetActiveGroup;
  g_device.authenticate = Authenticate;
  g_device.do_authenticate_process = DoAuthenticateProcess;
  state.device_open = true;
  *device = &g_device.common;
  return 0;
}

hw_module_methods_t g_methods = {Open};
hw_module_methods_t g_methods_without_open = {nullptr};

}  // namespace

extern "C" {
// hw_get_module looks this record up by symbol name in the loaded library, which takes C linkage
// and default visibility. It is not const because SetOpenFault() and Reset() change methods.
__attribute__((visibility("default"))) face_module_t HAL_MODULE_INFO_SYM = {
    .common =
        {
            .tag = HARDWARE_MODULE_TAG,
            .module_api_version = HARDWARE_MAKE_API_VERSION(1, 0),
            .hal_api_version = 0,
            .id = FACE_HARDWARE_MODULE_ID,
            .name = "fake face HAL module",
            .author = "host tests",
            .methods = &g_methods,
            .dso = nullptr,
            .reserved = {},
        },
};
}

void Reset() {
  State& state = TheState();
  // Runs before the lock is taken, since it locks the same mutex. Reset() leaves an open device
  // and its notify function as they are.
  JoinEmitters(state);
  std::lock_guard<std::mutex> lock(state.mutex);
  state.calls.clear();
  state.results.clear();
  state.messages_after.clear();
  state.open_fault = OpenFault::kNone;
  state.open_error = -ENODEV;
  state.device_version = FACE_DEVICE_API_VERSION_1_0;
  HAL_MODULE_INFO_SYM.common.methods = &g_methods;
}

void SetOpenFault(OpenFault fault) {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.open_fault = fault;
  HAL_MODULE_INFO_SYM.common.methods = fault == OpenFault::kNoMethods      ? nullptr
                                       : fault == OpenFault::kNoOpenMethod ? &g_methods_without_open
                                                                           : &g_methods;
}

void SetOpenError(int error) {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.open_error = error;
}

void SetDeviceVersion(uint32_t version) {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.device_version = version;
}

void SetResult(Operation operation, int64_t result) {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.results[operation] = result;
}

void SetMessagesAfter(Operation operation, std::vector<face_msg_t> messages) {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.messages_after[operation] = std::move(messages);
}

void Emit(std::vector<face_msg_t> messages) {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  StartEmitterLocked(state, std::move(messages));
}

void StartFlood(size_t threads, const face_msg_t& message) {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Set before the threads start, or they could see false and leave at once.
  g_flooding = true;
  for (size_t i = 0; i < threads; ++i) {
    // message is captured by value because the threads may outlive the caller's object.
    state.emitters.emplace_back([message] {
      while (g_flooding) SendAll({message});
    });
  }
}

// Only signals: messages may still arrive until WaitForEmitters() has joined the threads.
void StopFlood() { g_flooding = false; }

void WaitForEmitters() { JoinEmitters(TheState()); }

std::vector<Call> Calls() {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.calls;
}

bool DeviceOpen() {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.device_open;
}

// Can be called before a device is opened as well, since the address never changes.
const face_device_t* DeviceRecord() { return &g_device; }

face_notify_t RegisteredNotify() { return g_notify.load(); }

}  // namespace fake_face_hal
