package kestrune.indexer;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.io.IOException;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.Test;

/** Host transports that misbehave: each gives its code, the JVM goes on. */
public class HostTransportTest {
  static final String KEY = "Hk9/s3cr3t+key";
  static final String ROOT = "[{\"path\":\"/data/tv/\",\"id\":1}]";
  static final String PROFILES = "[{\"id\":4,\"name\":\"HD-1080p\"}]";

  /** A transport built from one function of the request. */
  interface Answer {
    Transport.Response answer(String method, String url, String body, int timeoutMs) throws Exception;
  }

  static Transport of(Answer a) {
    return new Transport() {
      @Override
      public Response get(String url, int timeoutMs) throws Exception {
        return a.answer("GET", url, null, timeoutMs);
      }

      @Override
      public Response post(String url, String body, String contentType, int timeoutMs) throws Exception {
        return a.answer("POST", url, body, timeoutMs);
      }
    };
  }

  /** Sonarr's test answered well, or through {@code bad} for the quality profiles. */
  static Transport sonarr(Answer bad) {
    return of((m, url, body, ms) -> {
      if (url.contains("/rootfolder")) return new Transport.Response(200, ROOT);
      return bad.answer(m, url, body, ms);
    });
  }

  static IndexerClient client(Transport t) {
    IndexerClient c = new IndexerClient(t);
    assertEquals(ResultCode.OK, c.sonarrConfigure("sonarr.invalid", 0, false, KEY).code());
    return c;
  }

  @Test
  public void thrownExceptionsBecomeTransportFailures() {
    Object[][] cases = {
        {new IOException("GET failed for URL"), "java.io.IOException: GET failed for URL"},
        {new IllegalStateException(), "java.lang.IllegalStateException"},
        {new OutOfMemoryError("host heap"), "java.lang.OutOfMemoryError: host heap"},
        {new StackOverflowError(), "java.lang.StackOverflowError"},
    };
    for (Object[] c : cases) {
      Throwable e = (Throwable) c[0];
      IndexerClient client = client(sonarr((m, url, body, ms) -> {
        if (e instanceof Exception) throw (Exception) e;
        throw (Error) e;
      }));
      Result r = client.sonarrTest();
      assertEquals(e.toString(), ResultCode.ERR_TRANSPORT, r.code());
      assertEquals("Sonarr qualityprofile: transport failure", r.message());
      assertEquals(c[1], r.transportError());
      // The root folder came before the failure and stays readable.
      assertEquals("/data/tv", r.rootFolder());
    }
  }

  @Test
  public void exceptionWhoseTextBreaksIsStillAFailure() {
    IndexerClient client = client(sonarr((m, url, body, ms) -> {
      throw new IOException() {
        private static final long serialVersionUID = 1L;

        @Override
        public String getMessage() {
          throw new IllegalStateException("no text");
        }
      };
    }));
    Result r = client.sonarrTest();
    assertEquals(ResultCode.ERR_TRANSPORT, r.code());
    assertEquals("transport failure", r.transportError());
  }

  @Test
  public void nullAnswerIsATransportFailure() {
    Result r = client(sonarr((m, url, body, ms) -> null)).sonarrTest();
    assertEquals(ResultCode.ERR_TRANSPORT, r.code());
    assertEquals("transport returned no answer", r.transportError());
  }

  @Test
  public void answerWithoutBodyIsAnEmptyBody() {
    Result r = client(sonarr((m, url, body, ms) -> new Transport.Response(200, null))).sonarrTest();
    // An empty answer is not a JSON array of profiles.
    assertEquals(ResultCode.ERR_JSON, r.code());
    assertEquals("", r.transportError());
  }

  @Test
  public void answerAfterTheTimeOutIsNotUsed() {
    AtomicInteger given = new AtomicInteger();
    IndexerClient client = client(sonarr((m, url, body, ms) -> {
      given.set(ms);
      if (ms < 1000) Thread.sleep(ms + 200L);
      return new Transport.Response(200, PROFILES);
    }));
    client.setTimeoutMs(150);
    Result r = client.sonarrTest();
    assertEquals(150, given.get());
    assertEquals(ResultCode.ERR_TRANSPORT, r.code());
    assertEquals("no answer within 150 ms", r.transportError());

    client.setTimeoutMs(5000);
    Result ok = client.sonarrTest();
    assertEquals(ok.toString(), ResultCode.OK, ok.code());
    assertEquals(5000, given.get());
  }

  @Test
  public void statusAndUnicodeBodyCrossWhole() {
    String name = "HD \u2013 1080p \uD83C\uDFAC caf\u00e9";
    IndexerClient client = client(sonarr((m, url, body, ms) ->
        new Transport.Response(200, "[{\"id\":7,\"name\":\"" + name + "\"}]")));
    Result r = client.sonarrTest();
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(name, r.qualityProfiles().get(0).name());
    assertEquals(7, r.qualityProfiles().get(0).id());
    assertEquals(200, r.httpStatus());
  }

  @Test
  public void postCarriesBodyAndContentType() {
    String[] seen = new String[2];
    IndexerClient c = new IndexerClient(new Transport() {
      @Override
      public Response get(String url, int timeoutMs) {
        return new Response(200, "[{\"title\":\"X\",\"tvdbId\":5,\"imdbId\":\"tt1\"}]");
      }

      @Override
      public Response post(String url, String body, String contentType, int timeoutMs) {
        seen[0] = body;
        seen[1] = contentType;
        return new Response(201, "{\"id\":99,\"tvdbId\":5}");
      }
    });
    c.sonarrConfigure("sonarr.invalid", 0, false, KEY);
    c.armLibraryWrites(true);
    Result r = c.sonarrAddSeries(5, "/tv", 4);
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(99, r.id());
    assertEquals("application/json", seen[1]);
    assertTrue(seen[0], seen[0].contains("\"rootFolderPath\":\"/tv\""));
  }

  @Test
  public void callFromInsideTheTransportIsRefused() {
    IndexerClient[] self = new IndexerClient[1];
    Result[] inner = new Result[1];
    self[0] = client(sonarr((m, url, body, ms) -> {
      inner[0] = self[0].jackettSearchQuery("again");
      return new Transport.Response(200, PROFILES);
    }));
    Result r = self[0].sonarrTest();
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(ResultCode.ERR_INVALID_ARG, inner[0].code());
  }

  @Test
  public void failuresLeaveNoStateBehind() {
    IndexerClient bad = client(sonarr((m, url, body, ms) -> {
      throw new IOException("down");
    }));
    assertEquals(ResultCode.ERR_TRANSPORT, bad.sonarrTest().code());
    IndexerClient good = client(sonarr((m, url, body, ms) -> new Transport.Response(200, PROFILES)));
    Result r = good.sonarrTest();
    assertEquals(ResultCode.OK, r.code());
    assertEquals("", r.transportError());
    assertFalse(r.toString().contains("down"));
  }
}
