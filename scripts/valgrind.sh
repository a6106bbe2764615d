#!/usr/bin/env bash
# Runs the test suite's executables from a normal (unsanitized) build under
# valgrind memcheck; any memory error or leak fails the run.
#   scripts/valgrind.sh [build-dir]        (default build-valgrind)
# The folder is configured for this script alone; give it none that another
# build uses.
# The allocation-failure test replaces malloc itself: it runs with valgrind's
# interception of the executable's own allocator turned off, so that its
# injected failures still happen and valgrind checks every failure path.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-valgrind}
. scripts/apt-lib.sh
command -v valgrind >/dev/null 2>&1 || apt_install valgrind
./scripts/setup-deps.sh
cmake -S . -B "$build" -G Ninja -DVUND_WERROR=ON -DVUND_BUILD_BENCH=OFF \
  >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

logs="$build/valgrind"
mkdir -p "$logs"
vg=(valgrind --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect
    --errors-for-leak-kinds=definite,indirect --track-origins=yes --quiet)

names=()
pids=()
run() {  # run <name> <command...>
  local name=$1
  shift
  names+=("$name")
  ("$@" >"$logs/$name.log" 2>&1) &
  pids+=($!)
}

t=$build/tests
run api "${vg[@]}" "$t/vund_api_tests"
run unit "${vg[@]}" "$t/vund_unit_tests"
run c99 "${vg[@]}" "$t/vund_c99_consumer"
[ -x "$t/stress/vund_stress_tests" ] && run stress "${vg[@]}" "$t/stress/vund_stress_tests"
[ -x "$t/stress/vund_stress_lock" ] && run lock "${vg[@]}" "$t/stress/vund_stress_lock"
[ -x "$t/stress/vund_stress_sessions" ] && run sessions "${vg[@]}" "$t/stress/vund_stress_sessions"
[ -x "$t/e2e/ki_tool_tests" ] && run tool "${vg[@]}" "$t/e2e/ki_tool_tests"
[ -x "$t/oom/vund_oom_tests" ] &&
  run oom "${vg[@]}" --soname-synonyms=somalloc=nouserintercepts "$t/oom/vund_oom_tests"
if [ -x "$build/tools/kestrune-indexer" ] && command -v python3 >/dev/null; then
  wrap="$logs/kestrune-indexer-vg"
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${vg[*]}" \
    "$(pwd)/$build/tools/kestrune-indexer" >"$wrap"
  chmod +x "$wrap"
  KI_TOOL="$(pwd)/$wrap" run e2e python3 tests/e2e/test_http.py
fi

status=0
for i in "${!names[@]}"; do
  if wait "${pids[$i]}"; then
    echo "valgrind ${names[$i]}: clean"
  else
    status=1
    echo "valgrind ${names[$i]}: FAILED (see $logs/${names[$i]}.log)"
    grep -E '==[0-9]+== (Invalid|Conditional|Use of|.*definitely lost|.*indirectly lost|Mismatched|Syscall)' \
      "$logs/${names[$i]}.log" | head -5 || true
    tail -3 "$logs/${names[$i]}.log"
  fi
done
exit $status
