// settings.cpp - the diagnostics a call leaves, the settings of a session,
// its reset, and the small readers beside them (base URL, time-out, IMDb
// number, root folder and quality profiles, search stage); both forms of
// each from the list in calls.h.
#include <limits.h>
#include <string.h>

#include "api/api.h"

static const char *S(const char *s) { return s ? s : ""; }

// ---- Readers ----------------------------------------------------------------

static int last_rc_of(vund_ctx *c) { return vund_shown_rc(c); }

// Clamped, never wrapped: a wrapped 4294967496 would read as 200.
static int last_http_code_of(vund_ctx *c) {
  long h = c->last_http;
  if (h > INT_MAX) return INT_MAX;
  if (h < INT_MIN) return INT_MIN;
  return static_cast<int>(h);
}

static const char *last_error_of(vund_ctx *c) { return vund_shown_error(c); }

static int warning_count_of(vund_ctx *c) { return c->nwarn; }

static const char *warning_of(vund_ctx *c, int i) {
  return i >= 0 && i < c->nwarn ? S(c->warn[i]) : "";
}

static int test_log_count_of(vund_ctx *c) { return c->nlog; }

static const char *test_log_key_of(vund_ctx *c, int i) {
  return i >= 0 && i < c->nlog ? S(c->log[i].key) : "";
}

static const char *test_log_text_of(vund_ctx *c, int i) {
  return i >= 0 && i < c->nlog ? S(c->log[i].text) : "";
}

static const char *base_url_of(vund_ctx *c, int svc) {
  if (!vund_service_of(svc) || !c->svc[svc].set) return "";
  return S(c->svc[svc].base);
}

static int timeout_ms_of(vund_ctx *c) { return vund_timeout_effective(c); }

static int deadline_ms_of(vund_ctx *c) { return c->deadline_ms; }

static int library_writes_armed_of(vund_ctx *c) { return c->armed; }

static const char *imdb_numeric_of(vund_ctx *c, const char *id) {
  char num[sizeof c->imdbnum];  // id may be the previous answer
  vund_imdb_norm(id, num, sizeof num);
  memcpy(c->imdbnum, num, sizeof num);
  return c->imdbnum;
}

static const char *rootfolder_of(vund_ctx *c) { return S(c->root); }

static int quality_profile_count_of(vund_ctx *c) { return c->nqp; }

static int quality_profile_id_of(vund_ctx *c, int i) {
  return i >= 0 && i < c->nqp ? c->qp_id[i] : -1;
}

static const char *quality_profile_name_of(vund_ctx *c, int i) {
  return i >= 0 && i < c->nqp ? S(c->qp_name[i]) : "";
}

static int quality_profile_pick_of(vund_ctx *c, const char *wanted) {
  return vund_qp_pick(c, wanted);
}

static int search_stage_of(vund_ctx *c) { return c->stage; }

static const char *service_version_of(vund_ctx *c, int svc) {
  if (!vund_service_of(svc)) return "";
  return S(c->svc[svc].version);
}

static int retry_after_s_of(vund_ctx *c) {
  return c->retry_set ? c->retry_s : -1;
}

VUND_DIAG_READS(VUND_READ_PAIR)

// ---- Settings ---------------------------------------------------------------
// None clears the last call's diagnostics.

// Releases everything the session holds: its load-time state (time-out and
// deadline off included). The scripted transport's routes are not its own.
static void reset_set(vund_ctx *c) { vund_ctx_free(c); }

static void set_io_set(vund_ctx *c, const kestrune_io *io) {
  c->io = io;
  c->io2 = kestrune_io2{};
  c->use_fake = 0;
}

static void set_io2_set(vund_ctx *c, const kestrune_io2 *io) {
  vund_io2_copy(&c->io2, io);
  c->io = nullptr;
  c->use_fake = 0;
}

static void use_fake_set(vund_ctx *c) {
  c->io = nullptr;
  c->io2 = kestrune_io2{};
  c->use_fake = 1;
}

static void use_fake_headers_set(vund_ctx *c) {
  c->io = nullptr;
  c->io2 = kestrune_io2{};
  c->use_fake = 2;
}

static int use_curl_set(vund_ctx *c) {
  c->io = nullptr;
  c->io2 = kestrune_io2{};
  c->use_fake = 0;
  return ERR_NO_IO;  // the library carries no network transport of its own
}

static void set_timeout_ms_set(vund_ctx *c, int ms) { vund_timeout_set(c, ms); }

static void set_deadline_ms_set(vund_ctx *c, int ms) {
  c->deadline_ms = ms > 0 ? ms : 0;
}

static void arm_library_writes_set(vund_ctx *c, int armed) {
  c->armed = armed ? 1 : 0;
}

VUND_SETTINGS(VUND_SETTING_PAIR)
