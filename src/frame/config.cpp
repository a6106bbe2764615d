// config.cpp - each service's host, port, scheme and key, the base URL every
// request starts from, and the extra headers every request carries.
#include <stdio.h>
#include <string.h>

#include "frame/frame.h"

const char *vund_svc_name(int svc) {
  const vund_service *d = vund_service_of(svc);
  return d ? d->name : "";
}

int vund_svc_default_port(int svc) {
  const vund_service *d = vund_service_of(svc);
  return d ? d->default_port : 0;
}

// A host is a name or an address, never anything that could add a user part,
// path, query, fragment or escape to the URL it is placed in.
static int host_ok(const char *h) {
  if (!h) return 0;
  size_t n = strlen(h);
  if (n < 1 || n > 253) return 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(h); *p;
       p++) {
    if (*p <= 0x20 || *p == 0x7F) return 0;
    if (strchr("\"#%/<>?@[\\]", *p)) return 0;
  }
  return 1;
}

void vund_svc_unset(vund_frame *c, int svc) {
  if (!vund_service_of(svc)) return;
  vund_svc &s = c->svc[svc];
  free(s.host);
  free(s.key);
  free(s.base);
  free(s.version);
  if (s.set) s.gen++;
  // The extra headers are set on their own and outlive a configuration.
  s.host = s.key = s.base = s.version = nullptr;
  s.port = s.https = s.set = 0;
}

int vund_svc_configure(vund_frame *c, int svc, const char *host, int port,
                       int https, const char *key) {
  const vund_service *d = vund_service_of(svc);
  if (!d) return vund_fail(c, ERR_INVALID_ARG, "unknown service");
  const char *name = d->name;
  if (!host_ok(host))
    return vund_fail(c, ERR_INVALID_ARG, "%s: invalid host", name);
  if (!key || !*key)
    return vund_fail(c, ERR_INVALID_ARG, "%s: empty API key", name);
  if (port >= 65536)
    return vund_fail(c, ERR_INVALID_ARG, "%s: port out of range", name);
  int eff = port <= 0 ? d->default_port : port;
  int v6 = strchr(host, ':') != nullptr;
  char base[400];
  snprintf(base, sizeof base, "%s://%s%s%s:%d", https ? "https" : "http",
           v6 ? "[" : "", host, v6 ? "]" : "", eff);

  return vund_svc_store(c, svc, host, eff, https, base, key);
}

int vund_svc_store(vund_frame *c, int svc, const char *host, int port,
                   int https, const char *base, const char *key) {
  vund_svc &s = c->svc[svc];
  // base names scheme, host, port and prefix: what a grab must find
  // unchanged.
  const bool same_base = s.set && base && strcmp(s.base, base) == 0;
  if (!same_base || strcmp(s.key, key) != 0) s.gen++;
  if (!same_base) {  // another service may stand there
    free(s.version);
    s.version = nullptr;
  }
  free(s.host);
  free(s.key);
  free(s.base);
  s.host = vund_strdup(host);
  s.key = vund_strdup(key);
  s.base = base ? vund_strdup(base) : nullptr;  // null: memory ran out
  s.port = port;
  s.https = https ? 1 : 0;
  s.set = s.host && s.key && s.base;
  if (s.set) return OK;
  vund_svc_unset(c, svc);  // never half a configuration
  return vund_oom(c);
}

void vund_svc_free(vund_svc *s) {
  free(s->host);
  free(s->key);
  free(s->base);
  free(s->version);
  for (int i = 0; i < s->nhdr; i++) {
    free(s->hdr[i].name);
    free(s->hdr[i].value);
  }
  free(s->hdr);
  *s = vund_svc{};
}

// ---- Extra headers ---------------------------------------------------------

// Set by the library on every request, or by the transport from the body.
static constexpr const char *k_own_headers[] = {"X-Api-Key", "Content-Type",
                                                "Content-Length", "Host"};

int vund_svc_set_header(vund_frame *c, int svc, const char *name,
                        const char *value) {
  const vund_service *d = vund_service_of(svc);
  if (!d) return vund_fail(c, ERR_INVALID_ARG, "unknown service");
  if (!name || !vund_http_token(name))
    return vund_fail(c, ERR_INVALID_ARG, "%s: header name is not an HTTP token",
                     d->name);
  for (const char *own : k_own_headers)
    if (vund_ieq(name, own))
      return vund_fail(c, ERR_INVALID_ARG,
                       "%s: header %s is one the library sets", d->name, own);
  if (value && strpbrk(value, "\r\n"))
    return vund_fail(c, ERR_INVALID_ARG, "%s: header %s: value holds CR or LF",
                     d->name, name);
  vund_svc &s = c->svc[svc];
  int at = 0;
  while (at < s.nhdr && !vund_ieq(s.hdr[at].name, name)) at++;
  if (!value) {
    if (at == s.nhdr) return OK;
    free(s.hdr[at].name);
    free(s.hdr[at].value);
    memmove(&s.hdr[at], &s.hdr[at + 1],
            sizeof s.hdr[0] * static_cast<size_t>(s.nhdr - at - 1));
    s.hdr[--s.nhdr] = vund_hdr{};
    return OK;
  }
  if (at == VUND_MAX_HEADERS)
    return vund_fail(c, ERR_INVALID_ARG, "%s: at most %d extra headers",
                     d->name, VUND_MAX_HEADERS);
  // Both copies first: memory running out leaves the headers as they were.
  vund_heap<> n(vund_strdup(name)), v(vund_strdup(value));
  if (!n.p || !v.p) return vund_oom(c);
  if (!s.hdr) {
    s.hdr = static_cast<vund_hdr *>(calloc(VUND_MAX_HEADERS, sizeof *s.hdr));
    if (!s.hdr) return vund_oom(c);
  }
  if (at == s.nhdr) s.nhdr++;
  free(s.hdr[at].name);
  free(s.hdr[at].value);
  s.hdr[at] = {n.release(), v.release()};
  return OK;
}
