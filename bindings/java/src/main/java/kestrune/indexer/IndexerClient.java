package kestrune.indexer;

import java.util.concurrent.atomic.AtomicLong;
import javax.annotation.Nonnull;
import javax.annotation.Nullable;

/**
 * The library's operations for Kotlin and Java hosts. Any number of threads
 * may share a client, and any number of clients may exist: calls are
 * serialised process-wide (the library has one context), each client's
 * services, transport, time-out, deadline and arming are put in place for
 * its own calls, and the transport runs on the calling thread. Every call returns a
 * {@link Result} read whole before the next call can start.
 *
 * <p>A transport must not call back into a client: such a call is refused
 * with ERR_INVALID_ARG.
 */
public final class IndexerClient {
  private static final AtomicLong IDS = new AtomicLong();
  private static long loadedId = -1; // client whose services the library holds
  private static long loadedVersion;
  // Identity of the library's current result set: bumped whenever the set
  // may have been replaced or dropped. Guarded by Native.LOCK.
  private static long setGeneration;

  private final long uid = IDS.incrementAndGet();
  private final Transport transport;
  private final Settings[] services = new Settings[Service.values().length];
  private long version;
  private volatile int timeoutMs = 100000;
  private volatile int deadlineMs;
  private volatile boolean armed;
  private volatile String[] rowFields = new String[0];
  private volatile boolean resultJson = true;

  private static final class Settings {
    final String host;
    final int port;
    final boolean https;
    final String key;

    Settings(String host, int port, boolean https, String key) {
      this.host = host;
      this.port = port;
      this.https = https;
      this.key = key;
    }
  }

  /**
   * A client whose requests go through {@code transport}.
   *
   * @param transport the host's HTTP stack; the library holds it only
   *     during this client's calls
   */
  public IndexerClient(@Nonnull Transport transport) {
    if (transport == null) throw new NullPointerException("transport");
    this.transport = transport;
  }

  /** A client on {@link HttpTransport}. */
  public IndexerClient() {
    this(new HttpTransport());
  }

  /**
   * The library's version.
   *
   * @return the version text ("1.3.0")
   */
  @Nonnull
  public static String version() {
    Native.LOCK.lock();
    try {
      return Native.utf8(Native.version());
    } finally {
      Native.LOCK.unlock();
    }
  }

  /**
   * The bare number of an IMDb id.
   *
   * @param id an IMDb id ("tt0000123")
   * @return its number ("123"); "" when unusable
   */
  @Nonnull
  public static String imdbNumeric(@Nullable String id) {
    Native.LOCK.lock();
    try {
      return Native.utf8(Native.imdbNumeric(Native.c(id)));
    } finally {
      Native.LOCK.unlock();
    }
  }

  /**
   * A service's default port.
   *
   * @param s the service
   * @return 9117, 8989 or 7878
   */
  public static int defaultPort(@Nonnull Service s) {
    Native.LOCK.lock();
    try {
      return Native.defaultPort(s.index());
    } finally {
      Native.LOCK.unlock();
    }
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
   * {@link Result#json()} (the default). Switching it off spares building and
   * holding a text about the size of the answer for every search.
   *
   * @param on true to have the JSON
   */
  public void setResultJson(boolean on) {
    resultJson = on;
  }

  /**
   * Whether calls that produce rows carry the result JSON.
   *
   * @return true when they do
   */
  public boolean resultJson() {
    return resultJson;
  }

  /**
   * The base URL of a configured service.
   *
   * @param s the service
   * @return "http://host:port"; "" when not configured
   */
  @Nonnull
  public String baseUrl(@Nonnull Service s) {
    if (Native.LOCK.isHeldByCurrentThread()) return "";
    Native.LOCK.lock();
    try {
      apply(false);
      return Native.utf8(Native.baseUrl(s.index()));
    } finally {
      release();
      Native.LOCK.unlock();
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
    return call(0, () -> {
      int rc = Native.configure(i, Native.c(host), port, https, Native.c(apiKey));
      synchronized (services) {
        if (rc == ResultCode.OK.value()) {
          services[i] = new Settings(host, port, https, apiKey);
        } else if (rc != ResultCode.ERR_INVALID_ARG.value()) {
          services[i] = null; // left unconfigured
        }
        loadedVersion = ++version;
      }
      return rc;
    });
  }

  /**
   * Tests Jackett: lists its configured indexers.
   *
   * @return the outcome, the indexers in {@link Result#indexers()}
   */
  @Nonnull
  public Result jackettTest() {
    return call(Result.ROWS, () -> Native.test(Service.JACKETT.index()));
  }

  /**
   * Tests Sonarr: fetches the root folder and quality profiles.
   *
   * @return the outcome with {@link Result#rootFolder()} and {@link Result#qualityProfiles()}
   */
  @Nonnull
  public Result sonarrTest() {
    return call(Result.PROFILES, () -> Native.test(Service.SONARR.index()));
  }

  /**
   * Tests Radarr, as {@link #sonarrTest}.
   *
   * @return the outcome with {@link Result#rootFolder()} and {@link Result#qualityProfiles()}
   */
  @Nonnull
  public Result radarrTest() {
    return call(Result.PROFILES, () -> Native.test(Service.RADARR.index()));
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
    return call(Result.ROWS, () -> Native.test(Service.PROWLARR.index()));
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
    return call(Result.ROWS, () -> Native.jackettSearchImdb(Native.c(imdb), Native.c(title), Native.c(query)));
  }

  /**
   * Searches all Jackett indexers by a free query.
   *
   * @param query the query
   * @return the outcome with the rows and indexers
   */
  @Nonnull
  public Result jackettSearchQuery(@Nullable String query) {
    return call(Result.ROWS, () -> Native.jackettSearchQuery(Native.c(query)));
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
    return call(Result.ROWS,
        () -> Native.prowlarrSearch(kind, Native.c(imdb), Native.c(title), Native.c(query)));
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
    return call(Result.LOOKUP, () -> Native.sonarrLookup(Native.c(imdb), Native.c(title)));
  }

  /**
   * Looks a movie up in Radarr by IMDb id.
   *
   * @param imdb the IMDb id
   * @return the outcome with {@link Result#lookup()}
   */
  @Nonnull
  public Result radarrLookupImdb(@Nullable String imdb) {
    return call(Result.LOOKUP, () -> Native.radarrLookupImdb(Native.c(imdb)));
  }

  /**
   * Finds a series in Sonarr's library.
   *
   * @param tvdb its TVDB id
   * @return the outcome, the library id in {@link Result#id()} (0: not in the library)
   */
  @Nonnull
  public Result sonarrLibraryFind(int tvdb) {
    return call(Result.ID, () -> Native.libraryFind(Service.SONARR.index(), tvdb));
  }

  /**
   * Finds a movie in Radarr's library.
   *
   * @param tmdb its TMDb id
   * @return the outcome, the library id in {@link Result#id()} (0: not in the library)
   */
  @Nonnull
  public Result radarrLibraryFind(int tmdb) {
    return call(Result.ID, () -> Native.libraryFind(Service.RADARR.index(), tmdb));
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
    return call(Result.ROWS, () -> Native.sonarrReleases(series, season, episode));
  }

  /**
   * Lists the releases Radarr sees for a movie.
   *
   * @param movie the movie's library id
   * @return the outcome with the rows
   */
  @Nonnull
  public Result radarrReleases(int movie) {
    return call(Result.ROWS, () -> Native.radarrReleases(movie));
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
    return call(Result.ID | Result.LOOKUP,
        () -> Native.add(Service.SONARR.index(), tvdb, Native.c(rootFolder), qualityProfile));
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
    return call(Result.ID | Result.LOOKUP,
        () -> Native.add(Service.RADARR.index(), tmdb, Native.c(rootFolder), qualityProfile));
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
    return call(Result.ROWS | Result.LOOKUP | Result.PROFILES,
        () -> Native.sonarrSearchOrAdd(Native.c(imdb), Native.c(title), season, episode, Native.c(profile)));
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
    return call(Result.ROWS | Result.LOOKUP | Result.PROFILES,
        () -> Native.radarrSearchOrAdd(Native.c(imdb), Native.c(profile)));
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
    return call(Result.QUEUE, () -> Native.queue(Service.SONARR.index(), page, pageSize));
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
    return call(Result.QUEUE, () -> Native.queue(Service.RADARR.index(), page, pageSize));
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
   * the service does not know is ERR_NOT_FOUND.
   *
   * @param s {@link Service#SONARR} or {@link Service#RADARR}
   * @param commandId the command's id, from 1
   * @return the outcome with {@link Result#commandState()} and {@link Result#commandMessage()}
   */
  @Nonnull
  public Result commandStatus(@Nonnull Service s, int commandId) {
    if (s != Service.SONARR && s != Service.RADARR) {
      return Result.local(ResultCode.ERR_INVALID_ARG, "commands are Sonarr's and Radarr's");
    }
    return call(Result.COMMAND, () -> Native.commandStatus(s.index(), commandId));
  }

  /**
   * Parses a stored Jackett answer as a live search would.
   *
   * @param json the answer
   * @return the outcome with the rows and indexers
   */
  @Nonnull
  public Result parseJackett(@Nullable String json) {
    return call(Result.ROWS, () -> Native.parse(0, Native.c(json)));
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
    return call(Result.ROWS, () -> Native.parseBytes(0, json, json == null ? 0 : json.length));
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
    return call(Result.ROWS, () -> Native.parseBytes(1, json, json == null ? 0 : json.length));
  }

  /**
   * Parses a stored Sonarr or Radarr release list.
   *
   * @param json the answer
   * @return the outcome with the rows
   */
  @Nonnull
  public Result parseArrReleases(@Nullable String json) {
    return call(Result.ROWS, () -> Native.parse(1, Native.c(json)));
  }

  /**
   * Parses a stored Torznab indexer listing.
   *
   * @param xml the answer
   * @return the outcome with the indexers
   */
  @Nonnull
  public Result parseTorznabIndexers(@Nullable String xml) {
    return call(Result.ROWS, () -> Native.parse(2, Native.c(xml)));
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
    if (Native.LOCK.isHeldByCurrentThread()) {
      return new Validation(HandlerCode.E_CONFIG, "{\"error\":\"called from inside a transport\"}");
    }
    try {
      Native.LOCK.lockInterruptibly();
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
      return new Validation(HandlerCode.E_NETWORK, "{\"error\":\"interrupted\"}");
    }
    try {
      apply(false);
      Native.takeTransportError();
      byte[][] out = new byte[1][];
      int rc = Native.validate(Native.c(runtimeType), Native.c(settingsJson), out);
      Native.takeTransportError();
      return new Validation(rc, out[0] == null ? "" : Native.utf8(out[0]));
    } catch (OutOfMemoryError e) {
      return new Validation(HandlerCode.E_BUFFER, "{\"error\":\"out of memory\"}");
    } finally {
      release();
      Native.LOCK.unlock();
    }
  }

  @Override
  public String toString() {
    StringBuilder b = new StringBuilder("IndexerClient{");
    synchronized (services) {
      for (Service s : Service.values()) {
        Settings v = services[s.index()];
        if (v == null) continue;
        b.append(s.name().toLowerCase(java.util.Locale.ROOT)).append('=')
            .append(v.https ? "https://" : "http://").append(v.host).append(':')
            .append(v.port > 0 ? v.port : 0).append(" key=").append(Secrets.MASK).append(", ");
      }
    }
    b.append("timeoutMs=").append(timeoutMs);
    if (deadlineMs > 0) b.append(", deadlineMs=").append(deadlineMs);
    return b.append(", armed=").append(armed).append('}').toString();
  }

  // ---- Plumbing --------------------------------------------------------------

  private interface Op {
    int run();
  }

  /** A refusal decided before the library is touched, or null to go on. */
  private interface Guard {
    Result check();
  }

  private Result call(int parts, Op op) {
    return call(parts, null, op);
  }

  /** Parts whose presence means the call replaces what the library held. */
  private static final int PRODUCES = Result.ROWS | Result.LOOKUP | Result.PROFILES;

  private Result call(int parts, Guard guard, Op op) {
    if (Native.LOCK.isHeldByCurrentThread()) {
      // The library takes one call at a time, and this thread is inside one.
      return Result.local(ResultCode.ERR_INVALID_ARG, "called from inside a transport");
    }
    try {
      Native.LOCK.lockInterruptibly();
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
      return Result.local(ResultCode.ERR_TRANSPORT, "interrupted while waiting for another call");
    }
    try {
      // A call that produces rows starts from an empty library, so a refusal
      // cannot hand back an earlier call's rows.
      apply((parts & PRODUCES) != 0);
      if (guard != null) {
        Result refused = guard.check();
        if (refused != null) return refused;
      }
      Native.takeTransportError();
      int rc = op.run();
      return Result.collect(rc, parts, rowFields, keys(), setGeneration, resultJson);
    } catch (OutOfMemoryError e) {
      Native.takeTransportError();
      return Result.local(ResultCode.ERR_OOM, "out of memory");
    } finally {
      release();
      Native.LOCK.unlock();
    }
  }

  private Result grab(Service s, Release release) {
    final String name = s.title();
    final int svc = s.index();
    Guard guard = () -> {
      if (release == null) return Result.local(ResultCode.ERR_INVALID_ARG, name + " grab: no release given");
      // Unarmed, the library refuses (and logs) on its own, sending nothing.
      if (!armed) return null;
      if (release.set != setGeneration) {
        return Result.local(ResultCode.ERR_INVALID_ARG, name + " grab: the results \""
            + release.title() + "\" came from are no longer current; search again");
      }
      return null;
    };
    return call(0, guard, () -> Native.grab(svc, release == null ? -1 : release.index));
  }

  private Result searchNow(Service s, int[] ids) {
    final int[] copy = ids == null ? null : ids.clone();
    return call(Result.ID | Result.COMMAND, () -> Native.searchNow(s.index(), copy));
  }

  private String[] keys() {
    synchronized (services) {
      String[] k = new String[services.length];
      for (int i = 0; i < k.length; i++) k[i] = services[i] == null ? null : services[i].key;
      return k;
    }
  }

  /**
   * Puts this client's settings in place in the library; the lock is held.
   * {@code fresh} empties the library first even when it holds this
   * client's settings.
   */
  private void apply(boolean fresh) {
    synchronized (services) {
      if (fresh || loadedId != uid || loadedVersion != version) {
        Native.reset();
        setGeneration++;
        for (int i = 0; i < services.length; i++) {
          Settings s = services[i];
          if (s != null) Native.configure(i, Native.c(s.host), s.port, s.https, Native.c(s.key));
        }
        loadedId = uid;
        loadedVersion = version;
      }
    }
    Native.setTransport(transport);
    Native.setTimeoutMs(timeoutMs);
    Native.setDeadlineMs(deadlineMs);
    Native.armLibraryWrites(armed);
  }

  /** Ends the library's hold on this client's transport; the lock is held. */
  private static void release() {
    Native.setTransport(null);
  }
}
