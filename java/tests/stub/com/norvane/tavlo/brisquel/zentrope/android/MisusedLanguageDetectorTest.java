package com.norvane.tavlo.brisquel.zentrope.android;

import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertThrows;

import org.junit.Test;

/** The language identifier's entry points called in ways the real class never does. */
public class MisusedLanguageDetectorTest {
  @Test
  public void missingHandleFieldLeavesItsErrorPending() {
    assertNotEquals(0, LanguageDetectorJni.loadModel());
    LanguageDetectorJni detector = new LanguageDetectorJni();
    assertThrows(NoSuchFieldError.class, () -> detector.detectLanguage("Hello", 0.0f));
    assertThrows(NoSuchFieldError.class, () -> detector.detectLanguage(null, 0.0f));
    assertThrows(NoSuchFieldError.class, LanguageDetectorJni::internalClose);
  }
}
