package kestrune.indexer;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.util.List;
import java.util.function.Function;
import org.junit.Test;

/** A Result holds what its own call produced, and a grab hands over exactly its row. */
public class CallOutcomeTest extends LoopbackFixture {
  @Test
  public void refusedCallsCarryNoEarlierParts() {
    // Each case runs after calls that leave rows, lookup rows and profiles
    // in the library, and is refused before it produces any.
    Object[][] cases = {
        {"search-or-add unarmed", ResultCode.ERR_NOT_ARMED,
            (Function<IndexerClient, Result>) c -> c.radarrSearchOrAdd("tt8765432", "HD-1080p")},
        {"season release search without series", ResultCode.ERR_INVALID_ARG,
            (Function<IndexerClient, Result>) c -> c.sonarrReleases(0, 1, 0)},
        {"movie release search without movie", ResultCode.ERR_INVALID_ARG,
            (Function<IndexerClient, Result>) c -> c.radarrReleases(0)},
        {"add unarmed", ResultCode.ERR_NOT_ARMED,
            (Function<IndexerClient, Result>) c -> c.radarrAddMovie(550011, "/data/movies", 4)},
        {"queue page 0", ResultCode.ERR_INVALID_ARG,
            (Function<IndexerClient, Result>) c -> c.radarrQueue(0, 20)},
        {"search now unarmed", ResultCode.ERR_NOT_ARMED,
            (Function<IndexerClient, Result>) c -> c.radarrSearchMovies(17)},
        {"unconfigured search", ResultCode.ERR_NOT_CONFIGURED,
            (Function<IndexerClient, Result>) c -> new IndexerClient(new HttpTransport()).jackettSearchQuery("x")},
    };
    client.setResultJson(true);
    for (Object[] k : cases) {
      assertEquals(ResultCode.OK, client.radarrReleases(17).code());
      assertEquals(ResultCode.OK, client.radarrLookupImdb("tt8765432").code());
      assertEquals(ResultCode.OK, client.radarrTest().code());
      assertEquals(ResultCode.OK, client.radarrQueue(1, 20).code());
      @SuppressWarnings("unchecked")
      Result r = ((Function<IndexerClient, Result>) k[2]).apply(client);
      String what = k[0] + ": " + r;
      assertEquals(what, k[1], r.code());
      assertEquals(what, 0, r.releases().size());
      assertEquals(what, 0, r.indexers().size());
      assertEquals(what, 0, r.lookup().size());
      assertEquals(what, -1, r.lookupMatch());
      assertEquals(what, "", r.rootFolder());
      assertEquals(what, 0, r.qualityProfiles().size());
      assertEquals(what, 0, r.queue().size());
      assertEquals(what, -1, r.queueTotal());
      assertEquals(what, -1, r.id());
      assertTrue(what + " " + r.json(), !r.json().contains("Lantern"));
    }
  }

  @Test
  public void jsonComesWithRowsOnlyAndOnlyWhenAskedFor() {
    // Not asked for: none, on a new client too.
    assertFalse(client.resultJson());
    assertFalse(new IndexerClient().resultJson());
    Result bare = client.radarrReleases(17);
    assertEquals(3, bare.releases().size());
    assertEquals("", bare.json());

    client.setResultJson(true);
    Result search = client.radarrReleases(17);
    assertTrue(search.json(), search.json().contains("The.Lantern.Keeper.2021.1080p.BluRay.x264"));
    // A library find produces no rows: no copy of the search's rows either.
    Result find = client.radarrLibraryFind(550011);
    assertEquals(find.toString(), ResultCode.OK, find.code());
    assertEquals("", find.json());
  }

  @Test
  public void grabSendsTheIndexerOfItsOwnRow() throws Exception {
    // Two rows alike in guid and title, from indexers 7 and 9.
    String twins = "[" + row(7, "Anchor") + "," + row(9, "Beacon") + "]";
    server.answer("/api/v3/release?apikey=" + TestServer.RADARR_KEY + "&movieId=17", 200, twins);
    client.armLibraryWrites(true);
    List<Release> rows = client.radarrReleases(17).releases();
    assertEquals(2, rows.size());
    for (int pick : new int[] {1, 0}) {
      Result r = client.radarrGrab(rows.get(pick));
      assertEquals(r.toString(), ResultCode.OK, r.code());
    }
    List<TestServer.Request> all = server.requests();
    int n = all.size();
    assertEquals("{\"guid\":\"twin-1\",\"indexerId\":9}", all.get(n - 2).body);
    assertEquals("{\"guid\":\"twin-1\",\"indexerId\":7}", all.get(n - 1).body);
  }

  private static String row(int indexerId, String indexer) {
    return "{\"guid\":\"twin-1\",\"indexerId\":" + indexerId + ",\"indexer\":\"" + indexer
        + "\",\"title\":\"Twin.Release.2021.1080p\",\"size\":1000,\"seeders\":5,\"protocol\":\"torrent\"}";
  }
}
