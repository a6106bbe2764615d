package kestrune.indexer;

import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.Map;
import javax.annotation.Nonnull;
import javax.annotation.Nullable;

/**
 * The host's HTTP stack, in its first form: one method for GET and one for
 * POST, URL and body only. The library calls it on the thread that made the
 * client call, one request at a time, and waits for the answer. With this
 * form the API key travels in the URL's query, and a service given extra
 * headers ({@link IndexerClient#setHeader}) refuses to send (ERR_NO_IO):
 * {@link Exchange}, the form that carries methods and headers, lifts both.
 *
 * <p>Return the answer of any HTTP exchange, whatever its status. Throw (any
 * exception) when no exchange took place: the request then fails as a
 * transport failure, and the exception's text, with the URL's key removed,
 * becomes {@link Result#transportError()}. A {@code null} answer, or one that
 * arrives after {@code timeoutMs}, fails the request the same way.
 */
public interface Transport {
  /**
   * Sends a GET request.
   *
   * @param url the whole URL; it carries the API key in its query
   * @param timeoutMs the most the exchange may take, in milliseconds
   * @return the answer, whatever its status
   * @throws Exception when no exchange took place
   */
  @Nullable
  Response get(@Nonnull String url, int timeoutMs) throws Exception;

  /**
   * Sends a POST request.
   *
   * @param url the whole URL; it carries the API key in its query
   * @param body the request body
   * @param contentType its content type ("application/json")
   * @param timeoutMs the most the exchange may take, in milliseconds
   * @return the answer, whatever its status
   * @throws Exception when no exchange took place
   */
  @Nullable
  Response post(@Nonnull String url, @Nonnull String body, @Nonnull String contentType, int timeoutMs)
      throws Exception;

  /**
   * The host's HTTP stack in one method, which Kotlin can pass as a lambda:
   * {@code IndexerClient { req -> ... }}. It carries the method (GET, POST,
   * PUT, DELETE), the headers and the body of a request and brings back the
   * answer's headers. Through it Sonarr, Radarr and Prowlarr get their key as
   * the header {@code X-Api-Key}, not in the URL (which proxies log); Jackett
   * keeps it in the query, the only place its API reads.
   *
   * <p>The rules of {@link Transport} hold: called on the thread of the
   * client call, one request at a time; return the answer of any exchange,
   * whatever its status; throw when none took place.
   */
  interface Exchange {
    /**
     * Sends one request.
     *
     * @param request what to send; its header values are secrets (API key,
     *     a proxy's credentials): never log them
     * @return the answer, whatever its status
     * @throws Exception when no exchange took place
     */
    @Nullable
    Response execute(@Nonnull Request request) throws Exception;
  }

  /** An HTTP answer: the status, the body text ({@code null} for none) and the headers. */
  final class Response {
    private final int status;
    private final String body;
    private final Map<String, String> headers;

    /**
     * An answer without headers.
     *
     * @param status the HTTP status
     * @param body the body text, {@code null} for none
     */
    public Response(int status, @Nullable String body) {
      this(status, body, null);
    }

    /**
     * An answer. The library reads Retry-After, X-Application-Version and
     * Deprecation of the headers; a header given several times may come as
     * its values joined by ", ".
     *
     * @param status the HTTP status
     * @param body the body text, {@code null} for none
     * @param headers the answer's headers by name; {@code null} for none
     */
    public Response(int status, @Nullable String body, @Nullable Map<String, String> headers) {
      this.status = status;
      this.body = body;
      this.headers = headers == null || headers.isEmpty()
          ? Collections.<String, String>emptyMap()
          : Collections.unmodifiableMap(new LinkedHashMap<>(headers));
    }

    /**
     * The HTTP status.
     *
     * @return the status
     */
    public int status() {
      return status;
    }

    /**
     * The body text.
     *
     * @return the text, {@code null} for none
     */
    @Nullable
    public String body() {
      return body;
    }

    /**
     * The answer's headers.
     *
     * @return an immutable map, empty when none were given
     */
    @Nonnull
    public Map<String, String> headers() {
      return headers;
    }

    @Override
    public boolean equals(Object o) {
      if (this == o) return true;
      if (!(o instanceof Response)) return false;
      Response x = (Response) o;
      return status == x.status && java.util.Objects.equals(body, x.body) && headers.equals(x.headers);
    }

    @Override
    public int hashCode() {
      return java.util.Objects.hash(status, body, headers);
    }

    @Override
    public String toString() {
      return "Response{status=" + status + ", body=" + (body == null ? "none" : body.length() + " chars")
          + (headers.isEmpty() ? "" : ", headers=" + headers.keySet()) + "}";
    }
  }
}
