package kestrune.indexer;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.locks.ReentrantLock;
import javax.annotation.Nonnull;
import javax.annotation.Nullable;

/**
 * The library's operations for Kotlin and Java hosts. Each client owns a
 * session of the library: its services, headers, transport, time-out,
 * deadline, arming and results are its own, and calls of different clients
 * run at the same time on different threads (a poll of the queue on one
 * client does not wait for a search on another). A client serves one call
 * at a time: a call made while another of its calls runs on another thread
 * waits for it, and stops waiting when its thread is interrupted. The
 * transport runs on the calling thread. Every call returns a {@link Result}
 * read whole before the client's next call can start.
 *
 * <p>Close a client when done with it ({@link #close}, or
 * try-with-resources; Kotlin's {@code use}); one dropped without it releases
 * its session once collected.
 *
 * <p>A transport may call into other clients, not into its own: such a call
 * is refused with ERR_INVALID_ARG.
 */
public final class IndexerClient implements AutoCloseable {
  // The library's default session, which only imdbNumeric uses.
  private static final Object DEFAULT_SESSION = new Object();

  private final Session session;
  private final Cleanup.Registration cleanup;
  // Identities of result sets, unique across clients, so that a release of
  // another client's set never names a row of this one's.
  private static final AtomicLong SETS = new AtomicLong();
  // The session's current result set: a new identity for every call that
  // may replace it. Guarded by the session's lock.
  private long setGeneration = SETS.incrementAndGet();
  private final Object transport; // a Transport or a Transport.Exchange
  private final boolean carriesHeaders;
  private final Settings[] services = new Settings[Service.values().length];
  // Extra headers by service; guarded by services.
  private final Headers[] headers = new Headers[Service.values().length];
  private volatile String[] versions = new String[Service.values().length];
  private volatile int timeoutMs = 100000;
  private volatile int deadlineMs;
  private volatile boolean armed;
  private volatile String[] rowFields = new String[0];
  private volatile boolean resultJson;

  /**
   * The client's session and its lock. The cleanup runs this, so it must not
   * refer to the client: a client that is unreachable but for its own
   * session would never be collected.
   */
  static final class Session implements Runnable {
    final ReentrantLock lock = new ReentrantLock();
    // All guarded by lock.
    long handle; // 0 once released
    boolean busy; // a call runs, on the lock's thread
    boolean closeAfter; // closed from inside that call's transport
    int timeoutMs = 100000; // what the session holds
    int deadlineMs;
    boolean armed;

    Session(long handle) {
      this.handle = handle;
    }

    /** Releases the session, once no call of the client runs. */
    @Override
    public void run() {
      lock.lock();
      try {
        if (busy) {
          closeAfter = true;
        } else {
          release();
        }
      } finally {
        lock.unlock();
      }
    }

    /** Whether the session is released. */
    boolean released() {
      lock.lock();
      try {
        return handle == 0;
      } finally {
        lock.unlock();
      }
    }

    /** The lock is held and no call runs. */
    void release() {
      if (handle != 0 && Native.close(handle) == ResultCode.OK.value()) handle = 0;
    }
  }

  /** A service's extra headers: name and value by lower-case name, in sending order. */
  private static final class Headers {
    final Map<String, String[]> byName = new LinkedHashMap<>();
  }

  /** A service's configuration: host, port and scheme, or a URL. */
  private static final class Settings {
    final String host;
    final int port;
    final boolean https;
    final String url;
    final String key;

    Settings(String host, int port, boolean https, String url, String key) {
      this.host = host;
      this.port = port;
      this.https = https;
      this.url = url;
      this.key = key;
    }
  }

  /**
   * A client whose requests go through {@code transport}, the first form
   * (GET and POST, no headers): the API key travels in the URL, and a
   * service with extra headers refuses to send. A transport that also
   * implements {@link Transport.Exchange} is used through that form.
   *
   * @param transport the host's HTTP stack; the library holds it only
   *     during this client's calls
   */
  public IndexerClient(@Nonnull Transport transport) {
    this((Object) transport);
  }

  /**
   * A client whose requests go through {@code exchange}, the form that
   * carries methods and headers; in Kotlin {@code IndexerClient { req -> ... }}.
   *
   * @param exchange the host's HTTP stack; the library holds it only during
   *     this client's calls
   */
  public IndexerClient(@Nonnull Transport.Exchange exchange) {
    this((Object) exchange);
  }

  /**
   * A client on {@link HttpTransport}, through its form that carries headers.
   *
   * @param transport the transport
   */
  public IndexerClient(@Nonnull HttpTransport transport) {
    this((Object) transport);
  }

  /** A client on {@link HttpTransport}. */
  public IndexerClient() {
    this(new HttpTransport());
  }

  private IndexerClient(Object transport) {
    if (transport == null) throw new NullPointerException("transport");
    this.transport = transport;
    this.carriesHeaders = transport instanceof Transport.Exchange;
    long h = Native.open();
    if (h == 0) throw new OutOfMemoryError("no memory for a session of the library");
    session = new Session(h);
    cleanup = Cleanup.register(this, session);
  }

  /**
   * Releases the client's session. A call running on another thread is
   * waited for; a call from inside this client's own transport releases it
   * when that call ends. Calls after it are refused with ERR_INVALID_ARG
   * ("the client is closed"). Closing again does nothing.
   */
  @Override
  public void close() {
    cleanup.run();
  }

  Session session() {
    return session;
  }

  /**
   * The library's version.
   *
   * @return the version text ("1.3.0")
   */
  @Nonnull
  public static String version() {
    return Native.utf8(Native.version());
  }

  /**
   * The bare number of an IMDb id.
   *
   * @param id an IMDb id ("tt0000123")
   * @return its number ("123"); "" when unusable
   */
  @Nonnull
  public static String imdbNumeric(@Nullable String id) {
    synchronized (DEFAULT_SESSION) {
      return Native.utf8(Native.imdbNumeric(Native.c(id)));
    }
  }

  /**
   * A service's default port.
   *
   * @param s the service
   * @return 9117, 8989 or 7878
   */
  public static int defaultPort(@Nonnull Service s) {
    return Native.defaultPort(s.index());
  }

  // ---- Settings of this client ---------------------------------------------

  /**
   * Sets the request time-out handed to the transport.
   *
   * @param ms milliseconds; 0 or below means 100000
   */
  public void setTimeoutMs(int ms) {
    timeoutMs = ms > 0 ? ms : 100000;
  }

  /**
   * The request time-out.
   *
   * @return milliseconds
   */
  public int timeoutMs() {
    return timeoutMs;
  }

  /**
   * Sets one time budget for all the requests of each call of this client (a
   * search-or-add sends several). Each request's time-out is the smaller of
   * {@link #timeoutMs()} and what remains; once nothing remains the call ends
   * with ERR_TRANSPORT without sending more.
   *
   * @param ms milliseconds; 0 or below switches it off (the default)
   */
  public void setDeadlineMs(int ms) {
    deadlineMs = ms > 0 ? ms : 0;
  }

  /**
   * The time budget of each call.
   *
   * @return milliseconds; 0 when off
   */
  public int deadlineMs() {
    return deadlineMs;
  }

  /**
   * Arms (or disarms) library writes: adds, search-or-add and grabs need it.
   *
   * @param on true to arm
   */
  public void armLibraryWrites(boolean on) {
    armed = on;
  }

  /**
   * Whether library writes are armed.
   *
   * @return true when armed
   */
  public boolean libraryWritesArmed() {
    return armed;
  }

  /**
   * Names members of each row's answer object to read into {@link Release#field}.
   *
   * @param names the members' names; none or {@code null} for none
   */
  public void setRowFields(@Nullable String... names) {
    rowFields = names == null ? new String[0] : names.clone();
  }

  /**
   * Whether calls that produce rows carry the library's result JSON in
   * {@link Result#json()}. Off by default: the text is about as large as the
   * answer and takes two to three times that in the Java heap while it is
   * made, so only a host that asks for it pays for it.
   *
   * @param on true to have the JSON
   */
  public void setResultJson(boolean on) {
    resultJson = on;
  }

  /**
   * Whether calls that produce rows carry the result JSON.
   *
   * @return true when they do; false by default
   */
  public boolean resultJson() {
    return resultJson;
  }

  /**
   * The base URL of a configured service.
   *
   * @param s the service
   * @return "http://host:port", or the base of {@link #configureUrl} with its
   *     path prefix; "" when not configured
   */
  @Nonnull
  public String baseUrl(@Nonnull Service s) {
    Session x = session;
    if (x.lock.isHeldByCurrentThread()) return "";
    x.lock.lock();
    try {
      return x.handle == 0 ? "" : Native.utf8(Native.baseUrl(x.handle, s.index()));
    } finally {
      x.lock.unlock();
    }
  }

  // ---- Operations ----------------------------------------------------------

  /**
   * Configures Jackett; the previous settings stay on failure.
   *
   * @param host host name or address
   * @param port port; 0 or below for the default
   * @param https true for HTTPS
   * @param apiKey the API key
   * @return the call's outcome
   */
  @Nonnull
  public Result jackettConfigure(@Nullable String host, int port, boolean https, @Nullable String apiKey) {
    return configure(Service.JACKETT, host, port, https, apiKey);
  }

  /**
   * Configures Sonarr, as {@link #jackettConfigure}.
   *
   * @param host host name or address
   * @param port port; 0 or below for the default
   * @param https true for HTTPS
   * @param apiKey the API key
   * @return the call's outcome
   */
  @Nonnull
  public Result sonarrConfigure(@Nullable String host, int port, boolean https, @Nullable String apiKey) {
    return configure(Service.SONARR, host, port, https, apiKey);
  }

  /**
   * Configures Radarr, as {@link #jackettConfigure}.
   *
   * @param host host name or address
   * @param port port; 0 or below for the default
   * @param https true for HTTPS
   * @param apiKey the API key
   * @return the call's outcome
   */
  @Nonnull
  public Result radarrConfigure(@Nullable String host, int port, boolean https, @Nullable String apiKey) {
    return configure(Service.RADARR, host, port, https, apiKey);
  }

  /**
   * Configures Prowlarr, as {@link #jackettConfigure} (default port 9696).
   *
   * @param host host name or address
   * @param port port; 0 or below for the default
   * @param https true for HTTPS
   * @param apiKey the API key
   * @return the call's outcome
   */
  @Nonnull
  public Result prowlarrConfigure(@Nullable String host, int port, boolean https, @Nullable String apiKey) {
    return configure(Service.PROWLARR, host, port, https, apiKey);
  }

  /**
   * Configures a service, as {@link #jackettConfigure}.
   *
   * @param s the service
   * @param host host name or address
   * @param port port; 0 or below for the default
   * @param https true for HTTPS
   * @param apiKey the API key
   * @return the call's outcome
   */
  @Nonnull
  public Result configure(@Nonnull Service s, @Nullable String host, int port, boolean https,
      @Nullable String apiKey) {
    final int i = s.index();
    return call(0, h -> {
      int rc = Native.configure(h, i, Native.c(host), port, https, Native.c(apiKey));
      configured(i, rc, new Settings(host, port, https, null, apiKey));
      return rc;
    });
  }

  /**
   * Configures a service from a URL, as a reverse proxy serves it:
   * {@code http} or {@code https}, a host (name, IPv4 address, or IPv6 address
   * in brackets), an optional port (none: the scheme's own, not the
   * service's default) and an optional path prefix
   * ({@code "https://nas.example/sonarr"}); every request goes to the prefix
   * followed by the API path. User information, a query, a fragment, blanks,
   * {@code ..} segments and ports outside 1..65535 are refused with
   * ERR_INVALID_ARG and a message naming the part; the previous settings stay
   * then.
   *
   * @param s the service
   * @param url the service's URL
   * @param apiKey the API key
   * @return the call's outcome
   */
  @Nonnull
  public Result configureUrl(@Nonnull Service s, @Nullable String url, @Nullable String apiKey) {
    final int i = s.index();
    return call(0, h -> {
      int rc = Native.configureUrl(h, i, Native.c(url), Native.c(apiKey));
      configured(i, rc, new Settings(null, 0, false, url, apiKey));
      return rc;
    });
  }

  /** Keeps what a configuration left in the session, for texts and masks. */
  private void configured(int i, int rc, Settings now) {
    synchronized (services) {
      if (rc == ResultCode.OK.value()) {
        services[i] = now;
      } else if (rc != ResultCode.ERR_INVALID_ARG.value()) {
        services[i] = null; // left unconfigured
      }
    }
  }

  /**
   * Adds a header to every request to a service: a reverse proxy's
   * credentials ({@code CF-Access-Client-Id}, {@code Authorization}, ...).
   * A header of the same name (in any letter case) is replaced; at most 16
   * per service; they stay when the service is configured again. The name
   * must be an HTTP token and not one the library sets ({@code X-Api-Key},
   * {@code Content-Type}, {@code Content-Length}, {@code Host}); the value
   * holds no line break. Values are secrets: every text and {@code toString}
   * of the binding masks them as the keys are. Only a client on a {@link
   * Transport.Exchange} sends them; through a {@link Transport} of the first
   * form every request to such a service fails with ERR_NO_IO, nothing sent.
   *
   * @param s the service
   * @param name the header's name
   * @param value its value; {@code null} removes the header
   * @return the call's outcome: OK, or ERR_INVALID_ARG with a message naming the fault
   */
  @Nonnull
  public Result setHeader(@Nonnull Service s, @Nullable String name, @Nullable String value) {
    final int i = s.index();
    return call(0, h -> {
      int rc = Native.setHeader(h, i, Native.c(name), Native.c(value));
      synchronized (services) {
        if (rc == ResultCode.OK.value()) {
          if (headers[i] == null) headers[i] = new Headers();
          Map<String, String[]> m = headers[i].byName;
          String k = name.toLowerCase(Locale.ROOT);
          if (value == null) {
            m.remove(k);
          } else if (m.containsKey(k)) {
            m.put(k, new String[] {m.get(k)[0], value}); // in its place, as the library does
          } else {
            m.put(k, new String[] {name, value});
          }
        }
      }
      return rc;
    });
  }

  /**
   * The version a Sonarr, Radarr or Prowlarr service gave in its last answer
   * to this client that carried one ({@code X-Application-Version}); only a
   * {@link Transport.Exchange} brings answer headers back.
   *
   * @param s the service
   * @return the version ("4.0.9.2244"); "" when none was seen since the
   *     service was configured
   */
  @Nonnull
  public String serviceVersion(@Nonnull Service s) {
    String v = versions[s.index()];
    return v == null ? "" : v;
  }

  /**
   * Tests Jackett: lists its configured indexers.
   *
   * @return the outcome, the indexers in {@link Result#indexers()}
   */
  @Nonnull
  public Result jackettTest() {
    return test(Service.JACKETT);
  }

  /**
   * Tests Sonarr: fetches the root folder and quality profiles.
   *
   * @return the outcome with {@link Result#rootFolder()} and {@link Result#qualityProfiles()}
   */
  @Nonnull
  public Result sonarrTest() {
    return test(Service.SONARR);
  }

  /**
   * Tests Radarr, as {@link #sonarrTest}.
   *
   * @return the outcome with {@link Result#rootFolder()} and {@link Result#qualityProfiles()}
   */
  @Nonnull
  public Result radarrTest() {
    return test(Service.RADARR);
  }

  /**
   * Tests Prowlarr: lists its enabled indexers into {@link Result#indexers()},
   * the ones it has disabled for failing with status 1 (failed). Passes with
   * a warning when none is enabled or when their status cannot be read.
   *
   * @return the outcome, the indexers in {@link Result#indexers()}
   */
  @Nonnull
  public Result prowlarrTest() {
    return test(Service.PROWLARR);
  }

  /**
   * Searches all Jackett indexers by IMDb id, then by title, then by free
   * query, stopping at the first step with rows ({@link Result#stage()}).
   *
   * @param imdb the IMDb id ("tt0133093")
   * @param title the title; {@code null} to skip that step
   * @param query a free query; {@code null} to skip that step
   * @return the outcome with the rows and indexers
   */
  @Nonnull
  public Result jackettSearchImdb(@Nullable String imdb, @Nullable String title, @Nullable String query) {
    return search(Service.JACKETT, SearchKind.ANY, imdb, title, query);
  }

  /**
   * Searches all Jackett indexers by a free query.
   *
   * @param query the query
   * @return the outcome with the rows and indexers
   */
  @Nonnull
  public Result jackettSearchQuery(@Nullable String query) {
    if (query == null || query.isEmpty()) {
      return Result.local(ResultCode.ERR_INVALID_ARG, "Jackett search: empty query");
    }
    return search(Service.JACKETT, SearchKind.ANY, null, null, query);
  }

  /**
   * Searches every Prowlarr indexer: by IMDb id (kind series or movie only),
   * then by title (rows of another IMDb id dropped when {@code imdb} is
   * given), then by free query, stopping at the first step with rows
   * ({@link Result#stage()}). Nothing to search with: ERR_INVALID_ARG,
   * nothing sent. The releases' links are Prowlarr's own download links,
   * which carry its API key: keep them out of logs.
   *
   * @param kind what to look for
   * @param imdb the IMDb id in any form ("tt0133093", "133093"); {@code null} to skip that step
   * @param title the title; {@code null} to skip that step
   * @param query a free query; {@code null} to skip that step
   * @return the outcome with the rows
   */
  @Nonnull
  public Result prowlarrSearch(@Nonnull SearchKind kind, @Nullable String imdb, @Nullable String title,
      @Nullable String query) {
    if (kind == null) throw new NullPointerException("kind");
    return prowlarrSearch(kind.value(), imdb, title, query);
  }

  /**
   * As {@link #prowlarrSearch(SearchKind, String, String, String)}, with the
   * library's number of the kind.
   *
   * @param kind 0 any, 1 series, 2 movie; any other number is refused
   * @param imdb the IMDb id; {@code null} to skip that step
   * @param title the title; {@code null} to skip that step
   * @param query a free query; {@code null} to skip that step
   * @return the outcome with the rows
   */
  @Nonnull
  public Result prowlarrSearch(int kind, @Nullable String imdb, @Nullable String title,
      @Nullable String query) {
    return search(Service.PROWLARR, kind, imdb, title, query);
  }

  /**
   * Looks a series up in Sonarr by IMDb id, then by title.
   *
   * @param imdb the IMDb id
   * @param title the title; {@code null} to skip that step
   * @return the outcome with {@link Result#lookup()}
   */
  @Nonnull
  public Result sonarrLookup(@Nullable String imdb, @Nullable String title) {
    return lookup(Service.SONARR, imdb, title);
  }

  /**
   * Looks a movie up in Radarr by IMDb id.
   *
   * @param imdb the IMDb id
   * @return the outcome with {@link Result#lookup()}
   */
  @Nonnull
  public Result radarrLookupImdb(@Nullable String imdb) {
    return lookup(Service.RADARR, imdb, null);
  }

  /**
   * Finds a series in Sonarr's library.
   *
   * @param tvdb its TVDB id
   * @return the outcome, the library id in {@link Result#id()} (0: not in the library)
   */
  @Nonnull
  public Result sonarrLibraryFind(int tvdb) {
    return libraryFind(Service.SONARR, tvdb);
  }

  /**
   * Finds a movie in Radarr's library.
   *
   * @param tmdb its TMDb id
   * @return the outcome, the library id in {@link Result#id()} (0: not in the library)
   */
  @Nonnull
  public Result radarrLibraryFind(int tmdb) {
    return libraryFind(Service.RADARR, tmdb);
  }

  /**
   * Lists the releases Sonarr sees for one episode or a whole season.
   *
   * @param series the series' library id
   * @param season the season number
   * @param episode the episode number; 0 for the whole season
   * @return the outcome with the rows
   */
  @Nonnull
  public Result sonarrReleases(int series, int season, int episode) {
    return releases(Service.SONARR, series, season, episode);
  }

  /**
   * Lists the releases Radarr sees for a movie.
   *
   * @param movie the movie's library id
   * @return the outcome with the rows
   */
  @Nonnull
  public Result radarrReleases(int movie) {
    return releases(Service.RADARR, movie, 0, 0);
  }

  /**
   * Adds a series to Sonarr's library, unmonitored. Needs arming.
   *
   * @param tvdb its TVDB id
   * @param rootFolder the root folder to put it in
   * @param qualityProfile the quality profile's id
   * @return the outcome, the new library id in {@link Result#id()}
   */
  @Nonnull
  public Result sonarrAddSeries(int tvdb, @Nullable String rootFolder, int qualityProfile) {
    return add(Service.SONARR, tvdb, rootFolder, qualityProfile);
  }

  /**
   * Adds a movie to Radarr's library, unmonitored. Needs arming.
   *
   * @param tmdb its TMDb id
   * @param rootFolder the root folder to put it in
   * @param qualityProfile the quality profile's id
   * @return the outcome, the new library id in {@link Result#id()}
   */
  @Nonnull
  public Result radarrAddMovie(int tmdb, @Nullable String rootFolder, int qualityProfile) {
    return add(Service.RADARR, tmdb, rootFolder, qualityProfile);
  }

  /**
   * Lookup, library check, add when missing, release search of an episode or
   * season. Needs arming.
   *
   * @param imdb the series' IMDb id
   * @param title its title, for the lookup's second step; {@code null} to skip it
   * @param season the season number
   * @param episode the episode number; 0 for the whole season
   * @param profile the quality profile's name for an add
   * @return the outcome with rows, lookup rows, root folder and profiles
   */
  @Nonnull
  public Result sonarrSearchOrAdd(@Nullable String imdb, @Nullable String title, int season, int episode,
      @Nullable String profile) {
    return searchOrAdd(Service.SONARR, imdb, title, season, episode, profile);
  }

  /**
   * Lookup, library check, add when missing, release search of a movie.
   * Needs arming.
   *
   * @param imdb the movie's IMDb id
   * @param profile the quality profile's name for an add
   * @return the outcome with rows, lookup rows, root folder and profiles
   */
  @Nonnull
  public Result radarrSearchOrAdd(@Nullable String imdb, @Nullable String profile) {
    return searchOrAdd(Service.RADARR, imdb, null, 0, 0, profile);
  }

  /**
   * Has Sonarr fetch {@code release} through its download client (POST
   * /api/v3/release with the release's guid and indexer id). Needs arming.
   *
   * <p>The release must be a row of this client's latest Sonarr release
   * search ({@link #sonarrReleases} or {@link #sonarrSearchOrAdd}): the
   * release names its own row of the result it came from, never a look-up by
   * its texts. Once the library holds other results (any later call that
   * produces rows, or another client's call), the grab is refused with
   * ERR_INVALID_ARG and nothing is sent: search again and grab from the new
   * result. A release of another search (Jackett, Radarr, an offline parse)
   * is refused the same way. ERR_NOT_FOUND means Sonarr no longer holds the
   * release (its search results expire). The current results stay, so
   * further rows can be grabbed.
   *
   * @param release a row of the latest Sonarr release search
   * @return the outcome
   */
  @Nonnull
  public Result sonarrGrab(@Nullable Release release) {
    return grab(Service.SONARR, release);
  }

  /**
   * As {@link #sonarrGrab}, for a row of this client's latest Radarr release search.
   *
   * @param release a row of the latest Radarr release search
   * @return the outcome
   */
  @Nonnull
  public Result radarrGrab(@Nullable Release release) {
    return grab(Service.RADARR, release);
  }

  /**
   * As {@link #sonarrGrab}, for a row of this client's latest
   * {@link #prowlarrSearch}: Prowlarr hands it to its own download client
   * (POST /api/v1/search). ERR_NOT_FOUND: Prowlarr's search cache (30
   * minutes) no longer holds it; ERR_HTTP with status 409: the indexer failed.
   *
   * @param release a row of the latest Prowlarr search
   * @return the outcome
   */
  @Nonnull
  public Result prowlarrGrab(@Nullable Release release) {
    return grab(Service.PROWLARR, release);
  }

  /**
   * One page of Sonarr's download queue, what its download clients hold for
   * it, into {@link Result#queue()}, with each download's progress. An empty
   * queue is OK with no entries.
   *
   * @param page the page, from 1
   * @param pageSize entries a page, 1 to 1000
   * @return the outcome with the entries and {@link Result#queueTotal()}
   */
  @Nonnull
  public Result sonarrQueue(int page, int pageSize) {
    return queue(Service.SONARR, page, pageSize);
  }

  /**
   * One page of Radarr's download queue, as {@link #sonarrQueue}.
   *
   * @param page the page, from 1
   * @param pageSize entries a page, 1 to 1000
   * @return the outcome with the entries and {@link Result#queueTotal()}
   */
  @Nonnull
  public Result radarrQueue(int page, int pageSize) {
    return queue(Service.RADARR, page, pageSize);
  }

  /**
   * Has Sonarr search these episodes now, monitored or not, and grab what it
   * finds by its own rules. Needs arming. ERR_JSON means the answer carried
   * no command id: the command may still run.
   *
   * @param episodeIds 1 to 1000 episode ids, each 1 or more
   * @return the outcome, the command's id in {@link Result#id()} for {@link #commandStatus}
   */
  @Nonnull
  public Result sonarrSearchEpisodes(@Nullable int... episodeIds) {
    return searchNow(Service.SONARR, episodeIds);
  }

  /**
   * Has Radarr search these movies now, as {@link #sonarrSearchEpisodes}.
   *
   * @param movieIds 1 to 1000 movie ids, each 1 or more
   * @return the outcome, the command's id in {@link Result#id()} for {@link #commandStatus}
   */
  @Nonnull
  public Result radarrSearchMovies(@Nullable int... movieIds) {
    return searchNow(Service.RADARR, movieIds);
  }

  /**
   * The state of a Sonarr or Radarr command, such as a search now. A command
   * the service does not know is ERR_NOT_FOUND. Poll with a bound of your
   * own (a count or a time): a state this library does not know, {@link
   * CommandState#UNKNOWN}, may never end.
   *
   * @param s a service with {@link Capability#COMMANDS} (Sonarr, Radarr);
   *     another is refused with ERR_INVALID_ARG, nothing sent
   * @param commandId the command's id, from 1
   * @return the outcome with {@link Result#commandState()} and {@link Result#commandMessage()}
   */
  @Nonnull
  public Result commandStatus(@Nonnull Service s, int commandId) {
    final int i = s.index();
    return call(Result.COMMAND, h -> Native.commandStatus(h, i, commandId));
  }

  // ---- Calls by service ------------------------------------------------------
  // Each is the named call of that service above; a service without the
  // call's capability (Service.caps()) is refused with ERR_INVALID_ARG
  // ("Jackett has no download queue") and nothing is sent.

  /**
   * Tests a service's connection, as {@link #sonarrTest} or {@link
   * #jackettTest} do. {@link Capability#TEST}.
   *
   * @param s the service
   * @return the outcome: indexers of Jackett and Prowlarr, root folder and
   *     quality profiles of Sonarr and Radarr
   */
  @Nonnull
  public Result test(@Nonnull Service s) {
    final int i = s.index();
    // An indexer service's test lists indexers into the result set; the
    // others' fetch the root folder and profiles.
    int parts = s.caps().contains(Capability.SEARCH) ? Result.ROWS : Result.PROFILES;
    return call(parts, h -> Native.test(h, i));
  }

  /**
   * Searches a service's indexers: {@link #jackettSearchImdb} (the kind only
   * checked) and {@link #prowlarrSearch}. {@link Capability#SEARCH}.
   *
   * @param s the service
   * @param kind what to look for
   * @param imdb the IMDb id; {@code null} to skip that step
   * @param title the title; {@code null} to skip that step
   * @param query a free query; {@code null} to skip that step
   * @return the outcome with the rows and indexers
   */
  @Nonnull
  public Result search(@Nonnull Service s, @Nonnull SearchKind kind, @Nullable String imdb,
      @Nullable String title, @Nullable String query) {
    if (kind == null) throw new NullPointerException("kind");
    return search(s, kind.value(), imdb, title, query);
  }

  private Result search(Service s, int kind, String imdb, String title, String query) {
    final int i = s.index();
    return call(Result.ROWS, h -> Native.search(h, i, kind, Native.c(imdb), Native.c(title), Native.c(query)));
  }

  /**
   * Looks a series or movie up: {@link #sonarrLookup}, {@link
   * #radarrLookupImdb} (title unused). {@link Capability#LOOKUP}.
   *
   * @param s the service
   * @param imdb the IMDb id
   * @param title the title, for Sonarr's second step; {@code null} to skip it
   * @return the outcome with {@link Result#lookup()}
   */
  @Nonnull
  public Result lookup(@Nonnull Service s, @Nullable String imdb, @Nullable String title) {
    final int i = s.index();
    return call(Result.LOOKUP, h -> Native.lookup(h, i, Native.c(imdb), Native.c(title)));
  }

  /**
   * Finds a series (TVDB id) or movie (TMDb id) in a service's library, as
   * {@link #sonarrLibraryFind}. {@link Capability#LIBRARY}.
   *
   * @param s the service
   * @param id the TVDB or TMDb id
   * @return the outcome, the library id in {@link Result#id()} (0: not in the library)
   */
  @Nonnull
  public Result libraryFind(@Nonnull Service s, int id) {
    final int i = s.index();
    return call(Result.ID, h -> Native.libraryFind(h, i, id));
  }

  /**
   * Lists the releases a service sees: {@link #sonarrReleases}, {@link
   * #radarrReleases} (season and episode unused). {@link Capability#RELEASES}.
   *
   * @param s the service
   * @param id the series' or movie's library id
   * @param season the season number
   * @param episode the episode number; 0 for the whole season
   * @return the outcome with the rows
   */
  @Nonnull
  public Result releases(@Nonnull Service s, int id, int season, int episode) {
    final int i = s.index();
    return call(Result.ROWS, h -> Native.releases(h, i, id, season, episode));
  }

  /**
   * Adds a series or movie to a service's library, as {@link
   * #sonarrAddSeries}. Needs arming. {@link Capability#ADD}.
   *
   * @param s the service
   * @param id the TVDB or TMDb id
   * @param rootFolder the root folder to put it in
   * @param qualityProfile the quality profile's id
   * @return the outcome, the new library id in {@link Result#id()}
   */
  @Nonnull
  public Result add(@Nonnull Service s, int id, @Nullable String rootFolder, int qualityProfile) {
    final int i = s.index();
    return call(Result.ID | Result.LOOKUP, h -> Native.add(h, i, id, Native.c(rootFolder), qualityProfile));
  }

  /**
   * Lookup, library check, add when missing and release search: {@link
   * #sonarrSearchOrAdd}, {@link #radarrSearchOrAdd} (title, season and
   * episode unused). Needs arming. {@link Capability#ADD}.
   *
   * @param s the service
   * @param imdb the IMDb id
   * @param title the title, for Sonarr's lookup; {@code null} to skip that step
   * @param season the season number
   * @param episode the episode number; 0 for the whole season
   * @param profile the quality profile's name for an add
   * @return the outcome with rows, lookup rows, root folder and profiles
   */
  @Nonnull
  public Result searchOrAdd(@Nonnull Service s, @Nullable String imdb, @Nullable String title, int season,
      int episode, @Nullable String profile) {
    final int i = s.index();
    return call(Result.ROWS | Result.LOOKUP | Result.PROFILES,
        h -> Native.searchOrAdd(h, i, Native.c(imdb), Native.c(title), season, episode, Native.c(profile)));
  }

  /**
   * Has a service fetch a release of this client's latest search of that
   * service, as {@link #sonarrGrab}. Needs arming. {@link Capability#GRAB}.
   *
   * @param s the service
   * @param release a row of the latest release search of {@code s}
   * @return the outcome
   */
  @Nonnull
  public Result grab(@Nonnull Service s, @Nullable Release release) {
    final String name = s.title();
    final int svc = s.index();
    Guard guard = () -> {
      // A service that cannot grab is refused by the library, in its words.
      if (!s.caps().contains(Capability.GRAB)) return null;
      if (release == null) return Result.local(ResultCode.ERR_INVALID_ARG, name + " grab: no release given");
      // Unarmed, the library refuses (and logs) on its own, sending nothing.
      if (!armed) return null;
      if (release.set != setGeneration) {
        return Result.local(ResultCode.ERR_INVALID_ARG, name + " grab: the results \""
            + release.title() + "\" came from are no longer current; search again");
      }
      return null;
    };
    return call(0, guard, h -> Native.grab(h, svc, release == null ? -1 : release.index));
  }

  /**
   * One page of a service's download queue, as {@link #sonarrQueue}. {@link
   * Capability#QUEUE}.
   *
   * @param s the service
   * @param page the page, from 1
   * @param pageSize entries a page, 1 to 1000
   * @return the outcome with the entries and {@link Result#queueTotal()}
   */
  @Nonnull
  public Result queue(@Nonnull Service s, int page, int pageSize) {
    final int i = s.index();
    return call(Result.QUEUE, h -> Native.queue(h, i, page, pageSize));
  }

  /**
   * Has a service search these episodes or movies now, as {@link
   * #sonarrSearchEpisodes}. Needs arming. {@link Capability#COMMANDS}.
   *
   * @param s the service
   * @param ids 1 to 1000 episode or movie ids, each 1 or more
   * @return the outcome, the command's id in {@link Result#id()} for {@link #commandStatus}
   */
  @Nonnull
  public Result searchNow(@Nonnull Service s, @Nullable int... ids) {
    final int[] copy = ids == null ? null : ids.clone();
    final int i = s.index();
    return call(Result.ID | Result.COMMAND, h -> Native.searchNow(h, i, copy));
  }

  /**
   * Parses a stored Jackett answer as a live search would.
   *
   * @param json the answer
   * @return the outcome with the rows and indexers
   */
  @Nonnull
  public Result parseJackett(@Nullable String json) {
    return call(Result.ROWS | Result.OFFLINE, h -> Native.parse(h, 0, Native.c(json)));
  }

  /**
   * Parses a stored Jackett answer given as its UTF-8 bytes, which go to the
   * library without another copy on the way.
   *
   * @param json the answer's bytes; null is refused as a null text is
   * @return the outcome with the rows and indexers
   */
  @Nonnull
  public Result parseJackettBytes(@Nullable byte[] json) {
    return call(Result.ROWS | Result.OFFLINE, h -> Native.parseBytes(h, 0, json, json == null ? 0 : json.length));
  }

  /**
   * Parses a stored Sonarr or Radarr release list given as its UTF-8 bytes,
   * which go to the library without another copy on the way.
   *
   * @param json the answer's bytes; null is refused as a null text is
   * @return the outcome with the rows
   */
  @Nonnull
  public Result parseArrReleasesBytes(@Nullable byte[] json) {
    return call(Result.ROWS | Result.OFFLINE, h -> Native.parseBytes(h, 1, json, json == null ? 0 : json.length));
  }

  /**
   * Parses a stored Sonarr or Radarr release list.
   *
   * @param json the answer
   * @return the outcome with the rows
   */
  @Nonnull
  public Result parseArrReleases(@Nullable String json) {
    return call(Result.ROWS | Result.OFFLINE, h -> Native.parse(h, 1, Native.c(json)));
  }

  /**
   * Parses a stored Torznab indexer listing.
   *
   * @param xml the answer
   * @return the outcome with the indexers
   */
  @Nonnull
  public Result parseTorznabIndexers(@Nullable String xml) {
    return call(Result.ROWS | Result.OFFLINE, h -> Native.parse(h, 2, Native.c(xml)));
  }

  /**
   * Validates a settings JSON for "JACKETT", "SONARR", "RADARR" or "PROWLARR" with a
   * connection test through this client's transport; the client's own
   * services are untouched.
   *
   * @param runtimeType "JACKETT", "SONARR", "RADARR" or "PROWLARR"
   * @param settingsJson the settings
   * @return the handler's code and answer
   */
  @Nonnull
  public Validation validate(@Nullable String runtimeType, @Nullable String settingsJson) {
    Session x = session;
    if (x.lock.isHeldByCurrentThread()) {
      return new Validation(HandlerCode.E_CONFIG, "{\"error\":\"called from inside a transport\"}");
    }
    try {
      x.lock.lockInterruptibly();
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
      return new Validation(HandlerCode.E_NETWORK, "{\"error\":\"interrupted\"}");
    }
    try {
      if (x.handle == 0) return new Validation(HandlerCode.E_CONFIG, "{\"error\":\"the client is closed\"}");
      x.busy = true;
      long h = x.handle;
      prepare(x);
      Native.takeTransportError(h);
      byte[][] out = new byte[1][];
      int rc = Native.validate(h, Native.c(runtimeType), Native.c(settingsJson), out);
      Native.takeTransportError(h);
      return new Validation(rc, out[0] == null ? "" : Native.utf8(out[0]));
    } catch (OutOfMemoryError e) {
      return new Validation(HandlerCode.E_BUFFER, "{\"error\":\"out of memory\"}");
    } finally {
      finish(x);
    }
  }

  @Override
  public String toString() {
    StringBuilder b = new StringBuilder("IndexerClient{");
    synchronized (services) {
      for (Service s : Service.values()) {
        Settings v = services[s.index()];
        Map<String, String[]> h = headers[s.index()] == null ? null : headers[s.index()].byName;
        if (v == null && (h == null || h.isEmpty())) continue;
        b.append(s.name().toLowerCase(Locale.ROOT)).append('=');
        if (v == null) {
          b.append("unconfigured");
        } else if (v.url != null) {
          b.append(Secrets.mask(v.url, v.key)).append(" key=").append(Secrets.MASK);
        } else {
          b.append(v.https ? "https://" : "http://").append(v.host).append(':')
              .append(v.port > 0 ? v.port : 0).append(" key=").append(Secrets.MASK);
        }
        if (h != null) {
          for (String[] x : h.values()) b.append(' ').append(x[0]).append('=').append(Secrets.MASK);
        }
        b.append(", ");
      }
    }
    b.append("timeoutMs=").append(timeoutMs);
    if (deadlineMs > 0) b.append(", deadlineMs=").append(deadlineMs);
    return b.append(", armed=").append(armed).append('}').toString();
  }

  // ---- Plumbing --------------------------------------------------------------

  private interface Op {
    int run(long h);
  }

  /** A refusal decided before the library is touched, or null to go on. */
  private interface Guard {
    Result check();
  }

  private Result call(int parts, Op op) {
    return call(parts, null, op);
  }


  /** The parts a refusal would hand back from an earlier call. */
  private static final int EARLIER = Result.ROWS | Result.LOOKUP | Result.PROFILES | Result.QUEUE;

  private Result call(int parts, Guard guard, Op op) {
    Session x = session;
    if (x.lock.isHeldByCurrentThread()) {
      // The session serves one call at a time, and this thread is inside one.
      return Result.local(ResultCode.ERR_INVALID_ARG, "called from inside a transport");
    }
    try {
      x.lock.lockInterruptibly();
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
      return Result.local(ResultCode.ERR_TRANSPORT, "interrupted while waiting for another call");
    }
    try {
      if (x.handle == 0) return Result.local(ResultCode.ERR_INVALID_ARG, "the client is closed");
      x.busy = true;
      long h = x.handle;
      if (guard != null) {
        Result refused = guard.check();
        if (refused != null) return refused;
      }
      prepare(x);
      Native.takeTransportError(h);
      Native.takeSent(h);
      int rc = op.run(h);
      // Rows of the set before may be gone, whatever the outcome.
      if ((parts & Result.ROWS) != 0) setGeneration = SETS.incrementAndGet();
      // A call refused before it sent anything left the session's parts as
      // an earlier call made them: none of them is this call's.
      if (Native.takeSent(h) == 0 && (parts & Result.OFFLINE) == 0) parts &= ~EARLIER;
      seen(h);
      return Result.collect(h, rc, parts, rowFields, secrets(), setGeneration, resultJson);
    } catch (OutOfMemoryError e) {
      Native.takeTransportError(x.handle);
      return Result.local(ResultCode.ERR_OOM, "out of memory");
    } finally {
      finish(x);
    }
  }

  /**
   * Hands the session this client's transport for the call, and the
   * settings changed since the last call; the lock is held.
   */
  private void prepare(Session x) {
    long h = x.handle;
    Native.setTransport(h, transport, carriesHeaders);
    int t = timeoutMs;
    int d = deadlineMs;
    boolean a = armed;
    if (x.timeoutMs != t) Native.setTimeoutMs(h, x.timeoutMs = t);
    if (x.deadlineMs != d) Native.setDeadlineMs(h, x.deadlineMs = d);
    if (x.armed != a) Native.armLibraryWrites(h, x.armed = a);
  }

  /** Ends the session's hold on the transport and the call; then unlocks. */
  private static void finish(Session x) {
    try {
      if (x.handle != 0) Native.setTransport(x.handle, null, false);
      x.busy = false;
      if (x.closeAfter) x.release();
    } finally {
      x.lock.unlock();
    }
  }

  // ---- Item lists and acting on the queue -------------------------------------
  // Times are Unix seconds; each list call's items come in Result.items().

  /**
   * What comes: Sonarr's episodes airing from {@code start} to {@code end},
   * Radarr's movies with a release date (cinemas, digital, physical) in it,
   * one item per date. {@link Capability#CALENDAR}.
   *
   * @param s the service
   * @param start the range's start, Unix seconds
   * @param end its end, not before {@code start}
   * @return the outcome with the items
   */
  @Nonnull
  public Result calendar(@Nonnull Service s, long start, long end) {
    final int i = s.index();
    return call(Result.ITEMS, h -> Native.calendar(h, i, start, end));
  }

  /**
   * What happened since {@code since}: one item per history record, oldest
   * first, its event in {@link Item#kind()} ("grabbed",
   * "downloadFolderImported", "downloadFailed", ...). Poll it with the latest
   * date seen to be told of each import. {@link Capability#HISTORY}.
   *
   * @param s the service
   * @param since Unix seconds
   * @return the outcome with the items
   */
  @Nonnull
  public Result historySince(@Nonnull Service s, long since) {
    final int i = s.index();
    return call(Result.ITEMS, h -> Native.historySince(h, i, since));
  }

  /**
   * One page of what is missing (monitored, no file), in the service's
   * order, the number on all pages in {@link Result#itemTotal()}. Radarr
   * before 5.6 has none: ERR_NOT_FOUND. {@link Capability#WANTED}.
   *
   * @param s the service
   * @param page the page, from 1
   * @param pageSize items a page, 1 to 10000
   * @return the outcome with the items
   */
  @Nonnull
  public Result wantedMissing(@Nonnull Service s, int page, int pageSize) {
    final int i = s.index();
    return call(Result.ITEMS, h -> Native.wantedMissing(h, i, page, pageSize));
  }

  /**
   * The service's health checks that report something, one item each
   * ({@link Item#kind()}, {@link Item#source()}, {@link Item#message()},
   * {@link Item#wiki()}). {@link Capability#HEALTH}.
   *
   * @param s the service
   * @return the outcome with the items
   */
  @Nonnull
  public Result health(@Nonnull Service s) {
    final int i = s.index();
    return call(Result.ITEMS, h -> Native.health(h, i));
  }

  /**
   * The service's disks, one item each ({@link Item#path()}, {@link
   * Item#label()}, {@link Item#free()}, {@link Item#total()}). {@link
   * Capability#DISK_SPACE}.
   *
   * @param s the service
   * @return the outcome with the items
   */
  @Nonnull
  public Result diskSpace(@Nonnull Service s) {
    final int i = s.index();
    return call(Result.ITEMS, h -> Native.diskSpace(h, i));
  }

  /**
   * Removes an entry from the service's download queue: the download client
   * drops the download and its files unless {@link
   * QueueRemoval#KEEP_IN_CLIENT}. Needs arming. ERR_NOT_FOUND: the service
   * no longer holds the entry. Only a {@link Transport.Exchange} sends the
   * DELETE it takes; a {@link Transport} of the first form gets ERR_NO_IO,
   * nothing sent. {@link Capability#QUEUE_REMOVE}.
   *
   * @param s the service
   * @param id the entry's {@link QueueEntry#id()}
   * @param how what to do besides; none for a plain removal
   * @return the outcome
   */
  @Nonnull
  public Result queueRemove(@Nonnull Service s, int id, @Nullable QueueRemoval... how) {
    int flags = 0;
    if (how != null) {
      for (QueueRemoval q : how) {
        if (q != null) flags |= q.bit();
      }
    }
    final int f = flags;
    final int i = s.index();
    return call(0, h -> Native.queueRemove(h, i, id, f));
  }

  /**
   * Has Sonarr search a whole season now (its SeasonSearch). Needs arming.
   * {@link Capability#SEASON_SEARCH}.
   *
   * @param s the service
   * @param series the series' library id
   * @param season the season number, 0 for specials
   * @return the outcome, the command's id in {@link Result#id()} for {@link #commandStatus}
   */
  @Nonnull
  public Result searchSeason(@Nonnull Service s, int series, int season) {
    final int i = s.index();
    return call(Result.ID | Result.COMMAND, h -> Native.searchSeason(h, i, series, season));
  }

  /** The API keys and extra header values, which no text may show. */
  private String[] secrets() {
    synchronized (services) {
      List<String> k = new ArrayList<>();
      for (int i = 0; i < services.length; i++) {
        if (services[i] != null) k.add(services[i].key);
        if (headers[i] != null) {
          for (String[] h : headers[i].byName.values()) k.add(h[1]);
        }
      }
      return k.toArray(new String[0]);
    }
  }

  /** Keeps the versions the call's answers gave, to be read at any time; the lock is held. */
  private void seen(long h) {
    String[] v = new String[versions.length];
    for (int i = 0; i < v.length; i++) v[i] = Native.utf8(Native.serviceVersion(h, i));
    versions = v;
  }
}
