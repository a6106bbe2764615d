package kestrune.indexer;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;

import java.util.ArrayList;
import java.util.List;
import org.junit.Test;

/** The binding's own lists of codes, capabilities, services and fields against the library's. */
public class TablesTest {
  private static List<String> names(byte[][] raw) {
    List<String> out = new ArrayList<>();
    for (byte[] b : raw) out.add(Native.utf8(b));
    return out;
  }

  /** "NAME=value" of each row of the library's table {@code kind}. */
  private static List<String> library(int kind) {
    int[] values = new int[64];
    List<String> n = names(Native.codeTable(kind, values));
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
  public void capabilitiesAreTheLibrarys() {
    List<String> caps = new ArrayList<>();
    for (Capability c : Capability.values()) caps.add(c.name() + "=" + c.bit());
    assertEquals(library(2), caps);
  }

  @Test
  public void servicesAndFieldsAreTheGluesPositions() {
    long h = Native.open();
    try {
      assertEquals(Native.serviceCount(), Service.values().length);
      for (Service s : Service.values()) {
        assertEquals(Native.utf8(Native.serviceName(s.index())), s.title());
        assertEquals(Capability.of(Native.serviceCaps(s.index())), s.caps());
      }
      String[][][] lists = {
          {Release.TEXTS, Release.NUMBERS}, {LookupRow.TEXTS, LookupRow.NUMBERS},
          {QueueEntry.TEXTS, QueueEntry.NUMBERS}, {Item.TEXTS, Item.NUMBERS},
      };
      for (int list = 0; list < lists.length; list++) {
        for (int kind = 0; kind < 2; kind++) {
          assertArrayEquals(list + "/" + kind, lists[list][kind], names(Native.fieldNames(list, kind)).toArray());
        }
      }
      assertEquals("error", QueueEntry.TEXTS[QueueEntry.ERROR]);
      // Rows out of range are refused, not read.
      for (int[] range : new int[][] {{-1, 1}, {0, 1}, {0, -1}}) {
        try {
          Native.resultTexts(h, range[0], range[1], new int[64]);
          throw new AssertionError("range " + range[0] + "+" + range[1] + " was read");
        } catch (IllegalArgumentException expected) {
          // refused
        }
      }
    } finally {
      assertEquals(0, Native.close(h));
    }
  }
}
