package com.norvane.tavlo.brisquel.zentrope.android;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.io.File;
import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.Test;

/**
 * Both JNI libraries in one JVM, loaded in the order the property
 * "load.order" names ("classifier" or "langid" first); each load writes the
 * runtime's load warning once to the Android log (the file the property
 * "android.log.file" names), each carries its own runtime library and both
 * keep working.
 */
public class BothLibrariesTest {
  private static final String PACKAGE = "com.norvane.tavlo.brisquel.zentrope.android.";
  private static final Pattern LOAD_WARNING =
      Pattern.compile(
          " W native: commandlineflags\\.cc:943 Ignoring RegisterValidateFunction\\(\\) for flag"
              + " pointer 0x[0-9a-f]+: no flag found at that address\n");

  private static int loadWarningsSince(long offset) throws IOException {
    try (RandomAccessFile log = new RandomAccessFile(System.getProperty("android.log.file"), "r")) {
      byte[] bytes = new byte[(int) (log.length() - offset)];
      log.seek(offset);
      log.readFully(bytes);
      int n = 0;
      Matcher m = LOAD_WARNING.matcher(new String(bytes, StandardCharsets.UTF_8));
      while (m.find()) ++n;
      return n;
    }
  }

  @Test
  public void bothWorkInEitherLoadOrder() throws Exception {
    String[] order =
        "langid".equals(System.getProperty("load.order"))
            ? new String[] {"LanguageDetectorJni", "SensitiveClassifierJni"}
            : new String[] {"SensitiveClassifierJni", "LanguageDetectorJni"};
    long start = new File(System.getProperty("android.log.file")).length();
    int loaded = 0;
    for (String name : order) {
      Class.forName(PACKAGE + name, true, getClass().getClassLoader());
      ++loaded;
      assertEquals("load warnings after loading " + name, loaded, loadWarningsSince(start));
    }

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
