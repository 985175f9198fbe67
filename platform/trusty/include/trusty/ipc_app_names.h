// The Trusty names accept and close for the application's own sources.
//
// On the host these names belong to the C library, so they are mapped to
// trusty_accept and trusty_close only where the application's code is
// compiled; tools and tests call the trusty_ names.
#ifndef PLATFORM_TRUSTY_IPC_APP_NAMES_H_
#define PLATFORM_TRUSTY_IPC_APP_NAMES_H_

// The C library's own close and accept are declared first, so that the
// macros never rewrite those declarations in a file that includes them later.
#include <sys/socket.h>
#include <unistd.h>

#include "trusty/ipc.h"

#define accept(port, peer_uuid) trusty_accept(port, peer_uuid)
#define close(handle) trusty_close(handle)

#endif  // PLATFORM_TRUSTY_IPC_APP_NAMES_H_
