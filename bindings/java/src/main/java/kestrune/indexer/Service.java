package kestrune.indexer;

import java.util.Set;
import javax.annotation.Nonnull;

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

  // What the library's registry says; it never changes while loaded.
  private volatile Set<Capability> caps;

  int index() {
    return ordinal();
  }

  /** The service's name as the library's messages write it: "Sonarr". */
  String title() {
    String n = name();
    return n.charAt(0) + n.substring(1).toLowerCase(java.util.Locale.ROOT);
  }

  /**
   * What the service can do, from the library's registry: the groups of
   * {@link IndexerClient}'s calls by service it takes.
   *
   * @return an immutable set
   */
  @Nonnull
  public Set<Capability> caps() {
    Set<Capability> c = caps;
    if (c == null) {
      // Static tables of the library: no lock, no context.
      c = Capability.of(Native.serviceCaps(index()));
      caps = c;
    }
    return c;
  }
}
