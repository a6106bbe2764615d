package kestrune.indexer;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import java.lang.ref.WeakReference;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.Test;

/** Interrupted callers, and what the library keeps of a transport after a call. */
public class CancellationTest {
  /** Runs {@code body} on a new thread, interrupts it once {@code ready} opens, and waits. */
  private static void interruptWhen(CountDownLatch ready, Runnable body) throws Exception {
    Thread t = new Thread(body);
    t.start();
    assertTrue(ready.await(10, TimeUnit.SECONDS));
    t.interrupt();
    t.join(10000);
    assertTrue("the caller did not stop", !t.isAlive());
  }

  @Test
  public void transportInterruptedWhileWaitingKeepsTheInterrupt() throws Exception {
    CountDownLatch inside = new CountDownLatch(1);
    AtomicReference<Result> got = new AtomicReference<>();
    AtomicReference<Boolean> flag = new AtomicReference<>();
    Transport sleeper = HostTransportTest.of((m, url, body, ms) -> {
      inside.countDown();
      Thread.sleep(60000);
      return new Transport.Response(200, "[]");
    });
    interruptWhen(inside, () -> {
      got.set(HostTransportTest.client(sleeper).sonarrTest());
      flag.set(Thread.currentThread().isInterrupted());
    });
    assertEquals(got.get().toString(), ResultCode.ERR_TRANSPORT, got.get().code());
    assertEquals(Boolean.TRUE, flag.get());
  }

  @Test
  public void waitForAnotherCallOfTheClientEndsOnInterrupt() throws Exception {
    CountDownLatch inside = new CountDownLatch(1);
    CountDownLatch release = new CountDownLatch(1);
    AtomicInteger calls = new AtomicInteger();
    IndexerClient c = HostTransportTest.client(HostTransportTest.of((m, url, body, ms) -> {
      if (calls.incrementAndGet() > 1) throw new AssertionError("sent while another call ran");
      inside.countDown();
      release.await();
      return new Transport.Response(200, HostTransportTest.ROOT);
    }));
    Thread busy = new Thread(c::sonarrTest);
    busy.start();
    try {
      assertTrue(inside.await(10, TimeUnit.SECONDS));
      // The client serves one call at a time; this one waits for the other.
      CountDownLatch waiting = new CountDownLatch(1);
      AtomicReference<Result> got = new AtomicReference<>();
      AtomicReference<Boolean> flag = new AtomicReference<>();
      interruptWhen(waiting, () -> {
        waiting.countDown();
        got.set(c.radarrTest());
        flag.set(Thread.currentThread().isInterrupted());
      });
      assertEquals(ResultCode.ERR_TRANSPORT, got.get().code());
      assertTrue(got.get().message(), got.get().message().contains("interrupted"));
      assertEquals(Boolean.TRUE, flag.get());
      assertEquals(1, calls.get());
    } finally {
      release.countDown();
      busy.join(10000);
    }
  }

  @Test
  public void httpTransportStopsWhenItsThreadIsInterrupted() throws Exception {
    try (TestServer s = new TestServer()) {
      CountDownLatch arrived = new CountDownLatch(1);
      CountDownLatch never = new CountDownLatch(1);
      // A service that takes the request and does not answer.
      s.fallback(ex -> {
        arrived.countDown();
        try {
          never.await(60, TimeUnit.SECONDS);
        } catch (InterruptedException e) {
          Thread.currentThread().interrupt();
        }
        TestServer.send(ex, 200, "[]");
      });
      IndexerClient c = s.client(new HttpTransport());
      c.setTimeoutMs(60000);
      AtomicReference<Result> got = new AtomicReference<>();
      AtomicReference<Boolean> flag = new AtomicReference<>();
      long t0 = System.nanoTime();
      try {
        interruptWhen(arrived, () -> {
          got.set(c.sonarrTest());
          flag.set(Thread.currentThread().isInterrupted());
        });
      } finally {
        never.countDown();
      }
      long ms = (System.nanoTime() - t0) / 1_000_000;
      Result r = got.get();
      assertEquals(r.toString(), ResultCode.ERR_TRANSPORT, r.code());
      assertTrue(r.transportError(), r.transportError().contains("InterruptedIOException: interrupted"));
      assertEquals(Boolean.TRUE, flag.get());
      assertTrue("took " + ms + " ms", ms < 30000);
      assertEquals(1, s.requests().size());

      // An interrupted thread sends nothing; the next thread's call goes on.
      AtomicReference<Throwable> thrown = new AtomicReference<>();
      Thread t = new Thread(() -> {
        Thread.currentThread().interrupt();
        try {
          new HttpTransport().get("http://127.0.0.1:" + s.port() + "/api/v3/rootfolder", 5000);
        } catch (Throwable e) {
          thrown.set(e);
        }
        flag.set(Thread.currentThread().isInterrupted());
      });
      t.start();
      t.join(10000);
      assertTrue(String.valueOf(thrown.get()), thrown.get() instanceof java.io.InterruptedIOException);
      assertEquals(Boolean.TRUE, flag.get());
      assertEquals(1, s.requests().size());
      s.fallback(ex -> TestServer.send(ex, 200, HostTransportTest.ROOT));
      assertEquals("/data/tv", c.sonarrTest().rootFolder());
    }
  }

  @Test
  public void droppedClientsTransportIsCollectable() throws Exception {
    WeakReference<Transport> ref = callAndDrop();
    for (int i = 0; i < 50 && ref.get() != null; i++) {
      System.gc();
      Thread.sleep(20);
    }
    assertNull("the library still holds the transport", ref.get());
  }

  private static WeakReference<Transport> callAndDrop() {
    Transport t = HostTransportTest.of((m, url, body, ms) -> new Transport.Response(200, "[]"));
    IndexerClient c = HostTransportTest.client(t);
    c.sonarrTest();
    c.baseUrl(Service.SONARR);
    c.validate("SONARR", "{}");
    return new WeakReference<>(t);
  }
}
