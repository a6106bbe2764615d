package shrinkapp;

import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import kestrune.indexer.IndexerClient;
import kestrune.indexer.Release;
import kestrune.indexer.Result;
import kestrune.indexer.Transport;

/** A small host app: searches a Jackett stand-in on 127.0.0.1 and prints what it found. */
public final class App {
  static final String ANSWER = "{\"Results\":[{\"Title\":\"Lantern.Keeper.2021.1080p\",\"Guid\":\"g1\","
      + "\"Tracker\":\"Lantern Bay\",\"TrackerId\":\"lanternbay\",\"Size\":1000,\"Seeders\":12,"
      + "\"Peers\":3,\"Category\":[2040]}],\"Indexers\":[{\"ID\":\"lanternbay\",\"Name\":\"Lantern Bay\","
      + "\"Status\":2,\"Results\":1,\"Error\":null}]}";

  private App() {}

  public static void main(String[] args) throws IOException {
    HttpServer server = HttpServer.create(new InetSocketAddress(InetAddress.getByName("127.0.0.1"), 0), 4);
    server.createContext("/", ex -> {
      byte[] b = ANSWER.getBytes(StandardCharsets.UTF_8);
      ex.sendResponseHeaders(200, b.length);
      try (OutputStream o = ex.getResponseBody()) {
        o.write(b);
      }
    });
    server.start();
    try {
      IndexerClient client = new IndexerClient();
      client.jackettConfigure("127.0.0.1", server.getAddress().getPort(), false, "shrink-key");
      Result r = client.jackettSearchQuery("lantern keeper");
      for (Release x : r.releases()) {
        System.out.println("release " + x.title() + " seeders=" + x.seeders() + " categories=" + x.categories());
      }
      System.out.println("search " + r.code() + " " + r.releases().size());

      // A transport that throws: its text comes back through the glue.
      IndexerClient failing = new IndexerClient(new Transport() {
        @Override
        public Response get(String url, int timeoutMs) throws Exception {
          throw new IOException("no route to stand-in");
        }

        @Override
        public Response post(String url, String body, String contentType, int timeoutMs) throws Exception {
          throw new IOException("no route to stand-in");
        }
      });
      failing.jackettConfigure("127.0.0.1", 1, false, "shrink-key");
      Result f = failing.jackettSearchQuery("x");
      System.out.println("failure " + f.code() + " " + f.transportError());
    } finally {
      server.stop(0);
    }
  }
}
