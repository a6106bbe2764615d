#!/usr/bin/env bash
# Prints the address of yyjson's pinned source release on this machine's own
# Debian mirror, for the fallback build that fetches it:
#   cmake ... -DVUND_YYJSON_URL="$(scripts/yyjson-source-url.sh)"
set -euo pipefail
. "$(dirname "$0")/apt-lib.sh"
mirror=$(debian_mirror) || {
  echo "yyjson-source-url: no Debian mirror in this machine's apt sources" >&2
  exit 1
}
echo "$mirror/pool/main/y/yyjson/yyjson_0.10.0+ds.orig.tar.xz"
