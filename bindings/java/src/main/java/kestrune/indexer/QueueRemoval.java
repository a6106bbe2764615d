package kestrune.indexer;

/** What {@link IndexerClient#queueRemove} does besides removing the entry. */
public enum QueueRemoval {
  /** Leave the download in the client; without it the client drops it and its files. */
  KEEP_IN_CLIENT(1),
  /** Add the release to the blocklist. */
  BLOCKLIST(2),
  /** With {@link #BLOCKLIST}: do not search for another release. */
  SKIP_REDOWNLOAD(4);

  private final int bit;

  QueueRemoval(int bit) {
    this.bit = bit;
  }

  /**
   * The library's bit.
   *
   * @return the VUND_QUEUE_* value
   */
  public int bit() {
    return bit;
  }
}
