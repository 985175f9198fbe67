// The trusted application as a real host process, driven over its socket.
#include <ctype.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "ta_client/ta_client.h"
#include "ta_client/ta_process.h"

namespace {

using ::testing::HasSubstr;
using vextal_ta_client::Connection;
using vextal_ta_client::ReceiveResult;
using vextal_ta_client::Reply;
using vextal_ta_testing::ReadFile;
using vextal_ta_testing::ScratchDir;
using vextal_ta_testing::Spawn;
using vextal_ta_testing::TaProcess;
using vextal_ta_testing::WaitForExit;

constexpr int kTimeoutMs = 5000;
constexpr size_t kBodyBytes = 2048;
// These codes are even where the tests expect a changed header: a reply carries the code with its
// lowest bit set, so 42 is answered with 43.
constexpr uint32_t kNop = FP_REQUEST_NOP;
constexpr uint32_t kGetVersion = FP_REQUEST_GET_VERSION;
constexpr uint32_t kSetRegisterCnt = FP_REQUEST_SET_REGISTER_CNT;
constexpr uint32_t kGetRegisterCnt = FP_REQUEST_GET_REGISTER_CNT;
constexpr uint32_t kSetMode = FP_REQUEST_SETMODE;

// The search resumes one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa".
size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The text with every run of digits replaced by "N".
std::string WithoutNumbers(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // isdigit is undefined for negative values, which a plain char may hold, hence the cast.
    if (isdigit(static_cast<unsigned char>(text[i]))) {
      // Only the first digit of a run adds an N; for the later ones the output already ends in N.
      // "size 12, 7" becomes "size N, N".
      if (out.empty() || out.back() != 'N') out += 'N';
    } else {
      out += text[i];
    }
  }
  return out;
}

// True for an empty body as well, so tests that need the full length check the size separately.
bool BodyIsZero(const Reply& reply) {
  for (uint8_t b : reply.body) {
    if (b != 0) return false;
  }
  return true;
}

// Gives each test its own vextalTA process in a fresh scratch folder. SetUp returns once the port
// accepts connections, and TearDown demands that the process is still alive, so a crash fails the
// test even when its own checks passed.
class TaProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    runtime_dir_ = scratch_.path() + "/run";
    log_path_ = scratch_.path() + "/ta.log";
    Start();
  }

  // Starts vextalTA and waits until its port takes connections.
  void Start() {
    // The new process is started before the old TaProcess object is destroyed, so a test that
    // restarts must call Stop first, or two processes would share one runtime directory.
    process_ = std::make_unique<TaProcess>(VEXTAL_TA_PATH, runtime_dir_, log_path_);
    ASSERT_TRUE(process_->Connect().is_open());
  }

  void TearDown() override {
    if (process_ != nullptr) {
      // process_ must still exist here, because the failure message calls Log, which uses it. The
      // log is read only when the check fails.
      EXPECT_TRUE(process_->Running()) << "vextalTA ended early; log:\n" << Log();
      process_.reset();
    }
  }

  Connection Connect() {
    std::string error;
    Connection connection = Connection::Open(runtime_dir_, &error);
    // ASSERT_TRUE needs a function returning void, so a failure is recorded here and the caller
    // gets a connection that is not open.
    EXPECT_TRUE(connection.is_open()) << error;
    return connection;
  }

  // When no reply comes, the failure is recorded and a default Reply returned, with header 0 and
  // an empty body.
  Reply Call(Connection* connection, uint32_t command, const std::vector<int32_t>& words = {}) {
    Reply reply;
    EXPECT_TRUE(connection->Call(command, words, &reply, kTimeoutMs)) << "command " << command;
    return reply;
  }

  // The log once the application has handled everything sent so far: a NOP
  // on a fresh channel is answered only after earlier events.
  std::string Log() {
    if (process_->Running()) {
      // Opened directly instead of through Connect, so a failed probe adds no test failure and the
      // log is still returned as it stands.
      Connection probe = Connection::Open(runtime_dir_, nullptr);
      Reply reply;
      if (probe.is_open()) probe.Call(kNop, {}, &reply, kTimeoutMs);
    }
    return ReadFile(log_path_);
  }

  // Members are destroyed in reverse order, so process_ would go before the folder holding its log
  // and runtime directory.
  ScratchDir scratch_;
  std::string runtime_dir_, log_path_;
  std::unique_ptr<TaProcess> process_;
};

TEST_F(TaProcessTest, StartsWithTheInitialisationLines) {
  std::string log = Log();
  EXPECT_THAT(WithoutNumbers(log), ::testing::StartsWith("trusty_tademo: N: Initializing\n"
                                                        "trusty_tademo: N: tademo_ipc_init"
                                                        "trusty_tademo: N: tademo_ipc_init end"))
      << log;
}

TEST_F(TaProcessTest, MessagesShorterThanFourBytesCloseTheChannelWithoutReply) {
  for (size_t size = 0; size < 4; ++size) {
    // Every size needs a channel of its own, since the application closes it in response.
    Connection connection = Connect();
    const uint8_t bytes[3] = {kNop, 0, 0};
    ASSERT_TRUE(connection.SendMessage(bytes, size));
    Reply reply;
    EXPECT_EQ(connection.Receive(&reply, kTimeoutMs), ReceiveResult::kClosed) << size;
  }
  std::string log = Log();
  // One failure line for each of the sizes 0 to 3.
  EXPECT_EQ(CountOf(log, "failed (-7) to handle event on channel "), 4u) << log;
  for (int size = 0; size < 4; ++size) {
    EXPECT_THAT(log, HasSubstr("invalid message of size (" + std::to_string(size) + ")"));
  }
}

TEST_F(TaProcessTest, CommandWordAloneGetsHeaderAndFullBody) {
  Connection connection = Connect();
  Reply reply = Call(&connection, kNop);
  EXPECT_EQ(reply.header, kNop | 1);
  EXPECT_EQ(reply.body.size(), kBodyBytes);  // 2,052 bytes in all
  EXPECT_TRUE(BodyIsZero(reply));
  EXPECT_THAT(Log(), HasSubstr("read_msg ===> [4] bytes\n"));
}

TEST_F(TaProcessTest, UnknownCodesGetAZeroBodyAndTheDefaultLine) {
  Connection connection = Connect();
  // 0 is answered with header 1, while 59 is odd already and comes back unchanged. The log shows
  // codes as signed numbers, so 0xFFFFFFFE appears there as -2.
  for (uint32_t code : {0u, 2u, 59u, 0x7FFFFFFEu, 0xFFFFFFFEu}) {
    Reply reply = Call(&connection, code, {1, 2, 3});
    EXPECT_EQ(reply.header, code | 1) << code;
    EXPECT_EQ(reply.body.size(), kBodyBytes);
    EXPECT_TRUE(BodyIsZero(reply)) << code;
  }
  std::string log = Log();
  EXPECT_THAT(log, HasSubstr("vextalTA::VKP_NZ: default[59]\n"));
  EXPECT_THAT(log, HasSubstr("vextalTA::VKP_NZ: default[-2]\n"));
}

// The version text fills the start of a body first. The shorter replies that follow on the same
// channel would show its remains if the buffer were not cleared.
TEST_F(TaProcessTest, ABodyIsNeverReused) {
  Connection connection = Connect();
  Reply version = Call(&connection, kGetVersion);
  EXPECT_THAT(std::string(reinterpret_cast<const char*>(version.body.data())),
              ::testing::StartsWith("sensor:KSM417T_commit:"));
  Call(&connection, kSetRegisterCnt, {12});
  Reply count = Call(&connection, kGetRegisterCnt);
  EXPECT_EQ(count.Word(0), 12);
  // Bytes 0 to 3 hold the count; everything behind them must be zero.
  for (size_t i = 4; i < kBodyBytes; ++i) ASSERT_EQ(count.body[i], 0) << i;
  EXPECT_TRUE(BodyIsZero(Call(&connection, kNop)));
}

// All three requests are sent before any reply is read. Reading 9 back shows that the set request
// took effect before the get request was handled.
TEST_F(TaProcessTest, PipelinedRequestsAreAnsweredInOrder) {
  Connection connection = Connect();
  ASSERT_TRUE(connection.SendRequest(kSetRegisterCnt, {9}));
  ASSERT_TRUE(connection.SendRequest(kGetRegisterCnt, {}));
  ASSERT_TRUE(connection.SendRequest(kNop, {}));
  std::vector<uint32_t> headers;
  Reply reply;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(connection.Receive(&reply, kTimeoutMs), ReceiveResult::kReply);
    headers.push_back(reply.header);
    if (reply.header == (kGetRegisterCnt | 1)) {
      EXPECT_EQ(reply.Word(0), 9);
    }
  }
  EXPECT_EQ(headers, std::vector<uint32_t>({kSetRegisterCnt | 1, kGetRegisterCnt | 1, kNop | 1}));
}

// The client closes its sending side with a request still outstanding. The reply must come before
// the application closes the channel in turn.
TEST_F(TaProcessTest, RequestThenHangUpIsAnsweredFirst) {
  Connection connection = Connect();
  ASSERT_TRUE(connection.SendRequest(kGetRegisterCnt, {}));
  ASSERT_TRUE(connection.FinishSending());
  Reply reply;
  ASSERT_EQ(connection.Receive(&reply, kTimeoutMs), ReceiveResult::kReply);
  EXPECT_EQ(reply.header, kGetRegisterCnt | 1);
  EXPECT_EQ(connection.Receive(&reply, kTimeoutMs), ReceiveResult::kClosed);
}

TEST_F(TaProcessTest, OversizedMessageClosesOnlyItsChannel) {
  // Opened before the failing channel, to show that an existing client is not disturbed.
  Connection other = Connect();
  Connection connection = Connect();
  std::vector<uint8_t> big = vextal_ta_client::EncodeRequest(kNop, {});
  // The added bytes are zero and the command word stays a valid NOP, so the length alone causes
  // the refusal. 2,049 bytes is one more than the longest accepted message.
  big.resize(2049);
  ASSERT_TRUE(connection.SendMessage(big.data(), big.size()));
  Reply reply;
  EXPECT_EQ(connection.Receive(&reply, kTimeoutMs), ReceiveResult::kClosed);
  EXPECT_EQ(Call(&other, kNop).header, kNop | 1);

  std::vector<uint8_t> largest = vextal_ta_client::EncodeRequest(kSetRegisterCnt, {20});
  // Exactly 2,048 bytes must pass: the command, the argument 20 and zero padding. Reading the
  // count back proves that the argument was used.
  largest.resize(2048);
  ASSERT_TRUE(other.SendMessage(largest.data(), largest.size()));
  ASSERT_EQ(other.Receive(&reply, kTimeoutMs), ReceiveResult::kReply);
  EXPECT_EQ(Call(&other, kGetRegisterCnt).Word(0), 20);
}

// The register count belongs to the application and not to a channel: what a sets, b reads, and
// the other way round. The 2-byte message from c closes only that channel.
TEST_F(TaProcessTest, SeveralClientsShareTheStateAndFailAlone) {
  Connection a = Connect();
  Connection b = Connect();
  Connection c = Connect();
  Call(&a, kSetRegisterCnt, {10});
  EXPECT_EQ(Call(&b, kGetRegisterCnt).Word(0), 10);
  const uint8_t short_message[2] = {1, 2};
  ASSERT_TRUE(c.SendMessage(short_message, sizeof(short_message)));
  Reply reply;
  EXPECT_EQ(c.Receive(&reply, kTimeoutMs), ReceiveResult::kClosed);
  Call(&b, kSetRegisterCnt, {25});
  EXPECT_EQ(Call(&a, kGetRegisterCnt).Word(0), 25);
  EXPECT_EQ(Call(&b, kNop).header, kNop | 1);
}

// Two pieces of state have to outlive the first channel. The count is read back as 17, and the log
// flag shows in what is missing: the set request came before the flag went off and is logged, the
// get request came after it and is not.
TEST_F(TaProcessTest, StateSurvivesAReconnect) {
  {
    Connection first = Connect();
    Call(&first, kSetRegisterCnt, {17});
    Call(&first, kSetMode, {5, 0});  // log flag off
  }
  Connection second = Connect();
  EXPECT_EQ(Call(&second, kGetRegisterCnt).Word(0), 17);
  std::string log = Log();
  EXPECT_THAT(log, HasSubstr("FP_REQUEST_SET_REGISTER_CNT cnt = 17"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("FP_REQUEST_GET_REGISTER_CNT")));
}

TEST_F(TaProcessTest, RestartsOnTheRuntimeDirectoryOfAKilledProcess) {
  Connection before = Connect();
  Call(&before, kSetRegisterCnt, {22});
  // SIGKILL leaves the process no chance to clean up, so the new one must cope with whatever
  // remains in the runtime directory.
  process_->Stop(SIGKILL);
  Start();
  Connection after = Connect();
  EXPECT_EQ(Call(&after, kGetRegisterCnt).Word(0), 0);  // a restart starts afresh
}

TEST_F(TaProcessTest, CommandLineClientPrintsTheReply) {
  std::string output_path = scratch_.path() + "/client.out";
  // 42 is 0x2a, so the reply header is 0x2b.
  pid_t client = Spawn({VEXTAL_TA_CLIENT_PATH, "--text", runtime_dir_, "42"}, output_path);
  EXPECT_EQ(WaitForExit(client), 0);
  std::string output = ReadFile(output_path);
  EXPECT_THAT(output, HasSubstr("reply 0x0000002b, body 2048 bytes\n"));
  EXPECT_THAT(output, HasSubstr("text: sensor:KSM417T_commit:"));

  // Decimal, hexadecimal and negative arguments are all accepted. This output is not checked; the
  // next request shows the resulting state.
  client = Spawn({VEXTAL_TA_CLIENT_PATH, runtime_dir_, "0x2b", "1", "-1"}, output_path);
  EXPECT_EQ(WaitForExit(client), 0);
  client = Spawn({VEXTAL_TA_CLIENT_PATH, runtime_dir_, "44"}, output_path);
  EXPECT_EQ(WaitForExit(client), 0);
  // 44 is 0x2c and its reply header 0x2d. Spawn empties the file on each run, so the whole output
  // can be compared. Trailing zero words are not printed, which leaves one line for word 0.
  EXPECT_EQ(ReadFile(output_path), "reply 0x0000002d, body 2048 bytes\nword[0] = 5 (0x00000005)\n");
  for (const char* name : {"GET_REGISTER_CNT", "FP_REQUEST_GET_REGISTER_CNT"}) {
    client = Spawn({VEXTAL_TA_CLIENT_PATH, runtime_dir_, name}, output_path);
    EXPECT_EQ(WaitForExit(client), 0) << name;
    EXPECT_EQ(ReadFile(output_path), "reply 0x0000002d, body 2048 bytes\nword[0] = 5 (0x00000005)\n") << name;
  }

  // Names are matched with case, and the bare prefix leaves an empty name. None of the three is a
  // number either, so the client exits with 2 before it connects.
  for (const char* bad : {"forty-two", "get_register_cnt", "FP_REQUEST_"}) {
    client = Spawn({VEXTAL_TA_CLIENT_PATH, runtime_dir_, bad}, output_path);
    EXPECT_EQ(WaitForExit(client), 2) << bad;
  }
  unlink(output_path.c_str());
}

// Uses no fixture, because the application must refuse to start here and end on its own;
// WaitForExit has no time limit.
TEST(TaCommandLineTest, RefusesAMissingOrSharedRuntimeDirectory) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  std::string log_path = scratch.path() + "/ta.log";
  EXPECT_EQ(WaitForExit(Spawn({VEXTAL_TA_PATH}, log_path)), 2);
  EXPECT_THAT(ReadFile(log_path), HasSubstr("usage:"));

  std::string shared = scratch.path() + "/shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  // mkdir applies the umask, so 077 would turn 0755 into 0700, the very mode the application asks
  // for. chmod sets the bits regardless of it.
  chmod(shared.c_str(), 0755);
  EXPECT_EQ(WaitForExit(Spawn({VEXTAL_TA_PATH, shared}, log_path)), 2);
  EXPECT_THAT(ReadFile(log_path), HasSubstr("mode 0700"));
}

}  // namespace
