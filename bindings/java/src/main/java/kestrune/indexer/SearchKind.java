package kestrune.indexer;

/** What a Prowlarr search looks for; see {@link IndexerClient#prowlarrSearch}. */
public enum SearchKind {
  /** Any release: the IMDb id is not searched for, only the title and the query. */
  ANY,
  SERIES,
  MOVIE;

  /** The library's VUND_KIND_* value. */
  public int value() {
    return ordinal();
  }
}
