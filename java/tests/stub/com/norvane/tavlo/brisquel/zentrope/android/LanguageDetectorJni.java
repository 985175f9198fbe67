package com.norvane.tavlo.brisquel.zentrope.android;

/**
 * A caller that breaks the native library's expectations: its "langIdPtr"
 * field is an int, not a long, and internalClose is called on the class.
 */
final class LanguageDetectorJni {
  static {
    System.loadLibrary("torvish_jni");
  }

  int langIdPtr;

  static native long loadModel();

  native String detectLanguage(String text, float threshold);

  static native void internalClose();
}
