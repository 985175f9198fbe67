// FP_REQUEST_DRIVERTEST and FP_REQUEST_INIT against a real vextalTA process
// with its simulated chip, over the port socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ta_client/ta_client.h"

namespace {

using vextal_ta_client::Connection;
using vextal_ta_client::Reply;

constexpr int kTimeoutMs = 5000;
constexpr uint32_t kInit = FP_REQUEST_INIT;
constexpr uint32_t kDriverTest = FP_REQUEST_DRIVERTEST;

// One vextalTA process with the given sensor options, its standard error in
// a file of its private runtime directory.
class TaProcess {
 public:
  explicit TaProcess(const std::vector<std::string>& sensor_options) {
    char pattern[] = "/tmp/vextal-sensor-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    log_path_ = dir_ + "/ta.log";
    std::vector<std::string> args = {VEXTAL_TA_PATH, dir_};
    args.insert(args.end(), sensor_options.begin(), sensor_options.end());
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }

  ~TaProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) {
      std::remove(log_path_.c_str());
      std::remove((dir_ + "/" + FP_PORT_NAME).c_str());
      rmdir(dir_.c_str());
    }
  }

  // Connects, waiting for the port to come up. Fails the test when it does not.
  Connection connect() {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      Connection connection = Connection::Open(dir_, nullptr);
      if (connection.is_open()) return connection;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "vextalTA did not open its port:\n" << log();
    return Connection();
  }

  // Exit status after the process ended on its own, -1 when it had to be
  // stopped after the time limit.
  int exit_status() {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  std::string log() const {
    std::ifstream in(log_path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string dir_;
  std::string log_path_;
  pid_t pid_ = -1;
};

Reply call(Connection* connection, uint32_t command) {
  Reply reply;
  EXPECT_TRUE(connection->Call(command, {}, &reply, kTimeoutMs)) << "command " << command;
  EXPECT_EQ(reply.header, command | 1);
  EXPECT_EQ(reply.body.size(), 2048u);
  for (size_t index = 4; index < reply.body.size(); ++index) EXPECT_EQ(reply.body[index], 0) << index;
  return reply;
}

TEST(DriverTestProcessTest, ReplyCarriesTheChipIdOrMinusOne) {
  struct Case {
    std::vector<std::string> options;
    int32_t word0;
    const char* log_line;
  };
  const Case cases[] = {
      {{}, 0x88, "vextalTA::VKP_NZ: FP_REQUEST_DRIVERTEST SUCCESS  DEVICE_ID = 0x88\n"},
      {{"--sensor-chip-id=0x98"},
       0x98,
       "vextalTA::VKP_NZ: FP_REQUEST_DRIVERTEST FAILED, chipId expect [0x88], but is [0x98]\n"},
      {{"--sensor-silent"}, -1, "vextalTA::Retry 4 times, failed!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word0);
    TaProcess process(c.options);
    Connection connection = process.connect();
    ASSERT_TRUE(connection.is_open());
    EXPECT_EQ(call(&connection, kDriverTest).Word(0), c.word0);
    EXPECT_NE(process.log().find(c.log_line), std::string::npos) << process.log();
  }
}

TEST(DriverTestProcessTest, InitIdentifiesTheChipOfAFreshProcess) {
  TaProcess process({});
  Connection connection = process.connect();
  ASSERT_TRUE(connection.is_open());
  EXPECT_EQ(call(&connection, kInit).Word(0), -1);  // no calibration yet
  EXPECT_NE(process.log().find("vextalTA::get_chip_id(88)  ret 0\n"), std::string::npos) << process.log();
  EXPECT_EQ(call(&connection, kDriverTest).Word(0), 0x88);
}

TEST(DriverTestProcessTest, BadSensorOptionEndsTheProcess) {
  TaProcess process({"--sensor-chip-id=0x1FF"});
  EXPECT_EQ(process.exit_status(), 2);
  EXPECT_NE(process.log().find("bad chip ID in --sensor-chip-id=0x1FF"), std::string::npos) << process.log();
}

}  // namespace
