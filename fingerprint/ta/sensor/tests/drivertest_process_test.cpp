// FP_REQUEST_DRIVERTEST and FP_REQUEST_INIT against a real vextalTA process
// with its simulated chip, over the port socket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ta_client/ta_client.h"
#include "ta_client/ta_process.h"

namespace {

using vextal_ta_client::Connection;
using vextal_ta_client::Reply;

// Starts a separate TA process for each sensor setup, sends it requests over a connection and
// judges the result from two sides: word 0 of the reply and the text in the process's log. The
// shared helper checks the framing that successful and failed requests have in common, so the
// tests compare only word 0 and the log line.
constexpr int kTimeoutMs = 5000;
constexpr uint32_t kInit = FP_REQUEST_INIT;
constexpr uint32_t kDriverTest = FP_REQUEST_DRIVERTEST;

// One vextalTA process with the given sensor options in a scratch folder of
// its own: the runtime folder, with the log beside it.
class SensorProcess {
 public:
  explicit SensorProcess(const std::vector<std::string>& sensor_options)
      : process_(VEXTAL_TA_PATH, scratch_.path() + "/run", scratch_.path() + "/ta.log", sensor_options) {}

  vextal_ta_testing::TaProcess* operator->() { return &process_; }

 private:
  // Must stay declared before process_: its path feeds process_'s constructor, and members are
  // destroyed in reverse order, so the process goes before its folder.
  vextal_ta_testing::ScratchDir scratch_;
  vextal_ta_testing::TaProcess process_;
};

Reply call(Connection* connection, uint32_t command) {
  Reply reply;
  EXPECT_TRUE(connection->Call(command, {}, &reply, kTimeoutMs)) << "command " << command;
  EXPECT_EQ(reply.header, command | 1);
  EXPECT_EQ(reply.body.size(), 2048u);
  // Only the first four bytes may carry a result; the rest of the 2048-byte body must be zero.
  for (size_t index = 4; index < reply.body.size(); ++index) EXPECT_EQ(reply.body[index], 0) << index;
  return reply;
}

TEST(DriverTestProcessTest, ReplyCarriesTheChipIdOrMinusOne) {
  struct Case {
    std::vector<std::string> options;
    int32_t word0;
    const char* log_line;
  };
  // A wrong chip is logged as FAILED, yet its real ID 0x98 is still returned; -1 appears only when
  // the chip stays silent.
  const Case cases[] = {
      {{}, 0x88, "vextalTA::VKP_NZ: FP_REQUEST_DRIVERTEST SUCCESS  DEVICE_ID = 0x88\n"},
      {{"--sensor-chip-id=0x98"},
       0x98,
       "vextalTA::VKP_NZ: FP_REQUEST_DRIVERTEST FAILED, chipId expect [0x88], but is [0x98]\n"},
      {{"--sensor-silent"}, -1, "vextalTA::Retry 4 times, failed!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word0);
    SensorProcess process(c.options);
    Connection connection = process->Connect();
    ASSERT_TRUE(connection.is_open());
    EXPECT_EQ(call(&connection, kDriverTest).Word(0), c.word0);
    EXPECT_NE(process->Log().find(c.log_line), std::string::npos) << process->Log();
  }
}

TEST(DriverTestProcessTest, InitIdentifiesTheChipOfAFreshProcess) {
  SensorProcess process({});
  Connection connection = process->Connect();
  ASSERT_TRUE(connection.is_open());
  EXPECT_EQ(call(&connection, kInit).Word(0), 0);
  EXPECT_NE(process->Log().find("vextalTA::get_chip_id(88)  ret 0\n"), std::string::npos) << process->Log();
  EXPECT_EQ(call(&connection, kDriverTest).Word(0), 0x88);
}

// 0x1FF is 511, too large for a one-byte chip ID, so the process exits with status 2.
TEST(DriverTestProcessTest, BadSensorOptionEndsTheProcess) {
  SensorProcess process({"--sensor-chip-id=0x1FF"});
  EXPECT_EQ(process->ExitStatus(), 2);
  EXPECT_NE(process->Log().find("bad chip ID in --sensor-chip-id=0x1FF"), std::string::npos) << process->Log();
}

}  // namespace
