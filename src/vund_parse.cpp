// vund_parse.cpp - lenient JSON access and the answer parsers.
#include "vund_internal.h"

yyjson_val *vund_obj_iget(yyjson_val *, const char *) { return nullptr; }
char *vund_val_str(yyjson_val *, int *weird) {
  if (weird) *weird = 0;
  return vund_strdup("");
}
int vund_val_int(yyjson_val *, long long *) { return 0; }
long long vund_parse_iso(const char *) { return -1; }
void vund_imdb_norm(const char *, char *out, size_t cap) {
  if (cap) out[0] = '\0';
}
int vund_rset_parse_jackett(vund_ctx *c, vund_rset *r, char *, size_t) {
  *r = vund_rset{};
  return vund_fail(c, ERR_JSON, "not built yet");
}
int vund_rset_parse_arr(vund_ctx *c, vund_rset *r, char *, size_t) {
  *r = vund_rset{};
  return vund_fail(c, ERR_JSON, "not built yet");
}
int vund_torznab_parse(vund_ctx *c, vund_rset *r, const char *) {
  *r = vund_rset{};
  return vund_fail(c, ERR_JSON, "not built yet");
}
