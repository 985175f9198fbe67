// The identifier as the messaging application calls it: a JVM started in
// this process loads the LanguageDetectorJni class, which loads
// libtorvish_jni with its built-in model, and each text goes through
// detectLanguage.
#ifndef BENCH_LANGID_JNI_DETECTOR_H_
#define BENCH_LANGID_JNI_DETECTOR_H_

#include <jni.h>

#include <string>

namespace langid_bench {

class JniDetector {
 public:
  // Starts the JVM with the class's jar and the library's folder and
  // creates one detector. False with *error on any failure. One per process
  // (a process holds at most one JVM).
  bool Start(const std::string& jar, const std::string& library_dir, std::string* error);

  // detectLanguage(text, threshold) for UTF-8 text: the code, or "" for null.
  std::string Detect(const std::string& text, float threshold);

 private:
  JavaVM* vm_ = nullptr;
  JNIEnv* env_ = nullptr;
  jobject detector_ = nullptr;
  jmethodID detect_ = nullptr;
};

}  // namespace langid_bench

#endif  // BENCH_LANGID_JNI_DETECTOR_H_
