package kestrune.indexer;

import java.nio.charset.StandardCharsets;
import java.util.AbstractList;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.RandomAccess;
import javax.annotation.Nonnull;
import javax.annotation.Nullable;

/**
 * A release row of a Jackett search, a release search or an offline parse.
 * Texts are never null ("" when absent); unknown numbers are -1.
 *
 * <p>A release remembers which result it belongs to, so a grab hands the
 * service exactly this row, and refuses once the library holds other
 * results.
 *
 * <p>Releases are equal when every field, the categories and the members
 * read for {@link IndexerClient#setRowFields} are: two equal releases of
 * different results are still each grabbed through its own result.
 */
public final class Release {
  /** Names of the text fields in the positions the glue reads them. */
  static final String[] TEXTS = {
    "title", "tracker", "trackerId", "guid", "link", "details", "magnet", "infoHash",
    "categoryDesc", "imdb", "tmdb", "tvdb"
  };

  /** Names of the number fields in the positions the glue reads them. */
  static final String[] NUMBERS = {
    "size", "seeders", "peers", "files", "publishDate", "downloadVolumeFactor", "season",
    "episode", "fullSeason"
  };

  private static final int TITLE = 0;
  private static final int TRACKER = 1;
  private static final int TRACKER_ID = 2;
  private static final int GUID = 3;
  private static final int LINK = 4;
  private static final int DETAILS = 5;
  private static final int MAGNET = 6;
  private static final int INFO_HASH = 7;
  private static final int CATEGORY_DESC = 8;
  private static final int IMDB = 9;
  private static final int TMDB = 10;
  private static final int TVDB = 11;

  private static final int SIZE = 0;
  private static final int SEEDERS = 1;
  private static final int PEERS = 2;
  private static final int FILES = 3;
  private static final int PUBLISH_DATE = 4;
  private static final int DOWNLOAD_VOLUME_FACTOR = 5;
  private static final int SEASON = 6;
  private static final int EPISODE = 7;
  private static final int FULL_SEASON = 8;

  /**
   * Rows read in one go: their texts as UTF-8 in one array, numbers and
   * categories likewise. Texts become strings when asked for, so a large
   * result holds about its answer's text bytes. Texts beyond ASCII are held
   * as UTF-16 too (null when none), decoded by the glue in one go, so that
   * their strings cost what an ASCII one does: {@code wideRows[r]} is the
   * rank of row r's first one among them, shifted above the mask of the
   * fields that have one, and {@code wideEnds} their ends in {@code wide}.
   */
  static final class Block {
    final byte[] texts;
    final int[] textEnds;
    final char[] wide;
    final int[] wideRows;
    final int[] wideEnds;
    final long[] numbers;
    final int[] categories;
    final int[] categoryEnds;

    Block(byte[] texts, int[] textEnds, char[] wide, int[] wideRows, int[] wideEnds, long[] numbers,
        int[] categories, int[] categoryEnds) {
      this.texts = texts;
      this.textEnds = textEnds;
      this.wide = wide;
      this.wideRows = wide == null || wideEnds == null ? null : wideRows;
      this.wideEnds = wideEnds;
      this.numbers = numbers;
      this.categories = categories;
      this.categoryEnds = categoryEnds;
    }
  }

  private final Block b;
  private final int row; // in the block
  private final Map<String, String> fields;
  final long set; // the result set that produced the row
  final int index; // its row there

  Release(Block b, int row, Map<String, String> fields, long set, int index) {
    this.b = b;
    this.row = row;
    this.fields = fields;
    this.set = set;
    this.index = index;
  }

  private int start(int k) {
    int cell = row * TEXTS.length + k;
    return cell == 0 ? 0 : b.textEnds[cell - 1];
  }

  private int end(int k) {
    return b.textEnds[row * TEXTS.length + k];
  }

  private String s(int k) {
    int start = start(k);
    int n = end(k) - start;
    // most rows leave most fields empty: no string made for those
    if (n == 0) return "";
    if (b.wideRows != null) {
      int w = b.wideRows[row];
      if ((w >>> k & 1) != 0) {
        int mask = w & ((1 << TEXTS.length) - 1);
        int rank = (w >>> TEXTS.length) + Integer.bitCount(mask & ((1 << k) - 1));
        int from = rank == 0 ? 0 : b.wideEnds[rank - 1];
        return new String(b.wide, from, b.wideEnds[rank] - from);
      }
    }
    return new String(b.texts, start, n, StandardCharsets.UTF_8);
  }

  private long n(int k) {
    return b.numbers[row * NUMBERS.length + k];
  }

  /**
   * The release title.
   *
   * @return the release title
   */
  @Nonnull
  public String title() {
    return s(TITLE);
  }

  /**
   * The indexer's name.
   *
   * @return the indexer's name
   */
  @Nonnull
  public String tracker() {
    return s(TRACKER);
  }

  /**
   * The indexer's id.
   *
   * @return the indexer's id
   */
  @Nonnull
  public String trackerId() {
    return s(TRACKER_ID);
  }

  /**
   * The release's guid, which a grab hands to the service.
   *
   * @return the release's guid, which a grab hands to the service
   */
  @Nonnull
  public String guid() {
    return s(GUID);
  }

  /**
   * The download link.
   *
   * @return the download link
   */
  @Nonnull
  public String link() {
    return s(LINK);
  }

  /**
   * The details page.
   *
   * @return the details page
   */
  @Nonnull
  public String details() {
    return s(DETAILS);
  }

  /**
   * The magnet URI.
   *
   * @return the magnet URI
   */
  @Nonnull
  public String magnet() {
    return s(MAGNET);
  }

  /**
   * The torrent's info hash.
   *
   * @return the torrent's info hash
   */
  @Nonnull
  public String infoHash() {
    return s(INFO_HASH);
  }

  /**
   * The indexer's description of the category.
   *
   * @return the indexer's description of the category
   */
  @Nonnull
  public String categoryDesc() {
    return s(CATEGORY_DESC);
  }

  /**
   * The IMDb id in its bare numeric form ("133093").
   *
   * @return the id, "" when unknown
   */
  @Nonnull
  public String imdb() {
    return s(IMDB);
  }

  /**
   * The TMDb id.
   *
   * @return the TMDb id
   */
  @Nonnull
  public String tmdb() {
    return s(TMDB);
  }

  /**
   * The TVDB id.
   *
   * @return the TVDB id
   */
  @Nonnull
  public String tvdb() {
    return s(TVDB);
  }

  /**
   * The size.
   *
   * @return bytes; -1 unknown
   */
  public long size() {
    return n(SIZE);
  }

  /**
   * Seeders; -1 unknown.
   *
   * @return seeders; -1 unknown
   */
  public int seeders() {
    return (int) n(SEEDERS);
  }

  /**
   * Peers; -1 unknown.
   *
   * @return peers; -1 unknown
   */
  public int peers() {
    return (int) n(PEERS);
  }

  /**
   * Files; -1 unknown.
   *
   * @return files; -1 unknown
   */
  public int files() {
    return (int) n(FILES);
  }

  /**
   * The publication date.
   *
   * @return milliseconds since 1970-01-01 UTC; -1 unknown
   */
  public long publishDate() {
    return n(PUBLISH_DATE);
  }

  /**
   * The download volume factor.
   *
   * @return thousandths: 1000 full, 500 half, 0 freeleech; -1 unknown
   */
  public int downloadVolumeFactor() {
    return (int) n(DOWNLOAD_VOLUME_FACTOR);
  }

  /**
   * Season number; -1 unknown.
   *
   * @return season number; -1 unknown
   */
  public int season() {
    return (int) n(SEASON);
  }

  /**
   * Episode number; -1 unknown.
   *
   * @return episode number; -1 unknown
   */
  public int episode() {
    return (int) n(EPISODE);
  }

  /**
   * Whether the release holds a whole season.
   *
   * @return true for a full season
   */
  public boolean fullSeason() {
    return n(FULL_SEASON) != 0;
  }

  /**
   * The category numbers.
   *
   * @return an immutable list, empty when none
   */
  @Nonnull
  public List<Integer> categories() {
    int start = row == 0 ? 0 : b.categoryEnds[row - 1];
    int end = b.categoryEnds[row];
    return end == start ? Collections.<Integer>emptyList() : new Categories(b.categories, start, end);
  }

  /** A row's categories as a read-only view of its block's array, which nothing changes. */
  private static final class Categories extends AbstractList<Integer> implements RandomAccess {
    private final int[] v;
    private final int start;
    private final int size;

    Categories(int[] v, int start, int end) {
      this.v = v;
      this.start = start;
      this.size = end - start;
    }

    @Override
    public Integer get(int i) {
      if (i < 0 || i >= size) throw new IndexOutOfBoundsException("category " + i + " of " + size);
      return v[start + i];
    }

    @Override
    public int size() {
      return size;
    }
  }

  /**
   * Text of a member of the row's answer object, for the names given to
   * {@link IndexerClient#setRowFields}.
   *
   * @param name the member's name
   * @return its text; "" for other names and when absent
   */
  @Nonnull
  public String field(@Nullable String name) {
    String v = fields.get(name);
    return v == null ? "" : v;
  }

  /**
   * The members read for {@link IndexerClient#setRowFields}.
   *
   * @return an immutable map from name to text
   */
  @Nonnull
  public Map<String, String> fields() {
    return Collections.unmodifiableMap(fields);
  }

  @Override
  public boolean equals(Object o) {
    if (this == o) return true;
    if (!(o instanceof Release)) return false;
    Release x = (Release) o;
    for (int k = 0; k < TEXTS.length; k++) {
      int a = start(k);
      int b2 = x.start(k);
      int n = end(k) - a;
      if (x.end(k) - b2 != n) return false;
      for (int i = 0; i < n; i++) {
        if (b.texts[a + i] != x.b.texts[b2 + i]) return false;
      }
    }
    for (int k = 0; k < NUMBERS.length; k++) {
      if (n(k) != x.n(k)) return false;
    }
    return categories().equals(x.categories()) && fields.equals(x.fields);
  }

  @Override
  public int hashCode() {
    int h = 1;
    for (int k = 0; k < TEXTS.length; k++) {
      for (int i = start(k), e = end(k); i < e; i++) h = 31 * h + b.texts[i];
      h = 31 * h + 1;
    }
    for (int k = 0; k < NUMBERS.length; k++) {
      long v = n(k);
      h = 31 * h + (int) (v ^ (v >>> 32));
    }
    return 31 * (31 * h + categories().hashCode()) + fields.hashCode();
  }

  @Override
  public String toString() {
    return "Release{" + title() + ", tracker=" + tracker() + ", size=" + size() + ", seeders=" + seeders() + "}";
  }
}
