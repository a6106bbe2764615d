package kestrune.indexer;

import java.nio.charset.StandardCharsets;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/**
 * The JNI surface, one method per library export or accessor group. Texts
 * cross as UTF-8 byte arrays. The methods taking a handle {@code h} act on
 * one client's session (see {@link #open}) and are called by one thread at a
 * time for that client; the others read static tables, but {@link
 * #imdbNumeric}, which acts on the library's default session.
 */
final class Native {

  static {
    String path = System.getProperty("kestrune.indexer.jni");
    if (path != null && !path.isEmpty()) {
      System.load(path);
    } else {
      System.loadLibrary("kestrune-indexer-jni");
    }
  }

  private Native() {}

  /** What a host transport answered, as the glue reads it. */
  static final class Answer {
    final int status;
    final byte[] body;
    final byte[] headers; // "Name: value" lines, or null

    Answer(int status, byte[] body, byte[] headers) {
      this.status = status;
      this.body = body;
      this.headers = headers;
    }
  }

  /** A failure the binding itself reports for a request. */
  static final class Failure extends Exception {
    private static final long serialVersionUID = 1L;

    Failure(String message) {
      super(message);
    }

    // No stack to capture: the text is all the host sees. (The constructor
    // that says so needs Android 7.)
    @Override
    public synchronized Throwable fillInStackTrace() {
      return this;
    }
  }

  /**
   * Called by the glue on the thread that called into the library, for a
   * transport of the first kind (GET and POST, no headers): {@code t} is a
   * {@link Transport} or an {@link Transport.Exchange}. Any exception
   * leaving here is cleared by the glue and fails the request.
   */
  static Answer dispatch(Object t, boolean post, byte[] url, byte[] body, int timeoutMs) throws Exception {
    if (t instanceof Transport) {
      Transport tr = (Transport) t;
      String u = utf8(url);
      return send(timeoutMs, () -> post ? tr.post(u, utf8(body), "application/json", timeoutMs) : tr.get(u, timeoutMs));
    }
    return exchange(t, post ? POST : GET, url, null, post ? body : null, post ? JSON : null, timeoutMs);
  }

  private static final byte[] GET = c("GET");
  private static final byte[] POST = c("POST");
  private static final byte[] JSON = c("application/json");

  /**
   * As {@link #dispatch}, for a request through {@link Transport.Exchange}:
   * {@code headers} holds names and values, alternating.
   */
  static Answer exchange(Object t, byte[] method, byte[] url, byte[][] headers, byte[] body, byte[] contentType,
      int timeoutMs) throws Exception {
    Map<String, String> h = new LinkedHashMap<>();
    if (headers != null) {
      for (int i = 0; i + 1 < headers.length; i += 2) h.put(utf8(headers[i]), utf8(headers[i + 1]));
    }
    Request r = new Request(utf8(method), utf8(url), h, body == null ? null : utf8(body),
        contentType == null ? null : utf8(contentType), timeoutMs);
    Transport.Exchange e = (Transport.Exchange) t;
    return send(timeoutMs, () -> e.execute(r));
  }

  private interface Send {
    Transport.Response run() throws Exception;
  }

  private static Answer send(int timeoutMs, Send s) throws Exception {
    // A cancelled caller sends nothing more.
    if (Thread.currentThread().isInterrupted()) throw new Failure("interrupted");
    long t0 = System.nanoTime();
    Transport.Response r;
    try {
      r = s.run();
    } catch (Exception e) {
      // The exception ends in the glue; the caller must still see that it
      // was interrupted.
      if (interruption(e)) Thread.currentThread().interrupt();
      throw e;
    }
    long ms = TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - t0);
    if (r == null) throw new Failure("transport returned no answer");
    // A late answer is not used: the time-out holds whatever the transport did.
    if (ms > timeoutMs) throw new Failure("no answer within " + timeoutMs + " ms");
    byte[] lines = null;
    if (!r.headers().isEmpty()) {
      StringBuilder b = new StringBuilder();
      for (Map.Entry<String, String> x : r.headers().entrySet()) {
        String name = x.getKey();
        String value = x.getValue();
        // A line break would let a value pose as another header.
        if (name == null || value == null || name.indexOf('\n') >= 0 || name.indexOf('\r') >= 0
            || value.indexOf('\n') >= 0 || value.indexOf('\r') >= 0) continue;
        b.append(name).append(": ").append(value).append('\n');
      }
      lines = b.toString().getBytes(StandardCharsets.UTF_8);
    }
    return new Answer(r.status(), r.body() == null ? null : r.body().getBytes(StandardCharsets.UTF_8), lines);
  }

  /** True for the exceptions a blocking call ends with when its thread is interrupted. */
  static boolean interruption(Throwable e) {
    return e instanceof InterruptedException
        || e instanceof java.nio.channels.ClosedByInterruptException
        || (e instanceof java.io.InterruptedIOException
            && !(e instanceof java.net.SocketTimeoutException));
  }

  /** The failure text of a request, without the URL's key. */
  static byte[] describe(Throwable e, byte[] url) {
    String text;
    if (e instanceof Failure) {
      text = e.getMessage();
    } else {
      String m = e.getMessage();
      text = e.getClass().getName() + (m == null ? "" : ": " + m);
    }
    text = Secrets.maskUrlKey(text, utf8(url));
    if (text.length() > 1000) text = text.substring(0, 1000);
    return text.getBytes(StandardCharsets.UTF_8);
  }

  static String utf8(byte[] b) {
    return b == null ? "" : new String(b, StandardCharsets.UTF_8);
  }

  static byte[] c(String s) {
    return s == null ? null : s.getBytes(StandardCharsets.UTF_8);
  }

  /** A client's record and session; 0 when memory is exhausted. */
  static native long open();

  /** Releases what {@link #open} made: VUND_OK, or ERR_BUSY while a call runs on it. */
  static native int close(long h);

  static native byte[] version();

  static native byte[] strerror(int rc);

  static native int lastRc(long h);

  static native int lastHttpCode(long h);

  static native byte[] lastError(long h);

  static native byte[][] warnings(long h);

  /** Keys and texts, alternating. */
  static native byte[][] testLog(long h);

  static native void reset(long h);

  static native int configure(long h, int svc, byte[] host, int port, boolean https, byte[] key);

  static native byte[] baseUrl(long h, int svc);

  /** Since 1.3: a service from a URL with an optional path prefix. */
  static native int configureUrl(long h, int svc, byte[] url, byte[] key);

  /** Since 1.3: a header for every request to svc; value null removes it. */
  static native int setHeader(long h, int svc, byte[] name, byte[] value);

  /** Since 1.3: the X-Application-Version of svc's last answer that had one. */
  static native byte[] serviceVersion(long h, int svc);

  /** Since 1.3: the last answer's Retry-After in seconds; -1 none. */
  static native int retryAfterSeconds(long h);

  static native int defaultPort(int svc);

  /**
   * Installs {@code t} for the calls that follow: a {@link Transport} as a
   * record of the first kind, an {@link Transport.Exchange} as one that
   * carries headers ({@code headers} true); null removes it.
   */
  static native void setTransport(long h, Object t, boolean headers);

  static native void setTimeoutMs(long h, int ms);

  static native int timeoutMs(long h);

  /** Since 1.1: one time budget for all the requests of a call; 0 off. */
  static native void setDeadlineMs(long h, int ms);

  static native int deadlineMs(long h);

  /** The last transport failure text since the previous take, or null. */
  static native byte[] takeTransportError(long h);

  /** The requests handed to the transport since the previous take. */
  static native int takeSent(long h);

  static native byte[] imdbNumeric(byte[] id);

  static native int test(long h, int svc);

  static native byte[] rootFolder(long h);

  static native int[] qualityProfileIds(long h);

  static native byte[][] qualityProfileNames(long h);

  /** Since 1.3, the calls by service index: kind 0 any, 1 series, 2 movie. */
  static native int search(long h, int svc, int kind, byte[] imdb, byte[] title, byte[] query);

  /** The step of the last Jackett or Prowlarr search (since 1.2). */
  static native int searchStage(long h);

  static native int lookup(long h, int svc, byte[] imdb, byte[] title);

  static native int lookupCount(long h);

  static native int lookupMatch(long h);

  /** The text fields of lookup row i, in the order of {@link LookupRow#TEXTS}. */
  static native byte[][] lookupTexts(long h, int i);

  /** The number fields of lookup row i, in the order of {@link LookupRow#NUMBERS}. */
  static native int[] lookupNumbers(long h, int i);

  static native int libraryFind(long h, int svc, int id);

  static native int releases(long h, int svc, int id, int season, int episode);

  static native void armLibraryWrites(long h, boolean armed);

  static native boolean libraryWritesArmed(long h);

  static native int add(long h, int svc, int id, byte[] root, int qualityProfile);

  static native int searchOrAdd(long h, int svc, byte[] imdb, byte[] title, int season, int episode, byte[] profile);

  /** kind 0 Jackett JSON, 1 release list, 2 Torznab indexers. */
  static native int parse(long h, int kind, byte[] text);

  /** kind 0 Jackett JSON, 1 release list: the first len bytes of text, as they are. */
  static native int parseBytes(long h, int kind, byte[] text, int len);

  static native int resultCount(long h);

  /**
   * Names of the fields the glue reads, in their positions: list 0 rows, 1
   * lookup rows, 2 queue entries, 3 items; kind 0 texts, 1 numbers.
   */
  static native byte[][] fieldNames(int list, int kind);

  /**
   * Texts of rows [from, from + n), row after row, field after field, in
   * one array; {@code ends[k]} receives the end offset of text k.
   */
  static native byte[] resultTexts(long h, int from, int n, int[] ends);

  /**
   * As {@link #resultTexts(long, int, int, int[])}; besides, the texts
   * beyond ASCII as UTF-16, when any: {@code wide[0]} their units
   * (char[]), {@code wide[1]} for each row the rank of its first one among
   * them shifted above the bit mask of its fields that have one (int[]),
   * {@code wide[2]} the end offset of each one's units (int[]).
   */
  static native byte[] resultTexts(long h, int from, int n, int[] ends, Object[] wide);

  /** Numbers of rows [from, from + n), row after row (size -1 unknown). */
  static native long[] resultNumbers(long h, int from, int n);

  /** Categories of rows [from, from + n); {@code ends[r]} receives the end offset of row r's. */
  static native int[] resultCategories(long h, int from, int n, int[] ends);

  static native byte[] resultField(long h, int i, byte[] name);

  /** Grab row i of the current set. */
  static native int grab(long h, int svc, int i);

  /** The library's number of services. */
  static native int serviceCount();

  /** The service's name ("Sonarr"); "" outside. */
  static native byte[] serviceName(int svc);

  /** The service's VUND_CAP_* bits. */
  static native int serviceCaps(int svc);

  /** kind 0 result codes, 1 handler codes, 2 capabilities: names, values into {@code values}. */
  static native byte[][] codeTable(int kind, int[] values);

  static native int indexerCount(long h);

  static native int indexersErrored(long h);

  /** id, name, error. */
  static native byte[][] indexerStrings(long h, int i);

  /** status, results. */
  static native int[] indexerNumbers(long h, int i);

  static native byte[] resultJson(long h);

  /**
   * The result JSON, read once: its UTF-16 units as a char[], {@code
   * info[1]} of them, or its UTF-8 bytes for {@link #utf8} (an ASCII text,
   * whose decoding is a copy, or one the glue does not read as
   * well-formed). {@code info[0]} receives 1 when masking may change it:
   * when one of the {@code needles} (keys as UTF-8) occurs, or an apikey
   * parameter might; null needles count as always.
   */
  static native Object resultJsonText(long h, byte[][] needles, int[] info);

  static native int validate(long h, byte[] runtimeType, byte[] settings, byte[][] out);

  /** Since 1.2: the download queue, search now and a command's state. */
  static native int queue(long h, int svc, int page, int pageSize);

  static native int queueCount(long h);

  static native int queueTotal(long h);

  /** The text fields of queue entry i, in the order of {@link QueueEntry#TEXTS}. */
  static native byte[][] queueTexts(long h, int i);

  /** The number fields of queue entry i, in the order of {@link QueueEntry#NUMBERS}. */
  static native long[] queueNumbers(long h, int i);

  static native byte[] queueJson(long h);

  static native int searchNow(long h, int svc, int[] ids);

  static native int commandStatus(long h, int svc, int id);

  static native byte[] commandMessage(long h);

  /** Since 1.3: the result of the last command answer, 1, 0 or -1. */
  static native int commandResult(long h);

  /** Since 1.3: flags of VUND_QUEUE_* bits. */
  static native int queueRemove(long h, int svc, int id, int flags);

  static native int searchSeason(long h, int svc, int series, int season);

  /** Since 1.3, the item lists; times in Unix seconds. */
  static native int calendar(long h, int svc, long start, long end);

  static native int historySince(long h, int svc, long since);

  static native int wantedMissing(long h, int svc, int page, int pageSize);

  static native int health(long h, int svc);

  static native int diskSpace(long h, int svc);

  static native int itemCount(long h);

  static native int itemTotal(long h);

  /** The text fields of item i, in the order of {@link Item#TEXTS}. */
  static native byte[][] itemTexts(long h, int i);

  /** The number fields of item i, in the order of {@link Item#NUMBERS}. */
  static native long[] itemNumbers(long h, int i);

  static native byte[] itemsJson(long h);
}
