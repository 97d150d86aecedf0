# shellcheck shell=bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# cross-build-steps.sh: the steps that build-ffmpeg.sh and build-libjpeg-turbo.sh
# share, sourced by both (not run on its own). Each builds one static library
# from Debian's source for a mingw-w64 target into a cache PREFIX.

# cross_build_target CACHE_NAME ARCH [PREFIX]: the scripts' own arguments after
# CACHE_NAME. Sets `arch`, `host` (the mingw-w64 target triplet) and `prefix`
# (PREFIX, else the user's cache CACHE_NAME/ARCH). Exits 2 on wrong arguments.
cross_build_target() {
  local cache_name=$1
  shift
  if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 i686|x86_64 [PREFIX]" >&2
    exit 2
  fi
  case $1 in
    i686 | x86_64) arch=$1 host=$1-w64-mingw32 ;;
    *)
      echo "$0: ARCH must be i686 or x86_64, not '$1'" >&2
      exit 2 ;;
  esac
  prefix=${2:-${XDG_CACHE_HOME:-$HOME/.cache}/$cache_name/$arch}
}

# debian_source_of PACKAGE DEFAULT_SOURCE: sets `source_package` and
# `source_version` to the source of the Linux build's PACKAGE: the installed
# one, or else the one apt would install.
debian_source_of() {
  local package=$1
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ]; then
    read -r source_package source_version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$package")
    return
  fi
  source_version=$(apt-cache policy "$package" | awk '$1 == "Candidate:" { print $2 }')
  if [ -z "$source_version" ] || [ "$source_version" = "(none)" ]; then
    echo "$0: apt knows no $package (run apt-get update)" >&2
    exit 1
  fi
  source_package=$(apt-cache show --no-all-versions "$package=$source_version" |
    awk '$1 == "Source:" { print $2 }')
  source_package=${source_package:-$2}
}

# cache_is_current NAME PREFIX STAMP STAMP_TEXT LAST_FILE: true when PREFIX holds
# our build of NAME for STAMP_TEXT (its stamp matches and LAST_FILE, written
# last by a build, is there). Else PREFIX is emptied for a new build, unless it
# holds files that are not ours: then the script exits 1 without touching them.
cache_is_current() {
  local name=$1 prefix=$2 stamp=$3 stamp_text=$4 last_file=$5
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$stamp_text" ] && [ -f "$last_file" ]; then
    echo "$name $source_version for $host is up to date in $prefix"
    return 0
  fi
  if [ -d "$prefix" ] && [ -n "$(ls -A "$prefix")" ] && [ ! -f "$stamp" ]; then
    echo "$0: $prefix is not empty and holds no $name build of ours; not touching it" >&2
    exit 1
  fi
  rm -rf "$prefix"
  return 1
}

# start_work_dir: makes the temporary directory `work` (removed on exit) and its
# build log `log`, which fail() shows the end of.
start_work_dir() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  log=$work/build.log
}

# fail STEP: shows the end of the build log, then exits 1 naming STEP.
fail() {
  tail -n 20 "$log" >&2
  grep -E -m 10 -A 3 ': (fatal )?error:' "$log" >&2 || true
  echo "$0: $1 failed (the end of its output and its first errors above)" >&2
  exit 1
}
