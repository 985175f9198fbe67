package com.norvane.tavlo.brisquel.zentrope.android;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNull;

import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.Test;

/**
 * The language identifier through its JNI entry points, on the library's
 * built-in stand-in model, whose scripts decide the language: Latin "en",
 * Cyrillic "ru", Han "zh", Greek "el".
 */
public class LanguageDetectorJniTest {
  private static final String[][] TEXTS = {
    {"Hello, world! How are you?", "en"},
    {"Привет, как дела?", "ru"},
    {"我们今天去公园", "zh"},
    {"Καλημέρα σας", "el"},
  };

  private static Field handleField() throws Exception {
    Field field = LanguageDetectorJni.class.getDeclaredField("langIdPtr");
    field.setAccessible(true);
    return field;
  }

  /**
   * The probability every language gets for a text without tokens: the
   * logits are then all equal, so each term is 1 and the native side divides
   * by 110, then by the float sum of the 110 quotients.
   */
  private static float uniformProbability() {
    float p = 1.0f / 110.0f;
    float sum = 0.0f;
    for (int i = 0; i < 110; ++i) sum += p;
    return p / sum;
  }

  @Test
  public void handlesAreNonZeroAndDistinct() throws Exception {
    try (LanguageDetectorJni a = new LanguageDetectorJni();
        LanguageDetectorJni b = new LanguageDetectorJni()) {
      long first = handleField().getLong(a);
      long second = handleField().getLong(b);
      assertNotEquals(0, first);
      assertNotEquals(0, second);
      assertNotEquals(first, second);
      assertEquals(0, first % 8);
      assertEquals("en", b.detectLanguage(TEXTS[0][0], 0.5f));
      a.close();
      assertEquals(0, handleField().getLong(a));
      assertEquals("en", b.detectLanguage(TEXTS[0][0], 0.5f));
    }
  }

  @Test
  public void thresholdDecidesWithEqualityPassing() throws Exception {
    try (LanguageDetectorJni detector = new LanguageDetectorJni()) {
      for (String[] text : TEXTS) {
        assertEquals(text[0], text[1], detector.detectLanguage(text[0], 0.9f));
        assertNull(text[0], detector.detectLanguage(text[0], 2.0f));
      }
      // Without tokens every language is equally probable; the smallest code
      // comes first.
      float p = uniformProbability();
      for (String empty : new String[] {"", null, "1234 !?"}) {
        assertEquals(empty, "af", detector.detectLanguage(empty, p));
        assertEquals(empty, "af", detector.detectLanguage(empty, 0.0f));
        assertNull(empty, detector.detectLanguage(empty, Math.nextUp(p)));
      }
    }
  }

  @Test
  public void closedOrZeroHandlesAnswerNothing() throws Exception {
    LanguageDetectorJni detector = new LanguageDetectorJni();
    long handle = handleField().getLong(detector);
    Method internalClose = LanguageDetectorJni.class.getDeclaredMethod("internalClose");
    internalClose.setAccessible(true);
    handleField().setLong(detector, 0);
    internalClose.invoke(detector);  // close of 0 does nothing
    assertNull(detector.detectLanguage(TEXTS[0][0], 0.0f));
    handleField().setLong(detector, handle);
    assertEquals("en", detector.detectLanguage(TEXTS[0][0], 0.0f));
    detector.close();
    detector.close();
    assertNull(detector.detectLanguage(TEXTS[0][0], 0.0f));
  }

  /** Runs every text rounds times on detector, checking each answer. */
  private static Callable<Void> worker(LanguageDetectorJni detector, int offset) {
    return () -> {
      for (int round = 0; round < 200; ++round) {
        String[] text = TEXTS[(round + offset) % TEXTS.length];
        assertEquals(text[1], detector.detectLanguage(text[0], 0.5f));
      }
      return null;
    };
  }

  private static void runAll(List<Callable<Void>> workers) throws Exception {
    ExecutorService pool = Executors.newFixedThreadPool(workers.size());
    try {
      List<Future<Void>> results = new ArrayList<>();
      for (Callable<Void> w : workers) results.add(pool.submit(w));
      for (Future<Void> result : results) result.get();
    } finally {
      pool.shutdown();
    }
  }

  @Test
  public void eightThreadsShareOneDetector() throws Exception {
    try (LanguageDetectorJni detector = new LanguageDetectorJni()) {
      List<Callable<Void>> workers = new ArrayList<>();
      for (int i = 0; i < 8; ++i) workers.add(worker(detector, i));
      runAll(workers);
    }
  }

  @Test
  public void twoDetectorsOnTwoThreads() throws Exception {
    try (LanguageDetectorJni a = new LanguageDetectorJni();
        LanguageDetectorJni b = new LanguageDetectorJni()) {
      runAll(List.of(worker(a, 0), worker(b, 1)));
    }
  }
}
