package kestrune.indexer;

import java.util.Arrays;
import javax.annotation.Nonnull;
import javax.annotation.Nullable;

/**
 * One item of a list call: a calendar entry, a history record, a missing
 * episode or movie, a health check or a disk. Which fields a list fills is
 * told at {@link ItemField}; the others are "" and -1, as are fields the
 * answer did not give.
 */
public final class Item {
  /** Names of the text fields in the positions the glue reads them. */
  static final String[] TEXTS = names(true);

  /** Names of the number fields in the positions the glue reads them. */
  static final String[] NUMBERS = names(false);

  private final String[] texts;
  private final long[] numbers;

  Item(String[] texts, long[] numbers) {
    this.texts = texts;
    this.numbers = numbers;
  }

  private static String[] names(boolean text) {
    int n = 0;
    for (ItemField f : ItemField.values()) {
      if (f.isText() == text) n++;
    }
    String[] out = new String[n];
    for (ItemField f : ItemField.values()) {
      if (f.isText() == text) out[f.position] = f.jsonName();
    }
    return out;
  }

  /**
   * A text field.
   *
   * @param f the field
   * @return its text; "" when none, and for a number field
   */
  @Nonnull
  public String text(@Nullable ItemField f) {
    return f != null && f.isText() ? texts[f.position] : "";
  }

  /**
   * A number field.
   *
   * @param f the field
   * @return its number; -1 when none, and for a text field
   */
  public long number(@Nullable ItemField f) {
    return f != null && !f.isText() ? numbers[f.position] : -1;
  }

  private int id(ItemField f) {
    long v = number(f);
    return v >= 0 && v <= Integer.MAX_VALUE ? (int) v : -1;
  }

  /**
   * The episode's or movie's id (calendar, wanted); the record's id (history).
   *
   * @return the id; -1 none
   */
  public int id() {
    return id(ItemField.ID);
  }

  /**
   * The episode or movie the item is about.
   *
   * @return its id; -1 none
   */
  public int subjectId() {
    return id(ItemField.SUBJECT_ID);
  }

  /**
   * The series (Sonarr).
   *
   * @return its id; -1 none
   */
  public int seriesId() {
    return id(ItemField.SERIES_ID);
  }

  /**
   * The episode's or movie's title; a history record's release title.
   *
   * @return the title; "" none
   */
  @Nonnull
  public String title() {
    return text(ItemField.TITLE);
  }

  /**
   * The series' title (Sonarr).
   *
   * @return the title; "" none
   */
  @Nonnull
  public String seriesTitle() {
    return text(ItemField.SERIES_TITLE);
  }

  /**
   * The season number (Sonarr).
   *
   * @return the number; -1 none
   */
  public int season() {
    return id(ItemField.SEASON);
  }

  /**
   * The episode number (Sonarr).
   *
   * @return the number; -1 none
   */
  public int episode() {
    return id(ItemField.EPISODE);
  }

  /**
   * When: the air date, a movie's release date, a history record's time.
   *
   * @return seconds since 1970-01-01 UTC; -1 none
   */
  public long date() {
    return number(ItemField.DATE);
  }

  /**
   * What kind of item: "airing"; "cinemas", "digital", "physical"; a history
   * record's event ("grabbed", "downloadFolderImported", "downloadFailed",
   * ...); a health check's type ("warning", "error", ...).
   *
   * @return the kind; "" none
   */
  @Nonnull
  public String kind() {
    return text(ItemField.KIND);
  }

  /**
   * Whether the episode's or movie's file is there.
   *
   * @return true when the service says so; false when not or not said
   */
  public boolean hasFile() {
    return number(ItemField.HAS_FILE) == 1;
  }

  /**
   * Whether the episode or movie is monitored.
   *
   * @return true when the service says so; false when not or not said
   */
  public boolean monitored() {
    return number(ItemField.MONITORED) == 1;
  }

  /**
   * A history record's download id, as the queue's {@link QueueEntry#downloadId()}.
   *
   * @return the id; "" none
   */
  @Nonnull
  public String downloadId() {
    return text(ItemField.DOWNLOAD_ID);
  }

  /**
   * A history record's quality ("WEBDL-1080p").
   *
   * @return the name; "" none
   */
  @Nonnull
  public String quality() {
    return text(ItemField.QUALITY);
  }

  /**
   * A health check's source ("IndexerStatusCheck").
   *
   * @return the source; "" none
   */
  @Nonnull
  public String source() {
    return text(ItemField.SOURCE);
  }

  /**
   * A health check's message.
   *
   * @return the message; "" none
   */
  @Nonnull
  public String message() {
    return text(ItemField.MESSAGE);
  }

  /**
   * A health check's page on the service's wiki.
   *
   * @return the URL; "" none
   */
  @Nonnull
  public String wiki() {
    return text(ItemField.WIKI);
  }

  /**
   * A disk's path.
   *
   * @return the path; "" none
   */
  @Nonnull
  public String path() {
    return text(ItemField.PATH);
  }

  /**
   * A disk's label.
   *
   * @return the label; "" none
   */
  @Nonnull
  public String label() {
    return text(ItemField.LABEL);
  }

  /**
   * A disk's free space.
   *
   * @return bytes; -1 none
   */
  public long free() {
    return number(ItemField.FREE);
  }

  /**
   * A disk's size.
   *
   * @return bytes; -1 none
   */
  public long total() {
    return number(ItemField.TOTAL);
  }

  @Override
  public boolean equals(Object o) {
    if (this == o) return true;
    if (!(o instanceof Item)) return false;
    Item x = (Item) o;
    return Arrays.equals(texts, x.texts) && Arrays.equals(numbers, x.numbers);
  }

  @Override
  public int hashCode() {
    return 31 * Arrays.hashCode(texts) + Arrays.hashCode(numbers);
  }

  /** The filled fields by their JSON names. */
  @Override
  public String toString() {
    StringBuilder b = new StringBuilder("Item{");
    for (ItemField f : ItemField.values()) {
      String v = f.isText() ? text(f) : number(f) < 0 ? "" : Long.toString(number(f));
      if (v.isEmpty()) continue;
      if (b.length() > 5) b.append(", ");
      b.append(f.jsonName()).append('=').append(v);
    }
    return b.append('}').toString();
  }
}
