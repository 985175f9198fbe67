// Client connection over the port's SOCK_SEQPACKET socket.
#include "ta_client/ta_client.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vextal_ta_client {

namespace {

// Larger than any reply: a longer message would be reported cut.
constexpr size_t kReceiveBytes = 64 * 1024;

}  // namespace

// Word 511 is the last one of a 2,048-byte body, as 4 * 511 + 4 = 2048. A word only partly inside
// reads as 0 too, such as word 1 of a 7-byte body.
int32_t Reply::Word(size_t index) const {
  if (4 * index + 4 > body.size()) return 0;
  const uint8_t* p = body.data() + 4 * index;
  // Widening each byte first keeps the shift by 24 out of the sign bit of an int, and building the
  // word from bytes makes host byte order and alignment irrelevant.
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

std::vector<uint8_t> EncodeRequest(uint32_t command, const std::vector<int32_t>& words) {
  std::vector<uint8_t> message;
  message.reserve(4 * (words.size() + 1));
  // Appends the lowest byte first: 0x2b becomes 2b 00 00 00, and the argument -1 becomes four ff
  // bytes.
  auto put = [&message](uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) message.push_back(static_cast<uint8_t>(value >> shift));
  };
  put(command);
  for (int32_t word : words) put(static_cast<uint32_t>(word));
  return message;
}

Connection Connection::Open(const std::string& runtime_dir, std::string* error) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::string path = runtime_dir + "/" + FP_PORT_NAME;
  if (path.size() >= sizeof(address.sun_path)) {
    if (error != nullptr) *error = "socket path too long: " + path;
    return Connection();
  }
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // SOCK_SEQPACKET keeps message borders, so one send is one request and one recv is one reply,
  // with no length field needed.
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    // The text is built before close, which may change errno.
    if (error != nullptr) *error = "cannot connect to " + path + ": " + strerror(errno);
    if (fd >= 0) close(fd);
    return Connection();
  }
  return Connection(fd);
}

Connection::Connection(Connection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

bool Connection::SendMessage(const void* data, size_t size) {
  if (fd_ < 0) return false;
  // MSG_NOSIGNAL turns a send to a closed peer into an error return; without it SIGPIPE would by
  // default end the process.
  ssize_t sent = send(fd_, data, size, MSG_NOSIGNAL);
  return sent >= 0 && static_cast<size_t>(sent) == size;
}

bool Connection::SendRequest(uint32_t command, const std::vector<int32_t>& words) {
  std::vector<uint8_t> message = EncodeRequest(command, words);
  return SendMessage(message.data(), message.size());
}

// poll bounds the wait, then one recv takes one whole message. *reply is written only for kReply;
// with the other results it keeps its earlier content.
ReceiveResult Connection::Receive(Reply* reply, int timeout_ms) {
  if (fd_ < 0) return ReceiveResult::kFailed;
  pollfd p = {fd_, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
  if (ready == 0) return ReceiveResult::kTimedOut;
  if (ready < 0) return ReceiveResult::kFailed;
  std::vector<uint8_t> message(kReceiveBytes);
  ssize_t n = recv(fd_, message.data(), message.size(), 0);
  if (n == 0) return ReceiveResult::kClosed;
  // A reset can replace the plain end of the stream when the peer closes with our data still
  // unread, so it counts as closed as well.
  if (n < 0) return errno == ECONNRESET ? ReceiveResult::kClosed : ReceiveResult::kFailed;
  if (n < 4) return ReceiveResult::kFailed;
  reply->header = uint32_t{message[0]} | uint32_t{message[1]} << 8 | uint32_t{message[2]} << 16 |
                  uint32_t{message[3]} << 24;
  // A message of exactly 4 bytes is a valid reply with an empty body.
  reply->body.assign(message.begin() + 4, message.begin() + n);
  return ReceiveResult::kReply;
}

// Shuts down the sending direction only, so the descriptor stays open for Receive.
bool Connection::FinishSending() { return fd_ >= 0 && shutdown(fd_, SHUT_WR) == 0; }

// Takes the next message on the channel without comparing its header with command. Replies to
// earlier SendRequest calls must therefore be received first, or this call returns one of them.
bool Connection::Call(uint32_t command, const std::vector<int32_t>& words, Reply* reply,
                      int timeout_ms) {
  return SendRequest(command, words) && Receive(reply, timeout_ms) == ReceiveResult::kReply;
}

}  // namespace vextal_ta_client
