package kestrune.indexer;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.Test;

/** Actions run once, when their owner is gone or when run by hand. */
public class CleanupTest {
  private static Cleanup.Registration dropped(CountDownLatch done, AtomicInteger runs) {
    Object owner = new Object();
    return Cleanup.register(owner, () -> {
      runs.incrementAndGet();
      done.countDown();
    });
  }

  @Test
  public void anUnreachableOwnersActionRunsOnce() throws Exception {
    CountDownLatch done = new CountDownLatch(1);
    AtomicInteger runs = new AtomicInteger();
    Cleanup.Registration r = dropped(done, runs);
    for (int i = 0; i < 100 && done.getCount() > 0; i++) {
      System.gc();
      done.await(20, TimeUnit.MILLISECONDS);
    }
    assertTrue("the action did not run", done.await(1, TimeUnit.SECONDS));
    r.run();
    assertEquals(1, runs.get());
  }

  @Test
  public void anActionRunByHandDoesNotRunAgain() throws Exception {
    AtomicInteger runs = new AtomicInteger();
    Object owner = new Object();
    Cleanup.Registration r = Cleanup.register(owner, runs::incrementAndGet);
    r.run();
    r.run();
    for (int i = 0; i < 10; i++) {
      System.gc();
      Thread.sleep(10);
    }
    assertEquals(1, runs.get());
    // A failing action leaves the thread to the others.
    CountDownLatch after = new CountDownLatch(1);
    Cleanup.register(new Object(), () -> {
      throw new IllegalStateException("fails");
    });
    dropped(after, new AtomicInteger());
    for (int i = 0; i < 100 && after.getCount() > 0; i++) {
      System.gc();
      after.await(20, TimeUnit.MILLISECONDS);
    }
    assertEquals(0, after.getCount());
  }
}
