package kestrune.indexer;

import java.util.Objects;
import javax.annotation.Nonnull;

/**
 * One entry of a Sonarr or Radarr download queue: what a download client
 * holds for the service, and how far it is. Unknown numbers are -1, unknown
 * texts "".
 */
public final class QueueEntry {
  /** Names of the text fields in the positions the glue reads them. */
  static final String[] TEXTS = {
    "title", "status", "trackedState", "trackedStatus", "protocol", "client", "indexer", "downloadId", "error"
  };

  /** Names of the number fields in the positions the glue reads them. */
  static final String[] NUMBERS = {
    "id", "itemId", "episodeId", "size", "sizeLeft", "permille", "timeLeftSeconds", "eta"
  };

  /** Position of the error text, which may quote a URL with its key. */
  static final int ERROR = 8;

  private final String title;
  private final String status;
  private final String trackedState;
  private final String trackedStatus;
  private final String protocol;
  private final String client;
  private final String indexer;
  private final String downloadId;
  private final String error;
  private final int id;
  private final int itemId;
  private final int episodeId;
  private final long size;
  private final long sizeLeft;
  private final int permille;
  private final long timeLeftSeconds;
  private final long eta;

  QueueEntry(String[] s, long[] v) {
    title = s[0];
    status = s[1];
    trackedState = s[2];
    trackedStatus = s[3];
    protocol = s[4];
    client = s[5];
    indexer = s[6];
    downloadId = s[7];
    error = s[8];
    id = (int) v[0];
    itemId = (int) v[1];
    episodeId = (int) v[2];
    size = v[3];
    sizeLeft = v[4];
    permille = (int) v[5];
    timeLeftSeconds = v[6];
    eta = v[7];
  }

  /**
   * The entry's id in the service's queue.
   *
   * @return the id; -1 unknown
   */
  public int id() {
    return id;
  }

  /**
   * The series (Sonarr) or movie (Radarr) the download is for.
   *
   * @return its id in the service's library; -1 unknown
   */
  public int itemId() {
    return itemId;
  }

  /**
   * Sonarr: the episode's id; -1 for Radarr.
   *
   * @return the episode's id; -1 unknown and for Radarr
   */
  public int episodeId() {
    return episodeId;
  }

  /**
   * The download's title.
   *
   * @return the title as the service gives it
   */
  @Nonnull
  public String title() {
    return title;
  }

  /**
   * The state as the service sends it: "downloading", "queued", "paused", "completed", "failed", ...
   *
   * @return the state as sent
   */
  @Nonnull
  public String status() {
    return status;
  }

  /**
   * How the service follows the download ("downloading", "importPending", "failedPending", ...).
   *
   * @return how the service follows the download ("downloading", "importPending", "failedPending", ...)
   */
  @Nonnull
  public String trackedState() {
    return trackedState;
  }

  /**
   * How well that goes: "ok", "warning" or "error".
   *
   * @return how well that goes: "ok", "warning" or "error"
   */
  @Nonnull
  public String trackedStatus() {
    return trackedStatus;
  }

  /**
   * "torrent" or "usenet".
   *
   * @return "torrent" or "usenet"
   */
  @Nonnull
  public String protocol() {
    return protocol;
  }

  /**
   * The download client's name.
   *
   * @return the download client's name
   */
  @Nonnull
  public String client() {
    return client;
  }

  /**
   * The indexer the release came from.
   *
   * @return its name; "" when the service does not know it
   */
  @Nonnull
  public String indexer() {
    return indexer;
  }

  /**
   * The download client's own id of the download.
   *
   * @return the download client's own id of the download
   */
  @Nonnull
  public String downloadId() {
    return downloadId;
  }

  /**
   * Why the download is stuck or failed; "" when nothing is wrong.
   *
   * @return why the download is stuck or failed; "" when nothing is wrong
   */
  @Nonnull
  public String error() {
    return error;
  }

  /**
   * Bytes in all.
   *
   * @return bytes in all; -1 unknown
   */
  public long size() {
    return size;
  }

  /**
   * Bytes still to fetch.
   *
   * @return bytes still to fetch; -1 unknown
   */
  public long sizeLeft() {
    return sizeLeft;
  }

  /**
   * Done so far in thousandths, 0 to 1000; -1 when a size is unknown or 0.
   *
   * @return done so far in thousandths, 0 to 1000; -1 when a size is unknown or 0
   */
  public int permille() {
    return permille;
  }

  /**
   * Done so far as a fraction from 0 to 1; -1 when unknown.
   *
   * @return done so far as a fraction from 0 to 1; -1 when unknown
   */
  public double progress() {
    return permille < 0 ? -1 : permille / 1000.0;
  }

  /**
   * Seconds the client expects to need still.
   *
   * @return seconds the client expects to need still; -1 unknown
   */
  public long timeLeftSeconds() {
    return timeLeftSeconds;
  }

  /**
   * When the client expects to finish, in seconds since 1970-01-01 UTC.
   *
   * @return seconds since 1970-01-01 UTC; -1 unknown
   */
  public long eta() {
    return eta;
  }

  @Override
  public boolean equals(Object o) {
    if (this == o) return true;
    if (!(o instanceof QueueEntry)) return false;
    QueueEntry x = (QueueEntry) o;
    return id == x.id && itemId == x.itemId && episodeId == x.episodeId && size == x.size
        && sizeLeft == x.sizeLeft && permille == x.permille && timeLeftSeconds == x.timeLeftSeconds
        && eta == x.eta && title.equals(x.title) && status.equals(x.status)
        && trackedState.equals(x.trackedState) && trackedStatus.equals(x.trackedStatus)
        && protocol.equals(x.protocol) && client.equals(x.client) && indexer.equals(x.indexer)
        && downloadId.equals(x.downloadId) && error.equals(x.error);
  }

  @Override
  public int hashCode() {
    return Objects.hash(title, status, trackedState, trackedStatus, protocol, client, indexer, downloadId,
        error, id, itemId, episodeId, size, sizeLeft, permille, timeLeftSeconds, eta);
  }

  @Override
  @Nonnull
  public String toString() {
    return "QueueEntry{" + title + ", " + status + (permille >= 0 ? ", " + permille / 10.0 + "%" : "")
        + (error.isEmpty() ? "" : ", error=" + error) + "}";
  }
}
