package kestrune.indexer;

import java.util.Objects;
import javax.annotation.Nonnull;

/** One step of the test log: a key such as "SonarrV3_Get_Rootfolder" and its text. */
public final class LogStep {
  private final String key;
  private final String text;

  LogStep(String key, String text) {
    this.key = key;
    this.text = text;
  }

  /**
   * The key.
   *
   * @return the key
   */
  @Nonnull
  public String key() {
    return key;
  }

  /**
   * The text.
   *
   * @return the text
   */
  @Nonnull
  public String text() {
    return text;
  }

  @Override
  public boolean equals(Object o) {
    if (this == o) return true;
    if (!(o instanceof LogStep)) return false;
    LogStep x = (LogStep) o;
    return key.equals(x.key) && text.equals(x.text);
  }

  @Override
  public int hashCode() {
    return Objects.hash(key, text);
  }

  @Override
  public String toString() {
    return key + ": " + text;
  }
}
