// mask.cpp - one pass over the text: at each place either a link is kept
// whole, a registered key is masked, a key parameter's value is masked, or
// the byte is copied. Every step moves forward, so masking ends for every
// key, "*" and the like included. A JSON document is walked token by token
// and only its string values go through that pass.
#include "mask.h"

#include <strings.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

struct key_entry {
  std::string raw;
  bool word_first, word_last;  // edges that need a token boundary
};

std::vector<key_entry> g_keys;  // longest first
bool g_first[256];              // bytes a writing of a key can start with
bool g_whole = false;

const char *const k_params[] = {"jackett_apikey", "apikey", "passkey"};

bool is_word(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9');
}

int hex_digit(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte written as two hex digits at p, -1 when there are none.
int hex2(std::string_view s, size_t p) {
  if (p > s.size() || s.size() - p < 2) return -1;
  int a = hex_digit(s[p]), b = hex_digit(s[p + 1]);
  return a < 0 || b < 0 ? -1 : a * 16 + b;
}

// A character of the text and how it is written.
struct unit {
  int ch;
  size_t len;  // 0: none
  int level;   // percent-encodings around it
};

// The character at p, percent-decoded up to twice ("%26", "%2526").
unit unit_at(std::string_view s, size_t p) {
  if (s[p] == '%') {
    int h = hex2(s, p + 1);
    int h2 = h == '%' ? hex2(s, p + 3) : -1;
    if (h2 >= 0) return {h2, 5, 2};
    if (h >= 0) return {h, 3, 1};
  }
  return {static_cast<unsigned char>(s[p]), 1, 0};
}

// The JSON escape at p (len 0 when none starts there); ch is its code unit.
unit escape_at(std::string_view s, size_t p) {
  if (p + 1 >= s.size() || s[p] != '\\') return {0, 0, 0};
  switch (s[p + 1]) {
    case '"':
      return {'"', 2, 0};
    case '\\':
      return {'\\', 2, 0};
    case '/':
      return {'/', 2, 0};
    case 'b':
      return {'\b', 2, 0};
    case 'f':
      return {'\f', 2, 0};
    case 'n':
      return {'\n', 2, 0};
    case 'r':
      return {'\r', 2, 0};
    case 't':
      return {'\t', 2, 0};
    case 'u': {
      int a = hex2(s, p + 2), b = a < 0 ? -1 : hex2(s, p + 4);
      if (b >= 0) return {a * 256 + b, 6, 0};
      return {0, 0, 0};
    }
    default:
      return {0, 0, 0};
  }
}

// Calls f(len) for each way the text at p writes the byte b: as itself, '+'
// for a space, "%HH" or "%25HH" in any hex case, or a JSON escape. Inside a
// JSON string a backslash always starts an escape.
template <class F>
void forms(std::string_view s, size_t p, unsigned char b, bool in_json, F f) {
  if (p >= s.size()) return;
  unsigned char c = static_cast<unsigned char>(s[p]);
  if (c == b && !(in_json && c == '\\')) f(1);
  if (c == '+' && b == ' ') f(1);
  if (c == '%') {
    int h = hex2(s, p + 1);
    if (h == b) f(3);
    if (h == '%' && hex2(s, p + 3) == b) f(5);
  }
  if (c == '\\') {
    unit e = escape_at(s, p);
    if (e.len && e.ch < 0x80 && e.ch == b) f(e.len);
  }
}

// The character before i and the one at e, decoded as a match's neighbours.
int before(std::string_view s, size_t i) {
  if (i >= 5 && s[i - 5] == '%' && hex2(s, i - 4) == '%' && hex2(s, i - 2) >= 0)
    return hex2(s, i - 2);
  if (i >= 3 && s[i - 3] == '%' && hex2(s, i - 2) >= 0) return hex2(s, i - 2);
  if (i >= 6 && s[i - 6] == '\\' && escape_at(s, i - 6).len == 6)
    return escape_at(s, i - 6).ch;
  if (i >= 2 && escape_at(s, i - 2).len == 2) return escape_at(s, i - 2).ch;
  return static_cast<unsigned char>(s[i - 1]);
}

int after(std::string_view s, size_t e) {
  unit u = unit_at(s, e);
  if (u.len > 1) return u.ch;
  unit x = escape_at(s, e);
  return x.len ? x.ch : static_cast<unsigned char>(s[e]);
}

bool continuation(std::string_view s, size_t p) {
  return p < s.size() && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80;
}

// Masking settings of one call.
struct masker {
  bool whole = false;
  bool in_json = false;  // the text is the inside of a JSON string
  bool stop[256] = {};   // bytes where something may start
  std::vector<size_t> cur, next;

  masker(bool whole_links, bool json) : whole(whole_links), in_json(json) {
    for (int c = 0; c < 256; c++) stop[c] = g_first[c];
    for (unsigned char c : {'?', '&', ';', '%'}) stop[c] |= !whole;
    for (unsigned char c : {'h', 'H', 'm', 'M'}) stop[c] |= whole;
    stop[static_cast<unsigned char>('\\')] |= json;
  }

  bool edges_ok(std::string_view s, size_t i, size_t e,
                const key_entry &k) const {
    // never half a UTF-8 sequence of a document
    if (in_json && (continuation(s, i) || continuation(s, e))) return false;
    if (k.word_first && i > 0 && is_word(before(s, i))) return false;
    if (k.word_last && e < s.size() && is_word(after(s, e))) return false;
    return true;
  }

  // End of a writing of k that starts at i, 0 when none. The ends reachable
  // after each byte of the key are followed together, so a byte with two
  // writings ('%' as itself or as "%25") costs no backtracking.
  size_t key_end(std::string_view s, size_t i, const key_entry &k) {
    cur.assign(1, i);
    for (unsigned char b : k.raw) {
      next.clear();
      for (size_t p : cur)
        forms(s, p, b, in_json, [&](size_t len) {
          if (std::find(next.begin(), next.end(), p + len) == next.end())
            next.push_back(p + len);
        });
      if (next.empty()) return 0;
      cur.swap(next);
    }
    std::sort(cur.begin(), cur.end(), std::greater<size_t>());
    for (size_t e : cur)
      if (edges_ok(s, i, e, k)) return e;
    return 0;
  }

  size_t any_key_end(std::string_view s, size_t i) {
    if (!g_first[static_cast<unsigned char>(s[i])]) return 0;
    for (const key_entry &k : g_keys)
      if (size_t e = key_end(s, i, k)) return e;
    return 0;
  }

  // A key parameter at i: a delimiter ('?', '&', ';'), a parameter name and
  // '=', the delimiter and '=' plain or percent-encoded once or twice. Sets
  // *value to where its value starts and *end to where it ends: at a
  // delimiter encoded no deeper than the parameter, or at the end of the
  // link. A registered key in the value is skipped whole, whatever it holds.
  bool param_at(std::string_view s, size_t i, size_t *value, size_t *end) {
    unit d = unit_at(s, i);
    if (d.ch != '?' && d.ch != '&' && d.ch != ';') return false;
    for (const char *name : k_params) {
      size_t at = i + d.len;
      std::string_view n(name);
      if (s.size() - at < n.size() ||
          strncasecmp(s.data() + at, n.data(), n.size()) != 0)
        continue;
      at += n.size();
      if (at >= s.size()) continue;
      unit eq = unit_at(s, at);
      if (eq.ch != '=') continue;
      int level = std::max(d.level, eq.level);
      at += eq.len;
      size_t j = at;
      while (j < s.size()) {
        if (size_t k = any_key_end(s, j)) {
          j = k;
          continue;
        }
        unsigned char c = static_cast<unsigned char>(s[j]);
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '<' ||
            c == '>' || c == '\\')
          break;
        unit u = unit_at(s, j);
        if (u.level <= level && (u.ch == '&' || u.ch == '#' || u.ch == ';'))
          break;
        j++;
      }
      *value = at;
      *end = j;
      return true;
    }
    return false;
  }

  void run(std::string_view s, std::string *out, FILE *f) {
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
      if ((e = any_key_end(s, i)) > 0) {
        *out += "***";
        i = e;
        continue;
      }
      if (!whole && param_at(s, i, &v, &e)) {
        out->append(s.data() + i, v - i);
        *out += "***";
        i = e;
        continue;
      }
      // An escape is copied whole: no match starts inside it.
      size_t len = in_json ? std::max<size_t>(escape_at(s, i).len, 1) : 1;
      out->append(s.data() + i, len);
      i += len;
    }
  }

  static bool starts_ci(std::string_view s, size_t at, std::string_view w) {
    return s.size() - at >= w.size() &&
           strncasecmp(s.data() + at, w.data(), w.size()) == 0;
  }

  // Length of the link starting at i, 0 when none starts there.
  static size_t link_at(std::string_view s, size_t i) {
    if (!starts_ci(s, i, "http://") && !starts_ci(s, i, "https://") &&
        !starts_ci(s, i, "magnet:"))
      return 0;
    size_t j = i;
    while (j < s.size()) {
      unsigned char c = static_cast<unsigned char>(s[j]);
      if (c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '<' ||
          c == '>' || c == '\\')
        break;
      j++;
    }
    return j - i;
  }
};

// ---- JSON documents ---------------------------------------------------------

// End of the string starting with the quote at i, 0 when it is not one.
size_t string_end(std::string_view s, size_t i) {
  for (size_t j = i + 1; j < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[j]);
    if (c == '"') return j + 1;
    if (c < 0x20) return 0;
    if (c == '\\') {
      size_t len = escape_at(s, j).len;
      if (!len) return 0;
      j += len;
    } else {
      j++;
    }
  }
  return 0;
}

// End of the number or literal at i, 0 when none starts there.
size_t scalar_end(std::string_view s, size_t i) {
  for (std::string_view w : {"true", "false", "null"})
    if (s.substr(i, w.size()) == w) return i + w.size();
  auto digits = [&](size_t j) {
    size_t k = j;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') k++;
    return k;
  };
  size_t j = i;
  if (j < s.size() && s[j] == '-') j++;
  size_t k = digits(j);
  if (k == j) return 0;
  j = k;
  if (j < s.size() && s[j] == '.') {
    k = digits(j + 1);
    if (k == j + 1) return 0;
    j = k;
  }
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    j++;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) j++;
    k = digits(j);
    if (k == j) return 0;
    j = k;
  }
  return j;
}

// Walks the JSON text s. With m set, copies it to out (and f) with the
// insides of string values masked. false when s is not one JSON value.
bool walk_json(std::string_view s, masker *m, std::string *out, FILE *f) {
  enum { VALUE, FIRST_VALUE, KEY, FIRST_KEY, COLON, AFTER } want = VALUE;
  std::vector<char> open;  // '{' and '[' not yet closed
  size_t i = 0;
  auto copy = [&](size_t to) {
    if (m) out->append(s.data() + i, to - i);
    i = to;
  };
  while (true) {
    size_t j = i;
    while (j < s.size() &&
           (s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r'))
      j++;
    copy(j);
    if (i >= s.size()) break;
    if (m && f && out->size() >= (1u << 20)) {
      fwrite(out->data(), 1, out->size(), f);
      out->clear();
    }
    char c = s[i];
    switch (want) {
      case FIRST_VALUE:
      case FIRST_KEY:
        if (c == (want == FIRST_KEY ? '}' : ']')) {
          open.pop_back();
          copy(i + 1);
          want = AFTER;
        } else {
          want = want == FIRST_KEY ? KEY : VALUE;
        }
        break;
      case KEY: {
        size_t e = c == '"' ? string_end(s, i) : 0;
        if (!e) return false;
        copy(e);
        want = COLON;
        break;
      }
      case COLON:
        if (c != ':') return false;
        copy(i + 1);
        want = VALUE;
        break;
      case VALUE:
        if (c == '{' || c == '[') {
          open.push_back(c);
          copy(i + 1);
          want = c == '{' ? FIRST_KEY : FIRST_VALUE;
        } else if (c == '"') {
          size_t e = string_end(s, i);
          if (!e) return false;
          if (m) {
            *out += '"';
            m->run(s.substr(i + 1, e - i - 2), out, f);
            *out += '"';
          }
          i = e;
          want = AFTER;
        } else {
          size_t e = scalar_end(s, i);
          if (!e) return false;
          copy(e);
          want = AFTER;
        }
        break;
      case AFTER:
        if (open.empty()) return false;
        if (c == ',') {
          copy(i + 1);
          want = open.back() == '{' ? KEY : VALUE;
        } else if (c == (open.back() == '{' ? '}' : ']')) {
          open.pop_back();
          copy(i + 1);
        } else {
          return false;
        }
        break;
    }
  }
  return want == AFTER && open.empty();
}

void mask_json_to(std::string_view doc, bool whole, std::string *out, FILE *f) {
  if (walk_json(doc, nullptr, nullptr, nullptr)) {
    masker m(whole, true);
    walk_json(doc, &m, out, f);
  } else {
    masker m(whole, false);
    m.run(doc, out, f);
  }
  if (f) fwrite(out->data(), 1, out->size(), f);
}

}  // namespace

void mask_add_key(const std::string &key) {
  if (key.empty()) return;
  for (const key_entry &k : g_keys)
    if (k.raw == key) return;
  key_entry k{key, is_word(static_cast<unsigned char>(key.front())),
              is_word(static_cast<unsigned char>(key.back()))};
  auto at = std::find_if(g_keys.begin(), g_keys.end(), [&](const key_entry &x) {
    return x.raw.size() < key.size();
  });
  g_keys.insert(at, k);
  g_first[static_cast<unsigned char>(key[0])] = true;
  g_first[static_cast<unsigned char>('%')] = true;
  g_first[static_cast<unsigned char>('\\')] = true;
  if (key[0] == ' ') g_first[static_cast<unsigned char>('+')] = true;
}

void mask_clear_keys() {
  g_keys.clear();
  std::fill(std::begin(g_first), std::end(g_first), false);
}

void mask_set_whole_links(bool on) { g_whole = on; }
bool mask_whole_links() { return g_whole; }

std::string mask_text(std::string_view s, bool whole_links) {
  std::string out;
  out.reserve(s.size());
  masker m(whole_links, false);
  m.run(s, &out, nullptr);
  return out;
}

std::string mask_shown(std::string_view s) { return mask_text(s, g_whole); }
std::string mask_diag(std::string_view s) { return mask_text(s, false); }

std::string mask_json(std::string_view doc, bool whole_links) {
  std::string out;
  out.reserve(doc.size());
  mask_json_to(doc, whole_links, &out, nullptr);
  return out;
}

void mask_write_json(FILE *f, std::string_view doc) {
  std::string out;
  mask_json_to(doc, g_whole, &out, f);
}
