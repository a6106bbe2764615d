package kestrune.indexer;

/** Outcome of a settings validation through the provider handler. */
public final class Validation {
  private final int code;
  private final String json;

  Validation(int code, String json) {
    this.code = code;
    this.json = json;
  }

  /** QENTA_OK (0) or a negative QENTA_E_* code. */
  public int code() {
    return code;
  }

  /** "OK", "E_AUTH", "E_NOTFOUND", ... as in the QENTA_* names. */
  public String codeName() {
    switch (code) {
      case 0: return "OK";
      case -1: return "E_AUTH";
      case -2: return "E_NOTFOUND";
      case -3: return "E_RATE";
      case -4: return "E_NETWORK";
      case -5: return "E_PROTOCOL";
      case -6: return "E_NOTSUPPORTED";
      case -7: return "E_REFUSED_WRITE";
      case -8: return "E_CONFIG";
      case -9: return "E_BUFFER";
      default: return "E_UNKNOWN";
    }
  }

  /** The answer JSON: {"RuntimeType","URL",...} or {"error":...}. */
  public String json() {
    return json;
  }

  @Override
  public String toString() {
    return "Validation{" + codeName() + ", " + json + "}";
  }
}
