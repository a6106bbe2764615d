// services.cpp - the services as the library lists them (see services.h).
#include "services.h"

#include <string.h>

#include <vector>

#include "kestrune-quorvane-indexer-client.h"

namespace {

// Words of the library's service names, made once.
const std::vector<std::string> &words() {
  // Built on the first call and kept, so the references service_word returns stay valid. The
  // position in the vector is the service's index.
  static const std::vector<std::string> w = [] {
    std::vector<std::string> v;
    for (int s = 0; s < service_count(); s++) {
      std::string t = vund_service_name(s);
      for (char &c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      v.push_back(t);
    }
    return v;
  }();
  return w;
}

// Members a row leaves out keep their defaults from services.h: the prowlarr row changes
// search_kinds alone.
struct terms_row {
  const char *word;
  service_terms terms;
};

// Only what the library does not publish; keyed by the service's word, not
// its index.
constexpr terms_row k_terms[] = {
    {"sonarr",
     {.item = "series",
      .ext_option = "tvdb",
      .ext_label = "TVDB",
      .episodic = true,
      .ids_option = "episode-id",
      .id_item = "episode",
      .id_items = "episodes"}},
    {"radarr",
     {.item = "movie",
      .ext_option = "tmdb",
      .ext_label = "TMDb",
      .ids_option = "movie",
      .id_item = "movie",
      .id_items = "movies"}},
    {"prowlarr", {.search_kinds = true}},
};

constexpr service_terms k_generic = {};

}  // namespace

int service_count() { return vund_service_count(); }

const char *service_name(int svc) { return vund_service_name(svc); }

// An index out of range gives the static empty string, so callers need no check of their own and
// the reference never dangles.
const std::string &service_word(int svc) {
  static const std::string none;
  const std::vector<std::string> &w = words();
  return svc >= 0 && static_cast<size_t>(svc) < w.size() ? w[svc] : none;
}

std::string service_runtime(int svc) {
  std::string t = service_word(svc);
  for (char &c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return t;
}

// Comparing with caps, not with zero, demands all the bits: a service with bit 1 fails for caps 3.
// A caps of 0 holds for every service.
bool service_can(int svc, unsigned caps) {
  return (vund_service_caps(svc) & caps) == caps;
}

std::string service_words(unsigned caps, const char *sep, const char *last) {
  // Collected first because the separator depends on which match is the final one. Three matches
  // are joined by sep, then last; two by last alone; none give an empty string.
  std::vector<int> with;
  for (int s = 0; s < service_count(); s++)
    if (service_can(s, caps)) with.push_back(s);
  std::string out;
  for (size_t i = 0; i < with.size(); i++) {
    if (i > 0) out += i + 1 == with.size() ? last : sep;
    out += service_word(with[i]);
  }
  return out;
}

// The match is exact, so "Sonarr" with a capital gives -1.
int service_of_word(const std::string &w) {
  for (int s = 0; s < service_count(); s++)
    if (w == service_word(s)) return s;
  return -1;
}

// An index out of range has an empty word, matches no row and gets the generic terms.
const service_terms &service_terms_of(int svc) {
  for (const terms_row &t : k_terms)
    if (service_word(svc) == t.word) return t.terms;
  return k_generic;
}
