// bench_jni.cpp - the C side of the Java binding's benchmark: the same
// answer, searched or parsed, and every row accessor the binding reads,
// called straight from C in the same process.
#include <jni.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "kestrune-quorvane-indexer-client.h"

namespace {

long long now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Every accessor the binding reads, texts with their lengths (a host needs
// them to use a text); a sum keeps the compiler from dropping the reads.
unsigned long long read_rows() {
  unsigned long long sum = 0;
  const int n = vund_result_count();
  for (int i = 0; i < n; i++) {
    const char *t[] = {vund_result_title(i),         vund_result_tracker(i),
                       vund_result_tracker_id(i),    vund_result_guid(i),
                       vund_result_link(i),          vund_result_details(i),
                       vund_result_magnet(i),        vund_result_info_hash(i),
                       vund_result_category_desc(i), vund_result_imdb(i),
                       vund_result_tmdb(i),          vund_result_tvdb(i)};
    for (const char *s : t) sum += strlen(s);
    unsigned long long size = 0;
    vund_result_size(i, &size);
    sum += size + static_cast<unsigned>(vund_result_seeders(i)) +
           static_cast<unsigned>(vund_result_peers(i)) +
           static_cast<unsigned>(vund_result_files(i)) +
           static_cast<unsigned long long>(vund_result_publish_date(i)) +
           static_cast<unsigned>(vund_result_download_volume_factor(i)) +
           static_cast<unsigned>(vund_result_season(i)) +
           static_cast<unsigned>(vund_result_episode(i)) +
           static_cast<unsigned>(vund_result_full_season(i));
    const int c = vund_result_category_count(i);
    for (int k = 0; k < c; k++)
      sum += static_cast<unsigned>(vund_result_category(i, k));
  }
  return sum;
}

}  // namespace

// mode bit 0: also write the result JSON; bit 1: a search through the
// scripted transport instead of the offline parse. Returns the time taken in
// nanoseconds, or -1 when the rows did not come (rows is the count wanted).
extern "C" JNIEXPORT jlong JNICALL Java_kestrune_bench_BindingBench_cRun(
    JNIEnv *env, jclass, jbyteArray answer, jint mode, jint rows) {
  jsize n = env->GetArrayLength(answer);
  char *text = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
  if (!text) return -1;
  env->GetByteArrayRegion(answer, 0, n, reinterpret_cast<jbyte *>(text));
  text[n] = '\0';
  const bool search = (mode & 2) != 0;
  const char *url =
      "http://127.0.0.1:9117/api/v2.0/indexers/all/"
      "results?apikey=bench-key&Query=kestrel";
  if (search) {
    // No reset: the search itself releases the previous set, as the
    // binding's call does, inside the time taken.
    vund_jackett_configure("127.0.0.1", 9117, 0, "bench-key");
    vund_use_fake();
    vund_fake_set(url, 200, text);
  }
  long long t0 = now_ns();
  int rc =
      search ? vund_jackett_search_query("kestrel") : vund_parse_jackett(text);
  unsigned long long sum = read_rows();
  if (mode & 1) sum += strlen(vund_result_json());
  long long t1 = now_ns();
  free(text);
  if (rc < 0 || vund_result_count() != rows || sum == 0) return -1;
  return static_cast<jlong>(t1 - t0);
}
