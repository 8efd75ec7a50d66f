# Sourced by the scripts that fetch Debian source packages: makes sure apt
# has deb-src entries (derived from the binary ones when there are none).
# Needs a `die` function in the sourcing script.

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

have_deb_src() {
  grep -qsE '^[[:space:]]*Types:.*\bdeb-src\b' /etc/apt/sources.list.d/*.sources && return 0
  grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list
}

enable_deb_src() {
  local main=/etc/apt/sources.list.d/debian.sources
  local file=/etc/apt/sources.list.d/zentrel-deb-src.sources
  [ -f "$main" ] || die "no deb-src entries and no $main to derive them from"
  echo "adding deb-src entries in $file"
  # Same stanzas as the binary entries, with Types: deb-src.
  sed -E 's/^Types:.*/Types: deb-src/' "$main" | as_root tee "$file" >/dev/null
  as_root apt-get update -qq
}

ensure_deb_src() { have_deb_src || enable_deb_src; }
