#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# qtplug(1) names every option that qtplug's --help and its subcommands'
# --help list, and man reads it without a warning.
# check_manual.sh QTPLUG MANUAL
set -eu
qtplug=$1 manual=$2
status=0
for command in "" info decode encode transcode compare; do
  # shellcheck disable=SC2086
  for option in $("$qtplug" $command --help | grep -o -- '--[a-z][a-z-]*\|^ *-[a-z]\b' | tr -d ' ' | sort -u); do
    escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
    grep -q -- "$escaped" "$manual" || { echo "qtplug(1) does not name $option of '${command:-qtplug}'"; status=1; }
  done
done
# man-db is not on every build machine.
warnings=""
command -v man >/dev/null && warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || { echo "man warns: $warnings"; status=1; }
exit $status
