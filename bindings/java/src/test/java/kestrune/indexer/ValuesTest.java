package kestrune.indexer;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;

import java.util.Arrays;
import java.util.List;
import org.junit.Test;

/** The value types compare and hash by what they hold. */
public class ValuesTest {
  /** Each row: a value, one equal to it made apart, then values that differ in one part each. */
  private static void check(Object[][] rows) {
    for (Object[] row : rows) {
      Object a = row[0];
      assertEquals(a.toString(), a, row[1]);
      assertEquals(a.toString(), a.hashCode(), row[1].hashCode());
      assertNotEquals(a, null);
      assertNotEquals(a, "not a value");
      for (int i = 2; i < row.length; i++) assertNotEquals(a + " vs " + row[i], a, row[i]);
    }
  }

  @Test
  public void plainValues() {
    check(new Object[][] {
        {new LogStep("K", "t"), new LogStep("K", "t"), new LogStep("K2", "t"), new LogStep("K", "t2")},
        {new QualityProfile(4, "HD"), new QualityProfile(4, "HD"), new QualityProfile(5, "HD"),
            new QualityProfile(4, "SD")},
        {new Indexer("a", "A", 2, 7, ""), new Indexer("a", "A", 2, 7, ""), new Indexer("b", "A", 2, 7, ""),
            new Indexer("a", "B", 2, 7, ""), new Indexer("a", "A", 1, 7, ""), new Indexer("a", "A", 2, 8, ""),
            new Indexer("a", "A", 2, 7, "down")},
        {new LookupRow("T", "t", "tt1", 1, 2, 2020, 3), new LookupRow("T", "t", "tt1", 1, 2, 2020, 3),
            new LookupRow("U", "t", "tt1", 1, 2, 2020, 3), new LookupRow("T", "u", "tt1", 1, 2, 2020, 3),
            new LookupRow("T", "t", "tt2", 1, 2, 2020, 3), new LookupRow("T", "t", "tt1", 9, 2, 2020, 3),
            new LookupRow("T", "t", "tt1", 1, 9, 2020, 3), new LookupRow("T", "t", "tt1", 1, 2, 2021, 3),
            new LookupRow("T", "t", "tt1", 1, 2, 2020, 0)},
        {new Validation(0, "{}"), new Validation(HandlerCode.OK, "{}"), new Validation(-1, "{}"),
            new Validation(0, "{\"x\":1}")},
        {new Transport.Response(200, "b"), new Transport.Response(200, "b"), new Transport.Response(201, "b"),
            new Transport.Response(200, null), new Transport.Response(200, "c")},
        {new Transport.Response(204, null), new Transport.Response(204, null), new Transport.Response(204, "")},
    });
  }

  @Test
  public void queueEntriesDifferInAnyField() {
    String[] s = {"t", "downloading", "ok-state", "ok", "torrent", "qb", "ix", "dl1", ""};
    long[] v = {1, 2, 3, 1000, 400, 600, 30, 1700000000};
    Object[] row = new Object[2 + s.length + v.length];
    row[0] = new QueueEntry(s.clone(), v.clone());
    row[1] = new QueueEntry(s.clone(), v.clone());
    for (int k = 0; k < s.length; k++) {
      String[] t = s.clone();
      t[k] = t[k] + "x";
      row[2 + k] = new QueueEntry(t, v.clone());
    }
    for (int k = 0; k < v.length; k++) {
      long[] w = v.clone();
      w[k]++;
      row[2 + s.length + k] = new QueueEntry(s.clone(), w);
    }
    check(new Object[][] {row});
  }

  /** One Jackett row: {@code extra} is spliced in as further members. */
  private static String row(String extra) {
    return "{\"Title\":\"Lantern\",\"Tracker\":\"Bay\",\"Guid\":\"g1\",\"Size\":1000,"
        + "\"Seeders\":5,\"Category\":[2000,2040]" + extra + "}";
  }

  private static String answer(String extra) {
    return "{\"Results\":[" + row(extra) + "],\"Indexers\":[]}";
  }

  private static Release categories(IndexerClient c, String list) {
    return c.parseJackett(answer("").replace("[2000,2040]", list)).releases().get(0);
  }

  private static Release parsed(IndexerClient c, String extra) {
    List<Release> r = c.parseJackett(answer(extra)).releases();
    assertEquals(1, r.size());
    return r.get(0);
  }

  @Test
  public void releasesCompareByTheirFieldsNotTheirResult() {
    IndexerClient c = new IndexerClient();
    Release a = parsed(c, "");
    Release same = parsed(c, "");
    // Texts that shift the cell boundaries but join to the same bytes.
    Release shifted = c.parseJackett("{\"Results\":[{\"Title\":\"Lanter\",\"Tracker\":\"nBay\",\"Guid\":\"g1\","
        + "\"Size\":1000,\"Seeders\":5,\"Category\":[2000,2040]}],\"Indexers\":[]}").releases().get(0);
    check(new Object[][] {{a, same, shifted, parsed(c, ",\"Peers\":3"), parsed(c, ",\"Details\":\"x\""),
        categories(c, "[2000]"), categories(c, "[2040,2000]")}});
    // Rows amid other rows of one block compare as rows alone do.
    List<Release> many = c.parseJackett("{\"Results\":[{\"Title\":\"other\"}," + row("")
        + ",{\"Title\":\"after\"}],\"Indexers\":[]}").releases();
    assertEquals(3, many.size());
    assertEquals(a, many.get(1));
    assertEquals(a.hashCode(), many.get(1).hashCode());
    // The members asked for count too.
    c.setRowFields("Grabs");
    Release grabs = parsed(c, ",\"Grabs\":4");
    assertNotEquals(a, grabs);
    assertEquals(grabs, parsed(c, ",\"Grabs\":4"));
    assertNotEquals(grabs, parsed(c, ",\"Grabs\":5"));
    assertEquals(Arrays.asList(2000, 2040), a.categories());
  }
}
