// A stand-in for the second JNI library of the messaging application: it
// carries base as every JNI library does (base_jni_library) and lets a test
// reach that library's own copies of the runtime's hooks from Java.
#include <dlfcn.h>
#include <jni.h>
#include <unistd.h>

#include <string>

#include "absl/base/internal/raw_logging.h"

namespace {

std::string ToString(JNIEnv* env, jstring text) {
  const char* chars = env->GetStringUTFChars(text, nullptr);
  if (chars == nullptr) return std::string();
  std::string result(chars);
  env->ReleaseStringUTFChars(text, chars);
  return result;
}

}  // namespace

extern "C" {

// Writes "second library: <text>" as a raw WARNING line and returns what
// reached standard error (captured through a pipe for the call).
JNIEXPORT jstring JNICALL Java_com_norvane_tavlo_runtime_SecondJniLibrary_rawLogLine(JNIEnv* env,
                                                                                     jclass,
                                                                                     jstring text) {
  const std::string message = ToString(env, text);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return nullptr;
  const int saved_stderr = dup(2);
  dup2(pipe_fds[1], 2);
  ABSL_RAW_LOG(WARNING, "second library: %s", message.c_str());
  dup2(saved_stderr, 2);
  close(saved_stderr);
  close(pipe_fds[1]);
  std::string captured;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) captured.append(buffer, n);
  close(pipe_fds[0]);
  return env->NewStringUTF(captured.c_str());
}

// Sends text to Abseil's internal log function of this library.
JNIEXPORT void JNICALL Java_com_norvane_tavlo_runtime_SecondJniLibrary_internalLog(JNIEnv* env,
                                                                                   jclass,
                                                                                   jstring text) {
  ABSL_INTERNAL_LOG(WARNING, ToString(env, text));
}

// The file of the shared object that holds this library's internal log
// function.
JNIEXPORT jstring JNICALL
Java_com_norvane_tavlo_runtime_SecondJniLibrary_internalLogOwner(JNIEnv* env, jclass) {
  Dl_info info;
  const auto hook = absl::raw_logging_internal::internal_log_function.Load();
  if (dladdr(reinterpret_cast<void*>(hook), &info) == 0) return nullptr;
  return env->NewStringUTF(info.dli_fname);
}

}  // extern "C"
