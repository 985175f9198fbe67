// A real vextalTA process: calibration, then a finger placed through the
// simulator's control channel, found by the trusted application only
// through the chip's SPI bytes and trigger status.
#include <gtest/gtest.h>

#include <string>

#include "fp_protocol.h"
#include "sensor/detection_codes.h"
#include "ta_client/sensor_control.h"
#include "ta_client/ta_client.h"
#include "ta_client/ta_process.h"

namespace {

using vextal_ta_client::Connection;
using vextal_ta_client::Reply;
using vextal_ta_client::SensorControl;

// Checks a separately running process from the outside, with commands going over its socket and
// finger changes over the simulator's control channel. Each test gets its own scratch directory
// and process, connects to the socket, then opens the control channel in the same run directory.
// Where detection is tested, FP_REQUEST_INIT must succeed before any mode, capture or detect
// command. No clock or chip object is in reach here, so results are judged by reply words, control
// answers and the log.
constexpr int kTimeoutMs = 20000;

// Returns word 0 of the reply, the command's result. The checks are EXPECT because a function with
// a return value cannot use ASSERT, so a failed call is reported and the test goes on.
int32_t call(Connection* connection, uint32_t command, const std::vector<int32_t>& words = {}) {
  Reply reply;
  EXPECT_TRUE(connection->Call(command, words, &reply, kTimeoutMs)) << "command " << command;
  EXPECT_EQ(reply.header, command | 1);
  return reply.Word(0);
}

TEST(DetectionProcessTest, InitThenAPlacedFingerIsDetectedAndALiftedOneIsNot) {
  vextal_ta_testing::ScratchDir scratch;
  const std::string run = scratch.path() + "/run";
  vextal_ta_testing::TaProcess process(VEXTAL_TA_PATH, run, scratch.path() + "/ta.log");
  Connection connection = process.Connect();
  ASSERT_TRUE(connection.is_open());
  std::string error;
  SensorControl sensor = SensorControl::Open(run, &error);
  ASSERT_TRUE(sensor.is_open()) << error;

  EXPECT_EQ(call(&connection, FP_REQUEST_INIT), 0);
  // The calibrated low-power mode: the trigger stays quiet with no finger.
  EXPECT_EQ(call(&connection, FP_REQUEST_SETMODE, {3, 1}), 0);
  EXPECT_EQ(sensor.Send("trigger"), "ok 0");

  EXPECT_EQ(sensor.Send("place 7 1"), "ok");
  EXPECT_EQ(call(&connection, FP_REQUEST_SETMODE, {0, 1}), 0);
  // Mode 0 arms the finger-down trigger, so the wait has to follow it. Only the first two
  // characters are compared, which leaves the rest of the answer free.
  EXPECT_EQ(sensor.Send("wait-trigger 500").substr(0, 2), "ok");
  EXPECT_EQ(call(&connection, FP_REQUEST_DETECT_FINGER, {0}), 0);

  EXPECT_EQ(sensor.Send("lift"), "ok");
  // Flag 1 is the finger-up check and flag 0 the finger-down one; both answer 0x80 on an empty
  // sensor.
  EXPECT_EQ(call(&connection, FP_REQUEST_DETECT_FINGER, {1}), 0x80);
  EXPECT_EQ(call(&connection, FP_REQUEST_DETECT_FINGER, {0}), 0x80);
  EXPECT_NE(process.Log().find("vextalTA::VKP_NZ: FP_REQUEST_INIT\n"), std::string::npos);
}

TEST(DetectionProcessTest, MovingAndLiftingTouchesOverTheControlChannel) {
  // A sliding touch is too fast to capture; a lifting one is found until it is gone.
  vextal_ta_testing::ScratchDir scratch;
  const std::string run = scratch.path() + "/run";
  vextal_ta_testing::TaProcess process(VEXTAL_TA_PATH, run, scratch.path() + "/ta.log");
  Connection connection = process.Connect();
  ASSERT_TRUE(connection.is_open());
  SensorControl sensor = SensorControl::Open(run, nullptr);
  ASSERT_TRUE(sensor.is_open());
  EXPECT_EQ(call(&connection, FP_REQUEST_INIT), 0);

  EXPECT_EQ(sensor.Send("moving 7 1 0.55 0.3"), "ok");
  EXPECT_EQ(call(&connection, FP_REQUEST_DO_CAPTURE_IMAGE, {0}), DE_TOO_FAST);
  // Each finger-up check takes one frame: four frames of less and less
  // contact, then nothing.
  EXPECT_EQ(sensor.Send("lifting 7 1 4"), "ok");
  // One extra frame read by any call would shift this list. The second 0x80 shows that the sensor
  // stays empty after the lift.
  for (int32_t expected : {0, 0, 0, 0, 0x80, 0x80}) {
    EXPECT_EQ(call(&connection, FP_REQUEST_DETECT_FINGER, {1}), expected);
  }
}

TEST(DetectionProcessTest, InjectedFrameFaultFailsInitUntilCleared) {
  vextal_ta_testing::ScratchDir scratch;
  const std::string run = scratch.path() + "/run";
  vextal_ta_testing::TaProcess process(VEXTAL_TA_PATH, run, scratch.path() + "/ta.log");
  Connection connection = process.Connect();
  ASSERT_TRUE(connection.is_open());
  SensorControl sensor = SensorControl::Open(run, nullptr);
  ASSERT_TRUE(sensor.is_open());
  EXPECT_EQ(sensor.Send("fault transfer 0x90 0 -1 -5"), "ok");  // every frame read fails
  EXPECT_EQ(call(&connection, FP_REQUEST_INIT), -1);
  EXPECT_NE(process.Log().find("vextalTA::InitDevice() failed!\n"), std::string::npos);
  EXPECT_EQ(sensor.Send("clear-faults"), "ok");
  // The same process is used without a restart, so a failed init must leave nothing behind that
  // blocks the next one.
  EXPECT_EQ(call(&connection, FP_REQUEST_INIT), 0);
}

TEST(DetectionProcessTest, ControlChannelRefusesBadRequests) {
  vextal_ta_testing::ScratchDir scratch;
  const std::string run = scratch.path() + "/run";
  vextal_ta_testing::TaProcess process(VEXTAL_TA_PATH, run, scratch.path() + "/ta.log");
  Connection connection = process.Connect();
  ASSERT_TRUE(connection.is_open());
  SensorControl sensor = SensorControl::Open(run, nullptr);
  ASSERT_TRUE(sensor.is_open());
  // Covers missing, surplus, non-numeric, negative and out-of-range arguments, an unknown word and
  // an empty request. The share 0.1 is refused, while 0.5 below is accepted.
  for (const char* request : {"place", "place 1", "place 1 2 3", "partial 1 2 0.1", "partial 1 2 x", "lift now",
                              "advance -5", "advance 1e3", "wait-trigger", "jump", ""}) {
    SCOPED_TRACE(request);
    EXPECT_EQ(sensor.Send(request).substr(0, 6), "error ");
  }
  EXPECT_EQ(sensor.Send("partial 1 2 0.5"), "ok");
  EXPECT_EQ(sensor.Send("advance 1000"), "ok");
  EXPECT_EQ(sensor.Send("wait-trigger 10"), "error timeout");  // idle chip: no trigger mode
}

}  // namespace
