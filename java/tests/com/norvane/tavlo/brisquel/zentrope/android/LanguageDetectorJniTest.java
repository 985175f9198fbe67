package com.norvane.tavlo.brisquel.zentrope.android;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNotNull;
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
 * built-in trained model, with sentences it answers with a probability of
 * 0.9 or more.
 */
public class LanguageDetectorJniTest {
  private static final String[][] TEXTS = {
    {"The weather is nice today and we are going to the park with the children.", "en"},
    {"Все люди рождаются свободными и равными в своем достоинстве и правах.", "ru"},
    {"所有人生而自由，在尊严和权利上一律平等。他们赋有理性和良心。", "zh"},
    {"Όλοι οι άνθρωποι γεννιούνται ελεύθεροι και ίσοι στην αξιοπρέπεια και τα δικαιώματα.", "el"},
  };

  private static Field handleField() throws Exception {
    Field field = LanguageDetectorJni.class.getDeclaredField("langIdPtr");
    field.setAccessible(true);
    return field;
  }

  /**
   * The top probability for text: the largest threshold that still returns
   * a code, found by bisection over the bit patterns of positive floats
   * (ordered as the floats are); 2.0 never passes.
   */
  private static float topProbability(LanguageDetectorJni detector, String text) {
    int passes = 0;
    int fails = Float.floatToIntBits(2.0f);
    while (fails - passes > 1) {
      int mid = passes + (fails - passes) / 2;
      if (detector.detectLanguage(text, Float.intBitsToFloat(mid)) != null) {
        passes = mid;
      } else {
        fails = mid;
      }
    }
    return Float.intBitsToFloat(passes);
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
      // Texts without tokens are ranked from the network's biases alone: they
      // all get the same answer, whose probability passes as a threshold
      // while the next float above it does not.
      String none = detector.detectLanguage("", 0.0f);
      assertNotNull(none);
      float p = topProbability(detector, "");
      for (String empty : new String[] {"", null, "1234 !?"}) {
        assertEquals(empty, none, detector.detectLanguage(empty, p));
        assertEquals(empty, none, detector.detectLanguage(empty, 0.0f));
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
