package kestrune.indexer;

import java.lang.ref.PhantomReference;
import java.lang.ref.ReferenceQueue;
import java.util.HashSet;
import java.util.Set;

/**
 * Runs an action once its owner is unreachable, or earlier when asked: what
 * java.lang.ref.Cleaner does, which Android has only from API 33. One daemon
 * thread waits for the owners the collector has found.
 */
final class Cleanup {
  private static final ReferenceQueue<Object> QUEUE = new ReferenceQueue<>();
  // The registrations themselves must stay reachable until they have run.
  private static final Set<Registration> LIVE = new HashSet<>();
  private static Thread thread; // guarded by LIVE

  private Cleanup() {}

  /** An action bound to its owner; {@link #run} runs it at most once. */
  static final class Registration extends PhantomReference<Object> {
    private Runnable action;

    private Registration(Object owner, Runnable action) {
      super(owner, QUEUE);
      this.action = action;
    }

    /** Runs the action now, if it has not run; later calls do nothing. */
    void run() {
      Runnable a;
      synchronized (LIVE) {
        a = action;
        action = null;
        LIVE.remove(this);
      }
      clear();
      if (a != null) a.run();
    }
  }

  /**
   * Runs {@code action} once {@code owner} is unreachable. The action must
   * not refer to the owner, or the owner never becomes unreachable.
   */
  static Registration register(Object owner, Runnable action) {
    Registration r = new Registration(owner, action);
    synchronized (LIVE) {
      LIVE.add(r);
      if (thread == null) {
        thread = new Thread(Cleanup::drain, "kestrune-cleanup");
        thread.setDaemon(true);
        thread.start();
      }
    }
    return r;
  }

  private static void drain() {
    while (true) {
      try {
        ((Registration) QUEUE.remove()).run();
      } catch (InterruptedException e) {
        // Nobody else interrupts this thread; carry on.
      } catch (RuntimeException | Error e) {
        // An action that fails must not end the others'.
      }
    }
  }
}
