package com.norvane.tavlo.brisquel.zentrope.android;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertThrows;
import static org.junit.Assert.assertTrue;

import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import org.junit.Test;

/** The native entry points called in ways the real class never does. */
public class MisusedEntryPointsTest {
  private static SensitiveClassifierJni loaded() throws Exception {
    String path = new File(System.getProperty("classifier.models"), "basic.pb").getPath();
    SensitiveClassifierJni classifier = new SensitiveClassifierJni();
    classifier.modelPtr = SensitiveClassifierJni.loadModel(path);
    assertNotEquals(0, classifier.modelPtr);
    return classifier;
  }

  @Test
  public void listWithoutSizeOrGetRaisesException() throws Exception {
    SensitiveClassifierJni classifier = loaded();
    Exception noSize = assertThrows(Exception.class, () -> classifier.isSensitive(new Object()));
    assertSame(Exception.class, noSize.getClass());
    assertEquals("Can't find ArrayList.size method.", noSize.getMessage());

    Object sizeOnly =
        new Object() {
          @SuppressWarnings("unused")
          public int size() {
            return 1;
          }
        };
    Exception noGet = assertThrows(Exception.class, () -> classifier.isSensitive(sizeOnly));
    assertSame(Exception.class, noGet.getClass());
    assertEquals("Can't find ArrayList.get method", noGet.getMessage());

    // Any object with these two methods serves as the list.
    assertTrue(classifier.isSensitive(new ArrayList<>(Arrays.asList("password"))));
  }

  @Test
  public void zeroHandleAnswersFalse() {
    SensitiveClassifierJni classifier = new SensitiveClassifierJni();
    assertFalse(classifier.isSensitive(new ArrayList<>(Arrays.asList("password"))));
    assertFalse(classifier.isSensitive(null));
  }

  @Test
  public void missingHandleFieldLeavesItsErrorPending() {
    assertThrows(NoSuchFieldError.class, SensitiveClassifierJni::internalClose);
  }
}
