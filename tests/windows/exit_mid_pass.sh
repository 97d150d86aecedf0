#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# exit_mid_pass.sh LIBRARY MOVIE OUT HOST...: the host (reload_host, after
# the emulator that runs it, if any) leaves every family in the middle of its
# pass and ends its process with the library still loaded; the library's
# clean-up at the process's exit must finish the movie being written, and
# return, and a second run of the host then reads that movie back.
set -e
library=$1 movie=$2 out=$3
shift 3
rm -f "$out"
"$@" "$library" "$movie" "$out" 1 exit
"$@" "$library" "$out" "$out" 1 read
