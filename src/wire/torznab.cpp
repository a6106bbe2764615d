// torznab.cpp - the Torznab indexer listing read as a stream of markup:
// start, end and empty-element tags, with comments, CDATA sections,
// processing instructions and declarations recognised so that nothing inside
// them counts as an element. Every scan moves forward; a piece of markup
// that the text ends inside stops the scan.
#include <string.h>

#include "wire/wire.h"

namespace {
struct ent {
  const char *text;
  size_t len;
  char ch;
};

enum { T_START, T_EMPTY, T_END, T_OTHER, T_CDATA, T_NONE };

// One piece of markup; name is set for T_START, T_EMPTY and T_END, attrs for
// the first two, body for T_CDATA.
struct xtag {
  int kind;
  const char *name;
  size_t nlen;
  const char *attrs;  // after the name, up to the '>' or "/>"
  const char *attrs_end;
  const char *body;
  const char *body_end;
  const char *next;  // first byte after the markup
};
}  // namespace

static constexpr ent ents[5] = {
    {"&amp;", 5, '&'},  {"&lt;", 4, '<'},    {"&gt;", 4, '>'},
    {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
};

static bool xml_ws(char ch) {
  return ch == '\t' || ch == '\n' || ch == '\r' || ch == ' ';
}

static bool xml_quote(char ch) { return ch == '"' || ch == '\''; }

static bool name_start(char ch) {
  const unsigned char u = static_cast<unsigned char>(ch);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' ||
         u == ':' || u >= 0x80;
}

static bool starts(const char *p, const char *end, const char *lit, size_t n) {
  return static_cast<size_t>(end - p) >= n && memcmp(p, lit, n) == 0;
}

// Past the quoted value whose opening quote is at p; null when it never
// closes.
static const char *skip_quoted(const char *p, const char *end) {
  const void *q = memchr(p + 1, *p, static_cast<size_t>(end - p - 1));
  return q ? static_cast<const char *>(q) + 1 : nullptr;
}

// Reads the next attribute of a start tag from *pp. 1: one attribute, its
// value null unless it has a quoted one; 0: the tag ends at *pp ('>' or
// "/>"); -1: the text ends first.
static int next_attr(const char **pp, const char *end, const char **name,
                     size_t *nlen, const char **val, size_t *vlen) {
  const char *p = *pp;
  for (;;) {
    while (p < end && xml_ws(*p)) p++;
    if (p >= end) return -1;
    if (*p == '>' || (*p == '/' && p + 1 < end && p[1] == '>')) {
      *pp = p;
      return 0;
    }
    if (xml_quote(*p)) {  // a value without a name
      p = skip_quoted(p, end);
      if (!p) return -1;
      continue;
    }
    if (*p == '/' || *p == '=') {
      p++;
      continue;
    }
    break;
  }
  const char *n0 = p;
  while (p < end && !xml_ws(*p) && *p != '=' && *p != '/' && *p != '>' &&
         !xml_quote(*p))
    p++;
  *name = n0;
  *nlen = static_cast<size_t>(p - n0);
  *val = nullptr;
  *vlen = 0;
  const char *q = p;
  while (q < end && xml_ws(*q)) q++;
  if (q < end && *q == '=') {
    q++;
    while (q < end && xml_ws(*q)) q++;
    if (q < end && xml_quote(*q)) {
      const char *e = skip_quoted(q, end);
      if (!e) return -1;
      *val = q + 1;
      *vlen = static_cast<size_t>(e - 1 - *val);
      q = e;
    }
    p = q;  // an unquoted value is read on as further names
  }
  *pp = p;
  return 1;
}

// Reads the markup that starts at the '<' at p. False when the text ends
// inside it.
static bool read_markup(const char *p, const char *end, xtag *t) {
  *t = xtag{};
  const char *q = p + 1;
  if (q >= end) return false;
  const char *hit = nullptr;
  size_t skip = 0;
  if (starts(q, end, "!--", 3)) {
    hit = static_cast<const char *>(
        memmem(q + 3, static_cast<size_t>(end - q - 3), "-->", 3));
    skip = 3;
    t->kind = T_OTHER;
  } else if (starts(q, end, "![CDATA[", 8)) {
    hit = static_cast<const char *>(
        memmem(q + 8, static_cast<size_t>(end - q - 8), "]]>", 3));
    skip = 3;
    t->kind = T_CDATA;
    t->body = q + 8;
    t->body_end = hit;
  } else if (*q == '?') {
    hit = static_cast<const char *>(
        memmem(q + 1, static_cast<size_t>(end - q - 1), "?>", 2));
    skip = 2;
    t->kind = T_OTHER;
  } else if (*q == '!') {  // a declaration, with its internal subset
    int depth = 0;
    for (const char *x = q + 1; x < end && !hit; x++) {
      if (xml_quote(*x)) {
        x = skip_quoted(x, end);
        if (!x) return false;
        x--;
      } else if (*x == '[') {
        depth++;
      } else if (*x == ']') {
        depth -= depth > 0;
      } else if (*x == '>' && depth == 0) {
        hit = x;
      }
    }
    skip = 1;
    t->kind = T_OTHER;
  } else if (*q == '/') {
    const char *n = q + 1;
    const char *x = n;
    while (x < end && !xml_ws(*x) && *x != '>') x++;
    t->name = n;
    t->nlen = static_cast<size_t>(x - n);
    hit =
        static_cast<const char *>(memchr(x, '>', static_cast<size_t>(end - x)));
    skip = 1;
    t->kind = T_END;
  } else if (name_start(*q)) {
    const char *x = q;
    while (x < end && !xml_ws(*x) && *x != '/' && *x != '>') x++;
    t->name = q;
    t->nlen = static_cast<size_t>(x - q);
    t->attrs = x;
    const char *an, *av;
    size_t anl, avl;
    int got;
    do {
      got = next_attr(&x, end, &an, &anl, &av, &avl);
    } while (got == 1);
    if (got < 0) return false;
    t->attrs_end = x;
    t->kind = *x == '/' ? T_EMPTY : T_START;
    t->next = x + (*x == '/' ? 2 : 1);
    return true;
  } else {  // a '<' that starts no markup is text
    t->kind = T_NONE;
    t->next = q;
    return true;
  }
  if (!hit) return false;
  t->next = hit + skip;
  return true;
}

static bool tag_is(const xtag &t, const char *name) {
  const size_t n = strlen(name);
  return t.name && t.nlen == n && memcmp(t.name, name, n) == 0;
}

static bool opens(const xtag &t, const char *name) {
  return (t.kind == T_START || t.kind == T_EMPTY) && tag_is(t, name);
}

// Value of attribute name among the attributes [tag, tag_end) of one start
// tag; null when it is absent or has no quoted value.
static const char *attr(const char *tag, const char *tag_end, const char *name,
                        size_t *vlen) {
  const size_t want = strlen(name);
  const char *p = tag;
  const char *an, *av;
  size_t anl, avl;
  while (next_attr(&p, tag_end, &an, &anl, &av, &avl) == 1) {
    if (anl == want && memcmp(an, name, want) == 0) {
      if (!av) return nullptr;
      *vlen = avl;
      return av;
    }
  }
  return nullptr;
}

// Appends n bytes of s with the five named entities decoded and ill-formed
// UTF-8 replaced. Any other '&' is kept as it is.
static void put_text(vund_buf *b, const char *s, size_t n) {
  const char *end = s + n;
  const char *run = s;  // start of bytes not yet appended
  for (const char *p = s; p < end; p++) {
    if (*p != '&') continue;
    for (const ent &e : ents) {
      if (static_cast<size_t>(end - p) >= e.len &&
          memcmp(p, e.text, e.len) == 0) {
        vund_buf_put_utf8(b, run, static_cast<size_t>(p - run));
        vund_buf_put(b, &e.ch, 1);
        p += e.len - 1;
        run = p + 1;
        break;
      }
    }
  }
  vund_buf_put_utf8(b, run, static_cast<size_t>(end - run));
}

void vund_xml_text(vund_buf *b, const char *s, size_t n) { put_text(b, s, n); }

void vund_xml_content(vund_buf *b, const char *s, size_t n) {
  const char *end = s + n;
  const char *p = s;
  while (p < end) {
    const char *lt =
        static_cast<const char *>(memchr(p, '<', static_cast<size_t>(end - p)));
    put_text(b, p, static_cast<size_t>((lt ? lt : end) - p));
    if (!lt) break;
    xtag t;
    if (!read_markup(lt, end, &t)) {  // not reached: the content was read
      put_text(b, lt, static_cast<size_t>(end - lt));
      break;
    }
    if (t.kind == T_CDATA)
      vund_buf_put_utf8(b, t.body, static_cast<size_t>(t.body_end - t.body));
    else if (t.kind == T_NONE)
      vund_buf_put(b, "<", 1);
    p = t.next;
  }
}

// Reads an indexer element's content from *pp up to its end tag, noting the
// first title element in it. False when the element runs to the end of the
// text.
static bool indexer_content(const char **pp, const char *end,
                            const char **title, size_t *tlen) {
  const char *open = nullptr;  // content start of an unfinished title
  for (;;) {
    const char *lt = static_cast<const char *>(
        memchr(*pp, '<', static_cast<size_t>(end - *pp)));
    xtag t;
    if (!lt || !read_markup(lt, end, &t)) return false;
    *pp = t.next;
    if (t.kind == T_END && tag_is(t, "indexer")) return true;
    if (*title) continue;
    if (open) {
      if (t.kind == T_END && tag_is(t, "title")) {
        *title = open;
        *tlen = static_cast<size_t>(lt - open);
      }
    } else if (opens(t, "title")) {
      if (t.kind == T_START)
        open = t.next;
      else
        *title = t.next;  // <title/>: empty
    }
  }
}

// The next markup at or after *p, and *p moved past it. False at the end
// of the text or when the text ends inside the markup.
static bool next_markup(const char **p, const char *end, xtag *t) {
  const char *lt =
      static_cast<const char *>(memchr(*p, '<', static_cast<size_t>(end - *p)));
  if (!lt || !read_markup(lt, end, t)) return false;
  *p = t->next;
  return true;
}

vund_tz_check vund_torznab_check(const char *xml, const char *end) {
  vund_tz_check r{VUND_TZ_NOT_LISTING, false, "?"};
  xtag t;
  for (const char *p = xml; next_markup(&p, end, &t);) {
    if (opens(t, "indexers")) r.kind = VUND_TZ_LISTING;
    if (!opens(t, "error")) continue;
    r.kind = VUND_TZ_ERROR;
    size_t n = 0;
    const char *code = attr(t.attrs, t.attrs_end, "code", &n);
    r.auth = code && n == 3 && memcmp(code, "100", 3) == 0;
    if (code) {
      // at most 8 bytes, cut at a character, ill-formed UTF-8 replaced
      const size_t lim = vund_utf8_cut(code, n < 8 ? n : 8);
      const size_t w = vund_utf8_repair(code, lim, r.code, sizeof r.code - 1);
      r.code[w] = '\0';
    }
    return r;
  }
  return r;
}

bool vund_torznab_indexers(const char *xml, const char *end,
                           bool (*keep)(void *arg, const vund_tz_indexer &x),
                           void *arg) {
  xtag t;
  for (const char *p = xml; next_markup(&p, end, &t);) {
    if (!opens(t, "indexer")) continue;
    size_t idlen = 0, cfglen = 0;
    const char *id = attr(t.attrs, t.attrs_end, "id", &idlen);
    const char *cfg = attr(t.attrs, t.attrs_end, "configured", &cfglen);
    const char *title = nullptr;
    size_t tlen = 0;
    const bool closed =
        t.kind == T_EMPTY || indexer_content(&p, end, &title, &tlen);
    const bool dropped =
        !id || (cfg && cfglen == 5 && memcmp(cfg, "false", 5) == 0);
    if (!dropped && !keep(arg, {id, idlen, title ? title : "", tlen}))
      return false;
    if (!closed) break;
  }
  return true;
}
