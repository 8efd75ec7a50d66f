# Sourced by the scripts that fetch a Debian source package into the cache
# outside the clone (script/get-7zip, script/get-mbedtls). The sourcing script
# sets, then calls get_deb_source:
#
#   pkg      the source package name (also the cache folder name)
#   needed   paths inside the unpacked source that must exist
#   keep     folders or files of the source that are kept (others are dropped)
#
#   ${ZENTREL_DEPS_CACHE:-$HOME/.cache/zentrel-deps}/src/<pkg>/<version>/   the kept source
#   ${ZENTREL_DEPS_CACHE:-$HOME/.cache/zentrel-deps}/src/<pkg>/current     -> <version>
#
# The newest version that the archive serves is taken; a version already
# unpacked (its stamp written last) is not fetched again, and `current` flips
# only to a complete one. Without apt (or with no answer from it) an existing
# `current` is kept.

# shellcheck source=deb-src.sh
. "$(dirname "${BASH_SOURCE[0]}")/deb-src.sh"

get_deb_source() {
  local me="get-$pkg"
  die() { echo "$me: $*" >&2; exit 1; }
  local cache_root="${ZENTREL_DEPS_CACHE:-$HOME/.cache/zentrel-deps}"
  local dir="$cache_root/src/$pkg"
  mkdir -p "$dir"

  complete() { [ -f "$1/.zentrel-stamp" ]; }
  ensure_deb_src

  versions() {
    apt-cache showsrc --only-source "$pkg" 2>/dev/null | awk '/^Version: /{print $2}' | sort -u | sort -V -r
  }

  local list
  list="$(versions || true)"
  if [ -z "$list" ]; then
    as_root apt-get update -qq >/dev/null 2>&1 || true
    list="$(versions || true)"
  fi
  if [ -z "$list" ]; then
    complete "$dir/current" && return 0
    die "apt knows no source package $pkg (are deb-src entries set up? script/build-win-deps adds them)"
  fi

  flip() {
    ln -sfn "$1" "$dir/.current.new"
    mv -T "$dir/.current.new" "$dir/current"
  }

  exec 9>"$dir/.lock"
  flock 9

  scratch="$(mktemp -d "${TMPDIR:-/tmp}/zentrel-$pkg.XXXXXX")"
  trap 'rm -rf "$scratch"' EXIT
  # Newest first. The archive may name a version it no longer serves; an older
  # one that it serves (or that is here already) is taken then.
  local fetched="" v
  for v in $list; do
    if complete "$dir/$v"; then
      [ "$(readlink "$dir/current" 2>/dev/null)" = "$v" ] || flip "$v"
      return 0
    fi
    echo "$me: fetching $pkg $v"
    if (cd "$scratch" && apt-get source -qq --only-source "$pkg=$v") >"$scratch/log" 2>&1; then
      fetched="$v"
      break
    fi
    echo "$me: $pkg $v could not be fetched, trying an older one" >&2
    find "$scratch" -mindepth 1 -maxdepth 1 ! -name log -exec rm -rf {} +
  done
  [ -n "$fetched" ] || { tail -n 20 "$scratch/log" >&2; die "could not fetch the $pkg source package"; }
  local src
  src="$(find "$scratch" -mindepth 1 -maxdepth 1 -type d | head -n1)"
  [ -n "$src" ] || die "apt-get source $pkg unpacked nothing"
  local f
  for f in "${needed[@]}"; do
    [ -f "$src/$f" ] || die "the $pkg source $fetched has no $f"
  done

  rm -rf "${dir:?}/$fetched"
  mkdir -p "$dir/$fetched"
  for f in "${keep[@]}"; do
    [ -e "$src/$f" ] && cp -a "$src/$f" "$dir/$fetched/"
  done
  echo "$pkg $fetched (Debian source package)" >"$dir/$fetched/.zentrel-stamp"
  flip "$fetched"
  echo "$me: $pkg $fetched ready in $dir/$fetched"
}
