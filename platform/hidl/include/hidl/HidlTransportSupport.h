// RPC thread pool, host stand-in.
//
// A service configures a pool and (usually) joins it with its main thread;
// calls that clients make through an interface's proxy (getService) are then
// run one by one on a pool thread while the client waits, as binder calls are.
// Without a configured pool, or from a pool thread, a call runs on the caller.
#ifndef PLATFORM_HIDL_HIDL_HIDLTRANSPORTSUPPORT_H_
#define PLATFORM_HIDL_HIDL_HIDLTRANSPORTSUPPORT_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

namespace android {
namespace hardware {

// Sets the pool up for maxThreads threads. Starts maxThreads threads, or one
// fewer when callerWillJoin (the caller then joins with joinRpcThreadpool).
// A second call while a pool is configured changes nothing.
void configureRpcThreadpool(size_t maxThreads, bool callerWillJoin);

// Makes the calling thread a pool thread that serves calls. Returns only when
// the pool is stopped (hidl_testing::StopRpcThreadpool); on the device, never.
void joinRpcThreadpool();

namespace details {

// Runs call on a pool thread and returns when it has finished; runs it on the
// calling thread when no pool is configured or the caller is a pool thread.
void runOnRpcThread(const std::function<void()>& call);

// As runOnRpcThread, handing back call's result.
template <typename Call>
auto callOnRpcThread(Call&& call) -> decltype(call()) {
  std::optional<decltype(call())> result;
  runOnRpcThread([&] { result.emplace(call()); });
  return std::move(*result);
}

}  // namespace details
}  // namespace hardware
}  // namespace android

#endif  // PLATFORM_HIDL_HIDL_HIDLTRANSPORTSUPPORT_H_
