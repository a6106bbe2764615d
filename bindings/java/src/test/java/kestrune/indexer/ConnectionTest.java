package kestrune.indexer;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.time.ZoneOffset;
import java.time.ZonedDateTime;
import java.time.format.DateTimeFormatter;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import org.junit.Test;

/**
 * Services where users keep them: keys in a header, URL bases with a path
 * prefix, extra headers, rate limits and versions, over HttpTransport's
 * header-carrying form and hosts' own transports of both forms.
 */
public class ConnectionTest extends LoopbackFixture {
  private static final String CF_ID = "cf-id-7Hq2";
  private static final String CF_SECRET = "cf-secret-Zr81/x+y";

  @Test
  public void keysTravelAsTheServiceReadsThem() throws Exception {
    assertEquals(ResultCode.OK, client.sonarrTest().code());
    assertEquals(ResultCode.OK, client.jackettSearchImdb("tt8765432", "The Lantern Keeper", null).code());
    client.configure(Service.PROWLARR, "127.0.0.1", server.port(), false, "demo-prowlarr-key");
    assertEquals(ResultCode.OK, client.prowlarrTest().code());
    for (TestServer.Request q : server.requests()) {
      boolean jackett = q.sent.startsWith("/api/v2.0/");
      String header = q.headers.get("x-api-key");
      if (jackett) {
        assertTrue(q.sent, q.sent.contains("apikey=" + TestServer.JACKETT_KEY));
        assertEquals(q.sent, null, header);
      } else {
        assertFalse(q.sent, q.sent.toLowerCase().contains("apikey"));
        assertTrue(q.sent + " " + header, TestServer.SONARR_KEY.equals(header) || "demo-prowlarr-key".equals(header));
      }
    }
    // A transport of the first form has the key in the URL, as before.
    server.close();
    server = TestServer.samples();
    IndexerClient first = server.client(new Transport() {
      final HttpTransport http = new HttpTransport();

      @Override
      public Response get(String url, int timeoutMs) throws Exception {
        return http.get(url, timeoutMs);
      }

      @Override
      public Response post(String url, String body, String contentType, int timeoutMs) throws Exception {
        return http.post(url, body, contentType, timeoutMs);
      }
    });
    assertEquals(ResultCode.OK, first.sonarrTest().code());
    for (TestServer.Request q : server.requests()) {
      assertTrue(q.sent, q.sent.contains("apikey=" + TestServer.SONARR_KEY));
      assertEquals(null, q.headers.get("x-api-key"));
    }
  }

  @Test
  public void aPathPrefixIsInEveryRequest() {
    server.mount("/sonarr");
    String base = "http://127.0.0.1:" + server.port() + "/sonarr";
    Result conf = client.configureUrl(Service.SONARR, base + "/", TestServer.SONARR_KEY);
    assertEquals(conf.toString(), ResultCode.OK, conf.code());
    assertEquals(base, client.baseUrl(Service.SONARR));
    client.armLibraryWrites(true);
    Result soa = client.sonarrSearchOrAdd("tt7654321", "Harbor Lights", 1, 3, "HD-1080p");
    assertEquals(soa.toString(), ResultCode.OK, soa.code());
    Result grab = client.sonarrGrab(soa.releases().get(0));
    assertEquals(grab.toString(), ResultCode.OK, grab.code());
    List<TestServer.Request> all = server.requests();
    assertTrue(all.size() >= 5);
    for (TestServer.Request q : all) assertTrue(q.sent, q.sent.startsWith("/sonarr/api/v3/"));
    assertEquals("POST", all.get(all.size() - 1).method);

    // Another client's calls in between leave this client's base in place.
    IndexerClient other = new IndexerClient();
    other.sonarrConfigure("127.0.0.1", server.port(), false, "other-key");
    other.sonarrTest();
    int before = server.requests().size();
    assertEquals(ResultCode.OK, client.sonarrTest().code());
    for (TestServer.Request q : server.requests().subList(before, server.requests().size())) {
      assertTrue(q.sent, q.sent.startsWith("/sonarr/api/v3/"));
    }
  }

  @Test
  public void refusedUrlsNameThePartAndKeepTheSettings() {
    String base = "http://127.0.0.1:" + server.port();
    String[][] cases = {
        {"ftp://127.0.0.1/sonarr", "scheme"},
        {"http://user:pw@127.0.0.1/sonarr", "user"},
        {"http://127.0.0.1/sonarr?x=1", "query"},
        {"http://127.0.0.1/sonarr#top", "fragment"},
        {"http://127.0.0.1:70000/", "port"},
        {"http://127.0.0.1/a/../b", ".."},
        {"http://127.0.0.1/a b", "blanks"},
        {"http://127.0.0.1/a|b", "path"},
        {"http://:80/a", "empty host"},
        {"", "empty"},
    };
    for (String[] c : cases) {
      Result r = client.configureUrl(Service.SONARR, c[0], "k-url");
      assertEquals(c[0] + " " + r, ResultCode.ERR_INVALID_ARG, r.code());
      assertTrue(c[0] + ": " + r.message(), r.message().contains(c[1]));
      assertEquals(base, client.baseUrl(Service.SONARR));
    }
    assertEquals(0, server.requests().size());
    // Accepted forms keep what they say.
    String[][] ok = {
        {"HTTPS://nas.example:8443/Sonarr/", "https://nas.example:8443/Sonarr"},
        {"http://[::1]/sonarr", "http://[::1]/sonarr"},
        {"http://nas.example", "http://nas.example"},
    };
    for (String[] c : ok) {
      assertEquals(c[0], ResultCode.OK, client.configureUrl(Service.RADARR, c[0], "k-url").code());
      assertEquals(c[1], client.baseUrl(Service.RADARR));
    }
  }

  @Test
  public void extraHeadersGoWithEveryRequestAndShowNowhere() {
    client.setResultJson(true);
    assertEquals(ResultCode.OK, client.setHeader(Service.RADARR, "CF-Access-Client-Id", CF_ID).code());
    assertEquals(ResultCode.OK, client.setHeader(Service.RADARR, "CF-Access-Client-Secret", "old").code());
    assertEquals(ResultCode.OK, client.setHeader(Service.RADARR, "cf-access-client-secret", CF_SECRET).code());
    // Another client's call between: the headers are still this client's.
    new IndexerClient().radarrConfigure("127.0.0.1", server.port(), false, "other-key");
    client.armLibraryWrites(true);
    List<Result> results = new ArrayList<>();
    results.add(client.radarrTest());
    results.add(client.radarrSearchOrAdd("tt8765432", "HD-1080p"));
    results.add(client.radarrGrab(results.get(1).releases().get(0)));
    for (Result r : results) assertEquals(r.toString(), ResultCode.OK, r.code());
    for (TestServer.Request q : server.requests()) {
      assertEquals(q.sent, CF_ID, q.headers.get("cf-access-client-id"));
      assertEquals(q.sent, CF_SECRET, q.headers.get("cf-access-client-secret"));
    }
    // An answer that quotes them: the texts mask them.
    server.fallback(ex -> TestServer.send(ex, 500, "{\"message\":\"denied for " + CF_SECRET + " and " + CF_ID + "\"}"));
    results.add(client.radarrReleases(99));
    assertEquals(ResultCode.ERR_HTTP, results.get(results.size() - 1).code());
    List<String> texts = new ArrayList<>();
    for (Result r : results) {
      texts.add(r.toString());
      texts.add(r.message());
      texts.add(r.json());
      texts.addAll(r.warnings());
      for (LogStep s : r.testLog()) texts.add(s.text());
    }
    texts.add(client.toString());
    for (String t : texts) {
      assertFalse(t, t.contains(CF_SECRET));
      assertFalse(t, t.contains(CF_ID));
      assertFalse(t, t.contains(Secrets.encode(CF_SECRET)));
    }
    assertTrue(client.toString(), client.toString().contains("CF-Access-Client-Id=" + Secrets.MASK));
    assertTrue(client.toString(), client.toString().contains("CF-Access-Client-Secret=" + Secrets.MASK));

    // Removed, it is sent no more.
    assertEquals(ResultCode.OK, client.setHeader(Service.RADARR, "CF-Access-Client-Id", null).code());
    int before = server.requests().size();
    client.radarrTest();
    TestServer.Request last = server.requests().get(server.requests().size() - 1);
    assertTrue(server.requests().size() > before);
    assertEquals(null, last.headers.get("cf-access-client-id"));
    assertEquals(CF_SECRET, last.headers.get("cf-access-client-secret"));
  }

  @Test
  public void badHeadersAreRefusedAndTheFirstFormSendsNone() {
    String[][] bad = {
        {"X-Api-Key", "v"}, {"content-type", "v"}, {"Host", "v"}, {"Content-Length", "1"},
        {"Bad Name", "v"}, {"", "v"}, {null, "v"}, {"X-Ok", "line\r\nX-Evil: 1"},
    };
    for (String[] h : bad) {
      Result r = client.setHeader(Service.SONARR, h[0], h[1]);
      assertEquals(h[0] + ": " + r, ResultCode.ERR_INVALID_ARG, r.code());
    }
    assertEquals(client.toString(), false, client.toString().contains("X-Ok"));

    int[] sent = {0};
    IndexerClient first = server.client(HostTransportTest.of((m, url, body, ms) -> {
      sent[0]++;
      return new Transport.Response(200, "[]");
    }));
    assertEquals(ResultCode.OK, first.setHeader(Service.SONARR, "Authorization", "Basic czNjcjN0").code());
    Result r = first.sonarrTest();
    assertEquals(r.toString(), ResultCode.ERR_NO_IO, r.code());
    assertTrue(r.message(), r.message().contains("kestrune_io2"));
    assertEquals(0, sent[0]);
    // Other services of that client still go.
    Result find = first.radarrLibraryFind(5);
    assertEquals(find.toString(), ResultCode.OK, find.code());
    assertEquals(1, sent[0]);
  }

  private static String httpDate(int secondsFromNow) {
    return DateTimeFormatter.ofPattern("EEE, dd MMM yyyy HH:mm:ss 'GMT'", Locale.US)
        .format(ZonedDateTime.now(ZoneOffset.UTC).plusSeconds(secondsFromNow));
  }

  @Test
  public void rateLimitsCarryTheirWait() {
    Object[][] cases = {
        // Retry-After, lowest and highest wait
        {"30", 30, 30},
        {httpDate(120), 100, 121},
        {httpDate(-60), 0, 0},
        {"soon", -1, -1},
        {null, -1, -1},
    };
    for (Object[] c : cases) {
      String after = (String) c[0];
      server.fallback(ex -> {
        if (after != null) ex.getResponseHeaders().set("Retry-After", after);
        TestServer.send(ex, 429, "{\"message\":\"slow down\"}");
      });
      Result r = client.radarrReleases(99);
      assertEquals(after + " " + r, ResultCode.ERR_RATE_LIMITED, r.code());
      assertEquals(429, r.httpStatus());
      assertTrue(after + " gave " + r.retryAfterSeconds(),
          r.retryAfterSeconds() >= (Integer) c[1] && r.retryAfterSeconds() <= (Integer) c[2]);
      assertTrue(r.message(), r.message().contains("429"));
    }
    // A later answer without it has none.
    assertEquals(-1, client.radarrTest().retryAfterSeconds());
  }

  @Test
  public void versionsAndDeprecationsComeFromTheAnswers() {
    // The profiles' answer names the version and is deprecated; the root
    // folder's, before it, says nothing.
    server.route("/api/v3/qualityprofile?apikey=" + TestServer.RADARR_KEY, ex -> {
      ex.getResponseHeaders().set("X-Application-Version", "5.14.0.9383");
      ex.getResponseHeaders().set("Deprecation", "true");
      TestServer.send(ex, 200, HostTransportTest.PROFILES);
    });
    assertEquals("", client.serviceVersion(Service.RADARR));
    Result r = client.radarrTest();
    assertEquals("5.14.0.9383", client.serviceVersion(Service.RADARR));
    assertTrue(r.testLog().toString(), r.testLog().toString().contains("5.14.0.9383"));
    assertTrue(r.warnings().toString(), r.warnings().toString().contains("qualityprofile"));
    assertEquals("", client.serviceVersion(Service.SONARR));
    // Kept through other calls and other clients' calls; gone with a new base.
    new IndexerClient().radarrConfigure("127.0.0.1", server.port(), false, "other-key");
    client.parseJackett("{\"Results\":[],\"Indexers\":[]}");
    assertEquals("5.14.0.9383", client.serviceVersion(Service.RADARR));
    client.radarrConfigure("127.0.0.1", server.port() + 1, false, TestServer.RADARR_KEY);
    assertEquals("", client.serviceVersion(Service.RADARR));
  }

  @Test
  public void oneMethodFormCarriesTheWholeRequest() {
    List<Request> seen = new ArrayList<>();
    IndexerClient c = new IndexerClient(req -> {
      seen.add(req);
      if (req.method().equals("POST")) return new Transport.Response(201, "{\"id\":99,\"tvdbId\":5}");
      return new Transport.Response(200, "[{\"title\":\"X\",\"tvdbId\":5,\"imdbId\":\"tt1\"}]", null);
    });
    c.sonarrConfigure("sonarr.invalid", 0, false, HostTransportTest.KEY);
    c.setHeader(Service.SONARR, "Authorization", "Basic czNjcjN0");
    c.setTimeoutMs(4321);
    c.armLibraryWrites(true);
    Result r = c.sonarrAddSeries(5, "/tv", 4);
    assertEquals(r.toString(), ResultCode.OK, r.code());
    Request post = null;
    for (Request q : seen) {
      if (q.method().equals("POST")) post = q;
    }
    assertTrue(seen.toString(), post != null);
    assertEquals("http://sonarr.invalid:8989/api/v3/series?tvdbId=5", post.url());
    assertEquals("application/json", post.contentType());
    assertTrue(post.body(), post.body().contains("\"rootFolderPath\":\"/tv\""));
    assertEquals(4321, post.timeoutMs());
    Map<String, String> h = post.headers();
    assertEquals("[X-Api-Key, Authorization]", h.keySet().toString());
    assertEquals(HostTransportTest.KEY, h.get("X-Api-Key"));
    assertFalse(post.toString(), post.toString().contains("czNjcjN0"));
    assertFalse(post.toString(), post.toString().contains(HostTransportTest.KEY));
    for (Request q : seen) {
      if (q.method().equals("GET")) {
        assertEquals(null, q.body());
        assertEquals(null, q.contentType());
      }
    }
    // Validation runs through it too (GET and POST only, no headers).
    Validation v = c.validate("SONARR", "{\"Host\":\"sonarr.invalid\",\"APIKey\":\"k\"}");
    assertTrue(v.toString(), seen.get(seen.size() - 1).url().contains("apikey=k"));
  }
}
