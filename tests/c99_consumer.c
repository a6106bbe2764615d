/* A C99 host: includes both public headers, installs a transport and calls
 * the library through its C ABI. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kestrune-io.h"
#include "kestrune-quorvane-indexer-client.h"

/* Checks from plain C that encoding, version, service setup, base URL and handler lookup give the
   expected values, folding them into one flag that decides the exit status; the stub transport
   answers any URL with an empty JSON array. */
static int get(void *ctx, const char *url, char **ob, long *code, char **oe) {
  (void)ctx;
  (void)url;
  (void)oe;
  *ob = malloc(3);
  if (!*ob) return -1;
  /* Three bytes, to include the terminating zero. */
  memcpy(*ob, "[]", 3);
  *code = 200;
  return 0;
}

int main(void) {
  kestrune_io io = {NULL, get, NULL, NULL};
  char *enc = kestrune_percent_encode("a b");
  const qenta_handler *h = qenta_get();
  int ok = enc && strcmp(enc, "a%20b") == 0;
  free(enc);
  ok = ok && strcmp(vund_version(), "1.1.0") == 0;
  ok = ok && vund_radarr_configure("127.0.0.1", 0, 0, "key") == VUND_OK;
  vund_set_io(&io);
  ok = ok && strcmp(vund_base_url(2), "http://127.0.0.1:7878") == 0;
  ok = ok && h != NULL && h->caps == 0x20u;
  vund_reset();
  if (!ok) {
    fprintf(stderr, "c99 consumer: %s\n", vund_last_error());
    return 1;
  }
  return 0;
}
