package kestrune.indexer;

import javax.annotation.Nonnull;

/** A Sonarr or Radarr quality profile. */
public final class QualityProfile {
  private final int id;
  private final String name;

  QualityProfile(int id, String name) {
    this.id = id;
    this.name = name;
  }

  /**
   * The id.
   *
   * @return the id
   */
  public int id() {
    return id;
  }

  /**
   * The name.
   *
   * @return the name
   */
  @Nonnull
  public String name() {
    return name;
  }

  @Override
  public String toString() {
    return "QualityProfile{" + id + ", " + name + "}";
  }
}
