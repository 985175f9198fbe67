package com.norvane.tavlo.brisquel.zentrope.android;

import java.util.ArrayList;

/**
 * Decides whether any message of a list is sensitive, with a classifier model
 * loaded from a file by the native library quellor_jni.
 *
 * <p>The native model lives from the constructor to {@link #close}. Any number
 * of threads may call {@link #isSensitive} at once; {@link #close} must not
 * run while another call is in progress.
 */
public final class SensitiveClassifierJni implements AutoCloseable {
  static {
    System.loadLibrary("quellor_jni");
  }

  /** Address of the native model; 0 once closed. Read by the native side. */
  private long modelPtr;

  /**
   * Loads the model file at modelPath (one serialised ClassifierProto).
   *
   * @throws Exception when the file cannot be read or parsed, or does not
   *     hold exactly one classifier; no native model is kept then.
   */
  public SensitiveClassifierJni(String modelPath) throws Exception {
    modelPtr = loadModel(modelPath);
  }

  /**
   * Returns true when a message of the list, taken in order, reaches the
   * model's threshold. False for an empty or null list and after close. A
   * null element counts as the empty message. An exception thrown by the
   * list itself propagates.
   */
  public native boolean isSensitive(ArrayList<String> messages);

  /** Frees the native model. Further calls of close do nothing. */
  @Override
  public void close() {
    if (modelPtr != 0) {
      internalClose();
      modelPtr = 0;
    }
  }

  private static native long loadModel(String path) throws Exception;

  private native void internalClose();
}
