package kestrune.indexer;

import javax.annotation.Nonnull;

/** The library's result codes. Library finds and adds report their id in {@link Result#id()}. */
public enum ResultCode {
  /** Success; some indexers failed, the rows of the others are usable. */
  PARTIAL(1),
  /** Success. */
  OK(0),
  /** The transport reported a failure. */
  ERR_TRANSPORT(-1),
  /** A status outside 200..299 (not 401/403), or an error in the answer. */
  ERR_HTTP(-2),
  /** The API key was rejected (401/403). */
  ERR_AUTH(-3),
  /** An answer did not have the expected form. */
  ERR_JSON(-4),
  /** The service is not configured. */
  ERR_NOT_CONFIGURED(-5),
  /** The item sought does not exist. */
  ERR_NOT_FOUND(-6),
  /** Nothing to work with (no results, releases, root folder, profile). */
  ERR_EMPTY(-7),
  /** Library writes are not armed. */
  ERR_NOT_ARMED(-8),
  /** No transport installed. */
  ERR_NO_IO(-9),
  /** An argument or request was rejected. */
  ERR_INVALID_ARG(-10),
  /** Memory exhausted. */
  ERR_OOM(-11),
  /** Every indexer failed. */
  ERR_INDEXERS(-12),
  /** The session is in use by another call (on another thread). */
  ERR_BUSY(-13),
  /** HTTP 429: the service limits the rate; {@link Result#retryAfterSeconds()} says how long to wait. */
  ERR_RATE_LIMITED(-14),
  /** Any value the library does not name. */
  ERR_UNKNOWN(Integer.MIN_VALUE);

  private final int value;

  ResultCode(int value) {
    this.value = value;
  }

  /**
   * The library's number for the code.
   *
   * @return the library's number for the code
   */
  public int value() {
    return value;
  }

  /**
   * True for OK and PARTIAL.
   *
   * @return true for OK and PARTIAL
   */
  public boolean succeeded() {
    return this == OK || this == PARTIAL;
  }

  /**
   * The code of a number.
   *
   * @param rc a VUND_* value
   * @return its code, {@link #ERR_UNKNOWN} for any other number
   */
  @Nonnull
  public static ResultCode of(int rc) {
    for (ResultCode c : values()) {
      if (c.value == rc) return c;
    }
    return ERR_UNKNOWN;
  }
}
