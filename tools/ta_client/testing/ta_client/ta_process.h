// Test harness of the process tests: a scratch folder, child processes, and
// one vextalTA process with its simulated sensor, reached over its port.
#ifndef TOOLS_TA_CLIENT_TESTING_TA_PROCESS_H_
#define TOOLS_TA_CLIENT_TESTING_TA_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "ta_client/ta_client.h"

namespace vextal_ta_testing {

// A fresh folder under /tmp (mode 0700), removed with everything in it when
// the object goes. path() is empty when it could not be made.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Starts args[0] with args, its standard output and error into output_path
// (created or emptied). Returns the process id, or -1 when fork failed.
pid_t Spawn(const std::vector<std::string>& args, const std::string& output_path);

// Waits for pid to end. Returns its exit status, or 128 + the signal that
// ended it.
int WaitForExit(pid_t pid);

// The whole content of path; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// One vextalTA process: `ta_path runtime_dir options...`, its standard output
// and error in log_path. Stopped (SIGTERM) and waited for when the object
// goes; the runtime folder and the log stay, for the caller's ScratchDir.
class TaProcess {
 public:
  TaProcess(const std::string& ta_path, const std::string& runtime_dir, const std::string& log_path,
            const std::vector<std::string>& options = {});
  ~TaProcess();
  TaProcess(const TaProcess&) = delete;
  TaProcess& operator=(const TaProcess&) = delete;

  // Connects, waiting up to 10 s for the port to open. On failure the test
  // fails with the log and the connection is not open.
  vextal_ta_client::Connection Connect();

  // True while the process has not ended.
  bool Running();

  // Waits up to 10 s for the process to end on its own. Returns its exit
  // status, 128 + the signal that ended it, or -1 when it was still running
  // (it is then stopped).
  int ExitStatus();

  // Sends signal and waits for the process to end.
  void Stop(int signal);

  std::string Log() const { return ReadFile(log_path_); }
  const std::string& runtime_dir() const { return runtime_dir_; }

 private:
  std::string runtime_dir_;
  std::string log_path_;
  pid_t pid_ = -1;
};

}  // namespace vextal_ta_testing

#endif  // TOOLS_TA_CLIENT_TESTING_TA_PROCESS_H_
