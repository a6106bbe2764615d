#!/usr/bin/env bash
# Checks what the build ships beside the JNI library: the jar with its keep
# rules and its classes held to the minimum SDK, the sources and Javadoc
# jars, the POM's coordinates, and the Android archive's layout, with and
# without per-ABI libraries.
#   packages.sh JAR_DIR ARTIFACT VERSION MIN_SDK WORK_DIR JNI_LIBRARY CMAKE JAR_TOOL JAVAP
set -euo pipefail
dir=$1 name=$2 version=$3 minsdk=$4 work=$5 jni=$6 cmake=$7 jartool=$8 javap=$9
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "packages: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
list() { "$jartool" tf "$1" | sort; }

jar=$dir/$name.jar
list "$jar" >"$work/jar.txt"
grep -qx "META-INF/proguard/$name.pro" "$work/jar.txt" || fail "no keep rules in $jar"
grep -q '^kestrune/indexer/Native\$Answer.class$' "$work/jar.txt" || fail "classes missing from $jar"

# The classes against the minimum SDK. Android has many Java 8 members only
# from a later API level: a class that refers to one fails on older devices
# with NoSuchMethodError or NoClassDefFoundError. Each line: the level, then
# a pattern of the constant pool entries (as javap -v writes them) it needs.
apis=$work/apis.txt
cat >"$apis" <<'EOF'
24 java/lang/(Throwable|Exception|RuntimeException|Error)\."<init>":\(Ljava/lang/String;Ljava/lang/Throwable;ZZ\)V
24 java/util/(function|stream)/
24 java/util/(Optional|StringJoiner|Spliterator)
24 java/util/concurrent/(CompletableFuture|locks/StampedLock|atomic/(Long|Double)(Adder|Accumulator))
24 java/util/concurrent/atomic/Atomic[A-Za-z]*\.(getAndUpdate|updateAndGet|getAndAccumulate|accumulateAndGet):
24 java/util/concurrent/ConcurrentHashMap\.keySet:\(\)Ljava/util/concurrent/ConcurrentHashMap\$KeySetView
24 java/lang/(Long|Integer|Short|Byte|Boolean|Double|Float|Character)\.hashCode:\([JISBZDFC]\)I
24 java/lang/(Long|Integer)\.(sum|max|min|compareUnsigned|divideUnsigned|remainderUnsigned|toUnsignedString):
24 java/lang/Math\.(floorMod|floorDiv|addExact|subtractExact|multiplyExact|negateExact|incrementExact|decrementExact|toIntExact|nextDown):
24 java/util/(Map|HashMap|TreeMap|LinkedHashMap|Hashtable|IdentityHashMap|WeakHashMap|SortedMap|NavigableMap)\.(getOrDefault|putIfAbsent|forEach|compute|computeIfAbsent|computeIfPresent|merge|replaceAll):
24 java/(lang/Iterable|util/[A-Za-z]*)\.(forEach|removeIf|stream|parallelStream|spliterator):
24 java/util/(List|ArrayList|LinkedList|Vector)\.(sort|replaceAll):
24 java/util/Comparator\.(comparing|comparingInt|comparingLong|comparingDouble|thenComparing|reversed|naturalOrder|reverseOrder|nullsFirst|nullsLast)
24 java/util/Objects\.(isNull|nonNull):
24 java/util/Arrays\.(stream|setAll|parallelSetAll|parallelSort|parallelPrefix):
26 java/(time|nio/file)/
26 java/util/Base64
26 java/lang/String\.join:
26 java/lang/ThreadLocal\.withInitial:
EOF
# too_new JAVAP_TEXT: what of the text needs more than minsdk.
too_new() {
  local level pattern
  while read -r level pattern; do
    [ "$level" -gt "$minsdk" ] || continue
    { grep -E -o "$pattern" "$1" || true; } | sed "s/^/API $level: /" | sort -u
  done <"$apis"
}
# The patterns must see what they are for, or the check proves nothing.
mkdir -p "$work/probe"
cat >"$work/probe/Probe.java" <<'EOF'
class Probe extends Exception {
  private static final long serialVersionUID = 1L;
  Probe() { super("m", null, false, false); }
  int h(long v) { return Long.hashCode(v); }
}
EOF
"$(dirname "$javap")/javac" --release 8 -d "$work/probe" "$work/probe/Probe.java"
"$javap" -v -p "$work/probe/Probe.class" >"$work/probe.txt"
[ "$(too_new "$work/probe.txt" | wc -l)" -eq 2 ] ||
  fail "the API-level patterns miss a probe: $(too_new "$work/probe.txt")"
mkdir -p "$work/classes"
(cd "$work/classes" && "$jartool" xf "$jar" kestrune)
find "$work/classes" -name '*.class' | sort | xargs "$javap" -v -p >"$work/javap.txt"
late=$(too_new "$work/javap.txt")
[ -z "$late" ] || fail "the jar needs more than API $minsdk: $late"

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
