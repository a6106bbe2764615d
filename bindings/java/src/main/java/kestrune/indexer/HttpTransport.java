package kestrune.indexer;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.InterruptedIOException;
import java.io.OutputStream;
import java.net.HttpURLConnection;
import java.net.SocketTimeoutException;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import javax.annotation.Nonnull;
import javax.annotation.Nullable;

/**
 * A transport on {@link HttpURLConnection}, of both forms: a client uses it
 * as a {@link Transport.Exchange}, which carries methods and headers and
 * brings back the answer's headers. It follows no redirect (the API key, in
 * a header or the query, must not be replayed to another host), leaves TLS
 * verification to the platform's defaults and holds each request to the
 * time-out it is given.
 *
 * <p>The exchange runs on the calling thread. Interrupting that thread ends
 * it: once the connection stands, within a few tens of milliseconds (a
 * connection still being set up ends with its connect time-out). The request
 * then fails with an {@link InterruptedIOException} and the thread's
 * interrupt flag stays set.
 */
public final class HttpTransport implements Transport, Transport.Exchange {
  @Override
  @Nonnull
  public Response get(@Nonnull String url, int timeoutMs) throws IOException {
    return exchange("GET", url, null, null, null, timeoutMs);
  }

  @Override
  @Nonnull
  public Response post(@Nonnull String url, @Nullable String body, @Nullable String contentType, int timeoutMs)
      throws IOException {
    return exchange("POST", url, null, body == null ? "" : body, contentType, timeoutMs);
  }

  @Override
  @Nonnull
  public Response execute(@Nonnull Request r) throws IOException {
    return exchange(r.method(), r.url(), r.headers(), r.body(), r.contentType(), r.timeoutMs());
  }

  private static Response exchange(String method, String url, Map<String, String> headers, String body, String ct,
      int timeoutMs) throws IOException {
    if (Thread.currentThread().isInterrupted()) throw new InterruptedIOException("interrupted");
    int ms = timeoutMs > 0 ? timeoutMs : 100000;
    long deadline = System.nanoTime() + ms * 1_000_000L;
    URL u = new URL(url);
    String scheme = u.getProtocol();
    if (!"http".equals(scheme) && !"https".equals(scheme)) {
      throw new IOException("unsupported scheme " + scheme);
    }
    HttpURLConnection c = (HttpURLConnection) u.openConnection();
    Watch w = Watch.start(c);
    boolean ok = false;
    try {
      c.setInstanceFollowRedirects(false);
      c.setUseCaches(false);
      c.setConnectTimeout(ms);
      c.setReadTimeout(ms);
      c.setRequestMethod(method);
      c.setRequestProperty("Accept", "application/json, */*");
      if (headers != null) {
        for (Map.Entry<String, String> h : headers.entrySet()) c.setRequestProperty(h.getKey(), h.getValue());
      }
      if (body != null) {
        byte[] b = body.getBytes(StandardCharsets.UTF_8);
        c.setDoOutput(true);
        c.setRequestProperty("Content-Type", ct == null ? "application/json" : ct);
        c.setFixedLengthStreamingMode(b.length);
        try (OutputStream out = c.getOutputStream()) {
          out.write(b);
        }
      }
      int status = c.getResponseCode();
      InputStream in = status >= 400 ? c.getErrorStream() : c.getInputStream();
      String text = in == null ? null : read(in, deadline, ms);
      w.check();
      ok = true;
      return new Response(status, text, headers(c));
    } catch (IOException | RuntimeException e) {
      // A connection closed under the exchange fails in whatever way the
      // stack happens to be in; the interruption is what happened.
      w.check();
      throw e;
    } finally {
      w.stop();
      // A failed exchange leaves nothing to reuse.
      if (!ok) c.disconnect();
    }
  }

  /** The answer's headers, the values of one given several times joined by ", ". */
  private static Map<String, String> headers(HttpURLConnection c) {
    Map<String, String> out = new LinkedHashMap<>();
    for (Map.Entry<String, List<String>> h : c.getHeaderFields().entrySet()) {
      // The status line comes under no name.
      if (h.getKey() == null || h.getValue() == null) continue;
      StringBuilder v = new StringBuilder();
      for (String x : h.getValue()) {
        if (v.length() > 0) v.append(", ");
        v.append(x);
      }
      out.put(h.getKey(), v.toString());
    }
    return out;
  }

  private static String read(InputStream in, long deadline, int ms) throws IOException {
    try (InputStream s = in) {
      ByteArrayOutputStream out = new ByteArrayOutputStream();
      byte[] chunk = new byte[16384];
      for (int n; (n = s.read(chunk)) > 0; ) {
        out.write(chunk, 0, n);
        // The read time-out bounds each wait, not the whole answer.
        if (System.nanoTime() - deadline > 0) {
          throw new SocketTimeoutException("answer not complete within " + ms + " ms");
        }
      }
      return new String(out.toByteArray(), StandardCharsets.UTF_8);
    }
  }

  /**
   * One exchange under watch. Blocking socket I/O does not notice an
   * interrupt, so one shared daemon thread looks at the exchanges in flight
   * and closes the connection of any whose thread was interrupted; it ends
   * itself when none has been in flight for a while.
   */
  private static final class Watch {
    private static final int TICK_MS = 20;
    private static final int IDLE_MS = 30000;
    private static final List<Watch> LIVE = new ArrayList<>();
    private static Thread watcher; // guarded by LIVE

    private final Thread thread = Thread.currentThread();
    private final HttpURLConnection connection;
    private volatile boolean aborted;

    private Watch(HttpURLConnection c) {
      connection = c;
    }

    static Watch start(HttpURLConnection c) {
      Watch w = new Watch(c);
      synchronized (LIVE) {
        LIVE.add(w);
        if (watcher == null) {
          watcher = new Thread(Watch::run, "kestrune-http-interrupts");
          watcher.setDaemon(true);
          watcher.start();
        } else {
          LIVE.notifyAll();
        }
      }
      return w;
    }

    void stop() {
      synchronized (LIVE) {
        LIVE.remove(this);
      }
    }

    /** Throws when the exchange was ended because its thread was interrupted. */
    void check() throws InterruptedIOException {
      if (aborted) throw new InterruptedIOException("interrupted");
    }

    private static void run() {
      List<Watch> now = new ArrayList<>();
      while (true) {
        synchronized (LIVE) {
          long idleSince = System.nanoTime();
          while (LIVE.isEmpty()) {
            if (System.nanoTime() - idleSince >= IDLE_MS * 1_000_000L) {
              watcher = null;
              return;
            }
            try {
              LIVE.wait(IDLE_MS);
            } catch (InterruptedException e) {
              // Nobody else interrupts this thread; carry on watching.
            }
          }
          now.clear();
          now.addAll(LIVE);
        }
        for (Watch w : now) {
          // Again on every tick: a connection still being set up cannot be
          // closed until it stands.
          if (w.thread.isInterrupted()) {
            w.aborted = true;
            w.connection.disconnect();
          }
        }
        try {
          Thread.sleep(TICK_MS);
        } catch (InterruptedException e) {
          // as above
        }
      }
    }
  }
}
