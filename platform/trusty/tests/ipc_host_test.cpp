// The IPC calls over real SOCK_SEQPACKET sockets, with this test as client.
#include "trusty/ipc.h"

// The test is also a host client: it needs the host's own calls.
#undef accept
#undef close

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "trusty/host.h"

namespace {

// Runs the port, channel and message calls in one process, with the test as the client on plain
// sockets. Each test gets its own runtime directory, in which a port appears as a socket file
// under its name. Port creates one, Connect reaches it by path, and Channel joins the two:
// connect, wait for the port to be ready, accept. Everything opened goes into clients_ or handles_
// for TearDown to close, so a test that closes something itself must take it out of the list.
class IpcHostTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/trusty-ipc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(trusty_host_set_runtime_dir(dir_.c_str()), 0);
  }

  // rmdir removes only an empty directory, so the ports have to be closed first, which takes their
  // socket files away.
  void TearDown() override {
    for (int fd : clients_) ::close(fd);
    for (handle_t h : handles_) trusty_close(h);
    rmdir(dir_.c_str());
  }

  handle_t Port(const char* name, uint32_t buffer) {
    handle_t port = port_create(name, 1, buffer, IPC_PORT_ALLOW_NS_CONNECT);
    EXPECT_GE(port, 0);
    handles_.push_back(port);
    return port;
  }

  int Connect(const char* name) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof(address.sun_path), "%s/%s", dir_.c_str(), name);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    clients_.push_back(fd);
    return fd;
  }

  // The wait is bounded, so a missing event fails the test instead of hanging it.
  uevent_t Wait() {
    uevent_t event = {INVALID_IPC_HANDLE, 0, nullptr};
    EXPECT_EQ(wait_any(&event, 2000), 0);
    return event;
  }

  // Connects a client and accepts it; returns the channel.
  handle_t Channel(handle_t port, const char* name, int* client) {
    *client = Connect(name);
    // The port must be the only handle with something to report here, so tests open all their
    // channels before sending on any of them.
    uevent_t event = Wait();
    EXPECT_EQ(event.handle, port);
    EXPECT_EQ(event.event, IPC_HANDLE_POLL_READY);
    trusty_uuid_t peer;
    // Filled with ones beforehand, so the zero check below passes only if accept really wrote the
    // peer's identity.
    memset(&peer, 0xFF, sizeof(peer));
    handle_t channel = trusty_accept(port, &peer);
    EXPECT_GE(channel, 0);
    trusty_uuid_t zero = {};
    EXPECT_EQ(memcmp(&peer, &zero, sizeof(peer)), 0);  // a non-secure client
    handles_.push_back(channel);
    return channel;
  }

  std::string dir_;
  std::vector<int> clients_;
  std::vector<handle_t> handles_;
};

TEST_F(IpcHostTest, RuntimeDirectoryMustBePrivate) {
  std::string fresh = dir_ + "/fresh";
  EXPECT_EQ(trusty_host_set_runtime_dir(fresh.c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::string open_dir = dir_ + "/open";
  ASSERT_EQ(mkdir(open_dir.c_str(), 0755), 0);
  // mkdir's mode is cut by the umask: under 077 the directory would come out as 0700 and be
  // accepted. chmod sets 0755 regardless.
  chmod(open_dir.c_str(), 0755);
  testing::internal::CaptureStderr();
  EXPECT_EQ(trusty_host_set_runtime_dir(open_dir.c_str()), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("mode 0700"), std::string::npos);
  rmdir(open_dir.c_str());
  rmdir(fresh.c_str());
  // The last directory accepted was the one just removed, so the fixture's own is set again.
  ASSERT_EQ(trusty_host_set_runtime_dir(dir_.c_str()), 0);
}

TEST_F(IpcHostTest, PortNamesAreSingleFileNames) {
  EXPECT_EQ(port_create("../escape", 1, 16, 2), ERR_INVALID_ARGS);
  EXPECT_EQ(port_create("", 1, 16, 2), ERR_INVALID_ARGS);
  EXPECT_EQ(port_create("a/b", 1, 16, 2), ERR_INVALID_ARGS);
  // This port stays open, so its name is taken by a live listener, unlike the leftover socket in
  // the next test.
  Port("dup", 16);
  EXPECT_EQ(port_create("dup", 1, 16, 2), ERR_ALREADY_EXISTS);
}

TEST_F(IpcHostTest, SocketLeftByAnEndedProcessIsReplaced) {
  int left = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof(address.sun_path), "%s/stale", dir_.c_str());
  ASSERT_EQ(bind(left, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(left);  // the file stays, nobody listens
  // Creation must succeed although the file exists, and the handshake in Channel shows that
  // clients reach the new socket and not the old one.
  handle_t port = Port("stale", 16);
  int client;
  Channel(port, "stale", &client);
}

TEST_F(IpcHostTest, OneUnretiredMessageAtATime) {
  handle_t port = Port("one", 64);
  // The port and the channel get different cookies, so the event check below can tell whose cookie
  // was delivered.
  int marker = 0;
  ASSERT_EQ(set_cookie(port, &marker), 0);
  int client;
  handle_t channel = Channel(port, "one", &client);
  ASSERT_EQ(set_cookie(channel, &client), 0);

  ASSERT_EQ(send(client, "first", 5, 0), 5);
  ASSERT_EQ(send(client, "second!", 7, 0), 7);
  uevent_t event = Wait();
  EXPECT_EQ(event.handle, channel);
  EXPECT_EQ(event.event, IPC_HANDLE_POLL_MSG);
  EXPECT_EQ(event.cookie, &client);
  ipc_msg_info_t info;
  ASSERT_EQ(get_msg(channel, &info), 0);
  EXPECT_EQ(info.len, 5u);

  // Until it is retired the same message is reported again.
  event = Wait();
  ipc_msg_info_t again;
  ASSERT_EQ(get_msg(channel, &again), 0);
  EXPECT_EQ(again.id, info.id);

  char part1[2], part2[8] = {};
  ipc_iovec_t iov[2] = {{part1, sizeof(part1)}, {part2, sizeof(part2)}};
  ipc_msg_t msg = {2, iov, 0, nullptr};
  // Reading from offset 1 of the five bytes of "first" leaves four: two fill part1 and the other
  // two start part2.
  EXPECT_EQ(read_msg(channel, info.id, 1, &msg), 4);
  EXPECT_EQ(std::string(part1, 2), "ir");
  EXPECT_EQ(std::string(part2, 2), "st");
  EXPECT_EQ(read_msg(channel, info.id + 100, 0, &msg), ERR_NO_MSG);
  EXPECT_EQ(put_msg(channel, info.id), 0);
  EXPECT_EQ(put_msg(channel, info.id), ERR_NO_MSG);

  // The second message has been queued since the start, but is reported only now that the first is
  // retired.
  Wait();
  ASSERT_EQ(get_msg(channel, &info), 0);
  EXPECT_EQ(info.len, 7u);
  EXPECT_EQ(put_msg(channel, info.id), 0);
  EXPECT_EQ(get_msg(channel, &info), ERR_NO_MSG);
}

TEST_F(IpcHostTest, ZeroLengthMessageIsAMessage) {
  handle_t port = Port("zero", 64);
  int client;
  handle_t channel = Channel(port, "zero", &client);
  // On a SOCK_SEQPACKET socket recv returns 0 both for an empty message and for a closed peer, so
  // the host has to tell them apart: this must be MSG without HUP.
  ASSERT_EQ(send(client, "", 0, 0), 0);
  uevent_t event = Wait();
  EXPECT_EQ(event.handle, channel);
  EXPECT_EQ(event.event, IPC_HANDLE_POLL_MSG);
  ipc_msg_info_t info;
  ASSERT_EQ(get_msg(channel, &info), 0);
  EXPECT_EQ(info.len, 0u);
}

TEST_F(IpcHostTest, OversizedMessageIsRefusedAndItsChannelClosed) {
  handle_t port = Port("small", 8);
  int client;
  handle_t channel = Channel(port, "small", &client);
  // Nine bytes against a port buffer of eight, one more than fits.
  ASSERT_EQ(send(client, "123456789", 9, 0), 9);
  uevent_t event;
  testing::internal::CaptureStderr();
  event = Wait();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(event.handle, channel);
  EXPECT_EQ(event.event, IPC_HANDLE_POLL_HUP);
  ipc_msg_info_t info;
  EXPECT_EQ(get_msg(channel, &info), ERR_NO_MSG);
  char byte;
  EXPECT_EQ(recv(client, &byte, 1, 0), 0);  // the client sees the channel closed
  ipc_iovec_t iov = {&byte, 1};
  ipc_msg_t msg = {1, &iov, 0, nullptr};
  // The handle outlives the closed connection: the send reports a closed channel, not a bad
  // handle, and TearDown still closes it.
  EXPECT_EQ(send_msg(channel, &msg), ERR_CHANNEL_CLOSED);
}

TEST_F(IpcHostTest, MessageThenHangUpIsReportedTogether) {
  handle_t port = Port("last", 64);
  int client;
  handle_t channel = Channel(port, "last", &client);
  ASSERT_EQ(send(client, "ping", 4, 0), 4);
  // Shuts only the client's sending side. It can still receive, so the host can answer a request
  // whose sender has already finished.
  ASSERT_EQ(shutdown(client, SHUT_WR), 0);
  uevent_t event = Wait();
  EXPECT_EQ(event.event, IPC_HANDLE_POLL_MSG | IPC_HANDLE_POLL_HUP);

  uint32_t header = 5;
  char body[3] = {'a', 'b', 'c'};
  ipc_iovec_t iov[2] = {{&header, 4}, {body, 3}};
  ipc_msg_t reply = {2, iov, 0, nullptr};
  // Both parts leave as one message of 4 + 3 = 7 bytes, so a single recv gets it all, with the
  // body at offset 4.
  EXPECT_EQ(send_msg(channel, &reply), 7);
  char received[16];
  EXPECT_EQ(recv(client, received, sizeof(received), 0), 7);
  EXPECT_EQ(std::string(received + 4, 3), "abc");
}

TEST_F(IpcHostTest, SendingToAClosedPeerFailsWithoutASignal) {
  handle_t port = Port("gone", 64);
  int client;
  handle_t channel = Channel(port, "gone", &client);
  ::close(client);
  // The descriptor is already closed; closing its number again in TearDown could hit an unrelated
  // file that has since reused it.
  clients_.clear();
  uevent_t event = Wait();
  EXPECT_EQ(event.event, IPC_HANDLE_POLL_HUP);
  char byte = 0;
  ipc_iovec_t iov = {&byte, 1};
  ipc_msg_t msg = {1, &iov, 0, nullptr};
  // Writing to a closed socket raises SIGPIPE by default, which would end the whole test program,
  // so reaching the result is part of the check.
  EXPECT_EQ(send_msg(channel, &msg), ERR_CHANNEL_CLOSED);
}

TEST_F(IpcHostTest, ReadyChannelsAreReportedInTurn) {
  handle_t port = Port("turns", 64);
  int a, b;
  handle_t first = Channel(port, "turns", &a);
  handle_t second = Channel(port, "turns", &b);
  // Three messages on each channel are queued before the first wait, so both channels compete
  // until the last turn. A host that favoured one handle would report it three times running.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(send(a, "a", 1, 0), 1);
    ASSERT_EQ(send(b, "b", 1, 0), 1);
  }
  std::vector<handle_t> order;
  for (int i = 0; i < 6; ++i) {
    uevent_t event = Wait();
    order.push_back(event.handle);
    ipc_msg_info_t info;
    ASSERT_EQ(get_msg(event.handle, &info), 0);
    // Retiring the message lets the channel's next one be reported on a later turn.
    put_msg(event.handle, info.id);
  }
  EXPECT_EQ(order, std::vector<handle_t>({first, second, first, second, first, second}));
}

TEST_F(IpcHostTest, WaitTimesOutAndClosedPortsDisappear) {
  handle_t port = Port("quiet", 64);
  uevent_t event;
  EXPECT_EQ(wait_any(&event, 10), ERR_TIMED_OUT);
  std::string path = dir_ + "/quiet";
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(trusty_close(port), 0);
  // The port is closed already, so TearDown must not close it again.
  handles_.clear();
  EXPECT_NE(stat(path.c_str(), &st), 0);
  EXPECT_EQ(trusty_close(port), ERR_BAD_HANDLE);
  EXPECT_EQ(set_cookie(port, nullptr), ERR_BAD_HANDLE);
}

}  // namespace
