package kestrune.indexer;

import java.util.Collections;
import java.util.EnumSet;
import java.util.Set;

/**
 * What a service can do, as {@link Service#caps()} gives it: one group of the
 * client's calls each. A call of a group the service lacks is refused with
 * ERR_INVALID_ARG ("Jackett has no download queue") and sends nothing.
 */
public enum Capability {
  /** {@link IndexerClient#test}. */
  TEST(0x001),
  /** {@link IndexerClient#search}. */
  SEARCH(0x002),
  /** {@link IndexerClient#lookup}. */
  LOOKUP(0x004),
  /** {@link IndexerClient#libraryFind}. */
  LIBRARY(0x008),
  /** {@link IndexerClient#releases}. */
  RELEASES(0x010),
  /** {@link IndexerClient#add} and {@link IndexerClient#searchOrAdd}. */
  ADD(0x020),
  /** {@link IndexerClient#grab}. */
  GRAB(0x040),
  /** {@link IndexerClient#queue}. */
  QUEUE(0x080),
  /** {@link IndexerClient#searchNow} and {@link IndexerClient#commandStatus}. */
  COMMANDS(0x100),
  /** {@link IndexerClient#calendar}. */
  CALENDAR(0x200),
  /** {@link IndexerClient#historySince}. */
  HISTORY(0x400),
  /** {@link IndexerClient#wantedMissing}. */
  WANTED(0x800),
  /** {@link IndexerClient#health}. */
  HEALTH(0x1000),
  /** {@link IndexerClient#diskSpace}. */
  DISK_SPACE(0x2000),
  /** {@link IndexerClient#queueRemove}. */
  QUEUE_REMOVE(0x4000),
  /** {@link IndexerClient#searchSeason}. */
  SEASON_SEARCH(0x8000);

  private final int bit;

  Capability(int bit) {
    this.bit = bit;
  }

  /**
   * The library's bit of the capability.
   *
   * @return the VUND_CAP_* value
   */
  public int bit() {
    return bit;
  }

  static Set<Capability> of(int bits) {
    EnumSet<Capability> s = EnumSet.noneOf(Capability.class);
    for (Capability c : values()) {
      if ((bits & c.bit) != 0) s.add(c);
    }
    return Collections.unmodifiableSet(s);
  }
}
