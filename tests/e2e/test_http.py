#!/usr/bin/env python3
"""kestrune-indexer over real HTTP against local stand-ins for Jackett, Sonarr,
Radarr and Prowlarr (one http.server each on 127.0.0.1, free ports). Every request the
stand-ins receive is recorded, and the tests check paths, query parameters,
the API key, POST bodies and content types, as well as the tool's output and
exit codes.

The tool is named by the KI_TOOL environment variable."""

import calendar
import email.utils
import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unicodedata
import unittest
import warnings
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TOOL = os.environ.get("KI_TOOL", "")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")

# Keys with characters that must be percent-encoded in a query string.
KEYS = {
    "jackett": "jk e2e/+&=%?",
    "sonarr": "sn-Key+/ 1",
    "radarr": "rd:key#&x",
    "prowlarr": "pw;key &/=1",
}


def enc(s):
    """Percent-encoding of everything outside the RFC 3986 unreserved set."""
    return urllib.parse.quote(s, safe="-._~")


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


class Request:
    def __init__(self, method, target, headers, body):
        self.method = method
        parts = urllib.parse.urlsplit(target)
        self.path = parts.path
        self.raw_query = parts.query
        self.query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
        self.headers = headers
        self.body = body

    def param(self, name):
        values = self.query.get(name, [])
        return values[0] if len(values) == 1 else values

    def header(self, name):
        """The value of a request header, its name in any letter case; None
        when it was not sent."""
        for k, v in self.headers.items():
            if k.lower() == name.lower():
                return v
        return None


def sent_key(name, req):
    """The API key of a request as the service reads it: Jackett's API reads
    only the query; the others take the X-Api-Key header, or the query (as
    the provider handler's transport, which carries no headers, sends it)."""
    if name == "jackett":
        return req.param("apikey")
    return req.header("X-Api-Key") or req.param("apikey")


class Service:
    """One stand-in service. routes maps (method, path) to a fixture name, a
    (status, fixture name) pair, or a function of the Request giving
    (status, body) or (status, body, headers). A body is bytes, or an
    iterable of bytes sent without a length until the client goes away. A
    wrong API key is answered 401, as the real ones do."""

    def __init__(self, name, routes, tls=None):
        self.name = name
        self.routes = routes
        self.requests = []
        self.lock = threading.Lock()
        service = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _serve(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                req = Request(self.command, self.path, dict(self.headers), body)
                with service.lock:
                    service.requests.append(req)
                status, payload, *extra = service.answer(req)
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                for name, value in (extra[0] if extra else {}).items():
                    self.send_header(name, value)
                if isinstance(payload, bytes):
                    self.send_header("Content-Length", str(len(payload)))
                    self.end_headers()
                    self.wfile.write(payload)
                    return
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
                try:
                    for piece in payload:
                        self.wfile.write(piece)
                except OSError:
                    pass  # the client stopped reading

            do_GET = _serve
            do_POST = _serve
            do_PUT = _serve
            do_DELETE = _serve

        class Server(ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # a client that timed out and went away

        self.httpd = Server(("127.0.0.1", 0), Handler)
        if tls:
            self.httpd.socket = tls.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def answer(self, req):
        route = self.routes.get((req.method, req.path))
        if callable(route):
            return route(req)
        if sent_key(self.name, req) != KEYS[self.name]:
            return 401, b'{"error": "Unauthorized"}'
        if route is None:
            return 404, b'{"message": "NotFound"}'
        if isinstance(route, tuple):
            return route[0], fixture(route[1])
        return 200, fixture(route)

    def calls(self):
        with self.lock:
            return [(r.method, r.path) for r in self.requests]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def args(self):
        return [f"--{self.name}-host", "127.0.0.1", f"--{self.name}-port",
                str(self.port), f"--{self.name}-key-env",
                f"E2E_{self.name.upper()}_KEY"]

    def url_args(self, path=""):
        """The same service named by its URL, with a path prefix."""
        return [f"--{self.name}-url", f"http://127.0.0.1:{self.port}{path}",
                f"--{self.name}-key-env", f"E2E_{self.name.upper()}_KEY"]


MEASURE = """import os, sys
pid = os.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
sys.stderr.write("\\nKI_MAXRSS=%d" % usage.ru_maxrss)
sys.exit(os.waitstatus_to_exitcode(status))
"""


def cells(text):
    """Terminal cells of a text: wide and fullwidth characters 2, combining
    marks and format characters 0."""
    n = 0
    for ch in text:
        if unicodedata.combining(ch) or unicodedata.category(ch) in ("Me", "Mn", "Cf"):
            continue
        n += 2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1
    return n


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class ToolCase(unittest.TestCase):
    def setUp(self):
        self.services = []

    def tearDown(self):
        for s in self.services:
            s.close()

    def service(self, name, routes, tls=None):
        s = Service(name, routes, tls)
        self.services.append(s)
        return s

    def tool_env(self, env):
        e = {k: v for k, v in os.environ.items()
             if k.lower() not in ("http_proxy", "https_proxy", "all_proxy")}
        e["NO_PROXY"] = e["no_proxy"] = "127.0.0.1"
        # Tables as wide as their rows, unless a test asks for a width.
        e["COLUMNS"] = "400"
        for name, key in KEYS.items():
            e[f"E2E_{name.upper()}_KEY"] = key
        e.update(env or {})
        return e

    def run_tool(self, *args, env=None, keys_hidden=True, timeout=120):
        p = subprocess.run([TOOL, *args], capture_output=True, text=True,
                           env=self.tool_env(env), timeout=timeout)
        if keys_hidden:
            self.assert_hidden(p.stdout + p.stderr)
        return p

    def assert_hidden(self, out):
        for key in KEYS.values():  # never printed, in any form
            self.assertNotIn(key, out)
            self.assertNotIn(enc(key), out)

    def run_measured(self, *args):
        """run_tool, plus the tool's peak resident memory in KiB. A fresh
        small interpreter forks the tool, since a child's peak counts the
        memory of the process it was forked from."""
        p = subprocess.run([sys.executable, "-c", MEASURE, TOOL, *args],
                           capture_output=True, text=True,
                           env=self.tool_env(None), timeout=120)
        err, _, peak = p.stderr.rpartition("\nKI_MAXRSS=")
        p.stderr = err
        self.assert_hidden(p.stdout + p.stderr)
        return p, int(peak)

    def assert_key(self, svc):
        """Jackett's key first in the query; the others' in X-Api-Key only,
        never in the URL (where proxy logs would keep it)."""
        for r in svc.requests:
            if svc.name == "jackett":
                self.assertEqual(r.param("apikey"), KEYS[svc.name], r.path)
                self.assertTrue(r.raw_query.startswith("apikey=" + enc(KEYS[svc.name])),
                                r.raw_query)
                continue
            self.assertEqual(r.header("X-Api-Key"), KEYS[svc.name], r.path)
            self.assertNotIn("apikey", [k.lower() for k in r.query], r.raw_query)
            self.assertNotIn(enc(KEYS[svc.name]), r.path + "?" + r.raw_query)


class JackettSearch(ToolCase):
    ROUTES = {("GET", "/api/v2.0/indexers/all/results"): "jackett-results.json",
              ("GET", "/api/v2.0/indexers/all/results/torznab/api"):
                  "jackett-indexers.xml"}

    def test_imdb_step_answers_without_title_or_query(self):
        j = self.service("jackett", self.ROUTES)
        p = self.run_tool("--verbose", *j.args(), "search", "--imdb", "tt1112223",
                          "--title", "Quiet Meridian", "--query", "qm")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(j.calls(), [("GET", "/api/v2.0/indexers/all/results")])
        r = j.requests[0]
        self.assertEqual(r.raw_query,
                         "apikey=" + enc(KEYS["jackett"]) + "&Query=tt1112223")
        self.assertIn("Quiet.Meridian.2019.1080p.WEB", p.stdout)
        self.assertIn("4.00 GiB", p.stdout)
        self.assertIn("free", p.stdout)
        self.assertIn("stage 1", p.stdout)
        self.assertIn("apikey=***&Query=tt1112223", p.stderr)  # verbose, masked
        # Control sequences in an answer never reach the terminal.
        self.assertIn("Quiet Meridian?]0;owned? CAM", p.stdout)
        self.assertNotIn("\x1b", p.stdout)
        self.assertNotIn("\u009b", p.stdout)

    def test_query_text_is_encoded_and_json_output(self):
        j = self.service("jackett", self.ROUTES)
        p = self.run_tool("--json", *j.args(), "search", "--query", "a&b c/d")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertTrue(j.requests[0].raw_query.endswith("&Query=a%26b%20c%2Fd"))
        self.assertEqual(j.requests[0].param("Query"), "a&b c/d")
        doc = json.loads(p.stdout)
        self.assertEqual(doc["rc"], 0)
        self.assertEqual(doc["stage"], 3)
        self.assertEqual([x["tracker_id"] for x in doc["results"]], ["alder", "birch", "alder"])
        self.assertIn("JackettV2_Lookup_By_Query", p.stderr)  # steps leave stdout to JSON

    def test_connection_test_lists_indexers(self):
        j = self.service("jackett", self.ROUTES)
        p = self.run_tool(*j.args(), "test", "jackett")
        self.assertEqual(p.returncode, 0, p.stderr)
        r = j.requests[0]
        self.assertEqual(r.path, "/api/v2.0/indexers/all/results/torznab/api")
        self.assertEqual((r.param("t"), r.param("configured")), ("indexers", "true"))
        self.assertIn("Birch", p.stdout)
        self.assert_key(j)


def post_members(body):
    """Members of a JSON object in order, duplicates kept."""
    return json.loads(body, object_pairs_hook=lambda pairs: pairs)


class SonarrWorkflow(ToolCase):
    def routes(self, library="empty-array.json"):
        return {("GET", "/api/v3/series/lookup"): "sonarr-lookup.json",
                ("GET", "/api/v3/series"): library,
                ("POST", "/api/v3/series"): (201, "sonarr-added.json"),
                ("GET", "/api/v3/rootfolder"): "rootfolder.json",
                ("GET", "/api/v3/qualityprofile"): "qualityprofile.json",
                ("GET", "/api/v3/episode"): "sonarr-episodes.json",
                ("GET", "/api/v3/release"): "sonarr-releases.json"}

    def test_adds_missing_series_then_searches_the_episode(self):
        s = self.service("sonarr", self.routes())
        p = self.run_tool(*s.args(), "search-or-add", "sonarr", "--imdb", "tt2223334",
                          "--title", "Copper Coast", "--season", "2", "--episode", "2",
                          "--profile", "HD-1080p", "--arm")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(s.calls(), [
            ("GET", "/api/v3/series/lookup"), ("GET", "/api/v3/series"),
            ("GET", "/api/v3/rootfolder"), ("GET", "/api/v3/qualityprofile"),
            ("POST", "/api/v3/series"), ("GET", "/api/v3/episode"),
            ("GET", "/api/v3/release")])
        self.assert_key(s)
        lookup, find, _, _, add, episodes, release = s.requests
        self.assertEqual(lookup.param("term"), "tt2223334")
        self.assertEqual(find.param("tvdbId"), "400100")
        self.assertEqual(add.param("tvdbId"), "400100")
        self.assertEqual(add.headers.get("Content-Type"), "application/json")
        self.assertEqual((episodes.param("seriesId"), episodes.param("seasonNumber")),
                         ("77", "2"))
        self.assertEqual(sorted(release.query), ["episodeId"])
        self.assertEqual(release.param("episodeId"), "5002")

        members = post_members(add.body)
        names = [k for k, _ in members]
        for once in ("path", "rootFolderPath", "qualityProfileId", "monitored",
                     "seasonFolder", "monitorNewItems", "addOptions"):
            self.assertEqual(names.count(once), 1, once)
        body = json.loads(add.body)
        self.assertEqual(names[-7:], ["path", "rootFolderPath", "qualityProfileId",
                                      "monitored", "seasonFolder", "monitorNewItems",
                                      "addOptions"])
        self.assertEqual(body["path"], "/srv/media/coppercoast-tt2223334")
        self.assertEqual(body["rootFolderPath"], "/srv/media")
        self.assertEqual(body["qualityProfileId"], 9)
        self.assertIs(body["monitored"], False)
        self.assertIs(body["seasonFolder"], True)
        self.assertEqual(body["monitorNewItems"], "none")
        self.assertEqual(body["addOptions"], {"monitor": "none",
                                              "searchForMissingEpisodes": False,
                                              "searchForCutoffUnmetEpisodes": False})
        self.assertEqual([x["monitored"] for x in body["seasons"]], [False, False])
        self.assertEqual((body["title"], body["tvdbId"], body["titleSlug"]),
                         ("Copper Coast", 400100, "copper-coast"))
        self.assertIn("Copper.Coast.S02E02.1080p.WEB", p.stdout)
        self.assertIn("SonarrV3_Series_Add", p.stdout)

    def test_series_in_library_is_not_posted(self):
        lib = lambda req: (200, json.dumps(
            [{"id": 12, "tvdbId": int(req.param("tvdbId"))}]).encode())
        routes = self.routes()
        routes[("GET", "/api/v3/series")] = lib
        s = self.service("sonarr", routes)
        p = self.run_tool(*s.args(), "search-or-add", "sonarr", "--imdb", "tt2223334",
                          "--season", "2", "--arm")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(s.calls(), [("GET", "/api/v3/series/lookup"),
                                     ("GET", "/api/v3/series"),
                                     ("GET", "/api/v3/release")])
        self.assertEqual((s.requests[2].param("seriesId"),
                          s.requests[2].param("seasonNumber")), ("12", "2"))

    def test_refused_without_arm_before_any_request(self):
        s = self.service("sonarr", self.routes())
        p = self.run_tool(*s.args(), "search-or-add", "sonarr", "--imdb", "tt2223334",
                          "--season", "1")
        self.assertEqual(p.returncode, 18)
        self.assertIn("--arm", p.stderr)
        p = self.run_tool(*s.args(), "add", "sonarr", "--tvdb", "400100",
                          "--root", "/srv", "--profile", "2")
        self.assertEqual(p.returncode, 18)
        self.assertEqual(s.calls(), [])


class RadarrWorkflow(ToolCase):
    ROUTES = {("GET", "/api/v3/movie/lookup/imdb"): "radarr-lookup.json",
              ("GET", "/api/v3/movie"): "empty-array.json",
              ("POST", "/api/v3/movie"): (201, "radarr-added.json"),
              ("GET", "/api/v3/rootfolder"): "rootfolder.json",
              ("GET", "/api/v3/qualityprofile"): "qualityprofile.json",
              ("GET", "/api/v3/release"): "radarr-releases.json"}

    def test_adds_missing_movie_then_lists_releases(self):
        r = self.service("radarr", self.ROUTES)
        p = self.run_tool(*r.args(), "search-or-add", "radarr", "--imdb", "tt1112223",
                          "--profile", "9", "--arm")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(r.calls(), [
            ("GET", "/api/v3/movie/lookup/imdb"), ("GET", "/api/v3/movie"),
            ("GET", "/api/v3/rootfolder"), ("GET", "/api/v3/qualityprofile"),
            ("POST", "/api/v3/movie"), ("GET", "/api/v3/release")])
        self.assert_key(r)
        lookup, find, _, _, add, release = r.requests
        self.assertEqual(lookup.param("imdbId"), "tt1112223")
        self.assertEqual(find.param("tmdbId"), "660022")
        self.assertEqual(sorted(add.query), [])
        self.assertEqual(add.headers.get("Content-Type"), "application/json")
        self.assertEqual(release.param("movieId"), "31")
        body = json.loads(add.body)
        self.assertEqual(body["path"], "/srv/media/quietmeridian-tt1112223")
        self.assertEqual(body["qualityProfileId"], 9)
        self.assertIs(body["monitored"], False)
        self.assertEqual(body["addOptions"], {"searchForMovie": False, "monitor": "none"})
        self.assertNotIn("seasonFolder", body)
        self.assertEqual((body["tmdbId"], body["minimumAvailability"]),
                         (660022, "released"))
        self.assertIn("Quiet.Meridian.2019.2160p.WEB", p.stdout)


class Failures(ToolCase):
    def test_rejected_key_is_err_auth(self):
        s = self.service("sonarr", {("GET", "/api/v3/rootfolder"): "rootfolder.json"})
        p = self.run_tool(*s.args(), "test", "sonarr",
                          env={"E2E_SONARR_KEY": "not-the-key"})
        self.assertEqual(p.returncode, 13, p.stderr)
        self.assertIn("ERR_AUTH", p.stderr)
        self.assertIn("HTTP 401 (API key rejected)", p.stderr)

    def test_refused_connection_is_a_clear_transport_error(self):
        p = self.run_tool("--radarr-host", "127.0.0.1", "--radarr-port",
                          str(closed_port()), "--radarr-key-env", "E2E_RADARR_KEY",
                          "test", "radarr")
        self.assertEqual(p.returncode, 11, p.stderr)
        self.assertIn("ERR_TRANSPORT", p.stderr)
        self.assertRegex(p.stderr, r"transport: .*(connect|Connection refused)")

    def test_timeout_is_honoured(self):
        # The answer comes only when the test lets it go (or after 60 s), so
        # a slow machine or valgrind cannot make the tool look on time.
        release = threading.Event()
        def slow(req):
            release.wait(60)
            return 200, fixture("jackett-results.json")
        j = self.service("jackett", {("GET", "/api/v2.0/indexers/all/results"): slow})
        self.addCleanup(release.set)
        t0 = time.monotonic()
        p = self.run_tool("--timeout", "300", *j.args(), "search", "--query", "x")
        self.assertLess(time.monotonic() - t0, 45)
        release.set()
        self.assertEqual(p.returncode, 11, p.stderr)
        self.assertRegex(p.stderr, r"transport: .*[Tt]imeout.* after 300 ms")

    def test_unset_key_variable_is_a_usage_error(self):
        p = self.run_tool("--sonarr-host", "127.0.0.1", "--sonarr-key-env",
                          "E2E_NOT_SET_ANYWHERE", "test", "sonarr")
        self.assertEqual(p.returncode, 2)
        self.assertIn("E2E_NOT_SET_ANYWHERE", p.stderr)


def self_signed(folder, name="127.0.0.1"):
    """Certificate and key made with the openssl command: for 127.0.0.1, or
    with only the common name given (which then shows in the client's
    error)."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    san = ["-addext", "subjectAltName=IP:127.0.0.1"] if name == "127.0.0.1" else []
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=" + name, *san],
                   check=True, capture_output=True)
    return cert, key


@unittest.skipUnless(shutil.which("openssl"), "needs the openssl command")
class Https(ToolCase):
    def test_https_verifies_the_certificate(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        cert, key = self_signed(folder)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(cert, key)
        s = self.service("sonarr", {("GET", "/api/v3/rootfolder"): "rootfolder.json",
                                    ("GET", "/api/v3/qualityprofile"):
                                        "qualityprofile.json"}, tls)
        p = self.run_tool(*s.args(), "--sonarr-https", "--cacert", cert,
                          "-v", "test", "sonarr")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertIn(f"> GET https://127.0.0.1:{s.port}/api/v3/rootfolder\n",
                      p.stderr)
        self.assert_key(s)
        # Without the CA the self-signed service is refused, not trusted.
        n = len(s.requests)
        p = self.run_tool(*s.args(), "--sonarr-https", "test", "sonarr")
        self.assertEqual(p.returncode, 11, p.stdout + p.stderr)
        self.assertRegex(p.stderr, r"transport: .*(certificate|SSL)")
        self.assertEqual(len(s.requests), n)


class Validate(ToolCase):
    def settings(self, port, key):
        f = tempfile.NamedTemporaryFile("w", suffix=".json", delete=False)
        json.dump({"Host": "127.0.0.1", "Port": str(port), "UseHttps": "false",
                   "APIKey": key, "ID": ""}, f)
        f.close()
        self.addCleanup(os.unlink, f.name)
        return f.name

    def test_settings_validate_over_http(self):
        s = self.service("sonarr", {("GET", "/api/v3/rootfolder"): "rootfolder.json",
                                    ("GET", "/api/v3/qualityprofile"):
                                        "qualityprofile.json"})
        p = self.run_tool("validate", "sonarr", self.settings(s.port, KEYS["sonarr"]))
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        answer = json.loads(p.stdout)
        self.assertEqual(answer["RuntimeType"], "SONARR")
        self.assertEqual(answer["URL"], f"http://127.0.0.1:{s.port}")
        self.assertRegex(answer["ID"], r"^[0-9a-f]{8}-[0-9a-f]{4}-4")
        self.assertEqual(s.calls(), [("GET", "/api/v3/rootfolder"),
                                     ("GET", "/api/v3/qualityprofile")])
        # The provider handler takes a transport without headers: the key
        # goes in the query there.
        for r in s.requests:
            self.assertEqual(r.param("apikey"), KEYS["sonarr"], r.path)

    def test_rejected_settings_map_to_qenta_auth(self):
        s = self.service("radarr", {})
        p = self.run_tool("validate", "radarr", self.settings(s.port, "wrong"))
        self.assertEqual(p.returncode, 31, p.stdout + p.stderr)
        self.assertIn("error", json.loads(p.stdout))


SONARR_TEST = {("GET", "/api/v3/rootfolder"): "rootfolder.json",
               ("GET", "/api/v3/qualityprofile"): "qualityprofile.json"}


@unittest.skipUnless(shutil.which("openssl"), "needs the openssl command")
class TlsFailures(ToolCase):
    def tls_service(self, cert, key, **limits):
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(cert, key)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            for name, value in limits.items():
                setattr(tls, name, value)
        if limits:
            tls.set_ciphers("DEFAULT:@SECLEVEL=0")
        return self.service("sonarr", SONARR_TEST, tls)

    def test_scrubbing_ends_for_short_keys(self):
        # The certificate's name, chosen by the server, is in curl's error
        # text, and keys made of stars match inside their own mask.
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        cert, key = self_signed(folder, "a**b***c")
        s = self.tls_service(cert, key)
        for k in ("*", "**", "***"):
            with self.subTest(key=k):
                p = self.run_tool(*s.args(), "--sonarr-https", "--cacert", cert,
                                  "-v", "test", "sonarr", env={"E2E_SONARR_KEY": k},
                                  keys_hidden=False, timeout=60)
                self.assertEqual(p.returncode, 11, p.stderr)
                self.assertIn("transport: ", p.stderr)
                self.assertIn("does not match", p.stderr)

    def test_tls_below_1_2_is_refused(self):
        # The machine's OpenSSL policy is lowered for the tool, so only the
        # tool's own floor can refuse the TLS 1.1 service.
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        cert, key = self_signed(folder)
        try:
            s = self.tls_service(cert, key,
                                 minimum_version=ssl.TLSVersion.TLSv1_1,
                                 maximum_version=ssl.TLSVersion.TLSv1_1)
        except (ssl.SSLError, ValueError) as e:
            self.skipTest(f"this Python cannot serve TLS 1.1: {e}")
        conf = os.path.join(folder, "openssl.cnf")
        with open(conf, "w") as f:
            f.write("openssl_conf = c\n[c]\nssl_conf = s\n[s]\nsystem_default = d\n"
                    "[d]\nMinProtocol = TLSv1\nCipherString = DEFAULT@SECLEVEL=0\n")
        p = self.run_tool(*s.args(), "--sonarr-https", "--cacert", cert, "test",
                          "sonarr", env={"OPENSSL_CONF": conf})
        self.assertEqual(p.returncode, 11, p.stdout + p.stderr)
        self.assertRegex(p.stderr, r"transport: .*(SSL|TLS|version)")
        self.assertEqual(s.requests, [])


def gzipped(data, wbits=31):
    c = zlib.compressobj(9, zlib.DEFLATED, wbits)
    return c.compress(data) + c.flush()


class AnswerLimit(ToolCase):
    PATH = ("GET", "/api/v2.0/indexers/all/results")

    @classmethod
    def setUpClass(cls):
        # 256 MiB of zeros, about 256 KB compressed.
        c = zlib.compressobj(9, zlib.DEFLATED, 31)
        zeros = bytes(1 << 20)
        cls.bomb = b"".join(c.compress(zeros) for _ in range(256)) + c.flush()

    def search(self, answer, *options, measured=False):
        j = self.service("jackett", {self.PATH: answer})
        args = (*options, *j.args(), "search", "--query", "x")
        return self.run_measured(*args) if measured else (self.run_tool(*args), 0)

    def test_gzip_answer_is_decoded(self):
        body = fixture("jackett-results.json")
        seen = []
        def answer(req):
            seen.append(req.headers.get("Accept-Encoding", ""))
            return 200, gzipped(body), {"Content-Encoding": "gzip"}
        p, _ = self.search(answer, "--json")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("gzip", seen[0])
        self.assertEqual(len(json.loads(p.stdout)["results"]), 3)
        # The limit counts decoded bytes: this answer is 1.5 KB compressed.
        small = gzipped(body + b" " * 4096)
        self.assertLess(len(small), 2048)
        p, _ = self.search(lambda req: (200, small, {"Content-Encoding": "gzip"}),
                           "--max-answer", "4096")
        self.assertEqual(p.returncode, 11, p.stderr)
        self.assertIn("answer larger than the limit of 4 KiB (--max-answer)", p.stderr)

    def test_answers_past_the_limit_fail_with_bounded_memory(self):
        body = fixture("jackett-results.json")
        p, base = self.search(lambda req: (200, body), "--max-answer", "4M",
                              measured=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        def endless(req):
            piece = b"x" * (1 << 20)
            return 200, (piece for _ in range(256))  # 256 MiB, no length
        def bomb(req):
            return 200, self.bomb, {"Content-Encoding": "gzip"}
        for name, answer in (("endless", endless), ("gzip bomb", bomb)):
            with self.subTest(name):
                p, peak = self.search(answer, "--max-answer", "4M", measured=True)
                self.assertEqual(p.returncode, 11, p.stderr)
                self.assertIn("ERR_TRANSPORT", p.stderr)
                self.assertIn("transport: answer larger than the limit of 4 MiB "
                              "(--max-answer)", p.stderr)
                # Unbounded, either answer takes 256 MiB or more.
                self.assertLess(peak - base, 48 * 1024,
                                f"peak {peak} KiB, baseline {base} KiB")

    def test_bad_limits_are_usage_errors(self):
        for bad in ("0", "1023", "12X", "-4M", ""):
            with self.subTest(bad=bad):
                p = self.run_tool("--max-answer", bad, "--jackett-host", "127.0.0.1",
                                  "--jackett-key-env", "E2E_JACKETT_KEY", "search",
                                  "--query", "x")
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIn("--max-answer", p.stderr)


PASSKEY = "pk0Secret77"
IDX_KEY = "idxKey4242"


def keyed_answer(port):
    """A Jackett answer whose links carry the Jackett key, a tracker passkey
    (plain, and percent-encoded in a magnet's tracker) and whose title and
    indexer error hold keys too."""
    k = enc(KEYS["jackett"])
    tr = urllib.parse.quote(f"http://alder.example/ann?passkey={PASSKEY}", safe="")
    return json.dumps({
        "Results": [{
            "Tracker": "Alder", "TrackerId": "alder", "Guid": "alder-7",
            "Title": f"Quiet Meridian {KEYS['jackett']} \u202eVAC\u202c 1080p",
            "Link": f"http://127.0.0.1:{port}/dl/alder/?jackett_apikey={k}&path=Q1&file=x",
            "Details": f"https://alder.example/details.php?id=7&passkey={PASSKEY}",
            "MagnetUri": f"magnet:?xt=urn:btih:00ff&tr={tr}&dn=QM",
            "Size": 1024, "Seeders": 1, "Peers": 1}],
        "Indexers": [{"ID": "alder", "Name": "Alder", "Status": 1, "Results": 0,
                      "Error": f"GET https://alder.example/api?apikey={IDX_KEY} failed"}],
    }).encode()


class KeysOnScreen(ToolCase):
    PATH = ("GET", "/api/v2.0/indexers/all/results")

    def search(self, *options, keys_hidden=True):
        j = self.service("jackett", {})
        j.routes[self.PATH] = lambda req: (200, keyed_answer(j.port))
        p = self.run_tool(*options, *j.args(), "search", "--query", "qm",
                          keys_hidden=keys_hidden)
        self.assertIn(p.returncode, (0, 3), p.stderr)
        return p, j

    def assert_masked(self, text):
        self.assert_hidden(text)
        for secret in (PASSKEY, IDX_KEY):
            self.assertNotIn(secret, text)

    def test_table_masks_keys_and_neutralises_bidi(self):
        p, _ = self.search()
        self.assert_masked(p.stdout + p.stderr)
        self.assertIn("Quiet Meridian *** ?VAC? 1080p", p.stdout)
        self.assertIn("apikey=*** failed", p.stdout)
        self.assertNotIn("\u202e", p.stdout)

    def test_json_masks_every_link(self):
        p, j = self.search("--json", "-v")
        self.assert_masked(p.stdout + p.stderr)
        row = json.loads(p.stdout)["results"][0]
        self.assertEqual(row["link"], f"http://127.0.0.1:{j.port}/dl/alder/"
                                      "?jackett_apikey=***&path=Q1&file=x")
        self.assertTrue(row["details"].endswith("?id=7&passkey=***"), row["details"])
        self.assertIn("%3Fpasskey%3D***&dn=QM", row["magnet"])
        self.assertTrue(row["title"].startswith("Quiet Meridian *** "), row["title"])

    def test_offline_parse_masks_links_too(self):
        f = tempfile.NamedTemporaryFile(suffix=".json", delete=False)
        f.write(keyed_answer(9117))
        f.close()
        self.addCleanup(os.unlink, f.name)
        # No key is configured here: the link parameters are masked anyway.
        p = self.run_tool("--json", "parse", "jackett", f.name, keys_hidden=False)
        self.assertEqual(p.returncode, 3, p.stderr)
        row = json.loads(p.stdout)["results"][0]
        self.assertIn("?jackett_apikey=***&path=Q1", row["link"])
        self.assertNotIn(enc(KEYS["jackett"]), p.stdout)
        for secret in (PASSKEY, IDX_KEY):
            self.assertNotIn(secret, p.stdout)

    def test_show_links_prints_links_whole(self):
        p, j = self.search("--json", "--show-links", "-v", keys_hidden=False)
        doc = json.loads(p.stdout)
        row = doc["results"][0]
        self.assertEqual(row["link"], f"http://127.0.0.1:{j.port}/dl/alder/"
                         f"?jackett_apikey={enc(KEYS['jackett'])}&path=Q1&file=x")
        self.assertTrue(row["details"].endswith(f"&passkey={PASSKEY}"))
        self.assertIn(urllib.parse.quote(PASSKEY), row["magnet"])
        self.assertEqual(doc["indexers"][0]["error"],
                         f"GET https://alder.example/api?apikey={IDX_KEY} failed")
        # Outside links, and on stderr, keys stay masked.
        self.assertTrue(row["title"].startswith("Quiet Meridian *** "), row["title"])
        self.assert_masked(p.stderr)
        self.assertIn("apikey=***&Query=qm", p.stderr)

    def test_help_names_the_options(self):
        p = self.run_tool("--help")
        self.assertEqual(p.returncode, 0)
        self.assertIn("--show-links", p.stdout)
        self.assertIn("passkey=", p.stdout)
        self.assertIn("--max-answer SIZE", p.stdout)
        for opt in ("--SVC-url URL", "--SVC-header 'NAME: VALUE'",
                    "--SVC-header-env NAME VAR"):
            self.assertIn(opt, p.stdout)


def jackett_answer(title, error, **row):
    """A Jackett answer of one row and one failed indexer."""
    r = {"Tracker": "Alder", "TrackerId": "alder", "Guid": "alder-7",
         "Title": title, "Size": 1536, "Seeders": 1, "Peers": 1}
    r.update(row)
    return json.dumps({
        "Results": [r],
        "Indexers": [{"ID": "alder", "Name": "Alder", "Status": 1,
                      "Results": 0, "Error": error}]}).encode()


def mixed_case(encoded):
    """Every other percent escape with lower-case hex digits."""
    parts = encoded.split("%")
    return parts[0] + "".join(
        "%" + (p[:2].lower() if i % 2 else p[:2]) + p[2:]
        for i, p in enumerate(parts[1:]))


class ScreenText(ToolCase):
    """What the tool shows of a service's text: keys masked, lines whole."""

    PATH = ("GET", "/api/v2.0/indexers/all/results")

    def search(self, answer, *options, env=None):
        j = self.service("jackett", {self.PATH: lambda req: (200, answer(j.port))})
        p = self.run_tool(*options, *j.args(), "search", "--query", "qm", env=env)
        self.assertEqual(p.returncode, 3, p.stderr)
        return p

    def test_registered_key_is_masked_whole_in_every_writing(self):
        key = KEYS["jackett"]  # holds '&', '=', '?' and a space
        inner = f"http://alder.example/ann?passkey={PASSKEY}&u=1"
        twice = urllib.parse.quote(urllib.parse.quote(inner, safe=""), safe="")
        answer = lambda port: jackett_answer(
            "Copper Meridian", f"GET http://127.0.0.1/api?apikey={key}&t=caps failed",
            Details=f"http://127.0.0.1:{port}/x/{mixed_case(enc(key))}/y",
            MagnetUri=f"magnet:?xt=urn:btih:00ff&tr={twice}&dn=QM")
        p = self.search(answer)
        self.assertIn("apikey=***&t=caps failed", p.stdout)
        p = self.search(answer, "--json")
        doc = json.loads(p.stdout)
        self.assertEqual(doc["indexers"][0]["error"],
                         "GET http://127.0.0.1/api?apikey=***&t=caps failed")
        row = doc["results"][0]
        self.assertTrue(row["details"].endswith("/x/***/y"), row["details"])
        self.assertIn("%253Fpasskey%253D***%2526u%253D1&dn=QM", row["magnet"])
        for part in ("e2e", PASSKEY, mixed_case(enc(key))):
            self.assertNotIn(part, p.stdout + p.stderr)

    def test_short_key_leaves_json_and_words_whole(self):
        answer = lambda port: jackett_answer(
            "Kestrel K 1080p", "GET http://127.0.0.1/api failed")
        p = self.search(answer, env={"E2E_JACKETT_KEY": "K"})
        self.assertIn("Kestrel *** 1080p", p.stdout)
        self.assertIn("1.50 KiB", p.stdout)
        for key in ("e", "a", "1", '"'):
            with self.subTest(key=key):
                p = self.search(answer, "--json", env={"E2E_JACKETT_KEY": key})
                doc = json.loads(p.stdout)
                self.assertEqual(list(doc), ["stage", "rc", "results", "indexers",
                                             "indexers_errored", "warnings"])
                self.assertEqual((doc["rc"], doc["indexers_errored"]), (1, 1))
                self.assertEqual(doc["results"][0]["size"], 1536)
                # inside a word a key is left alone, as in the table
                self.assertEqual(doc["results"][0]["title"], "Kestrel K 1080p")

    def test_table_breaks_no_line(self):
        answer = lambda port: jackett_answer(
            "Line\u2028Break\u2029End \u200fRLM", "x")
        p = self.search(answer)
        self.assertIn("Line?Break?End \u200fRLM", p.stdout)
        self.assertNotIn("\u2028", p.stdout)
        self.assertNotIn("\u2029", p.stdout)


class AddJson(ToolCase):
    def test_every_failing_add_prints_a_document(self):
        routes = {("GET", "/api/v3/rootfolder"): "empty-array.json",
                  ("GET", "/api/v3/qualityprofile"): "qualityprofile.json"}
        s = self.service("sonarr", routes)
        p = self.run_tool("--json", *s.args(), "add", "sonarr", "--tvdb", "400100",
                          "--arm")
        self.assertEqual(p.returncode, 17, p.stderr)
        self.assertEqual(json.loads(p.stdout)["rc"], -7)
        self.assertIn("no root folder", p.stderr)
        n = len(s.requests)
        for cmd in (["add", "sonarr", "--tvdb", "400100", "--root", "/srv",
                     "--profile", "2"],
                    ["search-or-add", "sonarr", "--imdb", "tt2223334", "--season", "1"]):
            with self.subTest(cmd[0]):
                p = self.run_tool("--json", *s.args(), *cmd)
                self.assertEqual(p.returncode, 18, p.stderr)
                self.assertEqual(json.loads(p.stdout)["rc"], -8)
        self.assertEqual(len(s.requests), n)  # refused before any request
        # A service the library refuses to configure.
        p = self.run_tool("--json", "--radarr-host", "bad host", "--radarr-key",
                          "k", "add", "radarr", "--tmdb", "1", "--arm")
        self.assertEqual(p.returncode, 20, p.stderr)
        self.assertEqual(json.loads(p.stdout)["rc"], -10)

    def test_document_reports_the_outcome_of_the_exit_status(self):
        # The library's step succeeded; the tool's own check then failed.
        releases = json.dumps([{"guid": "g-1", "title": "T", "indexerId": 1}])
        s = self.service("sonarr", {
            ("GET", "/api/v3/rootfolder"): "rootfolder.json",
            ("GET", "/api/v3/qualityprofile"):
                lambda req: (200, b'[{"id": 0, "name": "Any"}]'),
            ("GET", "/api/v3/release"): lambda req: (200, releases.encode())})
        cases = [
            (["add", "sonarr", "--tvdb", "400100", "--arm"], 17, -7,
             "no quality profile"),
            (["grab", "sonarr", "--series", "77", "--season", "1", "--guid",
              "nowhere", "--arm"], 16, -6, "no release with guid nowhere"),
        ]
        for cmd, status, rc, why in cases:
            with self.subTest(cmd[0]):
                p = self.run_tool("--json", *s.args(), *cmd)
                self.assertEqual(p.returncode, status, p.stderr)
                self.assertEqual(json.loads(p.stdout)["rc"], rc)
                self.assertIn(why, p.stderr)
        self.assertNotIn("POST", [m for m, _ in s.calls()])


class Grab(ToolCase):
    """A release search, then POST /api/v3/release with the chosen row."""

    RELEASES = json.dumps([
        {"guid": "alder-tv-1", "title": "Copper.Coast.S02E02.1080p.WEB",
         "indexer": "Alder", "indexerId": 1, "downloadUrl": "http://127.0.0.1/dl/1"},
        {"guid": "birch-tv-9", "title": "Copper.Coast.S02E02.720p.HDTV",
         "indexer": "Birch", "indexerId": 12, "downloadUrl": "http://127.0.0.1/dl/9"},
    ]).encode()

    def routes(self, grab_status=200):
        return {("GET", "/api/v3/release"): lambda req: (200, self.RELEASES),
                ("POST", "/api/v3/release"):
                    lambda req: (grab_status, b'{"message": "from the stand-in"}')}

    def test_sonarr_grab_posts_guid_and_indexer_id(self):
        s = self.service("sonarr", self.routes())
        p = self.run_tool(*s.args(), "--deadline", "60000", "grab", "sonarr",
                          "--series", "77", "--season", "2", "--pick", "2", "--arm")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(s.calls(), [("GET", "/api/v3/release"),
                                     ("POST", "/api/v3/release")])
        self.assert_key(s)
        search, grab = s.requests
        self.assertEqual((search.param("seriesId"), search.param("seasonNumber")),
                         ("77", "2"))
        self.assertEqual(sorted(grab.query), [])
        self.assertEqual(grab.headers.get("Content-Type"), "application/json")
        # both members, with their JSON types: a text and a number
        self.assertEqual(post_members(grab.body),
                         [("guid", "birch-tv-9"), ("indexerId", 12)])
        self.assertIn("grabbed #2 through Sonarr: Copper.Coast.S02E02.720p.HDTV",
                      p.stdout)
        self.assertIn("SonarrV3_Release_Grab", p.stdout)
        self.assertNotIn("http://127.0.0.1/dl/9", p.stdout)  # the link stays out

    def test_radarr_grab_by_guid_and_json_output(self):
        r = self.service("radarr", self.routes())
        p = self.run_tool("--json", *r.args(), "grab", "radarr", "--movie", "31",
                          "--guid", "alder-tv-1", "--arm")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(r.requests[0].param("movieId"), "31")
        self.assertEqual(json.loads(r.requests[1].body),
                         {"guid": "alder-tv-1", "indexerId": 1})
        doc = json.loads(p.stdout)
        self.assertEqual(doc["rc"], 0)
        self.assertEqual(len(doc["results"]), 2)  # the set is left as it was

    def test_forgotten_release_and_refusals(self):
        s = self.service("sonarr", self.routes(grab_status=404))
        p = self.run_tool(*s.args(), "grab", "sonarr", "--series", "77",
                          "--season", "2", "--pick", "1", "--arm")
        self.assertEqual(p.returncode, 16, p.stdout + p.stderr)
        self.assertIn("ERR_NOT_FOUND", p.stderr)
        self.assertIn("search again", p.stderr)
        self.assertEqual(len(s.requests), 2)
        # without --arm nothing is asked at all; an unknown guid posts nothing
        p = self.run_tool(*s.args(), "grab", "sonarr", "--series", "77",
                          "--season", "2", "--pick", "1")
        self.assertEqual(p.returncode, 18)
        self.assertEqual(len(s.requests), 2)
        # the guid echoed is masked like every diagnostic
        p = self.run_tool(*s.args(), "grab", "sonarr", "--series", "77",
                          "--season", "2", "--guid", "nowhere/" + KEYS["sonarr"],
                          "--arm")
        self.assertEqual(p.returncode, 16)
        self.assertIn("no release with guid nowhere/*** among 2", p.stderr)
        self.assertEqual(s.calls()[2:], [("GET", "/api/v3/release")])

    def test_guid_from_json_names_its_row(self):
        # A key that also stands inside words: --json masks it where it is a
        # token only, as the table does, so a guid copied from there grabs
        # its row.
        guid = "TheMatrixReloaded.2003.1080p"
        rows = json.dumps([
            {"guid": guid, "title": guid, "indexer": "Alder", "indexerId": 1},
            {"guid": "Kingdom.of.Heaven.2005", "indexer": "Birch", "indexerId": 2,
             "title": "Matrix a Kingdom.of.Heaven.2005"}]).encode()
        posted = []
        def grab(req):
            posted.append(json.loads(req.body)["guid"])
            return 200, b"{}"
        s = self.service("sonarr", {("GET", "/api/v3/release"): lambda req: (200, rows),
                                    ("POST", "/api/v3/release"): grab})
        cases = [("Matrix", "*** a Kingdom.of.Heaven.2005"),
                 ("a", "Matrix *** Kingdom.of.Heaven.2005")]
        for key, title in cases:
            with self.subTest(key=key):
                env = {"E2E_SONARR_KEY": key}
                p = self.run_tool("--json", *s.args(), "releases", "sonarr",
                                  "--series", "77", "--season", "1", env=env)
                self.assertEqual(p.returncode, 0, p.stderr)
                doc = json.loads(p.stdout)
                self.assertEqual([(r["guid"], r["title"]) for r in doc["results"]],
                                 [(guid, guid), ("Kingdom.of.Heaven.2005", title)])
                p = self.run_tool(*s.args(), "grab", "sonarr", "--series", "77",
                                  "--season", "1", "--guid",
                                  doc["results"][0]["guid"], "--arm", env=env)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(posted[-1], guid)

    def test_demo_ends_with_a_scripted_grab(self):
        p = self.run_tool("demo")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        tail = p.stdout[p.stdout.index("== 5/8 Radarr grab"):]
        self.assertIn("RadarrV3_Release_Grab: Grabbing release "
                      "The.Lantern.Keeper.2021.1080p.BluRay.x264", tail)
        self.assertIn("grabbed #1 through Radarr", tail)
        # and the queue shows it downloading
        tail = tail[tail.index("== 6/8 Radarr queue"):]
        self.assertRegex(tail, r"The\.Lantern\.Keeper\.2021\.1080p\.BluRay\.x264 +"
                               r"\[######----\]  65\.0%  5\.53 GiB / 8\.50 GiB"
                               r" +0:07:12  downloading")

    def test_deadline_cuts_the_time_out_of_a_slow_request(self):
        # As in the time-out test: the answer waits for the test, so only an
        # upper bound of the tool's own time is relied on.
        release = threading.Event()
        def slow(req):
            release.wait(60)
            return 200, self.RELEASES
        s = self.service("sonarr", {("GET", "/api/v3/release"): slow})
        self.addCleanup(release.set)
        t0 = time.monotonic()
        p = self.run_tool("--timeout", "100000", "--deadline", "400", *s.args(),
                          "grab", "sonarr", "--series", "77", "--season", "2",
                          "--pick", "1", "--arm")
        self.assertLess(time.monotonic() - t0, 45)
        release.set()
        self.assertEqual(p.returncode, 11, p.stderr)
        m = re.search(r"transport: .*[Tt]imeout.* after (\d+) ms", p.stderr)
        self.assertIsNotNone(m, p.stderr)
        # curl's own count of the wait: near the 400 ms budget, far below the
        # 100000 ms time-out (a loaded machine may overrun by a little)
        self.assertLess(int(m.group(1)), 10000)
        self.assertEqual(s.calls(), [("GET", "/api/v3/release")])


def prowlarr_release(port, guid, title, indexer_id, indexer, **more):
    """One row of Prowlarr's search answer: its download and magnet links are
    its own proxy links, with its key after apikey=."""
    k = enc(KEYS["prowlarr"])
    row = {"guid": guid, "title": title, "indexerId": indexer_id,
           "indexer": indexer, "size": 4294967296, "seeders": 9, "leechers": 2,
           "protocol": "torrent", "publishDate": "2024-05-01T10:00:00Z",
           "downloadUrl": f"http://127.0.0.1:{port}/{indexer_id}/download"
                          f"?apikey={k}&link=QUJD&file={guid}",
           "magnetUrl": f"http://127.0.0.1:{port}/{indexer_id}/download"
                        f"?apikey={k}&link=bWFn&file={guid}",
           "categories": [{"id": 2040, "name": "Movies/HD", "subCategories": []}],
           "indexerFlags": []}
    row.update(more)
    return row


class Prowlarr(ToolCase):
    """Test, search, grab and validation against a Prowlarr stand-in."""

    INDEXERS = json.dumps([
        {"id": 1, "name": "Alder", "enable": True, "protocol": "torrent"},
        {"id": 2, "name": "Birch", "enable": False, "protocol": "torrent"},
        {"id": 5, "name": "Cedar", "enable": True, "protocol": "usenet"},
    ]).encode()
    STATUS = json.dumps([{"id": 1, "indexerId": 5,
                          "disabledTill": "2026-12-24T20:00:00Z"}]).encode()

    def stand_in(self, search=None, grab_status=200, status=None):
        svc = self.service("prowlarr", {})
        rows = [prowlarr_release(svc.port, "alder-88", "Quiet.Meridian.2019.1080p",
                                 1, "Alder", imdbId=1112223,
                                 indexerFlags=["freeleech"]),
                prowlarr_release(svc.port, "cedar-12", "Quiet Meridian 2019 2160p",
                                 5, "Cedar", imdbId=0)]
        def answer(req):
            if sent_key("prowlarr", req) != KEYS["prowlarr"]:
                return 401, b'{"message": "Unauthorized"}'
            if req.path == "/api/v1/indexer":
                return 200, self.INDEXERS
            if req.path == "/api/v1/indexerstatus":
                return status or (200, self.STATUS)
            if req.method == "POST":
                return grab_status, b'{"message": "from the stand-in"}'
            return search(req) if search else (200, json.dumps(rows).encode())
        for route in (("GET", "/api/v1/indexer"), ("GET", "/api/v1/indexerstatus"),
                      ("GET", "/api/v1/search"), ("POST", "/api/v1/search")):
            svc.routes[route] = answer
        return svc

    def test_connection_test_lists_enabled_indexers(self):
        p_svc = self.stand_in()
        p = self.run_tool(*p_svc.args(), "test", "prowlarr")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(p_svc.calls(), [("GET", "/api/v1/indexer"),
                                         ("GET", "/api/v1/indexerstatus")])
        self.assert_key(p_svc)
        self.assertIn("Alder", p.stdout)
        self.assertNotIn("Birch", p.stdout)  # disabled
        self.assertRegex(p.stdout, r"5 +Cedar +failed")
        self.assertRegex(p.stdout, r"1 +Alder +ok +0")  # the word, not a code
        # a status request that fails leaves the test passing, with a warning
        p_svc = self.stand_in(status=(500, b"{}"))
        p = self.run_tool("--json", *p_svc.args(), "test", "prowlarr")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        doc = json.loads(p.stdout)
        self.assertEqual([x["status"] for x in doc["indexers"]], [2, 2])
        self.assertIn("indexer status not read", doc["warnings"][0])

    def test_search_steps_and_their_queries(self):
        def search(req):
            # only the title step finds rows
            return 200, (b"[]" if req.param("query") != "Quiet Meridian" else
                         json.dumps([prowlarr_release(1, "t", "Quiet.Meridian", 1,
                                                      "Alder")]).encode())
        p_svc = self.stand_in(search)
        p = self.run_tool(*p_svc.args(), "search", "--via", "prowlarr", "--kind",
                          "series", "--imdb", "1112223", "--title", "Quiet Meridian",
                          "--query", "qm & co")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assert_key(p_svc)
        self.assertEqual([r.raw_query for r in p_svc.requests],
                         ["query=%7Bimdbid%3Att1112223%7D&type=tvsearch",
                          "query=Quiet%20Meridian&type=tvsearch"])
        self.assertIn("Prowlarr search (stage 2: title): 1 release", p.stdout)
        # the free query goes out as type search
        p_svc = self.stand_in(lambda req: (200, b"[]"))
        p = self.run_tool("--json", *p_svc.args(), "search", "--via", "prowlarr",
                          "--query", "qm & co")
        self.assertEqual(p.returncode, 17, p.stdout + p.stderr)
        self.assertEqual(p_svc.requests[0].raw_query, "query=qm%20%26%20co&type=search")
        self.assertEqual(json.loads(p.stdout)["rc"], -7)

    def test_unavailable_indexers_and_rate_limit(self):
        for status, body, code, text in (
                (400, b'{"message": "All selected indexers are unavailable"}', 22,
                 "All selected indexers are unavailable"),
                (429, b'{"message": "slow down"}', 24, "limit the rate")):
            with self.subTest(status):
                p_svc = self.stand_in(lambda req: (status, body))
                p = self.run_tool(*p_svc.args(), "search", "--via", "prowlarr",
                                  "--query", "qm")
                self.assertEqual(p.returncode, code, p.stdout + p.stderr)
                self.assertIn(text, p.stderr)

    def test_proxy_links_are_masked_unless_shown(self):
        p_svc = self.stand_in()
        args = [*p_svc.args(), "search", "--via", "prowlarr", "--kind", "movie",
                "--imdb", "tt1112223"]
        p = self.run_tool("--json", "-v", *args)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        row = json.loads(p.stdout)["results"][0]
        self.assertEqual(row["link"], f"http://127.0.0.1:{p_svc.port}/1/download"
                                      "?apikey=***&link=QUJD&file=alder-88")
        self.assertEqual(row["magnet"], f"http://127.0.0.1:{p_svc.port}/1/download"
                                        "?apikey=***&link=bWFn&file=alder-88")
        self.assertEqual((row["category_desc"], row["download_volume_factor"]),
                         ("Movies/HD", 0))
        self.assertIn("/api/v1/search?query=%7Bimdbid", p.stderr)  # verbose
        p = self.run_tool(*args)
        self.assertIn("Quiet.Meridian.2019.1080p", p.stdout)
        # whole for a downloader, and still masked on stderr
        p = self.run_tool("--json", "--show-links", "-v", *args, keys_hidden=False)
        row = json.loads(p.stdout)["results"][0]
        self.assertIn("?apikey=" + enc(KEYS["prowlarr"]) + "&link=QUJD", row["link"])
        self.assert_hidden(p.stderr)

    def test_grab_posts_guid_and_indexer_id(self):
        p_svc = self.stand_in()
        p = self.run_tool(*p_svc.args(), "grab", "prowlarr", "--kind", "movie",
                          "--imdb", "tt1112223", "--pick", "2", "--arm")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(p_svc.calls(), [("GET", "/api/v1/search"),
                                         ("POST", "/api/v1/search")])
        grab = p_svc.requests[1]
        self.assertEqual(sorted(grab.query), [])
        self.assertEqual(grab.headers.get("Content-Type"), "application/json")
        self.assertEqual(post_members(grab.body),
                         [("guid", "cedar-12"), ("indexerId", 5)])
        self.assertIn("grabbed #2 through Prowlarr: Quiet Meridian 2019 2160p",
                      p.stdout)
        # a forgotten search, and no --arm
        p_svc = self.stand_in(grab_status=404)
        p = self.run_tool(*p_svc.args(), "grab", "prowlarr", "--query", "qm",
                          "--guid", "alder-88", "--arm")
        self.assertEqual(p.returncode, 16, p.stdout + p.stderr)
        self.assertIn("search again", p.stderr)
        p = self.run_tool(*p_svc.args(), "grab", "prowlarr", "--query", "qm",
                          "--pick", "1")
        self.assertEqual(p.returncode, 18)
        self.assertEqual(len(p_svc.requests), 2)

    def test_settings_validate_with_the_connection_test(self):
        p_svc = self.stand_in()
        f = tempfile.NamedTemporaryFile("w", suffix=".json", delete=False)
        json.dump({"Host": "127.0.0.1", "Port": str(p_svc.port),
                   "APIKey": KEYS["prowlarr"], "ID": "p1"}, f)
        f.close()
        self.addCleanup(os.unlink, f.name)
        p = self.run_tool("validate", "prowlarr", f.name)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(json.loads(p.stdout),
                         {"RuntimeType": "PROWLARR",
                          "URL": f"http://127.0.0.1:{p_svc.port}"})
        self.assertEqual(p_svc.calls(), [("GET", "/api/v1/indexer"),
                                         ("GET", "/api/v1/indexerstatus")])

    def test_demo_searches_prowlarr(self):
        p = self.run_tool("demo")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        part = p.stdout[p.stdout.index("== 2/8 Prowlarr search"):
                        p.stdout.index("== 3/8")]
        self.assertIn("ProwlarrV1_Search_By_IMDbID: Searching by IMDb id:"
                      "{imdbid:tt8765432}...", part)
        self.assertIn("Prowlarr search (stage 1: IMDb id): 2 releases", part)


class Queue(ToolCase):
    """GET /api/v3/queue, printed as a table with progress or as JSON."""

    def test_table_with_progress_and_paging(self):
        s = self.service("sonarr", {("GET", "/api/v3/queue"): "sonarr-queue.json"})
        p = self.run_tool(*s.args(), "queue", "sonarr", "--page", "3",
                          "--page-size", "7")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assert_key(s)
        self.assertEqual(s.calls(), [("GET", "/api/v3/queue")])
        r = s.requests[0]
        self.assertEqual(r.raw_query, "page=3&pageSize=7")
        lines = p.stdout.splitlines()
        self.assertIn("Sonarr queue: 3 entries", lines)
        head = next(l for l in lines if l.startswith("#"))
        self.assertEqual(head.split(),
                         ["#", "Id", "Title", "Progress", "Done", "/", "Total",
                          "Left", "State", "Error"])
        rows = {
            # the entry's id, what queue remove takes, after the row's number
            "1": r"1843957265  Harbor.+\[#######---\]  75\.0% +1\.06 GiB / 1\.42 GiB +0:04:05  downloading$",
            "2": r"\[----------\]   0\.0% +0 B / 2\.00 GiB +1d 02:03:04  queued$",
            # the tracked state says more than "completed"
            "3": r"\[##########\] 100\.0% +700\.0 MiB / 700\.0 MiB +-  "
                 r"importPending \(warning\)  Not an upgrade for existing episode file\(s\)$",
        }
        for num, pattern in rows.items():
            line = next(l for l in lines if l.startswith(num + "  "))
            self.assertRegex(line, pattern)
        # the defaults: page 1 of 20
        p = self.run_tool(*s.args(), "queue", "sonarr")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(s.requests[1].raw_query, "page=1&pageSize=20")

    def test_table_fits_the_terminal_in_cells(self):
        s = self.service("sonarr", {("GET", "/api/v3/queue"): "sonarr-queue.json"})
        # no terminal and no COLUMNS: 80 columns
        p = self.run_tool(*s.args(), "queue", "sonarr", env={"COLUMNS": ""})
        self.assertEqual(p.returncode, 0, p.stderr)
        for line in p.stdout.splitlines():
            self.assertLessEqual(cells(line), 80, line)
        self.assertIn("\u2026", p.stdout)
        # wide, fullwidth, combining and zero-width characters in titles
        page = json.loads(fixture("sonarr-queue.json"))
        titles = ["\u6e2f\u306e\u706f\u308a" * 15,
                  "\uff28\uff41\uff52\uff42\uff4f\uff52.\uff33\uff10\uff11" * 4,
                  "Cafe\u0301\u200b" * 20]
        for entry, title in zip(page["records"], titles):
            entry["title"] = title
        body = json.dumps(page).encode()
        s = self.service("sonarr", {("GET", "/api/v3/queue"): lambda req: (200, body)})
        for width in (120, 80):
            with self.subTest(width=width):
                p = self.run_tool(*s.args(), "queue", "sonarr",
                                  env={"COLUMNS": str(width)})
                self.assertEqual(p.returncode, 0, p.stderr)
                rows = [l for l in p.stdout.splitlines() if re.match(r"\d  ", l)]
                self.assertEqual(len(rows), 3, p.stdout)
                for line in rows:
                    self.assertLessEqual(cells(line), width, line)
                    self.assertIn("\u2026", line)
                # the bar starts in the same cell of every row, or gives way
                # in all of them
                self.assertEqual(len({cells(l[:l.index("[")]) if "[" in l else None
                                      for l in rows}), 1, p.stdout)

    def test_fixed_columns_give_way_on_narrow_terminals(self):
        s = self.service("sonarr", {("GET", "/api/v3/queue"): "sonarr-queue.json"})
        title = "Harbor.Lights.S01E03.720p.HDTV.x264-GRP"
        # width: the first row's progress and sizes as shown ("" for none)
        cases = {
            200: (r"\[#######---\]  75\.0%", r"1\.06 GiB / 1\.42 GiB"),
            120: (r"\[#######---\]  75\.0%", r"1\.06 GiB / 1\.42 GiB"),
            100: (r" 75\.0%", r"1\.1/1\.4 GiB"),
            80: (r" 75\.0%", ""),
        }
        for width, (progress, sizes) in cases.items():
            with self.subTest(width=width):
                p = self.run_tool(*s.args(), "queue", "sonarr",
                                  env={"COLUMNS": str(width)})
                self.assertEqual(p.returncode, 0, p.stderr)
                lines = p.stdout.splitlines()
                head = next(l for l in lines if l.startswith("#  "))
                rows = [l for l in lines if re.match(r"\d  ", l)]
                self.assertEqual(len(rows), 3, p.stdout)
                for line in [head] + rows:
                    self.assertLessEqual(cells(line), width, line)
                self.assertRegex(rows[0], r"  " + progress + r"  ")
                if sizes:
                    self.assertRegex(rows[0], r"  " + sizes + r"  ")
                else:
                    self.assertNotIn("Done", head)
                # a bar shown is whole, in the progress column of every row
                bars = [re.search(r"\[[-#]*\]", l) for l in rows]
                if "[" in progress:
                    at = head.index("Progress")
                    self.assertEqual({(b.start(), b.end()) for b in bars},
                                     {(at, at + 12)}, p.stdout)
                else:
                    self.assertEqual(bars, [None] * 3, p.stdout)
                # the title keeps at least 24 cells
                shown = head.index("Progress") - head.index("Title") - 2
                self.assertGreaterEqual(shown, 24, head)
                self.assertIn(title[:min(shown, len(title)) - 1], rows[0])
        # the error and state give way to the title below the fixed columns
        p = self.run_tool(*s.args(), "queue", "sonarr", env={"COLUMNS": "200"})
        self.assertIn(title + "    [#######---]", p.stdout)

    def test_json_document_and_empty_queue(self):
        empty = {"page": 1, "pageSize": 20, "totalRecords": 0, "records": []}
        s = self.service("radarr", {("GET", "/api/v3/queue"):
                                    lambda req: (200, json.dumps(empty).encode())})
        p = self.run_tool(*s.args(), "--json", "queue", "radarr")
        self.assertEqual(p.returncode, 0, p.stderr)
        doc = json.loads(p.stdout)
        self.assertEqual(doc, {"service": "radarr", "page": 1, "page_size": 20,
                               "count": 0, "total": 0, "entries": []})
        p = self.run_tool(*s.args(), "queue", "radarr")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("queue is empty", p.stdout)

        s = self.service("sonarr", {("GET", "/api/v3/queue"): "sonarr-queue.json"})
        p = self.run_tool(*s.args(), "--json", "queue", "sonarr")
        self.assertEqual(p.returncode, 0, p.stderr)
        doc = json.loads(p.stdout)
        self.assertEqual((doc["count"], doc["total"]), (3, 3))
        first = doc["entries"][0]
        self.assertEqual(first["download_id"], "SABnzbd_nzo_kd4xq2")
        self.assertEqual((first["size"], first["size_left"], first["permille"],
                          first["time_left_s"], first["eta"]),
                         (1522927616, 380731904, 750, 245, 1709648045))

    def test_failures_and_refusals(self):
        s = self.service("sonarr", {("GET", "/api/v3/queue"):
                                    lambda req: (200, b"[]")})
        p = self.run_tool(*s.args(), "--json", "queue", "sonarr")
        self.assertEqual(p.returncode, 14, p.stderr)  # ERR_JSON
        self.assertIn("Sonarr queue: not a paging object", p.stderr)
        self.assertEqual(json.loads(p.stdout)["rc"], -4)
        for bad in (["--page", "0"], ["--page-size", "1001"], ["--page-size", "x"]):
            p = self.run_tool(*s.args(), "queue", "sonarr", *bad)
            self.assertEqual(p.returncode, 2, bad)
        p = self.run_tool(*s.args(), "queue", "jackett")
        self.assertEqual(p.returncode, 2)
        self.assertEqual(len(s.requests), 1)


class SearchNow(ToolCase):
    """POST /api/v3/command, then GET /api/v3/command/<id> with --wait."""

    def command_routes(self, name, states, message=""):
        """A stand-in that accepts the command as id 5117 and answers its
        state from states, one per request, the last one repeated."""
        seen = []
        def post(req):
            if sent_key(name, req) != KEYS[name]:
                return 401, b"{}"
            return 201, fixture("command-episode-search.json")
        def get(req):
            if sent_key(name, req) != KEYS[name]:
                return 401, b"{}"
            state = states[min(len(seen), len(states) - 1)]
            seen.append(state)
            body = {"id": 5117, "name": "EpisodeSearch", "status": state}
            if message:
                body["message"] = message
            return 200, json.dumps(body).encode()
        return {("POST", "/api/v3/command"): post,
                ("GET", "/api/v3/command/5117"): get}

    def test_sonarr_episodes_are_posted_and_followed(self):
        s = self.service("sonarr", self.command_routes(
            "sonarr", ["queued", "queued", "started", "started", "completed"],
            "Completed"))
        p = self.run_tool(*s.args(), "search-now", "sonarr", "--episode-id", "42",
                          "--episode-id", "43,44", "45", "--arm", "--wait",
                          "--poll", "20")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assert_key(s)
        post = s.requests[0]
        self.assertEqual(post.method, "POST")
        self.assertEqual(json.loads(post.body),
                         {"name": "EpisodeSearch", "episodeIds": [42, 43, 44, 45]})
        self.assertEqual(post.headers.get("Content-Type"), "application/json")
        self.assertEqual(s.calls()[1:], [("GET", "/api/v3/command/5117")] * 5)
        # each state once, as it changes
        states = [l for l in p.stdout.splitlines() if l.startswith("Sonarr command 5117: ")]
        self.assertEqual(states, ["Sonarr command 5117: search of 4 episodes started",
                                  "Sonarr command 5117: queued: Completed",
                                  "Sonarr command 5117: started: Completed",
                                  "Sonarr command 5117: completed: Completed"])

    def test_wait_exits_4_for_a_completed_unsuccessful_command(self):
        def answer(result):
            body = {"id": 5117, "status": "completed", "result": result,
                    "message": "No results found"}
            return {("POST", "/api/v3/command"):
                    lambda req: (201, fixture("command-episode-search.json")),
                    ("GET", "/api/v3/command/5117"):
                    lambda req: (200, json.dumps(body).encode())}
        for result, code in (("unsuccessful", 4), ("successful", 0),
                             ("unknown", 0)):
            s = self.service("sonarr", answer(result))
            p = self.run_tool(*s.args(), "search-now", "sonarr", "--episode-id",
                              "42", "--arm", "--wait", "--poll", "20")
            self.assertEqual(p.returncode, code, result + p.stdout + p.stderr)
            self.assertIn("Sonarr command 5117: completed: No results found",
                          p.stdout)
            if code:
                self.assertIn("ended unsuccessful", p.stderr)

    def test_radarr_movies_without_wait_and_json(self):
        s = self.service("radarr", self.command_routes("radarr", ["queued"]))
        p = self.run_tool(*s.args(), "--json", "search-now", "radarr",
                          "--movie", "31", "--arm")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(json.loads(s.requests[0].body),
                         {"name": "MoviesSearch", "movieIds": [31]})
        self.assertEqual(len(s.requests), 1)
        self.assertEqual(json.loads(p.stdout),
                         {"service": "radarr", "rc": 0, "command_id": 5117,
                          "state": None, "message": ""})

    def test_refused_without_arm_or_ids(self):
        s = self.service("sonarr", self.command_routes("sonarr", ["queued"]))
        p = self.run_tool(*s.args(), "search-now", "sonarr", "--episode-id", "42")
        self.assertEqual(p.returncode, 18, p.stderr)  # ERR_NOT_ARMED
        self.assertIn("refusing without --arm", p.stderr)
        p = self.run_tool(*s.args(), "--json", "search-now", "sonarr",
                          "--episode-id", "42")
        self.assertEqual(p.returncode, 18, p.stderr)
        self.assertEqual(json.loads(p.stdout)["rc"], -8)
        for bad in ([], ["--episode-id", "0"], ["--episode-id", "4,x"],
                    ["--movie", "5"]):
            p = self.run_tool(*s.args(), "search-now", "sonarr", *bad, "--arm")
            self.assertEqual(p.returncode, 2, bad)
        self.assertEqual(s.requests, [])

    def test_wait_ends_with_the_command_or_the_deadline(self):
        s = self.service("sonarr", self.command_routes(
            "sonarr", ["started", "failed"], "Search for 'x' failed"))
        p = self.run_tool(*s.args(), "search-now", "sonarr", "--episode-id", "42",
                          "--arm", "--wait", "--poll", "20")
        self.assertEqual(p.returncode, 4, p.stdout + p.stderr)
        self.assertIn("Sonarr command 5117: failed: Search for 'x' failed", p.stdout)
        self.assertIn("ended failed", p.stderr)

        s = self.service("sonarr", self.command_routes("sonarr", ["started"]))
        t0 = time.monotonic()
        p = self.run_tool(*s.args(), "--json", "--deadline", "300", "search-now",
                          "sonarr", "--episode-id", "42", "--arm", "--wait",
                          "--poll", "50")
        self.assertLess(time.monotonic() - t0, 30)
        self.assertEqual(p.returncode, 11, p.stderr)  # ERR_TRANSPORT
        self.assertIn("deadline of 300 ms", p.stderr)
        self.assertEqual(json.loads(p.stdout),
                         {"service": "sonarr", "rc": -1, "command_id": 5117,
                          "state": "started", "message": ""})
        self.assertGreaterEqual(len(s.requests), 2)

        # a state the tool does not know keeps it waiting; an ended command
        # reports the tool's outcome as its rc
        cases = [(["queued", "rebooting", "completed"], 0,
                  ["queued", "unknown", "completed"]),
                 (["started", "aborted"], 4, ["started", "aborted"])]
        for states, status, shown in cases:
            with self.subTest(states=states):
                s = self.service("sonarr", self.command_routes("sonarr", states))
                p = self.run_tool(*s.args(), "search-now", "sonarr", "--episode-id",
                                  "42", "--arm", "--wait", "--poll", "20")
                self.assertEqual(p.returncode, status, p.stdout + p.stderr)
                self.assertEqual(re.findall(r"Sonarr command 5117: (\w+)$", p.stdout,
                                            re.M), shown)
                p = self.run_tool(*s.args(), "--json", "search-now", "sonarr",
                                  "--episode-id", "42", "--arm", "--wait", "--poll",
                                  "20")
                self.assertEqual(p.returncode, status, p.stderr)
                doc = json.loads(p.stdout)
                self.assertEqual((doc["rc"], doc["state"]), (status, shown[-1]))

        gone = {("POST", "/api/v3/command"):
                lambda req: (201, b'{"id": 9, "status": "queued"}')}
        s = self.service("radarr", gone)
        p = self.run_tool(*s.args(), "search-now", "radarr", "--movie", "1",
                          "--arm", "--wait", "--poll", "20")
        self.assertEqual(p.returncode, 16, p.stderr)  # ERR_NOT_FOUND
        self.assertIn("Radarr command status: no command 9", p.stderr)


    def test_deadline_counts_for_the_whole_wait(self):
        # Each state answer takes 1.8 s: the second, which would say
        # completed, is due after the deadline of 3 s from the start, so the
        # wait ends at the deadline and never reads it (the first leaves room
        # for a slow tool, as under valgrind).
        routes = self.command_routes("sonarr", ["started", "completed"])
        state = routes[("GET", "/api/v3/command/5117")]
        def slow(req):
            time.sleep(1.8)
            return state(req)
        routes[("GET", "/api/v3/command/5117")] = slow
        s = self.service("sonarr", routes)
        p = self.run_tool(*s.args(), "--json", "--deadline", "3000", "search-now",
                          "sonarr", "--episode-id", "42", "--arm", "--wait",
                          "--poll", "20")
        self.assertEqual(p.returncode, 11, p.stdout + p.stderr)
        self.assertIn("deadline of 3000 ms (--deadline) passed while Sonarr "
                      "command 5117 was started", p.stderr)
        self.assertEqual(json.loads(p.stdout)["state"], "started")

    def test_help_states_the_wait_limit(self):
        p = self.run_tool("--help")
        self.assertIn("or 6 hours without it", " ".join(p.stdout.split()))
        self.assertRegex(p.stdout, r"\n   4 +search-now --wait: the command ended "
                                   r"other than completed, or unsuccessfully\n")
        self.assertRegex(p.stdout, r"\n  11 +also: the --deadline passed")


class LiveStatus(ToolCase):
    """The live status line while a request is in flight, driven under a
    pseudo-terminal as a person at a terminal sees it."""

    def slow_queue(self):
        def answer(req):
            time.sleep(1.2)
            return 200, fixture("sonarr-queue.json")
        return self.service("sonarr", {("GET", "/api/v3/queue"): answer})

    def run_on_pty(self, *args, columns=80):
        """Runs the tool with stderr on a pseudo-terminal of that many
        columns; gives the exit status, stdout and what the terminal
        received."""
        import fcntl
        import pty
        import struct
        import termios
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        p = subprocess.Popen([TOOL, *args], stdout=subprocess.PIPE,
                             stderr=slave, stdin=subprocess.DEVNULL,
                             env=self.tool_env(None))
        os.close(slave)
        seen = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the tool closed its side
                break
            if not chunk:
                break
            seen += chunk
        out = p.stdout.read().decode()
        p.wait(60)
        p.stdout.close()
        os.close(master)
        return p.returncode, out, seen.decode("utf-8", "replace")

    def test_shown_on_a_terminal_and_cleared(self):
        def slow_search(req):
            time.sleep(1.2)
            return 200, fixture("jackett-results.json")
        jackett = self.service("jackett", {
            ("GET", "/api/v2.0/indexers/all/results"): slow_search})
        cases = [
            (self.slow_queue(), ["queue", "sonarr"],
             "Sonarr: Reading queue page 1 (20 a page)", "Sonarr queue: 3 entries"),
            # a search over many indexers: the step's text and the key hidden
            (jackett, ["search", "--query", "lantern"],
             "Jackett: Searching by query:lantern...", "Jackett search"),
        ]
        for s, command, line, shown_after in cases:
            rc, out, tty = self.run_on_pty(*s.args(), *command)
            self.assertEqual(rc, 0, tty)
            self.assert_hidden(out + tty)
            shown = re.findall(re.escape("\r\x1b[K" + line) +
                               r" - [0-9.]+ [KMG]?i?B, ([0-9]+\.[0-9]) s", tty)
            self.assertTrue(shown, repr(tty[:400]))
            # redrawn while the answer is awaited, the elapsed time growing
            self.assertGreaterEqual(float(shown[-1]), 1.0, shown)
            self.assertLess(float(shown[0]), float(shown[-1]), shown)
            self.assertTrue(tty.endswith("\r\x1b[K"), repr(tty[-200:]))
            # cleared before anything else is written: the output is untouched
            self.assertNotIn("\x1b", out)
            self.assertIn(shown_after, out)

    def test_cut_by_cells_to_one_line(self):
        def slow_search(req):
            time.sleep(1.2)
            return 200, fixture("jackett-results.json")
        jackett = self.service("jackett", {
            ("GET", "/api/v2.0/indexers/all/results"): slow_search})
        query = "\u706f\u53f0" * 30  # 60 wide characters
        rc, out, tty = self.run_on_pty(*jackett.args(), "search", "--query", query,
                                       columns=60)
        self.assertEqual(rc, 0, tty)
        drawn = [d for d in tty.split("\r\x1b[K") if d]
        self.assertTrue(drawn, repr(tty))
        for d in drawn:  # short of the last column, never wrapped
            self.assertLessEqual(cells(d), 59, d)
            self.assertNotIn("\n", d)
        self.assertTrue(drawn[0].startswith("Jackett: Searching by query:\u706f"))
        self.assertTrue(drawn[0].endswith("\u2026"), drawn[0])
        self.assertTrue(tty.endswith("\r\x1b[K"), repr(tty[-200:]))

    def test_not_with_json_quiet_or_a_pipe(self):
        s = self.slow_queue()
        for opt in ("--json", "--quiet", "-q"):
            rc, out, tty = self.run_on_pty(*s.args(), opt, "queue", "sonarr")
            self.assertEqual(rc, 0, tty)
            self.assertNotIn("\x1b[K", tty, opt)
            self.assertNotIn("Reading queue page 1 (20 a page) - ", tty, opt)
        p = self.run_tool(*s.args(), "queue", "sonarr")
        self.assertEqual(p.returncode, 0)
        self.assertNotIn("\x1b", p.stderr + p.stdout)


def prefixed(routes, prefix):
    """routes served under a path prefix, as behind a reverse proxy."""
    return {(method, prefix + path): answer for (method, path), answer in routes.items()}


# Header values a proxy wants: secrets that must never be printed.
PROXY_ID = "cf-id-Quartz7731"
PROXY_SECRET = "cf-secret-Vellum-0x5e"


class Connection(ToolCase):
    """Services where users keep them: a URL with a path prefix, the key as
    X-Api-Key, a proxy's headers, rate limits, versions."""

    def assert_secrets_hidden(self, out):
        for v in (PROXY_ID, PROXY_SECRET):
            self.assertNotIn(v, out)
            self.assertNotIn(enc(v), out)

    def test_key_travels_as_a_header_and_only_jackett_keeps_it_in_the_url(self):
        s = self.service("sonarr", SONARR_TEST)
        j = self.service("jackett", {("GET", "/api/v2.0/indexers/all/results"):
                                     "jackett-results.json"})
        p = self.run_tool(*s.args(), "-v", "test", "sonarr")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assert_key(s)  # X-Api-Key, no key anywhere in the URL
        self.assertIn(f"> GET http://127.0.0.1:{s.port}/api/v3/rootfolder\n", p.stderr)
        self.assertIn("> X-Api-Key: ***\n", p.stderr)
        p = self.run_tool(*j.args(), "-v", "search", "--query", "x")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assert_key(j)  # apikey= first in the query
        self.assertIsNone(j.requests[0].header("X-Api-Key"))
        self.assertIn("?apikey=***&Query=x", p.stderr)

    def test_path_prefix_in_every_request(self):
        routes = prefixed({**SonarrWorkflow().routes(), **Grab().routes()}, "/tv/sonarr")
        routes[("GET", "/tv/sonarr/api/v3/release")] = "sonarr-releases.json"
        s = self.service("sonarr", routes)
        # the trailing "/" goes; the prefix stays in front of every API path
        p = self.run_tool(*s.url_args("/tv/sonarr/"), "search-or-add", "sonarr",
                          "--imdb", "tt2223334", "--season", "2", "--episode", "2",
                          "--profile", "HD-1080p", "--arm")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        p = self.run_tool(*s.url_args("/tv/sonarr"), "grab", "sonarr", "--series", "77",
                          "--season", "2", "--episode", "2", "--pick", "1", "--arm")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(s.calls()[-3:], [("GET", "/tv/sonarr/api/v3/episode"),
                                          ("GET", "/tv/sonarr/api/v3/release"),
                                          ("POST", "/tv/sonarr/api/v3/release")])
        for r in s.requests:
            self.assertTrue(r.path.startswith("/tv/sonarr/api/v3/"), r.path)
        self.assert_key(s)
        # the scheme in any letter case, no port: the scheme's own is meant
        r = self.service("radarr", prefixed(RadarrWorkflow.ROUTES, "/radarr"))
        p = self.run_tool("--radarr-url", f"HTTP://127.0.0.1:{r.port}/radarr",
                          "--radarr-key-env", "E2E_RADARR_KEY", "--json",
                          "lookup", "radarr", "--imdb", "tt1112223")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(r.calls(), [("GET", "/radarr/api/v3/movie/lookup/imdb")])

    def test_url_refusals_send_nothing(self):
        s = self.service("sonarr", SONARR_TEST)
        base = f"http://127.0.0.1:{s.port}"
        cases = [
            (["--sonarr-url", f"ftp://127.0.0.1:{s.port}"], 20, "scheme"),
            (["--sonarr-url", base + "/a/../b"], 20, ".."),
            (["--sonarr-url", base + "/?x=1"], 20, "query"),
            (["--sonarr-url", f"http://127.0.0.1:99999"], 20, "port"),
            (["--sonarr-url", base, "--sonarr-host", "127.0.0.1"], 2, "twice"),
            (["--sonarr-url", base, "--sonarr-port", "1"], 2, "--sonarr-port"),
            (["--sonarr-url", base, "--sonarr-https"], 2, "--sonarr-https"),
        ]
        for args, code, text in cases:
            with self.subTest(args=args):
                p = self.run_tool(*args, "--sonarr-key-env", "E2E_SONARR_KEY",
                                  "test", "sonarr")
                self.assertEqual(p.returncode, code, p.stdout + p.stderr)
                self.assertIn(text, p.stderr)
        self.assertEqual(s.requests, [])

    def test_extra_headers_arrive_and_never_show(self):
        # The stand-in reflects what it received into its answers and errors,
        # as a misconfigured proxy's error page may.
        def echo(req):
            seen = f"{req.header('CF-Access-Client-Id')} {req.header('CF-Access-Client-Secret')}"
            if req.path.endswith("/qualityprofile"):
                return 500, json.dumps({"message": "denied " + seen}).encode(), {
                    "X-Application-Version": seen}
            return 200, json.dumps([{"id": 1, "path": "/srv/" + seen,
                                     "freeSpace": 1}]).encode()
        s = self.service("sonarr", {("GET", "/api/v3/rootfolder"): echo,
                                    ("GET", "/api/v3/qualityprofile"): echo})
        args = [*s.args(), "--sonarr-header", f"CF-Access-Client-Id:  {PROXY_ID} ",
                "--sonarr-header-env", "CF-Access-Client-Secret", "E2E_PROXY_SECRET"]
        env = {"E2E_PROXY_SECRET": PROXY_SECRET}
        for extra in ([], ["-v"], ["--json"], ["--json", "-v", "--show-links"]):
            with self.subTest(extra=extra):
                n = len(s.requests)
                p = self.run_tool(*extra, *args, "test", "sonarr", env=env)
                self.assertEqual(p.returncode, 12, p.stdout + p.stderr)  # ERR_HTTP
                if "--json" not in extra:
                    self.assertIn("root folder: /srv/*** ***\n", p.stdout)
                self.assert_secrets_hidden(p.stdout + p.stderr)
                for r in s.requests[n:]:
                    self.assertEqual(r.header("CF-Access-Client-Id"), PROXY_ID)
                    self.assertEqual(r.header("CF-Access-Client-Secret"), PROXY_SECRET)
                    self.assertEqual(r.header("X-Api-Key"), KEYS["sonarr"])
                if "-v" in extra:
                    self.assertIn("> CF-Access-Client-Secret: ***\n", p.stderr)

    def test_header_refusals_send_nothing(self):
        s = self.service("sonarr", SONARR_TEST)
        cases = [
            (["--sonarr-header", f"CF-Access-Client-Id {PROXY_ID}"], 2, "Name: value"),
            (["--sonarr-header", f"X-Api-Key: {PROXY_ID}"], 20, "X-Api-Key"),
            (["--sonarr-header", f"Bad Name: {PROXY_ID}"], 20, "HTTP token"),
            (["--sonarr-header-env", "CF-Access-Client-Secret", "E2E_UNSET_SECRET"],
             2, "E2E_UNSET_SECRET"),
            (["--sonarr-header-env", "CF-Access-Client-Secret"], 2, "variable"),
        ]
        for args, code, text in cases:
            with self.subTest(args=args):
                p = self.run_tool(*s.args(), "test", "sonarr", *args)
                self.assertEqual(p.returncode, code, p.stdout + p.stderr)
                self.assertIn(text, p.stderr)
                self.assert_secrets_hidden(p.stdout + p.stderr)
        self.assertEqual(s.requests, [])
        # a header needs the service named
        p = self.run_tool("--sonarr-header", "A: b", "test", "sonarr")
        self.assertEqual(p.returncode, 2)
        self.assertIn("--sonarr-host or --sonarr-url is required", p.stderr)

    def test_rate_limit_names_the_wait(self):
        when = lambda s: email.utils.formatdate(time.time() + s, usegmt=True)
        # A date counts from the clock at the answer: a slow start (valgrind)
        # leaves less of the 120 s, never more.
        for retry_after, low, high in (("30", 30, 30), (when(120), 60, 121)):
            with self.subTest(retry_after=retry_after):
                s = self.service("radarr", {("GET", "/api/v3/queue"): lambda req: (
                    429, b'{"message": "slow down"}', {"Retry-After": retry_after})})
                p = self.run_tool(*s.args(), "queue", "radarr")
                self.assertEqual(p.returncode, 24, p.stdout + p.stderr)
                self.assertIn("ERR_RATE_LIMITED", p.stderr)
                m = re.search(r"retry after (\d+) s", p.stderr)
                self.assertIsNotNone(m, p.stderr)
                self.assertTrue(low <= int(m.group(1)) <= high, p.stderr)

    def test_connection_test_prints_the_version(self):
        versioned = lambda name: lambda req: (200, fixture(name),
                                              {"X-Application-Version": "4.0.9.2244"})
        s = self.service("sonarr", {("GET", "/api/v3/rootfolder"): versioned("rootfolder.json"),
                                    ("GET", "/api/v3/qualityprofile"):
                                        versioned("qualityprofile.json")})
        p = self.run_tool(*s.args(), "test", "sonarr")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertIn("\nversion: 4.0.9.2244\n", p.stdout)
        p = self.run_tool(*s.args(), "--json", "test", "sonarr")
        self.assertEqual(json.loads(p.stdout)["version"], "4.0.9.2244")
        # a service that sends none: no version line
        s = self.service("sonarr", SONARR_TEST)
        p = self.run_tool(*s.args(), "test", "sonarr")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertNotIn("version", p.stdout)


def iso_utc(text):
    """Unix seconds of an ISO 8601 UTC time as the library sends it."""
    return calendar.timegm(time.strptime(text, "%Y-%m-%dT%H:%M:%SZ"))


# POSIX zones, so no zone database is needed: two hours east and five hours
# west of UTC.
EAST, WEST = "XST-02", "YST+05"

SONARR_CALENDAR = [
    {"id": 42, "seriesId": 7, "seasonNumber": 1, "episodeNumber": 5,
     "title": "The Breakwater", "airDateUtc": "2024-03-06T01:00:00Z",
     "hasFile": False, "monitored": True, "series": {"title": "Harbor Lights"}},
    {"id": 43, "seriesId": 7, "seasonNumber": 1, "episodeNumber": 6,
     "title": "Undertow", "airDateUtc": "2024-03-06T21:30:00Z",
     "hasFile": True, "monitored": True, "series": {"title": "Harbor Lights"}},
    # out of order, as services may answer: the table sorts by time
    {"id": 101, "seriesId": 9, "seasonNumber": 0, "episodeNumber": 2,
     "title": "Special", "airDateUtc": "2024-03-05T23:15:00.000Z",
     "hasFile": False, "monitored": False, "series": {"title": "Other Show"}},
]
RADARR_CALENDAR = [
    {"id": 31, "title": "The Lantern Keeper", "inCinemas": "2023-11-01T00:00:00Z",
     "digitalRelease": "2024-03-08T00:00:00Z", "physicalRelease": "2024-03-10T00:00:00Z",
     "hasFile": False, "monitored": True},
]


class ItemLists(ToolCase):
    """Calendar, history, wanted, health and disk space: the request each
    sends, the table in local time, the item document."""

    def answering(self, name, path, body, status=200):
        return self.service(name, {("GET", path): lambda req: (
            status, json.dumps(body).encode())})

    def test_calendar_grouped_by_local_day(self):
        s = self.answering("sonarr", "/api/v3/calendar", SONARR_CALENDAR)
        p = self.run_tool(*s.args(), "calendar", "sonarr", "--from", "2024-03-05",
                          "--days", "3", env={"TZ": EAST})
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assert_key(s)
        q = s.requests[0]
        # local midnight two hours east of UTC, three days on
        self.assertEqual((q.param("start"), q.param("end"), q.param("includeSeries")),
                         ("2024-03-04T22:00:00Z", "2024-03-07T22:00:00Z", "true"))
        self.assertIn("Sonarr calendar, Tue 2024-03-05 to Thu 2024-03-07: 3 entries",
                      p.stdout)
        lines = p.stdout.splitlines()
        head = lines.index(next(l for l in lines if l.startswith("Day ")))
        self.assertEqual(lines[head].split(),
                         ["Day", "Time", "Series", "Episode", "Title", "File"])
        rows = [l.split("  ") for l in lines[head + 1:]]
        rows = [[c.strip() for c in r if c.strip()] for r in rows]
        self.assertEqual(rows, [
            ["Wed 2024-03-06", "01:15", "Other Show", "S00E02", "Special", "no"],
            ["03:00", "Harbor Lights", "S01E05", "The Breakwater", "no"],
            ["23:30", "Harbor Lights", "S01E06", "Undertow", "yes"],
        ])

    def test_release_dates_keep_their_day_west_of_utc(self):
        r = self.answering("radarr", "/api/v3/calendar", RADARR_CALENDAR)
        p = self.run_tool(*r.args(), "calendar", "radarr", "--from",
                          "2024-03-07T00:00Z", "--days", "7", env={"TZ": WEST})
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(r.requests[0].raw_query,
                         "start=2024-03-07T00:00:00Z&end=2024-03-14T00:00:00Z")
        # midnight UTC would be the evening before here; a release date is a day
        self.assertRegex(p.stdout, r"\nFri 2024-03-08  digital +The Lantern Keeper +no\n")
        self.assertRegex(p.stdout, r"\nSun 2024-03-10  physical +The Lantern Keeper +no\n")
        self.assertNotIn("Series", p.stdout)  # a column no item fills
        p = self.run_tool(*r.args(), "--json", "calendar", "radarr", "--from",
                          "2024-03-07T00:00Z", env={"TZ": WEST})
        doc = json.loads(p.stdout)
        self.assertEqual((doc["service"], doc["list"]), ("radarr", "calendar"))
        self.assertEqual([(i["kind"], i["date"]) for i in doc["items"]],
                         [("digital", iso_utc("2024-03-08T00:00:00Z")),
                          ("physical", iso_utc("2024-03-10T00:00:00Z"))])

    def test_calendar_defaults_to_the_week_from_local_midnight(self):
        s = self.answering("sonarr", "/api/v3/calendar", [])
        p = self.run_tool(*s.args(), "calendar", "sonarr", env={"TZ": EAST})
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertIn("nothing in that time", p.stdout)
        start, end = (iso_utc(s.requests[0].param(k)) for k in ("start", "end"))
        self.assertEqual(end - start, 7 * 86400)
        self.assertEqual((start + 2 * 3600) % 86400, 0)  # midnight two hours east
        self.assertLessEqual(start, time.time())
        self.assertGreater(start + 86400, time.time())

    def test_history_since_a_duration_or_a_date(self):
        records = json.loads(fixture("history-since.json"))
        s = self.answering("sonarr", "/api/v3/history/since", records)
        t0 = time.time()
        p = self.run_tool(*s.args(), "history", "sonarr", "--since", "2h",
                          env={"TZ": EAST})
        t1 = time.time()
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        q = s.requests[0]
        # two hours before the tool's clock, read somewhere between t0 and t1
        since = iso_utc(q.param("date"))
        self.assertTrue(t0 - 7201 <= since <= t1 - 7199, (t0, since, t1))
        self.assertEqual((q.param("includeSeries"), q.param("includeEpisode")),
                         ("true", "true"))
        self.assertRegex(p.stdout, r"\n2024-03-04 20:42  grabbed +Harbor Lights +"
                                   r"S01E05 +Harbor\.Lights\.S01E05\.720p\.HDTV\.x264-GRP +"
                                   r"HDTV-720p\n")
        self.assertRegex(p.stdout, r"\n2024-03-04 21:03  downloadFolderImported ")
        p = self.run_tool(*s.args(), "history", "sonarr", "--since", "2024-03-04T18:00Z")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(s.requests[1].param("date"), "2024-03-04T18:00:00Z")
        n = len(s.requests)
        for bad in ([], ["--since", "2 h"], ["--since", "3x"], ["--since", "2024-02-30"],
                    ["--since", "yesterday"]):
            with self.subTest(bad=bad):
                p = self.run_tool(*s.args(), "history", "sonarr", *bad)
                self.assertEqual(p.returncode, 2, p.stdout + p.stderr)
                self.assertIn("--since", p.stderr)
        self.assertEqual(len(s.requests), n)

    def test_wanted_page_and_a_service_without_one(self):
        page = {"page": 2, "pageSize": 5, "totalRecords": 57, "records": [
            {"id": 42, "seriesId": 7, "seasonNumber": 1, "episodeNumber": 5,
             "title": "The Breakwater", "airDateUtc": "2024-03-06T01:00:00Z",
             "monitored": True, "series": {"title": "Harbor Lights"}}]}
        s = self.answering("sonarr", "/api/v3/wanted/missing", page)
        p = self.run_tool(*s.args(), "wanted", "sonarr", "--page", "2", "--page-size",
                          "5", env={"TZ": EAST})
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(s.requests[0].raw_query, "page=2&pageSize=5&includeSeries=true")
        self.assertIn("Sonarr wanted: 1 missing of 57 (page 2)", p.stdout)
        self.assertRegex(p.stdout, r"\nHarbor Lights +S01E05 +The Breakwater +"
                                   r"2024-03-06 03:00 +yes\n")
        p = self.run_tool(*s.args(), "--json", "wanted", "sonarr")
        self.assertEqual(json.loads(p.stdout)["list"], "wanted")
        self.assertEqual(s.requests[1].raw_query, "page=1&pageSize=20&includeSeries=true")
        r = self.answering("radarr", "/api/v3/wanted/missing", {"message": "NotFound"}, 404)
        p = self.run_tool(*r.args(), "--json", "wanted", "radarr")
        self.assertEqual(p.returncode, 16, p.stdout + p.stderr)  # ERR_NOT_FOUND
        self.assertIn("Radarr before 5.6 has no wanted list", p.stderr)
        self.assertEqual(json.loads(p.stdout)["rc"], -6)

    def test_health_of_each_service_that_has_one(self):
        checks = [{"source": "IndexerStatusCheck", "type": "warning",
                   "message": "Indexers unavailable: Alder",
                   "wikiUrl": "https://wiki.example.invalid/health#indexers"},
                  {"source": "UpdateCheck", "type": "error",
                   "message": "Startup folder not writable", "wikiUrl": ""}]
        for name, path in (("sonarr", "/api/v3/health"), ("prowlarr", "/api/v1/health")):
            with self.subTest(name):
                s = self.answering(name, path, checks)
                p = self.run_tool(*s.args(), "health", name)
                self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
                self.assert_key(s)
                self.assertIn(f"{name.capitalize()} health: 2 issues", p.stdout)
                self.assertRegex(p.stdout, r"\nwarning +IndexerStatusCheck +Indexers "
                                           r"unavailable: Alder +https://wiki")
                self.assertRegex(p.stdout, r"\nerror +UpdateCheck +Startup folder not "
                                           r"writable\n")
        p = self.run_tool("--jackett-host", "127.0.0.1", "--jackett-key", "k",
                          "health", "jackett")
        self.assertEqual(p.returncode, 2)
        self.assertIn("expected sonarr|radarr|prowlarr", p.stderr)

    def test_disk_space_as_a_bar(self):
        disks = [{"path": "/", "label": "", "freeSpace": 23622320128,
                  "totalSpace": 62725623808},
                 {"path": "/data/media", "label": "media", "freeSpace": 1759218604441,
                  "totalSpace": 4398046511104},
                 {"path": "/mnt/gone", "freeSpace": 5}]
        s = self.answering("radarr", "/api/v3/diskspace", disks)
        p = self.run_tool(*s.args(), "disk", "radarr")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertIn("Radarr disk space: 3 disks", p.stdout)
        self.assertRegex(p.stdout, r"\n/ +22\.0 GiB +58\.4 GiB  \[###-------\]  37\.7%\n")
        self.assertRegex(p.stdout, r"\n/data/media +media +1\.60 TiB +4\.00 TiB  "
                                   r"\[####------\]  40\.0%\n")
        self.assertRegex(p.stdout, r"\n/mnt/gone +5 B +\? +\[\?{10}\]     -\n")
        p = self.run_tool(*s.args(), "--json", "disk", "radarr")
        doc = json.loads(p.stdout)
        self.assertEqual((doc["list"], doc["items"][1]["free"]), ("disk", 1759218604441))

    def test_disk_bar_gives_way_to_a_long_path(self):
        path = "/srv/storage/media/library/movies-4k"
        disks = [{"path": "/", "label": "", "freeSpace": 23622320128,
                  "totalSpace": 62725623808},
                 {"path": path, "label": "media archive",
                  "freeSpace": 1759218604441, "totalSpace": 4398046511104}]
        s = self.answering("radarr", "/api/v3/diskspace", disks)
        # width: the second row's share of free space as shown
        cases = {200: r"\[####------\]  40\.0%", 80: r"\[####------\]  40\.0%",
                 76: r"\[##---\]  40\.0%", 70: r"TiB   40\.0%"}
        for width, share in cases.items():
            with self.subTest(width=width):
                p = self.run_tool(*s.args(), "disk", "radarr",
                                  env={"COLUMNS": str(width)})
                self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
                lines = p.stdout.splitlines()
                head = next(l for l in lines if l.startswith("Path"))
                rows = [l for l in lines if l.startswith("/")]
                for line in [head] + rows:
                    self.assertLessEqual(cells(line), width, line)
                self.assertRegex(rows[1], share + "$")
                if "[" in share:
                    at = head.index("Free space")
                    self.assertEqual({l.index("[") for l in rows}, {at}, p.stdout)
                self.assertGreaterEqual(head.index("Label") - 2, min(24, len(path)), head)

    def test_tables_fit_the_terminal_in_cells(self):
        wide = [dict(e, title="\u6e2f\u306e\u706f\u308a" * 12,
                     series={"title": "Harbor Lights " * 6}) for e in SONARR_CALENDAR]
        s = self.answering("sonarr", "/api/v3/calendar", wide)
        for width in (100, 60):
            with self.subTest(width=width):
                p = self.run_tool(*s.args(), "calendar", "sonarr", "--from",
                                  "2024-03-05", env={"COLUMNS": str(width), "TZ": EAST})
                self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
                rows = [l for l in p.stdout.splitlines() if "S0" in l]
                self.assertEqual(len(rows), 3, p.stdout)
                for line in rows:
                    self.assertLessEqual(cells(line), width, line)
                    self.assertIn("\u2026", line)

    def test_bad_options_and_services_send_nothing(self):
        s = self.answering("sonarr", "/api/v3/calendar", [])
        for args in (["calendar", "sonarr", "--days", "0"],
                     ["calendar", "sonarr", "--days", "367"],
                     ["calendar", "sonarr", "--from", "2024-13-01"],
                     ["calendar", "sonarr", "--from", "05.03.2024"],
                     ["calendar", "prowlarr"],
                     ["wanted", "sonarr", "--page", "0"],
                     ["disk", "sonarr", "extra"]):
            with self.subTest(args=args):
                p = self.run_tool(*s.args(), *args)
                self.assertEqual(p.returncode, 2, p.stdout + p.stderr)
        self.assertEqual(s.requests, [])

    def test_demo_shows_a_calendar_week_and_the_health_checks(self):
        p = self.run_tool("demo", env={"TZ": WEST})
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        part = p.stdout[p.stdout.index("== 7/8 Sonarr calendar"):]
        # 01:00 UTC on the 23rd is the evening of the 22nd five hours west
        self.assertRegex(part, r"\nTue 2019-10-22  20:00  Harbor Lights  S01E04   "
                               r"The Keeper's Log  no\n")
        part = part[part.index("== 8/8 Sonarr health"):]
        self.assertIn("Sonarr health: 2 issues", part)
        self.assertRegex(part, r"\nwarning +DownloadClientCheck +Download client Harbor")


class QueueRemoval(ToolCase):
    """DELETE /api/v3/queue/<id> with what the flags ask."""

    def stand_in(self, name="sonarr", status=200):
        return self.service(name, {("DELETE", "/api/v3/queue/1843957265"):
                                   lambda req: (status, b"{}")})

    def test_flags_become_the_query(self):
        cases = [
            ([], "removeFromClient=true&blocklist=false&skipRedownload=false", ""),
            (["--keep-in-client"],
             "removeFromClient=false&blocklist=false&skipRedownload=false",
             " (left in the client)"),
            (["--blocklist", "--skip-redownload"],
             "removeFromClient=true&blocklist=true&skipRedownload=true",
             " (blocklisted, no new search)"),
        ]
        for flags, query, said in cases:
            with self.subTest(flags=flags):
                s = self.stand_in()
                p = self.run_tool(*s.args(), "queue", "remove", "sonarr", "1843957265",
                                  *flags, "--arm")
                self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
                self.assertEqual(s.calls(), [("DELETE", "/api/v3/queue/1843957265")])
                self.assertEqual(s.requests[0].raw_query, query)
                self.assert_key(s)
                self.assertIn(f"Sonarr queue entry 1843957265 removed{said}\n", p.stdout)

    def test_refusals_and_a_gone_entry(self):
        s = self.stand_in("radarr", status=404)
        for args, code in ((["1843957265"], 18),  # no --arm
                           (["0", "--arm"], 2), (["x", "--arm"], 2), ([], 2),
                           (["1", "2", "--arm"], 2)):
            with self.subTest(args=args):
                p = self.run_tool(*s.args(), "queue", "remove", "radarr", *args)
                self.assertEqual(p.returncode, code, p.stdout + p.stderr)
        p = self.run_tool(*s.args(), "--json", "queue", "remove", "radarr", "1843957265")
        self.assertEqual(json.loads(p.stdout)["rc"], -8)  # the library's refusal
        self.assertEqual(s.requests, [])
        p = self.run_tool(*s.args(), "queue", "remove", "prowlarr", "1", "--arm")
        self.assertEqual(p.returncode, 2)
        p = self.run_tool(*s.args(), "--json", "queue", "remove", "radarr", "1843957265",
                          "--arm")
        self.assertEqual(p.returncode, 16, p.stdout + p.stderr)  # ERR_NOT_FOUND
        self.assertEqual(json.loads(p.stdout)["rc"], -6)


class SeasonSearch(ToolCase):
    """search-now sonarr --series ID --season N: SeasonSearch, followed."""

    def test_posted_and_followed(self):
        states = iter(["started", "completed"])
        def get(req):
            return 200, json.dumps({"id": 5117, "name": "SeasonSearch",
                                    "status": next(states, "completed")}).encode()
        s = self.service("sonarr", {
            ("POST", "/api/v3/command"): lambda req: (201, b'{"id": 5117, "status": "queued"}'),
            ("GET", "/api/v3/command/5117"): get})
        p = self.run_tool(*s.args(), "search-now", "sonarr", "--series", "77",
                          "--season", "2", "--arm", "--wait", "--poll", "10")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(json.loads(s.requests[0].body),
                         {"name": "SeasonSearch", "seriesId": 77, "seasonNumber": 2})
        self.assertIn("Sonarr command 5117: search of season 2 of series 77 started",
                      p.stdout)
        self.assertIn("Sonarr command 5117: completed", p.stdout)
        self.assert_key(s)

    def test_refusals_send_nothing(self):
        s = self.service("sonarr", {})
        for args in (["--series", "77", "--arm"],  # no season
                     ["--series", "77", "--season", "2", "--episode-id", "5", "--arm"],
                     ["--series", "0", "--season", "2", "--arm"],
                     ["--arm"]):
            with self.subTest(args=args):
                p = self.run_tool(*s.args(), "search-now", "sonarr", *args)
                self.assertEqual(p.returncode, 2, p.stdout + p.stderr)
        p = self.run_tool(*s.args(), "search-now", "sonarr", "--arm")
        self.assertIn("--series ID --season N", p.stderr)
        p = self.run_tool(*s.args(), "search-now", "sonarr", "--series", "77",
                          "--season", "2")
        self.assertEqual(p.returncode, 18)  # not armed
        self.assertEqual(s.requests, [])


if __name__ == "__main__":
    if not TOOL or not os.access(TOOL, os.X_OK):
        sys.exit("KI_TOOL must name the kestrune-indexer executable")
    unittest.main(verbosity=2)
