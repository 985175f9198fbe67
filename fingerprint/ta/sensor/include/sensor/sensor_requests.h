// Handlers of the chip-level sensor commands (fp_command_handler, see
// fp_command.h): they read the zero-padded request and write only response
// word 0.
#ifndef FINGERPRINT_TA_SENSOR_SENSOR_REQUESTS_H_
#define FINGERPRINT_TA_SENSOR_SENSOR_REQUESTS_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SENSOR_EXPECTED_CHIP_ID 0x88

// FP_REQUEST_DRIVERTEST: identifies the chip. Word 0 = the chip ID, -1 when
// the chip did not answer; chip 0x88 also sends kernel notification 7.
void fp_cmd_drivertest(const uint8_t* request, uint8_t* response);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_SENSOR_SENSOR_REQUESTS_H_
