#!/usr/bin/env bash
# Installs the build into a fresh prefix and runs the host-transport tests
# against the installed jar and JNI library, found the way a host finds them
# (java.library.path); the JNI library must load the installed shared object.
#   installed.sh BUILD_DIR WORK_DIR JAVA TEST_JAR JUNIT_JARS
set -euo pipefail
build=$1 work=$2 java=$3 tests=$4 junit=$5
fail() { echo "installed binding: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
jar=$(find "$prefix" -name kestrune-indexer.jar -print -quit)
jni=$(find "$prefix" -name libkestrune-indexer-jni.so -print -quit)
[ -n "$jar" ] && [ -n "$jni" ] || fail "jar or JNI library not installed"
lib=$(find "$prefix" -name libkestrune-quorvane-indexer-client.so -print -quit)
got=$(ldd "$jni" | awk '$1 == "libkestrune-quorvane-indexer-client.so" { print $3 }')
[ -n "$got" ] && [ "$(readlink -f "$got")" = "$(readlink -f "$lib")" ] ||
  fail "$jni loads '$got', not $lib"
"$java" -Xcheck:jni -Djava.library.path="$(dirname "$jni")" -cp "$tests:$jar:$junit" \
  org.junit.runner.JUnitCore kestrune.indexer.HostTransportTest
echo "installed binding: ok"
