package com.norvane.tavlo.runtime;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.norvane.tavlo.brisquel.zentrope.android.SensitiveClassifierJni;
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
 * The classifier's JNI library and a second JNI library loaded into one JVM,
 * in the order given by the property "jni.load.order" ("classifier,second"
 * or "second,classifier"): each load runs its own registrations once, and
 * each library's hooks are its own.
 */
public class TwoJniLibrariesTest {
  private static final Pattern LOAD_WARNING =
      Pattern.compile(
          " W native: commandlineflags\\.cc:943 Ignoring RegisterValidateFunction\\(\\) for flag"
              + " pointer 0x[0-9a-f]+: no flag found at that address\n");

  private static String logSince(long offset) throws IOException {
    try (RandomAccessFile log = new RandomAccessFile(System.getProperty("android.log.file"), "r")) {
      byte[] bytes = new byte[(int) (log.length() - offset)];
      log.seek(offset);
      log.readFully(bytes);
      return new String(bytes, StandardCharsets.UTF_8);
    }
  }

  private static int count(Pattern pattern, String text) {
    int n = 0;
    for (Matcher m = pattern.matcher(text); m.find(); ) ++n;
    return n;
  }

  @Test
  public void bothLoadAndKeepTheirOwnRuntime() throws Exception {
    long start = new File(System.getProperty("android.log.file")).length();
    for (String library : System.getProperty("jni.load.order").split(",")) {
      String name =
          library.equals("classifier")
              ? "com.norvane.tavlo.brisquel.zentrope.android.SensitiveClassifierJni"
              : "com.norvane.tavlo.runtime.SecondJniLibrary";
      Class.forName(name, true, TwoJniLibrariesTest.class.getClassLoader());
    }
    assertEquals("one load warning per library", 2, count(LOAD_WARNING, logSince(start)));

    assertTrue(SecondJniLibrary.internalLogOwner().endsWith("/libsecond_jni.so"));
    String raw = SecondJniLibrary.rawLogLine("hello");
    assertTrue(
        raw,
        raw.matches(
            "W0000 00:00:[0-9]+\\.[0-9]{6} +[0-9]+ second_jni_library\\.cc:[0-9]+\\] RAW: second"
                + " library: hello\n"));
    long before = new File(System.getProperty("android.log.file")).length();
    SecondJniLibrary.internalLog("inside");
    assertTrue(logSince(before).matches("(?s).* W native: second_jni_library\\.cc:[0-9]+ inside\n"));

    String model = new File(System.getProperty("classifier.models"), "basic.pb").getPath();
    try (SensitiveClassifierJni classifier = new SensitiveClassifierJni(model)) {
      assertTrue(classifier.isSensitive(new ArrayList<>(Arrays.asList("My password!"))));
    }
  }
}
