package kestrune.indexer;

import java.util.Objects;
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
  public boolean equals(Object o) {
    if (this == o) return true;
    if (!(o instanceof QualityProfile)) return false;
    QualityProfile x = (QualityProfile) o;
    return id == x.id && name.equals(x.name);
  }

  @Override
  public int hashCode() {
    return Objects.hash(id, name);
  }

  @Override
  public String toString() {
    return "QualityProfile{" + id + ", " + name + "}";
  }
}
