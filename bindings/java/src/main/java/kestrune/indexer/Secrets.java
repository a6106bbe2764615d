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
    return APIKEY_PARAM.matcher(text).replaceAll("$1" + MASK);
  }

  /** {@code text} with every occurrence of each key, raw or percent-encoded, replaced. */
  static String mask(String text, String... keys) {
    if (text == null) return "";
    for (String k : keys) {
      if (k == null || k.isEmpty()) continue;
      text = text.replace(k, MASK);
      String enc = encode(k);
      if (!enc.equals(k)) text = text.replace(enc, MASK);
    }
    return text;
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
