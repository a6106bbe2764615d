package kestrune.indexer;

/** A Sonarr or Radarr quality profile. */
public final class QualityProfile {
  private final int id;
  private final String name;

  QualityProfile(int id, String name) {
    this.id = id;
    this.name = name;
  }

  public int id() {
    return id;
  }

  public String name() {
    return name;
  }

  @Override
  public String toString() {
    return "QualityProfile{" + id + ", " + name + "}";
  }
}
