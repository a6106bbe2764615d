package kestrune.indexer;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.io.IOException;
import java.net.URLDecoder;
import java.util.ArrayList;
import java.util.List;
import org.junit.Test;

/** No text the binding hands out or throws carries an API key. */
public class SecretsTest {
  // One key that travels encoded, one that travels as it is.
  static final String[] KEYS = {"Zq9/s3cr3t+key &=%?", "Zq9-s3cr3t_KEY.42"};

  private static List<String> texts(Result r) {
    List<String> t = new ArrayList<>();
    t.add(r.toString());
    t.add(r.message());
    t.add(r.transportError());
    t.add(r.json());
    t.addAll(r.warnings());
    for (LogStep s : r.testLog()) {
      t.add(s.key());
      t.add(s.text());
      t.add(s.toString());
    }
    for (Release x : r.releases()) t.add(x.toString());
    for (Indexer x : r.indexers()) t.add(x.toString());
    return t;
  }

  private static void assertClean(String key, List<String> texts) {
    String enc = Secrets.encode(key);
    for (String s : texts) {
      assertFalse(s, s.contains(key));
      assertFalse(s, s.contains(enc));
    }
  }

  @Test
  public void transportFailureTextsLoseTheKey() throws Exception {
    for (String key : KEYS) {
      // Failures that quote the URL as sent, decoded, and the key alone.
      String[] modes = {"url", "decoded", "key"};
      for (String mode : modes) {
        IndexerClient c = new IndexerClient(HostTransportTest.of((m, url, body, ms) -> {
          String text;
          if (mode.equals("url")) text = "cannot reach " + url;
          else if (mode.equals("decoded")) text = "cannot reach " + URLDecoder.decode(url.replace("+", "%2B"), "UTF-8");
          else text = "bad key " + key;
          throw new IOException(text);
        }));
        c.jackettConfigure("jackett.invalid", 0, false, key);
        c.setResultJson(true);
        Result r = c.jackettSearchImdb("tt0133093", "The Matrix", null);
        assertEquals(ResultCode.ERR_TRANSPORT, r.code());
        assertTrue(r.transportError(), r.transportError().contains(Secrets.MASK));
        assertClean(key, texts(r));
        assertClean(key, java.util.Collections.singletonList(c.toString()));
      }
    }
  }

  @Test
  public void everyOperationOverEveryStatusIsClean() throws Exception {
    int[] statuses = {200, 201, 302, 401, 403, 404, 500};
    for (String key : KEYS) {
      for (int status : statuses) {
        // Answers that are valid for no request and echo nothing of the URL.
        IndexerClient c = new IndexerClient(HostTransportTest.of((m, url, body, ms) ->
            new Transport.Response(status, "{\"message\":\"nope\"}")));
        for (Service s : Service.values()) c.configure(s, s.name().toLowerCase() + ".invalid", 0, true, key);
        c.armLibraryWrites(true);
        c.setResultJson(true);
        List<String> all = new ArrayList<>();
        for (Result r : new Result[] {c.jackettTest(), c.sonarrTest(), c.radarrTest(),
            c.jackettSearchImdb("tt1", "T", "q"), c.sonarrLookup("tt1", "T"), c.radarrLookupImdb("tt1"),
            c.sonarrLibraryFind(5), c.radarrLibraryFind(5), c.sonarrReleases(1, 1, 1), c.radarrReleases(1),
            c.sonarrAddSeries(5, "/tv", 1), c.radarrAddMovie(5, "/m", 1),
            c.sonarrSearchOrAdd("tt1", "T", 1, 1, "HD"), c.radarrSearchOrAdd("tt1", "HD"),
            c.prowlarrTest(), c.prowlarrSearch(SearchKind.MOVIE, "tt1", "T", "q")}) {
          all.addAll(texts(r));
        }
        all.add(c.validate("SONARR", "{\"Host\":\"h.invalid\",\"APIKey\":\"" + key.replace("\"", "") + "\"}").toString());
        all.add(c.toString());
        assertClean(key, all);
      }
    }
  }

  @Test
  public void indexerErrorsLoseTheKey() {
    for (String key : KEYS) {
      String enc = Secrets.encode(key);
      String answer = "{\"Results\":[],\"Indexers\":[{\"ID\":\"a\",\"Name\":\"A\",\"Status\":1,"
          + "\"Results\":0,\"Error\":\"GET http://x/api?apikey=" + enc.replace("%", "%25") + " failed\"},"
          + "{\"ID\":\"b\",\"Name\":\"B\",\"Status\":1,\"Results\":0,\"Error\":\"key "
          + key.replace("\"", "") + " refused (" + enc + ")\"}]}";
      IndexerClient c = new IndexerClient(HostTransportTest.of((m, url, body, ms) ->
          new Transport.Response(200, answer)));
      c.jackettConfigure("jackett.invalid", 0, false, key);
      c.setResultJson(true);
      Result r = c.jackettSearchQuery("q");
      assertEquals(2, r.indexers().size());
      List<String> t = texts(r);
      for (Indexer x : r.indexers()) t.add(x.error());
      assertTrue(r.indexers().get(1).error(), r.indexers().get(1).error().startsWith("key " + Secrets.MASK));
      assertClean(key, t);
    }
  }

  @Test
  public void keysAreMaskedWhereTheyStandAsKeys() {
    String[][] cases = {
        // key, text, masked text
        {"c", "java.util.concurrent.TimeoutException", "java.util.concurrent.TimeoutException"},
        {"c", "GET /api?apikey=c failed", "GET /api?apikey=*** failed"},
        {"c", "key c rejected, c.", "key *** rejected, ***."},
        {"ab12", "ab12ab12 xab12 ab12x", "ab12ab12 xab12 ab12x"},
        {"ab12", "(ab12) 'ab12'", "(***) '***'"},
        {"ab12", "term%3Dab12%26", "term%3D***%26"},
        {"a b", "key=a%20b&", "key=***&"},
        {"", "nothing to mask", "nothing to mask"},
    };
    for (String[] k : cases) {
      assertEquals(k[0] + " in " + k[1], k[2], Secrets.mask(k[1], k[0]));
    }
  }
}
