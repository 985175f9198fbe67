// Small JNI helpers shared by the JNI libraries. Header-only, so each library
// compiles its own copy with its own JNI headers.
#ifndef BASE_JNI_SUPPORT_H_
#define BASE_JNI_SUPPORT_H_

#include <jni.h>

#include <cstdint>
#include <string>

namespace base_jni {

// Returns the modified UTF-8 bytes of text; empty for a null string, and
// empty with an exception pending when the runtime cannot hand them over.
inline std::string JStringToStdString(JNIEnv* env, jstring text) {
  if (env == nullptr || text == nullptr) return std::string();
  const char* chars = env->GetStringUTFChars(text, nullptr);
  if (chars == nullptr) return std::string();
  std::string result(chars);
  env->ReleaseStringUTFChars(text, chars);
  return result;
}

// Returns the native object whose address object's long field `field` holds,
// or null for a null object, a zero handle, or a missing field (with its
// NoSuchFieldError left pending). The caller owns nothing new.
template <typename T>
T* NativeObjectFromField(JNIEnv* env, jobject object, const char* field) {
  if (object == nullptr) return nullptr;
  jclass object_class = env->GetObjectClass(object);
  const jfieldID id = env->GetFieldID(object_class, field, "J");
  env->DeleteLocalRef(object_class);
  if (id == nullptr) return nullptr;
  const jlong handle = env->GetLongField(object, id);
  return reinterpret_cast<T*>(static_cast<uintptr_t>(handle));
}

}  // namespace base_jni

#endif  // BASE_JNI_SUPPORT_H_
