package com.norvane.tavlo.brisquel.zentrope.android;

/**
 * A caller that breaks the native library's expectations: isSensitive takes
 * any object as its list, and internalClose is called on the class, which
 * has no "modelPtr" field.
 */
final class SensitiveClassifierJni {
  static {
    System.loadLibrary("quellor_jni");
  }

  long modelPtr;

  static native long loadModel(String path) throws Exception;

  native boolean isSensitive(Object messages);

  static native void internalClose();
}
