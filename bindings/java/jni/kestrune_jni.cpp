// kestrune_jni.cpp - JNI glue between kestrune.indexer.Native and the
// library. Each IndexerClient owns a client record here (a jlong handle):
// its session, its transport while a call runs, its last transport failure.
// A client's natives are called by one thread at a time (the client's lock);
// different clients' run at once. The few without a handle read static
// tables, but imdbNumeric, which the Java side calls under a lock of its own
// on the default session. Texts cross as UTF-8 byte arrays: the JNI string
// functions speak modified UTF-8, which the library's texts and the services'
// answers are not.
#include <jni.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "kestrune-quorvane-indexer-client.h"

namespace {

JavaVM *g_vm = nullptr;
jclass g_native = nullptr;     // kestrune.indexer.Native
jclass g_answer = nullptr;     // kestrune.indexer.Native$Answer
jclass g_bytes_cls = nullptr;  // byte[]
jmethodID g_dispatch = nullptr;
jmethodID g_exchange = nullptr;
jmethodID g_describe = nullptr;
jfieldID g_ans_status = nullptr;
jfieldID g_ans_body = nullptr;
jfieldID g_ans_headers = nullptr;

// What the glue keeps for one IndexerClient.
struct jclient {
  vund_session *s;
  jobject transport;  // global ref of the host's transport during a call
  char *terr;         // last transport failure text
  int sent;           // requests handed to the transport since the last take
  kestrune_io io;     // both with ctx = this record
  kestrune_io2 io2;
};

jclient *client_of(void *ctx) { return static_cast<jclient *>(ctx); }
jclient *C(jlong h) { return reinterpret_cast<jclient *>(h); }
vund_session *S(jlong h) { return C(h)->s; }

// NUL-terminated heap copy of a Java byte array; NULL for a null array.
struct cstr {
  char *p = nullptr;
  // Tells a failed allocation from a null array, since p is NULL in both cases. Callers test it
  // before they pass p on, otherwise exhausted memory would look like an argument that was not
  // given.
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
  // The destructor frees p, so a copied object would free the same block twice.
  cstr(const cstr &) = delete;
  cstr &operator=(const cstr &) = delete;
};

jbyteArray bytes(JNIEnv *env, const char *s, size_t n) {
  jbyteArray a = env->NewByteArray(static_cast<jsize>(n));
  // An empty text needs no copy, and the array is already complete at length 0. When the array
  // could not be made there is nothing to fill, and the pending exception is left for the caller.
  if (a && n)
    env->SetByteArrayRegion(a, 0, static_cast<jsize>(n),
                            reinterpret_cast<const jbyte *>(s));
  return a;  // NULL with OutOfMemoryError pending
}

// A NULL text becomes an empty array, so a null return from here has one meaning, an allocation
// that failed. put, call_java and n_validate depend on that when they test the result.
jbyteArray bytes(JNIEnv *env, const char *s) {
  if (!s) s = "";
  return bytes(env, s, strlen(s));
}

void set_terr(jclient *c, const char *s) {
  const size_t n = strlen(s);
  free(c->terr);
  c->terr = static_cast<char *>(malloc(n + 1));
  if (c->terr) memcpy(c->terr, s, n + 1);
}

// Takes the failure text from the masked description the Java side made.
void set_terr(jclient *c, JNIEnv *env, jbyteArray msg, const char *fallback) {
  if (!msg) {
    set_terr(c, fallback);
    return;
  }
  cstr copy(env, msg);
  free(c->terr);
  c->terr = copy.p;
  copy.p = nullptr;
}

// Heap copy of an answer's byte array into *out (left alone for null);
// false on exhausted memory.
bool take(JNIEnv *env, jobject ans, jfieldID f, char **out) {
  jbyteArray a = static_cast<jbyteArray>(env->GetObjectField(ans, f));
  if (!a) return true;
  cstr copy(env, a);
  if (copy.oom) return false;
  *out = copy.p;
  copy.p = nullptr;
  return true;
}

// The answer of Native.dispatch or Native.exchange, or the failure the
// host's exception becomes; ju is the URL as sent, for the failure's text.
int answer_of(jclient *c, JNIEnv *env, jobject ans, jbyteArray ju, char **ob,
              long *code, char **oh) {
  jthrowable ex = env->ExceptionOccurred();
  if (ex) {
    // The host's exception ends here: it becomes this request's failure.
    env->ExceptionClear();
    jobject msg = env->CallStaticObjectMethod(g_native, g_describe, ex, ju);
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      msg = nullptr;
    }
    set_terr(c, env, static_cast<jbyteArray>(msg), "transport failure");
    return 1;
  }
  if (!ans) {
    set_terr(c, "transport returned no answer");
    return 1;
  }
  *code = static_cast<long>(env->GetIntField(ans, g_ans_status));
  if (!take(env, ans, g_ans_body, ob) ||
      (oh && !take(env, ans, g_ans_headers, oh))) {
    free(*ob);
    *ob = nullptr;
    set_terr(c, "out of memory");
    return 1;
  }
  return 0;
}

int call_java(jclient *c, JNIEnv *env, const char *url, const char *body,
              char **ob, long *code) {
  jbyteArray ju = bytes(env, url);
  jbyteArray jb = nullptr;
  if (ju && body) jb = bytes(env, body);
  if (!ju || (body && !jb)) {
    env->ExceptionClear();
    set_terr(c, "out of memory");
    return 1;
  }
  jobject ans = env->CallStaticObjectMethod(
      g_native, g_dispatch, c->transport,
      static_cast<jboolean>(body != nullptr), ju, jb,
      static_cast<jint>(vund_s_timeout_ms(c->s)));
  return answer_of(c, env, ans, ju, ob, code, nullptr);
}

// A request through the header-carrying record, as Native.exchange takes
// it (a null body and content type stay null); 1 with the failure set.
int call_java2(jclient *c, JNIEnv *env, const kestrune_request *req, char **ob,
               long *code, char **oh) {
  const int nh = req->headers && req->header_count > 0 ? req->header_count : 0;
  jbyteArray jm = bytes(env, req->method ? req->method : "GET");
  jbyteArray ju = jm ? bytes(env, req->url) : nullptr;
  jobjectArray jh =
      ju ? env->NewObjectArray(2 * nh, g_bytes_cls, nullptr) : nullptr;
  bool ok = jh != nullptr;
  for (int i = 0; ok && i < nh; i++) {
    jbyteArray n = bytes(env, req->headers[i].name);
    jbyteArray v = n ? bytes(env, req->headers[i].value) : nullptr;
    ok = v != nullptr;
    if (ok) {
      env->SetObjectArrayElement(jh, 2 * i, n);
      env->SetObjectArrayElement(jh, 2 * i + 1, v);
    }
    if (n) env->DeleteLocalRef(n);
    if (v) env->DeleteLocalRef(v);
  }
  jbyteArray jb = ok && req->body ? bytes(env, req->body) : nullptr;
  jbyteArray jt =
      ok && req->content_type ? bytes(env, req->content_type) : nullptr;
  if (!ok || (req->body && !jb) || (req->content_type && !jt)) {
    env->ExceptionClear();
    set_terr(c, "out of memory");
    return 1;
  }
  jobject ans = env->CallStaticObjectMethod(g_native, g_exchange, c->transport,
                                            jm, ju, jh, jb, jt,
                                            static_cast<jint>(req->timeout_ms));
  return answer_of(c, env, ans, ju, ob, code, oh);
}

// The calling thread's JNI environment in a local frame of its own.
struct java_frame {
  JNIEnv *env = nullptr;
  java_frame(jclient *c, int refs) {
    if (!g_vm ||
        g_vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6) !=
            JNI_OK ||
        !env) {
      env = nullptr;
      set_terr(c, "no Java environment on this thread");
    } else if (!c->transport) {
      env = nullptr;
      set_terr(c, "no transport");
    } else if (env->PushLocalFrame(refs) != 0) {
      env->ExceptionClear();
      env = nullptr;
      set_terr(c, "out of memory");
    }
  }
  ~java_frame() {
    if (env) env->PopLocalFrame(nullptr);
  }
  java_frame(const java_frame &) = delete;
  java_frame &operator=(const java_frame &) = delete;
};

int io_call(jclient *c, const char *url, const char *body, char **ob,
            long *code) {
  c->sent++;
  java_frame f(c, 8);
  return f.env ? call_java(c, f.env, url, body, ob, code) : 1;
}

int io_get(void *ctx, const char *url, char **ob, long *code, char **) {
  return io_call(client_of(ctx), url, nullptr, ob, code);
}

int io_post(void *ctx, const char *url, const char *body, const char *,
            char **ob, long *code, char **) {
  return io_call(client_of(ctx), url, body ? body : "", ob, code);
}

int io_request(void *ctx, const kestrune_request *req, char **ob, long *code,
               char **oh) {
  jclient *c = client_of(ctx);
  c->sent++;
  java_frame f(c, 16);
  return f.env ? call_java2(c, f.env, req, ob, code, oh) : 1;
}

void io_free(void *, void *p) { free(p); }

// ---- Native methods -------------------------------------------------------

#define CS(name, arr)  \
  cstr name(env, arr); \
  if (name.oom) return VUND_ERR_OOM

jbyteArray n_version(JNIEnv *env, jclass) { return bytes(env, vund_version()); }
jbyteArray n_strerror(JNIEnv *env, jclass, jint rc) {
  return bytes(env, vund_strerror(rc));
}
jint n_last_rc(JNIEnv *, jclass, jlong h) { return vund_s_last_rc(S(h)); }
jint n_last_http(JNIEnv *, jclass, jlong h) {
  return vund_s_last_http_code(S(h));
}
jbyteArray n_last_error(JNIEnv *env, jclass, jlong h) {
  return bytes(env, vund_s_last_error(S(h)));
}

jobjectArray str_array(JNIEnv *env, jsize n) {
  return env->NewObjectArray(n, g_bytes_cls, nullptr);
}

// Fills a byte[][] from n texts; false with an exception pending.
bool put(JNIEnv *env, jobjectArray a, jsize i, const char *s) {
  jbyteArray b = bytes(env, s);
  if (!b) return false;
  env->SetObjectArrayElement(a, i, b);
  // Local references otherwise last until the native method returns, so a long list would hold one
  // for each element. The array keeps the element alive once it has been stored.
  env->DeleteLocalRef(b);
  return true;
}

jobjectArray n_warnings(JNIEnv *env, jclass, jlong h) {
  int n = vund_s_warning_count(S(h));
  jobjectArray a = str_array(env, n);
  for (int i = 0; a && i < n; i++)
    if (!put(env, a, i, vund_s_warning(S(h), i))) return nullptr;
  return a;
}

jobjectArray n_test_log(JNIEnv *env, jclass, jlong h) {
  int n = vund_s_test_log_count(S(h));
  jobjectArray a = str_array(env, 2 * n);
  for (int i = 0; a && i < n; i++)
    if (!put(env, a, 2 * i, vund_s_test_log_key(S(h), i)) ||
        !put(env, a, 2 * i + 1, vund_s_test_log_text(S(h), i)))
      return nullptr;
  return a;
}

void n_reset(JNIEnv *, jclass, jlong h) { vund_s_reset(S(h)); }

jint n_svc_count(JNIEnv *, jclass) { return vund_service_count(); }
jbyteArray n_svc_name(JNIEnv *env, jclass, jint svc) {
  return bytes(env, vund_service_name(svc));
}
jint n_svc_caps(JNIEnv *, jclass, jint svc) {
  return static_cast<jint>(vund_service_caps(svc));
}

// One native per call by service index: the library refuses a service
// without the call's capability, nothing sent.
jint n_configure(JNIEnv *env, jclass, jlong h, jint svc, jbyteArray hb, jint p,
                 jboolean s, jbyteArray k) {
  CS(host, hb);
  CS(key, k);
  return vund_s_configure(S(h), svc, host.p, p, s, key.p);
}

jbyteArray n_base_url(JNIEnv *env, jclass, jlong h, jint svc) {
  return bytes(env, vund_s_base_url(S(h), svc));
}
jint n_default_port(JNIEnv *, jclass, jint svc) {
  return vund_default_port(svc);
}

// A client's record and session; 0 when memory is exhausted.
jlong n_open(JNIEnv *, jclass) {
  jclient *c = static_cast<jclient *>(calloc(1, sizeof(jclient)));
  if (!c) return 0;
  c->s = vund_session_open();
  if (!c->s) {
    free(c);
    return 0;
  }
  c->io = kestrune_io{c, io_get, io_post, io_free};
  c->io2 = kestrune_io2{sizeof(kestrune_io2), c, io_request, io_free};
  return reinterpret_cast<jlong>(c);
}

// VUND_OK and the record released, or the session's refusal (a call runs).
jint n_close(JNIEnv *env, jclass, jlong h) {
  jclient *c = C(h);
  int rc = vund_session_close(c->s);
  if (rc != VUND_OK) return rc;
  if (c->transport) env->DeleteGlobalRef(c->transport);
  free(c->terr);
  free(c);
  return VUND_OK;
}

// The host's transport for the calls that follow; null removes it, so the
// library holds none between calls.
void n_set_transport(JNIEnv *env, jclass, jlong h, jobject t,
                     jboolean headers) {
  jclient *c = C(h);
  if (!c->transport || !env->IsSameObject(c->transport, t)) {
    jobject ref = t ? env->NewGlobalRef(t) : nullptr;
    if (c->transport) env->DeleteGlobalRef(c->transport);
    c->transport = ref;
  }
  if (c->transport && headers)
    vund_s_set_io2(c->s, &c->io2);
  else
    vund_s_set_io(c->s, c->transport ? &c->io : nullptr);
}

jint n_configure_url(JNIEnv *env, jclass, jlong h, jint svc, jbyteArray u,
                     jbyteArray k) {
  CS(url, u);
  CS(key, k);
  return vund_s_configure_url(S(h), svc, url.p, key.p);
}

jint n_set_header(JNIEnv *env, jclass, jlong h, jint svc, jbyteArray n,
                  jbyteArray v) {
  CS(name, n);
  CS(value, v);
  return vund_s_set_header(S(h), svc, name.p, value.p);
}

jbyteArray n_service_version(JNIEnv *env, jclass, jlong h, jint svc) {
  return bytes(env, vund_s_service_version(S(h), svc));
}

jint n_retry_after(JNIEnv *, jclass, jlong h) {
  return vund_s_retry_after_s(S(h));
}

void n_set_timeout(JNIEnv *, jclass, jlong h, jint ms) {
  vund_s_set_timeout_ms(S(h), ms);
}
jint n_timeout(JNIEnv *, jclass, jlong h) { return vund_s_timeout_ms(S(h)); }

void n_set_deadline(JNIEnv *, jclass, jlong h, jint ms) {
  vund_s_set_deadline_ms(S(h), ms);
}
jint n_deadline(JNIEnv *, jclass, jlong h) { return vund_s_deadline_ms(S(h)); }

jint n_take_sent(JNIEnv *, jclass, jlong h) {
  jclient *c = C(h);
  int n = c->sent;
  c->sent = 0;
  return n;
}

jbyteArray n_take_terr(JNIEnv *env, jclass, jlong h) {
  jclient *c = C(h);
  if (!c->terr) return nullptr;
  jbyteArray a = bytes(env, c->terr);
  free(c->terr);
  c->terr = nullptr;
  return a;
}

jbyteArray n_imdb_numeric(JNIEnv *env, jclass, jbyteArray id) {
  cstr s(env, id);
  // This method returns a text and has no result code, so a failed copy of the argument gives an
  // empty array. s is freed only after bytes has copied the library's answer.
  return bytes(env, s.oom ? "" : vund_imdb_numeric(s.p));
}

jint n_test(JNIEnv *, jclass, jlong h, jint svc) {
  return vund_s_test(S(h), svc);
}

jbyteArray n_rootfolder(JNIEnv *env, jclass, jlong h) {
  return bytes(env, vund_s_rootfolder(S(h)));
}

jintArray n_qp_ids(JNIEnv *env, jclass, jlong h) {
  int n = vund_s_quality_profile_count(S(h));
  jintArray a = env->NewIntArray(n);
  for (int i = 0; a && i < n; i++) {
    jint v = vund_s_quality_profile_id(S(h), i);
    env->SetIntArrayRegion(a, i, 1, &v);
  }
  return a;
}

jobjectArray n_qp_names(JNIEnv *env, jclass, jlong h) {
  int n = vund_s_quality_profile_count(S(h));
  jobjectArray a = str_array(env, n);
  for (int i = 0; a && i < n; i++)
    if (!put(env, a, i, vund_s_quality_profile_name(S(h), i))) return nullptr;
  return a;
}

jint n_stage(JNIEnv *, jclass, jlong h) { return vund_s_search_stage(S(h)); }

jint n_search(JNIEnv *env, jclass, jlong h, jint svc, jint kind,
              jbyteArray imdb, jbyteArray title, jbyteArray query) {
  CS(i, imdb);
  CS(t, title);
  CS(q, query);
  return vund_s_search(S(h), svc, kind, i.p, t.p, q.p);
}

jint n_lookup(JNIEnv *env, jclass, jlong h, jint svc, jbyteArray imdb,
              jbyteArray title) {
  CS(i, imdb);
  CS(t, title);
  return vund_s_lookup(S(h), svc, i.p, t.p);
}

jint n_lookup_count(JNIEnv *, jclass, jlong h) {
  return vund_s_lookup_count(S(h));
}
jint n_lookup_match(JNIEnv *, jclass, jlong h) {
  return vund_s_lookup_match(S(h));
}

// Lookup rows and queue entries, field by field from the public lists: the
// texts into a byte[][], the numbers into an array, each in list order. A
// test holds LookupRow's and QueueEntry's positions to these.
#define LOOKUP_TEXT_TEXT(name, camel) vund_s_lookup_##name,
#define LOOKUP_TEXT_INT(name, camel)
#define LOOKUP_TEXT_(name, kind, camel) LOOKUP_TEXT_##kind(name, camel)
constexpr const char *(*k_lookup_texts[])(vund_session *, int) = {
    VUND_LOOKUP_FIELDS(LOOKUP_TEXT_)};

#define LOOKUP_INT_TEXT(name, camel)
#define LOOKUP_INT_INT(name, camel) vund_s_lookup_##name,
#define LOOKUP_INT_(name, kind, camel) LOOKUP_INT_##kind(name, camel)
constexpr int (*k_lookup_numbers[])(vund_session *,
                                    int) = {VUND_LOOKUP_FIELDS(LOOKUP_INT_)};

#define QUEUE_TEXT_TEXT(name, camel) vund_s_queue_##name,
#define QUEUE_TEXT_INT(name, camel)
#define QUEUE_TEXT_LONG(name, camel)
#define QUEUE_TEXT_(name, kind, camel) QUEUE_TEXT_##kind(name, camel)
constexpr const char *(*k_queue_texts[])(vund_session *, int) = {
    VUND_QUEUE_FIELDS(QUEUE_TEXT_)};

#define QUEUE_NUM_TEXT(name, camel)
#define QUEUE_NUM_INT(name, camel) \
  [](vund_session *s, int i) -> jlong { return vund_s_queue_##name(s, i); },
#define QUEUE_NUM_LONG(name, camel) QUEUE_NUM_INT(name, camel)
#define QUEUE_NUM_(name, kind, camel) QUEUE_NUM_##kind(name, camel)
constexpr jlong (*k_queue_numbers[])(vund_session *,
                                     int) = {VUND_QUEUE_FIELDS(QUEUE_NUM_)};

template <size_t N>
jobjectArray texts_of(JNIEnv *env,
                      const char *(*const (&get)[N])(vund_session *, int),
                      vund_session *s, jint i) {
  jobjectArray a = str_array(env, static_cast<jsize>(N));
  for (size_t k = 0; a && k < N; k++)
    if (!put(env, a, static_cast<jsize>(k), get[k](s, i))) return nullptr;
  return a;
}

// A Java array of the n numbers at v, int[] or long[] as their type is.
jintArray java_array(JNIEnv *env, const jint *v, jsize n) {
  jintArray a = env->NewIntArray(n);
  if (a) env->SetIntArrayRegion(a, 0, n, v);
  return a;
}
jlongArray java_array(JNIEnv *env, const jlong *v, jsize n) {
  jlongArray a = env->NewLongArray(n);
  if (a) env->SetLongArrayRegion(a, 0, n, v);
  return a;
}

template <typename T, size_t N>
auto numbers_of(JNIEnv *env, T (*const (&get)[N])(vund_session *, int),
                vund_session *s, jint i) {
  T v[N];
  for (size_t k = 0; k < N; k++) v[k] = get[k](s, i);
  return java_array(env, v, static_cast<jsize>(N));
}

jobjectArray n_lookup_texts(JNIEnv *env, jclass, jlong h, jint i) {
  return texts_of(env, k_lookup_texts, S(h), i);
}

jintArray n_lookup_numbers(JNIEnv *env, jclass, jlong h, jint i) {
  return numbers_of(env, k_lookup_numbers, S(h), i);
}

jobjectArray n_queue_texts(JNIEnv *env, jclass, jlong h, jint i) {
  return texts_of(env, k_queue_texts, S(h), i);
}

jlongArray n_queue_numbers(JNIEnv *env, jclass, jlong h, jint i) {
  return numbers_of(env, k_queue_numbers, S(h), i);
}

jint n_library_find(JNIEnv *, jclass, jlong h, jint svc, jint id) {
  return vund_s_library_find(S(h), svc, id);
}

jint n_releases(JNIEnv *, jclass, jlong h, jint svc, jint id, jint season,
                jint ep) {
  return vund_s_releases(S(h), svc, id, season, ep);
}

void n_arm(JNIEnv *, jclass, jlong h, jboolean on) {
  vund_s_arm_library_writes(S(h), on);
}
jboolean n_armed(JNIEnv *, jclass, jlong h) {
  return vund_s_library_writes_armed(S(h)) ? JNI_TRUE : JNI_FALSE;
}

jint n_add(JNIEnv *env, jclass, jlong h, jint svc, jint id, jbyteArray root,
           jint qp) {
  CS(r, root);
  return vund_s_add(S(h), svc, id, r.p, qp);
}

jint n_search_or_add(JNIEnv *env, jclass, jlong h, jint svc, jbyteArray imdb,
                     jbyteArray title, jint season, jint episode,
                     jbyteArray profile) {
  CS(i, imdb);
  CS(t, title);
  CS(p, profile);
  return vund_s_search_or_add(S(h), svc, i.p, t.p, season, episode, p.p);
}

// Offline parsers by kind, in the order of Native.parse.
constexpr int (*k_parsers[])(vund_session *, const char *) = {
    vund_s_parse_jackett, vund_s_parse_arr_releases,
    vund_s_parse_torznab_indexers};

// Offline parsers of an answer's bytes and length, in the order of
// Native.parseBytes (Torznab has none).
constexpr int (*k_parsers_n[])(vund_session *, const char *, size_t) = {
    vund_s_parse_jackett_n, vund_s_parse_arr_releases_n};

// A text ends at its first NUL, as for the parsers above; where a parser of
// bytes and length exists, the text goes to it straight from the array (the
// library makes its one copy and calls nothing back), else through a copy.
jint n_parse(JNIEnv *env, jclass, jlong h, jint kind, jbyteArray text) {
  constexpr jint n = sizeof k_parsers / sizeof k_parsers[0];
  if (kind < 0 || kind >= n) return VUND_ERR_INVALID_ARG;
  constexpr jint nb = sizeof k_parsers_n / sizeof k_parsers_n[0];
  if (!text || kind >= nb) {
    CS(t, text);
    return k_parsers[kind](S(h), t.p);
  }
  const size_t len = static_cast<size_t>(env->GetArrayLength(text));
  void *p = env->GetPrimitiveArrayCritical(text, nullptr);
  if (!p) {
    env->ExceptionClear();
    return VUND_ERR_OOM;
  }
  const void *nul = memchr(p, 0, len);
  const jint rc = k_parsers_n[kind](
      S(h), static_cast<const char *>(p),
      nul ? static_cast<size_t>(static_cast<const char *>(nul) -
                                static_cast<const char *>(p))
          : len);
  env->ReleasePrimitiveArrayCritical(text, p, JNI_ABORT);
  return rc;
}

// The bytes [0, len) of text straight from the Java array: the library makes
// its one copy of them and calls nothing back, so the array is held only
// for that copy and the parse.
jint n_parse_bytes(JNIEnv *env, jclass, jlong h, jint kind, jbyteArray text,
                   jint len) {
  constexpr jint n = sizeof k_parsers_n / sizeof k_parsers_n[0];
  if (kind < 0 || kind >= n) return VUND_ERR_INVALID_ARG;
  if (!text) return k_parsers_n[kind](S(h), nullptr, 0);
  if (len < 0 || len > env->GetArrayLength(text)) return VUND_ERR_INVALID_ARG;
  void *p = env->GetPrimitiveArrayCritical(text, nullptr);
  if (!p) {
    env->ExceptionClear();
    return VUND_ERR_OOM;
  }
  const jint rc = k_parsers_n[kind](S(h), static_cast<const char *>(p),
                                    static_cast<size_t>(len));
  env->ReleasePrimitiveArrayCritical(text, p, JNI_ABORT);
  return rc;
}

jint n_result_count(JNIEnv *, jclass, jlong h) {
  return vund_s_result_count(S(h));
}

// The row fields the binding reads, in the positions Release keeps them,
// generated from the library's list of row fields; a test holds Release's
// names to these. Each is read a block of rows at a time; the categories
// have an array of their own.
struct text_field {
  const char *name;
  int field;  // VUND_TEXT_*: read with its length
};

struct number_field {
  const char *name;
  int field;   // VUND_NUM_*: -1 unknown, and a size beyond what a long holds
  jlong none;  // the accessor's answer for a row it cannot read
};

#define TEXT_FIELD_TEXT(name, java) {java, VUND_TEXT_##name},
#define TEXT_FIELD_SIZE(name, java)
#define TEXT_FIELD_INT(name, java)
#define TEXT_FIELD_CATS(name, java)
#define TEXT_FIELD_TIME(name, java)
#define TEXT_FIELD_FLAG(name, java)
#define TEXT_FIELD_(name, kind, java) TEXT_FIELD_##kind(name, java)
constexpr text_field k_row_texts[] = {VUND_ROW_FIELDS(TEXT_FIELD_)};

#define NUMBER_FIELD_TEXT(name, java)
#define NUMBER_FIELD_SIZE(name, java) {java, VUND_NUM_##name, -1},
#define NUMBER_FIELD_INT(name, java) NUMBER_FIELD_SIZE(name, java)
#define NUMBER_FIELD_CATS(name, java)
#define NUMBER_FIELD_TIME(name, java) NUMBER_FIELD_SIZE(name, java)
#define NUMBER_FIELD_FLAG(name, java) {java, VUND_NUM_##name, 0},
#define NUMBER_FIELD_(name, kind, java) NUMBER_FIELD_##kind(name, java)
constexpr number_field k_row_numbers[] = {VUND_ROW_FIELDS(NUMBER_FIELD_)};

constexpr jsize k_ntexts = sizeof k_row_texts / sizeof k_row_texts[0];
static_assert(k_ntexts == VUND_TEXT_COUNT, "one number per text field");
constexpr jsize k_nnumbers = sizeof k_row_numbers / sizeof k_row_numbers[0];

// The names of a list's fields in the positions the glue reads them: list 0
// rows, 1 lookup rows, 2 queue entries, 3 items; kind 0 texts, 1 numbers (the
// categories of a row have an array of their own).
#define NAME_TEXT_TEXT(camel) camel,
#define NAME_TEXT_SIZE(camel)
#define NAME_TEXT_INT(camel)
#define NAME_TEXT_LONG(camel)
#define NAME_TEXT_CATS(camel)
#define NAME_TEXT_TIME(camel)
#define NAME_TEXT_FLAG(camel)
#define NAME_NUM_TEXT(camel)
#define NAME_NUM_SIZE(camel) camel,
#define NAME_NUM_INT(camel) camel,
#define NAME_NUM_LONG(camel) camel,
#define NAME_NUM_CATS(camel)
#define NAME_NUM_TIME(camel) camel,
#define NAME_NUM_FLAG(camel) camel,
#define NAME_TEXT_(name, kind, camel) NAME_TEXT_##kind(camel)
#define NAME_NUM_(name, kind, camel) NAME_NUM_##kind(camel)
constexpr const char *k_row_text_names[] = {VUND_ROW_FIELDS(NAME_TEXT_)};
constexpr const char *k_row_num_names[] = {VUND_ROW_FIELDS(NAME_NUM_)};
constexpr const char *k_lookup_text_names[] = {VUND_LOOKUP_FIELDS(NAME_TEXT_)};
constexpr const char *k_lookup_num_names[] = {VUND_LOOKUP_FIELDS(NAME_NUM_)};
constexpr const char *k_queue_text_names[] = {VUND_QUEUE_FIELDS(NAME_TEXT_)};
constexpr const char *k_queue_num_names[] = {VUND_QUEUE_FIELDS(NAME_NUM_)};
#define NAME_ITEM_TEXT_TEXT(json) json,
#define NAME_ITEM_TEXT_NUMBER(json)
#define NAME_ITEM_NUM_TEXT(json)
#define NAME_ITEM_NUM_NUMBER(json) json,
#define NAME_ITEM_TEXT_(name, value, kind, json) NAME_ITEM_TEXT_##kind(json)
#define NAME_ITEM_NUM_(name, value, kind, json) NAME_ITEM_NUM_##kind(json)
constexpr const char *k_item_text_names[] = {VUND_ITEM_FIELDS(NAME_ITEM_TEXT_)};
constexpr const char *k_item_num_names[] = {VUND_ITEM_FIELDS(NAME_ITEM_NUM_)};

struct name_list {
  const char *const *names;
  jsize n;
};

#define NAMES_(a) \
  { a, static_cast<jsize>(sizeof a / sizeof a[0]) }
constexpr name_list k_names[][2] = {
    {NAMES_(k_row_text_names), NAMES_(k_row_num_names)},
    {NAMES_(k_lookup_text_names), NAMES_(k_lookup_num_names)},
    {NAMES_(k_queue_text_names), NAMES_(k_queue_num_names)},
    {NAMES_(k_item_text_names), NAMES_(k_item_num_names)},
};
#undef NAMES_

jobjectArray n_field_names(JNIEnv *env, jclass, jint list, jint kind) {
  constexpr jint lists = sizeof k_names / sizeof k_names[0];
  if (list < 0 || list >= lists || kind < 0 || kind > 1)
    return str_array(env, 0);
  const name_list &l = k_names[list][kind];
  jobjectArray a = str_array(env, l.n);
  for (jsize k = 0; a && k < l.n; k++)
    if (!put(env, a, k, l.names[k])) return nullptr;
  return a;
}

// The eight bytes at s as a word, in memory order.
uint64_t word_at(const unsigned char *s) {
  uint64_t v;
  memcpy(&v, s, sizeof v);
  return v;
}

// Four ASCII bytes, the low half of x, as four UTF-16 units.
uint64_t widen4(uint64_t x) {
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFULL;
  return (x | (x << 8)) & 0x00FF00FF00FF00FFULL;
}

// Eight ASCII bytes, a word, as eight UTF-16 units at out: shifts and masks
// that stay within registers.
void widen8(uint64_t v, jchar *out) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint64_t lo = widen4(v & 0xFFFFFFFFULL);
  const uint64_t hi = widen4(v >> 32);
  memcpy(out, &lo, sizeof lo);
  memcpy(out + 4, &hi, sizeof hi);
#else
  for (int k = 0; k < 8; k++)
    out[k] = static_cast<jchar>((v >> (8 * k)) & 0xFF);
#endif
}

constexpr uint64_t k_high = 0x8080808080808080ULL;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool little_endian = true;
#else
constexpr bool little_endian = false;
#endif

// The number of UTF-16 units of the well-formed UTF-8 [s, s + n), written to
// out (room for room units) unless out is NULL; -1 for anything else (an
// overlong form, a surrogate, a value beyond U+10FFFF, a cut sequence, more
// units than room), which the Java decoder reads with its own replacements.
ptrdiff_t utf16_of(const unsigned char *s, size_t n, jchar *out, size_t room) {
  size_t i = 0;
  ptrdiff_t w = 0;
  jchar none[2];
  while (i < n) {
    const size_t left = room - static_cast<size_t>(w);
    if (n - i >= 8 && left >= 8) {
      const uint64_t v = word_at(s + i);
      const uint64_t high = v & k_high;
      // the ASCII bytes before the first that is not, all of them at once
      // (in memory order the low bytes come first)
      const size_t ascii = !high ? 8
                           : little_endian
                               ? static_cast<size_t>(__builtin_ctzll(high)) / 8
                               : 0;
      if (ascii) {
        if (out) widen8(v, out + w);
        i += ascii;
        w += static_cast<ptrdiff_t>(ascii);
        continue;
      }
    }
    const unsigned c = s[i];
    if (left == 0) return -1;
    jchar *to = out ? out + w : none;
    if (c < 0x80) {
      to[0] = static_cast<jchar>(c);
      w++;
      i++;
      continue;
    }
    const size_t more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    if (c < 0xC2 || c > 0xF4 || n - i <= more || (more == 3 && left < 2))
      return -1;
    unsigned cp = c & (0x3F >> more);
    for (size_t k = 1; k <= more; k++) {
      if ((s[i + k] & 0xC0) != 0x80) return -1;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // overlong three- and four-byte forms, surrogates, beyond U+10FFFF
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) ||
        (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return -1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      to[0] = static_cast<jchar>(0xD800 + (cp >> 10));
      to[1] = static_cast<jchar>(0xDC00 + (cp & 0x3FF));
      w += 2;
    } else {
      to[0] = static_cast<jchar>(cp);
      w++;
    }
    i += more + 1;
  }
  return w;
}

// True when no byte of [s, s + n) is beyond ASCII; a word at a time, so a
// text that is not stops early.
bool ascii_only(const char *s, size_t n) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
  size_t i = 0;
  for (; n - i >= 8; i += 8)
    if (word_at(u + i) & k_high) return false;
  for (; i < n; i++)
    if (u[i] >= 0x80) return false;
  return true;
}

// Copies [s, s + n) to d; true when no byte of it is beyond ASCII.
bool copy_ascii(char *d, const char *s, size_t n) {
  uint64_t any = 0;
  size_t i = 0;
  for (; n - i >= 8; i += 8) {
    const uint64_t v = word_at(reinterpret_cast<const unsigned char *>(s + i));
    memcpy(d + i, &v, sizeof v);
    any |= v;
  }
  for (; i < n; i++) {
    d[i] = s[i];
    any |= static_cast<unsigned char>(s[i]);
  }
  return !(any & k_high);
}

// True when rows [from, from + n) exist.
bool row_range(vund_session *s, jint from, jint n) {
  return from >= 0 && n >= 0 && n <= vund_s_result_count(s) - from;
}

struct span {
  // Borrowed from the library and not freed here. It has to stay valid from the measuring pass to
  // the copying pass, so nothing between them may change the result set.
  const char *p;
  size_t n;
};

// The texts of rows [from, from + n) into sp, row after row, field after
// field, one read of the session per field; rows the read did not reach
// (the session taken meanwhile by another thread) are empty. False when
// memory ran out.
bool block_texts(vund_session *s, jint from, jint n, span *sp) {
  const size_t room = static_cast<size_t>(n ? n : 1);
  const char **p = static_cast<const char **>(malloc(room * sizeof *p));
  size_t *len = static_cast<size_t *>(malloc(room * sizeof *len));
  const bool ok = p && len;
  for (jsize k = 0; ok && k < k_ntexts; k++) {
    int got = vund_s_result_texts(s, from, n, k_row_texts[k].field, p, len);
    if (got < 0) got = 0;
    span *w = sp + k;
    for (jint r = 0; r < n; r++, w += k_ntexts)
      *w = r < got ? span{p[r], len[r]} : span{"", 0};
  }
  free(len);
  free(p);
  return ok;
}

// The texts beyond ASCII of rows [from, from + n) as UTF-16, decoded here in
// one go, so that a row makes such a string as cheaply as any other: the
// units in one char[] (wide[0]); for each row, the rank of its first such
// text among them above the bit mask of its fields that have one (wide[1]);
// the end offset of each such text's units (wide[2]). Left null when no text
// is beyond ASCII, and for texts that are not well-formed UTF-8, which the
// Java decoder reads. r[row] holds the mask of row's texts beyond ASCII
// and receives the rank above it. False with an exception pending.
constexpr int k_rank_shift = k_ntexts;
static_assert(k_ntexts <= 16, "a row's texts fit a mask below its rank");

bool wide_texts(JNIEnv *env, const span *sp, jint n, jint *r,
                jobjectArray wide) {
  // the texts beyond ASCII, and their bytes: room for their units
  size_t count = 0;
  size_t room = 0;
  for (jint row = 0; row < n; row++) {
    for (jsize k = 0; k < k_ntexts; k++) {
      if (!(r[row] >> k & 1)) continue;
      count++;
      room += sp[static_cast<size_t>(row) * k_ntexts + k].n;
    }
  }
  bool ok = true;
  if (count > 0 && count < (1u << (31 - k_rank_shift)) && room <= 0x7fffffff) {
    jchar *u = static_cast<jchar *>(malloc(room * sizeof(jchar)));
    jint *e = static_cast<jint *>(malloc(count * sizeof(jint)));
    ok = u && e;
    size_t rank = 0;
    size_t at = 0;
    for (jint row = 0; ok && row < n; row++) {
      jint mask = r[row];
      const size_t first = rank;
      for (jsize k = 0; k < k_ntexts; k++) {
        if (!(mask >> k & 1)) continue;
        const span &t = sp[static_cast<size_t>(row) * k_ntexts + k];
        const ptrdiff_t got = utf16_of(
            reinterpret_cast<const unsigned char *>(t.p), t.n, u + at, t.n);
        if (got < 0) {
          mask &= ~(1 << k);  // the Java decoder reads it
          continue;
        }
        at += static_cast<size_t>(got);
        e[rank++] = static_cast<jint>(at);
      }
      r[row] = static_cast<jint>(first << k_rank_shift) | mask;
    }
    jcharArray chars = ok ? env->NewCharArray(static_cast<jsize>(at)) : nullptr;
    jintArray rows = chars ? env->NewIntArray(n) : nullptr;
    jintArray ends =
        rows ? env->NewIntArray(static_cast<jsize>(rank)) : nullptr;
    if (ends) {
      env->SetCharArrayRegion(chars, 0, static_cast<jsize>(at), u);
      env->SetIntArrayRegion(rows, 0, n, r);
      env->SetIntArrayRegion(ends, 0, static_cast<jsize>(rank), e);
      env->SetObjectArrayElement(wide, 0, chars);
      env->SetObjectArrayElement(wide, 1, rows);
      env->SetObjectArrayElement(wide, 2, ends);
    } else if (!env->ExceptionCheck()) {
      env->ThrowNew(env->FindClass("java/lang/OutOfMemoryError"), "row texts");
    }
    ok = ends != nullptr;
    free(e);
    free(u);
  }
  return ok;
}

// The texts of rows [from, from + n), field after field, in one array;
// ends[k] receives the end offset of text k, and wide (room for three; NULL
// for the texts alone) those beyond ASCII as UTF-16 (wide_texts). NULL with
// an exception pending on exhausted memory, or for a bad range or a result
// beyond 2 GiB.
jbyteArray n_result_texts_wide(JNIEnv *env, jclass, jlong h, jint from, jint n,
                               jintArray ends, jobjectArray wide) {
  if (!row_range(S(h), from, n) || !ends ||
      env->GetArrayLength(ends) / k_ntexts < n ||
      (wide && env->GetArrayLength(wide) < 3)) {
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
  // each field of the block in one read; the library knows each text's
  // length: no strlen of every one
  if (!block_texts(S(h), from, n, sp)) {
    free(sp);
    free(off);
    env->ThrowNew(env->FindClass("java/lang/OutOfMemoryError"), "row texts");
    return nullptr;
  }
  size_t total = 0;
  for (size_t c = 0; c < cells; c++) {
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
  // for each row, the mask of its texts beyond ASCII, seen as they are copied
  jint *masks = a ? static_cast<jint *>(
                        malloc(static_cast<size_t>(n ? n : 1) * sizeof(jint)))
                  : nullptr;
  if (a && !masks) {
    env->ThrowNew(env->FindClass("java/lang/OutOfMemoryError"), "row texts");
    a = nullptr;
  }
  if (a) {
    // Straight into the array: the copy runs without JNI calls between.
    char *w = static_cast<char *>(env->GetPrimitiveArrayCritical(a, nullptr));
    if (w) {
      for (size_t c = 0; c < cells; c++) {
        if (c % k_ntexts == 0) masks[c / k_ntexts] = 0;
        if (!sp[c].n) continue;  // most fields of a short row are empty
        if (!copy_ascii(w, sp[c].p, sp[c].n))
          masks[c / k_ntexts] |= 1 << (c % k_ntexts);
        w += sp[c].n;
      }
      env->ReleasePrimitiveArrayCritical(a, w - total, 0);
      env->SetIntArrayRegion(ends, 0, static_cast<jsize>(cells), off);
      if (wide && !wide_texts(env, sp, n, masks, wide)) a = nullptr;
    } else {
      a = nullptr;  // OutOfMemoryError pending
    }
  }
  free(masks);
  free(off);
  free(sp);
  return a;
}

jbyteArray n_result_texts(JNIEnv *env, jclass c, jlong h, jint from, jint n,
                          jintArray ends) {
  return n_result_texts_wide(env, c, h, from, n, ends, nullptr);
}

// The numbers of rows [from, from + n), row after row, field after field;
// rows a read did not reach (the session taken meanwhile by another thread)
// as the accessors answer then.
jlongArray n_result_numbers(JNIEnv *env, jclass, jlong h, jint from, jint n) {
  if (!row_range(S(h), from, n)) {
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
  // a field of the block in one read, spread over the rows
  vund_session *s = S(h);
  long long *got = static_cast<long long *>(malloc((n ? n : 1) * sizeof *got));
  if (!got) {
    free(v);
    env->ThrowNew(env->FindClass("java/lang/OutOfMemoryError"), "row numbers");
    return nullptr;
  }
  for (jsize k = 0; k < k_nnumbers; k++) {
    const number_field &f = k_row_numbers[k];
    const int m = vund_s_result_numbers(s, from, n, f.field, got);
    jlong *w = v + k;
    for (jint r = 0; r < n; r++, w += k_nnumbers) *w = r < m ? got[r] : f.none;
  }
  free(got);
  jlongArray a = env->NewLongArray(static_cast<jsize>(cells));
  if (a) env->SetLongArrayRegion(a, 0, static_cast<jsize>(cells), v);
  free(v);
  return a;
}

// The categories of rows [from, from + n) in one array; ends[r] receives
// the end offset of row r's.
jintArray n_result_categories(JNIEnv *env, jclass, jlong h, jint from, jint n,
                              jintArray ends) {
  if (!row_range(S(h), from, n) || !ends || env->GetArrayLength(ends) < n) {
    env->ThrowNew(env->FindClass("java/lang/IllegalArgumentException"),
                  "row range");
    return nullptr;
  }
  jint *e = static_cast<jint *>(malloc((n ? n : 1) * sizeof(jint)));
  if (!e) {
    env->ThrowNew(env->FindClass("java/lang/OutOfMemoryError"), "categories");
    return nullptr;
  }
  // the counts in one read
  long long *count =
      static_cast<long long *>(malloc((n ? n : 1) * sizeof *count));
  if (!count) {
    free(e);
    env->ThrowNew(env->FindClass("java/lang/OutOfMemoryError"), "categories");
    return nullptr;
  }
  const int got =
      vund_s_result_numbers(S(h), from, n, VUND_NUM_category, count);
  jint total = 0;
  for (jint r = 0; r < n; r++) {
    if (r < got) total += static_cast<jint>(count[r]);
    e[r] = total;
  }
  free(count);
  jint *v = static_cast<jint *>(malloc((total ? total : 1) * sizeof(jint)));
  jintArray a = v ? env->NewIntArray(total) : nullptr;
  if (a) {
    jint w = 0;
    for (jint r = 0; r < n; r++) {
      for (jint end = e[r]; w < end; w++)
        v[w] = vund_s_result_category(S(h), from + r, w - (r ? e[r - 1] : 0));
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

jbyteArray n_result_field(JNIEnv *env, jclass, jlong h, jint i,
                          jbyteArray name) {
  cstr s(env, name);
  return bytes(env, s.oom ? "" : vund_s_result_field(S(h), i, s.p));
}

jint n_grab(JNIEnv *, jclass, jlong h, jint svc, jint i) {
  return vund_s_grab(S(h), svc, i);
}

// kind 0: VUND_RESULT_MAP, 1: QENTA_RESULT_MAP, 2: VUND_CAP_LIST; names into
// a byte[][], the values into values (as many as fit). The binding's enums
// are held to these.
struct code_row {
  const char *name;
  int value;
};

#define ROW_(name, value, meaning) {#name, value},
constexpr code_row k_result_codes[] = {VUND_RESULT_MAP(ROW_)};
constexpr code_row k_handler_codes[] = {QENTA_RESULT_MAP(ROW_)};
#undef ROW_
#define ROW_(name, bit, what) {#name, static_cast<int>(bit)},
constexpr code_row k_caps[] = {VUND_CAP_LIST(ROW_)};
#undef ROW_

struct code_list {
  const code_row *rows;
  jsize n;
};

#define ROWS_(a) \
  { a, static_cast<jsize>(sizeof a / sizeof a[0]) }
constexpr code_list k_code_lists[] = {ROWS_(k_result_codes),
                                      ROWS_(k_handler_codes), ROWS_(k_caps)};
#undef ROWS_

jobjectArray n_code_table(JNIEnv *env, jclass, jint kind, jintArray values) {
  constexpr jint lists = sizeof k_code_lists / sizeof k_code_lists[0];
  if (kind < 0 || kind >= lists) return str_array(env, 0);
  const code_row *t = k_code_lists[kind].rows;
  jsize n = k_code_lists[kind].n;
  jobjectArray a = str_array(env, n);
  jsize room = values ? env->GetArrayLength(values) : 0;
  for (jsize k = 0; a && k < n; k++) {
    if (!put(env, a, k, t[k].name)) return nullptr;
    jint v = t[k].value;
    if (k < room) env->SetIntArrayRegion(values, k, 1, &v);
  }
  return a;
}

jint n_indexer_count(JNIEnv *, jclass, jlong h) {
  return vund_s_indexer_count(S(h));
}
jint n_indexers_errored(JNIEnv *, jclass, jlong h) {
  return vund_s_indexers_errored(S(h));
}

jobjectArray n_indexer_strings(JNIEnv *env, jclass, jlong h, jint i) {
  jobjectArray a = str_array(env, 3);
  if (!a || !put(env, a, 0, vund_s_indexer_id(S(h), i)) ||
      !put(env, a, 1, vund_s_indexer_name(S(h), i)) ||
      !put(env, a, 2, vund_s_indexer_error(S(h), i)))
    return nullptr;
  return a;
}

jintArray n_indexer_numbers(JNIEnv *env, jclass, jlong h, jint i) {
  jint v[2] = {vund_s_indexer_status(S(h), i), vund_s_indexer_results(S(h), i)};
  jintArray a = env->NewIntArray(2);
  if (a) env->SetIntArrayRegion(a, 0, 2, v);
  return a;
}

jbyteArray n_result_json(JNIEnv *env, jclass, jlong h) {
  return bytes(env, vund_s_result_json(S(h)));
}

// Whether Secrets.mask might change the UTF-8 text [s, s + n): one of the
// needles (the keys' bytes, raw and encoded) occurs in it, or an '=' follows
// "?apikey" or "&apikey" in any case, or follows bytes that are not all
// ASCII (the Java test folds case beyond ASCII). No needles: always.
bool may_mask(JNIEnv *env, const char *s, size_t n, jobjectArray needles) {
  if (!needles) return true;
  const jsize k = env->GetArrayLength(needles);
  for (jsize i = 0; i < k; i++) {
    jbyteArray a =
        static_cast<jbyteArray>(env->GetObjectArrayElement(needles, i));
    if (!a) return true;
    cstr needle(env, a);
    const jsize len = env->GetArrayLength(a);
    env->DeleteLocalRef(a);
    if (needle.oom || len == 0 ||
        memmem(s, n, needle.p, static_cast<size_t>(len)))
      return true;
  }
  static const char k_param[] = "apikey";
  for (const char *eq = static_cast<const char *>(memchr(s, '=', n)); eq;
       eq = static_cast<const char *>(memchr(eq + 1, '=', n - (eq + 1 - s)))) {
    if (eq - s < 7) continue;
    const unsigned char *at = reinterpret_cast<const unsigned char *>(eq) - 7;
    bool ascii = true;
    for (int j = 0; j < 7; j++) ascii = ascii && at[j] < 0x80;
    if (!ascii) return true;
    if (at[0] != '?' && at[0] != '&') continue;
    bool param = true;
    for (int j = 0; j < 6; j++)
      param = param && (at[1 + j] | 0x20) == k_param[j];
    if (param) return true;
  }
  return false;
}

// The result JSON, read once: its UTF-16 units in a char[] when it is
// well-formed UTF-8 beyond ASCII (one decoding, straight from the library's
// text into the Java heap, no buffer of its size besides), else its bytes
// for the Java decoder, whose ASCII path is a copy. info[0] receives 1 when
// the masking of the needles' keys may change it, info[1] the number of
// units (the array has room for as many as the text has bytes).
jobject n_result_json_text(JNIEnv *env, jclass, jlong h, jobjectArray needles,
                           jintArray info) {
  const char *s = vund_s_result_json(S(h));
  if (!s) s = "";
  const size_t n = strlen(s);
  jint out[2] = {may_mask(env, s, n, needles) ? 1 : 0, 0};
  if (env->ExceptionCheck()) return nullptr;
  jobject r = nullptr;
  if (ascii_only(s, n) || n > 0x7fffffff) {
    r = bytes(env, s, n);
  } else {
    jcharArray a = env->NewCharArray(static_cast<jsize>(n));
    if (!a) return nullptr;  // OutOfMemoryError pending
    // The decoding runs without JNI calls between, a few ms for many MB.
    jchar *w = static_cast<jchar *>(env->GetPrimitiveArrayCritical(a, nullptr));
    const ptrdiff_t got =
        w ? utf16_of(reinterpret_cast<const unsigned char *>(s), n, w, n) : -1;
    if (w) env->ReleasePrimitiveArrayCritical(a, w, 0);
    env->ExceptionClear();
    if (got >= 0) {
      out[1] = static_cast<jint>(got);
      r = a;
    } else {
      env->DeleteLocalRef(a);
      r = bytes(env, s, n);
    }
  }
  if (r && info && env->GetArrayLength(info) >= 2)
    env->SetIntArrayRegion(info, 0, 2, out);
  return r;  // NULL with OutOfMemoryError pending
}

// Validation through the provider handler, with this binding's transport.
// out[0] receives the answer JSON.
jint n_validate(JNIEnv *env, jclass, jlong h, jbyteArray rt,
                jbyteArray settings, jobjectArray out) {
  cstr r(env, rt);
  cstr s(env, settings);
  if (r.oom || s.oom) return QENTA_E_BUFFER;
  const qenta_handler *q = vund_qenta_handler(r.p);
  if (!q || !q->validate) return QENTA_E_NOTSUPPORTED;
  const int cap = 8192;
  char *buf = static_cast<char *>(malloc(cap));
  if (!buf) return QENTA_E_BUFFER;
  buf[0] = '\0';
  int rc = q->validate(&C(h)->io, s.p, buf, cap);
  buf[cap - 1] = '\0';
  jbyteArray b = bytes(env, buf);
  free(buf);
  if (!b) return QENTA_E_BUFFER;  // OutOfMemoryError pending
  env->SetObjectArrayElement(out, 0, b);
  return rc;
}

jint n_queue(JNIEnv *, jclass, jlong h, jint svc, jint page, jint size) {
  return vund_s_queue(S(h), svc, page, size);
}
jint n_queue_count(JNIEnv *, jclass, jlong h) {
  return vund_s_queue_count(S(h));
}
jint n_queue_total(JNIEnv *, jclass, jlong h) {
  return vund_s_queue_total(S(h));
}

jbyteArray n_queue_json(JNIEnv *env, jclass, jlong h) {
  return bytes(env, vund_s_queue_json(S(h)));
}

// A null array is no ids; the library refuses it as it refuses none.
jint n_search_now(JNIEnv *env, jclass, jlong h, jint svc, jintArray ids) {
  jsize n = ids ? env->GetArrayLength(ids) : 0;
  int *v = static_cast<int *>(
      malloc(static_cast<size_t>(n > 0 ? n : 1) * sizeof(int)));
  if (!v) return VUND_ERR_OOM;
  if (n > 0) env->GetIntArrayRegion(ids, 0, n, reinterpret_cast<jint *>(v));
  int rc = vund_s_search_now(S(h), svc, ids ? v : nullptr, n);
  free(v);
  return rc;
}

jint n_command_status(JNIEnv *, jclass, jlong h, jint svc, jint id) {
  return vund_s_command_status(S(h), svc, id);
}

jbyteArray n_command_message(JNIEnv *env, jclass, jlong h) {
  return bytes(env, vund_s_command_message(S(h)));
}

jint n_command_result(JNIEnv *, jclass, jlong h) {
  return vund_s_command_result(S(h));
}

jint n_queue_remove(JNIEnv *, jclass, jlong h, jint svc, jint id, jint flags) {
  return vund_s_queue_remove(S(h), svc, id, static_cast<unsigned>(flags));
}

jint n_search_season(JNIEnv *, jclass, jlong h, jint svc, jint series,
                     jint season) {
  return vund_s_search_season(S(h), svc, series, season);
}

// Item lists: one native per list call, the items read field by field from
// VUND_ITEM_FIELDS, texts and numbers each in list order.
jint n_calendar(JNIEnv *, jclass, jlong h, jint svc, jlong start, jlong end) {
  return vund_s_calendar(S(h), svc, start, end);
}
jint n_history_since(JNIEnv *, jclass, jlong h, jint svc, jlong since) {
  return vund_s_history_since(S(h), svc, since);
}
jint n_wanted_missing(JNIEnv *, jclass, jlong h, jint svc, jint page,
                      jint size) {
  return vund_s_wanted_missing(S(h), svc, page, size);
}
jint n_health(JNIEnv *, jclass, jlong h, jint svc) {
  return vund_s_health(S(h), svc);
}
jint n_disk_space(JNIEnv *, jclass, jlong h, jint svc) {
  return vund_s_disk_space(S(h), svc);
}
jint n_item_count(JNIEnv *, jclass, jlong h) { return vund_s_item_count(S(h)); }
jint n_item_total(JNIEnv *, jclass, jlong h) { return vund_s_item_total(S(h)); }

#define ITEM_TEXT_TEXT(name) VUND_ITEM_##name,
#define ITEM_TEXT_NUMBER(name)
#define ITEM_TEXT_(name, value, kind, json) ITEM_TEXT_##kind(name)
constexpr int k_item_texts[] = {VUND_ITEM_FIELDS(ITEM_TEXT_)};
#define ITEM_NUM_TEXT(name)
#define ITEM_NUM_NUMBER(name) VUND_ITEM_##name,
#define ITEM_NUM_(name, value, kind, json) ITEM_NUM_##kind(name)
constexpr int k_item_numbers[] = {VUND_ITEM_FIELDS(ITEM_NUM_)};

jobjectArray n_item_texts(JNIEnv *env, jclass, jlong h, jint i) {
  constexpr jsize n = sizeof k_item_texts / sizeof k_item_texts[0];
  jobjectArray a = str_array(env, n);
  for (jsize k = 0; a && k < n; k++)
    if (!put(env, a, k, vund_s_item_text(S(h), i, k_item_texts[k])))
      return nullptr;
  return a;
}

jlongArray n_item_numbers(JNIEnv *env, jclass, jlong h, jint i) {
  constexpr jsize n = sizeof k_item_numbers / sizeof k_item_numbers[0];
  jlong v[n];
  for (jsize k = 0; k < n; k++)
    v[k] = vund_s_item_number(S(h), i, k_item_numbers[k]);
  return java_array(env, v, n);
}

jbyteArray n_items_json(JNIEnv *env, jclass, jlong h) {
  return bytes(env, vund_s_items_json(S(h)));
}

#define M(name, sig, fn)                               \
  {                                                    \
    const_cast<char *>(name), const_cast<char *>(sig), \
        reinterpret_cast<void *>(fn)                   \
  }
#define B "[B"
#define BB "[[B"

const JNINativeMethod k_methods[] = {
    M("open", "()J", n_open),
    M("close", "(J)I", n_close),
    M("version", "()" B, n_version),
    M("strerror", "(I)" B, n_strerror),
    M("lastRc", "(J)I", n_last_rc),
    M("lastHttpCode", "(J)I", n_last_http),
    M("lastError", "(J)" B, n_last_error),
    M("warnings", "(J)" BB, n_warnings),
    M("testLog", "(J)" BB, n_test_log),
    M("reset", "(J)V", n_reset),
    M("configure", "(JI" B "IZ" B ")I", n_configure),
    M("baseUrl", "(JI)" B, n_base_url),
    M("defaultPort", "(I)I", n_default_port),
    M("setTransport", "(JLjava/lang/Object;Z)V", n_set_transport),
    M("configureUrl", "(JI" B B ")I", n_configure_url),
    M("setHeader", "(JI" B B ")I", n_set_header),
    M("serviceVersion", "(JI)" B, n_service_version),
    M("retryAfterSeconds", "(J)I", n_retry_after),
    M("setTimeoutMs", "(JI)V", n_set_timeout),
    M("timeoutMs", "(J)I", n_timeout),
    M("setDeadlineMs", "(JI)V", n_set_deadline),
    M("deadlineMs", "(J)I", n_deadline),
    M("takeTransportError", "(J)" B, n_take_terr),
    M("takeSent", "(J)I", n_take_sent),
    M("imdbNumeric", "(" B ")" B, n_imdb_numeric),
    M("test", "(JI)I", n_test),
    M("rootFolder", "(J)" B, n_rootfolder),
    M("qualityProfileIds", "(J)[I", n_qp_ids),
    M("qualityProfileNames", "(J)" BB, n_qp_names),
    M("search", "(JII" B B B ")I", n_search),
    M("searchStage", "(J)I", n_stage),
    M("lookup", "(JI" B B ")I", n_lookup),
    M("lookupCount", "(J)I", n_lookup_count),
    M("lookupMatch", "(J)I", n_lookup_match),
    M("lookupTexts", "(JI)" BB, n_lookup_texts),
    M("lookupNumbers", "(JI)[I", n_lookup_numbers),
    M("libraryFind", "(JII)I", n_library_find),
    M("releases", "(JIIII)I", n_releases),
    M("armLibraryWrites", "(JZ)V", n_arm),
    M("libraryWritesArmed", "(J)Z", n_armed),
    M("add", "(JII" B "I)I", n_add),
    M("searchOrAdd", "(JI" B B "II" B ")I", n_search_or_add),
    M("parse", "(JI" B ")I", n_parse),
    M("parseBytes", "(JI" B "I)I", n_parse_bytes),
    M("resultCount", "(J)I", n_result_count),
    M("fieldNames", "(II)" BB, n_field_names),
    M("resultTexts", "(JII[I)" B, n_result_texts),
    M("resultTexts", "(JII[I[Ljava/lang/Object;)" B, n_result_texts_wide),
    M("resultNumbers", "(JII)[J", n_result_numbers),
    M("resultCategories", "(JII[I)[I", n_result_categories),
    M("resultField", "(JI" B ")" B, n_result_field),
    M("grab", "(JII)I", n_grab),
    M("serviceCount", "()I", n_svc_count),
    M("serviceName", "(I)" B, n_svc_name),
    M("serviceCaps", "(I)I", n_svc_caps),
    M("codeTable", "(I[I)" BB, n_code_table),
    M("indexerCount", "(J)I", n_indexer_count),
    M("indexersErrored", "(J)I", n_indexers_errored),
    M("indexerStrings", "(JI)" BB, n_indexer_strings),
    M("indexerNumbers", "(JI)[I", n_indexer_numbers),
    M("resultJson", "(J)" B, n_result_json),
    M("resultJsonText", "(J" BB "[I)Ljava/lang/Object;", n_result_json_text),
    M("validate", "(J" B B BB ")I", n_validate),
    M("queue", "(JIII)I", n_queue),
    M("queueCount", "(J)I", n_queue_count),
    M("queueTotal", "(J)I", n_queue_total),
    M("queueTexts", "(JI)" BB, n_queue_texts),
    M("queueNumbers", "(JI)[J", n_queue_numbers),
    M("queueJson", "(J)" B, n_queue_json),
    M("searchNow", "(JI[I)I", n_search_now),
    M("commandStatus", "(JII)I", n_command_status),
    M("commandMessage", "(J)" B, n_command_message),
    M("commandResult", "(J)I", n_command_result),
    M("queueRemove", "(JIII)I", n_queue_remove),
    M("searchSeason", "(JIII)I", n_search_season),
    M("calendar", "(JIJJ)I", n_calendar),
    M("historySince", "(JIJ)I", n_history_since),
    M("wantedMissing", "(JIII)I", n_wanted_missing),
    M("health", "(JI)I", n_health),
    M("diskSpace", "(JI)I", n_disk_space),
    M("itemCount", "(J)I", n_item_count),
    M("itemTotal", "(J)I", n_item_total),
    M("itemTexts", "(JI)" BB, n_item_texts),
    M("itemNumbers", "(JI)[J", n_item_numbers),
    M("itemsJson", "(J)" B, n_items_json),
};

jclass global_class(JNIEnv *env, const char *name) {
  jclass local = env->FindClass(name);
  if (!local) return nullptr;
  // FindClass gives a local reference that ends with JNI_OnLoad. The global one remains usable in
  // later calls and keeps the class from being unloaded, which the method and field ids taken from
  // it depend on.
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
      "(Ljava/lang/Object;Z[B[BI)Lkestrune/indexer/Native$Answer;");
  g_exchange = g_dispatch
                   ? env->GetStaticMethodID(g_native, "exchange",
                                            "(Ljava/lang/Object;[B[B[[B[B[BI)"
                                            "Lkestrune/indexer/Native$Answer;")
                   : nullptr;
  g_describe = g_exchange
                   ? env->GetStaticMethodID(g_native, "describe",
                                            "(Ljava/lang/Throwable;[B)[B")
                   : nullptr;
  g_ans_status =
      g_describe ? env->GetFieldID(g_answer, "status", "I") : nullptr;
  g_ans_body = g_ans_status ? env->GetFieldID(g_answer, "body", "[B") : nullptr;
  g_ans_headers =
      g_ans_body ? env->GetFieldID(g_answer, "headers", "[B") : nullptr;
  if (!g_ans_headers) return JNI_ERR;
  if (env->RegisterNatives(g_native, k_methods,
                           sizeof k_methods / sizeof k_methods[0]) != 0)
    return JNI_ERR;
  g_vm = vm;
  return JNI_VERSION_1_6;
}
