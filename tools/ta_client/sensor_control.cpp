/*
 * Exchanges text lines with the simulated sensor over a Unix stream socket. Open builds the socket
 * path and connects, and the object it returns owns the descriptor until it is moved from or
 * destroyed. Send writes one line and then reads until a newline arrives. A stream keeps no
 * message borders, so bytes read past that newline wait in pending_ for the next Send.
 */
#include "ta_client/sensor_control.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <utility>

namespace vextal_ta_client {

namespace {

constexpr char kSocketName[] = "sensor-control";

}  // namespace

SensorControl SensorControl::Open(const std::string& runtime_dir, std::string* error) {
  const std::string path = runtime_dir + "/" + kSocketName;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its terminating NUL must both fit, so a length equal to the array size is already
  // refused.
  if (path.size() >= sizeof address.sun_path) {
    if (error) *error = "path too long: " + path;
    return SensorControl(-1);
  }
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (error) *error = path + ": " + strerror(errno);
    if (fd >= 0) close(fd);
    return SensorControl(-1);
  }
  return SensorControl(fd);
}

SensorControl::SensorControl(SensorControl&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)) {}

SensorControl& SensorControl::operator=(SensorControl&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

SensorControl::~SensorControl() {
  if (fd_ >= 0) close(fd_);
}

std::string SensorControl::Send(const std::string& request) {
  // A newline inside the request would make two lines of it, while this call takes only one answer
  // line.
  if (fd_ < 0 || request.find('\n') != std::string::npos) return "";
  const std::string line = request + "\n";
  size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t wrote = write(fd_, line.data() + sent, line.size() - sent);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return "";
    sent += static_cast<size_t>(wrote);
  }
  size_t newline;
  while ((newline = pending_.find('\n')) == std::string::npos) {
    char buffer[256];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return "";
    pending_.append(buffer, static_cast<size_t>(got));
  }
  // With "ok\nerr" in pending_, newline is 2: the answer is "ok", and "err" stays as the start of
  // the next answer.
  std::string answer = pending_.substr(0, newline);
  pending_.erase(0, newline + 1);
  return answer;
}

}  // namespace vextal_ta_client
