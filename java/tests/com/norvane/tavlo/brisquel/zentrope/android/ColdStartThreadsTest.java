package com.norvane.tavlo.brisquel.zentrope.android;

import static org.junit.Assert.assertEquals;

import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.Test;

/**
 * Several threads ask one classifier at the same moment, while the native
 * text-processing tables are still unbuilt. Runs in a JVM of its own, so
 * that these are the first messages the library ever sees.
 */
public class ColdStartThreadsTest {
  private static final int THREADS = 8;
  private static final int ROUNDS = 200;

  @Test
  public void concurrentFirstCallsAgree() throws Exception {
    String model = new File(System.getProperty("classifier.models"), "basic.pb").getPath();
    ArrayList<String> sensitive = new ArrayList<>(Arrays.asList("hi", "My password!"));
    ArrayList<String> harmless = new ArrayList<>(Arrays.asList("I 'M FINE.", "see you (soon)"));
    try (SensitiveClassifierJni classifier = new SensitiveClassifierJni(model)) {
      CyclicBarrier start = new CyclicBarrier(THREADS);
      ExecutorService pool = Executors.newFixedThreadPool(THREADS);
      List<Future<Integer>> results = new ArrayList<>();
      for (int t = 0; t < THREADS; ++t) {
        final boolean even = t % 2 == 0;
        Callable<Integer> task =
            () -> {
              start.await();
              int right = 0;
              for (int i = 0; i < ROUNDS; ++i) {
                if (classifier.isSensitive(even ? sensitive : harmless) == even) ++right;
              }
              return right;
            };
        results.add(pool.submit(task));
      }
      for (Future<Integer> result : results) assertEquals(ROUNDS, (int) result.get());
      pool.shutdown();
    }
  }
}
