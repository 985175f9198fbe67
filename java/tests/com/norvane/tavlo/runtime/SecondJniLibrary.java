package com.norvane.tavlo.runtime;

/** Java side of the stand-in second JNI library (second_jni). */
final class SecondJniLibrary {
  static {
    System.loadLibrary("second_jni");
  }

  private SecondJniLibrary() {}

  /** Writes a raw WARNING line and returns what reached standard error. */
  static native String rawLogLine(String text);

  /** Sends text through the library's Abseil internal log function. */
  static native void internalLog(String text);

  /** The file of the library that holds its internal log function. */
  static native String internalLogOwner();
}
