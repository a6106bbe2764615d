#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each one.
#   scripts/fuzz.sh [seconds-per-target] [target...]
# Default 60 s per target. `scripts/fuzz.sh smoke` gives every target 8 s (about
# a minute for all nine), which is what CI runs. Targets run in parallel, each
# with its own growing corpus under build-fuzz/corpus/<target> seeded from
# fuzz/corpus/<target>; crashes land in build-fuzz/artifacts/<target>/.
# Exit status is non-zero when any target found a crash, leak or sanitizer
# report.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

secs=${1:-60}
[ "$secs" = smoke ] && secs=8
shift || true

. scripts/apt-lib.sh

# clang with its libFuzzer runtime, whatever the machine's architecture and
# clang version.
fuzzer_links() {
  local out
  out=$(mktemp)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o "$out" >/dev/null 2>&1
  local rc=$?
  rm -f "$out"
  return $rc
}
command -v clang++ >/dev/null 2>&1 || apt_install clang
if ! fuzzer_links; then
  major=$(clang++ -dumpversion | cut -d. -f1)
  apt_install "libclang-rt-$major-dev" || apt_install libclang-rt-dev
  fuzzer_links || { echo "fuzz: clang++ cannot link -fsanitize=fuzzer" >&2; exit 1; }
fi
./scripts/setup-deps.sh

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVUND_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUND_BUILD_FUZZ=ON \
  -DVUND_BUILD_TESTS=OFF -DVUND_BUILD_BENCH=OFF -DVUND_BUILD_TOOLS=OFF \
  >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

targets=("$@")
[ ${#targets[@]} -eq 0 ] &&
  targets=(fuzz_jackett fuzz_releases fuzz_torznab fuzz_convert fuzz_handler
           fuzz_workflow fuzz_prowlarr fuzz_queue fuzz_items)

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  (
    cd "$build/artifacts/$t"
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$root/$build/fuzz/$t" -max_total_time="$secs" -max_len=65536 \
        -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
        -dict="$root/fuzz/vund.dict" -artifact_prefix="./" \
        "$root/$build/corpus/$t" "$root/fuzz/corpus/$t" \
        >"$root/$build/$t.log" 2>&1
  ) &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then r=ok; else r=FAILED; status=1; fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$t.log" |
          grep -o '[0-9]*$' || true)
  cov=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$build/$t.log" | tail -1 |
        grep -o 'cov: [0-9]* ft: [0-9]*' || true)
  echo "$t: $r execs=${execs:-?} ${cov:-}"
  if [ $r = FAILED ]; then
    grep -E 'ERROR|SUMMARY|fuzz invariant|Test unit written' "$build/$t.log" |
      head -5 || true
  fi
done
exit $status
