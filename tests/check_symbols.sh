#!/usr/bin/env bash
# Compares the functions declared in the public header with the dynamic
# symbols the shared object defines: each declared function must be exported
# as name@@VUND_1.0, and nothing else may be (no yyjson, no C++ runtime, no
# internal functions).
set -euo pipefail
header=$1 lib=$2
declared=$(sed -e 's://.*$::' "$header" | tr '\n' ' ' | sed -e 's:/\*[^*]*\*\+\([^/*][^*]*\*\+\)*/::g' |
  grep -oE '\b(vund|qenta)_[a-z0-9_]+[[:space:]]*\(' | sed -E 's/[[:space:]]*\($//' |
  grep -v '^qenta_op_fn$' | sort -u)
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v '^VUND_1\.0$' | sort -u)
fail=0
for f in $declared; do
  grep -qx "$f@@VUND_1.0" <<<"$exported" || { echo "not exported as $f@@VUND_1.0"; fail=1; }
done
while read -r s; do
  [ -n "$s" ] || continue
  grep -qx "${s%%@*}" <<<"$declared" || { echo "exported but not declared: $s"; fail=1; }
done <<<"$exported"
n=$(wc -w <<<"$declared")
[ "$n" -gt 0 ] || { echo "no declarations found in $header"; exit 1; }
[ $fail -eq 0 ] && echo "$n declared functions, all exported under VUND_1.0, nothing else"
exit $fail
