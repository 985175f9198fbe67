// Port and channel handlers of the IPC service.
#include "tademo.h"

#include <stdlib.h>

#include "fp_command.h"
#include "fp_dispatch.h"
#include "fp_hooks.h"
#include "trusty/ipc_app_names.h"

namespace {

// Messages are expected on channels, not on the port itself, so these events on a port count as
// failures along with error and hang-up.
constexpr uint32_t kPortFailureEvents = IPC_HANDLE_POLL_ERROR | IPC_HANDLE_POLL_HUP |
                                        IPC_HANDLE_POLL_MSG | IPC_HANDLE_POLL_SEND_UNBLOCKED;
// Positive, so it cannot be confused with the negative errors of get_msg and read_msg.
constexpr int32_t kHandlingFailed = 2;

// Ends the connection and releases its context; ctx must not be used afterwards. The handle is
// read from ctx, so closing comes before freeing.
void CloseChannel(chan_ctx* ctx) {
  close(ctx->chan);
  fp_free(ctx);
}

// Reads, dispatches and answers the channel's waiting message. Returns 0
// when answered or when no message is waiting; otherwise the failure value
// (the get_msg or read_msg error, ERR_NOT_VALID for a short message,
// ERR_NO_MEMORY when the message buffer cannot be allocated, 2 for a
// dispatch or send failure).
int32_t HandleMessage(chan_ctx* ctx) {
  ipc_msg_info_t info = {0, 0};
  int32_t rc = get_msg(ctx->chan, &info);
  // Nothing waiting is not a failure; returning 0 keeps the channel open.
  if (rc == ERR_NO_MSG) return 0;
  TADEMO_LOG("get_msg ===> len[%d], id[%d]\n", static_cast<int>(info.len), static_cast<int>(info.id));
  if (rc != 0) {
    TADEMO_LOG("failed (%d) to get_msg for chan (%d), closing connection\n", rc, ctx->chan);
    return rc;
  }

  // One extra byte holds a terminating zero. The read below is given only info.len bytes, so it
  // cannot overwrite that zero.
  uint8_t* request = static_cast<uint8_t*>(fp_malloc(static_cast<size_t>(info.len) + 1));
  if (request == nullptr) {
    // Once get_msg has succeeded, every way out of this function hands the message back with
    // put_msg.
    put_msg(ctx->chan, info.id);
    return ERR_NO_MEMORY;
  }
  request[info.len] = 0;
  ipc_iovec_t request_iov = {request, info.len};
  ipc_msg_t request_msg = {1, &request_iov, 0, nullptr};
  int32_t bytes = read_msg(ctx->chan, info.id, 0, &request_msg);
  if (bytes < 0) {
    TADEMO_LOG("failed(%d) to read msg from (%d)\n", bytes, ctx->chan);
    fp_free(request);
    put_msg(ctx->chan, info.id);
    return bytes;
  }
  TADEMO_LOG("read_msg ===> [%d] bytes\n", bytes);
  // The first four bytes are the command word, so anything shorter has no command to dispatch.
  if (bytes < 4) {
    TADEMO_LOG("invalid message of size (%d) from (%d)\n", bytes, ctx->chan);
    fp_free(request);
    put_msg(ctx->chan, info.id);
    return ERR_NOT_VALID;
  }

  uint32_t command = static_cast<uint32_t>(fp_request_word(request, 0));
  TADEMO_LOG("Vask: dispatch cmd[%d] ====>\n", static_cast<int>(command));
  uint8_t* body = nullptr;
  size_t body_size = 0;
  // The length leaves out the command word, but the pointer still starts at it: a 12-byte message
  // is passed on as length 8. The body the dispatcher allocates belongs to this function, which
  // frees it on each path below.
  rc = ctx->dispatch(ctx, request, info.len - 4, &body, &body_size);
  if (rc < 0) {
    TADEMO_LOG("error handling message (%d)\n", rc);
    fp_free(body);
    fp_free(request);
    put_msg(ctx->chan, info.id);
    return kHandlingFailed;
  }

  // The reply repeats the command with its lowest bit set, so command 6 is answered with 7; an odd
  // command comes back unchanged.
  uint32_t header = command | 1u;
  // Header and body are two pieces of a single message.
  ipc_iovec_t reply_iov[2] = {{&header, sizeof(header)}, {body, body_size}};
  ipc_msg_t reply = {2, reply_iov, 0, nullptr};
  rc = send_msg(ctx->chan, &reply);
  if (rc < 0) {
    TADEMO_LOG("failed (%ld) to send_msg for chan (%d)\n", static_cast<long>(rc), ctx->chan);
    fp_free(body);
    fp_free(request);
    put_msg(ctx->chan, info.id);
    return kHandlingFailed;
  }
  fp_free(body);
  fp_free(request);
  put_msg(ctx->chan, info.id);  // retired only once its reply is sent
  return 0;
}

}  // namespace

struct event_handler tademo_port_evt_handler = {tademo_port_handler, nullptr};

// Puts a newly allocated response in *body, which the caller must free. Apart from a failed
// allocation it returns 0, whatever the command did, so a command's own outcome can reach the
// client only through the response bytes.
extern "C" int tademo_dispatch_non_secure(chan_ctx* ctx, uint8_t* request, size_t length,
                                          uint8_t** body, size_t* body_size) {
  (void)ctx;
  fp_free(*body);
  *body = static_cast<uint8_t*>(fp_malloc(FP_RESPONSE_BYTES));
  if (*body == nullptr) return ERR_NO_MEMORY;
  // Bytes the command does not fill go out as zero.
  fp_memset(*body, 0, FP_RESPONSE_BYTES);
  *body_size = FP_RESPONSE_BYTES;
  // The dispatcher may change this copy, but the reply size was set above and stays at
  // FP_RESPONSE_BYTES.
  uint32_t size = FP_RESPONSE_BYTES;
  TADEMO_LOG("tademo_dispatch_non_secure\n");
  fp_request_dispatch(request, static_cast<int32_t>(length), *body, &size);
  TADEMO_LOG("tademo_dispatch_non_secure end\n");
  return 0;
}

extern "C" void tademo_port_handler(const uevent_t* ev, void* priv) {
  (void)priv;
  // Tested before READY, so a failure event ends the application even when a client is waiting to
  // connect.
  if (ev->event & kPortFailureEvents) {
    TADEMO_LOG("error event (0x%x) for port (%d)", ev->event, ev->handle);
    exit(1);  // the platform's abort: the application ends with status 1
  }
  if ((ev->event & IPC_HANDLE_POLL_READY) == 0) return;

  trusty_uuid_t peer;
  handle_t chan = accept(ev->handle, &peer);
  if (chan < 0) {
    TADEMO_LOG("failed (%d) to accept on port %d", chan, ev->handle);
    return;
  }
  chan_ctx* ctx = static_cast<chan_ctx*>(fp_malloc(sizeof(chan_ctx)));
  if (ctx == nullptr) {
    TADEMO_LOG("failed to allocate context on chan %d", chan);
    close(chan);
    return;
  }
  ctx->handler.proc = tademo_chan_handler;
  // The channel handler gets this pointer back as priv and finds its connection through it.
  ctx->handler.priv = ctx;
  ctx->uuid = peer;
  ctx->chan = chan;
  ctx->dispatch = tademo_dispatch_non_secure;
  // From here on events of this channel lead to ctx->handler, so the context has to live as long
  // as the channel. If attaching fails, no event could ever release it, and it is released here.
  int32_t rc = set_cookie(chan, &ctx->handler);
  if (rc < 0) {
    TADEMO_LOG("failed (%d) to set_cookie on chan %d", rc, chan);
    CloseChannel(ctx);
  }
}

extern "C" void tademo_chan_handler(const uevent_t* ev, void* priv) {
  chan_ctx* ctx = static_cast<chan_ctx*>(priv);
  if (ctx == nullptr) {
    TADEMO_LOG("error: no context on channel %d", ev->handle);
    close(ev->handle);
    return;
  }
  // READY is a port event; on a channel it is treated like an error and ends the connection.
  if (ev->event & (IPC_HANDLE_POLL_READY | IPC_HANDLE_POLL_ERROR)) {
    TADEMO_LOG("error event (0x%x) for chan (%d)", ev->event, ev->handle);
    CloseChannel(ctx);
    return;
  }
  // Handled before the hang-up check, so a message that arrives together with a hang-up is still
  // processed. One event handles at most one message.
  if (ev->event & IPC_HANDLE_POLL_MSG) {
    int32_t rc = HandleMessage(ctx);
    if (rc != 0) {
      TADEMO_LOG("failed (%ld) to handle event on channel %u", static_cast<long>(rc),
                 static_cast<unsigned>(ev->handle));
      CloseChannel(ctx);
      // Returning here keeps a simultaneous hang-up from closing and freeing the same context
      // twice.
      return;
    }
  }
  if (ev->event & IPC_HANDLE_POLL_HUP) CloseChannel(ctx);
}
