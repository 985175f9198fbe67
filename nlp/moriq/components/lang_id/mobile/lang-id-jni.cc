// JNI entry points of com.norvane.tavlo.brisquel.zentrope.android.LanguageDetectorJni.
//
// loadModel returns the address of a new identifier over the built-in model
// as a Java long; the Java object keeps it in its field "langIdPtr", which
// detectLanguage and internalClose read and never write. A zero handle, a
// missing field or a string the runtime cannot hand over answer null (or do
// nothing for internalClose), leaving any exception pending; no JNI call is
// made with an exception pending.
#include <jni.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/jni_support.h"
#include "nlp/moriq/components/lang_id/mobile/lang-id-from-cc.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

LangId* GetLangIdPtr(JNIEnv* env, jobject object) {
  return base_jni::NativeObjectFromField<LangId>(env, object, "langIdPtr");
}

// The most probable language of text when its probability reaches threshold
// and it is not "und"; otherwise nothing.
std::optional<std::string> DetectLanguage(LangId& id, const std::string& text, float threshold) {
  std::vector<LanguageResult> results;
  id.RankLanguages(text.data(), text.size(), &results);
  if (results.empty()) return std::nullopt;
  const LanguageResult& top = results.front();
  if (top.second < threshold || top.first == kUnknownLanguage) return std::nullopt;
  return top.first;
}

}  // namespace
}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

using nlp_moriq::mobile::lang_id::DetectLanguage;
using nlp_moriq::mobile::lang_id::GetLangIdPtr;
using base_jni::JStringToStdString;
using nlp_moriq::mobile::lang_id::LangId;
using nlp_moriq::mobile::lang_id::LoadEmbeddedLangId;

extern "C" {

JNIEXPORT jlong JNICALL
Java_com_norvane_tavlo_brisquel_zentrope_android_LanguageDetectorJni_loadModel(JNIEnv* /*env*/,
                                                                            jobject /*caller*/) {
  return static_cast<jlong>(reinterpret_cast<uintptr_t>(LoadEmbeddedLangId().release()));
}

JNIEXPORT jstring JNICALL
Java_com_norvane_tavlo_brisquel_zentrope_android_LanguageDetectorJni_detectLanguage(
    JNIEnv* env, jobject object, jstring text, jfloat threshold) {
  const std::string bytes = JStringToStdString(env, text);
  if (env->ExceptionCheck()) return nullptr;
  LangId* id = GetLangIdPtr(env, object);
  if (id == nullptr) return nullptr;
  const std::optional<std::string> language = DetectLanguage(*id, bytes, threshold);
  if (!language) return nullptr;
  return env->NewStringUTF(language->c_str());
}

JNIEXPORT void JNICALL
Java_com_norvane_tavlo_brisquel_zentrope_android_LanguageDetectorJni_internalClose(JNIEnv* env,
                                                                                jobject object) {
  delete GetLangIdPtr(env, object);
}

}  // extern "C"
