// Handler of pure-virtual calls (see init_norvane.cc).
#ifndef BASE_INIT_NORVANE_H_
#define BASE_INIT_NORVANE_H_

namespace base_logging {

// Ends the process with a FATAL message naming the dynamic class of object
// (the class being constructed or destroyed), or without a class name when
// object or its type information cannot be read. Never returns.
[[noreturn]] void PureVirtualCalled(const void* object);

}  // namespace base_logging

#endif  // BASE_INIT_NORVANE_H_
