// Kernel log, host stand-in.
//
// klog_write formats a line for the kernel log at a level (0 emergency ...
// 7 debug). On the host the line is recorded (see log_capture.h, tag "kernel")
// and written to the same sink as the Android log.
#ifndef PLATFORM_ANDROID_KLOG_H_
#define PLATFORM_ANDROID_KLOG_H_

#ifdef __cplusplus
extern "C" {
#endif

void klog_write(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_ANDROID_KLOG_H_
