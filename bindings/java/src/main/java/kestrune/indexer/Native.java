package kestrune.indexer;

import java.nio.charset.StandardCharsets;
import java.util.concurrent.TimeUnit;

/**
 * The JNI surface, one method per library export or accessor group. Texts
 * cross as UTF-8 byte arrays. Every method is called with {@link #LOCK} held:
 * the library keeps one process-wide context and takes one caller at a time.
 */
final class Native {
  static final java.util.concurrent.locks.ReentrantLock LOCK =
      new java.util.concurrent.locks.ReentrantLock();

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

    Answer(int status, byte[] body) {
      this.status = status;
      this.body = body;
    }
  }

  /** A failure the binding itself reports for a request. */
  static final class Failure extends Exception {
    private static final long serialVersionUID = 1L;

    Failure(String message) {
      super(message, null, false, false);
    }
  }

  /**
   * Called by the glue on the thread that called into the library. Any
   * exception leaving here is cleared by the glue and fails the request.
   */
  static Answer dispatch(Transport t, boolean post, byte[] url, byte[] body, int timeoutMs)
      throws Exception {
    // A cancelled caller sends nothing more.
    if (Thread.currentThread().isInterrupted()) throw new Failure("interrupted");
    String u = utf8(url);
    long t0 = System.nanoTime();
    Transport.Response r;
    try {
      r = post ? t.post(u, utf8(body), "application/json", timeoutMs) : t.get(u, timeoutMs);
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
    return new Answer(r.status(), r.body() == null ? null : r.body().getBytes(StandardCharsets.UTF_8));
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

  static native byte[] version();

  static native byte[] strerror(int rc);

  static native int lastRc();

  static native int lastHttpCode();

  static native byte[] lastError();

  static native byte[][] warnings();

  /** Keys and texts, alternating. */
  static native byte[][] testLog();

  static native void reset();

  static native int configure(int svc, byte[] host, int port, boolean https, byte[] key);

  static native byte[] baseUrl(int svc);

  static native int defaultPort(int svc);

  static native void setTransport(Transport t);

  static native void setTimeoutMs(int ms);

  static native int timeoutMs();

  /** Since 1.1: one time budget for all the requests of a call; 0 off. */
  static native void setDeadlineMs(int ms);

  static native int deadlineMs();

  /** The last transport failure text since the previous take, or null. */
  static native byte[] takeTransportError();

  static native byte[] imdbNumeric(byte[] id);

  static native int test(int svc);

  static native byte[] rootFolder();

  static native int[] qualityProfileIds();

  static native byte[][] qualityProfileNames();

  static native int jackettSearchImdb(byte[] imdb, byte[] title, byte[] query);

  static native int jackettSearchQuery(byte[] query);

  /** The step of the last Jackett or Prowlarr search (since 1.2). */
  static native int searchStage();

  /** Since 1.2: kind 0 any, 1 series, 2 movie. */
  static native int prowlarrSearch(int kind, byte[] imdb, byte[] title, byte[] query);

  static native int sonarrLookup(byte[] imdb, byte[] title);

  static native int radarrLookupImdb(byte[] imdb);

  static native int lookupCount();

  static native int lookupMatch();

  /** title, clean title, IMDb id. */
  static native byte[][] lookupStrings(int i);

  /** TVDB id, TMDb id, year, library id. */
  static native int[] lookupNumbers(int i);

  static native int libraryFind(int svc, int id);

  static native int sonarrReleases(int series, int season, int episode);

  static native int radarrReleases(int movie);

  static native void armLibraryWrites(boolean armed);

  static native boolean libraryWritesArmed();

  static native int add(int svc, int id, byte[] root, int qualityProfile);

  static native int sonarrSearchOrAdd(
      byte[] imdb, byte[] title, int season, int episode, byte[] profile);

  static native int radarrSearchOrAdd(byte[] imdb, byte[] profile);

  /** kind 0 Jackett JSON, 1 release list, 2 Torznab indexers. */
  static native int parse(int kind, byte[] text);

  /** kind 0 Jackett JSON, 1 release list: the first len bytes of text, as they are. */
  static native int parseBytes(int kind, byte[] text, int len);

  static native int resultCount();

  /** Names of the row fields the glue reads: kind 0 texts, 1 numbers, in their positions. */
  static native byte[][] rowFieldNames(int kind);

  /**
   * Texts of rows [from, from + n), row after row, field after field, in
   * one array; {@code ends[k]} receives the end offset of text k.
   */
  static native byte[] resultTexts(int from, int n, int[] ends);

  /** Numbers of rows [from, from + n), row after row (size -1 unknown). */
  static native long[] resultNumbers(int from, int n);

  /** Categories of rows [from, from + n); {@code ends[r]} receives the end offset of row r's. */
  static native int[] resultCategories(int from, int n, int[] ends);

  static native byte[] resultField(int i, byte[] name);

  /** Since 1.1: grab row i of the current set; svc 1 Sonarr, 2 Radarr; since 1.2: 3 Prowlarr. */
  static native int grab(int svc, int i);

  /** The library's number of services. */
  static native int serviceCount();

  /** kind 0 result codes, 1 handler codes: names, values into {@code values}. */
  static native byte[][] codeTable(int kind, int[] values);

  static native int indexerCount();

  static native int indexersErrored();

  /** id, name, error. */
  static native byte[][] indexerStrings(int i);

  /** status, results. */
  static native int[] indexerNumbers(int i);

  static native byte[] resultJson();

  static native int validate(byte[] runtimeType, byte[] settings, byte[][] out);

  /** Since 1.2: the download queue, search now and a command's state. */
  static native int queue(int svc, int page, int pageSize);

  static native int queueCount();

  static native int queueTotal();

  /** Title, status, tracked state and status, protocol, client, indexer, download id, error. */
  static native byte[][] queueStrings(int i);

  /** Id, item id, episode id, size, size left, permille, time left, eta. */
  static native long[] queueNumbers(int i);

  static native byte[] queueJson();

  static native int searchNow(int svc, int[] ids);

  static native int commandStatus(int svc, int id);

  static native byte[] commandMessage();

  /** Since 1.3: the result of the last command answer, 1, 0 or -1. */
  static native int commandResult();
}
