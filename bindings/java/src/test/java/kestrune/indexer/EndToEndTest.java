package kestrune.indexer;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import org.junit.Test;

/** The binding over real HTTP (HttpTransport) against the sample answers. */
public class EndToEndTest extends LoopbackFixture {
  private static List<String> keys(Result r) {
    List<String> k = new ArrayList<>();
    for (LogStep s : r.testLog()) k.add(s.key());
    return k;
  }

  @Test
  public void jackettSearchGoesFromImdbIdToTitle() {
    client.setResultJson(true);
    Result r = client.jackettSearchImdb("tt8765432", "The Lantern Keeper", null);
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals("OK", r.codeName());
    assertEquals(2, r.stage());
    assertEquals(200, r.httpStatus());
    assertEquals("", r.message());
    assertEquals(3, r.releases().size());
    assertEquals(1, r.warnings().size());
    assertTrue(r.warnings().get(0), r.warnings().get(0).contains("dropped 1 rows"));
    assertEquals(2, r.testLog().size());
    assertEquals("JackettV2_Lookup_By_Title", r.testLog().get(1).key());

    Release first = r.releases().get(0);
    assertEquals("The.Lantern.Keeper.2021.1080p.BluRay.x264", first.title());
    assertEquals("Lantern Bay", first.tracker());
    assertEquals("lanternbay", first.trackerId());
    assertEquals("https://lanternbay.example/torrent/88121", first.guid());
    assertEquals("Movies/HD", first.categoryDesc());
    assertEquals(9128374190L, first.size());
    assertEquals(187, first.seeders());
    assertEquals(23, first.peers());
    assertEquals(3, first.files());
    assertEquals("8765432", first.imdb());
    assertEquals("550011", first.tmdb());
    assertEquals(1000, first.downloadVolumeFactor());
    assertEquals(java.util.Arrays.asList(2000, 2040), first.categories());
    assertEquals(java.time.Instant.parse("2021-11-02T18:41:00Z").toEpochMilli(), first.publishDate());
    assertTrue(first.magnet().startsWith("magnet:?xt=urn:btih:6c1ac2d9"));
    assertEquals("6c1ac2d9b08a2f2f0c3b8b7e41d1b3f7a6c9d0e1", first.infoHash());
    assertEquals(500, r.releases().get(2).downloadVolumeFactor());

    assertEquals(3, r.indexers().size());
    assertEquals("lanternbay", r.indexers().get(0).id());
    assertEquals(2, r.indexers().get(0).results());
    assertEquals(0, r.indexersErrored());
    assertTrue(r.json(), r.json().startsWith("{") && r.json().contains("\"stage\":2"));
    // The IMDb step, then the title step, each as one GET.
    assertEquals(2, server.count("GET", "/api/v2.0/indexers/all/results?"));
  }

  @Test
  public void jackettTestListsIndexers() {
    Result r = client.jackettTest();
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertFalse(r.indexers().isEmpty());
    assertTrue(keys(r).contains("JackettV2_Test_Indexers"));
  }

  @Test
  public void sonarrSearchOrAddNeedsArmingThenAddsAndLists() {
    Result refused = client.sonarrSearchOrAdd("tt7654321", "Harbor Lights", 1, 3, "HD-1080p");
    assertEquals(ResultCode.ERR_NOT_ARMED, refused.code());
    assertEquals(0, server.requests().size());

    client.armLibraryWrites(true);
    Result r = client.sonarrSearchOrAdd("tt7654321", "Harbor Lights", 1, 3, "HD-1080p");
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(2, r.releases().size());
    assertEquals("Harbor.Lights.S01E03.Fog.Signal.1080p.WEB-DL.x264", r.releases().get(0).title());
    assertEquals(1, r.releases().get(0).season());
    assertEquals("/data/tv", r.rootFolder());
    assertEquals(3, r.qualityProfiles().size());
    assertEquals("HD-1080p", r.qualityProfiles().get(1).name());
    assertTrue(r.lookupMatch() >= 0);
    assertEquals(372001, r.lookup().get(r.lookupMatch()).tvdb());
    assertEquals("tt7654321", r.lookup().get(r.lookupMatch()).imdb());
    assertTrue(keys(r).contains("SonarrV3_Series_Add"));
    assertEquals(1, server.count("POST", "/api/v3/series?apikey=" + TestServer.SONARR_KEY));
    for (TestServer.Request q : server.requests()) {
      if (q.method.equals("POST")) {
        assertTrue(q.contentType, q.contentType.startsWith("application/json"));
        assertTrue(q.body, q.body.contains("\"tvdbId\":372001"));
      }
    }
  }

  @Test
  public void radarrSearchOrAddNeedsArmingThenAddsAndLists() {
    assertEquals(ResultCode.ERR_NOT_ARMED, client.radarrSearchOrAdd("tt8765432", "HD-1080p").code());
    client.armLibraryWrites(true);
    Result r = client.radarrSearchOrAdd("tt8765432", "HD-1080p");
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(3, r.releases().size());
    assertEquals("/data/movies", r.rootFolder());
    assertEquals(550011, r.lookup().get(0).tmdb());
    assertTrue(keys(r).contains("RadarrV3_Movie_Add"));
    assertEquals(1, server.count("POST", "/api/v3/movie?apikey=" + TestServer.RADARR_KEY));

    // Disarming takes effect on the next call.
    client.armLibraryWrites(false);
    assertEquals(ResultCode.ERR_NOT_ARMED, client.radarrAddMovie(550011, "/data/movies", 4).code());
    assertEquals(1, server.count("POST", "/api/v3/movie"));
  }

  @Test
  public void lookupAndLibraryFindCarryTheirRowsAndIds() {
    Result lk = client.radarrLookupImdb("tt8765432");
    assertEquals(lk.toString(), ResultCode.OK, lk.code());
    assertEquals("The Lantern Keeper", lk.lookup().get(0).title());
    assertEquals(-1, lk.id());
    assertTrue(lk.releases().isEmpty());

    Result find = client.radarrLibraryFind(550011);
    assertEquals(ResultCode.OK, find.code());
    assertEquals(0, find.id()); // not in the library
  }

  @Test
  public void rejectedKeyIsErrAuth() {
    server.fallback(ex -> TestServer.send(ex, 401, "{\"error\":\"Unauthorized\"}"));
    IndexerClient c = new IndexerClient(new HttpTransport());
    c.sonarrConfigure("127.0.0.1", server.port(), false, "wrong-key");
    Result r = c.sonarrTest();
    assertEquals(ResultCode.ERR_AUTH, r.code());
    assertEquals("ERR_AUTH", r.codeName());
    assertEquals(401, r.httpStatus());
    assertTrue(r.message(), r.message().contains("HTTP 401"));
  }

  @Test
  public void refusedConnectionIsErrTransport() throws Exception {
    IndexerClient c = new IndexerClient(new HttpTransport());
    c.radarrConfigure("127.0.0.1", TestServer.closedPort(), false, "k-refused");
    Result r = c.radarrTest();
    assertEquals(ResultCode.ERR_TRANSPORT, r.code());
    assertEquals(0, r.httpStatus());
    assertTrue(r.transportError(), r.transportError().contains("ConnectException"));
    assertFalse(r.transportError().contains("k-refused"));
  }

  @Test
  public void redirectIsNotFollowed() throws Exception {
    try (TestServer s = new TestServer()) {
      s.fallback(ex -> {
        ex.getResponseHeaders().set("Location", "http://127.0.0.1:" + s.port() + "/elsewhere");
        TestServer.send(ex, 302, "");
      });
      s.answer("/elsewhere", 200, "[]");
      Result r = s.client(new HttpTransport()).sonarrTest();
      assertEquals(ResultCode.ERR_HTTP, r.code());
      assertEquals(302, r.httpStatus());
      assertEquals(0, s.count("GET", "/elsewhere"));
    }
  }

  @Test
  public void stalledServiceTimesOut() throws Exception {
    server.close();
    server = new TestServer();
    client = server.client(new HttpTransport());
    server.fallback(ex -> {
      try {
        Thread.sleep(3000);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
      TestServer.send(ex, 200, "[]");
    });
    client.setTimeoutMs(300);
    long t0 = System.nanoTime();
    Result r = client.sonarrTest();
    long ms = (System.nanoTime() - t0) / 1_000_000;
    assertEquals(ResultCode.ERR_TRANSPORT, r.code());
    assertTrue(r.transportError(), r.transportError().contains("SocketTimeoutException"));
    assertTrue("took " + ms + " ms", ms < 2500);
  }

  @Test
  public void validationUsesTheTransportAndLeavesTheClientAlone() throws Exception {
    String settings = "{\"Host\":\"127.0.0.1\",\"Port\":\"" + server.port()
        + "\",\"UseHttps\":\"false\",\"APIKey\":\"" + TestServer.SONARR_KEY + "\",\"ID\":\"x1\"}";
    Validation v = client.validate("SONARR", settings);
    assertEquals(v.toString(), 0, v.code());
    assertEquals("OK", v.codeName());
    assertTrue(v.json(), v.json().contains("\"URL\":\"http://127.0.0.1:" + server.port() + "\""));
    assertEquals(-6, client.validate("PLEX", settings).code());
    assertEquals("http://127.0.0.1:" + server.port(), client.baseUrl(Service.SONARR));
  }

  @Test
  public void offlineParsesReadEveryField() throws Exception {
    client.setRowFields("Grabs", "TrackerType");
    Result r = client.parseJackett(TestServer.fixture("jackett-search-title.json"));
    assertEquals(ResultCode.OK, r.code());
    Release first = r.releases().get(0);
    assertEquals("412", first.field("Grabs"));
    assertEquals("public", first.field("TrackerType"));
    assertEquals("", first.field("NotAsked"));
    try {
      r.releases().clear();
      throw new AssertionError("rows are mutable");
    } catch (UnsupportedOperationException expected) {
      // rows are immutable
    }

    Result rel = client.parseArrReleases(TestServer.fixture("sonarr-releases-season.json"));
    assertEquals(ResultCode.OK, rel.code());
    assertFalse(rel.releases().isEmpty());

    Result bad = client.parseJackett("{\"Results\": 7}");
    assertEquals(ResultCode.ERR_JSON, bad.code());
    assertTrue(bad.releases().isEmpty());
    assertEquals(ResultCode.ERR_INVALID_ARG, client.parseJackett(null).code());
    assertEquals(ResultCode.ERR_JSON, client.parseTorznabIndexers("<nope").code());
  }

  @Test
  public void offlineParsesOfBytesReadAsTheTextDoes() throws Exception {
    String[] jackett = {TestServer.fixture("jackett-search-title.json"),
        "{\"Results\":[{\"Title\":\"Caf\u00e9 \ud83c\udfac\",\"Guid\":\"\u0444\"}],\"Indexers\":[]}",
        "{\"Results\": 7}"};
    for (String t : jackett) {
      Result a = client.parseJackett(t);
      Result b = client.parseJackettBytes(t.getBytes(StandardCharsets.UTF_8));
      assertEquals(a.code(), b.code());
      assertEquals(a.releases().size(), b.releases().size());
      for (int i = 0; i < a.releases().size(); i++) {
        assertEquals(a.releases().get(i).title(), b.releases().get(i).title());
        assertEquals(a.releases().get(i).guid(), b.releases().get(i).guid());
      }
    }
    assertEquals("Caf\u00e9 \ud83c\udfac",
        client.parseJackettBytes(jackett[1].getBytes(StandardCharsets.UTF_8)).releases().get(0).title());
    String rel = TestServer.fixture("sonarr-releases-season.json");
    assertEquals(client.parseArrReleases(rel).releases().size(),
        client.parseArrReleasesBytes(rel.getBytes(StandardCharsets.UTF_8)).releases().size());
    assertEquals(ResultCode.ERR_INVALID_ARG, client.parseJackettBytes(null).code());
    assertEquals(ResultCode.ERR_INVALID_ARG, client.parseArrReleasesBytes(null).code());
    assertEquals(ResultCode.ERR_JSON, client.parseJackettBytes(new byte[0]).code());
  }

  private static byte[] jackettAnswer(byte[] title) {
    byte[] head = "{\"Results\":[{\"Title\":\"".getBytes(StandardCharsets.UTF_8);
    byte[] tail = "\",\"Guid\":\"g\"}],\"Indexers\":[]}".getBytes(StandardCharsets.UTF_8);
    byte[] a = java.util.Arrays.copyOf(head, head.length + title.length + tail.length);
    System.arraycopy(title, 0, a, head.length, title.length);
    System.arraycopy(tail, 0, a, head.length + title.length, tail.length);
    return a;
  }

  private static byte[] padded(String pad, byte[] t) {
    byte[] p = pad.getBytes(StandardCharsets.UTF_8);
    byte[] a = java.util.Arrays.copyOf(p, p.length + t.length);
    System.arraycopy(t, 0, a, p.length, t.length);
    return a;
  }

  @Test
  public void resultJsonHoldsEachTitleAsItsRowReadsIt() {
    IndexerClient c = new IndexerClient(HostTransportTest.of((m, url, body, ms) -> new Transport.Response(404, null)));
    c.setResultJson(true);
    byte[][] titles = {
      "Plain.Title.1080p".getBytes(StandardCharsets.UTF_8),
      "Caf\u00e9".getBytes(StandardCharsets.UTF_8), // beyond ASCII, within Latin-1
      "Kestrel S01E01 \u00e9\ud83c\udfac".getBytes(StandardCharsets.UTF_8),
      "\u6d77\u8fba\u306e\u753a \u0444\u0438\u043b\u044c\u043c \ud83c\udfac\ud83c\udfac".getBytes(StandardCharsets.UTF_8),
      {'A', (byte) 0xC3, '(', 'B'}, // a two-byte form cut short
      {'A', (byte) 0xC0, (byte) 0xAF}, // an overlong form
      {'A', (byte) 0xED, (byte) 0xA0, (byte) 0x80}, // a surrogate
      {'A', (byte) 0xF4, (byte) 0x90, (byte) 0x80, (byte) 0x80}, // beyond U+10FFFF
      {'A', (byte) 0xF0, (byte) 0x9F, (byte) 0x8E}, // a four-byte form cut at the text's end
      {(byte) 0xFF, 'A'},
    };
    // Each title alone and after plain text of several lengths, so that
    // every step of a decoding that reads words meets it.
    String[] pads = {"", "x", "xxxxxxx", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abc"};
    for (byte[] t : titles) {
      for (String pad : pads) {
        byte[] answer = jackettAnswer(padded(pad, t));
        String text = new String(answer, StandardCharsets.UTF_8);
        // bytes that are not UTF-8 are refused; their text, replacements
        // and all, is read
        boolean wellFormed = java.util.Arrays.equals(answer, text.getBytes(StandardCharsets.UTF_8));
        Result b = c.parseJackettBytes(answer);
        assertEquals(text, wellFormed ? ResultCode.OK : ResultCode.ERR_JSON, b.code());
        for (Result r : new Result[] {b, c.parseJackett(text)}) {
          if (r.code() != ResultCode.OK) continue;
          String title = r.releases().get(0).title();
          assertEquals(new String(padded(pad, t), StandardCharsets.UTF_8), title);
          assertTrue(text + " -> " + r.json(), r.json().contains("\"title\":\"" + title + "\""));
          assertTrue(r.json(), r.json().startsWith("{") && r.json().endsWith("}"));
        }
      }
    }
  }

  @Test
  public void textsBeyondAsciiReadAsWrittenInEveryField() {
    // Rows past one bulk read, each field ASCII or not by its own pattern,
    // so that rows mix both kinds in every order.
    String[] kinds = {"plain", "Caf\u00e9", "\u0444\u0438\u043b\u044c\u043c", "\ud83c\udfac", "\u6d77 x \ud83c\udfac"};
    String[] members = {"Title", "Tracker", "TrackerId", "Guid", "Details", "CategoryDesc"};
    int rows = 4096 + 300;
    StringBuilder a = new StringBuilder("{\"Results\":[");
    String[][] want = new String[rows][members.length];
    for (int i = 0; i < rows; i++) {
      a.append(i == 0 ? "{" : ",{");
      for (int f = 0; f < members.length; f++) {
        want[i][f] = kinds[(i / (f + 1) + f) % kinds.length] + i;
        a.append(f == 0 ? "" : ",").append('"').append(members[f]).append("\":\"").append(want[i][f]).append('"');
      }
      a.append('}');
    }
    String answer = a.append("],\"Indexers\":[]}").toString();
    Result r = client.parseJackett(answer);
    assertEquals(ResultCode.OK, r.code());
    assertEquals(rows, r.releases().size());
    for (int i = 0; i < rows; i++) {
      Release x = r.releases().get(i);
      String[] got = {x.title(), x.tracker(), x.trackerId(), x.guid(), x.details(), x.categoryDesc()};
      assertArrayEquals("row " + i, want[i], got);
    }
    Result again = client.parseJackettBytes(answer.getBytes(StandardCharsets.UTF_8));
    for (int i = 0; i < rows; i += 97) {
      assertEquals(r.releases().get(i), again.releases().get(i));
      assertEquals(r.releases().get(i).hashCode(), again.releases().get(i).hashCode());
      assertFalse(r.releases().get(i).equals(again.releases().get(i + 1)));
    }
  }

  @Test
  public void resultJsonIsMaskedWhateverItsText() {
    String key = "Zq9/s3cr3t+key";
    IndexerClient c = new IndexerClient(HostTransportTest.of((m, url, body, ms) -> new Transport.Response(404, null)));
    c.jackettConfigure("127.0.0.1", 9117, false, key);
    c.setResultJson(true);
    // what a row may quote: the key raw or encoded, apikey parameters in
    // any case, one whose name only folds to "apikey" beyond ASCII
    String[] quoted = {key, Secrets.encode(key), "http://h/?apikey=v1secret", "http://h/x?a=1&ApiKey=v2secret",
        "http://h/?ap\u0131key=v3secret"};
    for (String tail : new String[] {"", " \u00e9\ud83c\udfac"}) {
      for (String q : quoted) {
        String answer = "{\"Results\":[{\"Title\":\"T" + tail + "\",\"Guid\":\"" + q + "\"}],\"Indexers\":[]}";
        Result r = c.parseJackett(answer);
        assertEquals(answer, ResultCode.OK, r.code());
        String j = r.json();
        assertTrue(j, j.contains("\"title\":\"T" + tail + "\""));
        for (String secret : new String[] {key, Secrets.encode(key), "secret"}) {
          assertFalse(q + " -> " + j, j.contains(secret));
        }
        assertTrue(j, j.contains(Secrets.MASK));
      }
      // nothing to mask: the text as the library wrote it
      Result plain = c.parseJackett("{\"Results\":[{\"Title\":\"T" + tail + "\",\"Guid\":\"a=b\"}],\"Indexers\":[]}");
      assertTrue(plain.json(), plain.json().contains("\"guid\":\"a=b\""));
      assertFalse(plain.json(), plain.json().contains(Secrets.MASK));
    }
  }

  @Test
  public void aTextEndsAtItsFirstNulAndBytesDoNot() throws Exception {
    String jackett = "{\"Results\":[{\"Title\":\"T\",\"Guid\":\"g\"}],\"Indexers\":[]}";
    String rel = TestServer.fixture("sonarr-releases-season.json");
    Result a = client.parseJackett(jackett + "\u0000 not JSON");
    assertEquals(ResultCode.OK, a.code());
    assertEquals("T", a.releases().get(0).title());
    assertEquals(ResultCode.ERR_JSON,
        client.parseJackettBytes((jackett + "\u0000 not JSON").getBytes(StandardCharsets.UTF_8)).code());
    assertEquals(ResultCode.ERR_JSON, client.parseJackett("\u0000" + jackett).code());
    Result b = client.parseArrReleases(rel + "\u0000]");
    assertEquals(ResultCode.OK, b.code());
    assertEquals(client.parseArrReleases(rel).releases().size(), b.releases().size());
  }

  @Test
  public void aTextIsReadAsItsUtf8BytesAre() {
    // Unpaired surrogates, a pair cut by nothing, and pairs on each side of
    // every place where a text of this length could be read in parts.
    String pair = "\ud83c\udfac";
    String[] titles = {"lone high \ud83c here", "lone low \udfac here", "high then high \ud83c\ud83c" + pair,
        "ends high \ud83c", "\udfac", pair + pair + "x", "\u00e9\u0444\u6d77" + pair};
    StringBuilder pad = new StringBuilder();
    while (pad.length() < 9000) pad.append("0123456789");
    String[] texts = new String[titles.length * 4];
    for (int t = 0; t < titles.length; t++) {
      texts[4 * t] = titles[t];
      // the title's start and its pair just before and after 4096 units in
      for (int d = 1; d <= 3; d++) {
        int before = 4096 - "{\"Results\":[{\"Title\":\"".length() - d + 1;
        texts[4 * t + d] = pad.substring(0, before) + titles[t];
      }
    }
    IndexerClient host = new IndexerClient(HostTransportTest.of((m, url, body, ms) ->
        new Transport.Response(200, url.contains("Query=") ? lastAnswer[0] : null)));
    host.jackettConfigure("127.0.0.1", 9117, false, "k");
    for (String title : texts) {
      String answer = "{\"Results\":[{\"Title\":\"" + title + "\",\"Guid\":\"g\"}],\"Indexers\":[]}";
      String want = new String(title.getBytes(StandardCharsets.UTF_8), StandardCharsets.UTF_8);
      lastAnswer[0] = answer;
      Result[] reads = {client.parseJackett(answer), client.parseJackettBytes(answer.getBytes(StandardCharsets.UTF_8)),
          host.jackettSearchQuery("q")};
      for (Result r : reads) {
        assertEquals(title, ResultCode.OK, r.code());
        assertEquals(want, r.releases().get(0).title());
      }
    }
  }

  private final String[] lastAnswer = new String[1];

  @Test
  public void categoriesAreAReadOnlyList() {
    Result r = client.parseJackett(
        "{\"Results\":[{\"Title\":\"a\",\"Category\":[5000,5040,100001]},{\"Title\":\"b\"}],\"Indexers\":[]}");
    List<Integer> cats = r.releases().get(0).categories();
    List<Integer> want = java.util.Arrays.asList(5000, 5040, 100001);
    assertEquals(want, cats);
    assertEquals(cats, want);
    assertEquals(want.hashCode(), cats.hashCode());
    assertEquals(Integer.valueOf(100001), cats.get(2));
    assertEquals(want, new ArrayList<>(cats));
    assertTrue(r.releases().get(1).categories().isEmpty());
    Runnable[] changes = {() -> cats.add(1), () -> cats.set(0, 1), () -> cats.remove(0), cats::clear,
        () -> cats.iterator().remove(), () -> cats.subList(0, 1).clear()};
    for (Runnable change : changes) {
      try {
        change.run();
        throw new AssertionError("categories are mutable");
      } catch (UnsupportedOperationException | IllegalStateException expected) {
        // read-only
      }
    }
    try {
      cats.get(3);
      throw new AssertionError("read past the end");
    } catch (IndexOutOfBoundsException expected) {
      // bounded
    }
    assertEquals(want, cats);
  }

  @Test
  public void unknownNumbersAreMinusOneAndTextsNeverNull() {
    Result r = client.parseJackett("{\"Results\":[{\"Title\":\"bare\"}],\"Indexers\":[]}");
    assertEquals(ResultCode.OK, r.code());
    Release x = r.releases().get(0);
    assertEquals("bare", x.title());
    for (String s : new String[] {x.tracker(), x.trackerId(), x.guid(), x.link(), x.details(), x.magnet(),
        x.infoHash(), x.categoryDesc(), x.imdb(), x.tmdb(), x.tvdb()}) {
      assertEquals("", s);
    }
    assertEquals(-1, x.size());
    assertEquals(-1, x.seeders());
    assertEquals(-1, x.peers());
    assertEquals(-1, x.publishDate());
    assertEquals(-1, x.downloadVolumeFactor());
    assertTrue(x.categories().isEmpty());
  }
}
