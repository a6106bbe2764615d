#!/usr/bin/env bash
# Shrinks and renames a small app together with the binding's jar the way an
# Android release build does (ProGuard, Android's default rules plus the
# keep rules the jar ships, as R8 takes them from META-INF/proguard), then
# runs the shrunk app: it must load the JNI library and search a loopback
# stand-in. A build without the jar's rules must fail to load, or this test
# proves nothing.
#   shrink.sh JAVA_HOME BINDING_JAR JNI_LIBRARY WORK_DIR
set -euo pipefail
jhome=$1 jar=$2 jni=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "shrink: $*" >&2; exit 1; }
command -v proguard >/dev/null || fail "proguard not installed (scripts/setup-deps.sh installs proguard-cli)"

rm -rf "$work"
mkdir -p "$work/classes" "$work/rules"
"$jhome/bin/javac" --release 8 -Xlint:all,-options -Werror -encoding UTF-8 -cp "$jar" \
  -d "$work/classes" "$here/shrink/App.java"
"$jhome/bin/jar" cf "$work/app.jar" -C "$work/classes" .
(cd "$work/rules" && "$jhome/bin/jar" xf "$jar" META-INF/proguard)
consumer=$(find "$work/rules/META-INF/proguard" -name '*.pro' | sort)
[ -n "$consumer" ] || fail "the jar ships no keep rules under META-INF/proguard"

# The Java 8 platform API stands in for android.jar.
python3 "$here/shrink/platform-jar.py" "$jhome" "$work/platform.jar"
libs="-libraryjars $work/platform.jar"

shrink() {  # shrink OUT RULES...
  local out=$1; shift
  local inc=()
  for r in "$@"; do inc+=(-include "$r"); done
  # shellcheck disable=SC2086
  proguard -injars "$work/app.jar" -injars "$jar(!META-INF/**)" -outjars "$out" $libs \
    -include "$here/shrink/android-default.pro" "${inc[@]}" \
    -keep 'public class shrinkapp.App { public static void main(java.lang.String[]); }' \
    -printmapping "$out.map" >"$out.log" 2>&1 || { cat "$out.log" >&2; fail "proguard failed"; }
}

# Android's rules skip preverification (dex has no stack maps); the desktop
# JVM then must not verify the app's classes.
run() {  # run JAR
  "$jhome/bin/java" -XX:+UnlockDiagnosticVMOptions -XX:-BytecodeVerificationRemote -Xcheck:jni -Djava.library.path="$(dirname "$jni")" -cp "$1" shrinkapp.App
}

# Without the jar's rules (the annotations' warning silenced alone).
echo "-dontwarn javax.annotation.**" >"$work/annotations.pro"
shrink "$work/bare.jar" "$work/annotations.pro"
if run "$work/bare.jar" >"$work/bare.out" 2>&1; then
  fail "the app shrunk without the jar's rules ran; the check cannot tell"
fi
grep -q 'NoClassDefFoundError\|UnsatisfiedLinkError\|NoSuchMethodError\|NoSuchFieldError' "$work/bare.out" || {
  cat "$work/bare.out" >&2; fail "the app shrunk without the jar's rules failed for another reason"; }

# shellcheck disable=SC2086
shrink "$work/shrunk.jar" $consumer
grep -q 'kestrune.indexer.Release -> ' "$work/shrunk.jar.map" ||
  fail "the binding's classes were not renamed; the check cannot tell"
out=$(run "$work/shrunk.jar" 2>&1) || { echo "$out" >&2; fail "the shrunk app failed"; }
echo "$out"
grep -q '^release Lantern.Keeper.2021.1080p seeders=12 categories=\[2040\]$' <<<"$out" || fail "no release read"
grep -q '^search OK 1$' <<<"$out" || fail "search did not succeed"
grep -q '^failure ERR_TRANSPORT .*no route to stand-in' <<<"$out" || fail "transport failure text lost"
! grep -q 'WARNING in native method\|FATAL ERROR in native method' <<<"$out" || fail "JNI check reported"
echo "shrink: ok"
