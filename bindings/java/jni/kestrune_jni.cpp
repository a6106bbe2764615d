// kestrune_jni.cpp - JNI glue between kestrune.indexer.Native and the
// library. Every entry point is called with the Java lock held, so the
// library sees one caller at a time. Texts cross as UTF-8 byte arrays: the
// JNI string functions speak modified UTF-8, which the library's texts and
// the services' answers are not.
#include <jni.h>
#include <stdlib.h>
#include <string.h>

#include "kestrune-quorvane-indexer-client.h"

namespace {

JavaVM *g_vm = nullptr;
jclass g_native = nullptr;     // kestrune.indexer.Native
jclass g_answer = nullptr;     // kestrune.indexer.Native$Answer
jclass g_bytes_cls = nullptr;  // byte[]
jmethodID g_dispatch = nullptr;
jmethodID g_describe = nullptr;
jfieldID g_ans_status = nullptr;
jfieldID g_ans_body = nullptr;
jobject g_transport = nullptr;  // global ref of the host's Transport
char *g_terr = nullptr;         // last transport failure text of this call

// NUL-terminated heap copy of a Java byte array; NULL for a null array.
struct cstr {
  char *p = nullptr;
  bool oom = false;
  cstr(JNIEnv *env, jbyteArray a) {
    if (!a) return;
    jsize n = env->GetArrayLength(a);
    p = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
    if (!p) {
      oom = true;
      return;
    }
    env->GetByteArrayRegion(a, 0, n, reinterpret_cast<jbyte *>(p));
    p[n] = '\0';
  }
  ~cstr() { free(p); }
  cstr(const cstr &) = delete;
  cstr &operator=(const cstr &) = delete;
};

jbyteArray bytes(JNIEnv *env, const char *s, size_t n) {
  jbyteArray a = env->NewByteArray(static_cast<jsize>(n));
  if (a && n)
    env->SetByteArrayRegion(a, 0, static_cast<jsize>(n),
                            reinterpret_cast<const jbyte *>(s));
  return a;  // NULL with OutOfMemoryError pending
}

jbyteArray bytes(JNIEnv *env, const char *s) {
  if (!s) s = "";
  return bytes(env, s, strlen(s));
}

void set_terr(const char *s, size_t n) {
  free(g_terr);
  g_terr = static_cast<char *>(malloc(n + 1));
  if (!g_terr) return;
  memcpy(g_terr, s, n);
  g_terr[n] = '\0';
}

void set_terr(const char *s) { set_terr(s, strlen(s)); }

// Takes the failure text from the masked description the Java side made.
void set_terr(JNIEnv *env, jbyteArray msg, const char *fallback) {
  if (!msg) {
    set_terr(fallback);
    return;
  }
  jsize n = env->GetArrayLength(msg);
  free(g_terr);
  g_terr = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
  if (!g_terr) return;
  env->GetByteArrayRegion(msg, 0, n, reinterpret_cast<jbyte *>(g_terr));
  g_terr[n] = '\0';
}

int call_java(JNIEnv *env, const char *url, const char *body, char **ob,
              long *code) {
  jbyteArray ju = bytes(env, url);
  jbyteArray jb = nullptr;
  if (ju && body) jb = bytes(env, body);
  if (!ju || (body && !jb)) {
    env->ExceptionClear();
    set_terr("out of memory");
    return 1;
  }
  jobject ans = env->CallStaticObjectMethod(
      g_native, g_dispatch, g_transport, static_cast<jboolean>(body != nullptr),
      ju, jb, static_cast<jint>(vund_timeout_ms()));
  jthrowable ex = env->ExceptionOccurred();
  if (ex) {
    // The host's exception ends here: it becomes this request's failure.
    env->ExceptionClear();
    jobject msg = env->CallStaticObjectMethod(g_native, g_describe, ex, ju);
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      msg = nullptr;
    }
    set_terr(env, static_cast<jbyteArray>(msg), "transport failure");
    return 1;
  }
  if (!ans) {
    set_terr("transport returned no answer");
    return 1;
  }
  *code = static_cast<long>(env->GetIntField(ans, g_ans_status));
  jbyteArray jbody =
      static_cast<jbyteArray>(env->GetObjectField(ans, g_ans_body));
  if (jbody) {
    cstr copy(env, jbody);
    if (copy.oom) {
      set_terr("out of memory");
      return 1;
    }
    *ob = copy.p;
    copy.p = nullptr;
  }
  return 0;
}

int io_call(const char *url, const char *body, char **ob, long *code) {
  JNIEnv *env = nullptr;
  if (!g_vm ||
      g_vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6) !=
          JNI_OK ||
      !env) {
    set_terr("no Java environment on this thread");
    return 1;
  }
  if (!g_transport) {
    set_terr("no transport");
    return 1;
  }
  if (env->PushLocalFrame(8) != 0) {
    env->ExceptionClear();
    set_terr("out of memory");
    return 1;
  }
  int rc = call_java(env, url, body, ob, code);
  env->PopLocalFrame(nullptr);
  return rc;
}

int io_get(void *, const char *url, char **ob, long *code, char **) {
  return io_call(url, nullptr, ob, code);
}

int io_post(void *, const char *url, const char *body, const char *, char **ob,
            long *code, char **) {
  return io_call(url, body ? body : "", ob, code);
}

void io_free(void *, void *p) { free(p); }

const kestrune_io k_io = {nullptr, io_get, io_post, io_free};

// ---- Native methods -------------------------------------------------------

#define CS(name, arr)  \
  cstr name(env, arr); \
  if (name.oom) return VUND_ERR_OOM

jbyteArray n_version(JNIEnv *env, jclass) { return bytes(env, vund_version()); }
jbyteArray n_strerror(JNIEnv *env, jclass, jint rc) {
  return bytes(env, vund_strerror(rc));
}
jint n_last_rc(JNIEnv *, jclass) { return vund_last_rc(); }
jint n_last_http(JNIEnv *, jclass) { return vund_last_http_code(); }
jbyteArray n_last_error(JNIEnv *env, jclass) {
  return bytes(env, vund_last_error());
}

jobjectArray str_array(JNIEnv *env, jsize n) {
  return env->NewObjectArray(n, g_bytes_cls, nullptr);
}

// Fills a byte[][] from n texts; false with an exception pending.
bool put(JNIEnv *env, jobjectArray a, jsize i, const char *s) {
  jbyteArray b = bytes(env, s);
  if (!b) return false;
  env->SetObjectArrayElement(a, i, b);
  env->DeleteLocalRef(b);
  return true;
}

jobjectArray n_warnings(JNIEnv *env, jclass) {
  int n = vund_warning_count();
  jobjectArray a = str_array(env, n);
  for (int i = 0; a && i < n; i++)
    if (!put(env, a, i, vund_warning(i))) return nullptr;
  return a;
}

jobjectArray n_test_log(JNIEnv *env, jclass) {
  int n = vund_test_log_count();
  jobjectArray a = str_array(env, 2 * n);
  for (int i = 0; a && i < n; i++)
    if (!put(env, a, 2 * i, vund_test_log_key(i)) ||
        !put(env, a, 2 * i + 1, vund_test_log_text(i)))
      return nullptr;
  return a;
}

void n_reset(JNIEnv *, jclass) { vund_reset(); }

// One row per service, in the library's order: what the per-service
// native methods call. Jackett has no library, releases or grab; Prowlarr
// has a grab but no library.
struct svc_row {
  int (*configure)(const char *, int, int, const char *);
  int (*test)();
  int (*library_find)(int);
  int (*add)(int, const char *, int);
  int (*grab)(int);
  int (*queue)(int, int);
  int (*search_now)(const int *, int);
  int (*command_status)(int);
};

constexpr svc_row k_svc[] = {
    {vund_jackett_configure, vund_jackett_test, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr},
    {vund_sonarr_configure, vund_sonarr_test, vund_sonarr_library_find,
     vund_sonarr_add_series, vund_sonarr_grab, vund_sonarr_queue,
     vund_sonarr_search_episodes, vund_sonarr_command_status},
    {vund_radarr_configure, vund_radarr_test, vund_radarr_library_find,
     vund_radarr_add_movie, vund_radarr_grab, vund_radarr_queue,
     vund_radarr_search_movies, vund_radarr_command_status},
    {vund_prowlarr_configure, vund_prowlarr_test, nullptr, nullptr,
     vund_prowlarr_grab, nullptr, nullptr, nullptr},
};
static_assert(sizeof k_svc / sizeof k_svc[0] == VUND_SVC_COUNT,
              "one row per service");

const svc_row *svc_at(jint svc) {
  return svc >= 0 && svc < VUND_SVC_COUNT ? &k_svc[svc] : nullptr;
}

jint n_svc_count(JNIEnv *, jclass) { return VUND_SVC_COUNT; }

jint n_configure(JNIEnv *env, jclass, jint svc, jbyteArray h, jint p,
                 jboolean s, jbyteArray k) {
  CS(host, h);
  CS(key, k);
  const svc_row *r = svc_at(svc);
  return r ? r->configure(host.p, p, s, key.p) : VUND_ERR_INVALID_ARG;
}

jbyteArray n_base_url(JNIEnv *env, jclass, jint svc) {
  return bytes(env, vund_base_url(svc));
}
jint n_default_port(JNIEnv *, jclass, jint svc) {
  return vund_default_port(svc);
}

void n_set_transport(JNIEnv *env, jclass, jobject t) {
  if (!g_transport || !env->IsSameObject(g_transport, t)) {
    jobject ref = t ? env->NewGlobalRef(t) : nullptr;
    if (g_transport) env->DeleteGlobalRef(g_transport);
    g_transport = ref;
  }
  vund_set_io(g_transport ? &k_io : nullptr);
}

void n_set_timeout(JNIEnv *, jclass, jint ms) { vund_set_timeout_ms(ms); }
jint n_timeout(JNIEnv *, jclass) { return vund_timeout_ms(); }

void n_set_deadline(JNIEnv *, jclass, jint ms) { vund_set_deadline_ms(ms); }
jint n_deadline(JNIEnv *, jclass) { return vund_deadline_ms(); }

jbyteArray n_take_terr(JNIEnv *env, jclass) {
  if (!g_terr) return nullptr;
  jbyteArray a = bytes(env, g_terr);
  free(g_terr);
  g_terr = nullptr;
  return a;
}

jbyteArray n_imdb_numeric(JNIEnv *env, jclass, jbyteArray id) {
  cstr s(env, id);
  return bytes(env, s.oom ? "" : vund_imdb_numeric(s.p));
}

jint n_test(JNIEnv *, jclass, jint svc) {
  const svc_row *r = svc_at(svc);
  return r ? r->test() : VUND_ERR_INVALID_ARG;
}

jbyteArray n_rootfolder(JNIEnv *env, jclass) {
  return bytes(env, vund_rootfolder());
}

jintArray n_qp_ids(JNIEnv *env, jclass) {
  int n = vund_quality_profile_count();
  jintArray a = env->NewIntArray(n);
  for (int i = 0; a && i < n; i++) {
    jint v = vund_quality_profile_id(i);
    env->SetIntArrayRegion(a, i, 1, &v);
  }
  return a;
}

jobjectArray n_qp_names(JNIEnv *env, jclass) {
  int n = vund_quality_profile_count();
  jobjectArray a = str_array(env, n);
  for (int i = 0; a && i < n; i++)
    if (!put(env, a, i, vund_quality_profile_name(i))) return nullptr;
  return a;
}

jint n_search_imdb(JNIEnv *env, jclass, jbyteArray imdb, jbyteArray title,
                   jbyteArray query) {
  CS(i, imdb);
  CS(t, title);
  CS(q, query);
  return vund_jackett_search_imdb(i.p, t.p, q.p);
}

jint n_search_query(JNIEnv *env, jclass, jbyteArray query) {
  CS(q, query);
  return vund_jackett_search_query(q.p);
}

jint n_stage(JNIEnv *, jclass) { return vund_search_stage(); }

jint n_prowlarr_search(JNIEnv *env, jclass, jint kind, jbyteArray imdb,
                       jbyteArray title, jbyteArray query) {
  CS(i, imdb);
  CS(t, title);
  CS(q, query);
  return vund_prowlarr_search(kind, i.p, t.p, q.p);
}

jint n_sonarr_lookup(JNIEnv *env, jclass, jbyteArray imdb, jbyteArray title) {
  CS(i, imdb);
  CS(t, title);
  return vund_sonarr_lookup(i.p, t.p);
}

jint n_radarr_lookup(JNIEnv *env, jclass, jbyteArray imdb) {
  CS(i, imdb);
  return vund_radarr_lookup_imdb(i.p);
}

jint n_lookup_count(JNIEnv *, jclass) { return vund_lookup_count(); }
jint n_lookup_match(JNIEnv *, jclass) { return vund_lookup_match(); }

jobjectArray n_lookup_strings(JNIEnv *env, jclass, jint i) {
  jobjectArray a = str_array(env, 3);
  if (!a || !put(env, a, 0, vund_lookup_title(i)) ||
      !put(env, a, 1, vund_lookup_clean_title(i)) ||
      !put(env, a, 2, vund_lookup_imdb(i)))
    return nullptr;
  return a;
}

jintArray n_lookup_numbers(JNIEnv *env, jclass, jint i) {
  jint v[4] = {vund_lookup_tvdb(i), vund_lookup_tmdb(i), vund_lookup_year(i),
               vund_lookup_library_id(i)};
  jintArray a = env->NewIntArray(4);
  if (a) env->SetIntArrayRegion(a, 0, 4, v);
  return a;
}

jint n_library_find(JNIEnv *, jclass, jint svc, jint id) {
  const svc_row *r = svc_at(svc);
  return r && r->library_find ? r->library_find(id) : VUND_ERR_INVALID_ARG;
}

jint n_sonarr_releases(JNIEnv *, jclass, jint series, jint season, jint ep) {
  return vund_sonarr_releases(series, season, ep);
}
jint n_radarr_releases(JNIEnv *, jclass, jint movie) {
  return vund_radarr_releases(movie);
}

void n_arm(JNIEnv *, jclass, jboolean on) { vund_arm_library_writes(on); }
jboolean n_armed(JNIEnv *, jclass) {
  return vund_library_writes_armed() ? JNI_TRUE : JNI_FALSE;
}

jint n_add(JNIEnv *env, jclass, jint svc, jint id, jbyteArray root, jint qp) {
  CS(r, root);
  const svc_row *row = svc_at(svc);
  return row && row->add ? row->add(id, r.p, qp) : VUND_ERR_INVALID_ARG;
}

jint n_sonarr_soa(JNIEnv *env, jclass, jbyteArray imdb, jbyteArray title,
                  jint season, jint episode, jbyteArray profile) {
  CS(i, imdb);
  CS(t, title);
  CS(p, profile);
  return vund_sonarr_search_or_add(i.p, t.p, season, episode, p.p);
}

jint n_radarr_soa(JNIEnv *env, jclass, jbyteArray imdb, jbyteArray profile) {
  CS(i, imdb);
  CS(p, profile);
  return vund_radarr_search_or_add(i.p, p.p);
}

// Offline parsers by kind, in the order of Native.parse.
constexpr int (*k_parsers[])(const char *) = {
    vund_parse_jackett, vund_parse_arr_releases, vund_parse_torznab_indexers};

jint n_parse(JNIEnv *env, jclass, jint kind, jbyteArray text) {
  CS(t, text);
  constexpr jint n = sizeof k_parsers / sizeof k_parsers[0];
  return kind >= 0 && kind < n ? k_parsers[kind](t.p) : VUND_ERR_INVALID_ARG;
}

// Offline parsers of an answer's bytes and length, in the order of
// Native.parseBytes (Torznab has none).
constexpr int (*k_parsers_n[])(const char *, size_t) = {
    vund_parse_jackett_n, vund_parse_arr_releases_n};

// The bytes [0, len) of text straight from the Java array: the library makes
// its one copy of them and calls nothing back, so the array is held only
// for that copy and the parse.
jint n_parse_bytes(JNIEnv *env, jclass, jint kind, jbyteArray text, jint len) {
  constexpr jint n = sizeof k_parsers_n / sizeof k_parsers_n[0];
  if (kind < 0 || kind >= n) return VUND_ERR_INVALID_ARG;
  if (!text) return k_parsers_n[kind](nullptr, 0);
  if (len < 0 || len > env->GetArrayLength(text)) return VUND_ERR_INVALID_ARG;
  void *p = env->GetPrimitiveArrayCritical(text, nullptr);
  if (!p) {
    env->ExceptionClear();
    return VUND_ERR_OOM;
  }
  const jint rc =
      k_parsers_n[kind](static_cast<const char *>(p), static_cast<size_t>(len));
  env->ReleasePrimitiveArrayCritical(text, p, JNI_ABORT);
  return rc;
}

jint n_result_count(JNIEnv *, jclass) { return vund_result_count(); }

// The row fields the binding reads, in the positions Release keeps them,
// generated from the library's list of row fields; a test holds Release's
// names to these. The categories have an array of their own.
struct text_field {
  const char *name;
  int field;  // VUND_TEXT_*: read with its length
};

struct number_field {
  const char *name;
  jlong (*get)(int);
};

// -1 for unknown, and for a size beyond what a long holds.
jlong size_of_row(int i) {
  unsigned long long v = 0;
  return vund_result_size(i, &v) == VUND_OK && v <= 0x7fffffffffffffffULL
             ? static_cast<jlong>(v)
             : -1;
}

#define TEXT_FIELD_TEXT(name, java) {java, VUND_TEXT_##name},
#define TEXT_FIELD_SIZE(name, java)
#define TEXT_FIELD_INT(name, java)
#define TEXT_FIELD_CATS(name, java)
#define TEXT_FIELD_TIME(name, java)
#define TEXT_FIELD_FLAG(name, java)
#define TEXT_FIELD_(name, kind, java) TEXT_FIELD_##kind(name, java)
constexpr text_field k_row_texts[] = {VUND_ROW_FIELDS(TEXT_FIELD_)};

#define NUMBER_FIELD_TEXT(name, java)
#define NUMBER_FIELD_SIZE(name, java) {java, size_of_row},
#define NUMBER_FIELD_INT(name, java) \
  {java, [](int i) -> jlong { return vund_result_##name(i); }},
#define NUMBER_FIELD_CATS(name, java)
#define NUMBER_FIELD_TIME(name, java) NUMBER_FIELD_INT(name, java)
#define NUMBER_FIELD_FLAG(name, java) NUMBER_FIELD_INT(name, java)
#define NUMBER_FIELD_(name, kind, java) NUMBER_FIELD_##kind(name, java)
constexpr number_field k_row_numbers[] = {VUND_ROW_FIELDS(NUMBER_FIELD_)};

constexpr jsize k_ntexts = sizeof k_row_texts / sizeof k_row_texts[0];
constexpr jsize k_nnumbers = sizeof k_row_numbers / sizeof k_row_numbers[0];

// kind 0: the text fields' names, 1: the number fields' names.
jobjectArray n_row_field_names(JNIEnv *env, jclass, jint kind) {
  jsize n = kind == 0 ? k_ntexts : k_nnumbers;
  jobjectArray a = str_array(env, n);
  for (jsize k = 0; a && k < n; k++)
    if (!put(env, a, k,
             kind == 0 ? k_row_texts[k].name : k_row_numbers[k].name))
      return nullptr;
  return a;
}

// True when rows [from, from + n) exist.
bool row_range(jint from, jint n) {
  return from >= 0 && n >= 0 && n <= vund_result_count() - from;
}

struct span {
  const char *p;
  size_t n;
};

// The texts of rows [from, from + n), field after field, in one array;
// ends[k] receives the end offset of text k. NULL with an exception pending
// on exhausted memory, or for a bad range or a result beyond 2 GiB.
jbyteArray n_result_texts(JNIEnv *env, jclass, jint from, jint n,
                          jintArray ends) {
  if (!row_range(from, n) || !ends ||
      env->GetArrayLength(ends) / k_ntexts < n) {
    env->ThrowNew(env->FindClass("java/lang/IllegalArgumentException"),
                  "row range");
    return nullptr;
  }
  const size_t cells = static_cast<size_t>(n) * k_ntexts;
  span *sp = static_cast<span *>(malloc((cells ? cells : 1) * sizeof(span)));
  jint *off = static_cast<jint *>(malloc((cells ? cells : 1) * sizeof(jint)));
  if (!sp || !off) {
    free(sp);
    free(off);
    env->ThrowNew(env->FindClass("java/lang/OutOfMemoryError"), "row texts");
    return nullptr;
  }
  size_t total = 0;
  for (size_t c = 0; c < cells; c++) {
    const int row = from + static_cast<int>(c / k_ntexts);
    // the library knows each text's length: no strlen of every one
    sp[c].p =
        vund_result_field_text(row, k_row_texts[c % k_ntexts].field, &sp[c].n);
    total += sp[c].n;
    if (total > 0x7fffffff) break;
    off[c] = static_cast<jint>(total);
  }
  jbyteArray a = nullptr;
  if (total > 0x7fffffff) {
    env->ThrowNew(env->FindClass("java/lang/OutOfMemoryError"), "row texts");
  } else {
    a = env->NewByteArray(static_cast<jsize>(total));
  }
  if (a) {
    // Straight into the array: the copy runs without JNI calls between.
    char *w = static_cast<char *>(env->GetPrimitiveArrayCritical(a, nullptr));
    if (w) {
      for (size_t c = 0; c < cells; c++) {
        memcpy(w, sp[c].p, sp[c].n);
        w += sp[c].n;
      }
      env->ReleasePrimitiveArrayCritical(a, w - total, 0);
      env->SetIntArrayRegion(ends, 0, static_cast<jsize>(cells), off);
    } else {
      a = nullptr;  // OutOfMemoryError pending
    }
  }
  free(off);
  free(sp);
  return a;
}

// The numbers of rows [from, from + n), field after field.
jlongArray n_result_numbers(JNIEnv *env, jclass, jint from, jint n) {
  if (!row_range(from, n)) {
    env->ThrowNew(env->FindClass("java/lang/IllegalArgumentException"),
                  "row range");
    return nullptr;
  }
  const size_t cells = static_cast<size_t>(n) * k_nnumbers;
  jlong *v = static_cast<jlong *>(malloc((cells ? cells : 1) * sizeof(jlong)));
  if (!v) {
    env->ThrowNew(env->FindClass("java/lang/OutOfMemoryError"), "row numbers");
    return nullptr;
  }
  for (size_t c = 0; c < cells; c++)
    v[c] = k_row_numbers[c % k_nnumbers].get(from +
                                             static_cast<int>(c / k_nnumbers));
  jlongArray a = env->NewLongArray(static_cast<jsize>(cells));
  if (a) env->SetLongArrayRegion(a, 0, static_cast<jsize>(cells), v);
  free(v);
  return a;
}

// The categories of rows [from, from + n) in one array; ends[r] receives
// the end offset of row r's.
jintArray n_result_categories(JNIEnv *env, jclass, jint from, jint n,
                              jintArray ends) {
  if (!row_range(from, n) || !ends || env->GetArrayLength(ends) < n) {
    env->ThrowNew(env->FindClass("java/lang/IllegalArgumentException"),
                  "row range");
    return nullptr;
  }
  jint *e = static_cast<jint *>(malloc((n ? n : 1) * sizeof(jint)));
  if (!e) {
    env->ThrowNew(env->FindClass("java/lang/OutOfMemoryError"), "categories");
    return nullptr;
  }
  jint total = 0;
  for (jint r = 0; r < n; r++) {
    int c = vund_result_category_count(from + r);
    if (c > 0) total += c;
    e[r] = total;
  }
  jint *v = static_cast<jint *>(malloc((total ? total : 1) * sizeof(jint)));
  jintArray a = v ? env->NewIntArray(total) : nullptr;
  if (a) {
    jint w = 0;
    for (jint r = 0; r < n; r++) {
      int c = vund_result_category_count(from + r);
      for (int k = 0; k < c; k++) v[w++] = vund_result_category(from + r, k);
    }
    env->SetIntArrayRegion(a, 0, total, v);
    env->SetIntArrayRegion(ends, 0, n, e);
  } else if (!v) {
    env->ThrowNew(env->FindClass("java/lang/OutOfMemoryError"), "categories");
  }
  free(v);
  free(e);
  return a;
}

jbyteArray n_result_field(JNIEnv *env, jclass, jint i, jbyteArray name) {
  cstr s(env, name);
  return bytes(env, s.oom ? "" : vund_result_field(i, s.p));
}

jint n_grab(JNIEnv *, jclass, jint svc, jint i) {
  const svc_row *r = svc_at(svc);
  return r && r->grab ? r->grab(i) : VUND_ERR_INVALID_ARG;
}

// kind 0: VUND_RESULT_MAP, 1: QENTA_RESULT_MAP; names into a byte[][], the
// values into values (as many as fit). The binding's enums are held to these.
struct code_row {
  const char *name;
  int value;
};

#define ROW_(name, value, meaning) {#name, value},
constexpr code_row k_result_codes[] = {VUND_RESULT_MAP(ROW_)};
constexpr code_row k_handler_codes[] = {QENTA_RESULT_MAP(ROW_)};
#undef ROW_

jobjectArray n_code_table(JNIEnv *env, jclass, jint kind, jintArray values) {
  const code_row *t = kind == 0 ? k_result_codes : k_handler_codes;
  jsize n = kind == 0 ? sizeof k_result_codes / sizeof k_result_codes[0]
                      : sizeof k_handler_codes / sizeof k_handler_codes[0];
  jobjectArray a = str_array(env, n);
  jsize room = values ? env->GetArrayLength(values) : 0;
  for (jsize k = 0; a && k < n; k++) {
    if (!put(env, a, k, t[k].name)) return nullptr;
    jint v = t[k].value;
    if (k < room) env->SetIntArrayRegion(values, k, 1, &v);
  }
  return a;
}

jint n_indexer_count(JNIEnv *, jclass) { return vund_indexer_count(); }
jint n_indexers_errored(JNIEnv *, jclass) { return vund_indexers_errored(); }

jobjectArray n_indexer_strings(JNIEnv *env, jclass, jint i) {
  jobjectArray a = str_array(env, 3);
  if (!a || !put(env, a, 0, vund_indexer_id(i)) ||
      !put(env, a, 1, vund_indexer_name(i)) ||
      !put(env, a, 2, vund_indexer_error(i)))
    return nullptr;
  return a;
}

jintArray n_indexer_numbers(JNIEnv *env, jclass, jint i) {
  jint v[2] = {vund_indexer_status(i), vund_indexer_results(i)};
  jintArray a = env->NewIntArray(2);
  if (a) env->SetIntArrayRegion(a, 0, 2, v);
  return a;
}

jbyteArray n_result_json(JNIEnv *env, jclass) {
  return bytes(env, vund_result_json());
}

// Validation through the provider handler, with this binding's transport.
// out[0] receives the answer JSON.
jint n_validate(JNIEnv *env, jclass, jbyteArray rt, jbyteArray settings,
                jobjectArray out) {
  cstr r(env, rt);
  cstr s(env, settings);
  if (r.oom || s.oom) return QENTA_E_BUFFER;
  const qenta_handler *h = vund_qenta_handler(r.p);
  if (!h || !h->validate) return QENTA_E_NOTSUPPORTED;
  const int cap = 8192;
  char *buf = static_cast<char *>(malloc(cap));
  if (!buf) return QENTA_E_BUFFER;
  buf[0] = '\0';
  int rc = h->validate(&k_io, s.p, buf, cap);
  buf[cap - 1] = '\0';
  jbyteArray b = bytes(env, buf);
  free(buf);
  if (!b) return QENTA_E_BUFFER;  // OutOfMemoryError pending
  env->SetObjectArrayElement(out, 0, b);
  return rc;
}

jint n_queue(JNIEnv *, jclass, jint svc, jint page, jint size) {
  const svc_row *r = svc_at(svc);
  return r && r->queue ? r->queue(page, size) : VUND_ERR_INVALID_ARG;
}
jint n_queue_count(JNIEnv *, jclass) { return vund_queue_count(); }
jint n_queue_total(JNIEnv *, jclass) { return vund_queue_total(); }

jobjectArray n_queue_strings(JNIEnv *env, jclass, jint i) {
  const char *s[9] = {vund_queue_title(i),         vund_queue_status(i),
                      vund_queue_tracked_state(i), vund_queue_tracked_status(i),
                      vund_queue_protocol(i),      vund_queue_client(i),
                      vund_queue_indexer(i),       vund_queue_download_id(i),
                      vund_queue_error(i)};
  jobjectArray a = str_array(env, 9);
  for (jsize n = 0; a && n < 9; n++)
    if (!put(env, a, n, s[n])) return nullptr;
  return a;
}

jlongArray n_queue_numbers(JNIEnv *env, jclass, jint i) {
  jlong v[8] = {vund_queue_id(i),          vund_queue_item_id(i),
                vund_queue_episode_id(i),  vund_queue_size(i),
                vund_queue_size_left(i),   vund_queue_permille(i),
                vund_queue_time_left_s(i), vund_queue_eta(i)};
  jlongArray a = env->NewLongArray(8);
  if (a) env->SetLongArrayRegion(a, 0, 8, v);
  return a;
}

jbyteArray n_queue_json(JNIEnv *env, jclass) {
  return bytes(env, vund_queue_json());
}

// A null array is no ids; the library refuses it as it refuses none.
jint n_search_now(JNIEnv *env, jclass, jint svc, jintArray ids) {
  const svc_row *r = svc_at(svc);
  if (!r || !r->search_now) return VUND_ERR_INVALID_ARG;
  jsize n = ids ? env->GetArrayLength(ids) : 0;
  int *v = static_cast<int *>(
      malloc(static_cast<size_t>(n > 0 ? n : 1) * sizeof(int)));
  if (!v) return VUND_ERR_OOM;
  if (n > 0) env->GetIntArrayRegion(ids, 0, n, reinterpret_cast<jint *>(v));
  int rc = r->search_now(ids ? v : nullptr, n);
  free(v);
  return rc;
}

jint n_command_status(JNIEnv *, jclass, jint svc, jint id) {
  const svc_row *r = svc_at(svc);
  return r && r->command_status ? r->command_status(id) : VUND_ERR_INVALID_ARG;
}

jbyteArray n_command_message(JNIEnv *env, jclass) {
  return bytes(env, vund_command_message());
}

jint n_command_result(JNIEnv *, jclass) { return vund_command_result(); }

#define M(name, sig, fn)                               \
  {                                                    \
    const_cast<char *>(name), const_cast<char *>(sig), \
        reinterpret_cast<void *>(fn)                   \
  }
#define B "[B"
#define BB "[[B"

const JNINativeMethod k_methods[] = {
    M("version", "()" B, n_version),
    M("strerror", "(I)" B, n_strerror),
    M("lastRc", "()I", n_last_rc),
    M("lastHttpCode", "()I", n_last_http),
    M("lastError", "()" B, n_last_error),
    M("warnings", "()" BB, n_warnings),
    M("testLog", "()" BB, n_test_log),
    M("reset", "()V", n_reset),
    M("configure", "(I" B "IZ" B ")I", n_configure),
    M("baseUrl", "(I)" B, n_base_url),
    M("defaultPort", "(I)I", n_default_port),
    M("setTransport", "(Lkestrune/indexer/Transport;)V", n_set_transport),
    M("setTimeoutMs", "(I)V", n_set_timeout),
    M("timeoutMs", "()I", n_timeout),
    M("setDeadlineMs", "(I)V", n_set_deadline),
    M("deadlineMs", "()I", n_deadline),
    M("takeTransportError", "()" B, n_take_terr),
    M("imdbNumeric", "(" B ")" B, n_imdb_numeric),
    M("test", "(I)I", n_test),
    M("rootFolder", "()" B, n_rootfolder),
    M("qualityProfileIds", "()[I", n_qp_ids),
    M("qualityProfileNames", "()" BB, n_qp_names),
    M("jackettSearchImdb", "(" B B B ")I", n_search_imdb),
    M("jackettSearchQuery", "(" B ")I", n_search_query),
    M("searchStage", "()I", n_stage),
    M("prowlarrSearch", "(I" B B B ")I", n_prowlarr_search),
    M("sonarrLookup", "(" B B ")I", n_sonarr_lookup),
    M("radarrLookupImdb", "(" B ")I", n_radarr_lookup),
    M("lookupCount", "()I", n_lookup_count),
    M("lookupMatch", "()I", n_lookup_match),
    M("lookupStrings", "(I)" BB, n_lookup_strings),
    M("lookupNumbers", "(I)[I", n_lookup_numbers),
    M("libraryFind", "(II)I", n_library_find),
    M("sonarrReleases", "(III)I", n_sonarr_releases),
    M("radarrReleases", "(I)I", n_radarr_releases),
    M("armLibraryWrites", "(Z)V", n_arm),
    M("libraryWritesArmed", "()Z", n_armed),
    M("add", "(II" B "I)I", n_add),
    M("sonarrSearchOrAdd", "(" B B "II" B ")I", n_sonarr_soa),
    M("radarrSearchOrAdd", "(" B B ")I", n_radarr_soa),
    M("parse", "(I" B ")I", n_parse),
    M("parseBytes", "(I" B "I)I", n_parse_bytes),
    M("resultCount", "()I", n_result_count),
    M("rowFieldNames", "(I)" BB, n_row_field_names),
    M("resultTexts", "(II[I)" B, n_result_texts),
    M("resultNumbers", "(II)[J", n_result_numbers),
    M("resultCategories", "(II[I)[I", n_result_categories),
    M("resultField", "(I" B ")" B, n_result_field),
    M("grab", "(II)I", n_grab),
    M("serviceCount", "()I", n_svc_count),
    M("codeTable", "(I[I)" BB, n_code_table),
    M("indexerCount", "()I", n_indexer_count),
    M("indexersErrored", "()I", n_indexers_errored),
    M("indexerStrings", "(I)" BB, n_indexer_strings),
    M("indexerNumbers", "(I)[I", n_indexer_numbers),
    M("resultJson", "()" B, n_result_json),
    M("validate", "(" B B BB ")I", n_validate),
    M("queue", "(III)I", n_queue),
    M("queueCount", "()I", n_queue_count),
    M("queueTotal", "()I", n_queue_total),
    M("queueStrings", "(I)" BB, n_queue_strings),
    M("queueNumbers", "(I)[J", n_queue_numbers),
    M("queueJson", "()" B, n_queue_json),
    M("searchNow", "(I[I)I", n_search_now),
    M("commandStatus", "(II)I", n_command_status),
    M("commandMessage", "()" B, n_command_message),
    M("commandResult", "()I", n_command_result),
};

jclass global_class(JNIEnv *env, const char *name) {
  jclass local = env->FindClass(name);
  if (!local) return nullptr;
  jclass g = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return g;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *) {
  JNIEnv *env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6) != JNI_OK)
    return JNI_ERR;
  g_native = global_class(env, "kestrune/indexer/Native");
  g_answer =
      g_native ? global_class(env, "kestrune/indexer/Native$Answer") : nullptr;
  g_bytes_cls = g_answer ? global_class(env, "[B") : nullptr;
  if (!g_bytes_cls) return JNI_ERR;
  g_dispatch = env->GetStaticMethodID(
      g_native, "dispatch",
      "(Lkestrune/indexer/Transport;Z[B[BI)Lkestrune/indexer/Native$Answer;");
  g_describe = g_dispatch
                   ? env->GetStaticMethodID(g_native, "describe",
                                            "(Ljava/lang/Throwable;[B)[B")
                   : nullptr;
  g_ans_status =
      g_describe ? env->GetFieldID(g_answer, "status", "I") : nullptr;
  g_ans_body = g_ans_status ? env->GetFieldID(g_answer, "body", "[B") : nullptr;
  if (!g_ans_body) return JNI_ERR;
  if (env->RegisterNatives(g_native, k_methods,
                           sizeof k_methods / sizeof k_methods[0]) != 0)
    return JNI_ERR;
  g_vm = vm;
  return JNI_VERSION_1_6;
}
