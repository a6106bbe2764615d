package kestrune.indexer;

import javax.annotation.Nonnull;

/**
 * The fields of an {@link Item}, in the library's order. Which list fills
 * which is told at each; a field the list does not fill is "" or -1.
 */
public enum ItemField {
  /** The episode's or movie's id (calendar, wanted); the record's id (history). */
  ID(false, "id"),
  /** The episode or movie the item is about (history: episodeId or movieId; calendar and wanted: their own id). */
  SUBJECT_ID(false, "subject_id"),
  /** The series' id (Sonarr). */
  SERIES_ID(false, "series_id"),
  /** The episode's or movie's title; history: the release's title. */
  TITLE(true, "title"),
  /** The series' title (Sonarr). */
  SERIES_TITLE(true, "series_title"),
  /** The season number (Sonarr). */
  SEASON(false, "season"),
  /** The episode number (Sonarr). */
  EPISODE(false, "episode"),
  /** Unix seconds: the air date; Radarr: the release date in the range, or the earliest; history: when it happened. */
  DATE(false, "date"),
  /** "airing"; Radarr "cinemas", "digital" or "physical"; history: the event; health: the check's type. */
  KIND(true, "kind"),
  /** 1 when the file is there, 0 when not. */
  HAS_FILE(false, "has_file"),
  /** 1 when monitored, 0 when not. */
  MONITORED(false, "monitored"),
  /** History: the download client's id of the download. */
  DOWNLOAD_ID(true, "download_id"),
  /** History: the quality's name. */
  QUALITY(true, "quality"),
  /** Health: the check that reports. */
  SOURCE(true, "source"),
  /** Health: what it reports. */
  MESSAGE(true, "message"),
  /** Health: the service's page about it. */
  WIKI(true, "wiki"),
  /** Disk space: the path. */
  PATH(true, "path"),
  /** Disk space: the disk's label. */
  LABEL(true, "label"),
  /** Disk space: free bytes. */
  FREE(false, "free"),
  /** Disk space: bytes in all. */
  TOTAL(false, "total");

  private final boolean text;
  private final String json;
  final int position; // among the fields of its kind, as the glue reads them

  ItemField(boolean text, String json) {
    this.text = text;
    this.json = json;
    this.position = Counter.next(text);
  }

  /** Positions by kind, counted while the constants are made. */
  private static final class Counter {
    static int texts;
    static int numbers;

    static int next(boolean text) {
      return text ? texts++ : numbers++;
    }
  }

  /**
   * Whether the field is a text ({@link Item#text}) or a number ({@link Item#number}).
   *
   * @return true for a text
   */
  public boolean isText() {
    return text;
  }

  /**
   * The field's member name in {@link Result#itemsJson()}.
   *
   * @return the name ("series_title")
   */
  @Nonnull
  public String jsonName() {
    return json;
  }
}
