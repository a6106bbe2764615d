package kestrune.indexer;

/** The services, in the library's order. */
public enum Service {
  /** Jackett, the indexer proxy. */
  JACKETT,
  /** Sonarr, the series library. */
  SONARR,
  /** Radarr, the movie library. */
  RADARR,
  /** Prowlarr, the indexer manager; needs a 1.2 library. */
  PROWLARR;

  int index() {
    return ordinal();
  }

  /** The service's name as the library's messages write it: "Sonarr". */
  String title() {
    String n = name();
    return n.charAt(0) + n.substring(1).toLowerCase(java.util.Locale.ROOT);
  }
}
