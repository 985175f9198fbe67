// Reading half of libdyfeature: values of the kernel's dynamic-feature area.
//
// The area is 400 bytes of 200 two-byte nodes; a node's value is its second
// byte. One-bit feature f (1..100) is node f, eight-bit feature f (1..99) is
// node f + 100. Every step is reported to the kernel log at level 3 with the
// prefix "<3>libdyfeature: ". Nothing is ever written to the device.
//
// Each function takes the device node's path so that tests can point it at a
// fixture; the program always passes kDyFeatureDevicePath.
#ifndef DYFEATURE_DYFEATURE_READER_H_
#define DYFEATURE_DYFEATURE_READER_H_

#include <cstddef>
#include <cstdint>

inline constexpr char kDyFeatureDevicePath[] = "/dev/__dyfeature__";
inline constexpr std::size_t kDyfAreaSize = 400;

// Feature type argument.
inline constexpr int kDyfTypeOneBit = 0;
inline constexpr int kDyfTypeEightBit = 1;

// Results of getDyFeature besides the value 0..255.
inline constexpr int kDyfFeatureOutOfRange = -1;
inline constexpr int kDyfOpenFailed = -11;
inline constexpr int kDyfMapFailed = -12;
inline constexpr int kDyfTypeInvalid = -13;

// Results of get_fd besides a descriptor.
inline constexpr int kDyfFdOpenFailed = -101;
inline constexpr int kDyfFdStatFailed = -102;

struct DyfNode {
  std::uint8_t unused;
  std::uint8_t value;
};
static_assert(sizeof(DyfNode) == 2);

// Opens the device node read-write, non-blocking, synchronous, no controlling
// terminal. Returns the descriptor, owned by the caller; or -101 when the open
// fails, -102 when fstat fails (the descriptor is then already closed).
int get_fd(const char* path);

// Maps the 400-byte area of fd shared, read-write, at offset 0. Returns the
// mapping, which the caller releases with munmap(area, kDyfAreaSize) and which
// stays valid after fd is closed; or null when mapping fails. fd is left open.
DyfNode* get_dyf_area_addr(int fd);

// Returns the node of feature within area for type 0 or 1, pointing into area;
// or null for any other type. Expects a feature already checked for range.
DyfNode* get_dyf_node(DyfNode* area, int type, unsigned feature);

// Reads one feature: returns its value 0..255, or -1 (feature out of range,
// device untouched, nothing logged), -11 (device does not open), -12 (area
// does not map) or -13 (type neither 0 nor 1). Opens, maps and releases the
// area on every call; no descriptor or mapping outlives it.
int getDyFeature(const char* path, int type, unsigned feature);

#endif  // DYFEATURE_DYFEATURE_READER_H_
