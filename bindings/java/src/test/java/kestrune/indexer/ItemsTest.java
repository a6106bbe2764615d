package kestrune.indexer;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.time.Instant;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.function.Function;
import org.junit.Test;

/** Item lists, queue removal and season search over HttpTransport against a loopback stand-in. */
public class ItemsTest extends LoopbackFixture {
  private final Map<String, String> byPath = new ConcurrentHashMap<>();

  /** Answers each path (query aside) with its answer; the routes of the samples stay. */
  private void serve(String path, String answer) {
    byPath.put(path, answer);
    server.fallback(ex -> {
      String a = byPath.get(ex.getRequestURI().getRawPath());
      TestServer.send(ex, a == null ? 404 : 200, a == null ? "{\"message\":\"no route\"}" : a);
    });
  }

  private static long at(String iso) {
    return Instant.parse(iso).getEpochSecond();
  }

  private TestServer.Request last() {
    List<TestServer.Request> all = server.requests();
    return all.get(all.size() - 1);
  }

  private static Item only(Result r) {
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(r.toString(), 1, r.items().size());
    return r.items().get(0);
  }

  @Test
  public void eachListFillsItsFields() {
    client.configure(Service.PROWLARR, "127.0.0.1", server.port(), false, "demo-prowlarr-key");
    String episode = "{\"id\":42,\"seriesId\":7,\"seasonNumber\":1,\"episodeNumber\":5,\"title\":\"The Breakwater\","
        + "\"airDateUtc\":\"2024-03-06T01:00:00Z\",\"hasFile\":false,\"monitored\":true,"
        + "\"series\":{\"title\":\"Harbor Lights\",\"id\":7}}";

    serve("/api/v3/calendar", "[" + episode + "]");
    Item cal = only(client.calendar(Service.SONARR, at("2024-03-01T00:00:00Z"), at("2024-03-08T00:00:00Z")));
    assertTrue(last().sent, last().sent.startsWith("/api/v3/calendar?start=2024-03-01T00"));
    assertTrue(last().sent, last().sent.endsWith("&includeSeries=true"));
    assertEquals(42, cal.id());
    assertEquals(42, cal.subjectId());
    assertEquals(7, cal.seriesId());
    assertEquals("The Breakwater", cal.title());
    assertEquals("Harbor Lights", cal.seriesTitle());
    assertEquals(1, cal.season());
    assertEquals(5, cal.episode());
    assertEquals(at("2024-03-06T01:00:00Z"), cal.date());
    assertEquals("airing", cal.kind());
    assertFalse(cal.hasFile());
    assertTrue(cal.monitored());
    assertEquals(0, cal.number(ItemField.HAS_FILE));
    assertEquals("", cal.path());
    assertEquals(-1, cal.free());

    // A movie with two release dates in the range: one item each, earliest first.
    serve("/api/v3/calendar", "[{\"id\":17,\"title\":\"The Lantern Keeper\",\"physicalRelease\":\"2024-03-07T00:00:00Z\","
        + "\"digitalRelease\":\"2024-03-02T00:00:00Z\",\"inCinemas\":\"2023-11-01T00:00:00Z\",\"hasFile\":true}]");
    Result movies = client.calendar(Service.RADARR, at("2024-03-01T00:00:00Z"), at("2024-03-08T00:00:00Z"));
    assertEquals(movies.toString(), 2, movies.items().size());
    assertEquals("digital", movies.items().get(0).kind());
    assertEquals(at("2024-03-02T00:00:00Z"), movies.items().get(0).date());
    assertEquals("physical", movies.items().get(1).kind());
    assertEquals(17, movies.items().get(1).id());
    assertTrue(movies.items().get(1).hasFile());
    assertEquals(-1, movies.items().get(1).seriesId());

    serve("/api/v3/history/since", "[{\"id\":9001,\"episodeId\":42,\"seriesId\":7,\"sourceTitle\":"
        + "\"Harbor.Lights.S01E05.1080p\",\"date\":\"2024-03-06T03:15:00Z\",\"eventType\":\"downloadFolderImported\","
        + "\"downloadId\":\"ABC123\",\"quality\":{\"quality\":{\"name\":\"WEBDL-1080p\"}},"
        + "\"series\":{\"title\":\"Harbor Lights\"},\"episode\":{\"seasonNumber\":1,\"episodeNumber\":5}}]");
    Item h = only(client.historySince(Service.SONARR, at("2024-03-06T00:00:00Z")));
    assertTrue(last().sent, last().sent.contains("includeEpisode=true"));
    assertEquals(9001, h.id());
    assertEquals(42, h.subjectId());
    assertEquals("Harbor.Lights.S01E05.1080p", h.title());
    assertEquals("downloadFolderImported", h.kind());
    assertEquals("ABC123", h.downloadId());
    assertEquals("WEBDL-1080p", h.quality());
    assertEquals(at("2024-03-06T03:15:00Z"), h.date());
    assertEquals(5, h.episode());

    serve("/api/v3/wanted/missing", "{\"page\":1,\"pageSize\":1,\"totalRecords\":57,\"records\":[" + episode + "]}");
    Result wanted = client.wantedMissing(Service.SONARR, 1, 1);
    assertEquals(42, only(wanted).id());
    assertEquals(57, wanted.itemTotal());
    assertEquals(-1, cal.number(null));

    // A check's message that quotes a URL with the key: masked.
    serve("/api/v1/health", "[{\"source\":\"IndexerStatusCheck\",\"type\":\"warning\",\"message\":"
        + "\"Indexers unavailable: http://x/api?apikey=demo-prowlarr-key\",\"wikiUrl\":\"https://wiki.example/h#x\"}]");
    Item check = only(client.health(Service.PROWLARR));
    assertEquals("IndexerStatusCheck", check.source());
    assertEquals("warning", check.kind());
    assertEquals("Indexers unavailable: http://x/api?apikey=" + Secrets.MASK, check.message());
    assertEquals("https://wiki.example/h#x", check.wiki());

    serve("/api/v3/diskspace", "[{\"path\":\"/data\",\"label\":\"tank\",\"freeSpace\":5497558138880,"
        + "\"totalSpace\":16492674416640}]");
    Item disk = only(client.diskSpace(Service.RADARR));
    assertEquals("/data", disk.path());
    assertEquals("tank", disk.label());
    assertEquals(5497558138880L, disk.free());
    assertEquals(16492674416640L, disk.total());
    assertEquals(disk.free(), disk.number(ItemField.FREE));
    assertEquals("", disk.text(ItemField.FREE));
    assertTrue(disk.toString(), disk.toString().contains("label=tank"));
  }

  @Test
  public void theDocumentComesWhenAskedForAndOtherCallsCarryNoItems() {
    serve("/api/v3/diskspace", "[{\"path\":\"/data\",\"label\":\"tank\",\"freeSpace\":1,\"totalSpace\":2}]");
    Result bare = client.diskSpace(Service.SONARR);
    assertEquals(1, bare.items().size());
    assertEquals("", bare.itemsJson());
    client.setResultJson(true);
    Result doc = client.diskSpace(Service.SONARR);
    assertTrue(doc.itemsJson(), doc.itemsJson().startsWith("{\"service\":\"sonarr\",\"list\":\"disk\""));
    assertTrue(doc.itemsJson(), doc.itemsJson().contains("\"label\":\"tank\""));
    assertEquals(bare.items(), doc.items());
    assertEquals(bare.items().get(0).hashCode(), doc.items().get(0).hashCode());

    // Calls that make no items, and a failed list call, carry none.
    List<Function<IndexerClient, Result>> others = Arrays.asList(
        c -> c.sonarrTest(), c -> c.radarrQueue(1, 20), c -> c.diskSpace(Service.RADARR));
    server.fallback(ex -> TestServer.send(ex, 500, "{}"));
    for (Function<IndexerClient, Result> f : others) {
      Result r = f.apply(client);
      assertEquals(r.toString(), 0, r.items().size());
      assertEquals(-1, r.itemTotal());
      assertEquals("", r.itemsJson());
    }
  }

  @Test
  public void queueRemovalSendsItsDeleteThroughTheHeaderTransportOnly() {
    serve("/api/v3/queue/77", "");
    client.armLibraryWrites(true);
    Result r = client.queueRemove(Service.RADARR, 77, QueueRemoval.BLOCKLIST, QueueRemoval.SKIP_REDOWNLOAD);
    assertEquals(r.toString(), ResultCode.OK, r.code());
    TestServer.Request q = last();
    assertEquals("DELETE", q.method);
    assertEquals("/api/v3/queue/77?removeFromClient=true&blocklist=true&skipRedownload=true", q.sent);
    assertEquals(TestServer.RADARR_KEY, q.headers.get("x-api-key"));
    client.queueRemove(Service.RADARR, 77, QueueRemoval.KEEP_IN_CLIENT);
    assertEquals("/api/v3/queue/77?removeFromClient=false&blocklist=false&skipRedownload=false", last().sent);

    Result gone = client.queueRemove(Service.RADARR, 78);
    assertEquals(gone.toString(), ResultCode.ERR_NOT_FOUND, gone.code());
    int sent = server.requests().size();
    client.armLibraryWrites(false);
    assertEquals(ResultCode.ERR_NOT_ARMED, client.queueRemove(Service.RADARR, 77).code());
    assertEquals(ResultCode.ERR_INVALID_ARG, client.queueRemove(Service.JACKETT, 77).code());
    assertEquals(sent, server.requests().size());

    // The first form has no DELETE.
    int[] calls = {0};
    IndexerClient first = server.client(HostTransportTest.of((m, url, body, ms) -> {
      calls[0]++;
      return new Transport.Response(200, "");
    }));
    first.armLibraryWrites(true);
    Result refused = first.queueRemove(Service.RADARR, 77);
    assertEquals(refused.toString(), ResultCode.ERR_NO_IO, refused.code());
    assertTrue(refused.message(), refused.message().contains("kestrune_io2"));
    assertEquals(0, calls[0]);
  }

  @Test
  public void seasonSearchStartsACommand() {
    serve("/api/v3/command", "{\"id\":555,\"name\":\"SeasonSearch\",\"status\":\"queued\"}");
    client.armLibraryWrites(true);
    Result r = client.searchSeason(Service.SONARR, 7, 1);
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(555, r.id());
    TestServer.Request q = last();
    assertEquals("POST", q.method);
    assertEquals("{\"name\":\"SeasonSearch\",\"seriesId\":7,\"seasonNumber\":1}", q.body);
    assertEquals(ResultCode.ERR_INVALID_ARG, client.searchSeason(Service.RADARR, 7, 1).code());
  }
}
