// FP_REQUEST_DRIVERTEST over the real port socket, with the IPC service's
// handlers run in this process so that the kernel notifications can be read.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "fp_protocol.h"
#include "sensor_fixture.h"
#include "ta_client/ta_client.h"
#include "tademo.h"
#include "trusty/errors.h"
#include "trusty/host.h"
#include "trusty/ipc.h"

namespace {

using vextal_ta_client::Connection;
using vextal_ta_client::Reply;

constexpr uint32_t kDriverTest = 17;

class DriverTestSocketTest : public SensorTest {
 protected:
  void SetUp() override {
    SensorTest::SetUp();
    char pattern[] = "/tmp/vextal-sensor-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(trusty_host_set_runtime_dir(dir_.c_str()), 0);
    port_ = port_create(FP_PORT_NAME, 1, FP_REQUEST_MAX_BYTES, IPC_PORT_ALLOW_NS_CONNECT);
    ASSERT_GE(port_, 0);
    ASSERT_EQ(set_cookie(port_, &tademo_port_evt_handler), 0);
  }

  void TearDown() override {
    if (port_ >= 0) trusty_close(port_);
    std::remove((dir_ + "/" + FP_PORT_NAME).c_str());
    rmdir(dir_.c_str());
    SensorTest::TearDown();
  }

  // Sends one request from a client thread while this thread serves the
  // port as the application's event loop does; returns the reply.
  Reply call(uint32_t command) {
    std::atomic<bool> done{false};
    bool answered = false;
    Reply reply;
    std::thread client([&] {
      Connection connection = Connection::Open(dir_, nullptr);
      answered = connection.is_open() && connection.Call(command, {}, &reply, 5000);
      done = true;
    });
    while (!done) serve_one(10);
    client.join();
    // The client has hung up: let the service close its channel.
    while (serve_one(50)) {
    }
    EXPECT_TRUE(answered);
    return reply;
  }

 private:
  // Handles one event; false when none came within timeout_ms.
  bool serve_one(uint32_t timeout_ms) {
    uevent_t event = {INVALID_IPC_HANDLE, 0, nullptr};
    if (wait_any(&event, timeout_ms) != NO_ERROR) return false;
    auto* handler = static_cast<event_handler*>(event.cookie);
    if (handler != nullptr && handler->proc != nullptr) handler->proc(&event, handler->priv);
    return true;
  }

  std::string dir_;
  handle_t port_ = INVALID_IPC_HANDLE;
};

TEST_F(DriverTestSocketTest, Chip0x88IsAnsweredAndNotifiedWith14) {
  const Reply reply = call(kDriverTest);
  EXPECT_EQ(reply.header, kDriverTest | 1);
  EXPECT_EQ(reply.Word(0), 0x88);
  expect_only_notification(TRUSTY_FP_IOCTL_DRIVER_TEST, 14);
}

TEST_F(DriverTestSocketTest, OtherChipIsAnsweredWithoutNotification) {
  use_chip({.chip_id = 0x96});
  EXPECT_EQ(call(kDriverTest).Word(0), 0x96);
  use_chip({.answering = false});
  EXPECT_EQ(call(kDriverTest).Word(0), -1);
  EXPECT_EQ(trusty_fp_log_count(), 0u);
}

}  // namespace
