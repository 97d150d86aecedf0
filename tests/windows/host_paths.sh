# SPDX-License-Identifier: LGPL-2.1-or-later
# Sourced by the host tests. host_path STYLE PATH prints PATH as the host names
# it: as it is for STYLE unix; for STYLE windows, a Unix path is given on
# wine's drive Z: (the Unix root), with backslashes.
host_path() {
  case $1:$2 in
    windows:/*) printf 'Z:%s\n' "$2" | tr / '\\' ;;
    *) printf '%s\n' "$2" ;;
  esac
}
