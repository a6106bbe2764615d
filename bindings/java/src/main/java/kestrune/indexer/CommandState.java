package kestrune.indexer;

/** The state of a service command, such as a search started by a search-now call. */
public enum CommandState {
  /** Waiting for its turn. */
  QUEUED(0),
  /** Running. */
  STARTED(1),
  /** Ended as it should. */
  COMPLETED(2),
  /** Ended with an error; the message says which. */
  FAILED(3),
  /** Stopped by the service. */
  ABORTED(4),
  /** Cancelled before it ran. */
  CANCELLED(5),
  /** Left behind when the service restarted. */
  ORPHANED(6),
  /**
   * A state this library does not know (one a later service version added).
   * It is not {@link #ended()}, and a command may stay in it for good: a
   * loop that polls until the command ends must be bounded by a count or a
   * time of its own.
   */
  UNKNOWN(7);

  private final int value;

  CommandState(int value) {
    this.value = value;
  }

  /**
   * The library's number for the state.
   *
   * @return the VUND_CMD_* value
   */
  public int value() {
    return value;
  }

  /**
   * Whether the command will change no more. False for {@link #UNKNOWN} too,
   * which may never change: bound any polling loop.
   *
   * @return true for COMPLETED, FAILED, ABORTED, CANCELLED and ORPHANED
   */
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
