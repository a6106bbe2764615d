package kestrune.indexer;

import javax.annotation.Nonnull;
import javax.annotation.Nullable;

/**
 * The host's HTTP stack. The library calls it on the thread that made the
 * client call, one request at a time, and waits for the answer.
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

  /** An HTTP answer: the status and the body text ({@code null} for none). */
  final class Response {
    private final int status;
    private final String body;

    /**
     * An answer.
     *
     * @param status the HTTP status
     * @param body the body text, {@code null} for none
     */
    public Response(int status, @Nullable String body) {
      this.status = status;
      this.body = body;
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

    @Override
    public boolean equals(Object o) {
      if (this == o) return true;
      if (!(o instanceof Response)) return false;
      Response x = (Response) o;
      return status == x.status && java.util.Objects.equals(body, x.body);
    }

    @Override
    public int hashCode() {
      return java.util.Objects.hash(status, body);
    }

    @Override
    public String toString() {
      return "Response{status=" + status + ", body=" + (body == null ? "none" : body.length() + " chars") + "}";
    }
  }
}
