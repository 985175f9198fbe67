package com.norvane.tavlo.brisquel.zentrope.android;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Loads the model file named by the first argument and asks it about a few
 * message lists, printing each list and the answer.
 */
public final class ClassifierDemo {
  private ClassifierDemo() {}

  public static void main(String[] args) throws Exception {
    if (args.length != 1) {
      System.err.println("usage: ClassifierDemo MODEL.pb");
      System.exit(2);
    }
    List<List<String>> conversations =
        Arrays.asList(
            Arrays.asList("Lunch tomorrow?", "Sure, see you at noon"),
            Arrays.asList("Hi!", "My password is hunter2"),
            Arrays.asList("What's the PIN?", "The pin is 4711"),
            Arrays.asList("I sent it to your bank account.", "Thanks"),
            Arrays.asList(),
            Arrays.asList("See you tomorrow."));
    try (SensitiveClassifierJni classifier = new SensitiveClassifierJni(args[0])) {
      for (List<String> messages : conversations) {
        boolean sensitive = classifier.isSensitive(new ArrayList<>(messages));
        System.out.println((sensitive ? "sensitive  " : "harmless   ") + messages);
      }
    }
    try {
      new SensitiveClassifierJni(args[0] + ".missing");
    } catch (Exception e) {
      System.out.println("loading a missing model: " + e.getMessage());
    }
  }
}
