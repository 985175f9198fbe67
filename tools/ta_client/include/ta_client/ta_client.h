// Client of the trusted application's IPC port on the host.
//
// Connects to the port socket FP_PORT_NAME inside the runtime
// directory of a running vextalTA, sends requests (a command word and
// argument words, 32-bit little-endian) and receives replies (the header
// command | 1, then the 2,048-byte body).
#ifndef TOOLS_TA_CLIENT_TA_CLIENT_H_
#define TOOLS_TA_CLIENT_TA_CLIENT_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "fp_protocol.h"

namespace vextal_ta_client {

struct Reply {
  uint32_t header = 0;
  std::vector<uint8_t> body;  // everything after the header

  // Returns body word `index` (little-endian), 0 beyond the body.
  int32_t Word(size_t index) const;
};

enum class ReceiveResult {
  kReply,     // *reply holds the message
  kClosed,    // the application closed the channel
  kTimedOut,  // nothing within the time limit
  kFailed,    // a socket error
};

// Returns the request message: the command word, then the words.
std::vector<uint8_t> EncodeRequest(uint32_t command, const std::vector<int32_t>& words);

class Connection {
 public:
  // Connects to the port in `runtime_dir`. On failure the connection is not
  // open and *error (when given) says why.
  static Connection Open(const std::string& runtime_dir, std::string* error);

  Connection() = default;
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  bool is_open() const { return fd_ >= 0; }

  // Sends `size` bytes as one message; false when not sent whole.
  bool SendMessage(const void* data, size_t size);
  bool SendRequest(uint32_t command, const std::vector<int32_t>& words);

  // Waits up to timeout_ms (negative: forever) for one message.
  ReceiveResult Receive(Reply* reply, int timeout_ms);

  // Announces that no more requests follow; replies can still be received.
  bool FinishSending();

  // Sends a request and receives its reply; false unless a reply came.
  bool Call(uint32_t command, const std::vector<int32_t>& words, Reply* reply, int timeout_ms);

 private:
  explicit Connection(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace vextal_ta_client

#endif  // TOOLS_TA_CLIENT_TA_CLIENT_H_
