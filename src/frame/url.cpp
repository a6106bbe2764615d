// url.cpp - a service configured from a URL: scheme, host, optional port and
// an optional path prefix, as a reverse proxy serves the service. Whatever
// could add a user part, query, fragment or a step out of the prefix to the
// URLs built from it is refused, naming the part.
#include <string.h>

#include <string_view>

#include "frame/frame.h"

using std::string_view;

namespace {

bool hex(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') ||
         (ch >= 'A' && ch <= 'F');
}
bool unreserved(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
         (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == '_' ||
         ch == '~';
}
// What a path segment may hold besides percent-escapes (RFC 3986 pchar).
bool pchar(char ch) {
  return unreserved(ch) || strchr("!$&'()*+,;=:@", ch) != nullptr;
}

bool ieq(string_view a, string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// ".." written plainly or with its dots escaped.
bool dot_dot(string_view seg) {
  int dots = 0;
  for (size_t i = 0; i < seg.size(); dots++) {
    if (seg[i] == '.') {
      i++;
    } else if (ieq(vund_sub(seg, i, 3), "%2e")) {
      i += 3;
    } else {
      return false;
    }
  }
  return dots == 2;
}

// A name (IPv4 addresses are names by these rules) or, in brackets, an IPv6
// address with an optional zone ("%25eth0").
bool host_ok(string_view h, bool bracketed) {
  if (h.empty() || h.size() > 253) return false;
  if (!bracketed) {
    for (char ch : h)
      if (!unreserved(ch)) return false;
    return true;
  }
  size_t zone = h.find('%');
  string_view addr = vund_sub(h, 0, zone);
  bool colon = false;
  for (char ch : addr) {
    if (ch == ':') colon = true;
    if (!hex(ch) && ch != ':' && ch != '.') return false;
  }
  if (!colon) return false;
  if (zone == string_view::npos) return true;
  string_view z = vund_sub(h, zone);
  if (!ieq(vund_sub(z, 0, 3), "%25") || z.size() == 3) return false;
  for (char ch : vund_sub(z, 3))
    if (!unreserved(ch)) return false;
  return true;
}

}  // namespace

int vund_svc_configure_url(vund_frame *c, int svc, const char *url,
                           const char *key) {
  const vund_service *d = vund_service_of(svc);
  if (!d) return vund_fail(c, ERR_INVALID_ARG, "unknown service");
  const char *name = d->name;
  auto refuse = [&](const char *why) {
    return vund_fail(c, ERR_INVALID_ARG, "%s: URL %s", name, why);
  };
  if (!url || !*url) return refuse("is empty");
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(url);
       *p; p++)
    if (*p <= 0x20 || *p == 0x7F)
      return refuse("holds blanks or control characters");

  string_view u(url);
  size_t sep = u.find("://");
  string_view scheme = vund_sub(u, 0, sep);
  if (sep == string_view::npos ||
      !(ieq(scheme, "http") || ieq(scheme, "https")))
    return refuse("scheme must be http or https");
  const bool https = scheme.size() == 5;
  string_view rest = vund_sub(u, sep + 3);
  size_t auth_end = rest.find_first_of("/?#");
  string_view auth = vund_sub(rest, 0, auth_end);
  string_view tail =
      auth_end == string_view::npos ? string_view() : vund_sub(rest, auth_end);
  if (auth.find('@') != string_view::npos)
    return refuse("must not hold user information");
  size_t qf = tail.find_first_of("?#");
  if (qf != string_view::npos)
    return refuse(tail[qf] == '?' ? "must not hold a query"
                                  : "must not hold a fragment");

  // Host and port.
  string_view host, port_text;
  bool bracketed = false, has_port = false;
  if (!auth.empty() && auth.front() == '[') {
    size_t close = auth.find(']');
    if (close == string_view::npos)
      return refuse("host is not a name or an address");
    host = vund_sub(auth, 1, close - 1);
    bracketed = true;
    string_view after = vund_sub(auth, close + 1);
    if (!after.empty()) {
      if (after.front() != ':')
        return refuse("host is not a name or an address");
      has_port = true;
      port_text = vund_sub(after, 1);
    }
  } else {
    size_t colon = auth.find(':');
    host = vund_sub(auth, 0, colon);
    if (colon != string_view::npos) {
      has_port = true;
      port_text = vund_sub(auth, colon + 1);
    }
  }
  if (host.empty()) return refuse("has an empty host");
  if (!host_ok(host, bracketed))
    return refuse("host is not a name or an address");
  int port = https ? 443 : 80;
  if (has_port) {
    long v = 0;
    bool ok = !port_text.empty() && port_text.size() <= 5;
    for (char ch : port_text) {
      ok = ok && ch >= '0' && ch <= '9';
      if (ok) v = v * 10 + (ch - '0');
    }
    if (!ok || v < 1 || v > 65535) return refuse("port must be 1..65535");
    port = static_cast<int>(v);
  }

  // The path prefix, without its trailing separators.
  while (!tail.empty() && tail.back() == '/') tail.remove_suffix(1);
  for (size_t i = 0; i < tail.size(); i++) {
    const char ch = tail[i];
    if (ch == '%') {
      if (i + 2 >= tail.size() || !hex(tail[i + 1]) || !hex(tail[i + 2]))
        return refuse("path holds a '%' that is no escape");
      i += 2;
    } else if (ch != '/' && !pchar(ch)) {
      return refuse("path holds a character a path may not hold");
    }
  }
  for (string_view p = tail; !p.empty();) {
    p.remove_prefix(1);  // the '/' before the segment
    size_t e = p.find('/');
    if (dot_dot(vund_sub(p, 0, e))) return refuse("path has a '..' segment");
    p = e == string_view::npos ? string_view() : vund_sub(p, e);
  }
  if (!key || !*key)
    return vund_fail(c, ERR_INVALID_ARG, "%s: empty API key", name);

  char host_c[254];  // without brackets, as vund_svc_configure keeps it
  memcpy(host_c, host.data(), host.size());
  host_c[host.size()] = '\0';
  vund_buf base{};
  vund_buf_guard base_guard(&base);
  vund_buf_puts(&base, https ? "https://" : "http://");
  if (bracketed) vund_buf_puts(&base, "[");
  vund_buf_put(&base, host.data(), host.size());
  if (bracketed) vund_buf_puts(&base, "]");
  if (has_port) vund_buf_printf(&base, ":%d", port);  // as named, in decimal
  vund_buf_put(&base, tail.data(), tail.size());
  return vund_svc_store(c, svc, host_c, port, https,
                        base.bad ? nullptr : base.p, key);
}
