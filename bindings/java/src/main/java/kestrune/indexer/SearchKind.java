package kestrune.indexer;

/** What a Prowlarr search looks for; see {@link IndexerClient#prowlarrSearch}. */
public enum SearchKind {
  /** Any release: the IMDb id is not searched for, only the title and the query. */
  ANY,
  /** Series: the IMDb step searches as a series search ("tvsearch"). */
  SERIES,
  /** Movies: the IMDb step searches as a movie search ("movie"). */
  MOVIE;

  /**
   * The library's number of the kind.
   *
   * @return the VUND_KIND_* value: 0 any, 1 series, 2 movie
   */
  public int value() {
    return ordinal();
  }
}
