// mask.cpp - one pass over the text: at each place either a link is kept
// whole, a key parameter's value is masked, a registered key is masked, or
// the byte is copied. Every step moves forward, so masking ends for every
// key, "*" and the like included.
#include "mask.h"

#include <strings.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<std::string> g_forms;  // longest first
bool g_first[256];                 // first bytes of the forms
bool g_whole = false;

const char *const k_params[] = {"jackett_apikey", "apikey", "passkey"};

std::string pct(const std::string &s, const char *hex) {
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string json_escaped(const std::string &s, const char *hex) {
  std::string out;
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

void add_form(const std::string &f) {
  if (f.empty() ||
      std::find(g_forms.begin(), g_forms.end(), f) != g_forms.end())
    return;
  g_forms.push_back(f);
  std::stable_sort(g_forms.begin(), g_forms.end(),
                   [](const std::string &a, const std::string &b) {
                     return a.size() > b.size();
                   });
  g_first[static_cast<unsigned char>(f[0])] = true;
}

bool starts_ci(std::string_view s, size_t at, std::string_view w) {
  return s.size() - at >= w.size() &&
         strncasecmp(s.data() + at, w.data(), w.size()) == 0;
}

bool ends_link(unsigned char c) {
  return c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '<' ||
         c == '>' || c == '\\';
}

// Length of the link starting at i, 0 when none starts there.
size_t link_at(std::string_view s, size_t i) {
  if (!starts_ci(s, i, "http://") && !starts_ci(s, i, "https://") &&
      !starts_ci(s, i, "magnet:"))
    return 0;
  size_t j = i;
  while (j < s.size() && !ends_link(static_cast<unsigned char>(s[j]))) j++;
  return j - i;
}

// A key parameter at i: a delimiter ('?', '&', ';' or their percent forms),
// a parameter name and '=' (or "%3D"). Sets *value to where its value
// starts and *end to where it ends.
bool param_at(std::string_view s, size_t i, size_t *value, size_t *end) {
  size_t d = 0;
  bool encoded = false;
  if (s[i] == '?' || s[i] == '&' || s[i] == ';') {
    d = 1;
  } else if (starts_ci(s, i, "%3F") || starts_ci(s, i, "%26")) {
    d = 3;
    encoded = true;
  } else {
    return false;
  }
  for (const char *name : k_params) {
    size_t at = i + d;
    std::string_view n(name);
    if (!starts_ci(s, at, n)) continue;
    at += n.size();
    if (at < s.size() && s[at] == '=') {
      at += 1;
    } else if (starts_ci(s, at, "%3D")) {
      at += 3;
      encoded = true;
    } else {
      continue;
    }
    size_t j = at;
    while (j < s.size()) {
      unsigned char c = static_cast<unsigned char>(s[j]);
      if (c == '&' || c == '#' || c == ';' || ends_link(c)) break;
      if (encoded && starts_ci(s, j, "%26")) break;
      j++;
    }
    *value = at;
    *end = j;
    return true;
  }
  return false;
}

void run_mask(std::string_view s, bool whole, std::string *out, FILE *f) {
  bool stop[256];
  for (int c = 0; c < 256; c++) stop[c] = g_first[c];
  for (unsigned char c : {'?', '&', ';', '%'}) stop[c] |= !whole;
  for (unsigned char c : {'h', 'H', 'm', 'M'}) stop[c] |= whole;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && !stop[static_cast<unsigned char>(s[j])]) j++;
    out->append(s.data() + i, j - i);
    i = j;
    if (i >= s.size()) break;
    if (f && out->size() >= (1u << 20)) {
      fwrite(out->data(), 1, out->size(), f);
      out->clear();
    }
    size_t n = 0, v = 0, e = 0;
    if (whole && (n = link_at(s, i)) > 0) {
      out->append(s.data() + i, n);
      i += n;
      continue;
    }
    if (!whole && param_at(s, i, &v, &e)) {
      out->append(s.data() + i, v - i);
      *out += "***";
      i = e;
      continue;
    }
    bool hit = false;
    for (const std::string &k : g_forms) {
      if (s.compare(i, k.size(), k) == 0) {
        *out += "***";
        i += k.size();
        hit = true;
        break;
      }
    }
    if (!hit) *out += s[i++];
  }
  if (f) fwrite(out->data(), 1, out->size(), f);
}

}  // namespace

void mask_add_key(const std::string &key) {
  if (key.empty()) return;
  add_form(key);
  add_form(pct(key, "0123456789ABCDEF"));
  add_form(pct(key, "0123456789abcdef"));
  add_form(json_escaped(key, "0123456789abcdef"));
  add_form(json_escaped(key, "0123456789ABCDEF"));
}

void mask_clear_keys() {
  g_forms.clear();
  std::fill(std::begin(g_first), std::end(g_first), false);
}

void mask_set_whole_links(bool on) { g_whole = on; }
bool mask_whole_links() { return g_whole; }

std::string mask_text(std::string_view s, bool whole_links) {
  std::string out;
  out.reserve(s.size());
  run_mask(s, whole_links, &out, nullptr);
  return out;
}

std::string mask_shown(std::string_view s) { return mask_text(s, g_whole); }
std::string mask_diag(std::string_view s) { return mask_text(s, false); }

void mask_write(FILE *f, std::string_view s) {
  std::string out;
  run_mask(s, g_whole, &out, f);
}
