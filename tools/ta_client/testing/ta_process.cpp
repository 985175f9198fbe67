/*
 * Runs programs as child processes and collects their output in files. TaProcess starts its child
 * through Spawn and keeps the id in pid_. The methods that reap the child set pid_ back to -1, so
 * a later call neither signals nor waits for an id the system may have given away again. Connect
 * and ExitStatus poll with the same limits, as neither the opening of the port nor the end of the
 * child is announced to them.
 */
#include "ta_client/ta_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vextal_ta_testing {

namespace {

// Polls of 10 ms: 10 s in all.
constexpr int kPolls = 1000;
constexpr auto kPollInterval = std::chrono::milliseconds(10);

}  // namespace

ScratchDir::ScratchDir() {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
  char pattern[] = "/tmp/vextal-test-XXXXXX";
  if (mkdtemp(pattern) != nullptr) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  // The overload with an error code reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& output_path) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which would otherwise run or be written twice.
    _exit(127);
  }
  return pid;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by SIGKILL (9) gives 137, and a normal exit with 2 gives 2.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TaProcess::TaProcess(const std::string& ta_path, const std::string& runtime_dir, const std::string& log_path,
                     const std::vector<std::string>& options)
    : runtime_dir_(runtime_dir), log_path_(log_path) {
  std::vector<std::string> args = {ta_path, runtime_dir};
  args.insert(args.end(), options.begin(), options.end());
  pid_ = Spawn(args, log_path);
  EXPECT_GT(pid_, 0) << "fork failed";
}

TaProcess::~TaProcess() {
  if (pid_ > 0) Stop(SIGTERM);
}

vextal_ta_client::Connection TaProcess::Connect() {
  for (int poll = 0; poll < kPolls; ++poll) {
    // Failures are expected while the application is still starting, so the error text is not
    // asked for.
    vextal_ta_client::Connection connection = vextal_ta_client::Connection::Open(runtime_dir_, nullptr);
    if (connection.is_open()) return connection;
    std::this_thread::sleep_for(kPollInterval);
  }
  ADD_FAILURE() << "vextalTA did not open its port; log:\n" << Log();
  return vextal_ta_client::Connection();
}

bool TaProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // Getting the id back means that the child has ended and is now reaped. Its status is dropped
  // here, so ExitStatus returns -1 afterwards.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  pid_ = -1;
  return false;
}

int TaProcess::ExitStatus() {
  for (int poll = 0; poll < kPolls && pid_ > 0; ++poll) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  if (pid_ > 0) Stop(SIGKILL);
  return -1;
}

// Blocks until the child has ended, however long it takes to react to the signal. Does nothing
// once the child has been reaped.
void TaProcess::Stop(int signal) {
  if (pid_ <= 0) return;
  kill(pid_, signal);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace vextal_ta_testing
