#!/usr/bin/env bash
# Compares the functions declared in the public header with the dynamic
# symbols the shared object defines: each function declared in a paragraph
# (lines up to a blank one) whose comment says "Since 1.1" must be exported
# as name@@VUND_1.1, every other one as name@@VUND_1.0, and nothing else may
# be (no yyjson, no C++ runtime, no internal functions). VUND_1.1 must inherit VUND_1.0, so that hosts built
# against 1.0 load unchanged.
set -euo pipefail
header=$1 lib=$2

# Function names declared in the text on stdin, comments removed.
declared_in() {
  sed -e 's://.*$::' | tr '\n' ' ' | sed -e 's:/\*[^*]*\*\+\([^/*][^*]*\*\+\)*/::g' |
    grep -oE '\b(vund|qenta)_[a-z0-9_]+[[:space:]]*\(' | sed -E 's/[[:space:]]*\($//' |
    grep -v '^qenta_op_fn$' | sort -u || true
}
# The header's paragraphs that carry a "Since 1.1" mark (paragraphs 1) or
# the others (paragraphs 0).
paragraphs() {
  awk -v want="$1" 'BEGIN { RS = "" } { if ((/Since 1\.1/ ? 1 : 0) == want) print $0 "\n" }' "$header"
}
grep -q '^#define VUND_1_1\b' "$header" || { echo "no '#define VUND_1_1' in $header"; exit 1; }
d10=$(paragraphs 0 | declared_in)
d11=$(paragraphs 1 | declared_in)
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -vE '^VUND_1\.[01]$' | sort -u)
fail=0
check_node() {  # check_node VERSION NAMES
  local v=$1 f
  for f in $2; do
    grep -qx "$f@@$v" <<<"$exported" || { echo "not exported as $f@@$v"; fail=1; }
  done
}
check_node VUND_1.0 "$d10"
check_node VUND_1.1 "$d11"
while read -r s; do
  [ -n "$s" ] || continue
  grep -qx "${s%%@*}" <<<"$d10"$'\n'"$d11" || { echo "exported but not declared: $s"; fail=1; }
done <<<"$exported"

# Version definitions: the file's own entry, VUND_1.0, and VUND_1.1 with
# VUND_1.0 as its parent; nothing else.
vd=$(readelf -V "$lib" | sed -n "/Version definition section/,/^\$/p")
names=$(grep -oE 'Name: VUND_[0-9.]+' <<<"$vd" | awk '{print $2}' | tr '\n' ' ')
[ "$names" = "VUND_1.0 VUND_1.1 " ] || { echo "version nodes are '$names', want VUND_1.0 VUND_1.1"; fail=1; }
grep -A1 'Name: VUND_1\.1$' <<<"$vd" | grep -q 'Parent 1: VUND_1\.0$' ||
  { echo "VUND_1.1 does not inherit VUND_1.0"; fail=1; }

n10=$(wc -w <<<"$d10") n11=$(wc -w <<<"$d11")
[ "$n10" -gt 0 ] && [ "$n11" -gt 0 ] || { echo "no declarations found in $header"; exit 1; }
[ $fail -eq 0 ] &&
  echo "$n10 functions under VUND_1.0, $n11 under VUND_1.1 (inheriting VUND_1.0), nothing else"
exit $fail
