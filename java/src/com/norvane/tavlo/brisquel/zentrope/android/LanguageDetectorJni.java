package com.norvane.tavlo.brisquel.zentrope.android;

/**
 * Names the language of a text with the language identifier built into the
 * native library torvish_jni.
 *
 * <p>The native identifier lives from the constructor to {@link #close}. Calls
 * on one detector are serialised on the detector (the identifier keeps
 * working storage of its own); separate detectors run in parallel.
 */
public final class LanguageDetectorJni implements AutoCloseable {
  static {
    System.loadLibrary("torvish_jni");
  }

  /** Address of the native identifier; 0 once closed. Read by the native side. */
  private long langIdPtr;

  /** Builds a new identifier over the built-in model. */
  public LanguageDetectorJni() {
    langIdPtr = loadModel();
  }

  /**
   * Returns the code of the most probable language of text (for example "en",
   * "zh-Latn"), or null when its probability is below threshold, when it is
   * "und", or after close. A null text counts as the empty text.
   */
  public synchronized native String detectLanguage(String text, float threshold);

  /** Frees the native identifier. Further calls of close do nothing. */
  @Override
  public synchronized void close() {
    if (langIdPtr != 0) {
      internalClose();
      langIdPtr = 0;
    }
  }

  private static native long loadModel();

  private native void internalClose();
}
