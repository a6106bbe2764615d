package kestrune.indexer;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import java.lang.ref.WeakReference;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.Test;

/** Each client on a session of its own: calls of different clients at once, closing and collecting. */
public class SessionsTest extends LoopbackFixture {
  @Test
  public void aQueuePollReturnsWhileAnotherClientsSearchWaitsInItsTransport() throws Exception {
    CountDownLatch inside = new CountDownLatch(1);
    CountDownLatch release = new CountDownLatch(1);
    HttpTransport http = new HttpTransport();
    IndexerClient searcher = server.client((Transport.Exchange) req -> {
      inside.countDown();
      assertTrue(release.await(30, TimeUnit.SECONDS));
      return http.execute(req);
    });
    AtomicReference<Result> search = new AtomicReference<>();
    Thread a = new Thread(() -> search.set(searcher.radarrReleases(17)));
    a.start();
    try {
      assertTrue(inside.await(10, TimeUnit.SECONDS));
      // The other client's search waits in its transport; this poll does not wait for it.
      for (int i = 0; i < 3; i++) {
        Result q = client.radarrQueue(1, 20);
        assertEquals(q.toString(), ResultCode.OK, q.code());
        assertTrue(q.toString(), q.queue().size() > 0);
      }
      assertTrue("the search ended early", a.isAlive());
    } finally {
      release.countDown();
      a.join(10000);
    }
    assertEquals(search.get().toString(), ResultCode.OK, search.get().code());
    assertEquals(3, search.get().releases().size());
  }

  @Test
  public void aTransportMayCallIntoAnotherClientNotItsOwn() {
    IndexerClient[] self = new IndexerClient[1];
    Result[] inner = new Result[2];
    HttpTransport http = new HttpTransport();
    self[0] = server.client((Transport.Exchange) req -> {
      if (inner[0] == null) {
        inner[0] = client.radarrTest();
        inner[1] = self[0].radarrTest();
      }
      return http.execute(req);
    });
    Result r = self[0].sonarrTest();
    assertEquals(r.toString(), ResultCode.OK, r.code());
    assertEquals(inner[0].toString(), ResultCode.OK, inner[0].code());
    assertEquals("/data/movies", inner[0].rootFolder());
    assertEquals(ResultCode.ERR_INVALID_ARG, inner[1].code());
    assertEquals("called from inside a transport", inner[1].message());
  }

  @Test
  public void aClosedClientRefusesAndClosingTwiceDoesNothing() {
    IndexerClient c = server.client(new HttpTransport());
    assertEquals(ResultCode.OK, c.radarrTest().code());
    c.close();
    c.close();
    Result r = c.radarrTest();
    assertEquals(ResultCode.ERR_INVALID_ARG, r.code());
    assertEquals("the client is closed", r.message());
    assertEquals("", c.baseUrl(Service.RADARR));
    assertEquals(HandlerCode.E_CONFIG, c.validate("SONARR", "{}").handlerCode());

    // Closed from inside its own transport: the call ends first, whole.
    IndexerClient[] self = new IndexerClient[1];
    HttpTransport http = new HttpTransport();
    self[0] = server.client((Transport.Exchange) req -> {
      self[0].close();
      return http.execute(req);
    });
    Result within = self[0].radarrTest();
    assertEquals(within.toString(), ResultCode.OK, within.code());
    assertEquals("/data/movies", within.rootFolder());
    assertEquals(ResultCode.ERR_INVALID_ARG, self[0].radarrTest().code());

    try (IndexerClient scoped = server.client(new HttpTransport())) {
      assertEquals(ResultCode.OK, scoped.sonarrTest().code());
    }
  }

  private static WeakReference<IndexerClient> dropped(TestServer server, IndexerClient.Session[] out) {
    IndexerClient c = server.client(new HttpTransport());
    assertEquals(ResultCode.OK, c.radarrTest().code());
    out[0] = c.session();
    return new WeakReference<>(c);
  }

  @Test
  public void aDroppedClientReleasesItsSession() throws Exception {
    IndexerClient.Session[] s = new IndexerClient.Session[1];
    WeakReference<IndexerClient> ref = dropped(server, s);
    for (int i = 0; i < 100 && (ref.get() != null || !s[0].released()); i++) {
      System.gc();
      Thread.sleep(20);
    }
    assertNull("the client was not collected", ref.get());
    assertTrue("its session was not released", s[0].released());
  }
}
