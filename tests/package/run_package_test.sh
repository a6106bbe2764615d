#!/usr/bin/env bash
# Installs a build into a fresh prefix and uses it as an outside project
# would: a C host built through the CMake package and through pkg-config, the
# installed command-line host, and the same again after the tree was moved.
#   run_package_test.sh BUILD_DIR WORK_DIR C_COMPILER GENERATOR [EXTRA_FLAGS]
set -euo pipefail
build=$1 work=$2 cc=$3 gen=$4 flags=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
pkg=kestrune-quorvane-indexer-client

fail() { echo "package test: $*" >&2; exit 1; }
step() { echo "-- $*"; }

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
step "cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

for f in include/$pkg.h include/kestrune-io.h bin/kestrune-indexer; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
lib=$(find "$prefix" -name "lib$pkg.so" -print -quit)
pc=$(find "$prefix" -name "$pkg.pc" -print -quit)
cfg=$(find "$prefix" -name "$pkg-config.cmake" -print -quit)
[ -n "$lib" ] && [ -n "$pc" ] && [ -n "$cfg" ] || fail "library, .pc or CMake package missing"
[ -e "$prefix/share/$pkg/examples/routes.txt" ] || fail "sample answers not installed"

# True when executable $1 loads the library at $2 (ldd, paths resolved).
loads() {
  local got
  got=$(ldd "$1" | awk -v lib="lib$pkg.so" '$1 == lib { print $3 }')
  [ -n "$got" ] && [ "$(readlink -f "$got")" = "$(readlink -f "$2")" ]
}

# Both ways of consuming the tree found at $1; each consumer must load the
# library from that tree, not from the build tree.
consume() {
  local root=$1 tag=$2 libdir
  libdir=$(dirname "$(find "$root" -name "lib$pkg.so" -print -quit)")

  step "$tag: find_package($pkg) and kestrune::indexer-client"
  cmake -S "$here/consumer" -B "$work/$tag-cmake" -G "$gen" \
    -DCMAKE_PREFIX_PATH="$root" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/$tag-cmake.log"
  grep -q "^${pkg}_DIR:PATH=$root/" "$work/$tag-cmake/CMakeCache.txt" ||
    fail "$tag: find_package did not use $root"
  cmake --build "$work/$tag-cmake" >>"$work/$tag-cmake.log"
  "$work/$tag-cmake/consumer"
  loads "$work/$tag-cmake/consumer" "$libdir/lib$pkg.so" ||
    fail "$tag: CMake consumer does not load $libdir/lib$pkg.so"

  step "$tag: pkg-config $pkg"
  local pcdir cflags libs
  pcdir=$(dirname "$(find "$root" -name "$pkg.pc" -print -quit)")
  cflags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags "$pkg")
  libs=$(PKG_CONFIG_PATH=$pcdir pkg-config --libs "$pkg")
  case "$libs" in *"-L$libdir"*) ;; *) fail "$tag: pkg-config --libs gives '$libs'" ;; esac
  # shellcheck disable=SC2086
  "$cc" $flags -std=c99 -Wall -Wextra -Werror $cflags "$here/consumer/consumer.c" \
    -o "$work/$tag-pc-consumer" $libs
  LD_LIBRARY_PATH=$libdir "$work/$tag-pc-consumer"

  step "$tag: installed kestrune-indexer"
  "$root/bin/kestrune-indexer" --version
  loads "$root/bin/kestrune-indexer" "$libdir/lib$pkg.so" ||
    fail "$tag: the installed tool does not load $libdir/lib$pkg.so"
  # The demo reads the sample answers installed next to the tool.
  "$root/bin/kestrune-indexer" demo >"$work/$tag-demo.out" 2>&1 ||
    fail "$tag: the installed demo failed: $(cat "$work/$tag-demo.out")"
  grep -q "$(readlink -f "$root")/share/$pkg/examples/routes.txt" "$work/$tag-demo.out" ||
    fail "$tag: the installed demo did not use the installed sample answers"
}

consume "$prefix" installed
mv "$prefix" "$work/moved"
consume "$work/moved" moved
echo "package test: ok"
