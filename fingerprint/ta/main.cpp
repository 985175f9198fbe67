// Entry of the trusted application: creates the port and runs the event
// loop, calling the handler attached to each handle that fires.
#include "fp_protocol.h"
#include "tademo.h"
#include "trusty/ipc_app_names.h"

// Creates the port, attaches tademo_port_evt_handler to it as cookie, then waits for events and
// calls the handler found in each event's cookie. A failed set-up step returns its negative code,
// while a failed wait ends the loop with 0.
int main() {
  TADEMO_LOG("Initializing\n");
  TADEMO_LOG("tademo_ipc_init");
  handle_t port = port_create(FP_PORT_NAME, 1, FP_REQUEST_MAX_BYTES,
                              IPC_PORT_ALLOW_NS_CONNECT);
  if (port < 0) {
    TADEMO_LOG("Failed (%d) to create port %s", port, FP_PORT_NAME);
    TADEMO_LOG("failed (%ld) to initialize tademo", static_cast<long>(port));
    return port;
  }
  int32_t rc = set_cookie(port, &tademo_port_evt_handler);
  if (rc < 0) {
    TADEMO_LOG("failed (%d) to set_cookie on port %d", rc, port);
    close(port);
    TADEMO_LOG("failed (%ld) to initialize tademo", static_cast<long>(rc));
    return rc;
  }
  TADEMO_LOG("tademo_ipc_init end");

  for (;;) {
    uevent_t event = {INVALID_IPC_HANDLE, 0, nullptr};
    rc = wait_any(&event, INFINITE_TIME);
    if (rc < 0) {
      TADEMO_LOG("wait_any failed (%ld)\n", static_cast<long>(rc));
      return 0;
    }
    if (rc > 0) continue;
    if (event.event == 0) {
      TADEMO_LOG("got an empty event");
      continue;
    }
    // The cookie is cast unchecked, so whatever set_cookie attaches to a handle must be an
    // event_handler that outlives it.
    event_handler* handler = static_cast<event_handler*>(event.cookie);
    if (handler != nullptr && handler->proc != nullptr) {
      handler->proc(&event, handler->priv);
      continue;
    }
    TADEMO_LOG("no handler for event (0x%x) with handle %d", event.event, event.handle);
    // With no handler to serve it, the handle is closed rather than waited on again.
    close(event.handle);
  }
}
