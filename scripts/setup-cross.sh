#!/usr/bin/env bash
# Installs what a cross build for one Debian architecture needs, from Debian's
# packages only:
#   setup-cross.sh arm64|armhf
# the cross compiler, qemu's user-mode emulator, and the target's GoogleTest,
# libcurl, C++ runtime and yyjson as multiarch packages beside the host's.
# yyjson comes from Debian 13 (trixie) at the version installed for the host
# (multiarch copies of one package must be of one version), through the same
# kind of private apt configuration as setup-deps.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/apt-lib.sh"

arch=${1:-}
case "$arch" in
  arm64 | armhf) ;;
  *) echo "usage: setup-cross.sh arm64|armhf" >&2; exit 2 ;;
esac

# Other builds on the machine may hold the package lock for a while.
apt_wait=(-o DPkg::Lock::Timeout=600)

installed() {  # installed PKG[:ARCH]
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

# The host's own build tools and yyjson first: the target's yyjson copies its
# version.
"$here/setup-deps.sh"

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  need_root dpkg --add-architecture "$arch"
  apt_updated=0  # the new architecture's package lists are not there yet
fi

# g++-multilib is not wanted: it conflicts with the cross compilers, and the
# 32-bit build is armhf under the emulator.
want=()
installed "crossbuild-essential-$arch" || want+=("crossbuild-essential-$arch")
installed qemu-user-static || want+=(qemu-user-static)
for p in libc6 libstdc++6 libgtest-dev libcurl4-openssl-dev; do
  installed "$p:$arch" || want+=("$p:$arch")
done
if [ ${#want[@]} -gt 0 ]; then
  if [ "$apt_updated" = 0 ]; then
    need_root apt-get "${apt_wait[@]}" -qq update
    apt_updated=1
  fi
  need_root apt-get "${apt_wait[@]}" -qq install -y "${want[@]}" >/dev/null
fi

install_target_yyjson() {
  local v mirror
  v=$(dpkg-query -W -f='${Version}' "libyyjson-dev:$(dpkg --print-architecture)" 2>/dev/null) || v=""
  [ -n "$v" ] || {
    echo "setup-cross: the host's yyjson is not a Debian package; the target's" \
         "copy has to match it (install libyyjson-dev through setup-deps.sh)" >&2
    return 1
  }
  mirror=$(debian_mirror) || {
    echo "setup-cross: no Debian mirror in this machine's apt sources" >&2
    return 1
  }
  local work=/tmp/kestrune-apt-trixie-$arch
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/debs"
  echo "deb [arch=$arch signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" \
    >"$work/sources.list"
  local opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=-"
              -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
              -o "APT::Architecture=$arch" -o "APT::Architectures::=$arch"
              -o "APT::Get::List-Cleanup=0" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
  apt-get "${opts[@]}" -qq update
  rm -f "$work"/debs/*.deb
  (cd "$work/debs" && apt-get "${opts[@]}" -qq download "libyyjson0:$arch=$v" "libyyjson-dev:$arch=$v")
  # apt-get rather than dpkg -i: the packages pull the target's libc, which
  # dpkg -i would leave unconfigured.
  need_root apt-get "${apt_wait[@]}" -qq install -y "$work"/debs/libyyjson0_*.deb \
    "$work"/debs/libyyjson-dev_*.deb >/dev/null
}

installed "libyyjson-dev:$arch" || install_target_yyjson
installed "libyyjson-dev:$arch" || { echo "setup-cross: yyjson for $arch could not be installed" >&2; exit 1; }
