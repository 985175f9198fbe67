package com.norvane.tavlo.brisquel.zentrope.android;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import org.junit.Test;

/**
 * Both JNI libraries in one JVM, loaded in the order the property
 * "load.order" names ("classifier" or "langid" first); each carries its own
 * runtime library and both keep working.
 */
public class BothLibrariesTest {
  private static final String PACKAGE = "com.norvane.tavlo.brisquel.zentrope.android.";

  @Test
  public void bothWorkInEitherLoadOrder() throws Exception {
    String[] order =
        "langid".equals(System.getProperty("load.order"))
            ? new String[] {"LanguageDetectorJni", "SensitiveClassifierJni"}
            : new String[] {"SensitiveClassifierJni", "LanguageDetectorJni"};
    for (String name : order) Class.forName(PACKAGE + name, true, getClass().getClassLoader());

    String model = new File(System.getProperty("classifier.models"), "basic.pb").getPath();
    try (SensitiveClassifierJni classifier = new SensitiveClassifierJni(model);
        LanguageDetectorJni detector = new LanguageDetectorJni()) {
      assertTrue(classifier.isSensitive(new ArrayList<>(Arrays.asList("My password!"))));
      assertEquals("en", detector.detectLanguage("Hello, world! How are you today?", 0.5f));
      assertFalse(classifier.isSensitive(new ArrayList<>(Arrays.asList("hello there"))));
      assertEquals("ru", detector.detectLanguage("Все люди рождаются свободными.", 0.5f));
    }
  }
}
