package kestrune.indexer;

/** The three services, in the library's order. */
public enum Service {
  JACKETT,
  SONARR,
  RADARR;

  int index() {
    return ordinal();
  }
}
