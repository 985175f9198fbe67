// Result codes of the sensor and detection commands: a set of their own,
// apart from the algorithm library's status codes; 0 is success.
#ifndef FINGERPRINT_TA_SENSOR_DETECTION_CODES_H_
#define FINGERPRINT_TA_SENSOR_DETECTION_CODES_H_

#ifdef __cplusplus
extern "C" {
#endif

enum fp_detection_code {
  DE_NO_FINGER = 0x80,
  DE_DETECT_FAIL = 0x81,
  DE_NO_BUFFER = 0x82,     // no frame buffer, or no working buffer
  DE_SENSOR_ERROR = 0x83,  // programming the gain or reading the frame failed
  DE_LOW_QUALITY = 0x86,
  DE_FINGER_PRESENT = 0x87,
  DE_SAMPLE_REJECTED = 0x88,
  DE_FINGER_DOWN = 0x90,
  DE_TOO_FAST = 0x93,
  DE_UP_CALIBRATING = 0x94,
  DE_UP_CALIBRATED = 0x95,
  DE_UP_CALIBRATED_IRQ = 0x96,
};

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_SENSOR_DETECTION_CODES_H_
