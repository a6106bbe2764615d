#!/usr/bin/env python3
"""kestrune-indexer over real HTTP against local stand-ins for Jackett, Sonarr
and Radarr (one http.server each on 127.0.0.1, free ports). Every request the
stand-ins receive is recorded, and the tests check paths, query parameters,
the API key, POST bodies and content types, as well as the tool's output and
exit codes.

The tool is named by the KI_TOOL environment variable."""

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
import unittest
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TOOL = os.environ.get("KI_TOOL", "")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")

# Keys with characters that must be percent-encoded in a query string.
KEYS = {
    "jackett": "jk e2e/+&=%?",
    "sonarr": "sn-Key+/ 1",
    "radarr": "rd:key#&x",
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


class Service:
    """One stand-in service. routes maps (method, path) to a fixture name, a
    (status, fixture name) pair, or a function of the Request giving
    (status, bytes). A wrong API key is answered 401, as the real ones do."""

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
                status, payload = service.answer(req)
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload)

            do_GET = _serve
            do_POST = _serve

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
        if req.param("apikey") != KEYS[self.name]:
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

    def run_tool(self, *args, env=None):
        e = {k: v for k, v in os.environ.items()
             if k.lower() not in ("http_proxy", "https_proxy", "all_proxy")}
        e["NO_PROXY"] = e["no_proxy"] = "127.0.0.1"
        for name, key in KEYS.items():
            e[f"E2E_{name.upper()}_KEY"] = key
        e.update(env or {})
        p = subprocess.run([TOOL, *args], capture_output=True, text=True,
                           env=e, timeout=120)
        out = p.stdout + p.stderr
        for key in KEYS.values():  # never printed, in any form
            self.assertNotIn(key, out)
            self.assertNotIn(enc(key), out)
        return p

    def assert_key(self, svc):
        for r in svc.requests:
            self.assertEqual(r.param("apikey"), KEYS[svc.name], r.path)
            self.assertTrue(r.raw_query.startswith("apikey=" + enc(KEYS[svc.name])),
                            r.raw_query)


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
        self.assertEqual(sorted(release.query), ["apikey", "episodeId"])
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
        self.assertEqual(sorted(add.query), ["apikey"])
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


def self_signed(folder):
    """Certificate and key for 127.0.0.1, made with the openssl command."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"],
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
        self.assertIn(f"> GET https://127.0.0.1:{s.port}/api/v3/rootfolder?apikey=***",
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
        self.assert_key(s)

    def test_rejected_settings_map_to_qenta_auth(self):
        s = self.service("radarr", {})
        p = self.run_tool("validate", "radarr", self.settings(s.port, "wrong"))
        self.assertEqual(p.returncode, 31, p.stdout + p.stderr)
        self.assertIn("error", json.loads(p.stdout))


class Grab(ToolCase):
    """A release search, then POST /api/v3/release with the chosen row."""

    RELEASES = json.dumps([
        {"guid": "alder-tv-1", "title": "Copper.Coast.S02E02.1080p.WEB",
         "indexer": "Alder", "indexerId": 1, "downloadUrl": "http://127.0.0.1/dl/1"},
        {"guid": "birch-tv-9", "title": "Copper.Coast.S02E02.720p.HDTV",
         "indexer": "Birch", "indexerId": "12", "downloadUrl": "http://127.0.0.1/dl/9"},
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
        self.assertEqual(sorted(grab.query), ["apikey"])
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
        p = self.run_tool(*s.args(), "grab", "sonarr", "--series", "77",
                          "--season", "2", "--guid", "nowhere", "--arm")
        self.assertEqual(p.returncode, 16)
        self.assertEqual(s.calls()[2:], [("GET", "/api/v3/release")])

    def test_demo_ends_with_a_scripted_grab(self):
        p = self.run_tool("demo")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        tail = p.stdout[p.stdout.index("== 4/4 Radarr grab"):]
        self.assertIn("RadarrV3_Release_Grab: Grabbing release "
                      "The.Lantern.Keeper.2021.1080p.BluRay.x264", tail)
        self.assertIn("grabbed #1 through Radarr", tail)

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
        self.assertLessEqual(int(m.group(1)), 400)
        self.assertEqual(s.calls(), [("GET", "/api/v3/release")])


if __name__ == "__main__":
    if not TOOL or not os.access(TOOL, os.X_OK):
        sys.exit("KI_TOOL must name the kestrune-indexer executable")
    unittest.main(verbosity=2)
