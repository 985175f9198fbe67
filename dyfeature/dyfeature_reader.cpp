// Opens, maps and reads the dynamic-feature area one feature at a time,
// logging each step to the kernel log.
#include <dyfeature/dyfeature_reader.h>

#include <android/klog.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Reads a single feature value by mapping the device's node area for the length of one call.
// getDyFeature checks the range, then has get_fd open the device, get_dyf_area_addr map it and
// get_dyf_node find the node, and copies the value out before unmapping. No state is kept between
// calls, and each failure exit releases what was acquired up to that point.
#define DYF_KLOG(fmt, ...) klog_write(3, "<3>libdyfeature: " fmt __VA_OPT__(, ) __VA_ARGS__)

namespace {

// O_RDWR is needed although values are only read: a shared mapping with PROT_WRITE is refused on a
// read-only descriptor.
constexpr int kOpenFlags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_SYNC;
// Has no effect without O_CREAT among the flags.
constexpr mode_t kOpenMode = 0777;
constexpr unsigned kFeatureMax = 100;
constexpr unsigned kEightBitNodeBase = 100;

}  // namespace

int get_fd(const char* path) {
  const int fd = open(path, kOpenFlags, kOpenMode);
  if (fd < 0) {
    DYF_KLOG("get_dyf_area_addr: open /dev/__dyfeature__ file failure.\n");
    return kDyfFdOpenFailed;
  }
  DYF_KLOG("get_dyf_area_addr: open /dev/__dyfeature__ file ok.\n");
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    // errno is read before close, which could overwrite it.
    DYF_KLOG("get_dyf_area_addr: fstat failure, err = %s.\n", std::strerror(errno));
    close(fd);
    return kDyfFdStatFailed;
  }
  DYF_KLOG("get_dyf_area_addr: fstat success, file_size = %d.\n",
           static_cast<int>(status.st_size));
  return fd;
}

DyfNode* get_dyf_area_addr(int fd) {
  void* area = mmap(nullptr, kDyfAreaSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (area == MAP_FAILED) {
    DYF_KLOG("get_dyf_area_addr: map_result failure, err = %s\n", std::strerror(errno));
    return nullptr;
  }
  return static_cast<DyfNode*>(area);
}

DyfNode* get_dyf_node(DyfNode* area, int type, unsigned feature) {
  switch (type) {
    case kDyfTypeOneBit:
      return area + feature;
    case kDyfTypeEightBit:
      // Offsets count two-byte nodes, so eight-bit feature 1 is node 101, with its value at byte
      // 203.
      return area + kEightBitNodeBase + feature;
    default:
      DYF_KLOG("get_dyf_node: type is invalid, type = %d.\n", type);
      return nullptr;
  }
}

int getDyFeature(const char* path, int type, unsigned feature) {
  // Eight-bit feature 100 would be node 200, one past the area.
  if (feature < 1 || feature > kFeatureMax ||
      (type == kDyfTypeEightBit && feature == kFeatureMax)) {
    return kDyfFeatureOutOfRange;
  }
  DYF_KLOG("getDyFeature(): type = %d, feature = %d\n", type, static_cast<int>(feature));

  const int fd = get_fd(path);
  if (fd < 0) {
    DYF_KLOG("getDyFeature: open file failure: fd = %d.\n", fd);
    // Both get_fd failures, -101 and -102, become this one code; only the log tells them apart.
    return kDyfOpenFailed;
  }
  DyfNode* area = get_dyf_area_addr(fd);
  if (area == nullptr) {
    DYF_KLOG("getDyFeature: get_dyf_area_addr is NULL\n");
    close(fd);
    return kDyfMapFailed;
  }
  close(fd);

  const DyfNode* node = get_dyf_node(area, type, feature);
  if (node == nullptr) {
    DYF_KLOG("getDyFeature: get_dyf_node is NULL.\n");
    munmap(area, kDyfAreaSize);
    return kDyfTypeInvalid;
  }
  DYF_KLOG("getDyFeature: get_dyf_node is ok.\n");
  // Copied out first because node points into the mapping and is invalid after munmap.
  const int value = node->value;
  munmap(area, kDyfAreaSize);
  DYF_KLOG("getDyFeature: munmap.\n");
  DYF_KLOG("getDyFeature(-) type:%d, feature:%d, value:%d\n", type, static_cast<int>(feature),
           value);
  return value;
}
