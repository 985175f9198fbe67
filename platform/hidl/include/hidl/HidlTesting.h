// Test access to the HIDL stand-in: what is registered, and a way to end the
// RPC pool and forget the services, so one process can start a service's
// main path, talk to it and shut it down again.
#ifndef PLATFORM_HIDL_HIDL_HIDLTESTING_H_
#define PLATFORM_HIDL_HIDL_HIDLTESTING_H_

#include <string>
#include <vector>

namespace hidl_testing {

// Returns "descriptor/instance" of every registered service, sorted.
std::vector<std::string> RegisteredInstances();

// Drops every registered service (and the registry's references to them).
void ClearServices();

// Ends the pool: queued calls are still served, then every pool thread leaves
// (joinRpcThreadpool returns) and later calls run on their caller until the
// next configureRpcThreadpool. Returns when the started threads have ended.
void StopRpcThreadpool();

}  // namespace hidl_testing

#endif  // PLATFORM_HIDL_HIDL_HIDLTESTING_H_
