package kestrune.indexer;

/** The library's result codes. Library finds and adds report their id in {@link Result#id()}. */
public enum ResultCode {
  PARTIAL(1),
  OK(0),
  ERR_TRANSPORT(-1),
  ERR_HTTP(-2),
  ERR_AUTH(-3),
  ERR_JSON(-4),
  ERR_NOT_CONFIGURED(-5),
  ERR_NOT_FOUND(-6),
  ERR_EMPTY(-7),
  ERR_NOT_ARMED(-8),
  ERR_NO_IO(-9),
  ERR_INVALID_ARG(-10),
  ERR_OOM(-11),
  ERR_INDEXERS(-12),
  /** Any value the library does not name. */
  ERR_UNKNOWN(Integer.MIN_VALUE);

  private final int value;

  ResultCode(int value) {
    this.value = value;
  }

  /** The library's number for the code. */
  public int value() {
    return value;
  }

  /** True for OK and PARTIAL. */
  public boolean succeeded() {
    return this == OK || this == PARTIAL;
  }

  public static ResultCode of(int rc) {
    for (ResultCode c : values()) {
      if (c.value == rc) return c;
    }
    return ERR_UNKNOWN;
  }
}
