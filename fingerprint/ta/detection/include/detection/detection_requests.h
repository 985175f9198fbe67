// Handlers of the sensor, mode and detection commands (fp_command_handler,
// see fp_command.h): thin layers over calibration and detection that pick the
// operation from the request words and answer in response word 0 (word 1 and
// 3 for the quality grade).
#ifndef FINGERPRINT_TA_DETECTION_DETECTION_REQUESTS_H_
#define FINGERPRINT_TA_DETECTION_DETECTION_REQUESTS_H_

#include <stdint.h>

#include "alg_api.h"
#include "detection/calibration.h"

#define CONVERGENCE_WINDOW_MS 90000
#define ESD_WINDOW_MS 180000

// The convergence window: not started, running since a time, or ended for
// the life of the application.
enum FpWindowState { kWindowNotStarted, kWindowRunning, kWindowEnded };
struct FpConvergenceWindow {
  enum FpWindowState state;
  int64_t startMs;
};

extern struct FpConvergenceWindow g_convWindow;
extern struct FpTimeMark g_esdStart;  // open ESD window; unset when closed
// The image last handed to the library by a capture command; empty (graded
// as a bad parameter) until then.
extern FpImage g_fpImage;

// Word 0: 0 after a calibration, -1 when it failed (background not loaded).
void fp_cmd_init(const uint8_t* request, uint8_t* response);
// Word 1 mode, word 2 the new log flag. Word 0: the configuration's result.
void fp_cmd_set_mode(const uint8_t* request, uint8_t* response);
// Word 0: 1 while the background converges or an ESD window is open.
void fp_cmd_is_converging(const uint8_t* request, uint8_t* response);
// Word 1 mode. Word 0: 0, 0x80, 0x94 .. 0x96, else -1.
void fp_cmd_detect_finger(const uint8_t* request, uint8_t* response);
// Inside an ESD window: one frame, its background grade logged. No answer.
void fp_cmd_check_finger(const uint8_t* request, uint8_t* response);
// Word 1 nQua, word 3 nValidArea of g_fpImage; word 0 stays 0.
void fp_cmd_get_quality(const uint8_t* request, uint8_t* response);
// Word 0: the trigger status; a quiet trigger (re)opens the ESD window.
void fp_cmd_esd_check(const uint8_t* request, uint8_t* response);
// Word 1 isEnroll. Word 0: checkFingerDown's result into g_frameBuf.
void fp_cmd_do_capture_image(const uint8_t* request, uint8_t* response);

#endif  // FINGERPRINT_TA_DETECTION_DETECTION_REQUESTS_H_
