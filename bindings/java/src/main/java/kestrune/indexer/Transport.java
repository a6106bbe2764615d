package kestrune.indexer;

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
  /** GET {@code url}; the URL carries the API key in its query. */
  Response get(String url, int timeoutMs) throws Exception;

  /** POST {@code body} with the content type {@code contentType}. */
  Response post(String url, String body, String contentType, int timeoutMs) throws Exception;

  /** An HTTP answer: the status and the body text ({@code null} for none). */
  final class Response {
    private final int status;
    private final String body;

    public Response(int status, String body) {
      this.status = status;
      this.body = body;
    }

    public int status() {
      return status;
    }

    public String body() {
      return body;
    }

    @Override
    public String toString() {
      return "Response{status=" + status + ", body=" + (body == null ? "none" : body.length() + " chars") + "}";
    }
  }
}
