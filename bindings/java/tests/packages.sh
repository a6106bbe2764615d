#!/usr/bin/env bash
# Checks what the build ships beside the JNI library: the jar with its keep
# rules, the sources and Javadoc jars, the POM's coordinates, and the
# Android archive's layout, with and without per-ABI libraries.
#   packages.sh JAR_DIR ARTIFACT VERSION MIN_SDK WORK_DIR JNI_LIBRARY CMAKE JAR_TOOL
set -euo pipefail
dir=$1 name=$2 version=$3 minsdk=$4 work=$5 jni=$6 cmake=$7 jartool=$8
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "packages: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
list() { "$jartool" tf "$1" | sort; }

jar=$dir/$name.jar
list "$jar" >"$work/jar.txt"
grep -qx "META-INF/proguard/$name.pro" "$work/jar.txt" || fail "no keep rules in $jar"
grep -q '^kestrune/indexer/Native\$Answer.class$' "$work/jar.txt" || fail "classes missing from $jar"

# Sources: one file per top-level class of the jar.
list "$dir/$name-sources.jar" >"$work/sources.txt"
grep -qx "META-INF/proguard/$name.pro" "$work/sources.txt" || fail "sources jar lacks the keep rules"
grep '^kestrune/indexer/[A-Za-z]*\.class$' "$work/jar.txt" | sed 's/\.class$/.java/' >"$work/want-sources.txt"
missing=$(comm -23 "$work/want-sources.txt" "$work/sources.txt")
[ -z "$missing" ] || fail "sources jar lacks: $missing"

list "$dir/$name-javadoc.jar" >"$work/javadoc.txt"
for f in index.html kestrune/indexer/IndexerClient.html kestrune/indexer/Release.html; do
  grep -qx "$f" "$work/javadoc.txt" || fail "Javadoc jar lacks $f"
done

python3 - "$dir/$name.pom" "$name" "$version" <<'PY' || fail "POM does not name these jars"
import sys, xml.etree.ElementTree as ET
ns = {"m": "http://maven.apache.org/POM/4.0.0"}
root = ET.parse(sys.argv[1]).getroot()
get = lambda k: root.findtext("m:" + k, namespaces=ns)
assert get("modelVersion") == "4.0.0", "model version"
assert get("artifactId") == sys.argv[2], "artifactId " + str(get("artifactId"))
assert get("version") == sys.argv[3], "version " + str(get("version"))
assert get("groupId"), "groupId"
assert get("packaging") == "jar", "packaging"
for d in root.findall("m:dependencies/m:dependency", ns):
    assert d.findtext("m:scope", namespaces=ns) in ("provided", "test"), "a run-time dependency"
PY

# Maven reads the model offline (installing needs plugins Debian does not package).
if command -v mvn >/dev/null 2>&1; then
  mvn -o -q -B -Dmaven.repo.local="$work/m2" -f "$dir/$name.pom" validate >"$work/mvn.log" 2>&1 ||
    { cat "$work/mvn.log" >&2; fail "Maven rejects the POM"; }
fi

# aar WORK JNI_DIR: the archive's entries, the manifest and rules checked.
check_aar() {
  local aar=$1 want=$2
  mkdir -p "$work/x" && rm -rf "$work/x"/*
  (cd "$work/x" && "$jartool" xf "$aar")
  (cd "$work/x" && find . -type f | sed 's|^\./||' | sort) >"$work/aar.txt"
  diff -u <(sort "$want") "$work/aar.txt" || fail "$aar has another layout"
  grep -q "android:minSdkVersion=\"$minsdk\"" "$work/x/AndroidManifest.xml" || fail "manifest lacks minSdkVersion $minsdk"
  grep -q 'package="kestrune.indexer"' "$work/x/AndroidManifest.xml" || fail "manifest lacks the package"
  cmp -s "$work/x/classes.jar" "$jar" || fail "classes.jar is not the binding's jar"
  (cd "$work/x" && "$jartool" xf classes.jar "META-INF/proguard/$name.pro")
  cmp -s "$work/x/proguard.txt" "$work/x/META-INF/proguard/$name.pro" || fail "proguard.txt is not the keep rules"
}

printf '%s\n' classes.jar AndroidManifest.xml proguard.txt R.txt >"$work/base.txt"
check_aar "$dir/$name.aar" "$work/base.txt"

# With a folder of per-ABI libraries as NDK builds leave them; a folder
# without libraries adds nothing.
abis=$work/jniLibs
mkdir -p "$abis/arm64-v8a" "$abis/x86_64" "$abis/empty"
for a in arm64-v8a x86_64; do
  cp "$jni" "$abis/$a/"
  cp "$jni" "$abis/$a/libkestrune-quorvane-indexer-client.so"
done
"$cmake" -DJAR="$jar" -DMANIFEST="$work/x/AndroidManifest.xml" -DRULES="$work/x/proguard.txt" \
  -DJNI_DIR="$abis" -DWORK="$work/aar-work" -DOUT="$work/abis.aar" -P "$here/../android/aar.cmake"
cp "$work/base.txt" "$work/abis.txt"
for a in arm64-v8a x86_64; do
  printf '%s\n' "jni/$a/libkestrune-indexer-jni.so" "jni/$a/libkestrune-quorvane-indexer-client.so" >>"$work/abis.txt"
done
check_aar "$work/abis.aar" "$work/abis.txt"
echo "packages: ok"
