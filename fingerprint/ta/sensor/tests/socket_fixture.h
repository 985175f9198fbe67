// The IPC service of the application run in the test process over the real
// port socket, on the simulated chip of SensorTest: a client thread sends a
// request while the test thread serves the port as the event loop does, so
// that process-wide state and kernel notifications stay readable.
#ifndef FINGERPRINT_TA_SENSOR_TESTS_SOCKET_FIXTURE_H_
#define FINGERPRINT_TA_SENSOR_TESTS_SOCKET_FIXTURE_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "sensor_fixture.h"
#include "ta_client/ta_client.h"
#include "tademo.h"
#include "trusty/errors.h"
#include "trusty/host.h"
#include "trusty/ipc.h"

class SocketTest : public SensorTest {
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

  // Sends one request with the given argument words; returns the reply.
  vextal_ta_client::Reply call(uint32_t command, const std::vector<int32_t>& words = {}) {
    std::atomic<bool> done{false};
    bool answered = false;
    vextal_ta_client::Reply reply;
    std::thread client([&] {
      vextal_ta_client::Connection connection = vextal_ta_client::Connection::Open(dir_, nullptr);
      answered = connection.is_open() && connection.Call(command, words, &reply, 5000);
      done = true;
    });
    while (!done) serve_one(10);
    client.join();
    // The client has hung up: let the service close its channel.
    while (serve_one(50)) {
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(reply.header, command | 1);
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

#endif  // FINGERPRINT_TA_SENSOR_TESTS_SOCKET_FIXTURE_H_
