package kestrune.indexer;

import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/** Removes API keys from texts before they leave the binding. */
final class Secrets {
  static final String MASK = "***";
  private static final Pattern APIKEY_PARAM =
      Pattern.compile("(?i)([?&]apikey=)[^&\\s\"'<>]*");

  private Secrets() {}

  /** {@code text} without the key of {@code url}, raw or decoded, or any apikey parameter. */
  static String maskUrlKey(String text, String url) {
    if (text == null) return "";
    Matcher m = APIKEY_PARAM.matcher(url == null ? "" : url);
    if (m.find()) {
      String sent = m.group().substring(m.group(1).length());
      text = mask(text, sent, decode(sent));
    }
    return maskParams(text);
  }

  /**
   * {@code text} with each key, raw or percent-encoded, replaced where it
   * stands as a key (not inside a longer word: a short key must leave
   * ordinary words alone), and with any apikey parameter's value replaced.
   */
  static String mask(String text, String... keys) {
    if (text == null) return "";
    for (String k : keys) {
      if (k == null || k.isEmpty()) continue;
      text = maskToken(text, k);
      String enc = encode(k);
      if (!enc.equals(k)) text = maskToken(text, enc);
    }
    return maskParams(text);
  }

  /**
   * {@code text} with the value of every apikey query parameter replaced;
   * the same as the pattern, without running it over a large text.
   */
  static String maskParams(String text) {
    StringBuilder b = null;
    int done = 0;
    for (int eq = text.indexOf('='); eq >= 0; eq = text.indexOf('=', eq + 1)) {
      int at = eq - 7;
      if (at < 0 || (text.charAt(at) != '?' && text.charAt(at) != '&')
          || !text.regionMatches(true, at + 1, "apikey", 0, 6)) continue;
      int end = eq + 1;
      while (end < text.length() && "&\"'<>".indexOf(text.charAt(end)) < 0
          && !Character.isWhitespace(text.charAt(end))) end++;
      if (b == null) b = new StringBuilder(text.length());
      b.append(text, done, eq + 1).append(MASK);
      done = end;
    }
    return b == null ? text : b.append(text, done, text.length()).toString();
  }

  /**
   * The UTF-8 bytes of every text {@link #mask} looks for with {@code keys}:
   * each key raw and encoded; null when a key holds a surrogate, since it
   * can match half of a text's character, which no search of bytes finds.
   */
  static byte[][] needles(String... keys) {
    java.util.List<byte[]> out = new java.util.ArrayList<>();
    for (String k : keys) {
      if (k == null || k.isEmpty()) continue;
      for (int i = 0; i < k.length(); i++) {
        char c = k.charAt(i);
        if (c >= '\uD800' && c <= '\uDFFF') return null;
      }
      out.add(k.getBytes(StandardCharsets.UTF_8));
      String enc = encode(k);
      if (!enc.equals(k)) out.add(enc.getBytes(StandardCharsets.UTF_8));
    }
    return out.toArray(new byte[0][]);
  }

  private static String maskToken(String text, String k) {
    int at = text.indexOf(k);
    if (at < 0) return text;
    StringBuilder b = new StringBuilder(text.length());
    int done = 0;
    for (; at >= 0; at = text.indexOf(k, at + 1)) {
      if (at < done) continue;
      int end = at + k.length();
      if (!boundaryBefore(text, at) || (end < text.length() && word(text.charAt(end)))) continue;
      b.append(text, done, at).append(MASK);
      done = end;
    }
    return b.append(text, done, text.length()).toString();
  }

  private static boolean word(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  }

  /** True when no word character precedes {@code at}, a percent escape ("%3D") counting as none. */
  private static boolean boundaryBefore(String text, int at) {
    if (at == 0 || !word(text.charAt(at - 1))) return true;
    return at >= 3 && text.charAt(at - 3) == '%' && Character.digit(text.charAt(at - 2), 16) >= 0
        && Character.digit(text.charAt(at - 1), 16) >= 0;
  }

  static String encode(String s) {
    StringBuilder b = new StringBuilder();
    for (byte x : s.getBytes(StandardCharsets.UTF_8)) {
      int ch = x & 0xff;
      if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')
          || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
        b.append((char) ch);
      } else {
        b.append('%').append("0123456789ABCDEF".charAt(ch >> 4)).append("0123456789ABCDEF".charAt(ch & 15));
      }
    }
    return b.toString();
  }

  static String decode(String s) {
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    for (int i = 0; i < s.length(); i++) {
      char ch = s.charAt(i);
      int hi = i + 2 < s.length() ? Character.digit(s.charAt(i + 1), 16) : -1;
      int lo = i + 2 < s.length() ? Character.digit(s.charAt(i + 2), 16) : -1;
      if (ch == '%' && hi >= 0 && lo >= 0) {
        out.write(hi * 16 + lo);
        i += 2;
      } else {
        byte[] b = String.valueOf(ch).getBytes(StandardCharsets.UTF_8);
        out.write(b, 0, b.length);
      }
    }
    return new String(out.toByteArray(), StandardCharsets.UTF_8);
  }
}
