#!/usr/bin/env bash
# Compares the functions declared in the public header with the dynamic
# symbols the shared object defines: each function declared in a paragraph
# (lines up to a blank one) whose comment says "Since 1.2" must be exported
# as name@@VUND_1.2, one that says "Since 1.1" as name@@VUND_1.1, every other
# one as name@@VUND_1.0, and nothing else may be (no yyjson, no C++ runtime,
# no internal functions). Each node must inherit the one before, so that
# hosts built against an older version load unchanged.
set -euo pipefail
header=$1 lib=$2

# Function names declared in the text on stdin, comments removed.
declared_in() {
  sed -e 's://.*$::' | tr '\n' ' ' | sed -e 's:/\*[^*]*\*\+\([^/*][^*]*\*\+\)*/::g' |
    grep -oE '\b(vund|qenta)_[a-z0-9_]+[[:space:]]*\(' | sed -E 's/[[:space:]]*\($//' |
    grep -v '^qenta_op_fn$' | sort -u || true
}
# The header's paragraphs by their mark: 2 "Since 1.2", 1 "Since 1.1", 0
# none.
paragraphs() {
  awk -v want="$1" 'BEGIN { RS = "" }
    { m = /Since 1\.2/ ? 2 : /Since 1\.1/ ? 1 : 0; if (m == want) print $0 "\n" }' "$header"
}
for m in VUND_1_1 VUND_1_2; do
  grep -q "^#define $m\b" "$header" || { echo "no '#define $m' in $header"; exit 1; }
done
d10=$(paragraphs 0 | declared_in)
d11=$(paragraphs 1 | declared_in)
d12=$(paragraphs 2 | declared_in)
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -vE '^VUND_1\.[0-9]+$' | sort -u)
fail=0
check_node() {  # check_node VERSION NAMES
  local v=$1 f
  for f in $2; do
    grep -qx "$f@@$v" <<<"$exported" || { echo "not exported as $f@@$v"; fail=1; }
  done
}
check_node VUND_1.0 "$d10"
check_node VUND_1.1 "$d11"
check_node VUND_1.2 "$d12"
while read -r s; do
  [ -n "$s" ] || continue
  grep -qx "${s%%@*}" <<<"$d10"$'\n'"$d11"$'\n'"$d12" || { echo "exported but not declared: $s"; fail=1; }
done <<<"$exported"

# Version definitions: the file's own entry, then VUND_1.0, VUND_1.1 and
# VUND_1.2, each inheriting the one before; nothing else.
vd=$(readelf -V "$lib" | sed -n "/Version definition section/,/^\$/p")
names=$(grep -oE 'Name: VUND_[0-9.]+' <<<"$vd" | awk '{print $2}' | tr '\n' ' ')
[ "$names" = "VUND_1.0 VUND_1.1 VUND_1.2 " ] ||
  { echo "version nodes are '$names', want VUND_1.0 VUND_1.1 VUND_1.2"; fail=1; }
for pair in "1.1 1.0" "1.2 1.1"; do
  set -- $pair
  grep -A1 "Name: VUND_${1/./\\.}\$" <<<"$vd" | grep -q "Parent 1: VUND_${2/./\\.}\$" ||
    { echo "VUND_$1 does not inherit VUND_$2"; fail=1; }
done

n10=$(wc -w <<<"$d10") n11=$(wc -w <<<"$d11") n12=$(wc -w <<<"$d12")
[ "$n10" -gt 0 ] && [ "$n11" -gt 0 ] && [ "$n12" -gt 0 ] ||
  { echo "no declarations found in $header"; exit 1; }
[ $fail -eq 0 ] &&
  echo "$n10 functions under VUND_1.0, $n11 under VUND_1.1, $n12 under VUND_1.2 (each inheriting the one before), nothing else"
exit $fail
