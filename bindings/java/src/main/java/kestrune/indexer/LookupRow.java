package kestrune.indexer;

/** A row of a series or movie lookup. Unknown numbers are -1. */
public final class LookupRow {
  private final String title;
  private final String cleanTitle;
  private final String imdb;
  private final int tvdb;
  private final int tmdb;
  private final int year;
  private final int libraryId;

  LookupRow(String title, String cleanTitle, String imdb, int tvdb, int tmdb, int year, int libraryId) {
    this.title = title;
    this.cleanTitle = cleanTitle;
    this.imdb = imdb;
    this.tvdb = tvdb;
    this.tmdb = tmdb;
    this.year = year;
    this.libraryId = libraryId;
  }

  public String title() {
    return title;
  }

  public String cleanTitle() {
    return cleanTitle;
  }

  public String imdb() {
    return imdb;
  }

  public int tvdb() {
    return tvdb;
  }

  public int tmdb() {
    return tmdb;
  }

  public int year() {
    return year;
  }

  public int libraryId() {
    return libraryId;
  }

  @Override
  public String toString() {
    return "LookupRow{" + title + " (" + year + "), imdb=" + imdb + ", tvdb=" + tvdb + ", tmdb=" + tmdb
        + ", libraryId=" + libraryId + "}";
  }
}
