package kestrune.indexer;

/** The state of a service command, such as a search started by a search-now call. */
public enum CommandState {
  QUEUED(0),
  STARTED(1),
  COMPLETED(2),
  FAILED(3),
  ABORTED(4),
  CANCELLED(5),
  ORPHANED(6),
  /** A state this library does not know. */
  UNKNOWN(7);

  private final int value;

  CommandState(int value) {
    this.value = value;
  }

  /** The library's number for the state (VUND_CMD_*). */
  public int value() {
    return value;
  }

  /** True once the command will not change any more. */
  public boolean ended() {
    return this != QUEUED && this != STARTED && this != UNKNOWN;
  }

  static CommandState of(int v) {
    for (CommandState s : values()) {
      if (s.value == v) return s;
    }
    return UNKNOWN;
  }
}
