// Host implementation of the Trusty IPC calls over SOCK_SEQPACKET sockets.
//
// Each handle is a port (a listening socket) or a channel (an accepted
// socket). A channel takes in at most one message from its socket and holds
// it until put_msg, so the application sees one unretired message at a time.
// A message larger than the port's buffer is refused: the channel's socket is
// closed at once and the channel reports a hang-up. Single-threaded, like the
// application that calls it.
#include "trusty/ipc.h"

#undef accept
#undef close

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "trusty/host.h"

namespace {

struct HostHandle {
  bool in_use = false;
  bool is_port = false;
  int fd = -1;  // -1 once a refused channel's socket is closed
  void* cookie = nullptr;
  uint32_t max_message = 0;  // the port's buffer size, inherited by channels
  std::string socket_path;   // ports only
  // Channels only.
  bool holding = false;
  bool hung_up = false;
  uint32_t message_id = 0;
  std::vector<uint8_t> message;
};

std::string g_runtime_dir;
std::vector<HostHandle> g_handles;  // index = handle value
size_t g_next_scan = 0;
uint32_t g_last_message_id = 0;

HostHandle* Lookup(handle_t handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= g_handles.size()) return nullptr;
  HostHandle* h = &g_handles[static_cast<size_t>(handle)];
  return h->in_use ? h : nullptr;
}

HostHandle* LookupChannel(handle_t handle) {
  HostHandle* h = Lookup(handle);
  return (h != nullptr && !h->is_port) ? h : nullptr;
}

handle_t NewHandle() {
  for (size_t i = 0; i < g_handles.size(); ++i) {
    if (!g_handles[i].in_use) {
      g_handles[i] = HostHandle();
      g_handles[i].in_use = true;
      return static_cast<handle_t>(i);
    }
  }
  g_handles.emplace_back();
  g_handles.back().in_use = true;
  return static_cast<handle_t>(g_handles.size() - 1);
}

bool ValidPortName(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == '.') return false;
  return strchr(name, '/') == nullptr;
}

// True when the socket file at `address` is left from a process that ended
// without closing its port: nothing listens there any more.
bool IsStaleSocket(const sockaddr_un& address) {
  int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  bool stale = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 &&
               errno == ECONNREFUSED;
  ::close(probe);
  return stale;
}

// Drops the channel's socket; the channel reports a hang-up from then on.
void HangUp(HostHandle* channel) {
  if (channel->fd >= 0) ::close(channel->fd);
  channel->fd = -1;
  channel->hung_up = true;
}

// Takes the next message from a readable channel socket. `peer_shut` tells
// that the peer will send nothing more; a zero-length read is then the end
// of the stream (a zero-length message sent just before closing is not told
// apart from it), otherwise a zero-length message.
void TakeMessage(HostHandle* channel, bool peer_shut) {
  channel->message.resize(channel->max_message);
  ssize_t n = recv(channel->fd, channel->message.data(), channel->message.size(),
                   MSG_DONTWAIT | MSG_TRUNC);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) HangUp(channel);
    return;
  }
  if (n == 0 && peer_shut) {
    HangUp(channel);
    return;
  }
  if (static_cast<size_t>(n) > channel->max_message) {
    fprintf(stderr, "trusty: refused a message of %zd bytes (port buffer %u), channel closed\n",
            n, channel->max_message);
    HangUp(channel);
    return;
  }
  channel->message.resize(static_cast<size_t>(n));
  channel->holding = true;
  channel->message_id = ++g_last_message_id;
}

// True when the peer has closed and no further message is queued.
bool PeerGoneAfterHeldMessage(const HostHandle* channel) {
  pollfd p = {channel->fd, POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0 || (p.revents & (POLLRDHUP | POLLHUP)) == 0) return false;
  uint8_t byte;
  return recv(channel->fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

// Event bits of one handle, given its poll result.
uint32_t PendingEvents(HostHandle* h, short revents) {
  if (h->is_port) {
    uint32_t events = 0;
    if (revents & POLLIN) events |= IPC_HANDLE_POLL_READY;
    if (revents & (POLLERR | POLLNVAL)) events |= IPC_HANDLE_POLL_ERROR;
    return events;
  }
  if (!h->holding && !h->hung_up && (revents & (POLLIN | POLLHUP | POLLRDHUP | POLLERR))) {
    TakeMessage(h, (revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0);
  }
  uint32_t events = 0;
  if (h->holding) events |= IPC_HANDLE_POLL_MSG;
  if (h->hung_up || (h->holding && PeerGoneAfterHeldMessage(h))) events |= IPC_HANDLE_POLL_HUP;
  return events;
}

}  // namespace

extern "C" int trusty_host_set_runtime_dir(const char* dir) {
  if (dir == nullptr || dir[0] == '\0') {
    fprintf(stderr, "trusty: no runtime directory given\n");
    return -1;
  }
  if (mkdir(dir, 0700) != 0 && errno != EEXIST) {
    fprintf(stderr, "trusty: cannot create runtime directory %s: %s\n", dir, strerror(errno));
    return -1;
  }
  struct stat st;
  if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "trusty: runtime directory %s is not a directory\n", dir);
    return -1;
  }
  if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    fprintf(stderr, "trusty: runtime directory %s must belong to this user with mode 0700\n", dir);
    return -1;
  }
  g_runtime_dir = dir;
  return 0;
}

extern "C" const char* trusty_host_runtime_dir(void) { return g_runtime_dir.c_str(); }

extern "C" handle_t port_create(const char* path, uint32_t num_recv_bufs, uint32_t recv_buf_size,
                                uint32_t flags) {
  (void)flags;  // every host client is a non-secure one
  if (!ValidPortName(path) || num_recv_bufs == 0 || recv_buf_size == 0) return ERR_INVALID_ARGS;
  if (g_runtime_dir.empty()) return ERR_BAD_STATE;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::string socket_path = g_runtime_dir + "/" + path;
  if (socket_path.size() >= sizeof(address.sun_path)) return ERR_INVALID_ARGS;
  memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);

  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return ERR_GENERIC;
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  if (bound != 0 && errno == EADDRINUSE && IsStaleSocket(address)) {
    unlink(socket_path.c_str());
    bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  }
  if (bound != 0) {
    int error = errno;
    ::close(fd);
    return error == EADDRINUSE ? ERR_ALREADY_EXISTS : ERR_GENERIC;
  }
  if (listen(fd, 16) != 0) {
    ::close(fd);
    unlink(socket_path.c_str());
    return ERR_GENERIC;
  }
  handle_t handle = NewHandle();
  HostHandle& port = g_handles[static_cast<size_t>(handle)];
  port.is_port = true;
  port.fd = fd;
  port.max_message = recv_buf_size;
  port.socket_path = socket_path;
  return handle;
}

extern "C" int32_t wait_any(uevent_t* ev, uint32_t timeout_ms) {
  if (ev == nullptr) return ERR_INVALID_ARGS;
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<size_t> owners;
    bool immediate = false;
    for (size_t i = 0; i < g_handles.size(); ++i) {
      const HostHandle& h = g_handles[i];
      if (!h.in_use) continue;
      if (!h.is_port && (h.holding || h.hung_up)) {
        immediate = true;
        if (h.fd < 0) continue;
      }
      fds.push_back({h.fd, static_cast<short>(POLLIN | (h.is_port ? 0 : POLLRDHUP)), 0});
      owners.push_back(i);
    }
    if (fds.empty() && !immediate) return ERR_NOT_FOUND;
    int timeout = -1;
    if (immediate) {
      timeout = 0;
    } else if (timeout_ms != INFINITE_TIME) {
      timeout = static_cast<int>(std::min<uint32_t>(timeout_ms, INT32_MAX));
    }
    int polled = poll(fds.data(), fds.size(), timeout);
    if (polled < 0) return errno == EINTR ? 1 : ERR_GENERIC;
    if (polled == 0 && !immediate) return ERR_TIMED_OUT;

    std::vector<short> revents(g_handles.size(), 0);
    for (size_t k = 0; k < fds.size(); ++k) revents[owners[k]] = fds[k].revents;
    size_t count = g_handles.size();
    for (size_t step = 0; step < count; ++step) {
      size_t i = (g_next_scan + step) % count;
      HostHandle* h = &g_handles[i];
      if (!h->in_use) continue;
      uint32_t events = PendingEvents(h, revents[i]);
      if (events != 0) {
        g_next_scan = i + 1;
        ev->handle = static_cast<handle_t>(i);
        ev->event = events;
        ev->cookie = h->cookie;
        return 0;
      }
    }
    // Readiness without an event (e.g. a connection withdrawn): wait again.
  }
}

extern "C" int32_t set_cookie(handle_t handle, void* cookie) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return ERR_BAD_HANDLE;
  h->cookie = cookie;
  return 0;
}

extern "C" handle_t trusty_accept(handle_t port_handle, trusty_uuid_t* peer_uuid) {
  HostHandle* port = Lookup(port_handle);
  if (port == nullptr || !port->is_port) return ERR_BAD_HANDLE;
  int fd = accept4(port->fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? ERR_NO_MSG : ERR_GENERIC;
  uint32_t max_message = port->max_message;  // g_handles may move below
  handle_t handle = NewHandle();
  HostHandle& channel = g_handles[static_cast<size_t>(handle)];
  channel.fd = fd;
  channel.max_message = max_message;
  if (peer_uuid != nullptr) memset(peer_uuid, 0, sizeof(*peer_uuid));
  return handle;
}

extern "C" int32_t trusty_close(handle_t handle) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return ERR_BAD_HANDLE;
  if (h->fd >= 0) ::close(h->fd);
  if (h->is_port) unlink(h->socket_path.c_str());
  *h = HostHandle();
  return 0;
}

extern "C" int32_t get_msg(handle_t handle, ipc_msg_info_t* info) {
  HostHandle* channel = LookupChannel(handle);
  if (channel == nullptr) return ERR_BAD_HANDLE;
  if (!channel->holding) return ERR_NO_MSG;
  if (info == nullptr) return ERR_INVALID_ARGS;
  info->len = static_cast<uint32_t>(channel->message.size());
  info->id = channel->message_id;
  return 0;
}

extern "C" int32_t read_msg(handle_t handle, uint32_t msg_id, uint32_t offset, ipc_msg_t* msg) {
  HostHandle* channel = LookupChannel(handle);
  if (channel == nullptr) return ERR_BAD_HANDLE;
  if (!channel->holding || channel->message_id != msg_id) return ERR_NO_MSG;
  if (msg == nullptr || msg->num_handles != 0 || offset > channel->message.size() ||
      (msg->num_iov != 0 && msg->iov == nullptr)) {
    return ERR_INVALID_ARGS;
  }
  size_t position = offset;
  for (uint32_t i = 0; i < msg->num_iov && position < channel->message.size(); ++i) {
    size_t n = std::min(msg->iov[i].len, channel->message.size() - position);
    if (n != 0) memcpy(msg->iov[i].base, channel->message.data() + position, n);
    position += n;
  }
  return static_cast<int32_t>(position - offset);
}

extern "C" int32_t put_msg(handle_t handle, uint32_t msg_id) {
  HostHandle* channel = LookupChannel(handle);
  if (channel == nullptr) return ERR_BAD_HANDLE;
  if (!channel->holding || channel->message_id != msg_id) return ERR_NO_MSG;
  channel->holding = false;
  channel->message.clear();
  return 0;
}

extern "C" int32_t send_msg(handle_t handle, ipc_msg_t* msg) {
  HostHandle* channel = LookupChannel(handle);
  if (channel == nullptr) return ERR_BAD_HANDLE;
  if (msg == nullptr || msg->num_handles != 0 || (msg->num_iov != 0 && msg->iov == nullptr)) {
    return ERR_INVALID_ARGS;
  }
  if (channel->fd < 0) return ERR_CHANNEL_CLOSED;
  std::vector<iovec> pieces(msg->num_iov);
  size_t total = 0;
  for (uint32_t i = 0; i < msg->num_iov; ++i) {
    pieces[i].iov_base = msg->iov[i].base;
    pieces[i].iov_len = msg->iov[i].len;
    total += msg->iov[i].len;
  }
  if (total > INT32_MAX) return ERR_INVALID_ARGS;
  msghdr header = {};
  header.msg_iov = pieces.data();
  header.msg_iovlen = pieces.size();
  ssize_t sent = sendmsg(channel->fd, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EMSGSIZE) return ERR_NOT_ENOUGH_BUFFER;
    return ERR_CHANNEL_CLOSED;
  }
  return static_cast<int32_t>(sent);
}
