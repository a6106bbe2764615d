package kestrune.indexer;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpHandler;
import com.sun.net.httpserver.HttpServer;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.ServerSocket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;

/**
 * Stand-in for the three services on 127.0.0.1: answers by path and query
 * (the keys tell the services apart) from examples/routes.txt or from routes
 * a test adds, and records every request. A key sent as X-Api-Key counts as
 * the query's first parameter "apikey", where the routes name it; a path
 * prefix given to {@link #mount} is taken off before routing.
 */
final class TestServer implements AutoCloseable {
  static final String JACKETT_KEY = "demo-jackett-key";
  static final String SONARR_KEY = "demo-sonarr-key";
  static final String RADARR_KEY = "demo-radarr-key";

  static final class Request {
    final String method;
    final String target; // as the routes name it
    final String sent; // path and query as sent
    final String body;
    final String contentType;
    final Map<String, String> headers; // by lower-case name

    Request(String method, String target, String sent, String body, Map<String, String> headers) {
      this.method = method;
      this.target = target;
      this.sent = sent;
      this.body = body;
      this.headers = headers;
      this.contentType = headers.get("content-type");
    }
  }

  private final HttpServer server;
  private final ExecutorService pool = Executors.newCachedThreadPool();
  private final Map<String, HttpHandler> routes = new ConcurrentHashMap<>();
  private final List<Request> requests = new ArrayList<>();
  private volatile String prefix = "";

  TestServer() throws IOException {
    server = HttpServer.create(new InetSocketAddress(InetAddress.getByName("127.0.0.1"), 0), 16);
    server.createContext("/", this::handle);
    server.setExecutor(pool);
    server.start();
  }

  /** A server answering the sample answers of examples/. */
  static TestServer samples() throws IOException {
    TestServer s = new TestServer();
    Path dir = examples();
    for (String line : Files.readAllLines(dir.resolve("routes.txt"), StandardCharsets.UTF_8)) {
      String t = line.trim();
      if (t.isEmpty() || t.startsWith("#") || t.startsWith("service ")) continue;
      String[] f = t.split("\\s+");
      String target = f[0].substring(f[0].indexOf('/', f[0].indexOf("://") + 3));
      if (f[1].equals("fail")) continue;
      s.answer(target, Integer.parseInt(f[1]), fixture(f[2]));
    }
    return s;
  }

  static Path examples() {
    return Paths.get(System.getProperty("kestrune.examples", "examples"));
  }

  static String fixture(String name) throws IOException {
    return new String(Files.readAllBytes(examples().resolve(name)), StandardCharsets.UTF_8);
  }

  /** A client of this server's three services with the sample keys. */
  IndexerClient client(Transport t) {
    return configured(new IndexerClient(t));
  }

  /** The same on a transport that carries headers. */
  IndexerClient client(Transport.Exchange t) {
    return configured(new IndexerClient(t));
  }

  IndexerClient client(HttpTransport t) {
    return configured(new IndexerClient(t));
  }

  private IndexerClient configured(IndexerClient c) {
    c.jackettConfigure("127.0.0.1", port(), false, JACKETT_KEY);
    c.sonarrConfigure("127.0.0.1", port(), false, SONARR_KEY);
    c.radarrConfigure("127.0.0.1", port(), false, RADARR_KEY);
    return c;
  }

  int port() {
    return server.getAddress().getPort();
  }

  /** Serves the routes under {@code prefix} ("/sonarr") as well, as a reverse proxy does. */
  void mount(String prefix) {
    this.prefix = prefix;
  }

  void answer(String target, int status, String body) {
    routes.put(target, ex -> send(ex, status, body));
  }

  void route(String target, HttpHandler h) {
    routes.put(target, h);
  }

  /** Answers every target that has no route of its own. */
  void fallback(HttpHandler h) {
    routes.put("*", h);
  }

  synchronized List<Request> requests() {
    return new ArrayList<>(requests);
  }

  synchronized int count(String method, String targetPrefix) {
    int n = 0;
    for (Request r : requests) {
      if (r.method.equals(method) && r.target.startsWith(targetPrefix)) n++;
    }
    return n;
  }

  static void send(HttpExchange ex, int status, String body) throws IOException {
    byte[] b = body == null ? new byte[0] : body.getBytes(StandardCharsets.UTF_8);
    ex.getResponseHeaders().set("Content-Type", "application/json; charset=utf-8");
    ex.sendResponseHeaders(status, b.length == 0 ? -1 : b.length);
    if (b.length > 0) {
      try (OutputStream o = ex.getResponseBody()) {
        o.write(b);
      }
    }
    ex.close();
  }

  private void handle(HttpExchange ex) throws IOException {
    String path = ex.getRequestURI().getRawPath();
    String q = ex.getRequestURI().getRawQuery();
    String sent = q == null ? path : path + "?" + q;
    String p = prefix;
    if (!p.isEmpty() && path.startsWith(p + "/")) path = path.substring(p.length());
    String key = ex.getRequestHeaders().getFirst("X-Api-Key");
    if (key != null) q = "apikey=" + Secrets.encode(key) + (q == null ? "" : "&" + q);
    String target = q == null ? path : path + "?" + q;
    Map<String, String> headers = new java.util.TreeMap<>();
    for (Map.Entry<String, List<String>> h : ex.getRequestHeaders().entrySet()) {
      headers.put(h.getKey().toLowerCase(java.util.Locale.ROOT), String.join(", ", h.getValue()));
    }
    ByteArrayOutputStream body = new ByteArrayOutputStream();
    try (InputStream in = ex.getRequestBody()) {
      byte[] chunk = new byte[8192];
      for (int n; (n = in.read(chunk)) > 0; ) body.write(chunk, 0, n);
    }
    synchronized (this) {
      requests.add(new Request(ex.getRequestMethod(), target, sent,
          new String(body.toByteArray(), StandardCharsets.UTF_8), headers));
    }
    HttpHandler h = routes.get(target);
    if (h == null) h = routes.get("*");
    if (h == null) {
      send(ex, 404, "{\"error\":\"no route\"}");
    } else {
      h.handle(ex);
    }
  }

  /** A port on 127.0.0.1 that nothing listens on. */
  static int closedPort() throws IOException {
    try (ServerSocket s = new ServerSocket(0, 1, InetAddress.getByName("127.0.0.1"))) {
      return s.getLocalPort();
    }
  }

  @Override
  public void close() {
    server.stop(0);
    pool.shutdownNow();
    try {
      pool.awaitTermination(5, TimeUnit.SECONDS);
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
    }
  }
}
