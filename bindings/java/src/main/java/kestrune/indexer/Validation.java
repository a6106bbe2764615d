package kestrune.indexer;

import java.util.Objects;
import javax.annotation.Nonnull;

/** Outcome of a settings validation through the provider handler. */
public final class Validation {
  private final int code;
  private final HandlerCode handlerCode;
  private final String json;

  Validation(int code, String json) {
    this.code = code;
    this.handlerCode = HandlerCode.of(code);
    this.json = json;
  }

  Validation(HandlerCode code, String json) {
    this(code.value(), json);
  }

  /**
   * The number the handler returned.
   *
   * @return QENTA_OK (0) or a negative QENTA_E_* code
   */
  public int code() {
    return code;
  }

  /**
   * The code as an enum, as {@link Result#code()} gives a call's.
   *
   * @return the code; {@link HandlerCode#E_UNKNOWN} for a number without a name
   */
  @Nonnull
  public HandlerCode handlerCode() {
    return handlerCode;
  }

  /**
   * Whether the settings passed.
   *
   * @return true for {@link HandlerCode#OK}
   */
  public boolean succeeded() {
    return handlerCode == HandlerCode.OK;
  }

  /**
   * The code's name.
   *
   * @return "OK", "E_AUTH", "E_NOTFOUND", ... as in the QENTA_* names
   */
  @Nonnull
  public String codeName() {
    return handlerCode.name();
  }

  /**
   * The answer JSON.
   *
   * @return {"RuntimeType","URL",...} or {"error":...}
   */
  @Nonnull
  public String json() {
    return json;
  }

  @Override
  public boolean equals(Object o) {
    if (this == o) return true;
    if (!(o instanceof Validation)) return false;
    Validation x = (Validation) o;
    return code == x.code && json.equals(x.json);
  }

  @Override
  public int hashCode() {
    return Objects.hash(code, json);
  }

  @Override
  public String toString() {
    return "Validation{" + codeName() + ", " + json + "}";
  }
}
