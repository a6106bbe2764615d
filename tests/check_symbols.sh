#!/usr/bin/env bash
# Compares the functions declared in the public header with the dynamic
# symbols the shared object defines: each function declared in a paragraph
# (lines up to a blank one) whose comment says "Since 1.N" must be exported
# as name@@VUND_1.N, every other one as name@@VUND_1.0, and nothing else may
# be (no yyjson, no C++ runtime, no internal functions). Each node must
# inherit the one before, so that hosts built against an older version load
# unchanged.
set -euo pipefail
header=$1 lib=$2
minors="1 2 3"  # the nodes after VUND_1.0, in order

# Function names declared in the text on stdin, comments removed.
declared_in() {
  sed -e 's://.*$::' | tr '\n' ' ' | sed -e 's:/\*[^*]*\*\+\([^/*][^*]*\*\+\)*/::g' |
    grep -oE '\b(vund|qenta)_[a-z0-9_]+[[:space:]]*\(' | sed -E 's/[[:space:]]*\($//' |
    grep -v '^qenta_op_fn$' | sort -u || true
}
# The header's paragraphs by their mark: N for "Since 1.N", 0 for none.
paragraphs() {
  awk -v want="$1" 'BEGIN { RS = "" }
    { m = match($0, /Since 1\.[0-9]+/) ? substr($0, RSTART + 8, RLENGTH - 8) + 0 : 0
      if (m == want) print $0 "\n" }' "$header"
}
for m in $minors; do
  grep -q "^#define VUND_1_$m\b" "$header" || { echo "no '#define VUND_1_$m' in $header"; exit 1; }
done
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -vE '^VUND_1\.[0-9]+$' | sort -u)
fail=0 all="" summary=""
for m in 0 $minors; do
  d=$(paragraphs "$m" | declared_in)
  [ -n "$d" ] || { echo "no declarations for VUND_1.$m found in $header"; exit 1; }
  for f in $d; do
    grep -qx "$f@@VUND_1.$m" <<<"$exported" || { echo "not exported as $f@@VUND_1.$m"; fail=1; }
  done
  all+="$d"$'\n'
  summary+="$(wc -w <<<"$d") under VUND_1.$m, "
done
while read -r s; do
  [ -n "$s" ] || continue
  grep -qx "${s%%@*}" <<<"$all" || { echo "exported but not declared: $s"; fail=1; }
done <<<"$exported"

# Version definitions: the file's own entry, then VUND_1.0 and each later
# node, each inheriting the one before; nothing else.
vd=$(readelf -V "$lib" | sed -n "/Version definition section/,/^\$/p")
names=$(grep -oE 'Name: VUND_[0-9.]+' <<<"$vd" | awk '{print $2}' | tr '\n' ' ')
want="VUND_1.0 " prev=0
for m in $minors; do
  want+="VUND_1.$m "
  grep -A1 "Name: VUND_1\.$m\$" <<<"$vd" | grep -q "Parent 1: VUND_1\.$prev\$" ||
    { echo "VUND_1.$m does not inherit VUND_1.$prev"; fail=1; }
  prev=$m
done
[ "$names" = "$want" ] || { echo "version nodes are '$names', want $want"; fail=1; }

[ $fail -eq 0 ] && echo "functions: ${summary%, } (each node inheriting the one before), nothing else"
exit $fail
