package kestrune.indexer;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import org.junit.Test;

/** The download queue, search now and a command's state over real HTTP. */
public class QueueTest extends LoopbackFixture {
  private static final String SONARR_COMMAND = "/api/v3/command?apikey=" + TestServer.SONARR_KEY;
  private static final String RADARR_COMMAND = "/api/v3/command?apikey=" + TestServer.RADARR_KEY;

  @Test
  public void radarrQueueEntriesCarryTheirProgress() {
    Result r = client.radarrQueue(1, 20);
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(1, server.count("GET", "/api/v3/queue?apikey=demo-radarr-key&page=1&pageSize=20"));
    assertEquals(2, r.queue().size());
    assertEquals(2, r.queueTotal());
    QueueEntry e = r.queue().get(0);
    assertEquals(1402739, e.id());
    assertEquals(17, e.itemId());
    assertEquals(-1, e.episodeId());
    assertEquals("The.Lantern.Keeper.2021.1080p.BluRay.x264", e.title());
    assertEquals("downloading", e.status());
    assertEquals("downloading", e.trackedState());
    assertEquals("ok", e.trackedStatus());
    assertEquals("torrent", e.protocol());
    assertEquals("qBittorrent", e.client());
    assertEquals("Lantern Bay", e.indexer());
    assertEquals("8D1C3F0A6B2E4D97A1C0F5E3B2D4A6C8E0F1A2B3", e.downloadId());
    assertEquals("", e.error());
    assertEquals(9128374190L, e.size());
    assertEquals(3194930966L, e.sizeLeft());
    assertEquals(650, e.permille());
    assertEquals(0.65, e.progress(), 1e-9);
    assertEquals(432, e.timeLeftSeconds());
    assertEquals(1635879732L, e.eta());
    QueueEntry done = r.queue().get(1);
    assertEquals(1000, done.permille());
    assertEquals(-1, done.timeLeftSeconds());
    assertTrue(done.error(), done.error().startsWith("No files found are eligible for import"));
    assertTrue(r.queueJson(), r.queueJson().startsWith("{\"service\":\"radarr\",\"page\":1,"));
    assertTrue(r.queueJson(), r.queueJson().contains("\"permille\":650"));
    assertEquals("RadarrV3_Queue", r.testLog().get(0).key());
    assertTrue(r.releases().isEmpty());
  }

  @Test
  public void refusedOrFailedQueueCallsHoldNoEntries() {
    assertEquals(2, client.radarrQueue(1, 20).queue().size());
    int before = server.requests().size();
    for (int[] bad : new int[][] {{0, 20}, {1, 0}, {1, 1001}}) {
      Result r = client.radarrQueue(bad[0], bad[1]);
      assertEquals(r.toString(), ResultCode.ERR_INVALID_ARG, r.code());
      assertTrue(r.queue().isEmpty());
      assertEquals(-1, r.queueTotal());
      assertEquals("", r.queueJson());
    }
    assertEquals(before, server.requests().size());
    Result r = client.sonarrQueue(1, 20); // no such route: 404
    assertEquals(ResultCode.ERR_HTTP, r.code());
    assertTrue(r.queue().isEmpty());
  }

  @Test
  public void searchNowNeedsArmingAndPostsTheCommand() {
    server.answer(SONARR_COMMAND, 201, "{\"id\":5117,\"name\":\"EpisodeSearch\",\"status\":\"queued\"}");
    Result r = client.sonarrSearchEpisodes(42, 43);
    assertEquals(ResultCode.ERR_NOT_ARMED, r.code());
    assertEquals(0, server.count("POST", "/api/v3/command"));
    client.armLibraryWrites(true);
    r = client.sonarrSearchEpisodes(42, 43);
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(5117, r.id());
    assertEquals(5117, r.rawCode());
    assertNull(r.commandState());
    TestServer.Request post = server.requests().get(server.requests().size() - 1);
    assertEquals("POST", post.method);
    assertEquals(SONARR_COMMAND, post.target);
    assertEquals("{\"name\":\"EpisodeSearch\",\"episodeIds\":[42,43]}", post.body);
    assertEquals("application/json", post.contentType);

    server.answer(RADARR_COMMAND, 201, "{\"id\":12,\"message\":\"Queued\"}");
    r = client.radarrSearchMovies(17);
    assertEquals(12, r.id());
    assertEquals("Queued", r.commandMessage());
    assertEquals("{\"name\":\"MoviesSearch\",\"movieIds\":[17]}",
        server.requests().get(server.requests().size() - 1).body);

    int posts = server.count("POST", "/api/v3/command");
    for (Result bad : new Result[] {client.radarrSearchMovies(), client.radarrSearchMovies((int[]) null),
        client.sonarrSearchEpisodes(0), client.sonarrSearchEpisodes(new int[1001])}) {
      assertEquals(bad.toString(), ResultCode.ERR_INVALID_ARG, bad.code());
      assertEquals(-1, bad.id());
    }
    assertEquals(posts, server.count("POST", "/api/v3/command"));
    server.answer(RADARR_COMMAND, 201, "{\"status\":\"queued\"}");
    r = client.radarrSearchMovies(17);
    assertEquals(ResultCode.ERR_JSON, r.code());
    assertTrue(r.message(), r.message().contains("may still run"));
  }

  @Test
  public void commandStatusGivesTheState() {
    server.answer("/api/v3/command/778?apikey=" + TestServer.RADARR_KEY, 200,
        "{\"id\":778,\"status\":\"Completed\",\"message\":\"Completed\"}");
    Result r = client.commandStatus(Service.RADARR, 778);
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(CommandState.COMPLETED, r.commandState());
    assertTrue(r.commandState().ended());
    assertEquals("Completed", r.commandMessage());
    assertEquals(-1, r.id());
    server.answer("/api/v3/command/9?apikey=" + TestServer.SONARR_KEY, 200, "{\"status\":\"queued\"}");
    r = client.commandStatus(Service.SONARR, 9);
    assertEquals(CommandState.QUEUED, r.commandState());
    assertEquals("", r.commandMessage());
    server.answer("/api/v3/command/10?apikey=" + TestServer.SONARR_KEY, 200, "{\"status\":\"paused\"}");
    assertEquals(CommandState.UNKNOWN, client.commandStatus(Service.SONARR, 10).commandState());

    r = client.commandStatus(Service.SONARR, 404); // no route: 404
    assertEquals(ResultCode.ERR_NOT_FOUND, r.code());
    assertNull(r.commandState());
    r = client.commandStatus(Service.JACKETT, 1);
    assertEquals(ResultCode.ERR_INVALID_ARG, r.code());
    r = client.commandStatus(Service.RADARR, 0);
    assertEquals(ResultCode.ERR_INVALID_ARG, r.code());
    assertNull(r.commandState());
  }

  @Test
  public void commandStatusGivesTheResultOfThisCallOnly() {
    server.answer("/api/v3/command/77?apikey=" + TestServer.SONARR_KEY, 200,
        "{\"id\":77,\"status\":\"completed\",\"result\":\"unsuccessful\",\"message\":\"No results\"}");
    Result r = client.commandStatus(Service.SONARR, 77);
    assertEquals(CommandState.COMPLETED, r.commandState());
    assertEquals(-1, r.commandResult());
    assertEquals("No results", r.commandMessage());
    assertTrue(r.toString(), r.toString().contains("unsuccessful"));
    server.answer("/api/v3/command/78?apikey=" + TestServer.SONARR_KEY, 200,
        "{\"id\":78,\"status\":\"completed\",\"result\":\"successful\"}");
    assertEquals(1, client.commandStatus(Service.SONARR, 78).commandResult());
    server.answer("/api/v3/command/79?apikey=" + TestServer.SONARR_KEY, 200, "{\"status\":\"started\"}");
    assertEquals(0, client.commandStatus(Service.SONARR, 79).commandResult());

    client.commandStatus(Service.SONARR, 77);
    // calls that read no answer carry none, whatever the library kept
    for (Result bad : new Result[] {client.commandStatus(Service.SONARR, 0),
        client.commandStatus(Service.SONARR, 404), client.sonarrSearchEpisodes(0)}) {
      assertNull(bad.toString(), bad.commandState());
      assertEquals(bad.toString(), "", bad.commandMessage());
      assertEquals(bad.toString(), 0, bad.commandResult());
    }
  }
}
