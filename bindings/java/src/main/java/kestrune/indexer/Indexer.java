package kestrune.indexer;

import java.util.Objects;
import javax.annotation.Nonnull;

/** A Jackett indexer entry of a search answer or a connection test. */
public final class Indexer {
  private final String id;
  private final String name;
  private final int status;
  private final int results;
  private final String error;

  Indexer(String id, String name, int status, int results, String error) {
    this.id = id;
    this.name = name;
    this.status = status;
    this.results = results;
    this.error = error;
  }

  /**
   * The id.
   *
   * @return the id
   */
  @Nonnull
  public String id() {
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

  /**
   * The indexer's status number; -1 unknown.
   *
   * @return the indexer's status number; -1 unknown
   */
  public int status() {
    return status;
  }

  /**
   * Rows it returned; -1 unknown.
   *
   * @return rows it returned; -1 unknown
   */
  public int results() {
    return results;
  }

  /**
   * Its error text; "" when none.
   *
   * @return its error text; "" when none
   */
  @Nonnull
  public String error() {
    return error;
  }

  @Override
  public boolean equals(Object o) {
    if (this == o) return true;
    if (!(o instanceof Indexer)) return false;
    Indexer x = (Indexer) o;
    return status == x.status && results == x.results && id.equals(x.id) && name.equals(x.name)
        && error.equals(x.error);
  }

  @Override
  public int hashCode() {
    return Objects.hash(id, name, status, results, error);
  }

  @Override
  public String toString() {
    return "Indexer{" + id + ", status=" + status + ", results=" + results
        + (error.isEmpty() ? "" : ", error=" + error) + "}";
  }
}
