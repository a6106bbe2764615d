package kestrune.indexer;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;

import java.util.ArrayList;
import java.util.List;
import org.junit.Test;

/** The binding's own lists of codes, services and row fields against the library's. */
public class TablesTest {
  private static List<String> names(byte[][] raw) {
    List<String> out = new ArrayList<>();
    for (byte[] b : raw) out.add(Native.utf8(b));
    return out;
  }

  /** "NAME=value" of each row of the library's table {@code kind}. */
  private static List<String> library(int kind) {
    int[] values = new int[64];
    List<String> n;
    Native.LOCK.lock();
    try {
      n = names(Native.codeTable(kind, values));
    } finally {
      Native.LOCK.unlock();
    }
    List<String> out = new ArrayList<>();
    for (int i = 0; i < n.size(); i++) out.add(n.get(i) + "=" + values[i]);
    return out;
  }

  @Test
  public void codesAreTheLibrarys() {
    List<String> results = new ArrayList<>();
    for (ResultCode c : ResultCode.values()) {
      if (c != ResultCode.ERR_UNKNOWN) results.add(c.name() + "=" + c.value());
    }
    assertEquals(library(0), results);
    List<String> handler = new ArrayList<>();
    for (HandlerCode c : HandlerCode.values()) {
      if (c != HandlerCode.E_UNKNOWN) handler.add(c.name() + "=" + c.value());
    }
    assertEquals(library(1), handler);
    assertEquals(ResultCode.ERR_UNKNOWN, ResultCode.of(-99));
    assertEquals(HandlerCode.E_UNKNOWN, HandlerCode.of(-99));
  }

  @Test
  public void servicesAndRowFieldsAreTheGluesPositions() {
    Native.LOCK.lock();
    try {
      assertEquals(Native.serviceCount(), Service.values().length);
      assertArrayEquals(Release.TEXTS, names(Native.rowFieldNames(0)).toArray());
      assertArrayEquals(Release.NUMBERS, names(Native.rowFieldNames(1)).toArray());
      // Rows out of range are refused, not read.
      for (int[] range : new int[][] {{-1, 1}, {0, 1}, {0, -1}}) {
        try {
          Native.resultTexts(range[0], range[1], new int[64]);
          throw new AssertionError("range " + range[0] + "+" + range[1] + " was read");
        } catch (IllegalArgumentException expected) {
          // refused
        }
      }
    } finally {
      Native.LOCK.unlock();
    }
  }
}
