// JNI entry points of com.norvane.tavlo.brisquel.zentrope.android.SensitiveClassifierJni.
//
// loadModel returns the native model's address as a Java long; the Java
// object keeps it in its field "modelPtr", which isSensitive and
// internalClose read and never write. Every JNI call that can throw is
// checked; on an exception the function returns at once and leaves it
// pending for the Java caller.
#include <jni.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/jni_support.h"
#include "learning/halvern/zentrope/classifier/sensitive_classifier_model.h"

namespace halvern::zentrope::classifier {
namespace {

using base_jni::JStringToStdString;

// Raises java.lang.Exception with message. Requires no pending exception.
void ThrowJavaException(JNIEnv* env, const std::string& message) {
  jclass exception_class = env->FindClass("java/lang/Exception");
  if (exception_class == nullptr) return;  // NoClassDefFoundError is pending
  env->ThrowNew(exception_class, message.c_str());
  env->DeleteLocalRef(exception_class);
}

// Returns the method of list_class, or null. A failed lookup's own
// error is replaced by java.lang.Exception with missing_message.
jmethodID ListMethod(JNIEnv* env, jclass list_class, const char* name, const char* signature,
                     const char* missing_message) {
  jmethodID method = env->GetMethodID(list_class, name, signature);
  if (method == nullptr) {
    env->ExceptionClear();
    ThrowJavaException(env, missing_message);
  }
  return method;
}

// Returns the elements of list as strings; a null or non-String element
// reads as the empty string, a null list as no elements. Returns what it has
// read so far when an exception is pending (checked by the caller). Every
// local reference is released as it goes, so lists of any length fit the
// runtime's local-reference capacity.
std::vector<std::string> ArrayListToStrings(JNIEnv* env, jobject list) {
  std::vector<std::string> strings;
  if (list == nullptr) return strings;

  jclass list_class = env->GetObjectClass(list);
  const jmethodID size_method =
      ListMethod(env, list_class, "size", "()I", "Can't find ArrayList.size method.");
  const jmethodID get_method =
      size_method == nullptr
          ? nullptr
          : ListMethod(env, list_class, "get", "(I)Ljava/lang/Object;",
                       "Can't find ArrayList.get method");
  env->DeleteLocalRef(list_class);
  if (get_method == nullptr) return strings;

  const jint size = env->CallIntMethod(list, size_method);
  if (env->ExceptionCheck()) return strings;
  jclass string_class = env->FindClass("java/lang/String");
  if (string_class == nullptr) return strings;

  // No reserve(size): a list subclass may claim any size, and its get()
  // ends the loop with an exception long before memory runs out.
  for (jint i = 0; i < size; ++i) {
    jobject element = env->CallObjectMethod(list, get_method, i);
    if (env->ExceptionCheck()) break;
    if (element != nullptr && env->IsInstanceOf(element, string_class)) {
      strings.push_back(JStringToStdString(env, static_cast<jstring>(element)));
    } else {
      strings.emplace_back();
    }
    env->DeleteLocalRef(element);
    if (env->ExceptionCheck()) break;
  }
  env->DeleteLocalRef(string_class);
  return strings;
}

SensitiveClassifierModel* GetModelPtr(JNIEnv* env, jobject object) {
  return base_jni::NativeObjectFromField<SensitiveClassifierModel>(env, object, "modelPtr");
}

}  // namespace
}  // namespace halvern::zentrope::classifier

using halvern::zentrope::classifier::ArrayListToStrings;
using halvern::zentrope::classifier::GetModelPtr;
using halvern::zentrope::classifier::IsAnySensitive;
using base_jni::JStringToStdString;
using halvern::zentrope::classifier::LoadSensitiveClassifierModel;
using halvern::zentrope::classifier::SensitiveClassifierModel;
using halvern::zentrope::classifier::ThrowJavaException;

extern "C" {

JNIEXPORT jlong JNICALL
Java_com_norvane_tavlo_brisquel_zentrope_android_SensitiveClassifierJni_loadModel(
    JNIEnv* env, jclass /*caller*/, jstring path) {
  const std::string path_text = JStringToStdString(env, path);
  if (env->ExceptionCheck()) return 0;
  std::string error;
  std::unique_ptr<SensitiveClassifierModel> model = LoadSensitiveClassifierModel(path_text, &error);
  if (model == nullptr) {
    ThrowJavaException(env, error);
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<uintptr_t>(model.release()));
}

JNIEXPORT jboolean JNICALL
Java_com_norvane_tavlo_brisquel_zentrope_android_SensitiveClassifierJni_isSensitive(
    JNIEnv* env, jobject object, jobject list) {
  const SensitiveClassifierModel* model = GetModelPtr(env, object);
  if (model == nullptr) return JNI_FALSE;
  const std::vector<std::string> messages = ArrayListToStrings(env, list);
  if (env->ExceptionCheck()) return JNI_FALSE;
  return IsAnySensitive(*model, messages) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL
Java_com_norvane_tavlo_brisquel_zentrope_android_SensitiveClassifierJni_internalClose(
    JNIEnv* env, jobject object) {
  delete GetModelPtr(env, object);
}

}  // extern "C"
