package kestrune.indexer;

import java.util.Collections;
import java.util.List;
import java.util.Map;

/**
 * A release row of a Jackett search, a release search or an offline parse.
 * Texts are never null ("" when absent); unknown numbers are -1.
 */
public final class Release {
  private final String[] s;
  private final long[] n;
  private final List<Integer> categories;
  private final Map<String, String> fields;

  Release(String[] strings, long[] numbers, List<Integer> categories, Map<String, String> fields) {
    this.s = strings;
    this.n = numbers;
    this.categories = categories;
    this.fields = fields;
  }

  public String title() {
    return s[0];
  }

  public String tracker() {
    return s[1];
  }

  public String trackerId() {
    return s[2];
  }

  public String guid() {
    return s[3];
  }

  public String link() {
    return s[4];
  }

  public String details() {
    return s[5];
  }

  public String magnet() {
    return s[6];
  }

  public String infoHash() {
    return s[7];
  }

  public String categoryDesc() {
    return s[8];
  }

  /** The IMDb id in its bare numeric form ("133093"). */
  public String imdb() {
    return s[9];
  }

  public String tmdb() {
    return s[10];
  }

  public String tvdb() {
    return s[11];
  }

  /** Bytes; -1 unknown. */
  public long size() {
    return n[0];
  }

  public int seeders() {
    return (int) n[1];
  }

  public int peers() {
    return (int) n[2];
  }

  public int files() {
    return (int) n[3];
  }

  /** Milliseconds since 1970-01-01 UTC; -1 unknown. */
  public long publishDate() {
    return n[4];
  }

  /** Thousandths: 1000 full, 500 half, 0 freeleech; -1 unknown. */
  public int downloadVolumeFactor() {
    return (int) n[5];
  }

  public int season() {
    return (int) n[6];
  }

  public int episode() {
    return (int) n[7];
  }

  public boolean fullSeason() {
    return n[8] != 0;
  }

  public List<Integer> categories() {
    return categories;
  }

  /**
   * Text of a member of the row's answer object, for the names given to
   * {@link IndexerClient#setRowFields}; "" for others and when absent.
   */
  public String field(String name) {
    String v = fields.get(name);
    return v == null ? "" : v;
  }

  public Map<String, String> fields() {
    return Collections.unmodifiableMap(fields);
  }

  @Override
  public String toString() {
    return "Release{" + title() + ", tracker=" + tracker() + ", size=" + size() + ", seeders=" + seeders() + "}";
  }
}
