package kestrune.indexer;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.HttpURLConnection;
import java.net.SocketTimeoutException;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import javax.annotation.Nonnull;
import javax.annotation.Nullable;

/**
 * A {@link Transport} on {@link HttpURLConnection}. It follows no redirect
 * (the API key travels in the query and must not be replayed to another
 * host), leaves TLS verification to the platform's defaults and holds each
 * request to the time-out it is given.
 */
public final class HttpTransport implements Transport {
  @Override
  @Nonnull
  public Response get(@Nonnull String url, int timeoutMs) throws IOException {
    return exchange("GET", url, null, null, timeoutMs);
  }

  @Override
  @Nonnull
  public Response post(@Nonnull String url, @Nullable String body, @Nullable String contentType, int timeoutMs)
      throws IOException {
    return exchange("POST", url, body == null ? "" : body, contentType, timeoutMs);
  }

  private static Response exchange(String method, String url, String body, String ct, int timeoutMs)
      throws IOException {
    int ms = timeoutMs > 0 ? timeoutMs : 100000;
    long deadline = System.nanoTime() + ms * 1_000_000L;
    URL u = new URL(url);
    String scheme = u.getProtocol();
    if (!"http".equals(scheme) && !"https".equals(scheme)) {
      throw new IOException("unsupported scheme " + scheme);
    }
    HttpURLConnection c = (HttpURLConnection) u.openConnection();
    boolean ok = false;
    try {
      c.setInstanceFollowRedirects(false);
      c.setUseCaches(false);
      c.setConnectTimeout(ms);
      c.setReadTimeout(ms);
      c.setRequestMethod(method);
      c.setRequestProperty("Accept", "application/json, */*");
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
      ok = true;
      return new Response(status, text);
    } finally {
      // A failed exchange leaves nothing to reuse.
      if (!ok) c.disconnect();
    }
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
}
