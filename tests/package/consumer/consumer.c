/* A host built against the installed tree only: both headers, the shared
 * object through find_package or pkg-config, and a transport of its own. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kestrune-io.h>
#include <kestrune-quorvane-indexer-client.h>

static int calls;

static int get(void *ctx, const char *url, char **ob, long *code, char **oe) {
  (void)ctx;
  (void)url;
  (void)oe;
  calls++;
  *ob = malloc(3);
  if (!*ob) return -1;
  memcpy(*ob, "[]", 3);
  *code = 200;
  return 0;
}

static void release(void *ctx, void *p) {
  (void)ctx;
  free(p);
}

int main(void) {
  kestrune_io io = {NULL, get, NULL, release};
  int ok = strcmp(vund_version(), "1.1.0") == 0;
  ok = ok && strcmp(vund_strerror(VUND_ERR_INDEXERS), "ERR_INDEXERS") == 0;
  ok = ok && vund_sonarr_configure("127.0.0.1", 0, 0, "key") == VUND_OK;
  ok = ok && strcmp(vund_base_url(1), "http://127.0.0.1:8989") == 0;
  vund_set_io(&io);
  /* One request through the host's transport: an empty library answer. */
  ok = ok && vund_sonarr_library_find(5) == 0 && calls == 1;
  ok = ok && vund_qenta_handler("RADARR") != NULL;
  vund_reset();
  if (!ok) {
    fprintf(stderr, "consumer: failed (%s)\n", vund_last_error());
    return 1;
  }
  puts("consumer: ok");
  return 0;
}
