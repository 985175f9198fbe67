// The RPC pool: one queue of calls served by the configured threads. Each call
// waits on its own completion flag, so callers on several threads can queue
// at once and each gets back only its own call.
#include <hidl/HidlTesting.h>
#include <hidl/HidlTransportSupport.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace android {
namespace hardware {
namespace {

struct PendingCall {
  const std::function<void()>* call;
  bool done = false;
};

struct Pool {
  std::mutex mutex;
  std::condition_variable work_or_stop;
  std::condition_variable call_done;
  std::condition_variable threads_left;
  std::deque<PendingCall*> queue;
  bool configured = false;
  bool stopping = false;
  size_t serving = 0;
  std::vector<std::thread> started;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: pool threads may outlive main
  return *pool;
}

thread_local bool t_is_pool_thread = false;

// Takes the first queued call, runs it without the lock and marks it done.
void RunNext(Pool& pool, std::unique_lock<std::mutex>& lock) {
  PendingCall* next = pool.queue.front();
  pool.queue.pop_front();
  lock.unlock();
  (*next->call)();
  lock.lock();
  next->done = true;
  pool.call_done.notify_all();
}

void Serve(Pool& pool) {
  t_is_pool_thread = true;
  std::unique_lock<std::mutex> lock(pool.mutex);
  ++pool.serving;
  for (;;) {
    pool.work_or_stop.wait(lock, [&] { return pool.stopping || !pool.queue.empty(); });
    if (pool.queue.empty()) break;  // stopping, and nothing left to serve
    RunNext(pool, lock);
  }
  --pool.serving;
  pool.threads_left.notify_all();
  t_is_pool_thread = false;
}

}  // namespace

void configureRpcThreadpool(size_t maxThreads, bool callerWillJoin) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (pool.configured) return;
  pool.configured = true;
  pool.stopping = false;
  const size_t joining = (callerWillJoin && maxThreads > 0) ? 1 : 0;
  for (size_t i = joining; i < maxThreads; ++i) pool.started.emplace_back(Serve, std::ref(pool));
}

void joinRpcThreadpool() { Serve(ThePool()); }

namespace details {

void runOnRpcThread(const std::function<void()>& call) {
  Pool& pool = ThePool();
  std::unique_lock<std::mutex> lock(pool.mutex);
  if (t_is_pool_thread || !pool.configured || pool.stopping) {
    lock.unlock();
    call();
    return;
  }
  PendingCall pending{&call};
  pool.queue.push_back(&pending);
  pool.work_or_stop.notify_one();
  pool.call_done.wait(lock, [&] { return pending.done; });
}

}  // namespace details
}  // namespace hardware
}  // namespace android

namespace hidl_testing {

void StopRpcThreadpool() {
  auto& pool = android::hardware::ThePool();
  std::vector<std::thread> started;
  {
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.stopping = true;
    pool.work_or_stop.notify_all();
    pool.threads_left.wait(lock, [&] { return pool.serving == 0; });
    pool.configured = false;
    started.swap(pool.started);
    // Calls queued for a caller-joined thread that never joined: serve them
    // here so that their callers do not wait for ever.
    while (!pool.queue.empty()) android::hardware::RunNext(pool, lock);
  }
  for (std::thread& thread : started) thread.join();
}

}  // namespace hidl_testing
