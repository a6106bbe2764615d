// headers.cpp - what the library reads from an answer's header lines
// (version, Retry-After, Deprecation), HTTP dates, header-name tokens, and
// the masking that keeps keys and header values out of every text.
#include <limits.h>
#include <string.h>
#include <time.h>

#include <string_view>

#include "frame/frame.h"

using std::string_view;

int64_t (*g_vund_wall_clock)(void);

int64_t vund_wall_s(void) {
  if (g_vund_wall_clock) return g_vund_wall_clock();
  return static_cast<int64_t>(time(nullptr));
}

static bool is_alpha(unsigned char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}
static bool is_digit(unsigned char ch) { return ch >= '0' && ch <= '9'; }
static bool is_alnum(unsigned char ch) { return is_alpha(ch) || is_digit(ch); }

static bool ieq(string_view a, string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool vund_http_token(const char *name) {
  if (!name || !*name) return false;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
       *p; p++)
    if (!is_alnum(*p) && !strchr("!#$%&'*+-.^_`|~", *p)) return false;
  return true;
}

// ---- HTTP dates ------------------------------------------------------------

namespace {

// Days from 1970-01-01 to y-m-d of the proleptic Gregorian calendar.
constexpr int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
static_assert(days_from_civil(1994, 11, 6) == 9075, "a known day");

struct scan {
  string_view s;
  size_t i = 0;
  bool lit(string_view t) {
    if (vund_sub(s, i, t.size()) != t) return false;
    i += t.size();
    return true;
  }
  bool num(int digits, int *out) {
    int v = 0;
    for (int k = 0; k < digits; k++) {
      if (i >= s.size() || !is_digit(static_cast<unsigned char>(s[i])))
        return false;
      v = v * 10 + (s[i++] - '0');
    }
    *out = v;
    return true;
  }
  bool word() {  // a day name: letters only, ignored
    size_t b = i;
    while (i < s.size() && is_alpha(static_cast<unsigned char>(s[i]))) i++;
    return i - b >= 3;
  }
  bool month(int *m) {
    static constexpr const char *k_months[] = {"Jan", "Feb", "Mar", "Apr",
                                               "May", "Jun", "Jul", "Aug",
                                               "Sep", "Oct", "Nov", "Dec"};
    for (int k = 0; k < 12; k++)
      if (lit(k_months[k])) {
        *m = k + 1;
        return true;
      }
    return false;
  }
  bool clock(int *h, int *mi, int *se) {
    return num(2, h) && lit(":") && num(2, mi) && lit(":") && num(2, se);
  }
  bool end() const { return i == s.size(); }
};

}  // namespace

bool vund_http_date(const char *str, size_t n, int64_t *out) {
  string_view s(str, n);
  int d = 0, m = 0, y = 0, h = 0, mi = 0, se = 0;
  bool ok = false;
  {  // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
    scan c{s};
    ok = c.word() && c.lit(", ") && c.num(2, &d) && c.lit(" ") && c.month(&m) &&
         c.lit(" ") && c.num(4, &y) && c.lit(" ") && c.clock(&h, &mi, &se) &&
         c.lit(" GMT") && c.end();
  }
  if (!ok) {  // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
    scan c{s};
    ok = c.word() && c.lit(", ") && c.num(2, &d) && c.lit("-") && c.month(&m) &&
         c.lit("-") && c.num(2, &y) && c.lit(" ") && c.clock(&h, &mi, &se) &&
         c.lit(" GMT") && c.end();
    if (ok) y += y < 70 ? 2000 : 1900;
  }
  if (!ok) {  // asctime: "Sun Nov  6 08:49:37 1994"
    scan c{s};
    ok = c.word() && c.lit(" ") && c.month(&m) && c.lit(" ") &&
         (c.lit(" ") ? c.num(1, &d) : c.num(2, &d)) && c.lit(" ") &&
         c.clock(&h, &mi, &se) && c.lit(" ") && c.num(4, &y) && c.end();
  }
  if (!ok || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return false;
  *out = days_from_civil(y, m, d) * 86400 + h * 3600 + mi * 60 + se;
  return true;
}

// ---- Answer headers --------------------------------------------------------

static int retry_wait(string_view v, int64_t wall_s, bool *ok) {
  *ok = false;
  if (v.empty()) return 0;
  bool digits = true;
  for (char ch : v) digits = digits && is_digit(static_cast<unsigned char>(ch));
  int64_t wait = 0;
  if (digits) {
    for (char ch : v) {
      wait = wait * 10 + (ch - '0');
      if (wait > INT_MAX) break;  // no further digit can bring it back
    }
  } else {
    int64_t at = 0;
    if (!vund_http_date(v.data(), v.size(), &at)) return 0;
    wait = at - wall_s;
    if (wait < 0) wait = 0;  // already past: now
  }
  *ok = true;
  return wait > INT_MAX ? INT_MAX : static_cast<int>(wait);
}

void vund_answer_headers(const char *h, int64_t wall_s, vund_answer_meta *m) {
  *m = vund_answer_meta{};
  if (!h) return;
  string_view rest(h);
  bool retry_seen = false;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    string_view line = vund_sub(rest, 0, nl);
    rest = nl == string_view::npos ? string_view() : vund_sub(rest, nl + 1);
    size_t colon = line.find(':');
    if (colon == string_view::npos) continue;  // a status line, say
    string_view name = vund_sub(line, 0, colon), v = vund_sub(line, colon + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
      v.remove_prefix(1);
    while (!v.empty() &&
           (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
      v.remove_suffix(1);
    if (ieq(name, "X-Application-Version")) {
      if (!m->version && !v.empty()) {
        m->version = v.data();
        m->version_n = v.size();
      }
    } else if (ieq(name, "Retry-After")) {
      if (retry_seen) continue;  // the first one counts
      retry_seen = true;
      bool ok = false;
      m->retry_s = retry_wait(v, wall_s, &ok);
      m->retry_set = ok;
    } else if (ieq(name, "Deprecation")) {
      // "true" as these services send it; "@<epoch>" as the standard does
      if (ieq(v, "true") || (v.size() > 1 && v.front() == '@'))
        m->deprecated = 1;
    }
  }
}

// ---- Masking ---------------------------------------------------------------

void vund_mask_secrets(const vund_frame *c, char *buf, size_t cap) {
  string_view sec[VUND_SVC_COUNT * (1 + VUND_MAX_HEADERS)];
  int n = 0;
  for (const vund_svc &s : c->svc) {
    if (s.key && *s.key && strstr(buf, s.key)) sec[n++] = s.key;
    for (int i = 0; i < s.nhdr; i++)
      if (*s.hdr[i].value && strstr(buf, s.hdr[i].value))
        sec[n++] = s.hdr[i].value;
  }
  if (n == 0) return;
  char out[VUND_LOG_TEXT_CAP];
  const size_t room = (cap < sizeof out ? cap : sizeof out) - 1;
  const string_view text(buf);
  size_t w = 0;
  for (size_t i = 0; i < text.size() && w < room;) {
    size_t best = 0;
    for (int k = 0; k < n; k++) {
      const string_view t = sec[k];
      if (t.size() <= best || vund_sub(text, i, t.size()) != t) continue;
      // Where a secret starts or ends in a letter or digit, it must not
      // touch another one: a key "K" leaves "1 KiB" alone.
      const auto edge = [](char ch) {
        return is_alnum(static_cast<unsigned char>(ch));
      };
      if (edge(t.front()) && i > 0 && edge(text[i - 1])) continue;
      const size_t e = i + t.size();
      if (edge(t.back()) && e < text.size() && edge(text[e])) continue;
      best = t.size();
    }
    if (best) {
      for (const char *p = "***"; *p && w < room; p++) out[w++] = *p;
      i += best;
    } else {
      out[w++] = text[i++];
    }
  }
  w = vund_utf8_cut(out, w);
  memcpy(buf, out, w);
  buf[w] = '\0';
}
