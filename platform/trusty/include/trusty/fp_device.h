// The kernel fingerprint device, host stand-in.
//
// The trusted application reaches the platform kernel's fingerprint service
// with ioctl requests on handle 7. On the host these go through
// trusty_fp_ioctl, never the host's ioctl: request 0 performs one SPI transfer
// through the registered SPI backend (the sensor simulator); requests 1, 2, 3
// and 7 are recorded in a notification log that tests read.
#ifndef PLATFORM_TRUSTY_FP_DEVICE_H_
#define PLATFORM_TRUSTY_FP_DEVICE_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TRUSTY_FP_DEVICE_HANDLE 7
// Requests on handle 7: one SPI transfer, then the notifications.
#define TRUSTY_FP_IOCTL_SPI 0
#define TRUSTY_FP_IOCTL_MATCH 1
#define TRUSTY_FP_IOCTL_READ_VAL 2
#define TRUSTY_FP_IOCTL_FINGER_LIST 3
#define TRUSTY_FP_IOCTL_DRIVER_TEST 7

// Host form of one SPI transfer. The device's own 24-byte descriptor carries
// 32-bit buffer addresses; the trusted application keeps that wire layout
// behind a function of its own and hands the stand-in this record.
struct trusty_spi_transfer {
  uint32_t speed_hz;
  uint8_t bits_per_word;
  uint8_t* rx;        // receives len bytes; may equal tx
  const uint8_t* tx;  // len bytes clocked out
  uint32_t len;
};

// One full-duplex transfer. Returns 0 on success or a negative error, which
// the ioctl passes to the trusted application unchanged.
typedef int32_t (*trusty_spi_backend_fn)(void* context, const struct trusty_spi_transfer* transfer);

// Installs the SPI backend (null removes it; request 0 then fails with -1).
// The context is not owned.
void trusty_fp_set_spi_backend(trusty_spi_backend_fn backend, void* context);

// ioctl on a kernel device handle. Handle 7 request 0 expects a
// struct trusty_spi_transfer*; requests 1, 2, 3 and 7 expect a pointer to
// their payload, recorded as described in fp_device_log.h. Any other handle or
// request answers -1.
int32_t trusty_fp_ioctl(int32_t handle, uint32_t request, void* arg);

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_TRUSTY_FP_DEVICE_H_
