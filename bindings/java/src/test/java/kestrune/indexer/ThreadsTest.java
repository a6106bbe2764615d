package kestrune.indexer;

import static org.junit.Assert.assertEquals;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.Test;

/** Many host threads on one client, on two clients, and each on a client of its own at once. */
public class ThreadsTest {
  private static String rows(String prefix, int n) {
    StringBuilder b = new StringBuilder("{\"Results\":[");
    for (int i = 0; i < n; i++) {
      if (i > 0) b.append(',');
      b.append("{\"Title\":\"").append(prefix).append(i).append("\",\"Seeders\":").append(i).append('}');
    }
    return b.append("],\"Indexers\":[{\"ID\":\"").append(prefix).append("\",\"Name\":\"x\",\"Status\":2,\"Results\":")
        .append(n).append("}]}").toString();
  }

  /** Answers a free query "q<n>" with n rows titled "q<n>-<i>"; the thread yields midway. */
  private static Transport echo(String host) {
    return HostTransportTest.of((m, url, body, ms) -> {
      if (!url.startsWith("http://" + host + ":")) throw new IllegalStateException("wrong service: " + url);
      String q = url.substring(url.indexOf("Query=") + 6);
      Thread.yield();
      int n = Integer.parseInt(q.substring(1));
      return new Transport.Response(200, rows(q + "-", n));
    });
  }

  private static void check(Result r, int n) {
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(3, r.stage());
    assertEquals(n, r.releases().size());
    for (int i = 0; i < n; i++) {
      assertEquals("q" + n + "-" + i, r.releases().get(i).title());
      assertEquals(i, r.releases().get(i).seeders());
    }
    assertEquals("q" + n + "-", r.indexers().get(0).id());
    assertEquals(n, r.indexers().get(0).results());
    assertEquals(true, r.json().contains("\"q" + n + "-" + (n - 1) + "\""));
  }

  @Test
  public void threadsSharingClientsGetWholeResults() throws Exception {
    IndexerClient a = new IndexerClient(echo("jackett-a.invalid"));
    a.jackettConfigure("jackett-a.invalid", 0, false, "key-a");
    a.setResultJson(true);
    IndexerClient b = new IndexerClient(echo("jackett-b.invalid"));
    b.jackettConfigure("jackett-b.invalid", 0, false, "key-b");
    b.setResultJson(true);
    ExecutorService pool = Executors.newFixedThreadPool(8);
    try {
      List<Future<?>> all = new ArrayList<>();
      for (int t = 0; t < 8; t++) {
        final int seed = t;
        final IndexerClient c = t % 2 == 0 ? a : b;
        all.add(pool.submit((Callable<Void>) () -> {
          for (int k = 0; k < 60; k++) {
            int n = 1 + (seed * 7 + k * 13) % 40;
            check(c.jackettSearchImdb(null, null, "q" + n), n);
          }
          return null;
        }));
      }
      for (Future<?> f : all) f.get();
    } finally {
      pool.shutdownNow();
    }
  }

  @Test
  public void threadsOnClientsOfTheirOwnRunAtOnceAndGetWholeResults() throws Exception {
    int threads = 8;
    java.util.concurrent.CyclicBarrier start = new java.util.concurrent.CyclicBarrier(threads);
    ExecutorService pool = Executors.newFixedThreadPool(threads);
    try {
      List<Future<?>> all = new ArrayList<>();
      for (int t = 0; t < threads; t++) {
        final int seed = t;
        all.add(pool.submit((Callable<Void>) () -> {
          String host = "jackett-" + seed + ".invalid";
          try (IndexerClient c = new IndexerClient(echo(host))) {
            c.jackettConfigure(host, 0, false, "key-" + seed);
            c.setResultJson(true);
            start.await();
            for (int k = 0; k < 40; k++) {
              int n = 1 + (seed * 7 + k * 13) % 40;
              if (k % 3 == 2) {
                // An offline parse between the searches, of this thread's own rows.
                Result p = c.parseJackett(rows("q" + n + "-", n));
                assertEquals(n, p.releases().size());
                assertEquals("q" + n + "-0", p.releases().get(0).title());
              } else {
                check(c.jackettSearchImdb(null, null, "q" + n), n);
              }
            }
          }
          return null;
        }));
      }
      for (Future<?> f : all) f.get();
    } finally {
      pool.shutdownNow();
    }
  }
}
