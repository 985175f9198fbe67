// Log lines of the service: Android log, the service's tag, debug or error.
#ifndef FACE_SRC_FACELOG_H_
#define FACE_SRC_FACELOG_H_

#include <android/log.h>
#include <face/Face.h>

#define FACE_LOGD(...)                                                                      \
  __android_log_print(ANDROID_LOG_DEBUG, ::vendor::tovr::hardware::face::V1_0::implementation::kLogTag, \
                      __VA_ARGS__)
#define FACE_LOGE(...)                                                                      \
  __android_log_print(ANDROID_LOG_ERROR, ::vendor::tovr::hardware::face::V1_0::implementation::kLogTag, \
                      __VA_ARGS__)

#endif  // FACE_SRC_FACELOG_H_
