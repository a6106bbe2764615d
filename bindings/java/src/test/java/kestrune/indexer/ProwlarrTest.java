package kestrune.indexer;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.Before;
import org.junit.Test;

/** Prowlarr through the binding: its test, search, grab and validation. */
public class ProwlarrTest extends LoopbackFixture {
  private static final String KEY = "demo-prowlarr-key";
  private static final String GRAB = "/api/v1/search?apikey=" + KEY;

  @Before
  public void configureProwlarr() {
    assertEquals(ResultCode.OK, client.prowlarrConfigure("127.0.0.1", server.port(), false, KEY).code());
  }

  private List<TestServer.Request> posts() {
    List<TestServer.Request> out = new ArrayList<>();
    for (TestServer.Request q : server.requests()) {
      if (q.method.equals("POST")) out.add(q);
    }
    return out;
  }

  /** Everything of a result a host would print or log. */
  private static List<String> shown(Result r) {
    List<String> t = new ArrayList<>(Arrays.asList(r.toString(), r.message(), r.transportError()));
    t.addAll(r.warnings());
    for (LogStep s : r.testLog()) t.add(s.toString());
    for (Release x : r.releases()) t.add(x.toString());
    for (Indexer x : r.indexers()) t.add(x.toString());
    return t;
  }

  @Test
  public void serviceAndDefaultPort() {
    assertEquals(3, Service.PROWLARR.index());
    assertEquals(9696, IndexerClient.defaultPort(Service.PROWLARR));
    assertEquals("http://127.0.0.1:" + server.port(), client.baseUrl(Service.PROWLARR));
  }

  @Test
  public void testListsEnabledIndexersAndTheFailingOne() {
    Result r = client.prowlarrTest();
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(2, r.indexers().size());
    Indexer a = r.indexers().get(0);
    Indexer b = r.indexers().get(1);
    assertEquals(Arrays.asList("1", "Lantern Bay", "2"), Arrays.asList(a.id(), a.name(), "" + a.status()));
    assertEquals(Arrays.asList("2", "Northwind & Co", "1"), Arrays.asList(b.id(), b.name(), "" + b.status()));
    assertEquals(1, r.indexersErrored());
    assertEquals("ProwlarrV1_Test_Indexers", r.testLog().get(0).key());
    assertTrue(r.releases().isEmpty());
  }

  @Test
  public void searchKeepsProxyLinksWholeAndOutOfWhatIsShown() {
    Result r = client.prowlarrSearch(SearchKind.MOVIE, "tt8765432", "The Lantern Keeper", null);
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(1, r.stage());
    assertEquals(2, r.releases().size());
    assertEquals(1, server.count("GET", "/api/v1/search"));
    Release first = r.releases().get(0);
    assertEquals("Lantern Bay", first.tracker());
    assertEquals("1", first.trackerId());
    assertEquals("Movies/HD", first.categoryDesc());
    assertEquals(Arrays.asList(2040, 2000), first.categories());
    assertEquals(0, first.downloadVolumeFactor());
    assertEquals(500, r.releases().get(1).downloadVolumeFactor());
    assertEquals("8765432", first.imdb());
    // the host downloads through these: its key stays in them
    assertTrue(first.link(), first.link().contains("apikey=" + KEY + "&link="));
    assertTrue(first.magnet(), first.magnet().contains("apikey=" + KEY));
    for (String s : shown(r)) assertFalse(s, s.contains(KEY));
  }

  @Test
  public void refusedSearchesSendNothing() {
    for (Result r : new Result[] {client.prowlarrSearch(7, "tt8765432", "t", "q"),
        client.prowlarrSearch(SearchKind.ANY, "tt8765432", null, null),
        client.prowlarrSearch(SearchKind.MOVIE, null, "", null)}) {
      assertEquals(r.toString(), ResultCode.ERR_INVALID_ARG, r.code());
      assertTrue(r.releases().isEmpty());
    }
    assertEquals(0, server.count("GET", "/api/v1/search"));
  }

  @Test
  public void grabPostsTheRowBackToProwlarr() {
    client.armLibraryWrites(true);
    Result found = client.prowlarrSearch(SearchKind.MOVIE, "tt8765432", null, null);
    assertEquals(found.toString(), ResultCode.OK, found.code());
    Result r = client.prowlarrGrab(found.releases().get(0));
    assertEquals(r.toString(), ResultCode.OK, r.code());
    List<TestServer.Request> p = posts();
    assertEquals(1, p.size());
    assertEquals(GRAB, p.get(0).target);
    assertEquals("{\"guid\":\"https://lanternbay.example/torrent/88121\",\"indexerId\":1}", p.get(0).body);
    assertEquals("ProwlarrV1_Release_Grab", r.testLog().get(0).key());

    // Radarr cannot take Prowlarr's rows, nor Prowlarr Radarr's
    Result other = client.radarrGrab(found.releases().get(1));
    assertEquals(other.toString(), ResultCode.ERR_INVALID_ARG, other.code());
    Result movie = client.radarrReleases(17);
    assertEquals(movie.toString(), ResultCode.OK, movie.code());
    Result refused = client.prowlarrGrab(movie.releases().get(0));
    assertEquals(refused.toString(), ResultCode.ERR_INVALID_ARG, refused.code());
    assertEquals(1, posts().size());

    // unarmed, nothing goes out either
    client.armLibraryWrites(false);
    found = client.prowlarrSearch(SearchKind.MOVIE, "tt8765432", null, null);
    assertEquals(ResultCode.ERR_NOT_ARMED, client.prowlarrGrab(found.releases().get(0)).code());
    assertEquals(1, posts().size());
  }

  @Test
  public void validatesProwlarrSettings() {
    String settings = "{\"Host\":\"127.0.0.1\",\"Port\":\"" + server.port() + "\",\"APIKey\":\"" + KEY
        + "\",\"ID\":\"p\"}";
    Validation v = client.validate("PROWLARR", settings);
    assertEquals(v.toString(), 0, v.code());
    assertEquals("{\"RuntimeType\":\"PROWLARR\",\"URL\":\"http://127.0.0.1:" + server.port() + "\"}", v.json());
    Validation bad = client.validate("PROWLARR", settings.replace(KEY, "wrong"));
    assertEquals(bad.toString(), -2, bad.code()); // the stand-in has no route: 404
  }
}
