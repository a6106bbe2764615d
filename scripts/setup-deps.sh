#!/usr/bin/env bash
# Installs what the build needs and the machine lacks, from Debian's packages only.
# yyjson is not in Debian 12; Debian 13 ships it (libyyjson0, libyyjson-dev 0.10.0,
# depending on libc6 alone). Those two packages are fetched, at the pinned version,
# through a private apt configuration that names trixie on the machine's own
# Debian mirror, so the system's own sources are never touched.
set -euo pipefail
. "$(dirname "$0")/apt-lib.sh"

yyjson_version=0.10.0  # the source release cmake/yyjson-fetch.cmake pins too

have_yyjson() {
  [ -f /usr/include/yyjson.h ] && ls /usr/lib/*/libyyjson.so >/dev/null 2>&1
}

install_yyjson() {
  local mirror
  mirror=$(debian_mirror) || {
    echo "setup: no Debian mirror in this machine's apt sources to take yyjson" \
         "$yyjson_version from; install libyyjson-dev $yyjson_version yourself," \
         "or configure with -DVUND_FETCH_YYJSON=ON (see README)" >&2
    return 1
  }
  local work=/tmp/kestrune-apt-trixie
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/debs"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" \
    >"$work/sources.list"
  local opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=-"
              -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
              -o "APT::Get::List-Cleanup=0" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
  apt-get "${opts[@]}" -qq update
  # The Debian revision of the pinned release (0.10.0+ds-1+b1, ...).
  local v
  v=$(apt-cache "${opts[@]}" madison libyyjson-dev |
      awk -F'|' -v want="$yyjson_version" '{ gsub(/ /, "", $2) }
        index($2, want) == 1 && substr($2, length(want) + 1, 1) ~ /^[+~-]?$/ { print $2; exit }')
  [ -n "$v" ] || { echo "setup: trixie offers no libyyjson-dev $yyjson_version" >&2; return 1; }
  rm -f "$work"/debs/*.deb
  (cd "$work/debs" && apt-get "${opts[@]}" -qq download "libyyjson0=$v" "libyyjson-dev=$v")
  need_root dpkg -i "$work"/debs/libyyjson0_*.deb "$work"/debs/libyyjson-dev_*.deb >/dev/null
}

missing_debs=()
for pair in cmake:cmake g++:g++ ninja:ninja-build pkg-config:pkg-config; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || missing_debs+=("${pair#*:}")
done
[ -f /usr/include/gtest/gtest.h ] || missing_debs+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || missing_debs+=(libbenchmark-dev)
ls /usr/include/*/curl/curl.h >/dev/null 2>&1 || [ -f /usr/include/curl/curl.h ] || missing_debs+=(libcurl4-openssl-dev)
[ -f /usr/include/nlohmann/json.hpp ] || missing_debs+=(nlohmann-json3-dev)
command -v python3 >/dev/null 2>&1 || missing_debs+=(python3)
command -v openssl >/dev/null 2>&1 || missing_debs+=(openssl)
command -v javac >/dev/null 2>&1 || missing_debs+=(default-jdk-headless)
[ -f /usr/share/java/junit4.jar ] || missing_debs+=(junit4)
[ -f /usr/share/java/jsr305.jar ] || missing_debs+=(libjsr305-java)
command -v proguard >/dev/null 2>&1 || missing_debs+=(proguard-cli)
[ -f /usr/share/java/okhttp.jar ] || missing_debs+=(libokhttp-java)
if [ ${#missing_debs[@]} -gt 0 ]; then
  apt_install "${missing_debs[@]}"
fi

have_yyjson || install_yyjson
have_yyjson || { echo "setup: yyjson could not be installed" >&2; exit 1; }
