// The sensor frame: kFrameHeight lines of kFrameWidth pixels, row-major. The
// library, the sensor driver, the application's state and the simulators all
// take the frame size from here.
#ifndef FINGERPRINT_ALGO_FRAME_GEOMETRY_H_
#define FINGERPRINT_ALGO_FRAME_GEOMETRY_H_

#include <stdint.h>

inline constexpr int32_t kFrameWidth = 80;
inline constexpr int32_t kFrameHeight = 80;
inline constexpr int32_t kFramePixels = kFrameWidth * kFrameHeight;

#endif  // FINGERPRINT_ALGO_FRAME_GEOMETRY_H_
