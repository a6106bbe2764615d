#!/usr/bin/env bash
# Builds the threaded tests with ThreadSanitizer in build-tsan and runs them:
# the scripted transport's lock (one thread scripting and resetting routes
# while another runs operations) and sessions side by side (eight threads,
# each on a session of its own, whose outcomes must be those of the same
# calls made one after another). Any race report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
. scripts/apt-lib.sh
# g++ links its ThreadSanitizer runtime into the shared object as well, which
# the library's -Wl,--no-undefined needs; it comes with g++'s own libgcc-N-dev.
tsan_links() {
  local out
  out=$(mktemp)
  printf 'int main() { return 0; }\n' |
    g++ -x c++ -fsanitize=thread - -o "$out" >/dev/null 2>&1
  local rc=$?
  rm -f "$out"
  return $rc
}
if ! tsan_links; then
  apt_install "libgcc-$(g++ -dumpversion | cut -d. -f1)-dev"
  tsan_links || { echo "tsan: g++ cannot link -fsanitize=thread" >&2; exit 1; }
fi

CC=gcc CXX=g++ cmake -S . -B build-tsan -G Ninja -DVUND_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUND_BUILD_BENCH=OFF \
  -DVUND_BUILD_TOOLS=OFF \
  "-DCMAKE_C_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" \
  "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread" >/dev/null
cmake --build build-tsan --target vund_stress_lock vund_stress_sessions
export TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1
./build-tsan/tests/stress/vund_stress_lock
./build-tsan/tests/stress/vund_stress_sessions
echo "tsan: no race reported"
