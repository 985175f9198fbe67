/*
 * Exercises the HIDL runtime inside one process: strong-pointer counting, Return values and
 * failures, the service registry and the RPC thread pool. Counted objects report their destruction
 * through an atomic counter, which shows when the last reference has gone. The registry tests work
 * on process-wide state, so their fixture empties it after each test. The pool test depends on its
 * order: a call without a pool, calls served by a joined thread, then a call after the pool has
 * stopped.
 */
#include <hidl/HidlSupport.h>
#include <hidl/HidlTesting.h>
#include <hidl/HidlTransportSupport.h>
#include <hidl/ServiceManagement.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using android::sp;
using android::hardware::Return;
using android::hardware::Status;
using android::hidl::base::V1_0::IBase;

class Counted : public IBase {
 public:
  explicit Counted(std::atomic<int>* deleted) : deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }

 private:
  std::atomic<int>* deleted_;
};

TEST(StrongPointerTest, DeletesWithTheLastReferenceOnly) {
  std::atomic<int> deleted{0};
  sp<IBase> first = new Counted(&deleted);
  sp<IBase> second = first;
  first = first;  // self-assignment keeps the object
  EXPECT_EQ(first->getStrongCount(), 2);
  first.clear();
  EXPECT_EQ(deleted, 0);
  sp<IBase> moved = std::move(second);
  // The move hands over the reference instead of adding one, so moved is now the only owner and
  // setting it to null deletes the object.
  EXPECT_EQ(second, nullptr);
  moved = nullptr;
  EXPECT_EQ(deleted, 1);
}

TEST(ReturnTest, CarriesValueOrTransportFailure) {
  Return<int> value(7);
  EXPECT_TRUE(value.isOk());
  EXPECT_EQ(static_cast<int>(value), 7);

  Return<int> failed(Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED, "dead peer"));
  EXPECT_FALSE(failed.isOk());
  EXPECT_TRUE(failed.isDeadObject());
  // A failed Return holds no usable value, so the fallback passed in comes back.
  EXPECT_EQ(failed.withDefault(-1), -1);
  EXPECT_EQ(failed.description(), "Status(-129): 'dead peer'");

  EXPECT_TRUE(android::hardware::Void().isOk());
}

class ServiceRegistryTest : public ::testing::Test {
 protected:
  // The registry outlives a single test, so entries left behind would show up in the next test's
  // lookups and listing.
  void TearDown() override { hidl_testing::ClearServices(); }
};

TEST_F(ServiceRegistryTest, FindsByDescriptorAndInstance) {
  std::atomic<int> deleted{0};
  sp<IBase> service = new Counted(&deleted);
  using android::hardware::details::getService;
  using android::hardware::details::registerService;
  EXPECT_EQ(registerService("a@1.0::IA", "default", service), android::OK);
  EXPECT_EQ(registerService("a@1.0::IA", "", service), android::UNKNOWN_ERROR);
  EXPECT_EQ(registerService("a@1.0::IA", "other", nullptr), android::UNKNOWN_ERROR);

  EXPECT_EQ(getService("a@1.0::IA", "default", std::chrono::milliseconds(0)), service);
  EXPECT_EQ(getService("a@1.0::IA", "second", std::chrono::milliseconds(10)), nullptr);
  EXPECT_EQ(getService("b@1.0::IB", "default", std::chrono::milliseconds(10)), nullptr);
  // Only the first registration took effect: the empty instance name and the null service were
  // refused without leaving an entry.
  EXPECT_EQ(hidl_testing::RegisteredInstances(), std::vector<std::string>{"a@1.0::IA/default"});

  // The test gives up its own reference first. The registry then holds the last one, so clearing
  // it must bring the count to 1.
  service.clear();
  hidl_testing::ClearServices();
  EXPECT_EQ(deleted, 1);
}

TEST_F(ServiceRegistryTest, LookupWaitsForALateRegistration) {
  std::atomic<int> deleted{0};
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    android::hardware::details::registerService("a@1.0::IA", "late", new Counted(&deleted));
  });
  // The 10 seconds are only an upper limit: the registration after about 50 ms wakes the lookup.
  // It also succeeds if the service is registered before the wait begins.
  EXPECT_NE(android::hardware::details::getService("a@1.0::IA", "late", std::chrono::seconds(10)),
            nullptr);
  late.join();
}

TEST(RpcThreadpoolTest, RunsCallsOnTheJoinedThreadUntilStopped) {
  // Without a pool a call runs on its caller.
  std::thread::id ran_on;
  android::hardware::details::runOnRpcThread([&] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  android::hardware::configureRpcThreadpool(1, true);
  std::thread::id pool_thread;
  std::thread server([&] {
    pool_thread = std::this_thread::get_id();
    android::hardware::joinRpcThreadpool();
  });

  // Calls from several client threads are served one at a time on the pool thread.
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  // The slots exist before the threads start and each client writes only its own, so no lock is
  // needed.
  std::vector<std::thread::id> seen(4);
  std::vector<std::thread> clients;
  for (size_t i = 0; i < seen.size(); ++i) {
    clients.emplace_back([&, i] {
      seen[i] = android::hardware::details::callOnRpcThread([&] {
        // A count above 1 means a second call entered before the first had left. The short sleep
        // below widens that window so that an overlap would be noticed.
        if (++inside > 1) overlapped = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --inside;
        return std::this_thread::get_id();
      });
    });
  }
  for (std::thread& client : clients) client.join();
  // The clients are joined first, so their calls have been served before the pool stops. Stopping
  // it lets joinRpcThreadpool return, and joining server makes pool_thread ready to read here.
  hidl_testing::StopRpcThreadpool();
  server.join();

  EXPECT_FALSE(overlapped);
  for (const std::thread::id& id : seen) EXPECT_EQ(id, pool_thread);
  android::hardware::details::runOnRpcThread([&] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

}  // namespace
