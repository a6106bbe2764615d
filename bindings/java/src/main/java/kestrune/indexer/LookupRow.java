package kestrune.indexer;

import java.util.Objects;
import javax.annotation.Nonnull;

/** A row of a series or movie lookup. Unknown numbers are -1. */
public final class LookupRow {
  /** Names of the text fields in the positions the glue reads them. */
  static final String[] TEXTS = {"title", "cleanTitle", "imdb"};

  /** Names of the number fields in the positions the glue reads them. */
  static final String[] NUMBERS = {"tvdb", "tmdb", "year", "libraryId"};

  private final String title;
  private final String cleanTitle;
  private final String imdb;
  private final int tvdb;
  private final int tmdb;
  private final int year;
  private final int libraryId;

  LookupRow(String[] s, int[] v) {
    this(s[0], s[1], s[2], v[0], v[1], v[2], v[3]);
  }

  LookupRow(String title, String cleanTitle, String imdb, int tvdb, int tmdb, int year, int libraryId) {
    this.title = title;
    this.cleanTitle = cleanTitle;
    this.imdb = imdb;
    this.tvdb = tvdb;
    this.tmdb = tmdb;
    this.year = year;
    this.libraryId = libraryId;
  }

  /**
   * The title.
   *
   * @return the title
   */
  @Nonnull
  public String title() {
    return title;
  }

  /**
   * The clean title.
   *
   * @return the clean title
   */
  @Nonnull
  public String cleanTitle() {
    return cleanTitle;
  }

  /**
   * The IMDb id.
   *
   * @return the IMDb id
   */
  @Nonnull
  public String imdb() {
    return imdb;
  }

  /**
   * The TVDB id.
   *
   * @return the TVDB id
   */
  public int tvdb() {
    return tvdb;
  }

  /**
   * The TMDb id.
   *
   * @return the TMDb id
   */
  public int tmdb() {
    return tmdb;
  }

  /**
   * The year; -1 unknown.
   *
   * @return the year; -1 unknown
   */
  public int year() {
    return year;
  }

  /**
   * The library id, 0 when not in the library; -1 unknown.
   *
   * @return the library id, 0 when not in the library; -1 unknown
   */
  public int libraryId() {
    return libraryId;
  }

  @Override
  public boolean equals(Object o) {
    if (this == o) return true;
    if (!(o instanceof LookupRow)) return false;
    LookupRow x = (LookupRow) o;
    return tvdb == x.tvdb && tmdb == x.tmdb && year == x.year && libraryId == x.libraryId
        && title.equals(x.title) && cleanTitle.equals(x.cleanTitle) && imdb.equals(x.imdb);
  }

  @Override
  public int hashCode() {
    return Objects.hash(title, cleanTitle, imdb, tvdb, tmdb, year, libraryId);
  }

  @Override
  public String toString() {
    return "LookupRow{" + title + " (" + year + "), imdb=" + imdb + ", tvdb=" + tvdb + ", tmdb=" + tmdb
        + ", libraryId=" + libraryId + "}";
  }
}
