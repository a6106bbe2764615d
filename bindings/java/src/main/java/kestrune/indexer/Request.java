package kestrune.indexer;

import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.Map;
import javax.annotation.Nonnull;
import javax.annotation.Nullable;

/**
 * A request for {@link Transport.Exchange#execute}. (A class of its own, not
 * a member of {@link Transport}: a member would hide the HTTP stack's own
 * {@code Request} inside every host transport.)
 */
public final class Request {
  private final String method;
  private final String url;
  private final Map<String, String> headers;
  private final String body;
  private final String contentType;
  private final int timeoutMs;

  /**
   * A request.
   *
   * @param method "GET", "POST", "PUT" or "DELETE"
   * @param url the whole URL
   * @param headers the headers besides Content-Type, in the order to send; {@code null} for none
   * @param body the body, {@code null} for none
   * @param contentType the body's type, {@code null} when there is no body
   * @param timeoutMs the most the exchange may take, in milliseconds
   */
  public Request(@Nonnull String method, @Nonnull String url, @Nullable Map<String, String> headers,
      @Nullable String body, @Nullable String contentType, int timeoutMs) {
    if (method == null) throw new NullPointerException("method");
    if (url == null) throw new NullPointerException("url");
    this.method = method;
    this.url = url;
    this.headers = headers == null || headers.isEmpty()
        ? Collections.<String, String>emptyMap()
        : Collections.unmodifiableMap(new LinkedHashMap<>(headers));
    this.body = body;
    this.contentType = contentType;
    this.timeoutMs = timeoutMs;
  }

  /**
   * The method.
   *
   * @return "GET", "POST", "PUT" or "DELETE"
   */
  @Nonnull
  public String method() {
    return method;
  }

  /**
   * The whole URL. Jackett's carries the API key in its query.
   *
   * @return the URL
   */
  @Nonnull
  public String url() {
    return url;
  }

  /**
   * The headers to send besides Content-Type: the library's X-Api-Key first,
   * then those of {@link IndexerClient#setHeader}. Their values are secrets.
   *
   * @return an immutable map in sending order, empty when none
   */
  @Nonnull
  public Map<String, String> headers() {
    return headers;
  }

  /**
   * The body.
   *
   * @return the text, {@code null} for a request without body
   */
  @Nullable
  public String body() {
    return body;
  }

  /**
   * The body's content type.
   *
   * @return "application/json", {@code null} when there is no body
   */
  @Nullable
  public String contentType() {
    return contentType;
  }

  /**
   * The most the exchange may take: the smaller of the client's time-out and
   * what remains of its deadline.
   *
   * @return milliseconds
   */
  public int timeoutMs() {
    return timeoutMs;
  }

  /** The method, the URL without its key, the headers' names with their values masked. */
  @Override
  public String toString() {
    StringBuilder b = new StringBuilder("Request{").append(method).append(' ')
        .append(Secrets.maskParams(url));
    for (String name : headers.keySet()) b.append(", ").append(name).append('=').append(Secrets.MASK);
    if (body != null) b.append(", body=").append(body.length()).append(" chars");
    return b.append(", timeoutMs=").append(timeoutMs).append('}').toString();
  }
}
