package kestrune.indexer;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.net.SocketTimeoutException;
import java.util.ArrayList;
import java.util.List;
import org.junit.Test;

/** Grabbing a release through Sonarr and Radarr, and one time budget per call. */
public class GrabDeadlineTest extends LoopbackFixture {
  private static final String SONARR_GRAB = "/api/v3/release?apikey=" + TestServer.SONARR_KEY;
  private static final String RADARR_GRAB = "/api/v3/release?apikey=" + TestServer.RADARR_KEY;

  private List<TestServer.Request> grabs() {
    List<TestServer.Request> out = new ArrayList<>();
    for (TestServer.Request q : server.requests()) {
      if (q.method.equals("POST") && q.target.startsWith("/api/v3/release")) out.add(q);
    }
    return out;
  }

  private static String logText(Result r, String key) {
    for (LogStep s : r.testLog()) {
      if (s.key().equals(key)) return s.text();
    }
    return null;
  }

  @Test
  public void grabPostsGuidAndIndexerIdOfTheRow() {
    client.armLibraryWrites(true);
    Result found = client.radarrReleases(17);
    assertEquals(found.toString(), ResultCode.OK, found.code());
    Release second = found.releases().get(1);

    Result r = client.radarrGrab(second);
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(200, r.httpStatus());
    List<TestServer.Request> g = grabs();
    assertEquals(1, g.size());
    assertEquals(RADARR_GRAB, g.get(0).target);
    assertEquals("{\"guid\":\"northwind-40177\",\"indexerId\":5}", g.get(0).body);
    assertTrue(g.get(0).contentType, g.get(0).contentType.startsWith("application/json"));
    String step = logText(r, "RadarrV3_Release_Grab");
    assertTrue(r.testLog().toString(), step != null && step.contains(second.title()));

    // The results stay: another row of the same search can follow.
    Result again = client.radarrGrab(found.releases().get(2));
    assertEquals(again.toString(), ResultCode.OK, again.code());
    assertEquals("{\"guid\":\"quietreel-9981\",\"indexerId\":8}", grabs().get(1).body);

    // Sonarr, from a search-or-add.
    Result soa = client.sonarrSearchOrAdd("tt7654321", "Harbor Lights", 1, 3, "HD-1080p");
    assertEquals(soa.toString(), ResultCode.OK, soa.code());
    Result s = client.sonarrGrab(soa.releases().get(0));
    assertEquals(s.toString(), ResultCode.OK, s.code());
    TestServer.Request last = grabs().get(2);
    assertEquals(SONARR_GRAB, last.target);
    assertEquals("{\"guid\":\"lanternbay-tv-77120\",\"indexerId\":3}", last.body);
  }

  @Test
  public void refusedGrabsSendNothing() throws Exception {
    Release radarrRow = client.radarrReleases(17).releases().get(0);
    Result unarmed = client.radarrGrab(radarrRow);
    assertEquals(ResultCode.ERR_NOT_ARMED, unarmed.code());

    client.armLibraryWrites(true);
    assertEquals(ResultCode.OK, client.radarrReleases(17).code());
    Result wrongService = client.sonarrGrab(radarrRow);
    assertEquals(ResultCode.ERR_INVALID_ARG, wrongService.code());
    assertTrue(wrongService.message(), wrongService.message().contains("Sonarr grab"));

    Result none = client.radarrGrab(null);
    assertEquals(ResultCode.ERR_INVALID_ARG, none.code());

    // A parse replaces the results: the row is gone even if a similar one is there.
    Release parsed = client.parseArrReleases(TestServer.fixture("radarr-releases.json")).releases().get(0);
    Result afterParse = client.radarrGrab(parsed);
    assertEquals(ResultCode.ERR_INVALID_ARG, afterParse.code());
    assertTrue(afterParse.message(), afterParse.message().contains("not from a Radarr release search"));

    // A row of a Jackett search is not one of the service's releases.
    Release jackettRow = client.jackettSearchImdb("tt8765432", "The Lantern Keeper", null).releases().get(0);
    assertEquals(ResultCode.OK, client.radarrReleases(17).code());
    Result foreign = client.radarrGrab(jackettRow);
    assertEquals(ResultCode.ERR_INVALID_ARG, foreign.code());
    assertTrue(foreign.message(), foreign.message().contains("no longer current"));

    assertEquals(0, grabs().size());
  }

  @Test
  public void serviceAnswersAreClassified() {
    client.armLibraryWrites(true);
    Object[][] cases = {
        {404, ResultCode.ERR_NOT_FOUND, "search again"},
        {500, ResultCode.ERR_HTTP, "HTTP 500"},
    };
    for (Object[] c : cases) {
      Release row = client.radarrReleases(17).releases().get(0);
      server.answer(RADARR_GRAB, (Integer) c[0], "{\"message\":\"gone\"}");
      Result r = client.radarrGrab(row);
      assertEquals(r.toString(), c[1], r.code());
      assertEquals((int) (Integer) c[0], r.httpStatus());
      assertTrue(r.message(), r.message().contains((String) c[2]));
    }
    assertEquals(2, grabs().size());
  }

  @Test
  public void onlyTheClientsOwnSearchesMakeARowStale() {
    IndexerClient other = server.client(new HttpTransport());
    other.armLibraryWrites(true);
    client.armLibraryWrites(true);

    Release mine = client.radarrReleases(17).releases().get(0);
    // Another client's search has a set of its own: this row stays current.
    Release theirs = other.radarrReleases(17).releases().get(0);
    Result r = client.radarrGrab(mine);
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(1, grabs().size());

    // A release belongs to the set that produced it: an equal row of this
    // client's set does not make it grabbable on the other, nor the reverse.
    assertEquals(mine, theirs);
    assertEquals(ResultCode.ERR_INVALID_ARG, other.radarrGrab(mine).code());
    assertEquals(ResultCode.ERR_INVALID_ARG, client.radarrGrab(theirs).code());
    assertEquals(1, grabs().size());
    assertEquals(ResultCode.OK, other.radarrGrab(theirs).code());

    // This client's next search replaces its set: the old row is refused.
    assertEquals(ResultCode.OK, client.radarrReleases(17).code());
    Result stale = client.radarrGrab(mine);
    assertEquals(ResultCode.ERR_INVALID_ARG, stale.code());
    assertTrue(stale.message(), stale.message().contains("no longer current"));
    assertEquals(2, grabs().size());
  }

  /** Delegates to HTTP after {@code delayMs}, keeping every time-out it is given; honours it. */
  private static final class Slow implements Transport {
    final Transport http = new HttpTransport();
    final int delayMs;
    final List<Integer> timeouts = new ArrayList<>();

    Slow(int delayMs) {
      this.delayMs = delayMs;
    }

    private void pause(int timeoutMs) throws Exception {
      synchronized (this) {
        timeouts.add(timeoutMs);
      }
      Thread.sleep(Math.min(delayMs, timeoutMs));
      if (timeoutMs <= delayMs) throw new SocketTimeoutException("Read timed out");
    }

    @Override
    public Response get(String url, int timeoutMs) throws Exception {
      pause(timeoutMs);
      return http.get(url, timeoutMs);
    }

    @Override
    public Response post(String url, String body, String contentType, int timeoutMs) throws Exception {
      pause(timeoutMs);
      return http.post(url, body, contentType, timeoutMs);
    }
  }

  @Test
  public void deadlineCapsEachTimeOutOfThatClientsCalls() {
    Slow slow = new Slow(40);
    IndexerClient bounded = server.client(slow);
    bounded.armLibraryWrites(true);
    bounded.setTimeoutMs(10000);
    bounded.setDeadlineMs(5000);
    assertEquals(5000, bounded.deadlineMs());
    assertTrue(bounded.toString(), bounded.toString().contains("deadlineMs=5000"));

    Result r = bounded.radarrSearchOrAdd("tt8765432", "HD-1080p");
    assertEquals(r.toString(), ResultCode.OK, r.code());
    List<Integer> t = new ArrayList<>(slow.timeouts);
    assertTrue(t.toString(), t.size() >= 3);
    // The budget starts with the call (a loaded machine may take a while to
    // reach the first request, hence the wide lower bound).
    assertTrue(t.toString(), t.get(0) <= 5000 && t.get(0) > 2000);
    for (int i = 1; i < t.size(); i++) {
      // Each request starts at least one delay later on the same budget.
      assertTrue(t.toString(), t.get(i) <= t.get(i - 1) - 35);
    }

    // A client without a deadline, called in between, gets the whole time-out.
    Slow plain = new Slow(0);
    IndexerClient unbounded = server.client(plain);
    unbounded.setTimeoutMs(7000);
    assertEquals(ResultCode.OK, unbounded.radarrReleases(17).code());
    for (int ms : plain.timeouts) assertEquals(7000, ms);

    // The next call of the bounded client starts a fresh budget.
    slow.timeouts.clear();
    assertEquals(ResultCode.OK, bounded.radarrReleases(17).code());
    assertTrue(slow.timeouts.toString(), slow.timeouts.get(0) > 2000);

    // Switched off, every request gets the time-out.
    bounded.setDeadlineMs(0);
    slow.timeouts.clear();
    assertEquals(ResultCode.OK, bounded.radarrSearchOrAdd("tt8765432", "HD-1080p").code());
    for (int ms : slow.timeouts) assertEquals(10000, ms);
  }

  @Test
  public void spentDeadlineEndsTheCall() {
    Slow slow = new Slow(120);
    IndexerClient bounded = server.client(slow);
    bounded.armLibraryWrites(true);
    bounded.setDeadlineMs(300);
    long t0 = System.nanoTime();
    Result r = bounded.radarrSearchOrAdd("tt8765432", "HD-1080p");
    long ms = (System.nanoTime() - t0) / 1_000_000;
    assertEquals(r.toString(), ResultCode.ERR_TRANSPORT, r.code());
    List<Integer> t = slow.timeouts;
    assertTrue(t.toString(), t.get(0) <= 300);
    // Either the last request got less than it needed, or none was sent once
    // the budget was gone.
    assertTrue(t + " " + r.message(), t.get(t.size() - 1) < 120 || r.message().contains("deadline"));
    // Bounded by the budget, not by the 100 s time-out of each request.
    assertTrue("took " + ms + " ms", ms < 10000);
  }
}
