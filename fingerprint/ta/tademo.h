// The IPC service: port and channel handlers and the per-message road.
#ifndef FINGERPRINT_TA_TADEMO_H_
#define FINGERPRINT_TA_TADEMO_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "trusty/ipc.h"

#ifdef __cplusplus
extern "C" {
#endif

// IPC-layer lines carry their own tag and the source line, always.
#define TADEMO_LOG(format, ...) \
  fprintf(stderr, "%s: %d: " format, "trusty_tademo", __LINE__, ##__VA_ARGS__)

// Handler record attached to a handle as its cookie.
struct event_handler {
  void (*proc)(const uevent_t* ev, void* priv);
  void* priv;
};

struct chan_ctx;

// Fills a fresh body for one request: see tademo_dispatch_non_secure.
typedef int (*tademo_dispatch_fn)(struct chan_ctx* ctx, uint8_t* request, size_t length,
                                  uint8_t** body, size_t* body_size);

// One accepted channel; heap-allocated by the port handler, freed when the
// channel is closed.
struct chan_ctx {
  struct event_handler handler;  // tademo_chan_handler, priv = this context
  trusty_uuid_t uuid;            // peer, as accepted
  handle_t chan;
  tademo_dispatch_fn dispatch;
};

// The port's handler record (tademo_port_handler, no private pointer).
extern struct event_handler tademo_port_evt_handler;

// Handler of the port: accepts a waiting connection and attaches a channel
// context. An error-type event on the port ends the application (status 1).
void tademo_port_handler(const uevent_t* ev, void* priv);

// Handler of every accepted channel: answers one message per message event,
// closes the channel on a hang-up, an error event or a failed message.
void tademo_chan_handler(const uevent_t* ev, void* ctx);

// Releases any body already in *body, stores a zero-filled body of 2,048
// bytes there (size in *body_size) and runs fp_request_dispatch on the
// request (`length` = message length minus 4). Returns 0; ERR_NO_MEMORY,
// with *body null, when the body cannot be allocated. The caller releases
// the body with fp_free.
int tademo_dispatch_non_secure(struct chan_ctx* ctx, uint8_t* request, size_t length,
                               uint8_t** body, size_t* body_size);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_TADEMO_H_
