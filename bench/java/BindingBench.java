package kestrune.bench;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import kestrune.indexer.IndexerClient;
import kestrune.indexer.Release;
import kestrune.indexer.Result;
import kestrune.indexer.ResultCode;
import kestrune.indexer.Transport;

/**
 * The Java binding against the C path on an answer of many Jackett rows and
 * on a dense one (short rows, non-Latin titles): a search (host transport
 * against the scripted one) and an offline parse of the text and of its
 * bytes, each followed by reading every row accessor, with and without the
 * result JSON; then the Java heap a result holds against the answer's size.
 *   BindingBench [ROWS [ROUNDS [benchmark|dense]]]
 */
public final class BindingBench {
  private BindingBench() {}

  static native long cRun(byte[] answer, int mode, int rows);

  private static final String[] TRACKERS = {
    "Lantern Bay", "Northwind", "Quiet Reel", "Harbor Lights", "Kestrel", "Tidewater", "Grey Gull", "Saltmarsh"
  };
  private static final String[] GROUPS = {"NTb", "FLUX", "CAKES", "GGEZ", "SMURF", "EDITH", "KOGi", "TEPES"};

  /** An answer with the members Jackett's results endpoint sends. */
  static String answer(int rows) {
    StringBuilder s = new StringBuilder(rows * 1400);
    s.append("{\"Results\":[");
    for (int i = 0; i < rows; i++) {
      if (i > 0) s.append(',');
      String tr = TRACKERS[i % 8];
      String grp = GROUPS[(i / 8) % 8];
      String hash = String.format(Locale.ROOT, "%040x", 0x9e3779b97f4a7c15L * (i + 1) & Long.MAX_VALUE);
      int season = 1 + i % 9;
      int ep = 1 + i % 24;
      s.append(String.format(Locale.ROOT,
          "{\"FirstSeen\":\"0001-01-01T00:00:00\",\"Tracker\":\"%s\",\"TrackerId\":\"%s-%d\","
          + "\"TrackerType\":\"public\",\"CategoryDesc\":\"TV/HD\",\"BlackholeLink\":null,"
          + "\"Title\":\"Kestrel.Harbour.S%02dE%02d.1080p.WEB.H264-%s\","
          + "\"Guid\":\"https://tracker.example/torrent/%d/kestrel-harbour\","
          + "\"Link\":\"http://127.0.0.1:9117/dl/%s/?jackett_apikey=abcdef0123456789&path=Q2ZESjhQ%d\","
          + "\"Details\":\"https://tracker.example/torrent/%d/\","
          + "\"PublishDate\":\"2024-%02d-%02dT%02d:%02d:%02d+01:00\",\"Category\":[5000,5040,%d],"
          + "\"Size\":%d,\"Files\":%d,\"Grabs\":%d,\"Description\":null,\"RageID\":null,"
          + "\"TVDBId\":%d,\"Imdb\":%d,\"TMDb\":%d,\"Genres\":[],\"Languages\":[\"en-US\"],"
          + "\"Year\":2024,\"Seeders\":%d,\"Peers\":%d,\"Poster\":null,\"InfoHash\":\"%s\","
          + "\"MagnetUri\":\"magnet:?xt=urn:btih:%s&dn=Kestrel.Harbour.S%02dE%02d\","
          + "\"MinimumRatio\":1.0,\"MinimumSeedTime\":172800,\"DownloadVolumeFactor\":%s,"
          + "\"UploadVolumeFactor\":1.0,\"Gain\":%d.%d}",
          tr, tr, i % 3, season, ep, grp, 1000000 + i, tr, i, 1000000 + i, 1 + i % 12, 1 + i % 28,
          i % 24, i % 60, (i * 7) % 60, 100000 + i % 40, 1000000000L + 7919L * i, 1 + i % 5, i % 3000,
          300000 + i % 100, 1234567 + i % 100, 60000 + i % 100, i % 500, i % 800, hash, hash, season, ep,
          i % 10 == 0 ? "0" : (i % 10 == 1 ? "0.5" : "1"), i % 90, i % 10));
    }
    s.append("],\"Indexers\":[");
    for (int k = 0; k < 8; k++) {
      if (k > 0) s.append(',');
      s.append(String.format(Locale.ROOT,
          "{\"ID\":\"%s\",\"Name\":\"%s\",\"Status\":2,\"Results\":%d,\"Error\":null}",
          TRACKERS[k], TRACKERS[k], rows / 8));
    }
    return s.append("]}").toString();
  }

  /** A dense answer: short rows whose titles end in a non-Latin "é🎬". */
  static String dense(int rows) {
    StringBuilder s = new StringBuilder(rows * 80);
    s.append("{\"Results\":[");
    for (int i = 0; i < rows; i++) {
      if (i > 0) s.append(',');
      s.append("{\"Title\":\"Kestrel S01E").append(i % 100).append(" \u00e9\ud83c\udfac\",\"Guid\":\"g")
          .append(i).append("\",\"Size\":").append(1000 + i).append(",\"Seeders\":").append(i % 50).append('}');
    }
    return s.append("],\"Indexers\":[]}").toString();
  }

  static long sink;

  /** Every accessor of every row, as the C path reads them. */
  static void read(List<Release> rows) {
    long sum = 0;
    for (Release r : rows) {
      sum += r.title().length() + r.tracker().length() + r.trackerId().length() + r.guid().length()
          + r.link().length() + r.details().length() + r.magnet().length() + r.infoHash().length()
          + r.categoryDesc().length() + r.imdb().length() + r.tmdb().length() + r.tvdb().length();
      sum += r.size() + r.seeders() + r.peers() + r.files() + r.publishDate() + r.downloadVolumeFactor()
          + r.season() + r.episode() + (r.fullSeason() ? 1 : 0);
      for (int c : r.categories()) sum += c;
    }
    sink += sum;
  }

  static long median(long[] v) {
    long[] c = v.clone();
    Arrays.sort(c);
    return c[c.length / 2];
  }

  static long used() {
    Runtime rt = Runtime.getRuntime();
    for (int i = 0; i < 4; i++) {
      System.gc();
      try {
        Thread.sleep(50);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
    }
    return rt.totalMemory() - rt.freeMemory();
  }

  /**
   * Each way in turn, timed against the C path round by round: the Java
   * side reads every getter of every row, the C side every accessor of every
   * row, with the result JSON's length when it is on.
   */
  static void ways(IndexerClient client, String text, byte[] bytes, int rows, int rounds, boolean print) {
    // Java side: 0 parse of the text, 1 parse of the bytes, 2 search; bit 2 adds the JSON
    String[] names = {"parse String + read", "parse byte[] + read", "search + read",
        "parse String + read + JSON", "parse byte[] + read + JSON", "search + read + JSON"};
    for (int m = 0; m < names.length; m++) {
      final int kind = m % 3;
      final boolean json = m >= 3;
      final int cMode = (kind == 2 ? 2 : 0) | (json ? 1 : 0);
      client.setResultJson(json);
      long[] java = new long[rounds];
      long[] c = new long[rounds];
      for (int k = 0; k < rounds; k++) {
        long t0 = System.nanoTime();
        Result r = kind == 2 ? client.jackettSearchQuery("kestrel")
            : kind == 1 ? client.parseJackettBytes(bytes) : client.parseJackett(text);
        read(r.releases());
        sink += r.json().length();
        long t1 = System.nanoTime();
        if (r.code() != ResultCode.OK || r.releases().size() != rows) {
          throw new IllegalStateException(names[m] + ": " + r);
        }
        long cn = cRun(bytes, cMode, rows);
        if (cn < 0) throw new IllegalStateException(names[m] + ": the C path failed");
        java[k] = t1 - t0;
        c[k] = cn;
      }
      if (!print) continue;
      double jm = median(java) / 1e6;
      double cm = median(c) / 1e6;
      System.out.printf(Locale.ROOT, "%-30s %10.1f %10.1f %7.2f%n", names[m], jm, cm, jm / cm);
    }
  }

  static void run(String what, String text, int rows, int rounds) {
    final byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
    Transport memory = new Transport() {
      @Override
      public Response get(String url, int timeoutMs) {
        return new Response(200, text);
      }

      @Override
      public Response post(String url, String body, String contentType, int timeoutMs) {
        return new Response(404, null);
      }
    };
    IndexerClient client = new IndexerClient(memory);
    client.jackettConfigure("127.0.0.1", 9117, false, "bench-key");

    System.out.printf(Locale.ROOT, "%n%s answer: %d rows, %.1f MB; median of %d rounds%n", what, rows,
        bytes.length / 1e6, rounds);
    System.out.printf(Locale.ROOT, "%-30s %10s %10s %7s%n", "", "Java ms", "C ms", "Java/C");
    // A first pass through every way warms both paths up, so that none is
    // timed while the JIT still compiles what it runs.
    ways(client, text, bytes, rows, 3, false);
    ways(client, text, bytes, rows, rounds, true);

    for (boolean json : new boolean[] {false, true}) {
      client.setResultJson(json);
      long before = used();
      Result held = client.parseJackettBytes(bytes);
      long after = used();
      System.out.printf(Locale.ROOT, "heap held by a %d-row result%s: %.1f MB (%.2f x the answer)%n",
          held.releases().size(), json ? " with its JSON" : "", (after - before) / 1e6,
          (after - before) / (double) bytes.length);
      sink += held.releases().size();
    }
  }

  public static void main(String[] args) {
    System.loadLibrary("kestrune-bench-jni");
    final int rows = args.length > 0 ? Integer.parseInt(args[0]) : 50000;
    final int rounds = args.length > 1 ? Integer.parseInt(args[1]) : 15;
    final String only = args.length > 2 ? args[2] : "";
    for (boolean isDense : new boolean[] {false, true}) {
      if (!only.isEmpty() && only.equals("dense") != isDense) continue;
      final String text = isDense ? dense(rows) : answer(rows);
      run(isDense ? "dense" : "benchmark", text, rows, rounds);
    }
    if (sink == 42) System.out.println();
  }
}
