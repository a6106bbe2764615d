# apt-lib.sh - sourced by the set-up scripts: the root check, installs from
# the machine's own apt sources, and the machine's Debian mirror.

# Runs a command as root: directly, through sudo, or not at all.
need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo "$@"; else
      echo "setup: '$*' needs root" >&2; return 1; fi
  else "$@"; fi
}

# apt_install PKG...: installs from the machine's sources, updating the
# package lists once per run.
apt_updated=0
apt_install() {
  [ $# -gt 0 ] || return 0
  if [ "$apt_updated" = 0 ]; then
    need_root apt-get -qq update
    apt_updated=1
  fi
  need_root apt-get -qq install -y "$@" >/dev/null
}

# "URI SUITE" of every enabled binary entry of the machine's apt sources,
# one-line (.list) and deb822 (.sources) files alike, in apt's order.
apt_entries() {
  local SL="" SP=""
  eval "$(apt-config shell SL Dir::Etc::sourcelist/f SP Dir::Etc::sourceparts/d)"
  local files=()
  [ -n "$SL" ] && [ -f "$SL" ] && files+=("$SL")
  if [ -n "$SP" ] && [ -d "$SP" ]; then
    local f
    for f in "$SP"/*.list "$SP"/*.sources; do [ -f "$f" ] && files+=("$f"); done
  fi
  [ ${#files[@]} -gt 0 ] || return 0
  local f
  for f in "${files[@]}"; do
    case "$f" in
      *.sources)
        awk '
          function flush() {
            if (types ~ /(^| )deb( |$)/ && enabled !~ /^(no|false|0)$/) {
              nu = split(uris, u, " "); ns = split(suites, s, " ")
              for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) print u[i], s[j]
            }
            types = uris = suites = ""; enabled = "yes"
          }
          BEGIN { enabled = "yes" }
          /^[ \t]*#/ { next }
          /^[ \t]*$/ { flush(); next }
          /^[ \t]/ { next }  # continuation of a multi-line value
          {
            k = tolower($0); sub(/:.*/, "", k)
            v = $0; sub(/^[^:]*:[ \t]*/, "", v); gsub(/[ \t]+/, " ", v)
            if (k == "types") types = v
            else if (k == "uris") uris = v
            else if (k == "suites") suites = v
            else if (k == "enabled") enabled = tolower(v)
          }
          END { flush() }' "$f" ;;
      *)
        awk '
          { sub(/#.*/, "") }
          $1 == "deb" {
            i = 2
            if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
            if (i + 1 <= NF) print $i, $(i + 1)
          }' "$f" ;;
    esac
  done
}

# The machine's Debian archive: the first entry for a Debian release suite
# (not its security, updates or backports suites, nor a third party's).
debian_mirror() {
  apt_entries | awk '
    $2 ~ /^(buster|bullseye|bookworm|trixie|forky|duke|sid|oldoldstable|oldstable|stable|testing|unstable)$/ &&
    $1 ~ /^(https?|file):/ { sub(/\/+$/, "", $1); print $1; found = 1; exit }
    END { exit !found }'
}
