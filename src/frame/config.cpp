// config.cpp - each service's host, port, scheme and key, and the base URL
// every request starts from.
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
  const unsigned gen = s.gen + (s.set ? 1 : 0);
  s = vund_svc{};
  s.gen = gen;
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

  vund_svc &s = c->svc[svc];
  // base names scheme, host and port: what a grab must find unchanged.
  if (!s.set || strcmp(s.base, base) != 0 || strcmp(s.key, key) != 0) s.gen++;
  free(s.host);
  free(s.key);
  free(s.base);
  s.host = vund_strdup(host);
  s.key = vund_strdup(key);
  s.base = vund_strdup(base);
  s.port = eff;
  s.https = https ? 1 : 0;
  s.set = s.host && s.key && s.base;
  if (s.set) return OK;
  vund_svc_unset(c, svc);  // never half a configuration
  return vund_oom(c);
}
