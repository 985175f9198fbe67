/*
 * Hardware module loader and the module and device records, host stand-in.
 *
 * A module is a shared library "<id>.default.so" in the module directory that
 * exports its hw_module_t under the symbol HAL_MODULE_INFO_SYM_AS_STR. The
 * directory is "/vendor/lib/hw", or the value of the environment variable
 * HW_MODULE_DIR when set and not empty (tests and the host demo point it at
 * the build tree). A module's methods->open creates a device whose record
 * begins with hw_device_t; the device's close releases it.
 */
#ifndef PLATFORM_HARDWARE_HARDWARE_H_
#define PLATFORM_HARDWARE_HARDWARE_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HARDWARE_MAKE_TAG(a, b, c, d) \
  ((((uint32_t)(a)) << 24) | (((uint32_t)(b)) << 16) | (((uint32_t)(c)) << 8) | ((uint32_t)(d)))
#define HARDWARE_MODULE_TAG HARDWARE_MAKE_TAG('H', 'W', 'M', 'T')
#define HARDWARE_DEVICE_TAG HARDWARE_MAKE_TAG('H', 'W', 'D', 'T')

#define HARDWARE_MAKE_API_VERSION(major, minor) ((((major) & 0xff) << 8) | ((minor) & 0xff))

#define HAL_MODULE_INFO_SYM HMI
#define HAL_MODULE_INFO_SYM_AS_STR "HMI"
#define HAL_DEFAULT_MODULE_DIR "/vendor/lib/hw"
#define HAL_MODULE_DIR_ENV "HW_MODULE_DIR"

struct hw_device_t;
struct hw_module_t;

typedef struct hw_module_methods_t {
  /* Opens the device named id (may be null); stores it in *device. Returns 0
   * or a negative errno value. */
  int (*open)(const struct hw_module_t* module, const char* id, struct hw_device_t** device);
} hw_module_methods_t;

typedef struct hw_module_t {
  uint32_t tag;
  uint16_t module_api_version;
  uint16_t hal_api_version;
  const char* id;
  const char* name;
  const char* author;
  struct hw_module_methods_t* methods;
  void* dso; /* set by the loader */
#ifdef __LP64__
  uint64_t reserved[32 - 7];
#else
  uint32_t reserved[32 - 7];
#endif
} hw_module_t;

typedef struct hw_device_t {
  uint32_t tag;
  uint32_t version;
  struct hw_module_t* module;
#ifdef __LP64__
  uint64_t reserved[12];
#else
  uint32_t reserved[12];
#endif
  /* Releases the device. Returns 0 or a negative errno value. */
  int (*close)(struct hw_device_t* device);
} hw_device_t;

/* Loads the module id from the module directory and stores its record in
 * *module. Returns 0; -ENOENT when there is no such module file; -EINVAL when
 * the file cannot be loaded, exports no module record, or its record names
 * another id. *module is unchanged on failure. The module stays loaded for the
 * life of the process; the record belongs to it. */
int hw_get_module(const char* id, const struct hw_module_t** module);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_HARDWARE_HARDWARE_H_ */
