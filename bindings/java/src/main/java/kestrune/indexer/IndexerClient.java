package kestrune.indexer;

import java.util.concurrent.atomic.AtomicLong;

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

  private final long uid = IDS.incrementAndGet();
  private final Transport transport;
  private final Settings[] services = new Settings[3];
  private long version;
  private volatile int timeoutMs = 100000;
  private volatile int deadlineMs;
  private volatile boolean armed;
  private volatile String[] rowFields = new String[0];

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

  /** A client whose requests go through {@code transport}. */
  public IndexerClient(Transport transport) {
    if (transport == null) throw new NullPointerException("transport");
    this.transport = transport;
  }

  /** A client on {@link HttpTransport}. */
  public IndexerClient() {
    this(new HttpTransport());
  }

  public static String version() {
    Native.LOCK.lock();
    try {
      return Native.utf8(Native.version());
    } finally {
      Native.LOCK.unlock();
    }
  }

  /** Bare number of an IMDb id ("tt0000123" gives "123"); "" when unusable. */
  public static String imdbNumeric(String id) {
    Native.LOCK.lock();
    try {
      return Native.utf8(Native.imdbNumeric(Native.c(id)));
    } finally {
      Native.LOCK.unlock();
    }
  }

  public static int defaultPort(Service s) {
    Native.LOCK.lock();
    try {
      return Native.defaultPort(s.index());
    } finally {
      Native.LOCK.unlock();
    }
  }

  // ---- Settings of this client ---------------------------------------------

  /** Request time-out in milliseconds handed to the transport; 0 or below means 100000. */
  public void setTimeoutMs(int ms) {
    timeoutMs = ms > 0 ? ms : 100000;
  }

  public int timeoutMs() {
    return timeoutMs;
  }

  /**
   * One time budget in milliseconds for all the requests of each call of this
   * client (a search-or-add sends several); 0 or below switches it off (the
   * default). Each request's time-out is the smaller of {@link #timeoutMs()}
   * and what remains; once nothing remains the call ends with ERR_TRANSPORT
   * without sending more.
   */
  public void setDeadlineMs(int ms) {
    deadlineMs = ms > 0 ? ms : 0;
  }

  public int deadlineMs() {
    return deadlineMs;
  }

  /** Arms (or disarms) library writes: adds, search-or-add and grabs need it. */
  public void armLibraryWrites(boolean on) {
    armed = on;
  }

  public boolean libraryWritesArmed() {
    return armed;
  }

  /** Members of each row's answer object to read into {@link Release#field}. */
  public void setRowFields(String... names) {
    rowFields = names == null ? new String[0] : names.clone();
  }

  /** Base URL of a configured service ("http://host:port"); "" when not configured. */
  public String baseUrl(Service s) {
    Native.LOCK.lock();
    try {
      apply();
      return Native.utf8(Native.baseUrl(s.index()));
    } finally {
      Native.LOCK.unlock();
    }
  }

  // ---- Operations ----------------------------------------------------------

  /** Configures Jackett; port 0 or below for the default. The previous settings stay on failure. */
  public Result jackettConfigure(String host, int port, boolean https, String apiKey) {
    return configure(Service.JACKETT, host, port, https, apiKey);
  }

  public Result sonarrConfigure(String host, int port, boolean https, String apiKey) {
    return configure(Service.SONARR, host, port, https, apiKey);
  }

  public Result radarrConfigure(String host, int port, boolean https, String apiKey) {
    return configure(Service.RADARR, host, port, https, apiKey);
  }

  public Result configure(Service s, String host, int port, boolean https, String apiKey) {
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

  /** Lists the configured Jackett indexers into {@link Result#indexers()}. */
  public Result jackettTest() {
    return call(Result.ROWS, () -> Native.test(0));
  }

  /** Fetches the root folder and quality profiles. */
  public Result sonarrTest() {
    return call(Result.PROFILES, () -> Native.test(1));
  }

  public Result radarrTest() {
    return call(Result.PROFILES, () -> Native.test(2));
  }

  /** Searches by IMDb id, then by title, then by free query, stopping at the first step with rows. */
  public Result jackettSearchImdb(String imdb, String title, String query) {
    return call(Result.ROWS, () -> Native.jackettSearchImdb(Native.c(imdb), Native.c(title), Native.c(query)));
  }

  public Result jackettSearchQuery(String query) {
    return call(Result.ROWS, () -> Native.jackettSearchQuery(Native.c(query)));
  }

  public Result sonarrLookup(String imdb, String title) {
    return call(Result.LOOKUP, () -> Native.sonarrLookup(Native.c(imdb), Native.c(title)));
  }

  public Result radarrLookupImdb(String imdb) {
    return call(Result.LOOKUP, () -> Native.radarrLookupImdb(Native.c(imdb)));
  }

  /** Library id of the series with this TVDB id in {@link Result#id()} (0: not in the library). */
  public Result sonarrLibraryFind(int tvdb) {
    return call(Result.ID, () -> Native.libraryFind(1, tvdb));
  }

  public Result radarrLibraryFind(int tmdb) {
    return call(Result.ID, () -> Native.libraryFind(2, tmdb));
  }

  /** Releases of one episode (episode > 0) or of a whole season (episode 0). */
  public Result sonarrReleases(int series, int season, int episode) {
    return call(Result.ROWS, () -> Native.sonarrReleases(series, season, episode));
  }

  public Result radarrReleases(int movie) {
    return call(Result.ROWS, () -> Native.radarrReleases(movie));
  }

  /** Adds the series unmonitored; the new library id in {@link Result#id()}. Needs arming. */
  public Result sonarrAddSeries(int tvdb, String rootFolder, int qualityProfile) {
    return call(Result.ID | Result.LOOKUP, () -> Native.add(1, tvdb, Native.c(rootFolder), qualityProfile));
  }

  public Result radarrAddMovie(int tmdb, String rootFolder, int qualityProfile) {
    return call(Result.ID | Result.LOOKUP, () -> Native.add(2, tmdb, Native.c(rootFolder), qualityProfile));
  }

  /** Lookup, library check, add when missing, release search. Needs arming. */
  public Result sonarrSearchOrAdd(String imdb, String title, int season, int episode, String profile) {
    return call(Result.ROWS | Result.LOOKUP | Result.PROFILES,
        () -> Native.sonarrSearchOrAdd(Native.c(imdb), Native.c(title), season, episode, Native.c(profile)));
  }

  public Result radarrSearchOrAdd(String imdb, String profile) {
    return call(Result.ROWS | Result.LOOKUP | Result.PROFILES,
        () -> Native.radarrSearchOrAdd(Native.c(imdb), Native.c(profile)));
  }

  /**
   * Has Sonarr fetch {@code release} through its download client (POST
   * /api/v3/release with the release's guid and indexer id). Needs arming.
   *
   * <p>The release must be a row of this client's latest Sonarr release
   * search ({@link #sonarrReleases} or {@link #sonarrSearchOrAdd}) that the
   * library still holds: it is found there by guid and title, never by its
   * position. When another client's call came in between (the library then
   * holds that client's state), or the current results are not this
   * client's Sonarr release search, or the release is not among them, the
   * grab is refused with ERR_INVALID_ARG and nothing is sent: search again
   * and grab from the new result. ERR_NOT_FOUND means Sonarr no longer holds
   * the release (its search results expire). The current results stay, so
   * further rows can be grabbed.
   */
  public Result sonarrGrab(Release release) {
    return grab(Service.SONARR, release);
  }

  /** As {@link #sonarrGrab}, for a row of this client's latest Radarr release search. */
  public Result radarrGrab(Release release) {
    return grab(Service.RADARR, release);
  }

  /**
   * One page of Sonarr's download queue (page from 1, 1 to 1000 entries a
   * page) into {@link Result#queue()}, with each download's progress. An
   * empty queue is OK with no entries.
   */
  public Result sonarrQueue(int page, int pageSize) {
    return call(Result.QUEUE, () -> Native.queue(Service.SONARR.index(), page, pageSize));
  }

  public Result radarrQueue(int page, int pageSize) {
    return call(Result.QUEUE, () -> Native.queue(Service.RADARR.index(), page, pageSize));
  }

  /**
   * Has Sonarr search these episodes now (monitored or not) and grab what it
   * finds by its own rules; the command's id in {@link Result#id()} for
   * {@link #commandStatus}. 1 to 1000 ids, each 1 or more. Needs arming.
   * ERR_JSON means the answer carried no id: the command may still run.
   */
  public Result sonarrSearchEpisodes(int... episodeIds) {
    return searchNow(Service.SONARR, episodeIds);
  }

  /** As {@link #sonarrSearchEpisodes}, for Radarr's movies. */
  public Result radarrSearchMovies(int... movieIds) {
    return searchNow(Service.RADARR, movieIds);
  }

  /**
   * The state of a Sonarr or Radarr command in {@link Result#commandState()}
   * and its message in {@link Result#commandMessage()}; ERR_NOT_FOUND when
   * the service does not know the id.
   */
  public Result commandStatus(Service s, int commandId) {
    if (s != Service.SONARR && s != Service.RADARR) {
      return Result.local(ResultCode.ERR_INVALID_ARG, "commands are Sonarr's and Radarr's");
    }
    return call(Result.COMMAND, () -> Native.commandStatus(s.index(), commandId));
  }

  /** Parses a stored Jackett answer as a live search would. */
  public Result parseJackett(String json) {
    return call(Result.ROWS, () -> Native.parse(0, Native.c(json)));
  }

  public Result parseArrReleases(String json) {
    return call(Result.ROWS, () -> Native.parse(1, Native.c(json)));
  }

  public Result parseTorznabIndexers(String xml) {
    return call(Result.ROWS, () -> Native.parse(2, Native.c(xml)));
  }

  /**
   * Validates a settings JSON for "JACKETT", "SONARR" or "RADARR" with a
   * connection test through this client's transport; the client's own
   * services are untouched.
   */
  public Validation validate(String runtimeType, String settingsJson) {
    if (Native.LOCK.isHeldByCurrentThread()) {
      return new Validation(-8, "{\"error\":\"called from inside a transport\"}");
    }
    Native.LOCK.lock();
    try {
      apply();
      Native.takeTransportError();
      byte[][] out = new byte[1][];
      int rc = Native.validate(Native.c(runtimeType), Native.c(settingsJson), out);
      Native.takeTransportError();
      return new Validation(rc, out[0] == null ? "" : Native.utf8(out[0]));
    } catch (OutOfMemoryError e) {
      return new Validation(-9, "{\"error\":\"out of memory\"}");
    } finally {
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

  private Result call(int parts, Guard guard, Op op) {
    if (Native.LOCK.isHeldByCurrentThread()) {
      // The library takes one call at a time, and this thread is inside one.
      return Result.local(ResultCode.ERR_INVALID_ARG, "called from inside a transport");
    }
    Native.LOCK.lock();
    try {
      if (guard != null) {
        Result refused = guard.check();
        if (refused != null) return refused;
      }
      apply();
      Native.takeTransportError();
      int rc = op.run();
      return Result.collect(rc, parts, rowFields, keys());
    } catch (OutOfMemoryError e) {
      Native.takeTransportError();
      return Result.local(ResultCode.ERR_OOM, "out of memory");
    } finally {
      Native.LOCK.unlock();
    }
  }

  private Result grab(Service s, Release release) {
    final String name = s == Service.SONARR ? "Sonarr" : "Radarr";
    final int svc = s.index();
    Guard guard = () -> {
      if (release == null) return Result.local(ResultCode.ERR_INVALID_ARG, name + " grab: no release given");
      // Unarmed, the library refuses (and logs) on its own, sending nothing.
      if (!armed) return null;
      // Checked before apply(): another client's settings in the library
      // mean its results are there (or were reset), not this client's.
      if (loadedId != uid || loadedVersion != version) {
        return Result.local(ResultCode.ERR_INVALID_ARG, name
            + " grab: another client's call came after this client's release search; search again");
      }
      if (Native.findRow(Native.c(release.guid()), Native.c(release.title())) < 0) {
        return Result.local(ResultCode.ERR_INVALID_ARG, name + " grab: \"" + release.title()
            + "\" is not among the current results; search again");
      }
      return null;
    };
    return call(0, guard, () -> {
      int i = release == null ? -1 : Native.findRow(Native.c(release.guid()), Native.c(release.title()));
      return Native.grab(svc, i);
    });
  }

  private Result searchNow(Service s, int[] ids) {
    final int[] copy = ids == null ? null : ids.clone();
    return call(Result.ID | Result.COMMAND, () -> Native.searchNow(s.index(), copy));
  }

  private String[] keys() {
    synchronized (services) {
      String[] k = new String[3];
      for (int i = 0; i < 3; i++) k[i] = services[i] == null ? null : services[i].key;
      return k;
    }
  }

  /** Puts this client's settings in place in the library; the lock is held. */
  private void apply() {
    synchronized (services) {
      if (loadedId != uid || loadedVersion != version) {
        Native.reset();
        for (int i = 0; i < 3; i++) {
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
}
