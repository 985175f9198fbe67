// Log lines of the service: Android log, the service's tag, debug or error.
#ifndef FACE_SRC_FACELOG_H_
#define FACE_SRC_FACELOG_H_

#include <android/log.h>
#include <face/Face.h>

#define FACE_LOG(priority, ...)                                                             \
  __android_log_print(priority, ::vendor::tovr::hardware::face::V1_0::implementation::kLogTag, \
                      __VA_ARGS__)
#define FACE_LOGD(...) FACE_LOG(ANDROID_LOG_DEBUG, __VA_ARGS__)
#define FACE_LOGE(...) FACE_LOG(ANDROID_LOG_ERROR, __VA_ARGS__)

#endif  // FACE_SRC_FACELOG_H_
