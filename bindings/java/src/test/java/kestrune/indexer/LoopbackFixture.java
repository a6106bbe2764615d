package kestrune.indexer;

import org.junit.After;
import org.junit.Before;

/**
 * Base of the tests that talk real HTTP: a fresh sample server on 127.0.0.1
 * per test and a client of its three services over HttpTransport, closed
 * after the test (a test may swap in a server of its own).
 */
abstract class LoopbackFixture {
  protected TestServer server;
  protected IndexerClient client;

  @Before
  public void startLoopback() throws Exception {
    server = TestServer.samples();
    client = server.client(new HttpTransport());
    client.setTimeoutMs(10000);
  }

  @After
  public void stopLoopback() {
    server.close();
  }
}
