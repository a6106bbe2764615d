package kestrune.indexer;

import javax.annotation.Nonnull;

/** The provider handler's result codes, as {@link Validation#handlerCode()} gives them. */
public enum HandlerCode {
  /** Success. */
  OK(0),
  /** The service rejected the API key. */
  E_AUTH(-1),
  /** The service or the item sought was not found. */
  E_NOTFOUND(-2),
  /** The service limits the request rate (HTTP 429). */
  E_RATE(-3),
  /** No exchange, no transport, or a server error. */
  E_NETWORK(-4),
  /** The service's answer was not understood. */
  E_PROTOCOL(-5),
  /** Operation not supported. */
  E_NOTSUPPORTED(-6),
  /** A write was refused. */
  E_REFUSED_WRITE(-7),
  /** The settings or the service's configuration are unusable. */
  E_CONFIG(-8),
  /** The answer does not fit into the buffer. */
  E_BUFFER(-9),
  /** Any value the library does not name. */
  E_UNKNOWN(Integer.MIN_VALUE);

  private final int value;

  HandlerCode(int value) {
    this.value = value;
  }

  /**
   * The library's number for the code.
   *
   * @return the QENTA_* value
   */
  public int value() {
    return value;
  }

  /**
   * The code of a number.
   *
   * @param code a QENTA_* value
   * @return its code, {@link #E_UNKNOWN} for any other number
   */
  @Nonnull
  public static HandlerCode of(int code) {
    for (HandlerCode c : values()) {
      if (c.value == code) return c;
    }
    return E_UNKNOWN;
  }
}
