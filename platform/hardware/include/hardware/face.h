/*
 * The vendor face HAL module interface: module id "face", device version
 * 0x100. The device reports progress and results by calling the notify
 * function registered with set_notify, with one face_msg per event, on
 * threads of its own.
 *
 * Byte offsets on 32-bit ARM: face_device_t fields from set_notify at 0x48 to
 * do_authenticate_process at 0x70; face_msg data at 8, its second word at 12,
 * the token and the second 64-bit value at 16 (also on 64-bit and 32-bit x86
 * hosts).
 */
#ifndef PLATFORM_HARDWARE_FACE_H_
#define PLATFORM_HARDWARE_FACE_H_

#include <hardware/hardware.h>
#include <hardware/hw_auth_token.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FACE_HARDWARE_MODULE_ID "face"
#define FACE_DEVICE_API_VERSION_1_0 HARDWARE_MAKE_API_VERSION(1, 0)

typedef enum face_msg_type_t {
  FACE_MSG_ERROR = -1,
  FACE_MSG_ACQUIRED = 1,
  FACE_MSG_ENROLL_RESULT = 2,
  FACE_MSG_REMOVED = 3,
  FACE_MSG_AUTHENTICATED = 4,
  FACE_MSG_ENROLL_PROCESSED = 5,
  FACE_MSG_AUTH_PROCESSED = 6,
} face_msg_type_t;

typedef struct face_msg {
  int32_t type; /* a face_msg_type_t */
  /* Eight-byte aligned as on 32-bit ARM, also where a 64-bit integer needs
   * only four (32-bit x86), so the data starts at byte 8 everywhere. */
  union {
    struct {
      int32_t error;
    } error;
    struct {
      int32_t code;
    } acquired;
    struct {
      uint32_t gid;
      uint32_t fid;
    } enroll;
    struct {
      uint32_t gid;
      uint32_t fid;
    } removed;
    struct {
      uint32_t gid;
      uint32_t fid;
      hw_auth_token_t hat;
    } authenticated;
    struct {
      int64_t addr;
      int32_t progress;
    } enroll_processed;
    struct {
      int64_t main;
      int64_t sub;
    } auth_processed;
  } data __attribute__((aligned(8)));
} face_msg_t;

typedef void (*face_notify_t)(const face_msg_t* msg);

/* Every operation returns 0 or a negative errno value unless said otherwise. */
typedef struct face_device {
  struct hw_device_t common;
  uint32_t unused[2];
  int (*set_notify)(struct face_device* dev, face_notify_t notify);
  uint64_t (*pre_enroll)(struct face_device* dev);
  /* hat points to the caller's 69-byte token, read during the call only. */
  int (*enroll)(struct face_device* dev, const hw_auth_token_t* hat, uint32_t gid,
                uint32_t timeout_sec, int32_t width, int32_t height);
  int (*do_enroll_process)(struct face_device* dev, int64_t arg1, int32_t arg2);
  int (*post_enroll)(struct face_device* dev);
  uint64_t (*get_authenticator_id)(struct face_device* dev);
  int (*cancel)(struct face_device* dev);
  int (*remove)(struct face_device* dev, uint32_t gid, uint32_t fid);
  /* store_path is NUL-terminated and read during the call only. */
  int (*set_active_group)(struct face_device* dev, uint32_t gid, const char* store_path);
  int (*authenticate)(struct face_device* dev, uint64_t operation_id, uint32_t gid, int32_t width,
                      int32_t height);
  int (*do_authenticate_process)(struct face_device* dev, int64_t arg1, int64_t arg2, int64_t arg3,
                                 int32_t arg4);
} face_device_t;

typedef struct face_module {
  struct hw_module_t common;
} face_module_t;

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_HARDWARE_FACE_H_ */
