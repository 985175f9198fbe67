// The kernel fingerprint device: SPI transfers to the installed backend and
// the notification log of requests 1, 2, 3 and 7.
#include <string.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "trusty/fp_device.h"
#include "trusty/fp_device_log.h"

namespace {

std::mutex g_mutex;
trusty_spi_backend_fn g_backend = nullptr;
void* g_backend_context = nullptr;
std::vector<trusty_fp_notification> g_log;

// The length must not exceed TRUSTY_FP_MAX_PAYLOAD, which is 24 bytes; the callers here pass 2, 4
// or a capped list size. Payload bytes beyond the length stay zero.
void Record(uint32_t request, const void* payload, uint32_t length) {
  trusty_fp_notification record = {};
  record.request = request;
  record.length = length;
  memcpy(record.payload, payload, length);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_log.push_back(record);
}

int32_t RecordFingerList(const void* arg) {
  uint32_t count;
  memcpy(&count, arg, sizeof(count));
  // Caps what is copied, not the count word itself. A count of 2 records 4 + 4 * 2 = 12 bytes; a
  // count of 9 records 24 bytes, with five IDs and the count still reading 9.
  uint32_t listed = std::min<uint32_t>(count, TRUSTY_FP_MAX_LISTED_IDS);
  Record(TRUSTY_FP_IOCTL_FINGER_LIST, arg, 4 + 4 * listed);
  return 0;
}

}  // namespace

extern "C" void trusty_fp_set_spi_backend(trusty_spi_backend_fn backend, void* context) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_backend = backend;
  g_backend_context = context;
}

extern "C" int32_t trusty_fp_ioctl(int32_t handle, uint32_t request, void* arg) {
  if (handle != TRUSTY_FP_DEVICE_HANDLE || arg == nullptr) return -1;
  switch (request) {
    case TRUSTY_FP_IOCTL_SPI: {
      trusty_spi_backend_fn backend;
      void* context;
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Function and context are copied as a pair and called after the lock is released, so a
        // backend may use the log or install another backend. A transfer already under way keeps
        // the pair it copied.
        backend = g_backend;
        context = g_backend_context;
      }
      if (backend == nullptr) return -1;
      return backend(context, static_cast<const trusty_spi_transfer*>(arg));
    }
    case TRUSTY_FP_IOCTL_MATCH:
    case TRUSTY_FP_IOCTL_READ_VAL:
      Record(request, arg, 4);
      return 0;
    case TRUSTY_FP_IOCTL_FINGER_LIST:
      return RecordFingerList(arg);
    case TRUSTY_FP_IOCTL_DRIVER_TEST:
      Record(request, arg, 2);
      return 0;
    default:
      return -1;
  }
}

extern "C" size_t trusty_fp_log_count(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_log.size();
}

extern "C" int trusty_fp_log_get(size_t index, trusty_fp_notification* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The bounds check and the copy share one lock, so a clear cannot come between them. An index
  // based on an earlier trusty_fp_log_count may still be refused if the log was cleared since.
  if (index >= g_log.size() || out == nullptr) return -1;
  *out = g_log[index];
  return 0;
}

extern "C" void trusty_fp_log_clear(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_log.clear();
}
