// Trusty IPC system calls, as the trusted application sees them.
//
// Handles are small signed integers. A port is a named endpoint that clients
// connect to; each accepted connection is a channel. wait_any reports one
// handle with pending events together with the cookie set on it. A channel
// holds at most one unretired message: get_msg describes it, read_msg copies
// it, put_msg retires it, and only then is the next message taken in.
//
// On the host, a port named P is the SOCK_SEQPACKET Unix socket P inside the
// runtime directory (trusty/host.h); every connecting client is non-secure.
#ifndef PLATFORM_TRUSTY_IPC_H_
#define PLATFORM_TRUSTY_IPC_H_

#include <stddef.h>
#include <stdint.h>


#include "trusty/errors.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t handle_t;

#define INVALID_IPC_HANDLE ((handle_t)-1)

// wait_any timeout meaning "no time limit".
#define INFINITE_TIME UINT32_MAX

// Event bits reported by wait_any.
#define IPC_HANDLE_POLL_NONE 0x00u
#define IPC_HANDLE_POLL_READY 0x01u  // port: a connection is waiting
#define IPC_HANDLE_POLL_ERROR 0x02u
#define IPC_HANDLE_POLL_HUP 0x04u  // channel: the peer closed it
#define IPC_HANDLE_POLL_MSG 0x08u  // channel: a message is waiting
#define IPC_HANDLE_POLL_SEND_UNBLOCKED 0x10u

// port_create flags.
#define IPC_PORT_ALLOW_TA_CONNECT 0x1u
#define IPC_PORT_ALLOW_NS_CONNECT 0x2u

// Trusty's UUID layout: three little-endian fields, then 8 bytes.
typedef struct trusty_uuid {
  uint32_t time_low;
  uint16_t time_mid;
  uint16_t time_hi_and_version;
  uint8_t clock_seq_and_node[8];
} trusty_uuid_t;

typedef struct uevent {
  handle_t handle;
  uint32_t event;
  void* cookie;
} uevent_t;

typedef struct ipc_msg_info {
  uint32_t len;
  uint32_t id;
} ipc_msg_info_t;

typedef struct ipc_iovec {
  void* base;
  size_t len;
} ipc_iovec_t;

typedef struct ipc_msg {
  uint32_t num_iov;
  ipc_iovec_t* iov;
  uint32_t num_handles;  // handle transfer is not supported: must be 0
  handle_t* handles;
} ipc_msg_t;

// Creates the port `path` whose channels take messages of at most
// `recv_buf_size` bytes. A socket file left by a process that ended without
// closing the port is replaced. Returns the port handle, or ERR_INVALID_ARGS
// (bad name or sizes), ERR_ALREADY_EXISTS (a live process holds the port),
// ERR_BAD_STATE (no runtime directory) or ERR_GENERIC.
handle_t port_create(const char* path, uint32_t num_recv_bufs, uint32_t recv_buf_size,
                     uint32_t flags);

// Waits up to timeout_ms (INFINITE_TIME: forever) for an event on any handle
// and fills *ev with the handle, its event bits and its cookie. Returns 0 on
// an event, a positive value when the wait was interrupted without one (wait
// again), ERR_TIMED_OUT, or ERR_NOT_FOUND when there is no handle to wait on.
// Ready handles are reported in turn, so that no channel starves the others.
int32_t wait_any(uevent_t* ev, uint32_t timeout_ms);

// Attaches a cookie (not owned) to a handle. Returns 0 or ERR_BAD_HANDLE.
int32_t set_cookie(handle_t handle, void* cookie);

// Accepts a waiting connection on a port and writes the peer's UUID (all
// zero for a non-secure client). Returns the channel handle, ERR_NO_MSG when
// no connection is waiting, ERR_BAD_HANDLE or ERR_GENERIC.
handle_t trusty_accept(handle_t port, trusty_uuid_t* peer_uuid);

// Closes a port or channel; an unretired message is dropped. Returns 0 or
// ERR_BAD_HANDLE.
int32_t trusty_close(handle_t handle);

// Describes the channel's unretired message. Returns 0, ERR_NO_MSG when none
// is waiting, or ERR_BAD_HANDLE; *info is written only on success.
int32_t get_msg(handle_t channel, ipc_msg_info_t* info);

// Copies the message `msg_id` from `offset` into the buffers of `msg`, in
// order. Returns the number of bytes copied, or ERR_BAD_HANDLE, ERR_NO_MSG
// (no such message) or ERR_INVALID_ARGS.
int32_t read_msg(handle_t channel, uint32_t msg_id, uint32_t offset, ipc_msg_t* msg);

// Retires the message `msg_id`. Returns 0, ERR_BAD_HANDLE or ERR_NO_MSG.
int32_t put_msg(handle_t channel, uint32_t msg_id);

// Sends the buffers of `msg` as one message. Returns the number of bytes sent,
// or ERR_CHANNEL_CLOSED (the peer is gone), ERR_NOT_ENOUGH_BUFFER (the peer
// does not take in its replies), ERR_BAD_HANDLE or ERR_INVALID_ARGS.
int32_t send_msg(handle_t channel, ipc_msg_t* msg);

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_TRUSTY_IPC_H_
