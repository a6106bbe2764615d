#!/usr/bin/env bash
# Installs what the build needs and the machine lacks, from Debian's packages only.
# yyjson is not in Debian 12; Debian 13 ships it (libyyjson0, libyyjson-dev 0.10.0,
# depending on libc6 alone). Those two packages are fetched through a private apt
# configuration that names trixie, so the system's own sources are never touched.
set -euo pipefail

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo "$@"; else
      echo "setup: '$*' needs root" >&2; return 1; fi
  else "$@"; fi
}

have_yyjson() {
  [ -f /usr/include/yyjson.h ] && ls /usr/lib/*/libyyjson.so >/dev/null 2>&1
}

install_yyjson() {
  local work=/tmp/kestrune-apt-trixie
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/debs"
  cat >"$work/sources.list" <<LIST
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian trixie main
LIST
  local opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=-"
              -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
              -o "APT::Get::List-Cleanup=0" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
  apt-get "${opts[@]}" -qq update
  (cd "$work/debs" && apt-get "${opts[@]}" -qq download libyyjson0 libyyjson-dev)
  need_root dpkg -i "$work"/debs/libyyjson0_*.deb "$work"/debs/libyyjson-dev_*.deb >/dev/null
}

missing_debs=()
for pair in cmake:cmake g++:g++ ninja:ninja-build pkg-config:pkg-config; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || missing_debs+=("${pair#*:}")
done
[ -f /usr/include/gtest/gtest.h ] || missing_debs+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || missing_debs+=(libbenchmark-dev)
[ -f /usr/include/nlohmann/json.hpp ] || missing_debs+=(nlohmann-json3-dev)
[ -f /usr/include/x86_64-linux-gnu/curl/curl.h ] || [ -f /usr/include/curl/curl.h ] || missing_debs+=(libcurl4-openssl-dev)
command -v python3 >/dev/null 2>&1 || missing_debs+=(python3)
if [ ${#missing_debs[@]} -gt 0 ]; then
  need_root apt-get -qq update
  need_root apt-get -qq install -y "${missing_debs[@]}"
fi

have_yyjson || install_yyjson
have_yyjson || { echo "setup: yyjson could not be installed" >&2; exit 1; }
