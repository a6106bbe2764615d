package kestrune.indexer;

import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import javax.annotation.Nonnull;
import javax.annotation.Nullable;

/**
 * The whole outcome of one client call, read from the library before the
 * call returned: nothing in it changes or depends on later calls. Parts an
 * operation does not produce are empty.
 */
public final class Result {
  static final int ROWS = 1; // releases, indexers, stage
  static final int LOOKUP = 2; // lookup rows and match
  static final int PROFILES = 4; // root folder and quality profiles
  static final int ID = 8; // the return value is a library id
  static final int QUEUE = 16; // download queue entries
  static final int COMMAND = 32; // a command: its id (with ID) or its state
  static final int ITEMS = 64; // an item list
  static final int OFFLINE = 128; // produces its parts without sending

  private final int rc;
  private final ResultCode code;
  private final String codeName;
  private final String message;
  private final int httpStatus;
  private final int retryAfterSeconds;
  private final String transportError;
  private final List<String> warnings;
  private final List<LogStep> testLog;
  private final int id;
  private final int stage;
  private final List<Release> releases;
  private final List<Indexer> indexers;
  private final int indexersErrored;
  private final List<LookupRow> lookup;
  private final int lookupMatch;
  private final String rootFolder;
  private final List<QualityProfile> qualityProfiles;
  private final String json;
  private final List<QueueEntry> queue;
  private final int queueTotal;
  private final String queueJson;
  private final CommandState commandState;
  private final String commandMessage;
  private final int commandResult;
  private final List<Item> items;
  private final int itemTotal;
  private final String itemsJson;

  private Result(Builder b) {
    rc = b.rc;
    code = b.code;
    codeName = b.codeName;
    message = b.message;
    httpStatus = b.httpStatus;
    retryAfterSeconds = b.retryAfterSeconds;
    transportError = b.transportError;
    warnings = Collections.unmodifiableList(b.warnings);
    testLog = Collections.unmodifiableList(b.testLog);
    id = b.id;
    stage = b.stage;
    releases = Collections.unmodifiableList(b.releases);
    indexers = Collections.unmodifiableList(b.indexers);
    indexersErrored = b.indexersErrored;
    lookup = Collections.unmodifiableList(b.lookup);
    lookupMatch = b.lookupMatch;
    rootFolder = b.rootFolder;
    qualityProfiles = Collections.unmodifiableList(b.qualityProfiles);
    json = b.json;
    queue = Collections.unmodifiableList(b.queue);
    queueTotal = b.queueTotal;
    queueJson = b.queueJson;
    commandState = b.commandState;
    commandMessage = b.commandMessage;
    commandResult = b.commandResult;
    items = Collections.unmodifiableList(b.items);
    itemTotal = b.itemTotal;
    itemsJson = b.itemsJson;
  }

  /**
   * The code; library finds and adds that return an id give OK.
   *
   * @return the code; library finds and adds that return an id give OK
   */
  @Nonnull
  public ResultCode code() {
    return code;
  }

  /**
   * The number the library returned (an id for finds and adds).
   *
   * @return the number the library returned (an id for finds and adds)
   */
  public int rawCode() {
    return rc;
  }

  /**
   * The library's name of the code ("OK", "ERR_HTTP", ...).
   *
   * @return the library's name of the code ("OK", "ERR_HTTP", ...)
   */
  @Nonnull
  public String codeName() {
    return codeName;
  }

  /**
   * Whether the call succeeded: true for OK and for PARTIAL. PARTIAL means
   * some indexers failed while others answered: the rows are those
   * of the indexers that answered and are usable as they stand; {@link
   * #indexers()} and {@link #indexersErrored()} tell which failed.
   *
   * @return true for OK and PARTIAL
   */
  public boolean succeeded() {
    return code.succeeded();
  }

  /**
   * Message of the call's last failure; "" when none.
   *
   * @return message of the call's last failure; "" when none
   */
  @Nonnull
  public String message() {
    return message;
  }

  /**
   * HTTP status of the call's last request; 0 when none was sent.
   *
   * @return HTTP status of the call's last request; 0 when none was sent
   */
  public int httpStatus() {
    return httpStatus;
  }

  /**
   * The wait the call's last answer asked for in its {@code Retry-After}
   * header (seconds, or an HTTP date against the clock when it came): with
   * {@link ResultCode#ERR_RATE_LIMITED} (HTTP 429), or a 503. Only a {@link
   * Transport.Exchange} brings answer headers back.
   *
   * @return seconds, 0 for a date past; -1 when the last request had no
   *     answer or its answer no readable Retry-After
   */
  public int retryAfterSeconds() {
    return retryAfterSeconds;
  }

  /**
   * The host transport's own text of the call's last failed request, key removed; "" when none.
   *
   * @return the host transport's own text of the call's last failed request, key removed; "" when none
   */
  @Nonnull
  public String transportError() {
    return transportError;
  }

  /**
   * The warnings.
   *
   * @return the warnings
   */
  @Nonnull
  public List<String> warnings() {
    return warnings;
  }

  /**
   * The test log.
   *
   * @return the test log
   */
  @Nonnull
  public List<LogStep> testLog() {
    return testLog;
  }

  /**
   * Library id of a find (0: not in the library) or an add, or the command id
   * of a search now; -1 otherwise.
   *
   * @return that id; -1 otherwise
   */
  public int id() {
    return id;
  }

  /**
   * Step of a Jackett or Prowlarr search that produced the rows: 0 none, 1 IMDb id, 2 title, 3
   * query.
   *
   * @return step of a Jackett or Prowlarr search that produced the rows: 0 none, 1 IMDb id, 2
   *     title, 3 query
   */
  public int stage() {
    return stage;
  }

  /**
   * The releases.
   *
   * @return the releases
   */
  @Nonnull
  public List<Release> releases() {
    return releases;
  }

  /**
   * The indexers.
   *
   * @return the indexers
   */
  @Nonnull
  public List<Indexer> indexers() {
    return indexers;
  }

  /**
   * The indexers errored.
   *
   * @return the indexers errored
   */
  public int indexersErrored() {
    return indexersErrored;
  }

  /**
   * The lookup.
   *
   * @return the lookup
   */
  @Nonnull
  public List<LookupRow> lookup() {
    return lookup;
  }

  /**
   * Index of the matching lookup row; -1 for none.
   *
   * @return index of the matching lookup row; -1 for none
   */
  public int lookupMatch() {
    return lookupMatch;
  }

  /**
   * The root folder.
   *
   * @return the root folder
   */
  @Nonnull
  public String rootFolder() {
    return rootFolder;
  }

  /**
   * The quality profiles.
   *
   * @return the quality profiles
   */
  @Nonnull
  public List<QualityProfile> qualityProfiles() {
    return qualityProfiles;
  }

  /**
   * The library's result JSON of a call that produces rows (stage, rc,
   * results, indexers, warnings), when the client was asked for it ({@link
   * IndexerClient#setResultJson}); "" otherwise and for other calls.
   *
   * @return the JSON text or ""
   */
  @Nonnull
  public String json() {
    return json;
  }

  /**
   * Entries of a queue call's page (at most 1000); empty for other calls.
   *
   * @return the entries, in the service's order
   */
  @Nonnull
  public List<QueueEntry> queue() {
    return queue;
  }

  /**
   * Entries the service holds on all pages.
   *
   * @return that number; -1 when unknown or not a queue call
   */
  public int queueTotal() {
    return queueTotal;
  }

  /**
   * The library's queue document of a successful queue call (service, page,
   * page_size, count, total, entries), keys masked.
   *
   * @return the document; "" for other calls and failures
   */
  @Nonnull
  public String queueJson() {
    return queueJson;
  }

  /**
   * State of the command a status call asked for.
   *
   * @return the state; null for other calls and failures
   */
  @Nullable
  public CommandState commandState() {
    return commandState;
  }

  /**
   * The service's message of a search now or status call.
   *
   * @return the message; "" when none, and for a call that read no command
   *     answer (refused or failed)
   */
  @Nonnull
  public String commandMessage() {
    return commandMessage;
  }

  /**
   * The service's result of the command, from the same answer as {@link
   * #commandMessage()}. A command can end {@link CommandState#COMPLETED} and
   * still be unsuccessful: it ran to its end without doing its work.
   *
   * @return 1 successful, -1 unsuccessful, 0 unknown or not given (and for
   *     a call that read no command answer)
   */
  public int commandResult() {
    return commandResult;
  }

  /**
   * The items of a list call (calendar, history, wanted, health, disk
   * space), at most 10,000, in the service's order (history: oldest first);
   * empty for other calls and failures.
   *
   * @return the items
   */
  @Nonnull
  public List<Item> items() {
    return items;
  }

  /**
   * The number of records the service holds on all pages of a wanted list.
   *
   * @return that number; -1 when the answer gave none, and for other calls
   */
  public int itemTotal() {
    return itemTotal;
  }

  /**
   * The library's document of a list call's items ({@code {"service":
   * "sonarr", "list": "calendar", "items": [...]}}, each item its filled
   * fields by {@link ItemField#jsonName()}), when the client was asked for
   * JSON ({@link IndexerClient#setResultJson}); keys masked.
   *
   * @return the document; "" otherwise, for failures and for other calls
   */
  @Nonnull
  public String itemsJson() {
    return itemsJson;
  }

  @Override
  public String toString() {
    StringBuilder b = new StringBuilder("Result{").append(codeName);
    if (httpStatus != 0) b.append(", http=").append(httpStatus);
    if (retryAfterSeconds >= 0) b.append(", retryAfter=").append(retryAfterSeconds).append(" s");
    if (!message.isEmpty()) b.append(", message=").append(message);
    if (!transportError.isEmpty()) b.append(", transport=").append(transportError);
    if (id >= 0) b.append(", id=").append(id);
    if (!releases.isEmpty()) b.append(", releases=").append(releases.size());
    if (!indexers.isEmpty()) b.append(", indexers=").append(indexers.size());
    if (!lookup.isEmpty()) b.append(", lookup=").append(lookup.size());
    if (!queue.isEmpty()) b.append(", queue=").append(queue.size());
    if (!items.isEmpty()) b.append(", items=").append(items.size());
    if (commandState != null) b.append(", command=").append(commandState);
    if (commandResult != 0) b.append(commandResult > 0 ? ", successful" : ", unsuccessful");
    if (!warnings.isEmpty()) b.append(", warnings=").append(warnings.size());
    return b.append('}').toString();
  }

  /** Rows read per bulk call: bounds the glue's scratch memory. */
  private static final int BLOCK_ROWS = 4096;

  /**
   * Reads the outcome of the call on session {@code h} that returned
   * {@code rc}; the client's lock is held. {@code set} identifies the library's current result set, and
   * {@code json} asks for the result JSON of a call that produces rows.
   */
  static Result collect(long h, int rc, int parts, String[] rowFields, String[] keys, long set, boolean json) {
    Builder b = new Builder();
    b.rc = rc;
    boolean isId = (parts & ID) != 0 && rc >= 0;
    // a status call answers the state, 0 to 7, where others answer a code
    boolean isState = (parts & COMMAND) != 0 && (parts & ID) == 0 && rc >= 0;
    if (isState) {
      b.commandState = CommandState.of(rc);
      isId = true;
    }
    b.code = isId ? ResultCode.OK : ResultCode.of(rc);
    b.codeName = text(Native.strerror(isId ? 0 : rc));
    b.id = isId && !isState ? rc : -1;
    b.message = Secrets.mask(text(Native.lastError(h)), keys);
    b.httpStatus = Native.lastHttpCode(h);
    b.retryAfterSeconds = Native.retryAfterSeconds(h);
    byte[] te = Native.takeTransportError(h);
    b.transportError = te == null ? "" : Secrets.mask(text(te), keys);
    for (byte[] w : Native.warnings(h)) b.warnings.add(Secrets.mask(text(w), keys));
    byte[][] log = Native.testLog(h);
    for (int i = 0; i + 1 < log.length; i += 2) {
      b.testLog.add(new LogStep(text(log[i]), Secrets.mask(text(log[i + 1]), keys)));
    }
    if ((parts & ROWS) != 0) {
      b.stage = Native.searchStage(h);
      readReleases(h, b.releases, rowFields, set);
      int n = Native.indexerCount(h);
      for (int i = 0; i < n; i++) {
        byte[][] s = Native.indexerStrings(h, i);
        int[] v = Native.indexerNumbers(h, i);
        b.indexers.add(new Indexer(text(s[0]), text(s[1]), v[0], v[1], Secrets.mask(text(s[2]), keys)));
      }
      b.indexersErrored = Native.indexersErrored(h);
      if (json) b.json = resultJson(h, keys);
    }
    if ((parts & LOOKUP) != 0) {
      int n = Native.lookupCount(h);
      for (int i = 0; i < n; i++) {
        byte[][] raw = Native.lookupTexts(h, i);
        String[] t = new String[raw.length];
        for (int k = 0; k < raw.length; k++) t[k] = text(raw[k]);
        b.lookup.add(new LookupRow(t, Native.lookupNumbers(h, i)));
      }
      b.lookupMatch = n > 0 ? Native.lookupMatch(h) : -1;
    }
    if ((parts & PROFILES) != 0) {
      b.rootFolder = text(Native.rootFolder(h));
      int[] ids = Native.qualityProfileIds(h);
      byte[][] names = Native.qualityProfileNames(h);
      for (int i = 0; i < ids.length && i < names.length; i++) {
        b.qualityProfiles.add(new QualityProfile(ids[i], text(names[i])));
      }
    }
    if ((parts & QUEUE) != 0) {
      int n = Native.queueCount(h);
      for (int i = 0; i < n; i++) {
        byte[][] raw = Native.queueTexts(h, i);
        String[] t = new String[raw.length];
        for (int k = 0; k < raw.length; k++) t[k] = text(raw[k]);
        t[QueueEntry.ERROR] = Secrets.mask(t[QueueEntry.ERROR], keys); // a client's error may quote a URL
        b.queue.add(new QueueEntry(t, Native.queueNumbers(h, i)));
      }
      b.queueTotal = rc == 0 ? Native.queueTotal(h) : -1;
      b.queueJson = rc == 0 ? Secrets.mask(text(Native.queueJson(h)), keys) : "";
    }
    if ((parts & ITEMS) != 0) {
      int n = Native.itemCount(h);
      if (b.items instanceof ArrayList) ((ArrayList<Item>) b.items).ensureCapacity(n);
      for (int i = 0; i < n; i++) {
        byte[][] raw = Native.itemTexts(h, i);
        String[] t = new String[raw.length];
        // a health check's message may quote a URL with its key
        for (int k = 0; k < raw.length; k++) t[k] = Secrets.mask(text(raw[k]), keys);
        b.items.add(new Item(t, Native.itemNumbers(h, i)));
      }
      b.itemTotal = Native.itemTotal(h);
      if (json && rc >= 0) b.itemsJson = Secrets.mask(text(Native.itemsJson(h)), keys);
    }
    // the library keeps the last answer's message and result through calls
    // that read none; this call's outcome has them only when it read one
    if ((parts & COMMAND) != 0 && rc >= 0) {
      b.commandMessage = Secrets.mask(text(Native.commandMessage(h)), keys);
      b.commandResult = Native.commandResult(h);
    }
    return new Result(b);
  }

  private static void readReleases(long h, List<Release> out, String[] rowFields, long set) {
    int count = Native.resultCount(h);
    if (out instanceof ArrayList) ((ArrayList<Release>) out).ensureCapacity(count);
    for (int from = 0; from < count; from += BLOCK_ROWS) {
      int n = Math.min(BLOCK_ROWS, count - from);
      int[] textEnds = new int[n * Release.TEXTS.length];
      Object[] wide = new Object[3];
      byte[] texts = Native.resultTexts(h, from, n, textEnds, wide);
      long[] numbers = Native.resultNumbers(h, from, n);
      int[] categoryEnds = new int[n];
      int[] categories = Native.resultCategories(h, from, n, categoryEnds);
      Release.Block block = new Release.Block(texts, textEnds, (char[]) wide[0], (int[]) wide[1], (int[]) wide[2],
          numbers, categories, categoryEnds);
      for (int r = 0; r < n; r++) {
        Map<String, String> fields = Collections.emptyMap();
        if (rowFields.length > 0) {
          fields = new HashMap<>();
          for (String f : rowFields) fields.put(f, text(Native.resultField(h, from + r, Native.c(f))));
        }
        out.add(new Release(block, r, fields, set, from + r));
      }
    }
  }

  /**
   * The result JSON, masked; decoded once, and masked only when a key or an
   * apikey parameter may be in it, since it can be larger than the answer.
   */
  private static String resultJson(long h, String[] keys) {
    int[] info = {1, 0};
    Object o = Native.resultJsonText(h, Secrets.needles(keys), info);
    String j = o instanceof char[] ? new String((char[]) o, 0, info[1]) : text((byte[]) o);
    return info[0] != 0 ? Secrets.mask(j, keys) : j;
  }

  /** A call the binding refused or could not finish; nothing of the library is read. */
  static Result local(ResultCode code, String message) {
    Builder b = new Builder();
    b.rc = code.value();
    b.code = code;
    b.codeName = code.name();
    b.message = message;
    return new Result(b);
  }

  private static String text(byte[] b) {
    return Native.utf8(b);
  }

  private static final class Builder {
    int rc;
    ResultCode code = ResultCode.OK;
    String codeName = "OK";
    String message = "";
    int httpStatus;
    int retryAfterSeconds = -1;
    String transportError = "";
    final List<String> warnings = new ArrayList<>();
    final List<LogStep> testLog = new ArrayList<>();
    int id = -1;
    int stage;
    final List<Release> releases = new ArrayList<>();
    final List<Indexer> indexers = new ArrayList<>();
    int indexersErrored;
    final List<LookupRow> lookup = new ArrayList<>();
    int lookupMatch = -1;
    String rootFolder = "";
    final List<QualityProfile> qualityProfiles = new ArrayList<>();
    String json = "";
    final List<QueueEntry> queue = new ArrayList<>();
    int queueTotal = -1;
    String queueJson = "";
    CommandState commandState;
    String commandMessage = "";
    int commandResult;
    final List<Item> items = new ArrayList<>();
    int itemTotal = -1;
    String itemsJson = "";
  }
}
