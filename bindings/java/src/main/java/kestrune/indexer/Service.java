package kestrune.indexer;

/** The three services, in the library's order. */
public enum Service {
  /** Jackett, the indexer proxy. */
  JACKETT,
  /** Sonarr, the series library. */
  SONARR,
  /** Radarr, the movie library. */
  RADARR;

  int index() {
    return ordinal();
  }
}
