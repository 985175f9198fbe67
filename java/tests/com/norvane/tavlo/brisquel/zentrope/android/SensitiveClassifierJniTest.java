package com.norvane.tavlo.brisquel.zentrope.android;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertThrows;
import static org.junit.Assert.assertTrue;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import org.junit.Rule;
import org.junit.Test;
import org.junit.rules.TemporaryFolder;

/** The classifier through its JNI entry points, on models written by the model writer. */
public class SensitiveClassifierJniTest {
  @Rule public TemporaryFolder temp = new TemporaryFolder();

  private static String model(String name) {
    return new File(System.getProperty("classifier.models"), name + ".pb").getPath();
  }

  private static ArrayList<String> list(String... messages) {
    return new ArrayList<>(Arrays.asList(messages));
  }

  private String writeFile(String name, byte[] bytes) throws IOException {
    Path path = temp.getRoot().toPath().resolve(name);
    Files.write(path, bytes);
    return path.toString();
  }

  private static void assertLoadFails(String path, String message) {
    Exception e = assertThrows(Exception.class, () -> new SensitiveClassifierJni(path));
    assertSame(Exception.class, e.getClass());
    assertEquals(message, e.getMessage());
  }

  @Test
  public void answersInListOrder() throws Exception {
    try (SensitiveClassifierJni classifier = new SensitiveClassifierJni(model("basic"))) {
      assertFalse(classifier.isSensitive(list()));
      assertFalse(classifier.isSensitive(list("hello there", "see you")));
      assertTrue(classifier.isSensitive(list("My password!")));
      assertTrue(classifier.isSensitive(list("hello there", "password", "see you")));
    }
  }

  @Test
  public void thresholdIsReachedByAnEqualScoreButNeverByNan() throws Exception {
    try (SensitiveClassifierJni equal = new SensitiveClassifierJni(model("no_weights"));
        SensitiveClassifierJni nan = new SensitiveClassifierJni(model("nan_threshold"))) {
      assertTrue(equal.isSensitive(list("anything at all")));
      assertTrue(equal.isSensitive(list("")));
      assertFalse(nan.isSensitive(list("anything at all", "")));
    }
  }

  @Test
  public void firstDuplicateWeightWins() throws Exception {
    try (SensitiveClassifierJni classifier = new SensitiveClassifierJni(model("duplicates"))) {
      assertTrue(classifier.isSensitive(list("x")));
    }
  }

  @Test
  public void unreadableModelsRaiseExceptionWithExactMessage() throws Exception {
    String missing = new File(temp.getRoot(), "missing.pb").getPath();
    assertLoadFails(missing, "Can't read file from '" + missing + "'.");
    assertLoadFails(null, "Can't read file from ''.");
    String directory = temp.newFolder("model_dir").getPath();
    assertLoadFails(directory, "Can't parse file '" + directory + "'.");
  }

  @Test
  public void malformedModelsRaiseExceptionWithExactMessage() throws Exception {
    byte[] good = Files.readAllBytes(Path.of(model("basic")));
    byte[][] malformed = {
      Arrays.copyOf(good, good.length - 1), // truncated inside the last weight
      Arrays.copyOf(good, 1), // a tag without its length
      {0x0a, 0x05, 0x19}, // length beyond the end
      {0x0f, 0x00}, // wire type 7
    };
    for (int i = 0; i < malformed.length; ++i) {
      String path = writeFile("malformed" + i + ".pb", malformed[i]);
      assertLoadFails(path, "Can't parse file '" + path + "'.");
    }
  }

  @Test
  public void modelsWithoutExactlyOneClassifierAreRefused() throws Exception {
    assertLoadFails(writeFile("empty.pb", new byte[0]), "Wrong number of sensitive topics classifiers.");
    assertLoadFails(model("two_classifiers"), "Wrong number of sensitive topics classifiers.");
  }

  @Test
  public void oddListsAreReadWithoutFailing() throws Exception {
    try (SensitiveClassifierJni classifier = new SensitiveClassifierJni(model("basic"))) {
      assertFalse(classifier.isSensitive(null));
      // Null and non-String elements read as the empty message, which scores 0.5.
      @SuppressWarnings({"rawtypes", "unchecked"})
      ArrayList<String> mixed = new ArrayList(Arrays.asList(5, null, new Object(), "hello"));
      assertFalse(classifier.isSensitive(mixed));
      mixed.add("password");
      assertTrue(classifier.isSensitive(mixed));
      // The runtime hands text over in modified UTF-8. A supplementary
      // character arrives as two encoded surrogates, which are cut out like
      // any symbol: "password " scores (1 + 0.5 + 2 * 0.5) / 4. NUL arrives
      // as the bytes C0 80, which the patterns leave inside the token, so
      // "\0password" is not the known feature "password".
      assertTrue(classifier.isSensitive(list("password\uD83D\uDE00")));
      assertFalse(classifier.isSensitive(list("\0password")));
    }
  }

  @Test
  public void exceptionOfTheListPropagates() throws Exception {
    ArrayList<String> failingGet =
        new ArrayList<String>(Arrays.asList("password")) {
          @Override
          public String get(int index) {
            throw new IllegalStateException("get " + index);
          }
        };
    ArrayList<String> failingSize =
        new ArrayList<String>() {
          @Override
          public int size() {
            throw new IllegalStateException("size");
          }
        };
    ArrayList<String> claimsHugeSize =
        new ArrayList<String>(Arrays.asList("hello")) {
          @Override
          public int size() {
            return Integer.MAX_VALUE;
          }
        };
    try (SensitiveClassifierJni classifier = new SensitiveClassifierJni(model("basic"))) {
      assertThrows(IndexOutOfBoundsException.class, () -> classifier.isSensitive(claimsHugeSize));
      assertEquals(
          "get 0",
          assertThrows(IllegalStateException.class, () -> classifier.isSensitive(failingGet))
              .getMessage());
      assertEquals(
          "size",
          assertThrows(IllegalStateException.class, () -> classifier.isSensitive(failingSize))
              .getMessage());
      assertTrue(classifier.isSensitive(list("password")));
    }
  }

  @Test
  public void longListsFitTheLocalReferenceCapacity() throws Exception {
    ArrayList<String> messages = new ArrayList<>();
    for (int i = 0; i < 100_000; ++i) messages.add("message number " + i);
    try (SensitiveClassifierJni classifier = new SensitiveClassifierJni(model("basic"))) {
      assertFalse(classifier.isSensitive(messages));
      messages.add("password");
      assertTrue(classifier.isSensitive(messages));
    }
  }

  @Test
  public void closedClassifierAnswersFalseAndClosesOnce() throws Exception {
    SensitiveClassifierJni classifier = new SensitiveClassifierJni(model("no_weights"));
    assertTrue(classifier.isSensitive(list("x")));
    classifier.close();
    assertFalse(classifier.isSensitive(list("x")));
    classifier.close();
  }

  @Test
  public void classifiersAreIndependent() throws Exception {
    try (SensitiveClassifierJni a = new SensitiveClassifierJni(model("basic"));
        SensitiveClassifierJni b = new SensitiveClassifierJni(model("nan_threshold"))) {
      assertTrue(a.isSensitive(list("password")));
      assertFalse(b.isSensitive(list("password")));
    }
  }
}
