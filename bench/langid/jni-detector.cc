/*
 * Runs the Java detector inside this process. Start creates the JVM, looks up the constructor and
 * detectLanguage, and keeps one detector; Detect needs a successful Start, and converts the text
 * to UTF-16, calls the method and copies the answer out. Both use the stored JNIEnv, which is
 * valid on one thread only, so Detect must run on the thread that called Start.
 */
#include "bench/langid/jni-detector.h"

#include <vector>

namespace langid_bench {
namespace {

// UTF-16 of UTF-8 text, as a Java string holds it; a malformed byte becomes
// U+FFFD.
std::u16string Utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length; 0 marks a stray continuation byte or a byte from
    // 0xF8 up.
    const int n = b < 0x80 ? 1 : b >> 5 == 6 ? 2 : b >> 4 == 14 ? 3 : b >> 3 == 30 ? 4 : 0;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    bool valid = n > 0 && i + n <= text.size();
    for (int k = 1; valid && k < n; ++k) {
      const unsigned char t = static_cast<unsigned char>(text[i + k]);
      valid = (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3F);
    }
    if (!valid) {
      out.push_back(u'\uFFFD');
      // Only one byte is skipped, so a cut-off E2 82 yields two U+FFFD.
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give the pair D83D
      // DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += n;
  }
  return out;
}

}  // namespace

bool JniDetector::Start(const std::string& jar, const std::string& library_dir,
                        std::string* error) {
  std::string class_path = "-Djava.class.path=" + jar;
  std::string library_path = "-Djava.library.path=" + library_dir;
  std::vector<JavaVMOption> options(2);
  // The options only point into the two strings, so both must outlive the JNI_CreateJavaVM call.
  options[0].optionString = class_path.data();
  options[1].optionString = library_path.data();
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.data();
  args.ignoreUnrecognized = JNI_FALSE;
  if (JNI_CreateJavaVM(&vm_, reinterpret_cast<void**>(&env_), &args) != JNI_OK) {
    *error = "cannot start the JVM";
    return false;
  }
  jclass cls = env_->FindClass("com/norvane/tavlo/brisquel/zentrope/android/LanguageDetectorJni");
  jmethodID init = cls ? env_->GetMethodID(cls, "<init>", "()V") : nullptr;
  detect_ = cls ? env_->GetMethodID(cls, "detectLanguage", "(Ljava/lang/String;F)Ljava/lang/String;")
                : nullptr;
  jobject local = init ? env_->NewObject(cls, init) : nullptr;
  if (!local || !detect_ || env_->ExceptionCheck()) {
    env_->ExceptionDescribe();
    *error = "cannot create a LanguageDetectorJni from " + jar + " and " + library_dir;
    return false;
  }
  // The global reference keeps the detector and its class alive, so detect_ stays valid after cls
  // is released.
  detector_ = env_->NewGlobalRef(local);
  env_->DeleteLocalRef(local);
  env_->DeleteLocalRef(cls);
  return true;
}

std::string JniDetector::Detect(const std::string& text, float threshold) {
  const std::u16string utf16 = Utf16(text);
  jstring input = env_->NewString(reinterpret_cast<const jchar*>(utf16.data()),
                                  static_cast<jsize>(utf16.size()));
  auto answer = static_cast<jstring>(env_->CallObjectMethod(detector_, detect_, input, threshold));
  std::string code;
  if (answer) {
    const char* chars = env_->GetStringUTFChars(answer, nullptr);
    code = chars;
    env_->ReleaseStringUTFChars(answer, chars);
    env_->DeleteLocalRef(answer);
  }
  // No return to Java frees local references here, so without these deletes they would pile up
  // with each text.
  env_->DeleteLocalRef(input);
  return code;
}

}  // namespace langid_bench
